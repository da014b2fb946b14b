// The limits the module is measured against: hand-written loops that make exactly the host
// calls the module makes, with the same arguments, and nothing else.
#pragma once

#include <stdint.h>

#include "host/host_abi.h"

namespace baseline {

// One update of an object, with every decision taken beforehand: which entries are in
// range and what volume each of them gets.
struct UpdatePlan {
    const char* const* texts;  // the object's own entry texts
    const uint8_t* inRange;
    const float* volumes;
    int32_t count;
    SoundHandle sound;  // the shared sound, already loaded
};
void update(const UpdatePlan& plan);

// Reads count texts from the stream into entries, giving back the texts they replace, the
// way an "arry" tag fills an object: read into a buffer, measure, allocate, copy.
void readEntryTexts(char** entries, int32_t count, TagStream stream);

// Creates an object record for a new handle and gives it back.
void createAndDestroy(int32_t referenceNumber);

}  // namespace baseline
