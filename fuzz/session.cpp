// The whole plug-in as a host drives it. The input is decoded into a sequence of host
// events, played against a strict fake host; the host's own answers (texts, counts, ranges,
// distances, sound handles, refused blocks, a handle not given) are queued by events of the
// same input, so any order of calls and any host behaviour can be reached. After the last
// event every object still alive is destroyed, and a block left over, a block freed twice, a
// null freed, a text that does not end inside its block, a load of anything but the text
// after the first "=" of the entry at hand, a service slot the module must never use, or a
// broken record invariant is a fault; under the fuzzer AddressSanitizer and
// UndefinedBehaviorSanitizer catch the rest.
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
//
// The trace names every pointer by what it points into: Bn+offset for the n-th block Allocate
// gave, Hn for the n-th object handle, user, other1 and other2 for the records of the
// update's GetUserPosition, frame for the module's own stack, elsewhere for anything else.
// Texts are written as their bytes (a run of 8 or more equal bytes as {HH*count}), floats as
// their bits.
#include "session.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/service_table_builder.h"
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

#ifdef __wasm__
// wasm32-wasi has no setjmp: the runner's import unwinds the stack to it, and it plays the
// next session in a fresh instance.
extern "C" [[noreturn]] void abandonSession(void) __attribute__((import_module("replay"), import_name("abandon")));
#else
#include <setjmp.h>
#endif

namespace {

// Larger blocks are refused, as a host refuses what it cannot have; it keeps runs fast.
constexpr uint32_t kLargestBlock = 8192;
constexpr size_t kQueueLimit = 512;
constexpr uintptr_t kStaleHostField = 0xDEADBEEF;
constexpr TagStream kStream = 0x7A65;
constexpr uint8_t kRecordPattern = 0xC3;  // the host's bytes in DLLInfo and DLLCallbacks

std::string* trace = nullptr;
#ifndef __wasm__
jmp_buf faultExit;
#endif

[[noreturn]] void fault(const std::string& what) {
    if (!trace) {
        fprintf(stderr, "scenery fuzzer: %s\n", what.c_str());
        abort();
    }
    *trace += "  ! fault: " + what + "\n";
#ifdef __wasm__
    abandonSession();
#else
    longjmp(faultExit, 1);
#endif
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char text[512];
    va_list args;
    va_start(args, pattern);
    vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

void line(const std::string& text) {
    *trace += text;
    *trace += '\n';
}

// Floats the host gives or receives are held as their bits: a float passed as a value may
// go through the x87 stack (a float result does, in the 32-bit Linux calling convention),
// which quietens a signalling NaN.
uint32_t bitsOf(const float* value) {
    uint32_t bits;
    memcpy(&bits, value, sizeof bits);
    return bits;
}

std::string hex(uint32_t value) { return format("0x%08X", value); }

std::string escaped(const void* start, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(start);
    std::string text = "\"";
    for (size_t i = 0; i < count;) {
        size_t run = 1;
        while (i + run < count && bytes[i + run] == bytes[i]) ++run;
        if (run >= 8) {
            text += format("{%02X*%u}", bytes[i], static_cast<unsigned>(run));
            i += run;
            continue;
        }
        const uint8_t c = bytes[i++];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '{') {
            text += static_cast<char>(c);
        } else {
            text += format("\\x%02X", c);
        }
    }
    return text + "\"";
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    size_t at() const { return at_; }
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

// The bits of a float; nullopt: the service stores nothing.
std::optional<uint32_t> decodeFloat(Input& in) {
    switch (in.byte() % 3) {
        case 0: return std::nullopt;
        case 1: return in.u32();
        default: {
            const float value = static_cast<float>(in.byte()) / 8.0f;
            return bitsOf(&value);
        }
    }
}

std::string floatName(const std::optional<uint32_t>& bits) { return bits ? hex(*bits) : "nothing"; }

struct QueuedText {
    std::string text;
    bool unterminated;  // a host that fills all the room it was given and writes no NUL
};

struct Block {
    uint32_t size;
    int number;
};

struct Host {
    // What the services answer.
    std::deque<std::optional<QueuedText>> strings;
    std::deque<std::optional<int32_t>> ints;
    std::deque<std::optional<uint32_t>> floats;  // bits, as every float here
    std::deque<std::optional<uint32_t>> distances;
    std::optional<uint32_t> defaultDistance;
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
    std::map<const uint8_t*, Block> liveBlocks;
    int blocksGiven = 0;
    std::vector<HostObject*> objects;  // every handle given; the host's until the run ends
    const Position* user = nullptr;    // the user record of the update in progress
    const Position* others[2] = {};
    const char* measured = nullptr;    // the entry text measured last in this update
    bool inUpdate = false;

    HostServiceTable table{};
    HostServiceTable brokenTable{};  // a copy with some services missing, for event 16

    // For the trace: the stack between the host's event and the service running now is the
    // module's frame, and the host-visible state last written.
    const void* eventFrame = nullptr;
    const void* serviceFrame = nullptr;
    std::string lastState;
};

Host* host = nullptr;
const ModuleUnderTest* module = nullptr;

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

// The live block that holds the address, if any.
const std::pair<const uint8_t* const, Block>* blockHolding(const void* pointer) {
    const auto* at = static_cast<const uint8_t*>(pointer);
    auto found = host->liveBlocks.upper_bound(at);
    if (found == host->liveBlocks.begin()) return nullptr;
    --found;
    const uint32_t size = found->second.size ? found->second.size : 1;
    return at < found->first + size ? &*found : nullptr;
}

std::string withOffset(std::string name, ptrdiff_t offset) {
    return offset ? name + format("+%d", static_cast<int>(offset)) : name;
}

std::string pointerName(const void* pointer) {
    if (!pointer) return "null";
    const auto* at = static_cast<const uint8_t*>(pointer);
    if (const auto* block = blockHolding(pointer)) return withOffset(format("B%d", block->second.number), at - block->first);
    for (size_t i = 0; i < host->objects.size(); ++i) {
        const auto* object = reinterpret_cast<const uint8_t*>(host->objects[i]);
        if (at >= object && at < object + sizeof(HostObject)) return withOffset(format("H%u", static_cast<unsigned>(i + 1)), at - object);
    }
    const Position* const records[] = {host->user, host->others[0], host->others[1]};
    const char* const recordNames[] = {"user", "other1", "other2"};
    for (int i = 0; i < 3; ++i) {
        const auto* record = reinterpret_cast<const uint8_t*>(records[i]);
        if (record && at >= record && at < record + sizeof(Position)) return withOffset(recordNames[i], at - record);
    }
    if (host->serviceFrame && pointer > host->serviceFrame && pointer < host->eventFrame) return "frame";
    return "elsewhere";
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
    auto found = host->liveBlocks.find(static_cast<const uint8_t*>(block));
    if (found == host->liveBlocks.end()) fault(what);
    return found->second.size;
}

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

// What the host can see of the module after a call into it: each handle's field, and the
// records, arrays and texts in blocks it reaches, read only where a live block of the right
// size holds them. Written when it differs from what was last written.
void traceState() {
    std::string state;
    std::set<const uint8_t*> reached;
    auto live = [](const void* pointer, uint32_t size) {
        auto found = host->liveBlocks.find(static_cast<const uint8_t*>(pointer));
        return found != host->liveBlocks.end() && (size == 0 || found->second.size == size);
    };
    std::string handles = "  = handles";
    for (HostObject* object : host->objects) {
        handles += ' ';
        handles += object->pluginRecord == reinterpret_cast<void*>(kStaleHostField) ? "stale" : pointerName(object->pluginRecord);
    }
    state += handles + "\n";
    for (HostObject* object : host->objects) {
        const void* pointer = object->pluginRecord;
        if (!live(pointer, sizeof(SoundObject))) continue;
        const auto* record = static_cast<const SoundObject*>(pointer);
        const auto* bytes = static_cast<const uint8_t*>(pointer);
        reached.insert(bytes);
        state += "  = " + pointerName(record) + " file " + escaped(record->fileName, sizeof record->fileName) + " range " +
                 hex(bitsOf(&record->rangeNm)) + format(" count %d entries ", record->entryCount) + pointerName(record->entries) +
                 format(" prepared %u tail ", record->prepared) +
                 escaped(bytes + offsetof(SoundObject, prepared) + 1, sizeof(SoundObject) - offsetof(SoundObject, prepared) - 1) + "\n";
        if (!live(record->entries, 0)) continue;
        const auto* array = reinterpret_cast<const uint8_t*>(record->entries);
        reached.insert(array);
        const uint32_t slots = host->liveBlocks[array].size / sizeof(char*);
        std::string list = "  = " + pointerName(array) + " [";
        for (uint32_t i = 0; i < slots; ++i) {
            if (i) list += ' ';
            list += pointerName(record->entries[i]);
        }
        state += list + "]\n";
        for (uint32_t i = 0; i < slots; ++i) {
            const char* text = record->entries[i];
            if (!live(text, 0)) continue;
            reached.insert(reinterpret_cast<const uint8_t*>(text));
            state += "  = " + pointerName(text) + " text " + escaped(text, host->liveBlocks[reinterpret_cast<const uint8_t*>(text)].size) + "\n";
        }
    }
    std::string loose;
    for (const auto& [start, block] : host->liveBlocks) {
        if (!reached.count(start)) loose += format(" B%d(%u)", block.number, block.size);
    }
    if (!loose.empty()) state += "  = blocks no record reaches:" + loose + "\n";
    if (state != host->lastState) {
        *trace += state;
        host->lastState = state;
    }
}

void traceRecords(const DLLCallbacks* callbacks, const DLLInfo* info) {
    const char* const fields[] = {"name", "company", "author", "date", "email"};
    for (int i = 0; i < 5; ++i) line(format("  = DLLInfo %s ", fields[i]) + escaped(info->name + i * kInfoTextSize, kInfoTextSize));
    line("  = DLLInfo version " + hex(static_cast<uint32_t>(info->version)));
    const std::pair<const void*, const char*> known[] = {
        {reinterpret_cast<const void*>(module->destroyObject), "DestroyObject"},
        {reinterpret_cast<const void*>(module->instantiateObject), "InstantiateObject"},
        {reinterpret_cast<const void*>(module->timeSlice), "TimeSlice"},
        {reinterpret_cast<const void*>(module->readTag), "ReadTag"},
        {reinterpret_cast<const void*>(module->prepareObject), "PrepareObject"},
    };
    std::string words = "  = DLLCallbacks";
    const auto* bytes = reinterpret_cast<const uint8_t*>(callbacks);
    for (size_t at = 0; at < sizeof(DLLCallbacks); at += 4) {
        const void* word;
        memcpy(&word, bytes + at, sizeof word);
        const char* name = nullptr;
        for (const auto& [address, callback] : known) {
            if (word == address) name = callback;
        }
        words += ' ';
        words += name ? name : format("%02X%02X%02X%02X", bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
    }
    line(words);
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
    if (trace) line("  InstantiateObject(" + hex(objectClass) + ", " + hex(objectType) + ")" + (host->newObjectHandleFails ? ", no handle to give" : ""));
    const ObjectHandle* current = module->currentObject;
    const ObjectHandle before = current ? *current : nullptr;
    const size_t handlesBefore = host->objects.size();
    const auto sentinel = reinterpret_cast<ObjectHandle>(0x5A5A5A5A);
    ObjectHandle handle = sentinel;
    module->instantiateObject(objectClass, objectType, &handle);
    host->newObjectHandleFails = false;
    if (trace) line("  < handle variable " + (handle == sentinel ? std::string("unchanged") : pointerName(handle)));
    if (objectClass != kClassWorldObject || objectType != kTypeProximitySound) {
        if (handle != sentinel || (current && *current != before) || host->objects.size() != handlesBefore) {
            fault("another kind was created");
        }
        return;
    }
    const bool given = host->objects.size() == handlesBefore + 1;
    if (handle != (given ? host->objects.back() : nullptr)) fault("the caller was not given the host's handle");
    const bool hasRecord = handle && handle->pluginRecord;
    if (current && *current != (hasRecord ? handle : before)) fault("the current object is not the latest with a record");
    if (hasRecord && blockHolding(handle->pluginRecord)) {
        static const SoundObject zero{};
        if (memcmp(handle->pluginRecord, &zero, sizeof zero) != 0) fault("a new record does not read all zero");
    }
}

void update() {
    host->inUpdate = true;
    host->user = nullptr;
    host->measured = nullptr;
    const bool served = module->currentObject && module->services && *module->currentObject != nullptr &&
                        module->services->slots[kSlotGetUserPosition] != nullptr;
    const size_t blocks = host->liveBlocks.size();
    module->timeSlice();
    if (module->currentObject && module->services && served != (host->user != nullptr)) {
        fault("the user's position asked without a current object, or not asked");
    }
    if (host->liveBlocks.size() != blocks) fault("the update allocated or freed a block");
    host->user = nullptr;
    host->others[0] = host->others[1] = nullptr;
    host->inUpdate = false;
}

// Plays one event; answers whether it called into the module.
bool play(Input& in, unsigned index) {
    const size_t at = in.at();
    const int opcode = in.byte() % 17;
    if (trace) line(format("E%u @%u", index, static_cast<unsigned>(at)));
    switch (opcode) {
        case 0:
        case 16: {
            host->givenReferenceNumber = static_cast<int32_t>(in.u32());
            const HostServiceTable* table = &host->table;
            uint16_t missing = 0;
            if (opcode == 16) {
                host->brokenTable = host->table;
                missing = in.u16();
                for (int bit = 0; bit < 12; ++bit) {
                    if (missing & (1u << bit)) host->brokenTable.slots[kUsedSlots[bit]] = nullptr;
                }
                table = &host->brokenTable;
            }
            if (trace) line(format("  DLLInitPrivate(table missing 0x%03X, ", missing & 0xFFFu) + hex(static_cast<uint32_t>(host->givenReferenceNumber)) + ")");
            const int32_t answer = module->initPrivate(table, host->givenReferenceNumber);
            if (trace) line("  < " + hex(static_cast<uint32_t>(answer)));
            if (answer != host->givenReferenceNumber) fault("DLLInitPrivate did not answer its number");
            return true;
        }
        case 1: {
            // Host memory of exactly the records' sizes, so a write past either is caught.
            auto* callbacks = static_cast<DLLCallbacks*>(malloc(sizeof(DLLCallbacks)));
            auto* info = static_cast<DLLInfo*>(malloc(sizeof(DLLInfo)));
            if (!callbacks || !info) fault("out of memory");
            memset(callbacks, kRecordPattern, sizeof(DLLCallbacks));
            memset(info, kRecordPattern, sizeof(DLLInfo));
            const HostContext context = in.u32();
            if (trace) line("  DLLInit(callbacks, info, " + hex(context) + ")");
            const int32_t answer = module->init(callbacks, info, context);
            if (trace) {
                line("  < " + hex(static_cast<uint32_t>(answer)));
                traceRecords(callbacks, info);
            }
            const bool inPlace = callbacks->destroyObject == module->destroyObject &&
                                 callbacks->instantiateObject == module->instantiateObject &&
                                 callbacks->timeSlice == module->timeSlice && callbacks->readTag == module->readTag &&
                                 callbacks->prepareObject == module->prepareObject;
            free(callbacks);
            free(info);
            if (answer != 1) fault("DLLInit did not answer 1");
            if (!inPlace) fault("callbacks not in place");
            return true;
        }
        case 2: create(in); return true;
        case 3: {
            ObjectHandle handle = pickHandle(in);
            const FourCC tag = pickTag(in);
            if (trace) line("  ReadTag(" + pointerName(handle) + ", " + hex(kStream) + ", " + hex(tag) + ")");
            const int32_t answer = module->readTag(handle, kStream, tag);
            if (trace) line(format("  < %d", answer));
            if (answer != 0 && answer != 1) fault("ReadTag answered neither 0 nor 1");
            return true;
        }
        case 4: {
            ObjectHandle handle = pickHandle(in);
            if (trace) line("  PrepareObject(" + pointerName(handle) + ")");
            module->prepareObject(handle);
            return true;
        }
        case 5: {
            ObjectHandle handle = pickHandle(in);
            if (trace) line("  DestroyObject(" + pointerName(handle) + ")");
            module->destroyObject(handle);
            if (module->currentObject && *module->currentObject != nullptr) fault("a destroy left a current object");
            if (handle && handle->pluginRecord) fault("a destroyed handle kept its record");
            return true;
        }
        case 6:
            if (trace) line("  TimeSlice()");
            update();
            return true;
        case 7: {
            std::optional<QueuedText> text = decodeText(in);
            if (trace) {
                line(!text ? std::string("  text: nothing") :
                             std::string(text->unterminated ? "  text unterminated: " : "  text: ") + escaped(text->text.data(), text->text.size()));
            }
            push(host->strings, std::move(text));
            return false;
        }
        case 8: {
            std::optional<int32_t> value;
            switch (in.byte() % 3) {
                case 1: value = static_cast<int32_t>(in.u32()); break;
                case 2: value = static_cast<int8_t>(in.byte()); break;
                default: break;
            }
            if (trace) line("  int: " + (value ? hex(static_cast<uint32_t>(*value)) : std::string("nothing")));
            push(host->ints, value);
            return false;
        }
        case 9:
        case 10: {
            std::optional<uint32_t> value = decodeFloat(in);
            if (trace) line(std::string(opcode == 9 ? "  float: " : "  distance: ") + floatName(value));
            push(opcode == 9 ? host->floats : host->distances, value);
            return false;
        }
        case 11:
            host->defaultDistance = decodeFloat(in);
            if (trace) line("  default distance: " + floatName(host->defaultDistance));
            return false;
        case 12:
            host->refuseMask = in.u32();
            host->maskLeft = 32;
            host->refuseAfterMask = (in.byte() & 1) != 0;
            if (trace) line("  refuse: " + hex(host->refuseMask) + (host->refuseAfterMask ? " then all" : " then none"));
            return false;
        case 13: {
            const int plan = in.byte() % 4;
            if (plan == 3) {
                host->loadedSounds.clear();
            } else {
                host->soundPlan = plan;
            }
            if (trace) line(format("  sound plan %d", plan));
            return false;
        }
        case 14: {
            const SoundHandle sound = in.u32();
            if (trace) line("  load answer: " + hex(sound));
            push(host->loadResults, sound);
            return false;
        }
        default: {
            if (trace) line("  DLLKill(), DLLGetSDKVersion(), DLLGetReferenceNumber()");
            module->kill();
            const int32_t version = module->getSdkVersion();
            const int32_t number = module->getReferenceNumber();
            if (trace) line(format("  < %d, ", version) + hex(static_cast<uint32_t>(number)));
            if (version != 200) fault("DLLGetSDKVersion is not 200");
            if (number != host->givenReferenceNumber) fault("DLLGetReferenceNumber is not the stored number");
            return true;
        }
    }
}

void releaseHost() {
    for (const auto& [start, block] : host->liveBlocks) free(const_cast<uint8_t*>(start));
    for (HostObject* object : host->objects) free(object);
    delete host;
    host = nullptr;
    module = nullptr;
    trace = nullptr;
}

void playAll(Input& in) {
    for (unsigned index = 0; !in.done(); ++index) {
        host->eventFrame = __builtin_frame_address(0);
        const bool called = play(in, index);
        host->serviceFrame = nullptr;
        checkRecords();
        if (called && trace) traceState();
    }

    // The host removes every object still alive; then no block may be left.
    host->refuseMask = 0;
    host->maskLeft = 0;
    host->refuseAfterMask = false;
    for (HostObject* object : host->objects) {
        if (!object->pluginRecord) continue;
        if (trace) line("E end\n  DestroyObject(" + pointerName(object) + ")");
        host->eventFrame = __builtin_frame_address(0);
        module->destroyObject(object);
        host->serviceFrame = nullptr;
        if (trace) traceState();
    }
    if (!host->liveBlocks.empty()) fault("a block was never given back");
}

}  // namespace

bool playSession(const ModuleUnderTest& under, const uint8_t* data, size_t size, std::string* out) {
    host = new Host;
    module = &under;
    trace = out;
    fillTable(host->table);
#ifndef __wasm__
    if (trace) {
        if (setjmp(faultExit) != 0) {
            releaseHost();
            return false;
        }
    }
#endif
    Input in(data, size);
    playAll(in);
    releaseHost();
    return true;
}
