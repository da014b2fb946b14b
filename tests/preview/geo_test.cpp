// Distances the preview host answers to MeasureDistance, against values known independently
// of the formula in the code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "geo.h"
#include "geo_digest.h"

namespace zp {
namespace {

struct DistanceCase {
    const char* what;
    GeoPoint a, b;
    double feet;
    double tolerance;
};

class Distance : public testing::TestWithParam<DistanceCase> {};

TEST_P(Distance, MatchesKnownValue) {
    const DistanceCase& c = GetParam();
    EXPECT_NEAR(slantDistanceFt(c.a, c.b), c.feet, c.tolerance) << c.what;
    EXPECT_NEAR(slantDistanceFt(c.b, c.a), c.feet, c.tolerance) << c.what << ", the other way round";
}

// One minute of arc on the mean radius 6371008.8 m is 1853.2513 m = 6080.2209 ft; one degree
// 111195.080 m. A pure height difference is that difference; 3-4-5 combines ground and height.
INSTANTIATE_TEST_SUITE_P(
    Known, Distance,
    testing::Values(DistanceCase{"one minute of latitude", {50.0, -5.0, 0}, {50.0 + 1.0 / 60, -5.0, 0}, 6080.2209, 0.001},
                    DistanceCase{"one minute of latitude across the equator", {-1.0 / 120, 0, 0}, {1.0 / 120, 0, 0}, 6080.2209, 0.001},
                    DistanceCase{"one degree of longitude on the equator", {0, 10, 0}, {0, 11, 0}, 111195.080 / 0.3048, 0.01},
                    DistanceCase{"one degree of longitude at 60 N, along the great circle", {60, 0, 0}, {60, 1, 0},
                                 // 2 R asin(cos 60 sin 0.5 deg)
                                 55597.011 / 0.3048, 0.01},
                    DistanceCase{"a pure height difference", {50, -5, 0}, {50, -5, 1000}, 1000.0, 1e-9},
                    DistanceCase{"a height difference below sea level", {50, -5, -20}, {50, -5, 30}, 50.0, 1e-9},
                    DistanceCase{"the same place", {50, -5, 30}, {50, -5, 30}, 0.0, 0.0},
                    DistanceCase{"ground 3 minutes and height 4 minutes' worth", {0, 0, 0}, {3.0 / 60, 0, 4 * 6080.2209},
                                 5 * 6080.2209, 0.01},
                    // Along the equator the distance is the radius times the angle, exactly;
                    // these two lie either side of x = 0.01 in the haversine's asin.
                    DistanceCase{"1.14 degrees along the equator", {0, 0, 0}, {0, 1.14, 0},
                                 6371008.8 / 0.3048 * 1.14 * 3.14159265358979323846 / 180, 1e-6},
                    DistanceCase{"1.15 degrees along the equator", {0, 0, 0}, {0, 1.15, 0},
                                 6371008.8 / 0.3048 * 1.15 * 3.14159265358979323846 / 180, 1e-6},
                    DistanceCase{"half way round the earth", {0, 0, 0}, {0, 180, 0}, 3.14159265358979 * 6371008.8 / 0.3048, 1.0}));

TEST(Interpolate, FollowsTheGreatCircleAndTheHeight) {
    const GeoPoint a{0, 0, 0}, b{0, 90, 1000};
    const GeoPoint mid = interpolate(a, b, 0.5);
    EXPECT_NEAR(mid.lat, 0, 1e-12);
    EXPECT_NEAR(mid.lon, 45, 1e-12);
    EXPECT_DOUBLE_EQ(mid.altFt, 500);
    // Between two places at 60 N the great circle bends towards the pole.
    const GeoPoint north = interpolate({60, 0, 0}, {60, 90, 0}, 0.5);
    EXPECT_GT(north.lat, 60.5);
    EXPECT_NEAR(north.lon, 45, 1e-9);
    const GeoPoint end = interpolate({50, -5, 0}, {50.01, -4.99, 0}, 1.0);
    EXPECT_NEAR(end.lat, 50.01, 1e-12);
    EXPECT_NEAR(end.lon, -4.99, 1e-12);
}

// Units in the last place between a and b (of one sign or zero).
int64_t ulps(double a, double b) {
    int64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    if (x < 0) x = INT64_MIN - x;
    if (y < 0) y = INT64_MIN - y;
    return x > y ? x - y : y - x;
}

// The geo code's own sin, cos and atan2 against the C library's long double ones rounded to
// double: within 1, 1 and 3 units in the last place over angles of a few turns, the quarter
// turns and the points either side of them included.
TEST(OwnTrigonometry, IsWithinAFewUnitsInTheLastPlace) {
    uint32_t state = 1;
    const auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    };
    std::vector<double> angles{0.0, -0.0, 1e-300, 1e-9, 0.5, 1.0, 2.0, 3.0, 6.0, 12.0};
    for (int k = -8; k <= 8; ++k) {
        const double quarter = k * 1.5707963267948966;
        angles.insert(angles.end(), {quarter, std::nextafter(quarter, 100.0), std::nextafter(quarter, -100.0), quarter + 1e-7,
                                     quarter / 2});
    }
    for (int i = 0; i < 20000; ++i) angles.push_back((uniform() * 2 - 1) * 13);
    int64_t sinWorst = 0, cosWorst = 0;
    for (double x : angles) {
        const double wantSin = static_cast<double>(sinl(x)), wantCos = static_cast<double>(cosl(x));
        // Near a zero of sin or cos the absolute error is what is small.
        if (std::fabs(wantSin) > 1e-6) sinWorst = std::max(sinWorst, ulps(sinOf(x), wantSin));
        else EXPECT_NEAR(sinOf(x), wantSin, 1e-22) << x;
        if (std::fabs(wantCos) > 1e-6) cosWorst = std::max(cosWorst, ulps(cosOf(x), wantCos));
        else EXPECT_NEAR(cosOf(x), wantCos, 1e-22) << x;
    }
    EXPECT_LE(sinWorst, 1);
    EXPECT_LE(cosWorst, 1);
    int64_t atanWorst = 0;
    for (int i = 0; i < 20000; ++i) {
        const double y = (uniform() * 2 - 1) * 3, x = (uniform() * 2 - 1) * 3;
        atanWorst = std::max(atanWorst, ulps(atan2Of(y, x), static_cast<double>(atan2l(y, x))));
    }
    EXPECT_LE(atanWorst, 3);
}

TEST(OwnTrigonometry, Atan2TakesItsQuadrantFromBothSigns) {
    const double pi = 3.141592653589793;
    const struct {
        double y, x, angle;
    } cases[] = {
        {0.0, 1.0, 0.0},         {-0.0, 1.0, -0.0},       {0.0, -1.0, pi},          {-0.0, -1.0, -pi},
        {0.0, 0.0, 0.0},         {0.0, -0.0, pi},         {1.0, 0.0, pi / 2},       {-1.0, 0.0, -pi / 2},
        {1.0, 1.0, pi / 4},      {1.0, -1.0, 3 * pi / 4}, {-1.0, -1.0, -3 * pi / 4}, {-2.0, 1e-300, -pi / 2},
    };
    for (const auto& c : cases) {
        const double got = atan2Of(c.y, c.x);
        EXPECT_NEAR(got, c.angle, 1e-15) << c.y << ", " << c.x;
        EXPECT_EQ(std::signbit(got), std::signbit(c.angle)) << c.y << ", " << c.x;
    }
    EXPECT_TRUE(std::isnan(atan2Of(std::nan(""), 1.0)));
    EXPECT_TRUE(std::isnan(sinOf(std::nan(""))));
    EXPECT_TRUE(std::isnan(cosOf(INFINITY)));
}

// The distances' bits, pinned: every build of the preview (Windows, Linux, WebAssembly)
// computes them by the same IEEE operations, so they are these in each; a C library's sin or
// atan2 in their place changes about one in eight. geo_digest.cpp checks the other builds.
TEST(OwnTrigonometry, DistancesHaveTheSameBitsInEveryBuild) {
    EXPECT_EQ(geoDigest(), kGeoDigest) << std::hex << geoDigest();
}

}  // namespace
}  // namespace zp
