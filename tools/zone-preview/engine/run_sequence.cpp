#include "run_sequence.h"

#include <utility>

#include "check.h"
#include "load_radius.h"
#include "preview_host.h"
#include "summary.h"

namespace zp {

CheckedInput checkInput(const Scenery& scenery, const RunRequest& request,
                        const std::function<FlightPath(const std::string&, const PathOptions&)>& readPath) {
    CheckedInput in;
    const bool fromFile = !request.pathFile.empty();
    if (fromFile) in.path = readPath(request.pathFile, request.pathOptions);
    in.found = findings(scenery, fromFile ? &in.path : nullptr, request.pathFile);
    if (in.path.steps.size() > kMostSteps)
        in.found.push_back({request.pathFile, {}, Severity::Error, "more than " + std::to_string(kMostSteps) + " steps", FindingKind::TooManySteps});
    if (!fromFile) {
        in.path = request.madePath;
        in.found.insert(in.found.end(), in.path.diagnostics.begin(), in.path.diagnostics.end());
    }
    const double radiusNm = request.run.loadRadiusNm;
    if (radiusNm > 0 && !in.path.steps.empty() && countOf(in.found, Severity::Error) == 0)
        checkLoadRadius(scenery, in.path, fromFile ? request.pathFile : "command line", radiusNm, in.found);
    in.allowed = allowKinds(in.found, request.allow);
    summarise(in.found);
    in.errors = countOf(in.found, Severity::Error);
    return in;
}

int checkStatus(const Diagnostics& found, bool strict) {
    if (countOf(found, Severity::Error) > 0) return kStatusBadInput;
    return strict && countOf(found, Severity::Warning) > 0 ? kStatusPluginFailed : kStatusDone;
}

SequenceOutcome runSequence(const Scenery& scenery, const RunRequest& request, const SequenceHooks& hooks) {
    SequenceOutcome out;
    out.input = checkInput(scenery, request, hooks.readPath);
    if (const int status = hooks.listed(out.input); status != kStatusGoOn) {
        out.status = status;
        return out;
    }
    if (out.input.errors > 0 || out.input.path.steps.empty()) {
        out.status = kStatusBadInput;
        return out;
    }
    PluginExports plugin;
    if (const int status = hooks.loadPlugin(plugin); status != kStatusGoOn) {
        out.status = status;
        return out;
    }
    out.result = runPreview(plugin, scenery, out.input.path, request.run);
    if (!out.result.fault.empty()) {
        out.status = kStatusPluginFailed;
        return out;
    }
    writeSummary(request.summary, out.result, scenery, host());
    writeLifecycleSummary(request.summary, out.result, scenery);
    return out;
}

}  // namespace zp
