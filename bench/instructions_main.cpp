// A fixed update scenario for scripts/bench-instructions to run under callgrind:
//   za_instructions MIX ENTRIES CALLS PLACE_LENGTH [module|baseline|geo|guarded]
// creates one object of ENTRIES entries (MIX: out_of_range, in_range or half) against the
// minimal host (geo: the module against the realistic host; guarded: the module under a host
// that rounds toward zero, so that it switches environments) and updates it once, so that the sound is loaded. Then za_measured_updates
// calls TimeSlice CALLS times, or the baseline that makes the same calls. The script
// collects only inside za_measured_updates and subtracts the fake host's functions, which
// all live in namespace fake_host.
#include <stdio.h>
#include <xmmintrin.h>
#include <stdlib.h>
#include <string.h>

#include "baselines.h"
#include "fake_host.h"
#include "scene.h"
#include "sound_object/sound_object.h"

// Only what runs inside this function is counted.
extern "C" __attribute__((noinline)) void za_measured_updates(int calls, const baseline::UpdatePlan* plan) {
    if (plan) {
        for (int i = 0; i < calls; ++i) baseline::update(*plan);
    } else {
        for (int i = 0; i < calls; ++i) TimeSlice();
    }
}

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: %s out_of_range|in_range|half ENTRIES CALLS PLACE_LENGTH [module|baseline|geo|guarded]\n",
                argv[0]);
        return 2;
    }
    const bool limit = argc == 6 && strcmp(argv[5], "baseline") == 0;
    const bool geo = argc == 6 && strcmp(argv[5], "geo") == 0;
    const bool guarded = argc == 6 && strcmp(argv[5], "guarded") == 0;
    if (argc == 6 && !limit && !geo && !guarded && strcmp(argv[5], "module") != 0) {
        fprintf(stderr, "unknown subject %s\n", argv[5]);
        return 2;
    }
    bench::Mix mix;
    if (strcmp(argv[1], "out_of_range") == 0) {
        mix = bench::Mix::OutOfRange;
    } else if (strcmp(argv[1], "in_range") == 0) {
        mix = bench::Mix::InRange;
    } else if (strcmp(argv[1], "half") == 0) {
        mix = bench::Mix::Half;
    } else {
        fprintf(stderr, "unknown mix %s\n", argv[1]);
        return 2;
    }
    const int entries = atoi(argv[2]);
    const int calls = atoi(argv[3]);
    const int placeLength = atoi(argv[4]);
    if (entries < 0 || calls < 1 || placeLength < 1 || placeLength > 200) {
        fprintf(stderr, "bad arguments\n");
        return 2;
    }

    const fake_host::World world = geo ? fake_host::World::Geo : fake_host::World::Letters;
    fake_host::installMinimalHost(world);
    bench::Scene scene(mix, entries, placeLength, world);
    const unsigned int defaultMxcsr = _mm_getcsr();
    if (guarded) _mm_setcsr(defaultMxcsr | _MM_ROUND_TOWARD_ZERO);
    za_measured_updates(calls, limit ? &scene.plan() : nullptr);
    _mm_setcsr(defaultMxcsr);
    return 0;
}
