// Paths from KML files: timed gx:Tracks (also of a gx:MultiTrack), untimed LineStrings, the
// first track of several with a note, and each fault's words.
#include "path_kml.h"

#include <gtest/gtest.h>

#include "flight_path.h"
#include "geo.h"
#include "path_steps.h"

namespace zp {
namespace {

// 30.48 m is 100 ft. The second gx:Track's times are at +02:00: 10:00:20 and 10:00:25 UTC.
TEST(PathKml, ReadsTheFirstTrackOfAMultiTrackAndNamesTheOthers) {
    const std::string f = ZP_FIXTURES "/ferry-day.kml";
    const FlightPath p = readPath(f);
    EXPECT_EQ(listing(p),
              (std::vector<std::string>{f + ":14:3: note: the file holds 2 tracks; the first, 1 'Morning crossing' (line 14), is read; "
                                            "the other is 2 'Planned return' (line 36): --track N reads another [several-tracks]"}));
    expectSteps(p, {{0, 50.035, -5.0005, 100, 24},
                    {5, 50.03425, -5.0005, 100, 25},
                    {10.5, 50.0335, -5.0005, 200, 26},
                    {20, 50.032, -5.0005, 200, 31},
                    {25, 50.03125, -5.0005, 100, 32}});
    EXPECT_EQ(p.startUtc, "2024-06-01T10:00:00Z");
    EXPECT_STREQ(p.pointName, "point");

    // The LineString, untimed: refused without a speed, timed by it with one.
    EXPECT_EQ(
        listing(readPath(f, {0, 2})),
        (std::vector<std::string>{f + ":42:6: error: 3 points of 3 have no time (a LineString's coordinates are untimed), from this one "
                                      "on: give --speed KNOTS to time the points by their ground distance"}));
    const FlightPath line = readPath(f, {60, 2});
    EXPECT_TRUE(line.diagnostics.empty()) << listing(line)[0];
    const double fps = 60 * 1852 / 0.3048 / 3600;
    const double leg1 = groundDistanceFt({50.03125, -5.0005, 0}, {50.0335, -5.0005, 0}) / fps;
    const double leg2 = groundDistanceFt({50.0335, -5.0005, 0}, {50.035, -5.0005, 0}) / fps;
    expectSteps(line, {{0, 50.03125, -5.0005, 100, 42}, {leg1, 50.0335, -5.0005, 100, 42}, {leg1 + leg2, 50.035, -5.0005, 100, 43}});
    EXPECT_EQ(line.startUtc, "");
    EXPECT_EQ(listing(readPath(f, {0, 3})), (std::vector<std::string>{f + ":2:1: error: --track 3, but the file holds 2 tracks"}));
}

// The same points and times as the CSV fixture it was written from.
TEST(PathKml, GivesTheStepsOfTheCsvItWasWrittenFrom) {
    const FlightPath kml = readPath(ZP_FIXTURES "/ferry-track.kml");
    const FlightPath csv = readPath(ZP_FIXTURES "/ferry-path.csv");
    EXPECT_TRUE(kml.diagnostics.empty()) << listing(kml)[0];
    ASSERT_EQ(kml.steps.size(), csv.steps.size());
    ASSERT_EQ(kml.steps.size(), 41u);
    for (size_t i = 0; i < csv.steps.size(); ++i) {
        EXPECT_EQ(kml.steps[i].timeS, csv.steps[i].timeS) << i;
        EXPECT_EQ(kml.steps[i].user.lat, csv.steps[i].user.lat) << i;
        EXPECT_EQ(kml.steps[i].user.lon, csv.steps[i].user.lon) << i;
        EXPECT_NEAR(kml.steps[i].user.altFt, 100, 1e-9) << i;
    }
    EXPECT_EQ(kml.startUtc, "2024-06-01T10:00:00Z");
}

std::string kml(const std::string& body) {
    return "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n" + body + "\n</kml>\n";
}

TEST(PathKml, ReadsTheFirstTrackWithPoints) {
    const FlightPath p = parsePathKml(kml("<Placemark><name>empty</name><LineString><coordinates> </coordinates></LineString></Placemark>\n"
                                          "<Placemark><name>flown</name><gx:Track><when>2024-06-01T10:00:00.25Z</when>"
                                          "<gx:coord>-5 50 10</gx:coord></gx:Track></Placemark>"),
                                      "k", {});
    EXPECT_EQ(listing(p),
              (std::vector<std::string>{"k:3:1: note: the file holds 2 tracks; the first with points, 2 'flown' (line 3), is read; the "
                                        "other is 1 'empty' (line 2): --track N reads another [several-tracks]"}));
    expectSteps(p, {{0, 50, -5, 10 / 0.3048, 3}});
    EXPECT_EQ(p.startUtc, "2024-06-01T10:00:00.250Z");
}

struct BadKml {
    std::string text;
    double speedKt;
    std::vector<std::string> listing;
};

TEST(PathKml, NamesEachFaultWithItsLineAndColumn) {
    const BadKml cases[] = {
        {kml("<Document><Placemark><Point><coordinates>-5,50</coordinates></Point></Placemark></Document>"),
         0,
         {"k:1:1: error: the file holds no track: no Placemark with a gx:Track or a LineString"}},
        {kml("<Placemark><gx:Track/></Placemark>"), 0, {"k:2:1: error: the track has no points (gx:coord or coordinates)"}},
        {kml("<Placemark><LineString/></Placemark>"), 60, {"k:2:12: error: the LineString has no coordinates"}},
        {kml("<Placemark><gx:Track><when>2024-06-01T10:00:00Z</when><gx:coord>-5 50 0</gx:coord><gx:coord>-5 50.01 "
             "0</gx:coord></gx:Track></Placemark>"),
         0,
         {"k:2:12: error: the gx:Track has 1 when and 2 gx:coord; it takes one of each per point"}},
        {kml("<Placemark><LineString><coordinates>-5.0,50.0,10 -5.0;50.1</coordinates></LineString></Placemark>"),
         60,
         {"k:2:50: error: bad coordinates '-5.0;50.1': lon,lat or lon,lat,alt (degrees, metres), no blank inside"}},
        {kml("<Placemark><LineString><coordinates>\n  -5,50,1\n  -5,91,1</coordinates></LineString></Placemark>"),
         60,
         {"k:4:3: error: latitude is outside -90..90"}},
        {kml("<Placemark><gx:Track><when>2024-06-01T10:00:00Z</when><gx:coord>-5 x 0</gx:coord></gx:Track></Placemark>"),
         0,
         {"k:2:55: error: bad gx:coord '-5 x 0': longitude latitude altitude (degrees, metres)"}},
        {kml("<Placemark><gx:Track><when>2024-06-01</when><gx:coord>-5 50 0</gx:coord></gx:Track></Placemark>"),
         0,
         {"k:2:22: error: bad time '2024-06-01': KML times are ISO 8601 date-times such as 2024-06-01T10:15:30Z"}},
        {kml("<Placemark><LineString><coordinates>-5,50 -5,50.01</coordinates></LineString></Placemark>"),
         60,
         {"k:2:37: warning: 2 points of 2 have no altitude, from this one on; they are taken at 0 ft [no-elevation]"}},
        {kml("<Placemark><gx:Track><when>2024-06-01T10:00:00Z</when><gx:coord>-5 50 0</gx:coord></gx:Track></Placemark>"),
         60,
         {"k:2:1: warning: the points' own times are not used: --speed 60.0 kt times them by their ground distance [times-not-used]"}},
        {"<gpx/>", 0, {"k:1:1: error: the root element is 'gpx', not KML's 'kml'"}},
        {"<kml>\n<Document>\n</kml>\n", 0, {"k:3:1: error: '</kml>' ends the element 'Document' opened at line 2"}},
    };
    for (const BadKml& c : cases) EXPECT_EQ(listing(parsePathKml(c.text, "k", {c.speedKt, 0})), c.listing) << c.text;
}

}  // namespace
}  // namespace zp
