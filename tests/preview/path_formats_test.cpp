// Paths from GPX and IGC files, and the XML reader under the GPX one.
#include <gtest/gtest.h>

#include <cmath>

#include "flight_path.h"
#include "path_gpx.h"
#include "path_igc.h"
#include "xml_reader.h"

namespace zp {
namespace {

std::vector<std::string> listing(const FlightPath& p) {
    std::vector<std::string> found;
    for (const Diagnostic& d : p.diagnostics) found.push_back(d.str());
    return found;
}

struct Step {
    double t, lat, lon, altFt;
    int line;
};

void expectSteps(const FlightPath& p, const std::vector<Step>& want) {
    ASSERT_EQ(p.steps.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(p.steps[i].timeS, want[i].t, 1e-9) << "step " << i;
        EXPECT_NEAR(p.steps[i].user.lat, want[i].lat, 1e-9) << "step " << i;
        EXPECT_NEAR(p.steps[i].user.lon, want[i].lon, 1e-9) << "step " << i;
        EXPECT_NEAR(p.steps[i].user.altFt, want[i].altFt, 1e-9) << "step " << i;
        EXPECT_EQ(p.steps[i].line, want[i].line) << "step " << i;
    }
}

// Prefixed names, CDATA, comments, an entity, both quotes, an extension of another
// namespace, two segments and times with an offset: all in the fixture.
TEST(PathGpx, ReadsTheFirstTrackWithOffsetsAndNamesTheOthers) {
    const FlightPath p = readPath(ZP_FIXTURES "/offset-track.gpx");
    EXPECT_EQ(listing(p), (std::vector<std::string>{
                              ZP_FIXTURES "/offset-track.gpx:7:3: note: the file holds 2 tracks; the first, 1 'Morning <pass>' (line 7), is "
                                          "read; the other is 2 'Evening' (line 22): --track N reads another [several-tracks]"}));
    expectSteps(p, {{0, 50.001, -5.010000, 200, 10}, {2, 50.001, -5.009136, 200, 11}, {4.5, 50.001, -5.008273, 300, 19}});
    EXPECT_EQ(p.startUtc, "2024-06-01T10:00:00Z");
    EXPECT_STREQ(p.pointName, "point");
    const FlightPath second = readPath(ZP_FIXTURES "/offset-track.gpx", {0, 2});
    EXPECT_TRUE(second.diagnostics.empty());
    expectSteps(second, {{0, 50.002, -5.0, 0, 25}, {10, 50.003, -5.0, 0, 26}});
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
                    {5, 49 + 30.5 / 60, -(4 + 59.76 / 60), 175 * ft, 11}});
    EXPECT_EQ(p.startUtc, "2024-12-31T23:59:58Z");
    // With --speed the fixes are timed by their distance, the one out of order kept.
    const FlightPath timed = readPath(ZP_FIXTURES "/glider.igc", {120, 0});
    EXPECT_EQ(timed.steps.size(), 6u);
    EXPECT_EQ(timed.diagnostics.size(), 1u);
    EXPECT_EQ(timed.diagnostics[0].severity, Severity::Warning);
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
