// What the user hears over a run, as a WAV file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "preview_host.h"
#include "run.h"

namespace zp {

// Every loaded sound, looped from the step it was loaded in, scaled by its volume, mixed
// to mono 16-bit PCM at sampleRate from the first step's time to the last's. Between two
// steps the volume moves in a straight line from its value after the one to its value after
// the other. False when the file could not be written.
bool renderWav(std::FILE* out, const RunResult& run, const PreviewHost& host, uint32_t sampleRate);

}  // namespace zp
