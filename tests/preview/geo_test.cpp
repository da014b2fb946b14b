// Distances the preview host answers to MeasureDistance, against values known independently
// of the formula in the code.
#include <gtest/gtest.h>

#include "geo.h"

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

}  // namespace
}  // namespace zp
