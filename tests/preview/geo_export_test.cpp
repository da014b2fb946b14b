// The GeoJSON and KML exports: read back with a JSON parser and with the XML reader, their
// coordinates checked against the scenery and the run, and against figures worked by hand
// where a range or the path crosses the antimeridian or a range holds a pole.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "geo_export.h"
#include "module_run.h"
#include "path_csv.h"
#include "xml_reader.h"

namespace zp {
namespace {

// Two places of one object 4700 ft apart with ranges of 0.25 nm, a pass through the first
// range only, and a third entry whose sound name is not UTF-8.
const char* const kScenery =
    "object wobj @snd\n  dist 0.25\n  num_ 3\n"
    "  arry \"50.0,-5.0,30=bell.wav\" \"50.0,-4.98,15=horn.wav\" \"50.01,-5.0=\xff\xfe.wav\"\nend\n";

FlightPath pass() {
    return parsePathCsv("time_s,lat,lon,alt_ft\n0,50.0,-5.01,200\n10,50.0,-5.0,200\n20,50.0,-4.995,200\n30,50.0,-4.99,200\n", "p.csv");
}

double signedArea(const nlohmann::json& ring, double lat0) {
    double area = 0;
    const double c = std::cos(lat0 * 3.14159265358979323846 / 180);
    for (size_t i = 0; i + 1 < ring.size(); ++i)
        area += ring[i][0].get<double>() * c * ring[i + 1][1].get<double>() - ring[i + 1][0].get<double>() * c * ring[i][1].get<double>();
    return area / 2;
}

TEST(GeoJsonExport, HoldsPlacesRangesPathAndStretchesWhereTheSceneryPutsThem) {
    const Scenery scenery = sceneryOf(kScenery);
    const FlightPath path = pass();
    const ModuleRun m = runModule(scenery, path);
    const std::string text = geoJsonOf(m.run, scenery, host(), {"title", "p.csv", "2024-06-01T10:00:00Z"});
    const nlohmann::json doc = nlohmann::json::parse(text);
    ASSERT_EQ(doc["type"], "FeatureCollection");
    std::vector<nlohmann::json> places, ranges, lines, stretches;
    for (const auto& f : doc["features"]) {
        const std::string kind = f["properties"]["kind"];
        (kind == "place" ? places : kind == "range" ? ranges : kind == "path" ? lines : stretches).push_back(f);
    }
    ASSERT_EQ(places.size(), 3u);
    ASSERT_EQ(ranges.size(), 3u);
    for (size_t p = 0; p < 3; ++p) {
        const GeoPoint& at = scenery.entries[p].place;
        // Longitude first.
        EXPECT_EQ(places[p]["geometry"]["coordinates"], nlohmann::json::array({at.lon, at.lat}));
        EXPECT_EQ(places[p]["properties"]["line"], 4);
        const auto& ring = ranges[p]["geometry"]["coordinates"][0];
        ASSERT_EQ(ring.size(), static_cast<size_t>(kRangeVertices + 1));
        EXPECT_EQ(ring.front(), ring.back());
        EXPECT_GT(signedArea(ring, at.lat), 0) << "clockwise";
        for (const auto& v : ring)
            EXPECT_NEAR(groundDistanceFt(at, {v[1].get<double>(), v[0].get<double>(), 0}), 0.25f * 6076.0, 0.05);
    }
    // The bell's sound is the one loaded: the horn's place, never in range, was heard as nothing.
    EXPECT_EQ(places[0]["properties"]["heard"], nlohmann::json::array({"bell.wav"}));
    EXPECT_EQ(places[1]["properties"]["heard"], nlohmann::json::array());
    EXPECT_EQ(places[2]["properties"]["sound"], "\xEF\xBF\xBD\xEF\xBF\xBD.wav");  // replaced, not thrown
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["geometry"]["coordinates"].size(), 4u);
    EXPECT_EQ(lines[0]["properties"]["start"], "2024-06-01T10:00:00Z");
    // In range at 10 s and 20 s (1519 ft is more than 0.005 degree of longitude, 1172 ft):
    // one stretch, from the step before it.
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_EQ(stretches[0]["properties"]["from_s"], 10.0);
    EXPECT_EQ(stretches[0]["properties"]["to_s"], 20.0);
    EXPECT_EQ(stretches[0]["properties"]["places"], nlohmann::json::array({1}));
    EXPECT_EQ(stretches[0]["geometry"]["coordinates"].size(), 3u);
}

TEST(KmlExport, IsWellFormedKml22WithTheSameCoordinates) {
    const Scenery scenery = sceneryOf(kScenery);
    const ModuleRun m = runModule(scenery, pass());
    const XmlDocument doc = parseXml(kmlOf(m.run, scenery, host(), {"a <title> & more", "p.csv", ""}));
    ASSERT_TRUE(doc.ok) << doc.errorPos.line << ":" << doc.errorPos.column << ": " << doc.error;
    EXPECT_EQ(doc.nsOf(doc.root()), "http://www.opengis.net/kml/2.2");
    std::vector<std::string> points, rings, lines;
    for (const XmlElement& e : doc.elements) {
        if (e.name != "coordinates") continue;
        const XmlElement* parent = nullptr;
        for (const XmlElement& p : doc.elements)
            for (size_t c : p.children)
                if (&doc.elements[c] == &e) parent = &p;
        ASSERT_NE(parent, nullptr);
        (parent->name == "Point" ? points : parent->name == "LinearRing" ? rings : lines).push_back(e.text);
    }
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1], "-4.9800000,50.0000000,4.57");
    ASSERT_EQ(rings.size(), 3u);
    size_t blanks = 0;
    for (char c : rings[0]) blanks += c == ' ';
    EXPECT_EQ(blanks, static_cast<size_t>(kRangeVertices));
    ASSERT_EQ(lines.size(), 2u);  // the path and the one stretch in range
    EXPECT_EQ(lines[0].substr(0, lines[0].find(' ')), "-5.0100000,50.0000000,60.96");
}

// The field type a GIS makes of a property: a list by its members; an empty list or a null
// fits any.
std::string fieldType(const nlohmann::json& v) {
    if (v.is_array()) {
        std::set<std::string> members;
        for (const auto& m : v) members.insert(fieldType(m));
        members.erase("");
        return members.empty() ? "" : members.size() == 1 ? *members.begin() + " list" : "mixed list";
    }
    if (v.is_number_float()) return "real";
    if (v.is_number()) return "integer";
    return v.is_null() ? "" : v.type_name();
}

TEST(GeoJsonExport, GivesEachPropertyNameOneTypeInEveryFeature) {
    const Scenery scenery = sceneryOf(kScenery);
    const ModuleRun m = runModule(scenery, pass());
    const nlohmann::json doc = nlohmann::json::parse(geoJsonOf(m.run, scenery, host(), {"title", "p.csv", "2024-06-01T10:00:00Z"}));
    std::map<std::string, std::set<std::string>> types;
    std::set<std::string> kinds;
    for (const auto& f : doc["features"]) {
        kinds.insert(f["properties"]["kind"].get<std::string>());
        for (const auto& [name, value] : f["properties"].items())
            if (const std::string t = fieldType(value); !t.empty()) types[name].insert(t);
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"place", "range", "path", "in range"}));
    for (const auto& [name, seen] : types) EXPECT_EQ(seen.size(), 1u) << name << ": " << nlohmann::json(seen).dump();
    EXPECT_EQ(types["alt_ft"], std::set<std::string>{"real"});  // the places'
    EXPECT_EQ(types["steps_alt_ft"], std::set<std::string>{"real list"});
    EXPECT_EQ(types["heard"], std::set<std::string>{"string list"});
    for (const auto& f : doc["features"])
        if (f["properties"]["kind"] == "path") {
            EXPECT_EQ(f["properties"]["steps_alt_ft"], nlohmann::json::array({200.0, 200.0, 200.0, 200.0}));
        }
}

std::vector<nlohmann::json> featuresOf(const std::string& geoJson, const std::string& kind) {
    std::vector<nlohmann::json> out;
    const nlohmann::json doc = nlohmann::json::parse(geoJson);
    for (const auto& f : doc["features"])
        if (f["properties"]["kind"] == kind) out.push_back(f);
    return out;
}

// Every ring closed, counter-clockwise, within -180..180; the positions on the antimeridian
// (lon exactly +-180) apart, every other at the range from the place.
std::vector<nlohmann::json> checkedRing(const nlohmann::json& ring, const GeoPoint& place, double rangeFt) {
    std::vector<nlohmann::json> onMeridian;
    EXPECT_EQ(ring.front(), ring.back());
    EXPECT_GT(signedArea(ring, 0), 0) << "clockwise";
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const double lon = ring[i][0], lat = ring[i][1];
        EXPECT_LE(std::abs(lon), 180.0);
        if (std::abs(lon) == 180 || std::abs(lat) == 90) onMeridian.push_back(ring[i]);
        else
            EXPECT_NEAR(groundDistanceFt(place, {lat, lon, 0}), rangeFt, 0.05) << lon << "," << lat;
    }
    return onMeridian;
}

TEST(GeoJsonExport, CutsARangeAcrossTheAntimeridianInTwo) {
    const Scenery scenery = sceneryOf("object wobj @snd\n  dist 0.25\n  num_ 1\n  arry \"0.0,179.999=bell.wav\"\nend\n");
    const ModuleRun m = runModule(scenery, parsePathCsv("time_s,lat,lon,alt_ft\n0,1,179,0\n10,1,179.5,0\n", "p.csv"));
    const std::vector<nlohmann::json> ranges = featuresOf(geoJsonOf(m.run, scenery, host(), {"t", "p.csv", ""}), "range");
    ASSERT_EQ(ranges.size(), 1u);
    ASSERT_EQ(ranges[0]["geometry"]["type"], "MultiPolygon");
    const auto& polygons = ranges[0]["geometry"]["coordinates"];
    ASSERT_EQ(polygons.size(), 2u);
    // 1519 ft is d = 1519 / 20,902,259.8 ft = 0.0041638 degrees of arc; the circle meets the
    // meridian 0.001 degrees east of the place at latitude +-sqrt(d^2 - 0.001^2) = +-0.0040419
    // (to the first order, at the equator), a 360-gon's side there a hair inside it.
    const GeoPoint place = scenery.entries[0].place;
    const auto east = checkedRing(polygons[0][0], place, 1519), west = checkedRing(polygons[1][0], place, 1519);
    ASSERT_EQ(east.size(), 2u);
    ASSERT_EQ(west.size(), 2u);
    std::set<double> eastLats, westLats;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(east[i][0], 180.0);
        EXPECT_EQ(west[i][0], -180.0);
        EXPECT_NEAR(std::abs(east[i][1].get<double>()), 0.0040419, 3e-7);
        eastLats.insert(east[i][1].get<double>());
        westLats.insert(west[i][1].get<double>());
    }
    EXPECT_EQ(eastLats, westLats);  // the two parts meet
    for (const auto& v : polygons[0][0]) EXPECT_GE(v[0].get<double>(), 179.99);  // the place's part first
    for (const auto& v : polygons[1][0]) EXPECT_LE(v[0].get<double>(), -179.99);
    // Each vertex of the circle in one part or the other, once, beside the cuts and closings.
    EXPECT_EQ(polygons[0][0].size() + polygons[1][0].size() - 2 - 4, static_cast<size_t>(kRangeVertices));

    const XmlDocument kml = parseXml(kmlOf(m.run, scenery, host(), {"t", "p.csv", ""}));
    ASSERT_TRUE(kml.ok);
    size_t multi = 0, rings = 0;
    for (const XmlElement& e : kml.elements) {
        multi += e.name == "MultiGeometry";
        rings += e.name == "LinearRing";
    }
    EXPECT_EQ(multi, 1u);
    EXPECT_EQ(rings, 2u);
}

TEST(GeoJsonExport, ClosesARangeRoundAPoleAlongTheAntimeridianAndThePole) {
    // A place 0.001 degrees from the pole with a range of 6076 ft, d = 0.0166551 degrees: the
    // circle crosses the antimeridian beyond the pole, 90.001 - 0.0166551 degrees from the
    // equator.
    struct Case {
        const char* place;
        double pole, cut;
    };
    for (const Case& c : {Case{"89.999,0", 90, 89.9843449}, Case{"-89.999,0", -90, -89.9843449}}) {
        const Scenery scenery = sceneryOf(std::string("object wobj @snd\n  dist 1\n  num_ 1\n  arry \"") + c.place + "=bell.wav\"\nend\n");
        const ModuleRun m = runModule(scenery, parsePathCsv("time_s,lat,lon,alt_ft\n0,0,0,0\n10,0,1,0\n", "p.csv"));
        const std::vector<nlohmann::json> ranges = featuresOf(geoJsonOf(m.run, scenery, host(), {"t", "p.csv", ""}), "range");
        ASSERT_EQ(ranges.size(), 1u);
        ASSERT_EQ(ranges[0]["geometry"]["type"], "Polygon") << c.place;
        const auto& ring = ranges[0]["geometry"]["coordinates"][0];
        const std::vector<nlohmann::json> edge = checkedRing(ring, scenery.entries[0].place, 6076);
        std::set<std::vector<double>> corners;
        for (const auto& v : edge) corners.insert({v[0].get<double>(), v[1].get<double>()});
        EXPECT_EQ(corners.size(), 4u) << c.place;
        EXPECT_TRUE(corners.contains({180, c.pole}) && corners.contains({-180, c.pole})) << c.place;
        for (const auto& v : edge)
            if (std::abs(v[1].get<double>()) != 90) {
                EXPECT_NEAR(v[1].get<double>(), c.cut, 1e-7) << c.place;
            }
    }
}

// Steps 10 s apart from 179.8 E over the antimeridian to 179.7 W and on: the step from 179.8
// to 180.3 (unwrapped) crosses at 0.2 / 0.5 of it, so at latitude 50 + 0.4 x 0.5 = 50.2,
// 1000 + 0.4 x 1000 = 1400 ft (426.72 m) and 4 s on, 10:08:51.8Z.
const char* const kOverTheDateLine =
    "time,lat,lon,alt_ft\n"
    "2024-06-01T10:08:47.8Z,50.0,179.8,1000\n2024-06-01T10:08:57.8Z,50.5,-179.7,2000\n2024-06-01T10:09:07.8Z,51.0,-179.2,2000\n";

TEST(GeoJsonExport, CutsThePathAndAStretchAtTheAntimeridianAndKeepsTheStartsFraction) {
    const Scenery scenery = sceneryOf("object wobj @snd\n  dist 0.25\n  num_ 1\n  arry \"50.5,-179.7,2000=bell.wav\"\nend\n");
    const FlightPath path = parsePathCsv(kOverTheDateLine, "p.csv");
    ASSERT_EQ(path.startUtc, "2024-06-01T10:08:47.800Z");
    const ModuleRun m = runModule(scenery, path);
    const std::string text = geoJsonOf(m.run, scenery, host(), {"t", "p.csv", path.startUtc, true});
    const std::vector<nlohmann::json> lines = featuresOf(text, "path"), stretches = featuresOf(text, "in range");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["properties"]["start"], "2024-06-01T10:08:47.800Z");
    EXPECT_EQ(lines[0]["properties"]["time_s"], nlohmann::json::array({0.0, 10.0, 20.0}));
    ASSERT_EQ(lines[0]["geometry"]["type"], "MultiLineString");
    const auto& parts = lines[0]["geometry"]["coordinates"];
    ASSERT_EQ(parts.size(), 2u);
    ASSERT_EQ(parts[0].size(), 2u);
    ASSERT_EQ(parts[1].size(), 3u);
    EXPECT_EQ(parts[0][0], nlohmann::json::array({179.8, 50.0}));
    EXPECT_EQ(parts[0][1], nlohmann::json::array({180.0, 50.2}));
    EXPECT_EQ(parts[1][0], nlohmann::json::array({-180.0, 50.2}));
    EXPECT_EQ(parts[1][1], nlohmann::json::array({-179.7, 50.5}));
    EXPECT_EQ(parts[1][2], nlohmann::json::array({-179.2, 51.0}));
    // In range at the second step only: the stretch from the first, over the line as well.
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_EQ(stretches[0]["geometry"]["type"], "MultiLineString");
    EXPECT_EQ(stretches[0]["geometry"]["coordinates"][0], parts[0]);
    EXPECT_EQ(stretches[0]["geometry"]["coordinates"][1], nlohmann::json::array({parts[1][0], parts[1][1]}));
}

TEST(GeoJsonExport, CutsALineWhereAStepCrossesTheAntimeridianOnly) {
    struct Case {
        const char* rows;  // lat,lon a row, 10 s apart
        const char* geometry;
    };
    const Case cases[] = {
        // Halfway, eastwards: latitude 10.5.
        {"10,179.9 11,-179.9", R"({"type":"MultiLineString","coordinates":[[[179.9,10.0],[180.0,10.5]],[[-180.0,10.5],[-179.9,11.0]]]})"},
        // Westwards, 0.1 of the 0.5 degrees to -180: latitude 10 + 0.2 x 2 = 10.4.
        {"10,-179.9 12,179.6", R"({"type":"MultiLineString","coordinates":[[[-179.9,10.0],[-180.0,10.4]],[[180.0,10.4],[179.6,12.0]]]})"},
        // A step on the antimeridian ends the first part; no part of one position.
        {"10,179 10,180 10,-179", R"({"type":"MultiLineString","coordinates":[[[179.0,10.0],[180.0,10.0]],[[-180.0,10.0],[-179.0,10.0]]]})"},
        // 179 degrees east or west is no crossing.
        {"10,-89.5 10,89.5 11,179.5", R"({"type":"LineString","coordinates":[[-89.5,10.0],[89.5,10.0],[179.5,11.0]]})"},
    };
    const Scenery scenery = sceneryOf("object wobj @snd\n  dist 0.25\n  num_ 1\n  arry \"-40,0=bell.wav\"\nend\n");
    for (const Case& c : cases) {
        std::string csv = "time_s,lat,lon,alt_ft\n";
        int t = 0;
        for (std::string_view rows = c.rows; !rows.empty();) {
            const size_t blank = std::min(rows.find(' '), rows.size());
            csv += std::to_string(t) + "," + std::string(rows.substr(0, blank)) + ",0\n";
            t += 10;
            rows.remove_prefix(std::min(blank + 1, rows.size()));
        }
        const ModuleRun m = runModule(scenery, parsePathCsv(csv, "p.csv"));
        const std::vector<nlohmann::json> lines = featuresOf(geoJsonOf(m.run, scenery, host(), {"t", "p.csv", ""}), "path");
        ASSERT_EQ(lines.size(), 1u) << c.rows;
        EXPECT_EQ(lines[0]["geometry"], nlohmann::json::parse(c.geometry)) << c.rows;
    }
}

// The text of every element of the name in document order.
std::vector<std::string> texts(const XmlDocument& doc, const std::string& name) {
    std::vector<std::string> out;
    for (const XmlElement& e : doc.elements)
        if (e.name == name) out.push_back(e.text);
    return out;
}

size_t count(const XmlDocument& doc, const std::string& name) { return texts(doc, name).size(); }

TEST(KmlExport, GivesATimedPathItsTimesInGxTracksCutAtTheAntimeridian) {
    const Scenery scenery = sceneryOf("object wobj @snd\n  dist 0.25\n  num_ 1\n  arry \"50.5,-179.7,2000=bell.wav\"\nend\n");
    const FlightPath path = parsePathCsv(kOverTheDateLine, "p.csv");
    const ModuleRun m = runModule(scenery, path);
    const XmlDocument doc = parseXml(kmlOf(m.run, scenery, host(), {"t", "p.csv", path.startUtc, true}));
    ASSERT_TRUE(doc.ok) << doc.errorPos.line << ":" << doc.errorPos.column << ": " << doc.error;
    EXPECT_EQ(count(doc, "MultiTrack"), 1u);
    ASSERT_EQ(count(doc, "Track"), 2u);
    for (const XmlElement& e : doc.elements)
        if (e.name == "Track" || e.name == "coord") {
            EXPECT_EQ(doc.nsOf(e), "http://www.google.com/kml/ext/2.2");
        }
    EXPECT_EQ(texts(doc, "when"), (std::vector<std::string>{"2024-06-01T10:08:47.800Z", "2024-06-01T10:08:51.800Z", "2024-06-01T10:08:51.800Z",
                                                            "2024-06-01T10:08:57.800Z", "2024-06-01T10:09:07.800Z"}));
    EXPECT_EQ(texts(doc, "coord"), (std::vector<std::string>{"179.8000000 50.0000000 304.80", "180.0000000 50.2000000 426.72",
                                                             "-180.0000000 50.2000000 426.72", "-179.7000000 50.5000000 609.60",
                                                             "-179.2000000 51.0000000 609.60"}));
    // The stretch in range has no clock of its own: lines, cut as well.
    EXPECT_EQ(count(doc, "MultiGeometry"), 1u);
    EXPECT_EQ(count(doc, "LineString"), 2u);

    // Steps timed by the distance (--speed), or a file without a clock: lines without times.
    for (const ExportInfo& info : {ExportInfo{"t", "p.csv", path.startUtc, false}, ExportInfo{"t", "p.csv", "", true}}) {
        const XmlDocument untimed = parseXml(kmlOf(m.run, scenery, host(), info));
        ASSERT_TRUE(untimed.ok);
        EXPECT_EQ(count(untimed, "Track") + count(untimed, "when"), 0u);
        EXPECT_EQ(count(untimed, "MultiGeometry"), 2u);
        EXPECT_EQ(texts(untimed, "coordinates")[2], "179.8000000,50.0000000,304.80 180.0000000,50.2000000,426.72");
    }
}

}  // namespace
}  // namespace zp
