// What the map shows, for a GIS or a virtual globe: GeoJSON (RFC 7946) and KML 2.2.
//   - each entry's place, a point with its object, entry number, line, scenery file, its
//     own sound file and the sounds it was heard as in the run;
//   - each range, the ground circle of range_nm x 6076 ft around its place, as a polygon
//     of kRangeVertices sides (counter-clockwise: the right-hand rule of RFC 7946);
//   - the path, a line through every step, and each stretch of steps in which some place
//     was in range, a line (a point when it is one step alone) that begins at the step
//     before it, as the map draws it.
// Longitude before latitude, in degrees on WGS 84, within -180..180: a range or a line that
// crosses the antimeridian is cut there into two polygons or lines (RFC 7946 3.1.9), and a
// range round a pole is one polygon that holds the pole. Altitudes, which the scenery and the
// path give above sea level, are properties in GeoJSON and metres above sea level in KML.
// Each GeoJSON property name has one type in every feature, as a GIS makes one field of it.
#pragma once

#include <string>

#include "preview_host.h"
#include "run.h"
#include "scenery.h"
#include "text_sink.h"

namespace zp {

constexpr int kRangeVertices = 360;

struct ExportInfo {
    std::string title;
    std::string pathFile;  // "" for a straight pass
    std::string startUtc;  // the path's first clock time, when known
    bool clockTimes = false;  // the steps' times are the file's clock from startUtc: KML gives them as gx:Track
};

void writeGeoJson(const TextSink& out, const RunResult& run, const Scenery& scenery, const PreviewHost& host, const ExportInfo& info);
void writeKml(const TextSink& out, const RunResult& run, const Scenery& scenery, const PreviewHost& host, const ExportInfo& info);

}  // namespace zp
