/*
 * Stands in for the host in tests: its services log each call as text, take their answers from
 * values a test has queued or set, and report misuse as test failures. Host builds a full table
 * from them, which the module copies through DLLInitPrivate. The services carry no context
 * argument, so they reach their state through one active Host. ModuleTest sets that Host up before
 * a test and clears the module's globals, since both outlive a single test. Its helpers queue an
 * answer first and then call the module's export, which fetches it through the table.
 */
#include "fake_host/fake_host.h"

#include <cstdio>
#include <xmmintrin.h>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/host_services.h"
#include "host/service_table_builder.h"
#include "sound_object/sound_object.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Freed blocks stay allocated but poisoned, so a late access by the module is reported at once.
#define FAKE_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define FAKE_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define FAKE_POISON(address, size) ((void)(address), (void)(size))
#define FAKE_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace fake {
namespace {

// Non-null only between SetUp and TearDown; a service called outside that span aborts in host().
Host* activeHost = nullptr;

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string quoted(const char* text) {
    return text ? "\"" + std::string(text) + "\"" : std::string("null");
}

// Takes the most significant byte first, so 0x40736E64 becomes "@snd".
std::string fourCCText(FourCC code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((code >> shift) & 0xFF);
    return text;
}

// The control bits are sampled inside the service, so they are those the module left in force for
// the call. Both lists grow together, but takeCalls empties only calls, so after it their indexes
// no longer match.
void record(std::string call) {
    host().calls.push_back(std::move(call));
    host().controlBitsSeen.push_back(mxcsrControlBits());
}

// ---- The thirteen services ---------------------------------------------------------------

ObjectHandle ZA_CDECL newObjectHandle(int32_t number) {
    Host& h = host();
    ObjectHandle handle = nullptr;
    if (!h.newObjectHandleFails) {
        // The handle is this element's address, so objects must not move its elements when it
        // grows. The stale first field means InstantiateObject has to write pluginRecord itself,
        // even when it has only null to store.
        h.objects.push_back(HostObject{reinterpret_cast<void*>(kStaleHostField)});
        handle = &h.objects.back();
    }
    record("NewObjectHandle(" + std::to_string(number) + ") -> " + h.handleName(handle));
    return handle;
}

int32_t ZA_CDECL registerObjectKind(HostContext context, FourCC objectClass, FourCC objectType) {
    record("RegisterObjectKind(" + hex(context) + ", " + fourCCText(objectClass) + ", " +
           fourCCText(objectType) + ")");
    return host().registerResult;
}

// An empty queue and a queued nullopt both make the read store nothing. The queued one lets a
// single read fail while later ones still succeed.
template <typename Value>
std::optional<Value> next(std::deque<std::optional<Value>>& queue) {
    if (queue.empty()) return std::nullopt;
    std::optional<Value> value = queue.front();
    queue.pop_front();
    return value;
}

int32_t ZA_CDECL readInt(int32_t* value, TagStream stream) {
    Host& h = host();
    record("ReadInt(" + h.describe(value) + ", " + hex(stream) + ")");
    std::optional<int32_t> given = next(h.ints);
    // The target stays untouched, so after a failed count read the module goes on with the count
    // it had before.
    if (!given) return 0;
    *value = *given;
    return 1;
}

int32_t ZA_CDECL readFloat(float* value, TagStream stream) {
    Host& h = host();
    record("ReadFloat(" + h.describe(value) + ", " + hex(stream) + ")");
    std::optional<float> given = next(h.floats);
    if (!given) return 0;
    *value = *given;
    return 1;
}

int32_t ZA_CDECL readString(char* buffer, int32_t maxLength, TagStream stream) {
    Host& h = host();
    record("ReadString(" + h.describe(buffer) + ", " + std::to_string(maxLength) + ", " + hex(stream) + ")");
    std::optional<std::string> given = next(h.strings);
    if (!given) return 0;
    // The host may use the whole buffer it was promised; a short buffer shows up here.
    std::memset(buffer, 'X', static_cast<size_t>(maxLength) + 1);
    // Copies up to maxLength + 1 bytes and adds no NUL, so the text ends only where the module
    // itself terminates its buffer.
    if (h.stringsWithoutNul) {
        std::memcpy(buffer, given->data(), std::min(given->size(), static_cast<size_t>(maxLength) + 1));
        return 1;
    }
    // The text is cut to leave room for the NUL: with maxLength 31 the NUL lands at index 31 at
    // the latest, the last of 32 bytes.
    const size_t length = std::min(given->size(), static_cast<size_t>(maxLength));
    std::memcpy(buffer, given->data(), length);
    buffer[length] = '\0';
    return 1;
}

SoundHandle ZA_CDECL loadSound(const char* fileName) {
    Host& h = host();
    if (!fileName) ADD_FAILURE() << "LoadSound was given a null text";
    SoundHandle sound;
    // Scripted results come first, then fresh numbers. A scripted 0 never becomes valid, so the
    // module tries to load again at the next entry in range.
    if (!h.loadResults.empty()) {
        sound = h.loadResults.front();
        h.loadResults.pop_front();
    } else {
        sound = h.nextSound++;
    }
    if (sound) h.validSounds.insert(sound);
    record("LoadSound(" + quoted(fileName) + ") -> " + std::to_string(sound));
    return sound;
}

int32_t ZA_CDECL isSoundValid(SoundHandle sound) {
    Host& h = host();
    const bool valid = sound != 0 && h.validSounds.count(sound);
    record(soundValidCall(sound, valid));
    return valid ? validAnswer(sound) : 0;
}

std::string positionName(const Position* where) {
    const Host& h = host();
    // Compares addresses, not contents: the module must pass on the very record that
    // GetUserPosition filled. The number tells which update it belongs to.
    if (where && where == h.lastUser) return "user" + std::to_string(h.positionsGiven);
    return "not-the-user:" + h.describe(where);
}

int32_t ZA_CDECL setSoundVolume(SoundHandle sound, float volume) {
    Host& h = host();
    h.volumes.push_back(volume);
    record("SetSoundVolume(" + std::to_string(sound) + ", " + volumeText(volume) + ")");
    return kIgnoredResult;
}

int32_t ZA_CDECL setSoundPosition(SoundHandle sound, const Position* where) {
    record("SetSoundPosition(" + std::to_string(sound) + ", " + positionName(where) + ")");
    return kIgnoredResult;
}

void* ZA_CDECL allocate(uint32_t size) {
    Host& h = host();
    // Failed calls count too, and counting starts at 1, so a failAllocationNumber of 0 never
    // matches. That setting fails one call; failAllocationsFrom fails its call and all later ones.
    const int call = ++h.allocateCalls;
    const bool fails = call == h.failAllocationNumber ||
                       (h.failAllocationsFrom != 0 && call >= h.failAllocationsFrom);
    // Absurd sizes are refused as a real host would; they never reach malloc.
    void* block = nullptr;
    // The limit is 67,108,864 bytes: an array of 16,777,216 four-byte pointers still fits, one
    // more is refused. Size 0 asks for one byte, so that null means failure alone.
    if (!fails && size <= (64u << 20)) block = std::malloc(size ? size : 1);
    if (!block) {
        record("Allocate(" + std::to_string(size) + ") -> null");
        return nullptr;
    }
    // The pattern exposes code that expects cleared memory.
    std::memset(block, kFreshBlockPattern, size);
    // A free moves a block from one list to the other, so the sum counts every block handed out
    // and numbers never repeat. With two live and one freed, the next is B4.
    const int number = static_cast<int>(h.liveBlocks.size() + h.freedBlocks.size()) + 1;
    h.liveBlocks[block] = Block{number, size};
    record("Allocate(" + std::to_string(size) + ") -> B" + std::to_string(number));
    return block;
}

int32_t ZA_CDECL freeBlock(void* block) {
    Host& h = host();
    auto found = h.liveBlocks.find(block);
    if (!block) {
        ADD_FAILURE() << "Free was given null";
        record("Free(null)");
        return 0;
    }
    if (found == h.liveBlocks.end()) {
        ADD_FAILURE() << "Free was given a block that is not live (freed twice, or never allocated)";
        record("Free(not-a-live-block)");
        return 0;
    }
    record("Free(B" + std::to_string(found->second.number) + ")");
    // The memory is held until ~Host, so malloc cannot hand out the same address again and a
    // second free is recognised as not live. The erase comes last because it invalidates found.
    h.freedBlocks.emplace_back(block, found->second.size);
    FAKE_POISON(block, found->second.size);
    h.liveBlocks.erase(found);
    return 1;
}

int32_t ZA_CDECL getUserPosition(Position* user, Position* other1, Position* other2) {
    Host& h = host();
    ++h.positionsGiven;
    // Every byte of the three records is written, so a record short of 24 bytes shows up.
    std::memset(user, 0x10 + h.positionsGiven, sizeof(Position));
    std::memset(other1, 0x20, sizeof(Position));
    std::memset(other2, 0x30, sizeof(Position));
    if (user == other1 || user == other2 || other1 == other2) ADD_FAILURE() << "GetUserPosition records overlap";
    for (const Position* record : {user, other1, other2}) {
        if (h.describe(record) != "frame") ADD_FAILURE() << "a position record lives in an allocated block";
    }
    // Runs before TimeSlice reads the entry count and array, so a change made here to the record
    // takes effect in the same update. Calls the hook causes are logged ahead of this one.
    if (h.onGetUserPosition) h.onGetUserPosition();
    h.lastUser = user;
    record("GetUserPosition(user" + std::to_string(h.positionsGiven) + ")");
    return kIgnoredResult;
}

int32_t ZA_CDECL measureDistance(const char* entryText, const Position* from, float* feet) {
    Host& h = host();
    if (!entryText) ADD_FAILURE() << "MeasureDistance was given a null text";
    record("MeasureDistance(" + quoted(entryText) + ", " + positionName(from) + ")");
    if (!entryText) return 0;
    auto found = h.distances.find(entryText);
    // Looks up the whole entry text. For an unlisted one *feet keeps the NaN that the update put
    // there, which counts as out of range.
    if (found == h.distances.end()) return 0;
    *feet = found->second;
    return kIgnoredResult;
}

// ---- Every other slot ----------------------------------------------------------------------

template <int Slot>
struct UnusedService {
    // Each slot has its own instantiation, so the failure can name the slot. The caller removes
    // the arguments, so a function without parameters can stand in for any service.
    static void ZA_CDECL call() {
        ADD_FAILURE() << "the module called slot " << Slot << ", which it must never use";
        record("slot" + std::to_string(Slot));
    }
};

}  // namespace

Host& host() {
    if (!activeHost) std::abort();
    return *activeHost;
}

// The order follows the fields of UsedHostServices. All thirteen function types differ, so a
// swapped pair does not compile.
Host::Host()
    : table(buildServiceTable<UnusedService>({&newObjectHandle, &registerObjectKind, &readInt, &readFloat, &readString,
                                              &loadSound, &isSoundValid, &setSoundVolume, &setSoundPosition, &allocate,
                                              &freeBlock, &getUserPosition, &measureDistance})) {}

Host::~Host() {
    for (auto& [block, info] : liveBlocks) std::free(const_cast<void*>(block));
    for (auto& [block, size] : freedBlocks) {
        // The poison must be lifted before the allocator gets the block back.
        FAKE_UNPOISON(block, size);
        std::free(block);
    }
}

std::vector<std::string> Host::takeCalls() {
    return std::exchange(calls, {});
}

// Gives block number and offset, so the entryCount field of a record in block 1 reads "B1+36".
// "frame" stands for any other non-null address, which includes globals and freed blocks as well
// as the stack.
std::string Host::describe(const void* pointer) const {
    if (!pointer) return "null";
    const auto* address = static_cast<const uint8_t*>(pointer);
    for (const auto& [block, info] : liveBlocks) {
        const auto* start = static_cast<const uint8_t*>(block);
        if (address >= start && address < start + info.size) {
            return "B" + std::to_string(info.number) + "+" + std::to_string(address - start);
        }
    }
    return "frame";
}

std::string Host::handleName(ObjectHandle handle) const {
    for (size_t i = 0; i < objects.size(); ++i) {
        if (&objects[i] == handle) return "H" + std::to_string(i + 1);
    }
    return handle ? "unknown-handle" : "null";
}

float floatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string soundValidCall(SoundHandle sound, bool valid) {
    return "IsSoundValid(" + std::to_string(sound) + ") -> " + (valid ? hex(static_cast<uint32_t>(validAnswer(sound))) : "0");
}

// Logs the exact bits, so a difference in the last place shows. A range of 1 and a distance of
// 3038 feet give 1 - 3038 / 6076 = 0.5, logged as 0x3F000000.
std::string volumeText(float volume) {
    return hex(bitsOf(volume));
}

// Drops the six sticky exception flags, which a switch of environment leaves standing, and keeps
// the bits that kControlBits covers.
uint32_t mxcsrControlBits() {
    return _mm_getcsr() & 0xFFC0u;
}

// ---- The fixture ---------------------------------------------------------------------------

void ModuleTest::SetUp() {
    // The module's globals live as long as the process; each test starts as a fresh load.
    std::memset(&hostServices, 0, sizeof hostServices);
    referenceNumber = 0;
    currentObject = nullptr;
    sharedSound = 0;
    fakeHost = new Host();
    activeHost = fakeHost;
}

// A block still live here is a failure, so a test must destroy the objects it creates.
void ModuleTest::TearDown() {
    for (const auto& [block, info] : fakeHost->liveBlocks) {
        ADD_FAILURE() << "block B" << info.number << " of " << info.size << " bytes was never freed";
    }
    activeHost = nullptr;
    delete fakeHost;
    fakeHost = nullptr;
}

// Until this runs every slot is null and the module's service calls do nothing. The module copies
// the table, so later edits to fakeHost->table reach it only through another bind.
void ModuleTest::bindHost() {
    DLLInitPrivate(&fakeHost->table, kReferenceNumber);
}

// Needs bindHost first, or the handle stays null. The whole log is discarded, including calls from
// before the creation.
ObjectHandle ModuleTest::createObject() {
    ObjectHandle handle = nullptr;
    InstantiateObject(kClassWorldObject, kTypeProximitySound, &handle);
    fakeHost->takeCalls();
    return handle;
}

// If the object has no record, ReadTag reads nothing and the queued text stays for the next string
// read.
int32_t ModuleTest::readFile(ObjectHandle handle, const std::string& text) {
    fakeHost->strings.push_back(text);
    return ReadTag(handle, kStream, kTagFile);
}

int32_t ModuleTest::readRange(ObjectHandle handle, float rangeNm) {
    fakeHost->floats.push_back(rangeNm);
    return ReadTag(handle, kStream, kTagRange);
}

int32_t ModuleTest::readCount(ObjectHandle handle, int32_t count) {
    fakeHost->ints.push_back(count);
    return ReadTag(handle, kStream, kTagEntryCount);
}

// The module reads as many texts as the count says, so readCount comes first. With a count of 3
// and two texts the third entry becomes an empty text; surplus texts stay queued.
int32_t ModuleTest::readEntries(ObjectHandle handle, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) fakeHost->strings.push_back(text);
    return ReadTag(handle, kStream, kTagEntries);
}

}  // namespace fake
