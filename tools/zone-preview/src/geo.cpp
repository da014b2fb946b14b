#include "geo.h"

#include <algorithm>
#include <cmath>

namespace zp {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadPerDeg = kPi / 180.0;

double sq(double x) { return x * x; }
}  // namespace

double groundDistanceFt(const GeoPoint& a, const GeoPoint& b) {
    const double lat1 = a.lat * kRadPerDeg;
    const double lat2 = b.lat * kRadPerDeg;
    const double dLat = lat2 - lat1;
    const double dLon = (b.lon - a.lon) * kRadPerDeg;
    // The haversine form stays accurate for the short distances a proximity sound deals in,
    // where the spherical law of cosines loses most of its digits.
    const double h = sq(std::sin(dLat / 2)) + std::cos(lat1) * std::cos(lat2) * sq(std::sin(dLon / 2));
    const double central = 2.0 * std::asin(std::min(1.0, std::sqrt(h)));
    return kEarthMeanRadiusFt * central;
}

double slantDistanceFt(const GeoPoint& a, const GeoPoint& b) {
    const double ground = groundDistanceFt(a, b);
    const double height = a.altFt - b.altFt;
    return std::sqrt(ground * ground + height * height);
}

GeoPoint interpolate(const GeoPoint& a, const GeoPoint& b, double f) {
    const double lat1 = a.lat * kRadPerDeg, lon1 = a.lon * kRadPerDeg;
    const double lat2 = b.lat * kRadPerDeg, lon2 = b.lon * kRadPerDeg;
    const double central = groundDistanceFt(a, b) / kEarthMeanRadiusFt;
    GeoPoint p;
    p.altFt = a.altFt + (b.altFt - a.altFt) * f;
    if (central < 1e-12) {
        p.lat = a.lat + (b.lat - a.lat) * f;
        p.lon = a.lon + (b.lon - a.lon) * f;
        return p;
    }
    // Spherical linear interpolation of the two unit vectors.
    const double wa = std::sin((1 - f) * central) / std::sin(central);
    const double wb = std::sin(f * central) / std::sin(central);
    const double x = wa * std::cos(lat1) * std::cos(lon1) + wb * std::cos(lat2) * std::cos(lon2);
    const double y = wa * std::cos(lat1) * std::sin(lon1) + wb * std::cos(lat2) * std::sin(lon2);
    const double z = wa * std::sin(lat1) + wb * std::sin(lat2);
    p.lat = std::atan2(z, std::sqrt(x * x + y * y)) / kRadPerDeg;
    p.lon = std::atan2(y, x) / kRadPerDeg;
    return p;
}

}  // namespace zp
