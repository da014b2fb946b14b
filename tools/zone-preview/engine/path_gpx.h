// Flight paths from GPX 1.1 (and 1.0) files.
#pragma once

#include <string>
#include <string_view>

#include "flight_path.h"

namespace zp {

// The points of one track, every trkseg's trkpt in order; without tracks, those of one
// route (rte/rtept); without either, the waypoints (wpt). lat and lon are attributes in
// degrees, ele in metres (0 when left out, with a warning) and time an ISO 8601 date-time,
// counted from the first point. Without times, PathOptions::speedKt times the points.
// PathOptions::track picks a track (or route) other than the first; when there are
// several and none is picked, a note names the others.
FlightPath parsePathGpx(std::string_view content, const std::string& file, const PathOptions& options);

}  // namespace zp
