// The checks: the suggestion for a misspelt word, and every finding of the fixtures, read
// from disk as zone-preview --check reads them, against the expected listing that the
// end-to-end test also holds the program to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "check.h"
#include "spelling.h"

namespace zp {
namespace {

TEST(Spelling, SuggestsTheNearestKnownTagWithinTwoEditsOrInAnotherCase) {
    struct Case {
        const char* word;
        const char* suggested;
    };
    const Case cases[] = {
        {"dsit", "dist"},  // a swap is one edit
        {"DIST", "dist"},  {"Num_", "num_"}, {"fiel", "file"}, {"ary", "arry"}, {"nmu", "num_"},
        {"dist", ""},      // known
        {"note", ""},      // three edits from num_
        {"colr", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(suggestion(c.word, {"file", "dist", "num_", "arry"}), c.suggested) << c.word;
    EXPECT_EQ(editDistance("ca", "abc"), 3);  // each character edited at most once
    EXPECT_EQ(editDistance("", "arry"), 4);
}

// Two places overlap exactly when MeasureDistance would put them nearer than both ranges,
// however near that is to the edge, and whether the distance is across, up or both.
TEST(CheckOverlap, PlacesMeetJustInsideTwoRangesAndNotAtThem) {
    const auto warningsFor = [](const GeoPoint& b) {
        char text[512];
        std::snprintf(text, sizeof text, "object wobj @snd\n dist 0.25\n num_ 2\n arry \"50,-5,0=a.wav\" \"%.17g,%.17g,%.17g=a.wav\"\nend\n",
                      b.lat, b.lon, b.altFt);
        const Scenery s = parseScenery(text, "t.scn", "", [](const std::string&) {
            WavSound w;
            w.sampleRate = 8000;
            w.channels = 1;
            w.bitsPerSample = 16;
            w.samples.assign(4, 0);
            return w;
        });
        EXPECT_EQ(s.entries[1].place.lat, b.lat);
        EXPECT_EQ(s.entries[1].place.altFt, b.altFt);
        Diagnostics found;
        checkScenery(s, found);
        return found.size();
    };
    const double twoRanges = 2 * 0.25 * 6076;
    const GeoPoint a{50, -5, 0};
    const std::function<GeoPoint(double)> directions[] = {
        [](double t) { return GeoPoint{50 + t, -5, 0}; },
        [](double t) { return GeoPoint{50, -5, t * 1e5}; },
        [](double t) { return GeoPoint{50 + t, -5 + t, t * 1e5}; },
    };
    for (size_t k = 0; k < std::size(directions); ++k) {
        // The last step of the direction still inside both ranges, and the first outside.
        double in = 0, out = 0.1;
        for (int i = 0; i < 200; ++i) {
            const double mid = (in + out) / 2;
            (slantDistanceFt(a, directions[k](mid)) < twoRanges ? in : out) = mid;
        }
        ASSERT_LT(slantDistanceFt(a, directions[k](in)), twoRanges);
        ASSERT_GE(slantDistanceFt(a, directions[k](out)), twoRanges);
        EXPECT_EQ(warningsFor(directions[k](in)), 1u) << k;
        EXPECT_EQ(warningsFor(directions[k](out)), 0u) << k;
        EXPECT_EQ(warningsFor(directions[k](in / 2)), 1u) << k;
        EXPECT_EQ(warningsFor(directions[k](out * 2)), 0u) << k;
    }
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string listing(const std::string& name) {
    const std::string dir = ZP_FIXTURES "/";
    const Scenery scenery = readScenery(dir + name + ".scn");
    const FlightPath path = readPath(dir + name + "-path.csv");
    const Diagnostics found = findings(scenery, &path, dir + name + "-path.csv");
    std::string out;
    for (const Diagnostic& d : found) out += d.str() + "\n";
    out += verdict(found) + "\n";
    // As the end-to-end test runs it: from the fixtures' directory, by bare names.
    for (size_t at; (at = out.find(dir)) != std::string::npos;) out.erase(at, dir.size());
    return out;
}

TEST(CheckFindings, EveryWarningKindOfTheSuspiciousFixture) {
    EXPECT_EQ(listing("suspicious"), readText(ZP_FIXTURES "/suspicious.expected"));
}

TEST(CheckFindings, EveryErrorOfTheBrokenFixtureInOneRun) {
    EXPECT_EQ(listing("broken"), readText(ZP_FIXTURES "/broken.expected"));
}

}  // namespace
}  // namespace zp
