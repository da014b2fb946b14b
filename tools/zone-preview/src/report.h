// What a run shows besides the table: the summary, the SVG plot and the WAV of what the
// user hears.
#pragma once

#include <cstdio>
#include <string>

#include "run.h"
#include "scenery.h"

namespace zp {

void writeSummary(std::FILE* out, const RunResult& run, const Scenery& scenery, const PreviewHost& host);

// The standing volume over time on the left axis, each place's distance on the right axis
// with each object's range as a line, labelled on the plot itself.
void writeSvg(std::FILE* out, const RunResult& run, const Scenery& scenery, const PreviewHost& host, const std::string& title);

// Every loaded sound, looped from the step it was loaded in, scaled by its volume, mixed
// to mono 16-bit PCM at sampleRate from the first step's time to the last's. Between two
// steps the volume moves in a straight line from its value after the one to its value after
// the other. False when the file could not be written.
bool renderWav(std::FILE* out, const RunResult& run, const PreviewHost& host, uint32_t sampleRate);

}  // namespace zp
