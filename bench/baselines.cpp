/*
 * Makes the host calls of an update, of an entry read and of a create-and-destroy pair straight
 * through the slots of hostServices, with no state kept between calls. Each function fetches its
 * pointers once, before any loop, so the table must be installed before the function is entered.
 * What remains in the loops is the calls themselves plus the least copying and branching they
 * need.
 */
#include "baselines.h"

#include <string.h>

#include "host/host_services.h"

namespace baseline {
namespace {

// The slot number and the function type must belong together; the cast checks neither.
template <typename Service>
Service service(int slot) {
    return reinterpret_cast<Service>(hostServices.slots[slot]);
}

}  // namespace

void update(const UpdatePlan& plan) {
    const GetUserPositionFn getUserPosition = service<GetUserPositionFn>(kSlotGetUserPosition);
    const MeasureDistanceFn measureDistance = service<MeasureDistanceFn>(kSlotMeasureDistance);
    const IsSoundValidFn isSoundValid = service<IsSoundValidFn>(kSlotIsSoundValid);
    const SetSoundVolumeFn setSoundVolume = service<SetSoundVolumeFn>(kSlotSetSoundVolume);
    const SetSoundPositionFn setSoundPosition = service<SetSoundPositionFn>(kSlotSetSoundPosition);
    const char* const* const texts = plan.texts;
    const uint8_t* const inRange = plan.inRange;
    const float* const volumes = plan.volumes;
    const int32_t count = plan.count;
    const SoundHandle sound = plan.sound;

    Position user;
    Position other1;
    Position other2;
    getUserPosition(&user, &other1, &other2);
    for (int32_t i = 0; i < count; ++i) {
        float feet;
        measureDistance(texts[i], &user, &feet);
        // An entry in range costs four calls and any other one, so ten entries with five in range
        // make 1 + 5 * 4 + 5 * 1 = 26 calls.
        if (inRange[i]) {
            isSoundValid(sound);
            setSoundVolume(sound, volumes[i]);
            setSoundPosition(sound, &user);
        }
    }
}

void readEntryTexts(char** entries, int32_t count, TagStream stream) {
    const ReadStringFn readString = service<ReadStringFn>(kSlotReadString);
    const AllocateFn allocate = service<AllocateFn>(kSlotAllocate);
    const FreeFn freeBlock = service<FreeFn>(kSlotFree);
    char text[256];
    for (int32_t i = 0; i < count; ++i) {
        // The limit of 255 leaves the last byte of the buffer for the terminator.
        readString(text, 255, stream);
        const size_t length = strlen(text);
        // Freeing before allocating lets the new copy take the block just given back. A null
        // entry, as on a first fill, has nothing to free.
        if (entries[i]) freeBlock(entries[i]);
        char* copy = static_cast<char*>(allocate(static_cast<uint32_t>(length + 1)));
        entries[i] = copy;
        memcpy(copy, text, length + 1);
    }
}

void createAndDestroy(int32_t referenceNumber) {
    const NewObjectHandleFn newObjectHandle = service<NewObjectHandleFn>(kSlotNewObjectHandle);
    const AllocateFn allocate = service<AllocateFn>(kSlotAllocate);
    const FreeFn freeBlock = service<FreeFn>(kSlotFree);
    ObjectHandle handle = newObjectHandle(referenceNumber);
    void* record = allocate(48);
    handle->pluginRecord = record;
    memset(record, 0, 48);
    freeBlock(record);
    handle->pluginRecord = nullptr;
}

}  // namespace baseline
