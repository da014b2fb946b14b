#include "geo.h"

#include <algorithm>
#include <cmath>

namespace zp {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadPerDeg = kPi / 180.0;

double sq(double x) { return x * x; }

// asin for the half-chords of places within a few tens of miles, by its Taylor series: the
// terms left out are below 1e-19 of the result for x up to 0.01 (127 km apart), and the
// series costs a fraction of the library's asin, which a long preview calls millions of times.
double halfChordAsin(double x) {
    if (x > 0.01) return std::asin(std::min(1.0, x));
    const double x2 = x * x;
    return x * (1 + x2 * (1.0 / 6 + x2 * (3.0 / 40 + x2 * (5.0 / 112 + x2 * (35.0 / 1152)))));
}

}  // namespace

SpherePoint::SpherePoint(const GeoPoint& p)
    : latRad(p.lat * kRadPerDeg), lonRad(p.lon * kRadPerDeg), cosLat(std::cos(p.lat * kRadPerDeg)), altFt(p.altFt) {}

double groundDistanceFt(const SpherePoint& a, const SpherePoint& b) {
    // The haversine form stays accurate for the short distances a proximity sound deals in,
    // where the spherical law of cosines loses most of its digits.
    const double h = sq(std::sin((b.latRad - a.latRad) / 2)) + a.cosLat * b.cosLat * sq(std::sin((b.lonRad - a.lonRad) / 2));
    return kEarthMeanRadiusFt * 2.0 * halfChordAsin(std::sqrt(h));
}

double groundDistanceFt(const GeoPoint& a, const GeoPoint& b) { return groundDistanceFt(SpherePoint(a), SpherePoint(b)); }

double slantDistanceFt(const SpherePoint& a, const SpherePoint& b) {
    const double ground = groundDistanceFt(a, b);
    const double height = a.altFt - b.altFt;
    return std::sqrt(ground * ground + height * height);
}

double slantDistanceFt(const GeoPoint& a, const GeoPoint& b) { return slantDistanceFt(SpherePoint(a), SpherePoint(b)); }

namespace {

}  // namespace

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
