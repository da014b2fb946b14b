// The checks of a scenery and a path that go beyond reading them: what is legal but will not
// do what its author most likely means. Every finding is a warning;
// none stops a run.
#pragma once

#include "diagnostic.h"
#include "flight_path.h"
#include "scenery.h"

namespace zp {

// The ground speed above which a step of a path is taken for a slew, a teleport or a bad fix.
constexpr double kFastestAircraftKt = 1000;

void checkScenery(const Scenery& scenery, Diagnostics& out);
void checkPath(const FlightPath& path, const std::string& file, Diagnostics& out);

// Everything found in reading and checking a scenery and, when given, a path read from a
// file, in file order: the scenery's findings first.
Diagnostics findings(const Scenery& scenery, const FlightPath* path, const std::string& pathFile);

}  // namespace zp
