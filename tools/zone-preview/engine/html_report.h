// --report: one self-contained HTML page with the summary, the map, the time plot, the table
// as data, the rendered sound and a small script that keeps a cursor on the plot, the user's
// marker on the map and the row of the step shown in step with the sound or a pointer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "map.h"
#include "run.h"
#include "scenery.h"

namespace zp {

// The page stays below this size, the sound taking what the rest leaves.
constexpr double kReportPageLimitBytes = 29e6;

// The table as the page's script reads it: columns of compact JSON, the map's position of
// each step among them.
std::string reportTableJson(const RunResult& run, const Scenery& scenery, const MapProjection& map, const std::string& title);

struct ReportInput {
    std::string title;
    std::string tableJson;  // from reportTableJson
    std::string summary;  // the summary as printed
    std::string plotSvg;  // the time plot, a whole SVG document with its time axis in data-t0 ...
    std::string mapSvg;   // the map, a whole SVG document
    MapProjection map;    // the map's projection, for the user's marker
    std::string wav;        // the rendered WAV file's bytes; empty: no sound on the page
    std::string audioNote;  // said on the page about the sound (its rate, or why there is none)
};

// The sample rate for the page's sound over durationS seconds: the wanted one, or the
// highest of 16000, 11025, 8000 and 4000 Hz below it whose sound, as base64 text, fits in
// budgetBytes; 0 when even the lowest would not.
uint32_t reportSampleRate(double durationS, uint32_t wanted, double budgetBytes);

// False when writing failed.
bool writeHtmlReport(std::FILE* out, const RunResult& run, const ReportInput& input);

}  // namespace zp
