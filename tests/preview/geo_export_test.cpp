// The GeoJSON and KML exports: read back with a JSON parser and with the XML reader, their
// coordinates checked against the scenery and the run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "geo_export.h"
#include "module_run.h"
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
    const std::string text = geoJsonExport(m.run, scenery, host(), {"title", "p.csv", "2024-06-01T10:00:00Z"});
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
    const XmlDocument doc = parseXml(kmlExport(m.run, scenery, host(), {"a <title> & more", "p.csv", ""}));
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

}  // namespace
}  // namespace zp
