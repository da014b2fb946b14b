// Flight paths from GPX 1.1 (and 1.0) files.
#pragma once

#include <string>
#include <string_view>

#include "flight_path.h"

namespace zp {

// The points of one track, every trkseg's trkpt in order; without tracks, those of one
// route (rte/rtept); without either, the waypoints (wpt). lat and lon are attributes in
// degrees, ele in metres (where left out or empty, filled in from the points around that
// have one, with a warning; 0 where none has) and time an ISO 8601 date-time, counted from
// the first point. Without times, PathOptions::speedKt times the points.
// PathOptions::track picks a track (or route) other than the first that has points; when
// there are several and none is picked, a note names the others.
FlightPath parsePathGpx(std::string_view content, const std::string& file, const PathOptions& options);

}  // namespace zp
