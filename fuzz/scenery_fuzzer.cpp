// Coverage-guided fuzzing of the whole plug-in as a host drives it. The input is decoded into
// a sequence of host events, played against a strict fake host; the host's own answers
// (texts, counts, ranges, distances, sound handles, refused blocks, a handle not given) are
// queued by events of the same input, so any order of calls and any host behaviour can be
// reached. After the last event every object still alive is destroyed, and a block left
// over, a block freed twice, a null freed, a null text passed to a service, a load of
// anything but the text after the first "=" of the entry at hand, a service slot
// the module must never use, or a broken record invariant aborts the run, which libFuzzer
// reports as a crash; AddressSanitizer and UndefinedBehaviorSanitizer catch the rest.
//
// Events: one opcode byte (taken modulo 17, the number of events), then its operands; a read
// past the end of the input gives zero bytes.
//   0 DLLInitPrivate  u32 reference number
//   1 DLLInit         u32 host context
//   2 create          flags (bit 0: another kind, then u32 class, u32 type;
//                            bit 1: NewObjectHandle gives null)
//   3 ReadTag         handle byte, tag byte (0xF0 and above: then a u32 tag of any value,
//                     else file, dist, num_, arry by the byte modulo 4)
//   4 PrepareObject   handle byte
//   5 DestroyObject   handle byte
//   6 TimeSlice
//   7 queue a text for ReadString: mode byte modulo 4 — 0 store nothing; 1 a length byte
//     and that many bytes; 2 a u16 length (modulo 1024), a fill byte and a u16 position
//     of one "=" (none when not below the length); 3 as 2 but filling all the room given,
//     limit + 1 bytes, with no NUL (a host that breaks the limit's promise)
//   8 queue an integer for ReadInt: mode byte — 0 store nothing; 1 u32; 2 a signed byte
//   9 queue a float for ReadFloat: mode byte — 0 store nothing; 1 u32 bits; 2 a byte / 8
//  10 queue a distance for MeasureDistance, as for 9
//  11 the distance for MeasureDistance when its queue is empty, as for 9
//  12 allocation plan: u32 mask, one bit per coming Allocate (1 refuses it), then a byte:
//     odd refuses every Allocate once the mask is used up
//  13 IsSoundValid plan: mode byte modulo 4 — 0 valid while loaded and not 0; 1 never;
//     2 always, the handle 0 included; 3 forget every loaded sound
//  14 queue a u32 answer for LoadSound (an empty queue gives 1, 2, 3, ...)
//  15 DLLKill, DLLGetSDKVersion and DLLGetReferenceNumber
//  16 DLLInitPrivate with a broken table: u32 reference number, then a u16 mask whose bits
//     0 to 11 each empty one service's slot, in the order of kUsedSlots (Free is never
//     emptied)
// A handle byte picks among every handle the host has given so far, or null.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sanitizer/asan_interface.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host_services.h"
#include "host/service_table_builder.h"
#include "host/host_abi.h"
#include "sound_object/sound_object.h"

namespace {

[[noreturn]] void fault(const char* what) {
    fprintf(stderr, "scenery fuzzer: %s\n", what);
    abort();
}

// Larger blocks are refused, as a host refuses what it cannot have; it keeps runs fast.
constexpr uint32_t kLargestBlock = 8192;
constexpr size_t kQueueLimit = 512;
constexpr uintptr_t kStaleHostField = 0xDEADBEEF;

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() {
        const uint16_t low = byte();
        return static_cast<uint16_t>(low | (byte() << 8));
    }
    uint32_t u32() {
        const uint32_t low = u16();
        return low | (static_cast<uint32_t>(u16()) << 16);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

float floatFromBits(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// nullopt: the service stores nothing.
std::optional<float> decodeFloat(Input& in) {
    switch (in.byte() % 3) {
        case 0: return std::nullopt;
        case 1: return floatFromBits(in.u32());
        default: return static_cast<float>(in.byte()) / 8.0f;
    }
}

struct QueuedText {
    std::string text;
    bool unterminated;  // a host that fills all the room it was given and writes no NUL
};

struct Host {
    // What the services answer.
    std::deque<std::optional<QueuedText>> strings;
    std::deque<std::optional<int32_t>> ints;
    std::deque<std::optional<float>> floats;
    std::deque<std::optional<float>> distances;
    std::optional<float> defaultDistance;
    std::deque<SoundHandle> loadResults;
    SoundHandle nextSound = 1;
    int soundPlan = 0;
    std::vector<SoundHandle> loadedSounds;
    uint32_t refuseMask = 0;
    int maskLeft = 0;
    bool refuseAfterMask = false;
    bool newObjectHandleFails = false;
    int32_t givenReferenceNumber = 0;

    // What the host holds.
    std::map<const void*, uint32_t> liveBlocks;
    std::vector<HostObject*> objects;  // every handle given; the host's until the run ends
    const Position* user = nullptr;    // the user record of the update in progress
    const char* measured = nullptr;    // the entry text measured last in this update
    bool inUpdate = false;

    HostServiceTable table{};
    HostServiceTable brokenTable{};  // a copy with some services missing, for event 16
};

Host* host = nullptr;

template <typename Value>
std::optional<Value> next(std::deque<std::optional<Value>>& queue) {
    if (queue.empty()) return std::nullopt;
    std::optional<Value> value = queue.front();
    queue.pop_front();
    return value;
}

template <typename Value>
void push(std::deque<Value>& queue, Value value) {
    if (queue.size() < kQueueLimit) queue.push_back(std::move(value));
}

// The user's record of this update; any record of the update's own when the host's table
// has no GetUserPosition and so never said which it is.
void checkUser(const Position* where, const char* what) {
    if (!host->inUpdate || !where || (host->user && where != host->user)) fault(what);
    if (__asan_region_is_poisoned(const_cast<Position*>(where), sizeof(Position))) fault("a position record short of 24 bytes");
}

// A text the module hands to a service must be whole: ASan checks every byte up to the NUL.
void checkText(const char* text, const char* service) {
    if (!text) fault(service);
    (void)strlen(text);
}

// ---- The thirteen services --------------------------------------------------------------

ObjectHandle ZA_CDECL newObjectHandle(int32_t number) {
    if (number != host->givenReferenceNumber) fault("NewObjectHandle was not given the reference number");
    if (host->newObjectHandleFails) return nullptr;
    // Exactly one field, so a write past it is caught.
    auto* object = static_cast<HostObject*>(malloc(sizeof(HostObject)));
    if (!object) fault("out of memory");
    object->pluginRecord = reinterpret_cast<void*>(kStaleHostField);
    host->objects.push_back(object);
    return object;
}

int32_t ZA_CDECL registerObjectKind(HostContext, FourCC objectClass, FourCC objectType) {
    if (objectClass != kClassWorldObject || objectType != kTypeProximitySound) fault("another kind registered");
    return 1;
}

int32_t ZA_CDECL readInt(int32_t* value, TagStream) {
    std::optional<int32_t> given = next(host->ints);
    if (!given) return 0;
    *value = *given;
    return 1;
}

int32_t ZA_CDECL readFloat(float* value, TagStream) {
    std::optional<float> given = next(host->floats);
    if (!given) return 0;
    *value = *given;
    return 1;
}

int32_t ZA_CDECL readString(char* buffer, int32_t maxLength, TagStream) {
    if (!buffer || maxLength < 0) fault("ReadString was given no room");
    std::optional<QueuedText> given = next(host->strings);
    if (!given) return 0;
    // The host may use all the room it was promised: a short buffer shows up here.
    const size_t room = static_cast<size_t>(maxLength) + 1;
    memset(buffer, 'X', room);
    const std::string& text = given->text;
    if (given->unterminated) {
        memcpy(buffer, text.data(), text.size() < room ? text.size() : room);
        return 1;
    }
    const size_t length = text.size() < room - 1 ? text.size() : room - 1;
    memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return 1;
}

SoundHandle ZA_CDECL loadSound(const char* fileName) {
    checkText(fileName, "LoadSound was given a null text");
    if (!host->inUpdate) fault("LoadSound outside the update");
    // The file of the entry at hand: the text after its first "="; an entry without one loads nothing.
    const char* equals = host->measured ? strchr(host->measured, '=') : nullptr;
    if (!equals || fileName != equals + 1) fault("LoadSound was not given the text after the first \"=\" of the entry measured last");
    SoundHandle sound;
    if (!host->loadResults.empty()) {
        sound = host->loadResults.front();
        host->loadResults.pop_front();
    } else {
        sound = host->nextSound++;
    }
    if (sound) host->loadedSounds.push_back(sound);
    return sound;
}

// Any non-zero answer means valid; these have a low byte of 0, as a bool read would miss.
int32_t validAnswer(SoundHandle sound) { return sound % 2 ? INT32_MIN : 0x100; }

int32_t ZA_CDECL isSoundValid(SoundHandle sound) {
    switch (host->soundPlan) {
        case 1: return 0;
        case 2: return validAnswer(sound);
        default:
            for (SoundHandle loaded : host->loadedSounds) {
                if (loaded == sound) return validAnswer(sound);
            }
            return 0;
    }
}

int32_t ZA_CDECL setSoundVolume(SoundHandle, float) {
    if (!host->inUpdate) fault("SetSoundVolume outside the update");
    return 1;
}

int32_t ZA_CDECL setSoundPosition(SoundHandle, const Position* where) {
    checkUser(where, "SetSoundPosition was not given the user's position");
    return 1;
}

void* ZA_CDECL allocate(uint32_t size) {
    bool refused;
    if (host->maskLeft > 0) {
        refused = (host->refuseMask & 1u) != 0;
        host->refuseMask >>= 1;
        --host->maskLeft;
    } else {
        refused = host->refuseAfterMask;
    }
    if (refused || size > kLargestBlock) return nullptr;
    void* block = malloc(size ? size : 1);
    if (!block) fault("out of memory");
    memset(block, 0xA5, size);  // the module must clear what it relies on
    host->liveBlocks[block] = size;
    return block;
}

int32_t ZA_CDECL freeBlock(void* block) {
    if (!block) fault("Free was given null");
    auto found = host->liveBlocks.find(block);
    if (found == host->liveBlocks.end()) fault("Free was given a block that is not live (freed twice, or never given)");
    host->liveBlocks.erase(found);
    free(block);  // at once: ASan's quarantine catches any later use
    return 1;
}

int32_t ZA_CDECL getUserPosition(Position* user, Position* other1, Position* other2) {
    if (!host->inUpdate) fault("GetUserPosition outside the update");
    if (host->user) fault("GetUserPosition twice in one update");
    if (user == other1 || user == other2 || other1 == other2) fault("GetUserPosition records overlap");
    memset(user, 0x11, sizeof(Position));
    memset(other1, 0x22, sizeof(Position));
    memset(other2, 0x33, sizeof(Position));
    host->user = user;
    return 1;
}

int32_t ZA_CDECL measureDistance(const char* entryText, const Position* from, float* feet) {
    checkText(entryText, "MeasureDistance was given a null text");
    checkUser(from, "MeasureDistance was not given the user's position");
    if (!feet) fault("MeasureDistance was given nowhere to store");
    host->measured = entryText;
    std::optional<float> distance = host->distances.empty() ? host->defaultDistance : next(host->distances);
    if (!distance) return 0;
    *feet = *distance;
    return 1;
}

template <int Slot>
struct UnusedService {
    static void ZA_CDECL call() {
        fprintf(stderr, "scenery fuzzer: the module called slot %d\n", Slot);
        abort();
    }
};

// The thirteen services' slots, Free last: a broken table never lacks it, for a module that
// cannot give blocks back would leak by the host's fault, not its own.
constexpr int kUsedSlots[] = {
    kSlotNewObjectHandle,  kSlotRegisterObjectKind, kSlotReadInt,         kSlotReadFloat,
    kSlotReadString,       kSlotLoadSound,          kSlotIsSoundValid,    kSlotSetSoundVolume,
    kSlotSetSoundPosition, kSlotAllocate,           kSlotGetUserPosition, kSlotMeasureDistance,
    kSlotFree,
};

void fillTable(HostServiceTable& table) {
    table = buildServiceTable<UnusedService>({&newObjectHandle, &registerObjectKind, &readInt, &readFloat, &readString,
                                              &loadSound, &isSoundValid, &setSoundVolume, &setSoundPosition, &allocate,
                                              &freeBlock, &getUserPosition, &measureDistance});
}

// ---- What must hold after every event ------------------------------------------------------

uint32_t blockSize(const void* block, const char* what) {
    auto found = host->liveBlocks.find(block);
    if (found == host->liveBlocks.end()) fault(what);
    return found->second;
}

void checkRecords() {
    bool currentFound = currentObject == nullptr;
    for (HostObject* object : host->objects) {
        if (object == currentObject) {
            currentFound = true;
            if (!object->pluginRecord) fault("the current object has no record");
        }
        if (!object->pluginRecord) continue;
        if (object->pluginRecord == reinterpret_cast<void*>(kStaleHostField)) fault("a handle kept the host's stale field");
        const auto* record = static_cast<const SoundObject*>(object->pluginRecord);
        if (blockSize(record, "a record is not a live block") != sizeof(SoundObject)) fault("a record of the wrong size");
        if (record->entryCount > 0 && !record->entries) fault("entries counted but no array");
        if (!record->entries) continue;
        const uint32_t slots = blockSize(record->entries, "the array is not a live block") / sizeof(char*);
        if (record->entryCount > 0 && slots != static_cast<uint32_t>(record->entryCount)) {
            fault("the array does not have room for exactly entryCount texts");
        }
        // Texts beyond the count would never be given back.
        const uint32_t walked = record->entryCount > 0 ? slots : 0;
        for (uint32_t i = 0; i < slots; ++i) {
            const char* text = record->entries[i];
            if (!text) continue;
            if (i >= walked) fault("a text outside the counted entries");
            const uint32_t size = blockSize(text, "an entry text is not a live block");
            if (size != strnlen(text, size) + 1 || size > kEntryTextLimit + 1) fault("an entry text not in a block of its own length");
        }
    }
    if (!currentFound) fault("the current object is not a handle the host gave");
}

ObjectHandle pickHandle(Input& in) {
    const size_t choice = in.byte() % (host->objects.size() + 1);
    return choice < host->objects.size() ? host->objects[choice] : nullptr;
}

FourCC pickTag(Input& in) {
    const uint8_t choice = in.byte();
    if (choice >= 0xF0) return in.u32();
    static constexpr FourCC kTags[] = {kTagFile, kTagRange, kTagEntryCount, kTagEntries};
    return kTags[choice % 4];
}

std::optional<QueuedText> decodeText(Input& in) {
    const uint8_t mode = in.byte() % 4;
    if (mode == 0) return std::nullopt;
    if (mode == 1) {
        std::string text(in.byte(), '\0');
        for (char& c : text) c = static_cast<char>(in.byte());
        return QueuedText{text, false};
    }
    // The unterminated text fills whatever room it is given, so it is made long enough.
    const size_t length = mode == 2 ? in.u16() % 1024 : 1024;
    uint8_t fill = in.byte();
    if (mode == 3 && fill == 0) fill = 'n';
    std::string text(length, static_cast<char>(fill));
    const size_t equals = in.u16();
    if (equals < length) text[equals] = '=';
    return QueuedText{text, mode == 3};
}

void create(Input& in) {
    const uint8_t flags = in.byte();
    FourCC objectClass = kClassWorldObject;
    FourCC objectType = kTypeProximitySound;
    if (flags & 1) {
        objectClass = in.u32();
        objectType = in.u32();
    }
    host->newObjectHandleFails = (flags & 2) != 0;
    const ObjectHandle before = currentObject;
    const size_t handlesBefore = host->objects.size();
    const auto sentinel = reinterpret_cast<ObjectHandle>(0x5A5A5A5A);
    ObjectHandle handle = sentinel;
    InstantiateObject(objectClass, objectType, &handle);
    host->newObjectHandleFails = false;
    if (objectClass != kClassWorldObject || objectType != kTypeProximitySound) {
        if (handle != sentinel || currentObject != before || host->objects.size() != handlesBefore) {
            fault("another kind was created");
        }
        return;
    }
    const bool given = host->objects.size() == handlesBefore + 1;
    if (handle != (given ? host->objects.back() : nullptr)) fault("the caller was not given the host's handle");
    const bool current = handle && handle->pluginRecord;
    if (currentObject != (current ? handle : before)) fault("the current object is not the latest with a record");
    if (current) {
        static const SoundObject zero{};
        if (memcmp(handle->pluginRecord, &zero, sizeof zero) != 0) fault("a new record does not read all zero");
    }
}

void update() {
    host->inUpdate = true;
    host->user = nullptr;
    host->measured = nullptr;
    const bool served = currentObject != nullptr && hostServices.slots[kSlotGetUserPosition] != nullptr;
    const size_t blocks = host->liveBlocks.size();
    TimeSlice();
    if (served != (host->user != nullptr)) fault("the user's position asked without a current object, or not asked");
    if (host->liveBlocks.size() != blocks) fault("the update allocated or freed a block");
    host->user = nullptr;
    host->inUpdate = false;
}

void play(Input& in) {
    const int opcode = in.byte() % 17;
    switch (opcode) {
        case 0:
        case 16: {
            host->givenReferenceNumber = static_cast<int32_t>(in.u32());
            const HostServiceTable* table = &host->table;
            if (opcode == 16) {
                host->brokenTable = host->table;
                const uint16_t missing = in.u16();
                for (int bit = 0; bit < 12; ++bit) {
                    if (missing & (1u << bit)) host->brokenTable.slots[kUsedSlots[bit]] = nullptr;
                }
                table = &host->brokenTable;
            }
            if (DLLInitPrivate(table, host->givenReferenceNumber) != host->givenReferenceNumber) {
                fault("DLLInitPrivate did not answer its number");
            }
            break;
        }
        case 1: {
            // Host memory of exactly the records' sizes, so a write past either is caught.
            auto* callbacks = static_cast<DLLCallbacks*>(malloc(sizeof(DLLCallbacks)));
            auto* info = static_cast<DLLInfo*>(malloc(sizeof(DLLInfo)));
            if (!callbacks || !info) fault("out of memory");
            if (DLLInit(callbacks, info, in.u32()) != 1) fault("DLLInit did not answer 1");
            if (callbacks->timeSlice != &TimeSlice || callbacks->readTag != &ReadTag) fault("callbacks not in place");
            free(callbacks);
            free(info);
            break;
        }
        case 2: create(in); break;
        case 3: {
            ObjectHandle handle = pickHandle(in);
            const int32_t answer = ReadTag(handle, 0x7A65, pickTag(in));
            if (answer != 0 && answer != 1) fault("ReadTag answered neither 0 nor 1");
            break;
        }
        case 4: PrepareObject(pickHandle(in)); break;
        case 5: {
            ObjectHandle handle = pickHandle(in);
            DestroyObject(handle);
            if (currentObject != nullptr) fault("a destroy left a current object");
            if (handle && handle->pluginRecord) fault("a destroyed handle kept its record");
            break;
        }
        case 6: update(); break;
        case 7: push(host->strings, decodeText(in)); break;
        case 8: {
            std::optional<int32_t> value;
            switch (in.byte() % 3) {
                case 1: value = static_cast<int32_t>(in.u32()); break;
                case 2: value = static_cast<int8_t>(in.byte()); break;
                default: break;
            }
            push(host->ints, value);
            break;
        }
        case 9: push(host->floats, decodeFloat(in)); break;
        case 10: push(host->distances, decodeFloat(in)); break;
        case 11: host->defaultDistance = decodeFloat(in); break;
        case 12:
            host->refuseMask = in.u32();
            host->maskLeft = 32;
            host->refuseAfterMask = (in.byte() & 1) != 0;
            break;
        case 13: {
            const int plan = in.byte() % 4;
            if (plan == 3) {
                host->loadedSounds.clear();
            } else {
                host->soundPlan = plan;
            }
            break;
        }
        case 14: push(host->loadResults, static_cast<SoundHandle>(in.u32())); break;
        default:
            DLLKill();
            if (DLLGetSDKVersion() != 200) fault("DLLGetSDKVersion is not 200");
            if (DLLGetReferenceNumber() != referenceNumber) fault("DLLGetReferenceNumber is not the stored number");
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every input starts as a fresh load of the module.
    memset(&hostServices, 0, sizeof hostServices);
    referenceNumber = 0;
    currentObject = nullptr;
    sharedSound = 0;

    Host fresh;
    fillTable(fresh.table);
    host = &fresh;

    Input in(data, size);
    while (!in.done()) {
        play(in);
        checkRecords();
    }

    // The host removes every object still alive; then no block may be left.
    host->refuseMask = 0;
    host->maskLeft = 0;
    host->refuseAfterMask = false;
    for (HostObject* object : host->objects) {
        if (object->pluginRecord) DestroyObject(object);
    }
    if (!host->liveBlocks.empty()) fault("a block was never given back");
    for (HostObject* object : host->objects) free(object);
    host = nullptr;
    return 0;
}
