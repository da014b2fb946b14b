// The strict host's state, its thirteen services and the rules after every event
// (strict_host.h).
#include "strict_host.h"

#include <stdlib.h>
#include <string.h>

#include "host/service_table_builder.h"
#include "session_trace.h"
#include "sound_object/sound_object.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZA_SESSION_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZA_SESSION_ASAN 1
#endif
#endif
#ifdef ZA_SESSION_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace session {

Host* host = nullptr;
const ModuleUnderTest* module = nullptr;

namespace {

// Larger blocks are refused, as a host refuses what it cannot have; it keeps runs fast.
constexpr uint32_t kLargestBlock = 8192;

template <typename Value>
std::optional<Value> next(std::deque<std::optional<Value>>& queue) {
    if (queue.empty()) return std::nullopt;
    std::optional<Value> value = queue.front();
    queue.pop_front();
    return value;
}

// A text the module hands to a service must be whole: inside a block it must end there;
// elsewhere ASan, where it runs, checks every byte up to the NUL.
std::string checkText(const char* text, const char* service) {
    if (!text) fault(format("%s was given a null text", service));
    size_t length;
    if (const auto* block = blockHolding(text)) {
        const size_t room = block->second.size - static_cast<size_t>(reinterpret_cast<const uint8_t*>(text) - block->first);
        length = strnlen(text, room);
        if (length == room) fault(format("%s was given a text that runs past its block", service));
    } else {
        length = strlen(text);
    }
    return trace ? pointerName(text) + " " + escaped(text, length) : std::string();
}

// The user's record of this update; any record of the update's own when the host's table
// has no GetUserPosition and so never said which it is.
void checkUser(const Position* where, const char* what) {
    if (!host->inUpdate || !where || (host->user && where != host->user)) fault(what);
#ifdef ZA_SESSION_ASAN
    if (__asan_region_is_poisoned(const_cast<Position*>(where), sizeof(Position))) fault("a position record short of 24 bytes");
#endif
}

void enterService(const void* frame) { host->serviceFrame = frame; }

// ---- The thirteen services --------------------------------------------------------------

ObjectHandle ZA_CDECL newObjectHandle(int32_t number) {
    if (number != host->givenReferenceNumber) fault("NewObjectHandle was not given the reference number");
    ObjectHandle object = nullptr;
    if (!host->newObjectHandleFails) {
        // Exactly one field, so a write past it is caught.
        object = static_cast<HostObject*>(malloc(sizeof(HostObject)));
        if (!object) fault("out of memory");
        object->pluginRecord = reinterpret_cast<void*>(kStaleHostField);
        host->objects.push_back(object);
    }
    if (trace) line(format("  > NewObjectHandle(%s) -> ", hex(static_cast<uint32_t>(number)).c_str()) + pointerName(object));
    return object;
}

int32_t ZA_CDECL registerObjectKind(HostContext context, FourCC objectClass, FourCC objectType) {
    if (trace) line("  > RegisterObjectKind(" + hex(context) + ", " + hex(objectClass) + ", " + hex(objectType) + ") -> 1");
    if (objectClass != kClassWorldObject || objectType != kTypeProximitySound) fault("another kind registered");
    return 1;
}

int32_t ZA_CDECL readInt(int32_t* value, TagStream stream) {
    enterService(__builtin_frame_address(0));
    std::optional<int32_t> given = next(host->ints);
    if (trace) {
        line("  > ReadInt(" + pointerName(value) + ", " + hex(stream) + ") -> " +
             (given ? "1 stored " + hex(static_cast<uint32_t>(*given)) : std::string("0")));
    }
    if (!given) return 0;
    *value = *given;
    return 1;
}

int32_t ZA_CDECL readFloat(float* value, TagStream stream) {
    enterService(__builtin_frame_address(0));
    std::optional<uint32_t> given = next(host->floats);
    if (trace) line("  > ReadFloat(" + pointerName(value) + ", " + hex(stream) + ") -> " + (given ? "1 stored " + hex(*given) : std::string("0")));
    if (!given) return 0;
    memcpy(value, &*given, sizeof *value);
    return 1;
}

int32_t ZA_CDECL readString(char* buffer, int32_t maxLength, TagStream stream) {
    enterService(__builtin_frame_address(0));
    std::optional<QueuedText> given = buffer && maxLength >= 0 ? next(host->strings) : std::nullopt;
    if (trace) {
        std::string call = "  > ReadString(" + pointerName(buffer) + format(", %d, ", maxLength) + hex(stream) + ") -> ";
        if (given) {
            const size_t room = static_cast<size_t>(maxLength) + 1;
            const size_t shown = given->text.size() < room ? given->text.size() : room - (given->unterminated ? 0 : 1);
            call += std::string(given->unterminated ? "1 filled " : "1 wrote ") + escaped(given->text.data(), shown);
        } else {
            call += "0";
        }
        line(call);
    }
    if (!buffer || maxLength < 0) fault("ReadString was given no room");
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
    enterService(__builtin_frame_address(0));
    const std::string name = checkText(fileName, "LoadSound");
    SoundHandle sound;
    if (!host->loadResults.empty()) {
        sound = host->loadResults.front();
        host->loadResults.pop_front();
    } else {
        sound = host->nextSound++;
    }
    if (trace) line("  > LoadSound(" + name + ") -> " + hex(sound));
    if (!host->inUpdate) fault("LoadSound outside the update");
    // The file of the entry at hand: the text after its first "="; an entry without one loads nothing.
    const char* equals = host->measured ? strchr(host->measured, '=') : nullptr;
    if (!equals || fileName != equals + 1) fault("LoadSound was not given the text after the first \"=\" of the entry measured last");
    if (sound) host->loadedSounds.push_back(sound);
    return sound;
}

// Any non-zero answer means valid; these have a low byte of 0, as a bool read would miss.
int32_t validAnswer(SoundHandle sound) { return sound % 2 ? INT32_MIN : 0x100; }

int32_t isSoundValidAnswer(SoundHandle sound) {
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

int32_t ZA_CDECL isSoundValid(SoundHandle sound) {
    const int32_t answer = isSoundValidAnswer(sound);
    if (trace) line("  > IsSoundValid(" + hex(sound) + ") -> " + hex(static_cast<uint32_t>(answer)));
    return answer;
}

int32_t ZA_CDECL setSoundVolume(SoundHandle sound, float volume) {
    if (trace) line("  > SetSoundVolume(" + hex(sound) + ", " + hex(bitsOf(&volume)) + ") -> 1");
    if (!host->inUpdate) fault("SetSoundVolume outside the update");
    return 1;
}

int32_t ZA_CDECL setSoundPosition(SoundHandle sound, const Position* where) {
    enterService(__builtin_frame_address(0));
    if (trace) line("  > SetSoundPosition(" + hex(sound) + ", " + pointerName(where) + ") -> 1");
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
    void* block = nullptr;
    if (!refused && size <= kLargestBlock) {
        block = malloc(size ? size : 1);
        if (!block) fault("out of memory");
        memset(block, 0xA5, size);  // the module must clear what it relies on
        host->liveBlocks[static_cast<const uint8_t*>(block)] = Block{size, ++host->blocksGiven};
    }
    if (trace) line(format("  > Allocate(%u) -> ", size) + pointerName(block));
    return block;
}

int32_t ZA_CDECL freeBlock(void* block) {
    enterService(__builtin_frame_address(0));
    if (trace) line("  > Free(" + pointerName(block) + ") -> 1");
    if (!block) fault("Free was given null");
    auto found = host->liveBlocks.find(static_cast<const uint8_t*>(block));
    if (found == host->liveBlocks.end()) fault("Free was given a block that is not live (freed twice, or never given)");
    host->liveBlocks.erase(found);
    free(block);  // at once: ASan's quarantine catches any later use
    return 1;
}

int32_t ZA_CDECL getUserPosition(Position* user, Position* other1, Position* other2) {
    enterService(__builtin_frame_address(0));
    if (trace) line("  > GetUserPosition(" + pointerName(user) + ", " + pointerName(other1) + ", " + pointerName(other2) + ") -> 1");
    if (!host->inUpdate) fault("GetUserPosition outside the update");
    if (host->user) fault("GetUserPosition twice in one update");
    if (user == other1 || user == other2 || other1 == other2) fault("GetUserPosition records overlap");
    memset(user, 0x11, sizeof(Position));
    memset(other1, 0x22, sizeof(Position));
    memset(other2, 0x33, sizeof(Position));
    host->user = user;
    host->others[0] = other1;
    host->others[1] = other2;
    return 1;
}

int32_t ZA_CDECL measureDistance(const char* entryText, const Position* from, float* feet) {
    enterService(__builtin_frame_address(0));
    const std::string text = checkText(entryText, "MeasureDistance");
    std::optional<uint32_t> distance = host->distances.empty() ? host->defaultDistance : next(host->distances);
    if (trace) {
        line("  > MeasureDistance(" + text + ", " + pointerName(from) + ", " + pointerName(feet) + ") -> " +
             (distance ? "1 stored " + hex(*distance) : std::string("0")));
    }
    checkUser(from, "MeasureDistance was not given the user's position");
    if (!feet) fault("MeasureDistance was given nowhere to store");
    host->measured = entryText;
    if (!distance) return 0;
    memcpy(feet, &*distance, sizeof *feet);
    return 1;
}

template <int Slot>
struct UnusedService {
    static void ZA_CDECL call() { fault(format("the module called slot %d", Slot)); }
};

void fillTable(HostServiceTable& table) {
    table = buildServiceTable<UnusedService>({&newObjectHandle, &registerObjectKind, &readInt, &readFloat, &readString,
                                              &loadSound, &isSoundValid, &setSoundVolume, &setSoundPosition, &allocate,
                                              &freeBlock, &getUserPosition, &measureDistance});
}

}  // namespace

const std::pair<const uint8_t* const, Block>* blockHolding(const void* pointer) {
    const auto* at = static_cast<const uint8_t*>(pointer);
    auto found = host->liveBlocks.upper_bound(at);
    if (found == host->liveBlocks.begin()) return nullptr;
    --found;
    const uint32_t size = found->second.size ? found->second.size : 1;
    return at < found->first + size ? &*found : nullptr;
}

void openHost() {
    host = new Host;
    fillTable(host->table);
}

void closeHost() {
    for (const auto& [start, block] : host->liveBlocks) free(const_cast<uint8_t*>(start));
    for (HostObject* object : host->objects) free(object);
    delete host;
    host = nullptr;
}

// ---- What must hold after every event ------------------------------------------------------

namespace {

uint32_t blockSize(const void* block, const char* what) {
    auto found = host->liveBlocks.find(static_cast<const uint8_t*>(block));
    if (found == host->liveBlocks.end()) fault(what);
    return found->second.size;
}

}  // namespace

void checkRecords() {
    const ObjectHandle* current = module->currentObject;
    bool currentFound = !current || *current == nullptr;
    for (HostObject* object : host->objects) {
        if (current && object == *current) {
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

}  // namespace session
