// What a run with a load radius adds to the summary: when each object came and went, which
// object the update served, and the stretches in which it served none.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "diagnostic.h"
#include "flight_path.h"
#include "geo.h"
#include "map.h"
#include "run.h"
#include "scenery.h"
#include "svg.h"

namespace zp {

// The load radius as the preview host models it: an object is created when the user comes
// within the radius of the nearest of its places and destroyed when farther than
// kUnloadFactor times it; the run and the check both step it.
constexpr double kUnloadFactor = 1.1;
struct LoadRadiusModel {
    double loadFt = 0;
    std::vector<std::vector<SpherePoint>> places;  // per object, its readable places; none: never created
    std::vector<double> nearest;                   // per object, feet to its nearest place at the last step
};
// offered[o]: object o is of a kind the plug-in registered.
LoadRadiusModel loadRadiusModel(const Scenery& scenery, const std::vector<bool>& offered, double radiusNm);
// For the user at a step and which objects exist (live), the objects to destroy and then
// those to create, each in file order.
void loadRadiusStep(LoadRadiusModel& model, const GeoPoint& user, const std::vector<bool>& live, std::vector<size_t>& destroy,
                    std::vector<size_t>& create);

// --check with --load-radius and a path: a warning for each stretch of the path in which an
// object has a place in range but is not the one served, because an object created later
// took over or because one was destroyed and none created since.
void checkLoadRadius(const Scenery& scenery, const FlightPath& path, const std::string& pathFile, double radiusNm,
                     Diagnostics& out);

// A stretch of steps [first, last] in which the update served one object (object -1: none).
struct ServedSpan {
    size_t first = 0, last = 0;
    int object = -1;
};
std::vector<ServedSpan> servedSpans(const RunResult& run);

// The colour of an object served (grey for none), the same on the plot, the map and the page.
const char* servedColour(int object);

// Over the time plot's area (x = left + (t - t0) / (t1 - t0) * (right - left)): a band above
// its top edge in the colour of the object served, a dashed line at each creation and a
// dotted one at each destruction, labelled +N and -N. Empty without a load radius.
std::string lifecyclePlotOverlay(const RunResult& run, double left, double right, double top, double bottom, double t0, double t1);
// Over the map: a thin line along the path in the colour of the object served, and a mark
// where each object was created (filled) or destroyed (open). Empty without a load radius.
std::string lifecycleMapOverlay(const RunResult& run, const MapProjection& projection);

// The key to those overlays, for the legend of the plot (onMap false) or of the map; the
// map's also says, at each creation and destruction, whose entry set the volume standing.
// Empty without a load radius.
std::vector<svg::LegendItem> lifecycleLegend(const RunResult& run, const Scenery& scenery, bool onMap);


}  // namespace zp
