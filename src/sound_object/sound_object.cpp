#include "sound_object/sound_object.h"

#include <string.h>

#include "host/host_services.h"

ObjectHandle currentObject;

namespace {

SoundObject* soundObjectOf(ObjectHandle handle) {
    // A handle the host got as null, or one whose record could not be allocated, has none.
    return handle ? static_cast<SoundObject*>(handle->pluginRecord) : nullptr;
}

// Gives back the texts among the first entryCount entries and leaves their slots null.
void releaseEntryTexts(SoundObject* object) {
    if (!object->entries) return;
    for (int32_t i = 0; i < object->entryCount; ++i) {
        if (object->entries[i]) {
            hostFree(object->entries[i]);
            object->entries[i] = nullptr;
        }
    }
}

void readEntryCount(SoundObject* object, TagStream stream) {
    releaseEntryTexts(object);
    hostReadInt(&object->entryCount, stream);
    if (object->entryCount <= 0) return;  // the array, if any, stays, holding only nulls

    if (object->entries) hostFree(object->entries);
    object->entries = nullptr;
    const uint64_t bytes = static_cast<uint64_t>(object->entryCount) * sizeof(char*);
    void* array = bytes <= UINT32_MAX ? hostAllocate(static_cast<uint32_t>(bytes)) : nullptr;
    if (!array) {
        // Never an array smaller than the count: the object keeps no entries instead.
        object->entryCount = 0;
        return;
    }
    memset(array, 0, static_cast<size_t>(bytes));  // every slot a null pointer
    object->entries = static_cast<char**>(array);
}

void readEntryTexts(SoundObject* object, TagStream stream) {
    char text[kEntryTextLimit + 1];
    for (int32_t i = 0; i < object->entryCount; ++i) {
        text[0] = '\0';  // a read that stores nothing gives an empty text, not stale bytes
        hostReadString(text, kEntryTextLimit, stream);
        text[kEntryTextLimit] = '\0';
        const size_t length = strlen(text);
        if (object->entries[i]) hostFree(object->entries[i]);
        char* copy = static_cast<char*>(hostAllocate(static_cast<uint32_t>(length + 1)));
        object->entries[i] = copy;  // stays null when no block could be had
        if (copy) memcpy(copy, text, length + 1);
    }
}

}  // namespace

extern "C" {

void ZA_CDECL InstantiateObject(FourCC objectClass, FourCC objectType, ObjectHandle* handleOut) {
    if (objectClass != kClassWorldObject || objectType != kTypeProximitySound) return;
    ObjectHandle handle = hostNewObjectHandle();
    *handleOut = handle;
    if (!handle) return;

    void* block = hostAllocate(sizeof(SoundObject));
    handle->pluginRecord = block;
    if (!block) return;  // an object without a record is never served
    memset(block, 0, sizeof(SoundObject));
    currentObject = handle;
}

int32_t ZA_CDECL ReadTag(ObjectHandle handle, TagStream stream, FourCC tag) {
    SoundObject* object = soundObjectOf(handle);
    if (!object) return 0;
    switch (tag) {
        case kTagFile:
            hostReadString(object->fileName, kFileNameLimit, stream);
            return 1;
        case kTagRange:
            hostReadFloat(&object->rangeNm, stream);
            return 1;
        case kTagEntryCount:
            readEntryCount(object, stream);
            return 1;
        case kTagEntries:
            readEntryTexts(object, stream);
            return 1;
        default:
            return 0;
    }
}

void ZA_CDECL PrepareObject(ObjectHandle handle) {
    SoundObject* object = soundObjectOf(handle);
    if (object) object->prepared = 1;
}

void ZA_CDECL DestroyObject(ObjectHandle handle) {
    currentObject = nullptr;
    if (!handle) return;
    SoundObject* object = soundObjectOf(handle);
    if (object) {
        if (object->entries) {
            releaseEntryTexts(object);
            hostFree(object->entries);
        }
        hostFree(object);
    }
    handle->pluginRecord = nullptr;
}

}  // extern "C"
