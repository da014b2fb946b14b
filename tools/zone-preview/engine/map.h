// The map: a plan view of the scene, north up. Each place is a point labelled with its
// number and sound file, its object's range a circle around it; the user's path is a line
// coloured by what the user hears at each step; a scale bar in feet and nautical miles.
#pragma once

#include <cstdio>
#include <string>

#include "geo.h"
#include "run.h"
#include "scenery.h"
#include "text_sink.h"

namespace zp {

// A local equirectangular projection around the scene's centre (lat0, lon0):
//   x = cx + pxPerFt * R * (lon - lon0) * cos(lat0),  y = cy - pxPerFt * R * (lat - lat0)
// with R the mean earth radius in feet and the angles in radians. Exact enough for a scene
// a few miles across; a range is a true circle of radius range_ft * pxPerFt.
struct MapProjection {
    double lat0 = 0, lon0 = 0;  // degrees
    double cosLat0 = 1;
    double pxPerFt = 1;
    double cx = 0, cy = 0;  // where (lat0, lon0) lies on the map, px
    double x(const GeoPoint& p) const;
    double y(const GeoPoint& p) const;
};

// The projection that fits the places, their ranges and the path into the map's drawing
// area.
MapProjection mapProjection(const RunResult& run, const Scenery& scenery);

// The map's root <svg> carries the projection for a cursor: data-lat0, data-lon0 (degrees),
// data-px-per-ft, data-cx, data-cy, and data-earth-radius-ft (R above).
void writeMap(const TextSink& out, const RunResult& run, const Scenery& scenery, const std::string& title);

}  // namespace zp
