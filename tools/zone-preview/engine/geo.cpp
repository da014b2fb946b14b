#include "geo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zp {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadPerDeg = kPi / 180.0;

double sq(double x) { return x * x; }

// pi / 2 in three parts, the first two of 33 bits, so that k times either is exact for the k
// of any angle of a few turns.
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// tan(pi / 8) = sqrt(2) - 1, and pi / 8.
constexpr double kTanEighthPi = 0x1.a827999fcef32p-2;
constexpr double kEighthPi = 0x1.921fb54442d18p-2;

// The Taylor series of sin and cos about 0, to where the next term is below half a unit in the
// last place for |r| <= pi / 4; the leading terms are added last, so they round once.
double sinNearZero(double r) {
    const double z = r * r;
    const double tail = -1.0 / 6 + z * (1.0 / 120 + z * (-1.0 / 5040 + z * (1.0 / 362880 + z * (-1.0 / 39916800 +
                        z * (1.0 / 6227020800 + z * (-1.0 / 1307674368000 + z * (1.0 / 355687428096000)))))));
    return r + r * z * tail;
}

double cosNearZero(double r) {
    const double z = r * r;
    const double tail = 1.0 / 24 + z * (-1.0 / 720 + z * (1.0 / 40320 + z * (-1.0 / 3628800 + z * (1.0 / 479001600 +
                        z * (-1.0 / 87178291200 + z * (1.0 / 20922789888000 + z * (-1.0 / 6402373705728000)))))));
    const double half = 0.5 * z;
    const double w = 1.0 - half;
    return w + (((1.0 - w) - half) + z * z * tail);
}

// x = k pi / 2 + r with |r| <= pi / 4 (a little more where x * 2 / pi rounds up); the
// quadrant is k modulo 4.
double reduced(double x, int& quadrant) {
    const double k = std::floor(x * kTwoOverPi + 0.5);
    quadrant = static_cast<int>(k) & 3;
    return ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
}

// atan of 0 <= t <= 1: t above tan(pi / 8) is taken as pi / 4 + atan((t - 1) / (t + 1)), and
// what is then beyond tan(pi / 16) either way as pi / 8 + atan((t - tan(pi / 8)) / (1 + t tan(pi / 8)))
// (or its mirror), leaving at most tan(pi / 16) = 0.199 for the series t - t^3 / 3 + t^5 / 5 ...
double atanUnit(double t) {
    constexpr double kTanSixteenthPi = 0.19891236737965800691;
    double base = 0;
    if (t > kTanEighthPi) {
        t = (t - 1.0) / (t + 1.0);
        base = 2 * kEighthPi;
    }
    if (t > kTanSixteenthPi) {
        t = (t - kTanEighthPi) / (1.0 + t * kTanEighthPi);
        base += kEighthPi;
    } else if (t < -kTanSixteenthPi) {
        t = (t + kTanEighthPi) / (1.0 - t * kTanEighthPi);
        base -= kEighthPi;
    }
    const double z = t * t;
    const double tail = -1.0 / 3 + z * (1.0 / 5 + z * (-1.0 / 7 + z * (1.0 / 9 + z * (-1.0 / 11 + z * (1.0 / 13 +
                        z * (-1.0 / 15 + z * (1.0 / 17 + z * (-1.0 / 19 + z * (1.0 / 21 + z * (-1.0 / 23))))))))));
    return base + (t + t * z * tail);
}

// asin for the half-chords of places within a few tens of miles, by its Taylor series: the
// terms left out are below 1e-19 of the result for x up to 0.01 (127 km apart), and the
// series costs a fraction of asin, which a long preview calls millions of times.
double halfChordAsin(double x) {
    if (x > 0.01) return x >= 1 ? kHalfPi : atan2Of(x, std::sqrt((1.0 - x) * (1.0 + x)));
    const double x2 = x * x;
    return x * (1 + x2 * (1.0 / 6 + x2 * (3.0 / 40 + x2 * (5.0 / 112 + x2 * (35.0 / 1152)))));
}

}  // namespace

// Below 0.78 the reduction would take k = 0 and leave x as it is: the haversine's half
// differences and most angles of a scene skip it.
double sinOf(double x) {
    if (std::fabs(x) < 0.78) return sinNearZero(x);
    if (!(std::fabs(x) < 1e9)) return std::numeric_limits<double>::quiet_NaN();
    int quadrant;
    const double r = reduced(x, quadrant);
    switch (quadrant) {
    case 0: return sinNearZero(r);
    case 1: return cosNearZero(r);
    case 2: return -sinNearZero(r);
    default: return -cosNearZero(r);
    }
}

double cosOf(double x) {
    if (std::fabs(x) < 0.78) return cosNearZero(x);
    if (!(std::fabs(x) < 1e9)) return std::numeric_limits<double>::quiet_NaN();
    int quadrant;
    const double r = reduced(x, quadrant);
    switch (quadrant) {
    case 0: return cosNearZero(r);
    case 1: return -sinNearZero(r);
    case 2: return -cosNearZero(r);
    default: return sinNearZero(r);
    }
}

double atan2Of(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return x + y;
    const double ay = std::fabs(y), ax = std::fabs(x);
    double a = 0;
    if (ay <= ax && ax > 0)
        a = atanUnit(ay / ax);
    else if (ay > ax)
        a = kHalfPi - atanUnit(ax / ay);
    if (std::signbit(x)) a = kPi - a;
    return std::signbit(y) ? -a : a;
}

SpherePoint::SpherePoint(const GeoPoint& p)
    : latRad(p.lat * kRadPerDeg), lonRad(p.lon * kRadPerDeg), cosLat(cosOf(p.lat * kRadPerDeg)), altFt(p.altFt) {}

double groundDistanceFt(const SpherePoint& a, const SpherePoint& b) {
    // The haversine form stays accurate for the short distances a proximity sound deals in,
    // where the spherical law of cosines loses most of its digits.
    const double h = sq(sinOf((b.latRad - a.latRad) / 2)) + a.cosLat * b.cosLat * sq(sinOf((b.lonRad - a.lonRad) / 2));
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
    const double wa = sinOf((1 - f) * central) / sinOf(central);
    const double wb = sinOf(f * central) / sinOf(central);
    const double x = wa * cosOf(lat1) * cosOf(lon1) + wb * cosOf(lat2) * cosOf(lon2);
    const double y = wa * cosOf(lat1) * sinOf(lon1) + wb * cosOf(lat2) * sinOf(lon2);
    const double z = wa * sinOf(lat1) + wb * sinOf(lat2);
    p.lat = atan2Of(z, std::sqrt(x * x + y * y)) / kRadPerDeg;
    p.lon = atan2Of(y, x) / kRadPerDeg;
    return p;
}

}  // namespace zp
