// What the preview's tests share: a small sound for every file a scenery names, a scenery
// read from text, and runs of the module's own sources (linked in) as the plug-in.
#pragma once

#include <cstdio>
#include <string>

#include "geo_export.h"
#include "map.h"
#include "run.h"
#include "summary.h"
#include "time_plot.h"

namespace zp {

inline WavSound tinySound() {
    WavSound s;
    s.sampleRate = 8000;
    s.channels = 1;
    s.bitsPerSample = 16;
    s.samples.assign(16, 1000);
    return s;
}

// A scenery file "t.scn" in "dir/"; every sound file it names exists.
inline Scenery sceneryOf(const std::string& text) {
    return parseScenery(text, "t.scn", "dir/", [](const std::string&, WavProblem&) { return tinySound(); });
}

// What was written to a temporary file; the file is closed.
inline std::string contentsAndClose(std::FILE* file) {
    std::string text;
    std::fflush(file);
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
}

struct ModuleRun {
    RunResult run;
    std::string table;  // the table of time steps, when kept
};

// A run of the module along the path with `options`, the table of time steps kept as text
// when keepTable.
inline ModuleRun runModule(const Scenery& scenery, const FlightPath& path, RunOptions options = {}, bool keepTable = false) {
    const PluginExports module{&DLLGetSDKVersion, &DLLInitPrivate, &DLLGetReferenceNumber, &DLLInit, &DLLKill};
    options.pluginFile = "module";
    ModuleRun out;
    if (keepTable) options.table = stringSink(out.table);
    out.run = runPreview(module, scenery, path, options);
    return out;
}

// The outputs as text.
inline std::string plotOf(const RunResult& run, const Scenery& scenery, const TimePlotOptions& options) {
    std::string text;
    writeTimePlot(stringSink(text), run, scenery, options);
    return text;
}
inline std::string mapOf(const RunResult& run, const Scenery& scenery, const std::string& title) {
    std::string text;
    writeMap(stringSink(text), run, scenery, title);
    return text;
}
inline std::string geoJsonOf(const RunResult& run, const Scenery& scenery, const PreviewHost& host, const ExportInfo& info) {
    std::string text;
    writeGeoJson(stringSink(text), run, scenery, host, info);
    return text;
}
inline std::string kmlOf(const RunResult& run, const Scenery& scenery, const PreviewHost& host, const ExportInfo& info) {
    std::string text;
    writeKml(stringSink(text), run, scenery, host, info);
    return text;
}
inline std::string summaryOf(const RunResult& run, const Scenery& scenery) {
    std::string text;
    writeSummary(stringSink(text), run, scenery, host());
    return text;
}

}  // namespace zp
