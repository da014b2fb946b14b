// The user's path: one step per row of a CSV file, or a straight pass between two points.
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
    int line = 0;  // in the CSV file; 0 for a straight pass
};

struct FlightPath {
    std::vector<PathStep> steps;  // at least one, times strictly increasing, when there is no error
    Diagnostics diagnostics;      // every fault of reading it, in file order
};

// CSV with a header naming the columns time_s, lat, lon and alt_ft in any order (other
// columns are ignored); blank lines and lines starting with '#' are skipped, and so is a
// UTF-8 byte-order mark. A row with a fault is reported and left out, and reading goes on.
FlightPath parsePathCsv(std::string_view content, const std::string& file);
FlightPath readPathCsv(const std::string& path);

// From one point to another along the great circle at a ground speed in knots, one step
// every stepS seconds from time 0, and a last step at the arrival when it falls between.
// A speed or step that is not above 0, or a pass that would need more than maxSteps steps,
// gives no step and an error (file "command line") in its diagnostics.
FlightPath straightPass(const GeoPoint& from, const GeoPoint& to, double speedKt, double stepS, size_t maxSteps);

// A hover at one point for durationS seconds: a step every stepS seconds from time 0, and a
// last one at durationS when it falls between. Refused as straightPass is, in its diagnostics.
FlightPath hover(const GeoPoint& at, double durationS, double stepS, size_t maxSteps);

}  // namespace zp
