// What a run with a load radius adds to the plot and the map: which object the update served,
// when each object came and went, and the key to both.
#pragma once

#include <string>
#include <vector>

#include "map.h"
#include "run.h"
#include "scenery.h"
#include "svg.h"

namespace zp {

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
