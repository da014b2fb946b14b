#include "geo_world.h"

#include <stdio.h>
#include <string.h>

#include <limits>

#include "geo.h"
#include "place.h"

namespace geo_world {
namespace {

constexpr double kUserLat = 47.6;
constexpr double kUserLon = -122.3;

zp::GeoPoint decode(const Position& position) {
    double values[3];
    memcpy(values, position.opaque, sizeof values);
    return zp::GeoPoint{values[0], values[1], values[2]};
}

// As the preview host does: the user's point is worked out once for as long as it stays put.
Position lastFrom;
bool haveLastFrom = false;
zp::SpherePoint fromPoint;

}  // namespace

Position userPosition() {
    const double values[3] = {kUserLat, kUserLon, 0.0};
    Position position;
    static_assert(sizeof values == sizeof position.opaque);
    memcpy(position.opaque, values, sizeof values);
    return position;
}

float measure(const char* entryText, const Position& from) {
    const zp::PlaceParse parse = zp::parsePlace(entryText);
    if (!parse.ok) return std::numeric_limits<float>::quiet_NaN();
    if (!haveLastFrom || memcmp(from.opaque, lastFrom.opaque, sizeof lastFrom.opaque) != 0) {
        lastFrom = from;
        fromPoint = zp::SpherePoint(decode(from));
        haveLastFrom = true;
    }
    return static_cast<float>(zp::slantDistanceFt(zp::SpherePoint(parse.place), fromPoint));
}

std::string entryText(bool near, int index) {
    // Near: up to 0.0079 degrees of latitude and 0.0039 of longitude away, some 2,900 ft;
    // far: 0.05 degrees of latitude more, beyond 18,000 ft.
    const double lat = kUserLat + (near ? 0.0 : 0.05) + 0.0001 * (index % 80);
    const double lon = kUserLon + 0.0001 * (index % 40);
    char text[64];
    snprintf(text, sizeof text, "%.5f,%.5f=ambience/harbour.wav", lat, lon);
    return text;
}

}  // namespace geo_world
