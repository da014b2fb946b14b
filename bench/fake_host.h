// A host for the benchmarks that does the least its side of the contract allows, so that
// what a benchmark measures is the module's own work and the bare cost of the calls.
//
// The world is fixed: the user stands at one position and every place lies at a distance
// chosen by the first character of its name: a lower-case letter is inside a range of one
// nautical mile, an upper-case letter far outside it. Sounds always load. A second world,
// for a realistic host, measures places as the preview does (World::Geo below).
//
// A second, checking host gives the same answers and folds every call into a digest, so
// that a benchmark can show, before it times anything, that the module and its baseline
// make the same calls with the same arguments.
#pragma once

#include <stdint.h>

#include "host/host_abi.h"

namespace fake_host {

// The handle LoadSound gives.
constexpr SoundHandle kLoadedSound = 7;

// Letters: the world above, where MeasureDistance is a table lookup. Geo: a realistic host,
// whose places are "latitude,longitude" texts that MeasureDistance parses and measures
// along the great circle with the preview's own code (geo_world.h).
enum class World { Letters, Geo };

// What MeasureDistance stores for the entry text in the given world.
float distanceTo(World world, const char* entryText);

// What ReadInt, ReadFloat and ReadString give for a stream made by streamOf().
struct TagSource {
    int32_t integer;
    float real;
    const char* const* texts;  // ReadString gives these in turn, round and round
    const uint32_t* lengths;   // the length of each text
    int32_t textCount;
    int32_t cursor;
};
TagStream streamOf(TagSource* source);

// Hands the minimal host's table to the module (through DLLInitPrivate).
void installMinimalHost(World world = World::Letters);
// Hands the checking host's table to the module and starts a fresh digest.
void installCheckingHost(World world = World::Letters);

struct CallDigest {
    uint64_t hash;
    uint32_t calls;
    uint32_t allocations;  // Allocate calls, counted on their own
};
// The digest since the checking host was installed or the digest last taken.
CallDigest takeDigest();

// Blocks handed out by Allocate and not yet given back.
int32_t liveBlocks();

}  // namespace fake_host
