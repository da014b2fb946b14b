// Flight paths from KML files (2.2, and 2.0 to 2.3), as virtual globes and trackers write them.
#pragma once

#include <string>
#include <string_view>

#include "flight_path.h"

namespace zp {

// A track is a Placemark holding a gx:Track (its when and gx:coord in order: timed) or a
// LineString (its coordinates: untimed, so PathOptions::speedKt must time them); the tracks
// of a gx:MultiTrack and the lines of a MultiGeometry follow one another. The first track
// with points is read, or the one PathOptions::track picks; when there are several and none
// is picked, a note names the others. Positions are longitude, latitude (degrees) and
// altitude (metres, taken as above sea level whatever the altitudeMode; 0 ft, with one
// warning for all, when left out); times ISO 8601 date-times, counted from the first point.
FlightPath parsePathKml(std::string_view content, const std::string& file, const PathOptions& options);

}  // namespace zp
