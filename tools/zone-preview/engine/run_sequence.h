// The sequence every front end runs a scenery through: the path read and every finding
// gathered before anything runs, the front end's listing of them, and with no error the
// plug-in loaded, run along the path and its summary written. zone-preview.exe and the page's
// engine both call runSequence; they differ only in where files come from and outputs go.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "diagnostic.h"
#include "flight_path.h"
#include "run.h"
#include "scenery.h"
#include "text_sink.h"

namespace zp {

// The statuses of a sequence, which are zone-preview.exe's exit statuses.
constexpr int kStatusDone = 0;
constexpr int kStatusPluginFailed = 1;  // also a strict check with warnings
constexpr int kStatusBadInput = 2;      // nothing was run
constexpr int kStatusGoOn = -1;         // from the listed hook: run on

constexpr size_t kMostSteps = 20'000'000;

struct RunRequest {
    std::string pathFile;  // read by the hooks' readPath; empty: madePath, if any
    PathOptions pathOptions;
    // A straight pass, a hover or positions, with the findings of making it, when no file
    // is named; none when it has no step and no finding.
    FlightPath madePath;
    std::vector<FindingKind> allow;  // the kinds --allow leaves out
    RunOptions run;                  // the load radius, the table's sink, the plug-in's name, rows kept
    TextSink summary;                // where the summary goes after a run
};

struct CheckedInput {
    FlightPath path;
    Diagnostics found;  // summarised, those allowed left out
    size_t allowed = 0;
    size_t errors = 0;
};

struct SequenceHooks {
    std::function<FlightPath(const std::string& file, const PathOptions& options)> readPath;
    // The findings, before anything runs: the front end lists them, and answers
    // kStatusGoOn to run or the status to stop with (after a check, or with errors).
    std::function<int(const CheckedInput& input)> listed;
    // The plug-in to run: kStatusGoOn once loaded, else the status to stop with.
    std::function<int(PluginExports& plugin)> loadPlugin;
};

struct SequenceOutcome {
    int status = kStatusDone;
    CheckedInput input;
    RunResult result;  // fault set when the plug-in failed
};

// Every finding of the scenery, its sounds and the path, in one pass.
CheckedInput checkInput(const Scenery& scenery, const RunRequest& request,
                        const std::function<FlightPath(const std::string&, const PathOptions&)>& readPath);

// --check's status for what it found: bad input with an error; with strict, a failure with a
// warning.
int checkStatus(const Diagnostics& found, bool strict);

SequenceOutcome runSequence(const Scenery& scenery, const RunRequest& request, const SequenceHooks& hooks);

}  // namespace zp
