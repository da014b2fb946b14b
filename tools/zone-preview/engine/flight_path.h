// The user's path: one step per point of a path file (path_formats.h has the formats), or a
// straight pass between two points.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "diagnostic.h"
#include "geo.h"

namespace zp {

struct PathStep {
    double timeS = 0;
    GeoPoint user;
    int line = 0;  // of the point in its file; 0 for a straight pass
};

struct FlightPath {
    std::vector<PathStep> steps;  // at least one, times strictly increasing, when there is no error
    Diagnostics diagnostics;      // every fault of reading it, in file order
    const char* pointName = "row";  // what its file calls one point: "row", "point", "fix"
    std::string startUtc;         // the first step's clock time, ISO 8601 UTC, when the file gives the day
};

struct PathOptions {
    double speedKt = 0;  // above 0: the steps are timed by their ground distance at this speed
    int track = 0;       // GPX, KML: the track (or route) to read, from 1; 0 for the first
};

struct PathFormat;
// From the content (after a byte-order mark): the first format that tells it, else the first
// that takes it (GPX for other XML, CSV for the rest).
const PathFormat& pathFormatOf(std::string_view content);

// Any format, found from the content; a note when the name promises another and something is
// wrong.
FlightPath parsePath(std::string_view content, const std::string& file, const PathOptions& options = {});
FlightPath readPath(const std::string& path, const PathOptions& options = {});

// From one point to another along the great circle at a ground speed in knots, one step
// every stepS seconds from time 0, and a last step at the arrival when it falls between.
// A speed or step that is not above 0, or a pass that would need more than maxSteps steps,
// gives no step and an error (file "command line") in its diagnostics.
FlightPath straightPass(const GeoPoint& from, const GeoPoint& to, double speedKt, double stepS, size_t maxSteps);

// A hover at one point for durationS seconds: a step every stepS seconds from time 0, and a
// last one at durationS when it falls between. Refused as straightPass is, in its diagnostics.
FlightPath hover(const GeoPoint& at, double durationS, double stepS, size_t maxSteps);

}  // namespace zp
