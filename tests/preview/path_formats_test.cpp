// Paths from GPX and IGC files, and the XML reader under the GPX one.
#include <gtest/gtest.h>

#include <cmath>

#include "flight_path.h"
#include "path_csv.h"
#include "path_gpx.h"
#include "path_igc.h"
#include "path_steps.h"
#include "xml_reader.h"

namespace zp {
namespace {

// Prefixed names, CDATA, comments, an entity, both quotes, an extension of another
// namespace, two segments and times with an offset: all in the fixture.
TEST(PathGpx, ReadsTheFirstTrackWithOffsetsAndNamesTheOthers) {
    const FlightPath p = readPath(ZP_FIXTURES "/offset-track.gpx");
    EXPECT_EQ(listing(p), (std::vector<std::string>{
                              ZP_FIXTURES "/offset-track.gpx:7:3: note: the file holds 2 tracks; the first, 1 'Morning <pass>' (line 7), is "
                                          "read; the other is 2 'Evening' (line 22): --track N reads another [several-tracks]"}));
    expectSteps(p, {{0, 50.001, -5.010000, 200, 10}, {2, 50.001, -5.009136, 200, 11}, {4.5, 50.001, -5.008273, 300, 19}}, 1e-9);
    EXPECT_EQ(p.startUtc, "2024-06-01T10:00:00Z");
    EXPECT_STREQ(p.pointName, "point");
    const FlightPath second = readPath(ZP_FIXTURES "/offset-track.gpx", {0, 2});
    EXPECT_TRUE(second.diagnostics.empty());
    expectSteps(second, {{0, 50.002, -5.0, 0, 25}, {10, 50.003, -5.0, 0, 26}}, 1e-9);
    EXPECT_EQ(listing(readPath(ZP_FIXTURES "/offset-track.gpx", {0, 3})),
              (std::vector<std::string>{ZP_FIXTURES "/offset-track.gpx:4:1: error: --track 3, but the file holds 2 tracks"}));
}

TEST(PathGpx, TimesRoutesAndWaypointsBySpeed) {
    const std::string route =
        "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><rte><rtept lat=\"50\" lon=\"-5\"/><rtept lat=\"50.1\" lon=\"-5\"/></rte></gpx>";
    const double leg = groundDistanceFt({50, -5, 0}, {50.1, -5, 0}) / (120 * kFeetPerInternationalNm / 3600);
    const FlightPath timed = parsePathGpx(route, "r.gpx", {120, 0});
    ASSERT_EQ(timed.steps.size(), 2u);
    EXPECT_DOUBLE_EQ(timed.steps[1].timeS, leg);
    EXPECT_EQ(listing(timed), (std::vector<std::string>{"r.gpx:1:53: warning: 2 rtepts of 2 have no ele, from this one on; they are taken at 0 ft [no-elevation]"}));
    EXPECT_EQ(listing(parsePathGpx(route, "r.gpx", {})),
              (std::vector<std::string>{"r.gpx:1:53: warning: 2 rtepts of 2 have no ele, from this one on; they are taken at 0 ft [no-elevation]",
                                        "r.gpx:1:53: error: 2 rtepts of 2 have no time, from this one on: give --speed KNOTS to time the "
                                        "points by their ground distance"}));
    const FlightPath waypoints = parsePathGpx(
        "<gpx><wpt lat='50' lon='-5'><ele>10</ele></wpt><wpt lat='50' lon='-5.1'><ele>10</ele></wpt><wpt lat='50' lon='-5.2'><ele>10</ele></wpt></gpx>",
        "w.gpx", {60, 0});
    EXPECT_TRUE(waypoints.diagnostics.empty()) << listing(waypoints)[0];
    EXPECT_EQ(waypoints.steps.size(), 3u);
}

// GPSBabel writes a track of no points first: the first that has points is read.
TEST(PathGpx, ReadsTheFirstTrackThatHasPoints) {
    const FlightPath p = readPath(ZP_FIXTURES "/empty-first-track.gpx");
    EXPECT_EQ(listing(p), (std::vector<std::string>{
                              ZP_FIXTURES "/empty-first-track.gpx:10:3: note: the file holds 3 tracks; the first with points, 2 'ACTIVE LOG "
                                          "#2' (line 10), is read; the others are 1 'ACTIVE LOG' (line 5), with no points, 3 'ACTIVE LOG #3' "
                                          "(line 28): --track N reads another [several-tracks]"}));
    expectSteps(p, {{0, 50.001, -5.010, 61 / 0.3048, 14}, {5, 50.002, -5.009, 62 / 0.3048, 18}, {10, 50.003, -5.008, 63.5 / 0.3048, 22}}, 1e-9);
    EXPECT_EQ(p.startUtc, "2024-06-01T10:00:00Z");
    // Asked for by number, the empty one is refused, and a file of empty tracks is too.
    EXPECT_EQ(listing(readPath(ZP_FIXTURES "/empty-first-track.gpx", {0, 1})),
              (std::vector<std::string>{ZP_FIXTURES "/empty-first-track.gpx:5:3: error: the track has no points (trkpt)"}));
    EXPECT_EQ(listing(parsePathGpx("<gpx>\n<trk/>\n<trk><trkseg/></trk></gpx>", "t.gpx", {})),
              (std::vector<std::string>{"t.gpx:2:1: error: none of the file's 2 tracks has points (trkpt)"}));
}

// Missing heights between known ones, linear in time: 1200 m at 10 s and 1240 m at 50 s
// give 1210 m at 20 s and 1230 m at 40 s (an empty ele); before and after, the nearest.
TEST(PathGpx, FillsMissingElevationsFromTheirNeighbours) {
    const FlightPath p = readPath(ZP_FIXTURES "/hike-gaps.gpx");
    EXPECT_EQ(listing(p), (std::vector<std::string>{ZP_FIXTURES "/hike-gaps.gpx:9:7: warning: 4 trkpts of 6 have no ele, from this one on; "
                                                                "their heights are filled in from the points before and after that have "
                                                                "one, linear in time [no-elevation]"}));
    const double ft = 1 / 0.3048;
    expectSteps(p, {{0, 46.5, 7.9, 1200 * ft, 9},
                    {10, 46.5001, 7.9001, 1200 * ft, 10},
                    {20, 46.5002, 7.9002, 1210 * ft, 11},
                    {40, 46.5003, 7.9003, 1230 * ft, 12},
                    {50, 46.5004, 7.9004, 1240 * ft, 13},
                    {60, 46.5005, 7.9005, 1240 * ft, 14}}, 1e-9);
    // With --speed the time is the ground distance: 0.3 of the 0.4 degree between the
    // known ones along a meridian gives 100 + 0.75 * 300 m.
    const FlightPath route = parsePathGpx(
        "<gpx><rte><rtept lat='50' lon='-5'><ele>100</ele></rtept><rtept lat='50.1' lon='-5'/><rtept lat='50.3' lon='-5'/>"
        "<rtept lat='50.4' lon='-5'><ele>400</ele></rtept></rte></gpx>",
        "r.gpx", {120, 0});
    ASSERT_EQ(route.steps.size(), 4u);
    EXPECT_NEAR(route.steps[1].user.altFt, 175 * ft, 1e-6);
    EXPECT_NEAR(route.steps[2].user.altFt, 325 * ft, 1e-6);
    EXPECT_EQ(listing(route), (std::vector<std::string>{"r.gpx:1:58: warning: 2 rtepts of 4 have no ele, from this one on; their heights are "
                                                        "filled in from the points before and after that have one, linear in time [no-elevation]"}));
}

// GPSBabel's placeholder for a time it does not have, on every point: one error, not a
// warning for each point, and --speed reads the file.
TEST(PathGpx, SaysTimesThatAreAllOneArePlaceholders) {
    const FlightPath p = readPath(ZP_FIXTURES "/placeholder-times.gpx");
    EXPECT_EQ(listing(p), (std::vector<std::string>{ZP_FIXTURES "/placeholder-times.gpx:8:9: error: all 4 points have one time, "
                                                                "1901-12-13T20:45:52Z, which looks like a placeholder rather than when each "
                                                                "was recorded: give --speed KNOTS to time them by their ground distance"}));
    EXPECT_TRUE(p.steps.empty());
    const FlightPath timed = readPath(ZP_FIXTURES "/placeholder-times.gpx", {60, 0});
    EXPECT_EQ(countOf(timed.diagnostics, Severity::Error), 0u);
    ASSERT_EQ(timed.steps.size(), 4u);
    // 0.04 degree of latitude on the mean radius, 4447.80 m, at 60 kt (30.867 m/s).
    EXPECT_NEAR(timed.steps[3].timeS, 144.0973, 1e-4);
    // Two points at one time may be one point written twice: that is a point left out.
    const FlightPath two = parsePathCsv("time_s,lat,lon,alt_ft\n5,50,-5,0\n5,50.1,-5,0\n", "p.csv");
    EXPECT_EQ(two.steps.size(), 1u);
    EXPECT_EQ(countOf(two.diagnostics, Severity::Warning), 1u);
}

struct BadGpx {
    const char* what;
    const char* text;
    const char* message;  // the first finding, with its position
};

class GpxError : public testing::TestWithParam<BadGpx> {};

TEST_P(GpxError, SaysWhereAndWhat) {
    const FlightPath p = parsePathGpx(GetParam().text, "t.gpx", {});
    ASSERT_FALSE(p.diagnostics.empty()) << GetParam().what;
    EXPECT_EQ(p.diagnostics[0].str(), GetParam().message) << GetParam().what;
    EXPECT_GT(countOf(p.diagnostics, Severity::Error), 0u) << GetParam().what;
}

#define PT(lat, lon, rest) "<trkpt lat=\"" lat "\" lon=\"" lon "\">" rest "</trkpt>"
#define GPX(body) "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n" body "\n</trkseg></trk></gpx>"

INSTANTIATE_TEST_SUITE_P(
    Table, GpxError,
    testing::Values(
        BadGpx{"empty", "", "t.gpx:1:1: error: no element: the file holds no XML document"},
        BadGpx{"not closed", "<gpx>\n <trk>", "t.gpx:2:2: error: the element 'trk' is not closed"},
        BadGpx{"wrong end tag", "<gpx><trk></trkseg></gpx>", "t.gpx:1:11: error: '</trkseg>' ends the element 'trk' opened at line 1"},
        BadGpx{"unknown entity", "<gpx><name>caf&eacute;</name></gpx>",
               "t.gpx:1:15: error: unknown entity '&eacute;': XML without a DOCTYPE knows only &lt; &gt; &amp; &apos; &quot; and "
               "character references"},
        BadGpx{"bare ampersand", "<gpx><name>a & b</name></gpx>", "t.gpx:1:14: error: '&' that begins no reference: write '&amp;'"},
        BadGpx{"character reference to nothing", "<gpx a='&#0;'/>", "t.gpx:1:9: error: '&#0;' is no character"},
        BadGpx{"DOCTYPE", "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [<!ENTITY a \"b\">]><gpx/>",
               "t.gpx:2:1: error: a DOCTYPE, which this reader does not take (a GPX or KML file needs none): remove it"},
        BadGpx{"attribute twice", "<gpx a='1' a=\"2\"/>", "t.gpx:1:12: error: the attribute 'a' twice"},
        BadGpx{"unquoted attribute", "<gpx a=1/>", "t.gpx:1:8: error: an attribute's value goes in quotes, \" or '"},
        BadGpx{"undeclared prefix", "<g:gpx/>", "t.gpx:1:2: error: the prefix 'g' is not declared (xmlns:g=\"...\")"},
        BadGpx{"text after the root", "<gpx/>x", "t.gpx:1:7: error: text after the end of the root element"},
        BadGpx{"comment with --", "<gpx><!-- a -- b --></gpx>", "t.gpx:1:13: error: '--' inside a comment"},
        BadGpx{"CDATA not closed", "<gpx><![CDATA[x</gpx>", "t.gpx:1:6: error: a CDATA section without its end ']]>'"},
        BadGpx{"another root", "<kml xmlns=\"http://www.opengis.net/kml/2.2\"/>",
               "t.gpx:1:1: error: the root element is 'kml' of http://www.opengis.net/kml/2.2, not GPX's 'gpx' (of "
               "http://www.topografix.com/GPX/1/1)"},
        BadGpx{"no lat", GPX("<trkpt lon=\"-5\"><time>2024-06-01T10:00:00Z</time></trkpt>"), "t.gpx:2:1: error: the trkpt has no lat attribute"},
        BadGpx{"bad lon", GPX(PT("50", "-5,1", "<ele>0</ele><time>2024-06-01T10:00:00Z</time>")), "t.gpx:2:17: error: bad number '-5,1' for lon"},
        BadGpx{"latitude beyond the pole", GPX(PT("90.5", "-5", "<ele>0</ele><time>2024-06-01T10:00:00Z</time>")),
               "t.gpx:2:8: error: latitude is outside -90..90"},
        BadGpx{"bad ele", GPX(PT("50", "-5", "<ele>12 m</ele><time>2024-06-01T10:00:00Z</time>")),
               "t.gpx:2:26: error: bad number '12 m' for ele (metres)"},
        BadGpx{"ele beyond a double in feet", GPX(PT("50", "-5", "<ele>1e308</ele><time>2024-06-01T10:00:00Z</time>")),
               "t.gpx:2:26: error: ele 1e308 is too large to count in feet"},
        BadGpx{"bad time", GPX(PT("50", "-5", "<ele>1</ele><time>01/06/2024 10:00</time>")),
               "t.gpx:2:38: error: bad time '01/06/2024 10:00': GPX times are ISO 8601 date-times such as 2024-06-01T10:15:30Z"},
        BadGpx{"empty track", "<gpx><trk><name>x</name></trk></gpx>", "t.gpx:1:6: error: the track has no points (trkpt)"}));

TEST(PathGpx, WarnsOfAPointOutOfOrderAndLeavesItOut) {
    const FlightPath p = parsePathGpx(GPX(PT("50", "-5", "<ele>0</ele><time>2024-06-01T10:00:00Z</time>") "\n" PT(
                                          "50", "-5.001", "<ele>0</ele><time>2024-06-01T10:00:05Z</time>") "\n" PT("50", "-5.002", "<ele>0</ele><time>2024-06-01T10:00:05Z</time>")),
                                      "t.gpx", {});
    EXPECT_EQ(listing(p), (std::vector<std::string>{"t.gpx:4:42: warning: time 2024-06-01T10:00:05Z does not come after the point at "
                                                    "line 3 (2024-06-01T10:00:05Z); the point is left out [point-left-out]"}));
    EXPECT_EQ(p.steps.size(), 2u);
}

TEST(XmlReader, ResolvesNamespacesAndDecodesText) {
    const XmlDocument d = parseXml(
        "\xEF\xBB\xBF<?xml version='1.0'?><r xmlns='urn:a' xmlns:b=\"urn:b\" b:x='&lt;&#x263A;&#65;&quot;'>t<!-- c -->"
        "<b:e>\n1<![CDATA[<&>]]>2</b:e><e xmlns='urn:c'/><?pi x?></r>");
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.elements.size(), 3u);
    EXPECT_EQ(d.nsOf(d.root()), "urn:a");
    ASSERT_EQ(d.root().attributes.size(), 1u);
    EXPECT_EQ(d.namespaces[static_cast<size_t>(d.root().attributes[0].ns)], "urn:b");
    EXPECT_EQ(d.root().attributes[0].value, "<\xE2\x98\xBA" "A\"");
    EXPECT_EQ(d.root().text, "t");
    EXPECT_EQ(d.nsOf(d.elements[1]), "urn:b");
    EXPECT_EQ(d.elements[1].text, "\n1<&>2");
    EXPECT_EQ(d.nsOf(d.elements[2]), "urn:c");
    EXPECT_EQ(d.elements[2].pos.line, 2);
    // Nesting is bounded: the 257th level is refused at its '<'.
    std::string deep = "<gpx>";
    for (int i = 0; i < 300; ++i) deep += "<a>";
    const XmlDocument tooDeep = parseXml(deep);
    EXPECT_FALSE(tooDeep.ok);
    EXPECT_EQ(tooDeep.errorPos.column, 5 + 3 * 255 + 1);
    EXPECT_EQ(tooDeep.error, "elements nested more than 256 deep");
    // So is their number, here at 3 for the test.
    const XmlDocument tooMany = parseXml("<a><b/>\n<c/><d/></a>", 3);
    EXPECT_FALSE(tooMany.ok);
    EXPECT_EQ(tooMany.errorPos.line, 2);
    EXPECT_EQ(tooMany.errorPos.column, 5);
    EXPECT_EQ(tooMany.error, "more than 3 elements, more than the preview holds: split the file");
    EXPECT_TRUE(parseXml("<a><b/>\n<c/></a>", 3).ok);
}

// A logger's file: HFDTE in its newer form, a flight over midnight UTC, a fix with no GPS
// altitude (the pressure altitude stands in), a fix out of order and other records between.
TEST(PathIgc, ReadsFixesOverMidnight) {
    const FlightPath p = readPath(ZP_FIXTURES "/glider.igc");
    EXPECT_EQ(listing(p), (std::vector<std::string>{ZP_FIXTURES "/glider.igc:10:2: warning: time 00:00:01 on day 2 does not come after "
                                                                "the fix at line 8 (00:00:02 on day 2); the fix is left out [point-left-out]"}));
    const double ft = 1 / 0.3048;
    expectSteps(p, {{0, 49.5, -5.0, 150 * ft, 5},
                    {1, 49 + 30.1 / 60, -5.0, 155 * ft, 6},
                    {2, 49 + 30.2 / 60, -(4 + 59.94 / 60), 130 * ft, 7},
                    {4, 49 + 30.3 / 60, -(4 + 59.88 / 60), 165 * ft, 8},
                    {5, 49 + 30.5 / 60, -(4 + 59.76 / 60), 175 * ft, 11}}, 1e-9);
    EXPECT_EQ(p.startUtc, "2024-12-31T23:59:58Z");
    // With --speed the fixes are timed by their distance, the one out of order kept.
    const FlightPath timed = readPath(ZP_FIXTURES "/glider.igc", {120, 0});
    EXPECT_EQ(timed.steps.size(), 6u);
    EXPECT_EQ(timed.diagnostics.size(), 1u);
    EXPECT_EQ(timed.diagnostics[0].severity, Severity::Warning);
}

// XCTrack writes a fourth decimal of the minutes of latitude and of longitude at bytes 36
// and 37, as its I record says (LAD, LOD).
TEST(PathIgc, ReadsTheMinutesToTheDigitsOfLadAndLod) {
    const FlightPath p = readPath(ZP_FIXTURES "/xctrack.igc");
    EXPECT_TRUE(p.diagnostics.empty()) << listing(p)[0];
    const double ft = 1 / 0.3048;
    expectSteps(p, {{0, 46 + 36.1234 / 60, 7 + 54.3217 / 60, 2150 * ft, 16},
                    {1, 46 + 36.1259 / 60, 7 + 54.3250 / 60, 2151 * ft, 17},
                    {2, 46 + 36.1280 / 60, 7 + 54.3305 / 60, 2152 * ft, 18},
                    {3, 46 + 36.1306 / 60, 7 + 54.3341 / 60, 2153 * ft, 19}}, 1e-9);
    EXPECT_EQ(p.startUtc, "2024-07-14T10:00:00Z");
    const std::string base = "B1015004930000S00500000WA0012000150";
    const struct {
        const char* what;
        std::string records;
        double lat, lon;
    } cases[] = {
        {"the format's own example: two digits of LAD, no LOD", "I013637LAD\nB1526594446200N00547906EA013770137247\n",
         44 + 46.20047 / 60, 5 + 47.906 / 60},
        {"after FXA, SIU and ENL, south and west", "I053638FXA3940SIU4143ENL4444LAD4545LOD\n" + base + "0350901237\n",
         -(49 + 30.0003 / 60), -(5 + 0.0007 / 60)},
        {"bytes past 99 in three digits", "I033638FXA39100XYZ101102LAD\n" + base + "035" + std::string(62, 'x') + "25\n",
         -(49 + 30.00025 / 60), -5},
        {"a fix too short to hold them", "I023636LAD3737LOD\n" + base + "\n", -49.5, -5},
    };
    for (const auto& c : cases) {
        const FlightPath fix = parsePathIgc("AXXX001\nHFDTE010624\n" + c.records, "t.igc", {});
        EXPECT_TRUE(fix.diagnostics.empty()) << c.what << ": " << listing(fix)[0];
        ASSERT_EQ(fix.steps.size(), 1u) << c.what;
        EXPECT_NEAR(fix.steps[0].user.lat, c.lat, 1e-12) << c.what;
        EXPECT_NEAR(fix.steps[0].user.lon, c.lon, 1e-12) << c.what;
    }
    const struct {
        const char* records;
        const char* message;
    } bad[] = {
        {"IX13636LAD\n", "t.igc:3:2: error: the I record begins with the number of extensions, two digits"},
        {"I0136LAD\n", "t.igc:3:4: error: bad extension '36LAD' in the I record: an extension is its first and last byte and a three-letter "
                       "code, as in I023636LAD3737LOD"},
        {"I023636LAD37\n", "t.igc:3:11: error: bad extension '37' in the I record: an extension is its first and last byte and a "
                           "three-letter code, as in I023636LAD3737LOD"},
        {"I012021LAD\n", "t.igc:3:4: error: the extension LAD at bytes 20 to 21 is within the fix's own 35 bytes of the B record"},
        {"I013736LAD\n", "t.igc:3:4: error: the extension LAD at bytes 37 to 36 ends before it begins"},
        {"I023636LAD3737LOD\nB1015004930000N00500000WA0012000150 7\n",
         "t.igc:4:36: error: bad LAD ' ': more digits of the minutes of latitude, as the I record at line 3 puts there"},
        {"I023636LAD3737LOD\nB1015004930000N00500000WA00120001507-\n",
         "t.igc:4:37: error: bad LOD '-': more digits of the minutes of longitude, as the I record at line 3 puts there"},
    };
    for (const auto& c : bad) {
        const FlightPath refused = parsePathIgc(std::string("AXXX001\nHFDTE010624\n") + c.records + base + "\n", "t.igc", {});
        ASSERT_FALSE(refused.diagnostics.empty()) << c.records;
        EXPECT_EQ(refused.diagnostics[0].str(), c.message);
    }
}

TEST(PathIgc, ReportsBadRecords) {
    const std::string head = "AXXX001\nHFDTE010624\n";
    const struct {
        const char* record;
        const char* message;
    } cases[] = {
        {"B101500493000", "t.igc:3:14: error: a B record has at least 35 characters (time, latitude, longitude, validity and two altitudes); this one has 13"},
        {"B1075004930000N00500000WA0012000150", "t.igc:3:2: error: bad time '107500': a B record begins with HHMMSS, UTC"},
        {"B1015004961000N00500000WA0012000150", "t.igc:3:8: error: bad latitude '4961000N': DDMMmmm and N or S"},
        {"B1015004930000N00500000XA0012000150", "t.igc:3:16: error: bad longitude '00500000X': DDDMMmmm and E or W"},
        {"B1015004930000N00500000WX0012000150", "t.igc:3:25: error: bad fix validity 'X': A (3D) or V (2D or none)"},
        {"B1015004930000N00500000WA00-2000150", "t.igc:3:26: error: bad pressure altitude '00-20'"},
        {"B1015004930000N40500000WA0012000150", "t.igc:3:16: error: longitude is outside -180..180"},
        {"B1015009130000S00500000WA0012000150", "t.igc:3:8: error: latitude is outside -90..90"},
    };
    for (const auto& c : cases) {
        const FlightPath p = parsePathIgc(head + c.record + "\n", "t.igc", {});
        ASSERT_FALSE(p.diagnostics.empty()) << c.record;
        EXPECT_EQ(p.diagnostics[0].str(), c.message);
    }
    // Negative altitudes are written with a '-'; no HFDTE is a note, not a fault.
    const FlightPath low = parsePathIgc("AXXX\nB1015004930000S00500000EA-0012-0010\n", "t.igc", {});
    ASSERT_EQ(low.steps.size(), 1u);
    EXPECT_DOUBLE_EQ(low.steps[0].user.altFt, -10 / 0.3048);
    EXPECT_DOUBLE_EQ(low.steps[0].user.lat, -49.5);
    EXPECT_DOUBLE_EQ(low.steps[0].user.lon, 5);
    EXPECT_EQ(listing(low), (std::vector<std::string>{"t.igc:2:1: note: no HFDTE record gives the day; the times are counted from the first fix all the same [no-date]"}));
    EXPECT_EQ(listing(parsePathIgc(head, "t.igc", {})), (std::vector<std::string>{"t.igc:2:1: error: no B record (fix) in the file"}));
}

}  // namespace
}  // namespace zp
