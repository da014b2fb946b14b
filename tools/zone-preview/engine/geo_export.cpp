#include "geo_export.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "numbers.h"
#include "svg.h"

namespace zp {

namespace {

using Json = nlohmann::ordered_json;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadPerDeg = kPi / 180.0;

bool mapped(const SceneryEntry& e) { return e.hasPlace && std::isfinite(e.place.lat) && std::isfinite(e.place.lon); }

double rangeFt(const SceneryObject& o) {
    const double feet = o.hasRange ? static_cast<double>(o.rangeNm) * kPluginFeetPerNm : 0;
    return std::isfinite(feet) && feet > 0 ? feet : 0;
}

// 1e-7 degrees is a centimetre: finer digits say nothing.
double rounded(double degrees) { return std::round(degrees * 1e7) / 1e7; }

struct LonLat {
    double lon, lat;
};

// The circle of a ground distance around a place on the mean sphere, counter-clockwise
// from north, closed: kRangeVertices + 1 positions, the last the first again.
std::vector<LonLat> rangeRing(const GeoPoint& centre, double feet) {
    const double d = feet / kEarthMeanRadiusFt;
    const double lat1 = centre.lat * kRadPerDeg, lon1 = centre.lon * kRadPerDeg;
    std::vector<LonLat> ring;
    for (int i = 0; i < kRangeVertices; ++i) {
        const double bearing = -2 * kPi * i / kRangeVertices;
        const double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(bearing));
        const double lon2 =
            lon1 + std::atan2(std::sin(bearing) * std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * std::sin(lat2));
        ring.push_back({rounded(std::remainder(lon2 / kRadPerDeg, 360.0)), rounded(lat2 / kRadPerDeg)});
    }
    ring.push_back(ring.front());
    return ring;
}

// The sounds a place was heard as: the files behind the handles its volume calls drove.
std::vector<std::string> heardAs(const RunResult& run, const PreviewHost& host, size_t p) {
    std::vector<std::string> names;
    for (SoundHandle h : run.placeSounds[p])
        names.push_back(h >= 1 && h <= host.sounds().size() ? host.sounds()[h - 1].name : "no sound (handle " + std::to_string(h) + ")");
    return names;
}

struct Stretch {
    size_t first, last;  // steps, inclusive; the line begins at first - 1 when there is one
    std::vector<size_t> places;
};

std::vector<Stretch> stretchesInRange(const RunResult& run) {
    std::vector<Stretch> out;
    const size_t P = run.places;
    for (size_t k = 0; k < run.steps; ++k) {
        std::vector<size_t> in;
        for (size_t p = 0; p < P; ++p)
            if (run.inRange[k * P + p]) in.push_back(p);
        if (in.empty()) continue;
        if (out.empty() || out.back().last + 1 != k) out.push_back({k, k, {}});
        out.back().last = k;
        for (size_t p : in)
            if (std::find(out.back().places.begin(), out.back().places.end(), p) == out.back().places.end()) out.back().places.push_back(p);
    }
    for (Stretch& s : out) std::sort(s.places.begin(), s.places.end());
    return out;
}

std::vector<size_t> stretchSteps(const Stretch& s) {
    std::vector<size_t> steps;
    for (size_t k = s.first > 0 ? s.first - 1 : 0; k <= s.last; ++k) steps.push_back(k);
    return steps;
}

Json numbers(const std::vector<size_t>& places) {
    Json list = Json::array();
    for (size_t p : places) list.push_back(p + 1);
    return list;
}

}  // namespace

std::string geoJsonExport(const RunResult& run, const Scenery& scenery, const PreviewHost& host, const ExportInfo& info) {
    std::vector<Json> features;
    const auto feature = [&](Json properties, Json geometry) {
        Json f;
        f["type"] = "Feature";
        f["properties"] = std::move(properties);
        f["geometry"] = std::move(geometry);
        features.push_back(std::move(f));
    };
    for (size_t p = 0; p < scenery.entries.size(); ++p) {
        const SceneryEntry& e = scenery.entries[p];
        if (!mapped(e)) continue;
        const Json heard = heardAs(run, host, p);
        feature({{"kind", "place"}, {"place", p + 1}, {"object", e.object + 1}, {"entry", e.indexInObject + 1}, {"file", scenery.file},
                 {"line", e.pos.line}, {"sound", soundLabel(e)}, {"heard", heard}, {"alt_ft", e.place.altFt}},
                {{"type", "Point"}, {"coordinates", {e.place.lon, e.place.lat}}});
    }
    for (size_t p = 0; p < scenery.entries.size(); ++p) {
        const SceneryEntry& e = scenery.entries[p];
        const SceneryObject& o = scenery.objects[static_cast<size_t>(e.object)];
        const double feet = rangeFt(o);
        if (!mapped(e) || !(feet > 0)) continue;
        Json ring = Json::array();
        for (const LonLat& v : rangeRing(e.place, feet)) ring.push_back({v.lon, v.lat});
        feature({{"kind", "range"}, {"place", p + 1}, {"object", e.object + 1}, {"range_nm", static_cast<double>(o.rangeNm)}, {"range_ft", feet}},
                {{"type", "Polygon"}, {"coordinates", Json::array({std::move(ring)})}});
    }
    if (run.steps > 0) {
        Json line = Json::array(), times = Json::array(), alts = Json::array();
        for (size_t k = 0; k < run.steps; ++k) {
            line.push_back({run.user[k].lon, run.user[k].lat});
            times.push_back(run.time[k]);
            alts.push_back(run.user[k].altFt);
        }
        Json properties = {{"kind", "path"}, {"file", info.pathFile.empty() ? "straight pass" : info.pathFile}, {"steps", run.steps}};
        if (!info.startUtc.empty()) properties["start"] = info.startUtc;
        properties["time_s"] = std::move(times);
        properties["alt_ft"] = std::move(alts);
        feature(std::move(properties), run.steps == 1 ? Json{{"type", "Point"}, {"coordinates", line[0]}}
                                                      : Json{{"type", "LineString"}, {"coordinates", std::move(line)}});
    }
    for (const Stretch& s : stretchesInRange(run)) {
        Json line = Json::array();
        const std::vector<size_t> steps = stretchSteps(s);
        for (size_t k : steps) line.push_back({run.user[k].lon, run.user[k].lat});
        feature({{"kind", "in range"}, {"from_s", run.time[s.first]}, {"to_s", run.time[s.last]}, {"places", numbers(s.places)}},
                steps.size() == 1 ? Json{{"type", "Point"}, {"coordinates", line[0]}}
                                  : Json{{"type", "LineString"}, {"coordinates", std::move(line)}});
    }
    // One feature a line: a GIS reads it all the same, a person can find one.
    const auto dump = [](const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); };
    std::string out = "{\"type\":\"FeatureCollection\",\"name\":" + dump(info.title) + ",\"features\":[\n";
    for (size_t i = 0; i < features.size(); ++i) out += dump(features[i]) + (i + 1 < features.size() ? ",\n" : "\n");
    out += "]}\n";
    return out;
}

namespace {

// lon,lat[,alt] as KML writes a position.
void appendPosition(std::string& out, double lon, double lat, const double* altM) {
    appendFixed(out, lon, 7);
    out += ',';
    appendFixed(out, lat, 7);
    if (altM) {
        out += ',';
        appendFixed(out, *altM, 2);
    }
}

std::string data(const char* name, const std::string& value) {
    return "<Data name=\"" + std::string(name) + "\"><value>" + svg::esc(value) + "</value></Data>";
}

}  // namespace

std::string kmlExport(const RunResult& run, const Scenery& scenery, const PreviewHost& host, const ExportInfo& info) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n";
    s += "<name>" + svg::esc(info.title) + "</name>\n";
    // Colours are aabbggrr.
    s += "<Style id=\"place\"><IconStyle><color>ff0000ff</color><scale>0.8</scale></IconStyle></Style>\n"
         "<Style id=\"range\"><LineStyle><color>ff0000ff</color><width>1.5</width></LineStyle><PolyStyle><color>200000ff</color></PolyStyle></Style>\n"
         "<Style id=\"path\"><LineStyle><color>ff9e9e9e</color><width>2.5</width></LineStyle></Style>\n"
         "<Style id=\"in-range\"><LineStyle><color>ff50981a</color><width>4</width></LineStyle></Style>\n";
    s += "<Folder><name>Places</name>\n";
    for (size_t p = 0; p < scenery.entries.size(); ++p) {
        const SceneryEntry& e = scenery.entries[p];
        if (!mapped(e)) continue;
        std::string heard;
        for (const std::string& name : heardAs(run, host, p)) heard += (heard.empty() ? "" : ", ") + name;
        s += "<Placemark><name>" + std::to_string(p + 1) + " " + svg::esc(soundLabel(e)) + "</name><styleUrl>#place</styleUrl><ExtendedData>";
        s += data("place", std::to_string(p + 1)) + data("object", std::to_string(e.object + 1)) +
             data("entry", std::to_string(e.indexInObject + 1)) + data("file", scenery.file) + data("line", std::to_string(e.pos.line)) +
             data("sound", soundLabel(e)) + data("heard", heard.empty() ? "never" : heard) + data("alt_ft", fixed(e.place.altFt, 1));
        s += "</ExtendedData><Point><coordinates>";
        const double altM = e.place.altFt * kMetresPerFoot;
        appendPosition(s, e.place.lon, e.place.lat, &altM);
        s += "</coordinates></Point></Placemark>\n";
    }
    s += "</Folder>\n<Folder><name>Ranges</name>\n";
    for (size_t p = 0; p < scenery.entries.size(); ++p) {
        const SceneryEntry& e = scenery.entries[p];
        const SceneryObject& o = scenery.objects[static_cast<size_t>(e.object)];
        const double feet = rangeFt(o);
        if (!mapped(e) || !(feet > 0)) continue;
        s += "<Placemark><name>range of place " + std::to_string(p + 1) + ", " + fixed(feet, 0) +
             " ft</name><styleUrl>#range</styleUrl><ExtendedData>" + data("place", std::to_string(p + 1)) +
             data("object", std::to_string(e.object + 1)) + data("range_ft", fixed(feet, 1)) +
             "</ExtendedData><Polygon><outerBoundaryIs><LinearRing><coordinates>";
        bool firstVertex = true;
        for (const LonLat& v : rangeRing(e.place, feet)) {
            if (!firstVertex) s += ' ';
            firstVertex = false;
            appendPosition(s, v.lon, v.lat, nullptr);
        }
        s += "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>\n";
    }
    s += "</Folder>\n<Folder><name>Path</name>\n";
    const auto line = [&](const std::vector<size_t>& steps) {
        std::string coordinates;
        for (size_t i = 0; i < steps.size(); ++i) {
            if (i) coordinates += ' ';
            const double altM = run.user[steps[i]].altFt * kMetresPerFoot;
            appendPosition(coordinates, run.user[steps[i]].lon, run.user[steps[i]].lat, &altM);
        }
        return (steps.size() == 1 ? "<Point><altitudeMode>absolute</altitudeMode><coordinates>"
                                  : "<LineString><altitudeMode>absolute</altitudeMode><coordinates>") +
               coordinates + (steps.size() == 1 ? "</coordinates></Point>" : "</coordinates></LineString>");
    };
    if (run.steps > 0) {
        std::vector<size_t> all(run.steps);
        for (size_t k = 0; k < run.steps; ++k) all[k] = k;
        s += "<Placemark><name>path, " + std::to_string(run.steps) + " steps</name><styleUrl>#path</styleUrl><ExtendedData>" +
             data("file", info.pathFile.empty() ? "straight pass" : info.pathFile) +
             (info.startUtc.empty() ? std::string() : data("start", info.startUtc)) + "</ExtendedData>" + line(all) + "</Placemark>\n";
    }
    for (const Stretch& st : stretchesInRange(run)) {
        std::string places;
        for (size_t p : st.places) places += (places.empty() ? "" : ", ") + std::to_string(p + 1);
        s += "<Placemark><name>in range, " + fixed(run.time[st.first], 2) + " to " + fixed(run.time[st.last], 2) +
             " s</name><styleUrl>#in-range</styleUrl><ExtendedData>" + data("places", places) + "</ExtendedData>" +
             line(stretchSteps(st)) + "</Placemark>\n";
    }
    s += "</Folder>\n</Document>\n</kml>\n";
    return s;
}

}  // namespace zp
