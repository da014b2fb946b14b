/*
 * Answers the module's host calls from fixed data and keeps a cheap allocator behind Allocate and
 * Free. The checking functions fold a call into the digest and then forward to the minimal ones,
 * so both hosts share the allocator, the block count and the answers. Installing a host first
 * selects the world, then builds a table and hands it to DLLInitPrivate. A comparison installs the
 * checking host, runs one side, takes the digest, runs the other side and takes it again. All
 * state is global and unsynchronized, so one thread must do all of this.
 */
#include "fake_host.h"

#include <stdlib.h>
#include <stdio.h>
#include <string.h>

#include "geo_world.h"
#include "host/service_table_builder.h"

namespace fake_host {
namespace {

constexpr int32_t kReferenceNumber = 0x5A41;

// ---- The world ----------------------------------------------------------------------------

struct DistanceTable {
    float feet[256];
};

// Worked out at compile time, so a measurement is a single load. 'a' lies at 150 ft and 'z' at 150
// + 230 * 25 = 5900 ft, still inside 6076; 'A' starts at 20000 ft and 'Z' ends at 45000.
constexpr DistanceTable makeDistances() {
    DistanceTable table{};
    for (int c = 0; c < 256; ++c) table.feet[c] = 1.0e6f;  // unknown places: far away
    for (int k = 0; k < 26; ++k) {
        table.feet['a' + k] = 150.0f + 230.0f * static_cast<float>(k);     // 150 .. 5900 ft
        table.feet['A' + k] = 20000.0f + 1000.0f * static_cast<float>(k);  // beyond one mile
    }
    return table;
}
constexpr DistanceTable kDistances = makeDistances();

const Position kUserPosition = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}};

float lastVolume;  // where SetSoundVolume takes effect
const Position* lastPosition;

// ---- Memory -------------------------------------------------------------------------------
// Blocks of up to 256 bytes come from five size classes (16, 32, 64, 128 and 256 bytes), each
// a region of its own with a free list, so that blocks lie as densely as a host's allocator
// would put them and a Free followed by an Allocate costs a few instructions. Larger blocks
// (entry lists) come from malloc.

constexpr int kClassCount = 5;
constexpr uint32_t kRegionBytes = 8u << 20;
// Block sizes are multiples of 16 and each region is a whole number of blocks, so the alignment of
// the array carries over to every block.
alignas(16) unsigned char regions[kClassCount][kRegionBytes];
// A free block holds the pointer to the next free one in its own first bytes; null ends the list.
void* freeLists[kClassCount];
uint32_t used[kClassCount];  // bytes of each region handed out at least once
int32_t live;

// Finds the smallest class that holds the size: 16 gives 0, 17 gives 1 and 256 gives 4. The size
// must not exceed 256, or the result would lie past the last class.
int classOf(uint32_t size) {
    int k = 0;
    while ((16u << k) < size) ++k;
    return k;
}

// ---- The minimal host ---------------------------------------------------------------------

ObjectHandle ZA_CDECL newObjectHandle(int32_t) {
    static HostObject records[64];
    static uint32_t next;
    // Handles go round a ring of 64 records, so the 65th is the first again and no more than 64
    // may be in use at a time.
    return &records[next++ % 64];
}

int32_t ZA_CDECL registerObjectKind(HostContext, FourCC, FourCC) { return 1; }

// Undoes streamOf: the stream value is the address of the TagSource, which must outlive every read
// from it.
TagSource* sourceOf(TagStream stream) {
    return reinterpret_cast<TagSource*>(static_cast<uintptr_t>(stream));
}

int32_t ZA_CDECL readInt(int32_t* value, TagStream stream) {
    *value = sourceOf(stream)->integer;
    return 1;
}

int32_t ZA_CDECL readFloat(float* value, TagStream stream) {
    *value = sourceOf(stream)->real;
    return 1;
}

int32_t ZA_CDECL readString(char* buffer, int32_t maxLength, TagStream stream) {
    TagSource* source = sourceOf(stream);
    const int32_t i = source->cursor;
    // Wraps by comparison, which avoids a division in a timed path. With a single text the cursor
    // stays at 0 and that text is given every time.
    source->cursor = i + 1 == source->textCount ? 0 : i + 1;
    uint32_t length = source->lengths[i];
    // Clips to maxLength without counting the terminator, so the buffer needs maxLength + 1 bytes.
    if (length > static_cast<uint32_t>(maxLength)) length = static_cast<uint32_t>(maxLength);
    memcpy(buffer, source->texts[i], length);
    buffer[length] = '\0';
    return 1;
}

SoundHandle ZA_CDECL loadSound(const char*) { return kLoadedSound; }

int32_t ZA_CDECL isSoundValid(SoundHandle sound) { return sound != 0; }

int32_t ZA_CDECL setSoundVolume(SoundHandle, float volume) {
    lastVolume = volume;
    return 1;
}

int32_t ZA_CDECL setSoundPosition(SoundHandle, const Position* where) {
    lastPosition = where;
    return 1;
}

void* ZA_CDECL allocate(uint32_t size) {
    ++live;
    if (size > 256) return malloc(size);
    const int k = classOf(size);
    // A returned block is reused first, the latest one first; the region grows only when the list
    // is empty.
    if (void* block = freeLists[k]) {
        freeLists[k] = *static_cast<void**>(block);
        return block;
    }
    const uint32_t bytes = 16u << k;
    if (used[k] + bytes > kRegionBytes) abort();  // the benchmarks never hold this many blocks
    void* block = &regions[k][used[k]];
    used[k] += bytes;
    return block;
}

int32_t ZA_CDECL freeBlock(void* block) {
    --live;
    const unsigned char* p = static_cast<const unsigned char*>(block);
    const unsigned char* first = &regions[0][0];
    // Addresses outside the regions can only have come from malloc, so no block needs a header to
    // tell the two kinds apart.
    if (p < first || p >= first + sizeof regions) {
        free(block);
        return 1;
    }
    // The region gives the size class: a block 20 MiB from the start lies in region 20 / 8 = 2,
    // whose blocks are 64 bytes.
    const size_t k = static_cast<size_t>(p - first) / kRegionBytes;
    *static_cast<void**>(block) = freeLists[k];
    freeLists[k] = block;
    return 1;
}

int32_t ZA_CDECL getUserPosition(Position* user, Position*, Position*) {
    *user = kUserPosition;
    return 1;
}

// The cast keeps characters above 127 from becoming negative indexes. An empty text looks up its
// terminator and counts as far away.
int32_t ZA_CDECL measureDistance(const char* entryText, const Position*, float* feet) {
    *feet = kDistances.feet[static_cast<unsigned char>(entryText[0])];
    return 1;
}

// ---- The realistic host: the same, but for the user's position and the distances ------------

Position geoUser;

int32_t ZA_CDECL geoGetUserPosition(Position* user, Position*, Position*) {
    *user = geoUser;
    return 1;
}

int32_t ZA_CDECL geoMeasureDistance(const char* entryText, const Position* from, float* feet) {
    *feet = geo_world::measure(entryText, *from);
    return 1;
}

// ---- The checking host --------------------------------------------------------------------
// Same answers; every call is folded into the digest with the arguments that identify it.
// A Position pointer counts only as "the user record of this update" or not, since the
// module and a baseline keep their records in different frames.

CallDigest digest;
const Position* userRecord;
GetUserPositionFn worldGetUserPosition = &getUserPosition;
MeasureDistanceFn worldMeasureDistance = &measureDistance;

// Each step depends on the hash so far, so the same calls in another order give another digest.
void fold(uint32_t value) {
    digest.hash = (digest.hash ^ value) * 0x100000001B3ull;
}

void foldCall(int slot) {
    ++digest.calls;
    fold(0xC0DE0000u | static_cast<uint32_t>(slot));
}

// Folding the bits makes volumes agree exactly, not just nearly; even 0.0 and -0.0 differ.
uint32_t bitsOf(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Keeps the low 32 bits of the address. Texts are compared by pointer, so a baseline must pass the
// very texts the object holds, not equal copies.
uint32_t addressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

ObjectHandle ZA_CDECL checkingNewObjectHandle(int32_t number) {
    foldCall(kSlotNewObjectHandle);
    fold(static_cast<uint32_t>(number));
    return newObjectHandle(number);
}

int32_t ZA_CDECL checkingReadString(char* buffer, int32_t maxLength, TagStream stream) {
    foldCall(kSlotReadString);
    fold(static_cast<uint32_t>(maxLength));
    fold(stream);
    return readString(buffer, maxLength, stream);
}

SoundHandle ZA_CDECL checkingLoadSound(const char* fileName) {
    foldCall(kSlotLoadSound);
    fold(addressOf(fileName));
    return loadSound(fileName);
}

int32_t ZA_CDECL checkingIsSoundValid(SoundHandle sound) {
    foldCall(kSlotIsSoundValid);
    fold(sound);
    return isSoundValid(sound);
}

int32_t ZA_CDECL checkingSetSoundVolume(SoundHandle sound, float volume) {
    foldCall(kSlotSetSoundVolume);
    fold(sound);
    fold(bitsOf(volume));
    return setSoundVolume(sound, volume);
}

int32_t ZA_CDECL checkingSetSoundPosition(SoundHandle sound, const Position* where) {
    foldCall(kSlotSetSoundPosition);
    fold(sound);
    fold(where == userRecord ? 1u : 0u);
    return setSoundPosition(sound, where);
}

void* ZA_CDECL checkingAllocate(uint32_t size) {
    foldCall(kSlotAllocate);
    fold(size);
    ++digest.allocations;
    return allocate(size);
}

int32_t ZA_CDECL checkingFree(void* block) {
    foldCall(kSlotFree);
    // Only null or not is folded, since the module and a baseline free copies of their own at
    // different addresses.
    fold(block ? 1u : 0u);
    return freeBlock(block);
}

int32_t ZA_CDECL checkingGetUserPosition(Position* user, Position* other1, Position* other2) {
    foldCall(kSlotGetUserPosition);
    // Noted before forwarding, so that the distance and sound position calls that follow can be
    // checked against the record of this update.
    userRecord = user;
    // Folds 1 only when the three output records are all distinct.
    fold(user != other1 && user != other2 && other1 != other2 ? 1u : 0u);
    return worldGetUserPosition(user, other1, other2);
}

int32_t ZA_CDECL checkingMeasureDistance(const char* entryText, const Position* from, float* feet) {
    foldCall(kSlotMeasureDistance);
    fold(addressOf(entryText));
    fold(from == userRecord ? 1u : 0u);
    return worldMeasureDistance(entryText, from, feet);
}

// A slot the module must never call stops the benchmark with its number.
template <int Slot>
struct UnusedSlot {
    // Each slot gets its own instance, so the message can name the slot without any argument from
    // the caller.
    static void ZA_CDECL call() {
        fprintf(stderr, "the module called slot %d, which it must never use\n", Slot);
        abort();
    }
};

// Must run before minimalTable, which copies the two world pointers into the table. The checking
// functions read them at each call instead.
void enter(World world) {
    geoUser = geo_world::userPosition();
    worldGetUserPosition = world == World::Geo ? &geoGetUserPosition : &getUserPosition;
    worldMeasureDistance = world == World::Geo ? &geoMeasureDistance : &measureDistance;
}

HostServiceTable minimalTable() {
    return buildServiceTable<UnusedSlot>({&newObjectHandle, &registerObjectKind, &readInt, &readFloat, &readString,
                                          &loadSound, &isSoundValid, &setSoundVolume, &setSoundPosition, &allocate,
                                          &freeBlock, worldGetUserPosition, worldMeasureDistance});
}

// RegisterObjectKind, ReadInt and ReadFloat go in unwrapped, so calls to them leave no trace in
// the digest.
HostServiceTable checkingTable() {
    return buildServiceTable<UnusedSlot>({&checkingNewObjectHandle, &registerObjectKind, &readInt, &readFloat,
                                          &checkingReadString, &checkingLoadSound, &checkingIsSoundValid,
                                          &checkingSetSoundVolume, &checkingSetSoundPosition, &checkingAllocate,
                                          &checkingFree, &checkingGetUserPosition, &checkingMeasureDistance});
}

}  // namespace

// Must give the same answer as the measuring function of the chosen world, because a scene derives
// its expected decisions from it.
float distanceTo(World world, const char* entryText) {
    if (world == World::Geo) return geo_world::measure(entryText, geo_world::userPosition());
    return kDistances.feet[static_cast<unsigned char>(entryText[0])];
}

TagStream streamOf(TagSource* source) {
    return static_cast<TagStream>(reinterpret_cast<uintptr_t>(source));
}

void installMinimalHost(World world) {
    enter(world);
    // The table is a local, so its address is good only during the DLLInitPrivate call.
    const HostServiceTable table = minimalTable();
    DLLInitPrivate(&table, kReferenceNumber);
}

void installCheckingHost(World world) {
    enter(world);
    const HostServiceTable table = checkingTable();
    DLLInitPrivate(&table, kReferenceNumber);
    // Reset after DLLInitPrivate, so that host calls made during initialization are not counted.
    digest = CallDigest{};
    userRecord = nullptr;
}

// Starts afresh as it returns, so two sides can be digested one after the other without installing
// the host again.
CallDigest takeDigest() {
    const CallDigest taken = digest;
    digest = CallDigest{};
    return taken;
}

int32_t liveBlocks() { return live; }

}  // namespace fake_host
