#include "geo_export.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "numbers.h"
#include "path_points.h"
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
    bool operator==(const LonLat&) const = default;
};
using Ring = std::vector<LonLat>;

// A cut through a vertex gives it twice: once is enough.
void addOnce(Ring& ring, const LonLat& v) {
    if (ring.empty() || !(ring.back() == v)) ring.push_back(v);
}

// Where the edge from a to b meets a meridian, straight in longitude and latitude as RFC 7946
// draws an edge.
LonLat crossing(const LonLat& a, const LonLat& b, double lon) {
    const double t = (lon - a.lon) / (b.lon - a.lon);
    return {lon, a.lat + t * (b.lat - a.lat)};
}

// The circle of a ground distance around a place on the mean sphere, counter-clockwise
// from north, closed: kRangeVertices + 1 positions, the last the first again. Longitudes run
// on from the place's without a jump, so past 180 or -180 where the circle crosses the
// antimeridian, and 360 on at the end when it goes round a pole.
Ring unwrappedRing(const GeoPoint& centre, double feet) {
    const double d = feet / kEarthMeanRadiusFt;
    const double lat1 = centre.lat * kRadPerDeg, lon1 = centre.lon * kRadPerDeg;
    Ring ring;
    for (int i = 0; i < kRangeVertices; ++i) {
        const double bearing = -2 * kPi * i / kRangeVertices;
        const double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(bearing));
        const double lon2 =
            lon1 + std::atan2(std::sin(bearing) * std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * std::sin(lat2));
        double lon = lon2 / kRadPerDeg;
        if (i > 0) lon -= 360 * std::round((lon - ring.back().lon) / 360);
        ring.push_back({lon, lat2 / kRadPerDeg});
    }
    const double winding = 360 * std::round((ring.back().lon - ring.front().lon) / 360);
    ring.push_back({ring.front().lon + winding, ring.front().lat});
    return ring;
}

// The part of a closed ring with lo <= lon <= hi, closed (Sutherland-Hodgman, one side and
// then the other): a range's circle meets a meridian at two points at most, so the part is
// one ring.
Ring clipped(Ring ring, double lo, double hi) {
    for (const double edge : {lo, hi}) {
        const auto inside = [&](const LonLat& v) { return edge == lo ? v.lon >= lo : v.lon <= hi; };
        Ring out;
        for (size_t i = 0; i + 1 < ring.size(); ++i) {
            if (inside(ring[i]) != inside(ring[i + 1])) addOnce(out, crossing(ring[i], ring[i + 1], edge));
            if (inside(ring[i + 1])) addOnce(out, ring[i + 1]);
        }
        if (!out.empty() && !(out.back() == out.front())) out.push_back(out.front());
        ring = std::move(out);
    }
    return ring;
}

// A circle round a pole goes once round the earth: cut where it crosses the antimeridian, it
// runs from -180 to 180 (eastwards, round the north pole) or back (round the south pole),
// and the ring closes along the antimeridian and the pole's latitude.
Ring polarRing(const Ring& ring) {
    const double winding = ring.back().lon - ring.front().lon;  // 360 or -360
    const auto strip = [](double lon) { return std::floor((lon + 180) / 360); };
    size_t i = 0;
    while (i + 2 < ring.size() && strip(ring[i].lon) == strip(ring[i + 1].lon)) ++i;
    const double meridian = -180 + 360 * std::max(strip(ring[i].lon), strip(ring[i + 1].lon));
    const LonLat cut = crossing(ring[i], ring[i + 1], meridian);
    const bool east = winding > 0;
    const double shift = (east ? -180 : 180) - meridian;
    Ring out{{cut.lon + shift, cut.lat}};
    for (size_t j = i + 1; j < ring.size(); ++j) addOnce(out, {ring[j].lon + shift, ring[j].lat});
    for (size_t j = 1; j <= i; ++j) addOnce(out, {ring[j].lon + winding + shift, ring[j].lat});
    const double end = east ? 180 : -180, pole = east ? 90 : -90;
    addOnce(out, {end, cut.lat});
    out.push_back({end, pole});
    out.push_back({-end, pole});
    out.push_back(out.front());
    return out;
}

double signedArea(const Ring& ring) {
    double area = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i) area += ring[i].lon * ring[i + 1].lat - ring[i + 1].lon * ring[i].lat;
    return area / 2;
}

Ring roundedRing(Ring ring) {
    for (LonLat& v : ring) v = {rounded(v.lon), rounded(v.lat)};
    return ring;
}

// A range as polygons within -180..180 (RFC 7946 3.1.9): its circle, or, when the circle
// crosses the antimeridian, its parts either side, the place's first; a circle round a pole
// is one polygon that holds the pole.
std::vector<Ring> rangeRings(const GeoPoint& centre, double feet) {
    const Ring ring = unwrappedRing(centre, feet);
    if (std::abs(ring.back().lon - ring.front().lon) > 180) return {roundedRing(polarRing(ring))};
    const auto [west, east] = std::minmax_element(ring.begin(), ring.end(), [](const LonLat& a, const LonLat& b) { return a.lon < b.lon; });
    if (west->lon >= -180 && east->lon <= 180) return {roundedRing(ring)};
    std::vector<Ring> parts;
    for (const int k : {0, 1, -1}) {
        Ring part = clipped(ring, -180 + 360.0 * k, 180 + 360.0 * k);
        for (LonLat& v : part) v.lon -= 360.0 * k;
        part = roundedRing(std::move(part));
        // Beside the place's part, one that only touches the antimeridian is none.
        if (part.size() >= 4 && (k == 0 || signedArea(part) != 0)) parts.push_back(std::move(part));
    }
    return parts;
}

// A step of a line with what a cut interpolates.
struct TrackPoint {
    double lon, lat, altFt, timeS;
    bool operator==(const TrackPoint&) const = default;
};
using Track = std::vector<TrackPoint>;

// A line cut where it crosses the antimeridian (RFC 7946 3.1.9): a step of more than 180
// degrees of longitude goes the short way, across it. The crossing, interpolated straight
// in longitude and latitude (and in altitude and time), its latitude rounded as a range's
// vertices are, ends one part and begins the next; a part of one position (a step on the
// antimeridian) is left out.
std::vector<Track> cutAtAntimeridian(const Track& line) {
    std::vector<Track> parts(1);
    const auto add = [&](const TrackPoint& p) {
        if (parts.back().empty() || !(parts.back().back() == p)) parts.back().push_back(p);
    };
    for (size_t i = 0; i < line.size(); ++i) {
        const double step = i > 0 ? line[i].lon - line[i - 1].lon : 0;
        if (std::abs(step) > 180) {
            const TrackPoint& a = line[i - 1];
            const TrackPoint& b = line[i];
            const double edge = step < 0 ? 180 : -180;  // eastwards over 180 when the longitude falls
            const double t = (edge - a.lon) / (b.lon + 2 * edge - a.lon);
            const double lat = t <= 0 ? a.lat : t >= 1 ? b.lat : rounded(a.lat + t * (b.lat - a.lat));
            TrackPoint c{edge, lat, a.altFt + t * (b.altFt - a.altFt), a.timeS + t * (b.timeS - a.timeS)};
            add(c);
            c.lon = -edge;
            parts.push_back({c});
        }
        add(line[i]);
    }
    std::erase_if(parts, [](const Track& part) { return part.size() < 2; });
    if (parts.empty()) parts.push_back(line);
    return parts;
}

Track trackOf(const RunResult& run, const std::vector<size_t>& steps) {
    Track line;
    for (size_t k : steps) line.push_back({run.user[k].lon, run.user[k].lat, run.user[k].altFt, run.time[k]});
    return line;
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

std::vector<size_t> allSteps(const RunResult& run) {
    std::vector<size_t> steps(run.steps);
    for (size_t k = 0; k < run.steps; ++k) steps[k] = k;
    return steps;
}

Json numbers(const std::vector<size_t>& places) {
    Json list = Json::array();
    for (size_t p : places) list.push_back(p + 1);
    return list;
}

Json polygons(const std::vector<Ring>& rings) {
    Json list = Json::array();
    for (const Ring& ring : rings) {
        Json positions = Json::array();
        for (const LonLat& v : ring) positions.push_back({v.lon, v.lat});
        list.push_back(Json::array({std::move(positions)}));
    }
    if (list.size() == 1) return {{"type", "Polygon"}, {"coordinates", std::move(list[0])}};
    return {{"type", "MultiPolygon"}, {"coordinates", std::move(list)}};
}

// A point for one step, else a line, or lines when it crosses the antimeridian.
Json lines(const Track& line) {
    if (line.size() == 1) return {{"type", "Point"}, {"coordinates", {line[0].lon, line[0].lat}}};
    Json list = Json::array();
    for (const Track& part : cutAtAntimeridian(line)) {
        Json positions = Json::array();
        for (const TrackPoint& p : part) positions.push_back({p.lon, p.lat});
        list.push_back(std::move(positions));
    }
    if (list.size() == 1) return {{"type", "LineString"}, {"coordinates", std::move(list[0])}};
    return {{"type", "MultiLineString"}, {"coordinates", std::move(list)}};
}

}  // namespace

void writeGeoJson(const TextSink& out, const RunResult& run, const Scenery& scenery, const PreviewHost& host, const ExportInfo& info) {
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
        feature({{"kind", "range"}, {"place", p + 1}, {"object", e.object + 1}, {"range_nm", static_cast<double>(o.rangeNm)}, {"range_ft", feet}},
                polygons(rangeRings(e.place, feet)));
    }
    if (run.steps > 0) {
        Json times = Json::array(), alts = Json::array();
        for (size_t k = 0; k < run.steps; ++k) {
            times.push_back(run.time[k]);
            alts.push_back(run.user[k].altFt);
        }
        Json properties = {{"kind", "path"}, {"file", info.pathFile.empty() ? "straight pass" : info.pathFile}, {"steps", run.steps}};
        if (!info.startUtc.empty()) properties["start"] = info.startUtc;
        properties["time_s"] = std::move(times);
        // Not alt_ft, a place's number: a GIS gives each property name one type.
        properties["steps_alt_ft"] = std::move(alts);
        feature(std::move(properties), lines(trackOf(run, allSteps(run))));
    }
    for (const Stretch& s : stretchesInRange(run))
        feature({{"kind", "in range"}, {"from_s", run.time[s.first]}, {"to_s", run.time[s.last]}, {"places", numbers(s.places)}},
                lines(trackOf(run, stretchSteps(s))));
    // One feature a line: a GIS reads it all the same, a person can find one.
    const auto dump = [](const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); };
    put(out, "{\"type\":\"FeatureCollection\",\"name\":" + dump(info.title) + ",\"features\":[\n");
    for (size_t i = 0; i < features.size(); ++i) put(out, dump(features[i]) + (i + 1 < features.size() ? ",\n" : "\n"));
    put(out, "]}\n");
}

namespace {

// lon,lat[,alt] as KML's coordinates write a position; gx:coord separates them with blanks.
void appendPosition(std::string& out, double lon, double lat, const double* altM, char separator = ',') {
    appendFixed(out, lon, 7);
    out += separator;
    appendFixed(out, lat, 7);
    if (altM) {
        out += separator;
        appendFixed(out, *altM, 2);
    }
}

std::string data(const char* name, const std::string& value) {
    return "<Data name=\"" + std::string(name) + "\"><value>" + svg::esc(value) + "</value></Data>";
}

std::string kmlPolygons(const std::vector<Ring>& rings) {
    std::string s;
    for (const Ring& ring : rings) {
        s += "<Polygon><outerBoundaryIs><LinearRing><coordinates>";
        for (size_t i = 0; i < ring.size(); ++i) {
            if (i) s += ' ';
            appendPosition(s, ring[i].lon, ring[i].lat, nullptr);
        }
        s += "</coordinates></LinearRing></outerBoundaryIs></Polygon>";
    }
    return rings.size() == 1 ? s : "<MultiGeometry>" + s + "</MultiGeometry>";
}

// gx:Track: each position with its clock time, the step's time after clockOrigin.
std::string kmlTrack(const Track& part, double clockOrigin) {
    std::string s = "<gx:Track><altitudeMode>absolute</altitudeMode>";
    for (const TrackPoint& p : part) s += "<when>" + isoTime(clockOrigin + p.timeS) + "</when>";
    for (const TrackPoint& p : part) {
        s += "<gx:coord>";
        const double altM = p.altFt * kMetresPerFoot;
        appendPosition(s, p.lon, p.lat, &altM, ' ');
        s += "</gx:coord>";
    }
    return s + "</gx:Track>";
}

// A point for one step, else a line, or lines when it crosses the antimeridian; with a
// clock origin, tracks that give each position its time.
std::string kmlLines(const Track& line, const std::optional<double>& clockOrigin) {
    const auto coordinates = [](const Track& positions) {
        std::string s;
        for (size_t i = 0; i < positions.size(); ++i) {
            if (i) s += ' ';
            const double altM = positions[i].altFt * kMetresPerFoot;
            appendPosition(s, positions[i].lon, positions[i].lat, &altM);
        }
        return s;
    };
    if (line.size() == 1) return "<Point><altitudeMode>absolute</altitudeMode><coordinates>" + coordinates(line) + "</coordinates></Point>";
    const std::vector<Track> parts = cutAtAntimeridian(line);
    std::string s;
    for (const Track& part : parts)
        s += clockOrigin ? kmlTrack(part, *clockOrigin)
                         : "<LineString><altitudeMode>absolute</altitudeMode><coordinates>" + coordinates(part) + "</coordinates></LineString>";
    if (parts.size() == 1) return s;
    return clockOrigin ? "<gx:MultiTrack>" + s + "</gx:MultiTrack>" : "<MultiGeometry>" + s + "</MultiGeometry>";
}

std::string kmlPlaces(const RunResult& run, const Scenery& scenery, const PreviewHost& host) {
    std::string s = "<Folder><name>Places</name>\n";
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
    return s + "</Folder>\n";
}

std::string kmlRanges(const Scenery& scenery) {
    std::string s = "<Folder><name>Ranges</name>\n";
    for (size_t p = 0; p < scenery.entries.size(); ++p) {
        const SceneryEntry& e = scenery.entries[p];
        const SceneryObject& o = scenery.objects[static_cast<size_t>(e.object)];
        const double feet = rangeFt(o);
        if (!mapped(e) || !(feet > 0)) continue;
        s += "<Placemark><name>range of place " + std::to_string(p + 1) + ", " + fixed(feet, 0) +
             " ft</name><styleUrl>#range</styleUrl><ExtendedData>" + data("place", std::to_string(p + 1)) +
             data("object", std::to_string(e.object + 1)) + data("range_ft", fixed(feet, 1)) + "</ExtendedData>" +
             kmlPolygons(rangeRings(e.place, feet)) + "</Placemark>\n";
    }
    return s + "</Folder>\n";
}

}  // namespace

void writeKml(const TextSink& out, const RunResult& run, const Scenery& scenery, const PreviewHost& host, const ExportInfo& info) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n<Document>\n";
    s += "<name>" + svg::esc(info.title) + "</name>\n";
    // Colours are aabbggrr.
    s += "<Style id=\"place\"><IconStyle><color>ff0000ff</color><scale>0.8</scale></IconStyle></Style>\n"
         "<Style id=\"range\"><LineStyle><color>ff0000ff</color><width>1.5</width></LineStyle><PolyStyle><color>200000ff</color></PolyStyle></Style>\n"
         "<Style id=\"path\"><LineStyle><color>ff9e9e9e</color><width>2.5</width></LineStyle></Style>\n"
         "<Style id=\"in-range\"><LineStyle><color>ff50981a</color><width>4</width></LineStyle></Style>\n";
    s += kmlPlaces(run, scenery, host) + kmlRanges(scenery) + "<Folder><name>Path</name>\n";
    if (run.steps > 0) {
        std::optional<double> clockOrigin;
        if (info.clockTimes) clockOrigin = parseIsoTime(info.startUtc);
        if (clockOrigin) *clockOrigin -= run.time[0];
        s += "<Placemark><name>path, " + std::to_string(run.steps) + " steps</name><styleUrl>#path</styleUrl><ExtendedData>" +
             data("file", info.pathFile.empty() ? "straight pass" : info.pathFile) +
             (info.startUtc.empty() ? std::string() : data("start", info.startUtc)) + "</ExtendedData>" +
             kmlLines(trackOf(run, allSteps(run)), clockOrigin) + "</Placemark>\n";
    }
    for (const Stretch& st : stretchesInRange(run)) {
        std::string places;
        for (size_t p : st.places) places += (places.empty() ? "" : ", ") + std::to_string(p + 1);
        s += "<Placemark><name>in range, " + fixed(run.time[st.first], 2) + " to " + fixed(run.time[st.last], 2) +
             " s</name><styleUrl>#in-range</styleUrl><ExtendedData>" + data("places", places) + "</ExtendedData>" +
             kmlLines(trackOf(run, stretchSteps(st)), std::nullopt) + "</Placemark>\n";
    }
    s += "</Folder>\n</Document>\n</kml>\n";
    put(out, s);
}

}  // namespace zp
