// Number parsing and the fixed-point formatting of the table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "numbers.h"

namespace zp {
namespace {

std::string reference(double value, int decimals) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    // The table prints a value that rounds to zero without a sign.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

TEST(Fixed, RoundsLikeCorrectlyRoundedPrintf) {
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> magnitude(-3, 10);
    for (int i = 0; i < 200000; ++i) {
        const double v = (random() & 1 ? -1 : 1) * std::pow(10.0, magnitude(random));
        const int decimals = static_cast<int>(random() % 8);
        ASSERT_EQ(fixed(v, decimals), reference(v, decimals)) << v << " with " << decimals << " decimals";
    }
    // Exact halves, values next to them, and the edges of the fast path.
    for (double v : {0.125, 0.375, 2.5, 3.5, 0.05, 1.005, 2.675, 999999999.5, 1e9, 4294967296.0, 1e20, -0.04, 0.0, -0.0,
                     std::nextafter(0.125, 1.0), std::nextafter(0.125, 0.0)})
        for (int decimals : {0, 1, 2, 6})
            EXPECT_EQ(fixed(v, decimals), reference(v, decimals)) << v << " with " << decimals << " decimals";
    EXPECT_EQ(fixed(std::nan(""), 2), "nan");
    EXPECT_EQ(fixed(-INFINITY, 2), "-inf");
}

TEST(Parse, AcceptsPlainDecimalsOnly) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    for (const Case& c : {Case{"0.5", true, 0.5}, Case{"+2", true, 2}, Case{"-.25", true, -0.25}, Case{"1e3", true, 1000},
                          Case{"1.5E-2", true, 0.015}, Case{"7.", true, 7}, Case{"", false, 0}, Case{"-", false, 0},
                          Case{".", false, 0}, Case{"1e", false, 0}, Case{"1e+", false, 0}, Case{"0x10", false, 0},
                          Case{"inf", false, 0}, Case{"nan", false, 0}, Case{"1e999", false, 0}, Case{" 1", false, 0},
                          Case{"1 ", false, 0}, Case{"1,5", false, 0}, Case{"--1", false, 0}}) {
        const auto v = parseDecimal(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << '"' << c.text << '"';
        if (v && c.ok) {
            EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
        }
    }
}

TEST(Parse, RoundsAFloatOnceFromTheDecimalText) {
    // 1.00000005960464477539062500000001 lies just above the midpoint of two floats: rounded
    // once it goes up; rounded to a double first it would land on the midpoint and go to even.
    const auto f = parseFloat32("1.00000005960464477539062500000001");
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(static_cast<float>(*parseDecimal("1.00000005960464477539062500000001")), 1.0f);
    EXPECT_FALSE(parseFloat32("1e39"));
    EXPECT_EQ(*parseFloat32("0.3"), 0.3f);
}

TEST(Parse, Int32WithinItsRange) {
    EXPECT_EQ(parseInt32("2147483647"), 2147483647);
    EXPECT_EQ(parseInt32("-2147483648"), INT32_MIN);
    EXPECT_EQ(parseInt32("+3"), 3);
    EXPECT_FALSE(parseInt32("2147483648"));
    EXPECT_FALSE(parseInt32("2.0"));
    EXPECT_FALSE(parseInt32("1e3"));
    EXPECT_FALSE(parseInt32("-"));
    EXPECT_FALSE(parseInt32("+-1"));
}

}  // namespace
}  // namespace zp
