// The load radius as the preview host models it, which the run steps and the check follows:
// when each object is created and destroyed as the user comes and goes.
#pragma once

#include <string>
#include <vector>

#include "diagnostic.h"
#include "flight_path.h"
#include "geo.h"
#include "scenery.h"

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

}  // namespace zp
