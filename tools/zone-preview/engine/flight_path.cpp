#include "flight_path.h"

#include <algorithm>
#include <cmath>

#include "diagnostic.h"
#include "numbers.h"
#include "path_formats.h"
#include "path_points.h"
#include "read_file.h"

namespace zp {

const PathFormat& pathFormatOf(std::string_view content) {
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    const std::span<const PathFormat> formats = pathFormats();
    for (const PathFormat& f : formats)
        if (f.tells(content)) return f;
    for (const PathFormat& f : formats)
        if (f.takes && f.takes(content)) return f;
    return formats.back();
}

FlightPath parsePath(std::string_view content, const std::string& file, const PathOptions& options) {
    const PathFormat& format = pathFormatOf(content);
    FlightPath path = format.read(content, file, options);
    // A name that promises another format than the content has: say which one was read.
    const PathFormat* named = pathFormatNamed(file);
    if (named && named != &format && !path.diagnostics.empty())
        path.diagnostics.insert(path.diagnostics.begin(),
                                {file, {}, Severity::Note,
                                 "the file is named as " + std::string(named->name) + " but was read as " + std::string(format.name) +
                                     ", which its content looks like" + (format.toldBy.empty() ? "" : " (" + std::string(format.toldBy) + ")"),
                                 FindingKind::FormatNotNamed});
    return path;
}

FlightPath readPath(const std::string& filePath, const PathOptions& options) {
    std::string content, error;
    if (!readWholeFile(filePath, 512u << 20, content, error)) {
        FlightPath path;
        path.diagnostics.push_back({filePath, {}, Severity::Error, error});
        return path;
    }
    return parsePath(content, filePath, options);
}

namespace {

// A path of no step, refused for its command line's fault.
FlightPath refusedPath(const std::string& message) {
    FlightPath path;
    path.diagnostics.push_back({"command line", {}, Severity::Error, message});
    return path;
}

}  // namespace

FlightPath straightPass(const GeoPoint& from, const GeoPoint& to, double speedKt, double stepS, size_t maxSteps) {
    const auto refused = refusedPath;
    if (!(speedKt > 0)) return refused("--speed must be above 0 knots");
    if (!(stepS > 0)) return refused("--step must be above 0 seconds");
    const double groundFt = groundDistanceFt(from, to);
    const double durationS = groundFt / (speedKt * kFeetPerInternationalNm / 3600.0);
    const double whole = std::floor(durationS / stepS + 1e-9);
    if (whole + 2 > static_cast<double>(maxSteps))
        return refused("the pass takes " + fixed(durationS, 1) + " s, more than " + std::to_string(maxSteps) + " steps of " +
                       fixed(stepS, 3) + " s");
    FlightPath path;
    const size_t count = static_cast<size_t>(whole);
    for (size_t i = 0; i <= count; ++i) {
        const double t = static_cast<double>(i) * stepS;
        path.steps.push_back({t, interpolate(from, to, durationS > 0 ? std::min(1.0, t / durationS) : 1.0)});
    }
    if (path.steps.back().timeS < durationS - 1e-9) path.steps.push_back({durationS, to});
    return path;
}

FlightPath hover(const GeoPoint& at, double durationS, double stepS, size_t maxSteps) {
    if (!(durationS > 0)) return refusedPath("--duration must be above 0 seconds");
    if (!(stepS > 0)) return refusedPath("--step must be above 0 seconds");
    const double whole = std::floor(durationS / stepS + 1e-9);
    if (whole + 2 > static_cast<double>(maxSteps))
        return refusedPath("--duration " + fixed(durationS, 1) + " s is more than " + std::to_string(maxSteps) + " steps of " +
                           fixed(stepS, 3) + " s");
    FlightPath path;
    for (size_t i = 0; i <= static_cast<size_t>(whole); ++i) path.steps.push_back({static_cast<double>(i) * stepS, at});
    if (path.steps.back().timeS < durationS - 1e-9) path.steps.push_back({durationS, at});
    return path;
}

}  // namespace zp
