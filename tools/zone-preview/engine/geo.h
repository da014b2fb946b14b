// Places on the earth and the distance the preview host answers to MeasureDistance.
#pragma once

namespace zp {

struct GeoPoint {
    double lat = 0;    // degrees, north positive
    double lon = 0;    // degrees, east positive
    double altFt = 0;  // feet above mean sea level
};

// The IUGG mean earth radius R1 = (2a + b) / 3, in metres, and the international foot.
constexpr double kEarthMeanRadiusM = 6371008.8;
constexpr double kMetresPerFoot = 0.3048;
constexpr double kEarthMeanRadiusFt = kEarthMeanRadiusM / kMetresPerFoot;
// A knot is an international nautical mile (1852 m) per hour. The plug-in itself counts
// 6076 feet to its nautical mile, for ranges; ground speeds of a flight path do not go through it.
constexpr double kFeetPerInternationalNm = 1852.0 / kMetresPerFoot;
constexpr double kPluginFeetPerNm = 6076.0;

// A point with the parts of the distance formula that depend on it alone worked out once:
// the host measures the same places from the same user position many times over.
struct SpherePoint {
    double latRad = 0, lonRad = 0, cosLat = 1, altFt = 0;
    SpherePoint() = default;
    explicit SpherePoint(const GeoPoint& p);
};

// Great-circle distance along the mean sphere at sea level, by the haversine formula, in feet.
double groundDistanceFt(const SpherePoint& a, const SpherePoint& b);
double groundDistanceFt(const GeoPoint& a, const GeoPoint& b);

// What MeasureDistance answers: the ground distance combined with the height difference as
// the two sides of a right angle, sqrt(ground^2 + (altA - altB)^2), in feet.
double slantDistanceFt(const SpherePoint& a, const SpherePoint& b);
double slantDistanceFt(const GeoPoint& a, const GeoPoint& b);

// The point a fraction f (0..1) of the way along the great circle from a to b, with the
// altitude interpolated linearly.
GeoPoint interpolate(const GeoPoint& a, const GeoPoint& b, double f);

// sin, cos and atan2 made of + - * / and sqrt alone, within a few units in the last place:
// the C libraries of Windows, Linux and WebAssembly each round their own a little otherwise,
// and a distance must come out the same to the bit in every build of the preview. Meant for
// angles of a few turns at most.
double sinOf(double x);
double cosOf(double x);
double atan2Of(double y, double x);

}  // namespace zp
