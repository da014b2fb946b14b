#include "map.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "check.h"
#include "lifecycle_overlay.h"
#include "numbers.h"
#include "summary.h"
#include "svg.h"

namespace zp {

namespace {

using svg::Box;
using svg::Point;
using svg::px;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadPerDeg = kPi / 180.0;
constexpr double kWidth = 1000;
constexpr double kLeft = 30, kRight = 970, kTop = 44, kBottom = 744;  // the drawing area
// Kept clear inside it: room for the north arrow at the top right, the scale bars at the
// bottom left.
constexpr double kMarginX = 44, kMarginTop = 24, kMarginBottom = 64;

constexpr double kFontSize = 12;
constexpr size_t kLegendRows = 30;
// Past this many places, labels would not fit anyway and only cost time: none is tried.
constexpr size_t kMostLabelled = 2000;

const char* const kInRange = "#1a9850";
const char* const kStanding = "#f46d43";
const char* const kSilent = "#9e9e9e";

bool hasPlace(const SceneryEntry& e) { return e.hasPlace && std::isfinite(e.place.lat) && std::isfinite(e.place.lon); }

double rangeFt(const SceneryObject& o) {
    const double feet = o.hasRange ? static_cast<double>(o.rangeNm) * kPluginFeetPerNm : 0;
    return std::isfinite(feet) && feet > 0 ? feet : 0;
}

// Longitude difference folded into -180..180, so a scene across the date line stays whole.
double lonDelta(double lon, double lon0) { return std::remainder(lon - lon0, 360.0); }

struct Extent {
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    void add(double x, double y, double r = 0) {
        x0 = std::min(x0, x - r);
        x1 = std::max(x1, x + r);
        y0 = std::min(y0, y - r);
        y1 = std::max(y1, y + r);
    }
    bool empty() const { return !(x1 >= x0); }
};

}  // namespace

double MapProjection::x(const GeoPoint& p) const {
    return cx + pxPerFt * kEarthMeanRadiusFt * lonDelta(p.lon, lon0) * kRadPerDeg * cosLat0;
}
double MapProjection::y(const GeoPoint& p) const { return cy - pxPerFt * kEarthMeanRadiusFt * (p.lat - lat0) * kRadPerDeg; }

MapProjection mapProjection(const RunResult& run, const Scenery& scenery) {
    MapProjection m;
    // The centre: the middle of the box around the places and the path.
    double latLo = INFINITY, latHi = -INFINITY, lonLo = INFINITY, lonHi = -INFINITY;
    const GeoPoint* reference = nullptr;
    const auto include = [&](const GeoPoint& p) {
        if (!reference) reference = &p;
        const double lon = reference->lon + lonDelta(p.lon, reference->lon);
        latLo = std::min(latLo, p.lat);
        latHi = std::max(latHi, p.lat);
        lonLo = std::min(lonLo, lon);
        lonHi = std::max(lonHi, lon);
    };
    for (const SceneryEntry& e : scenery.entries)
        if (hasPlace(e)) include(e.place);
    for (const GeoPoint& p : run.user) include(p);
    if (!reference) return m;
    m.lat0 = (latLo + latHi) / 2;
    m.lon0 = std::remainder((lonLo + lonHi) / 2, 360.0);
    m.cosLat0 = std::cos(m.lat0 * kRadPerDeg);

    // The extent in feet, with the ranges, unless a range dwarfs everything else: then the
    // circles run off the map rather than shrink the places and the path to a dot.
    m.pxPerFt = 1;
    Extent points, all;
    for (const SceneryEntry& e : scenery.entries)
        if (hasPlace(e)) points.add(m.x(e.place), m.y(e.place));
    for (const GeoPoint& p : run.user) points.add(m.x(p), m.y(p));
    const double span = std::max({points.x1 - points.x0, points.y1 - points.y0, 1000.0});
    all = points;
    for (const SceneryEntry& e : scenery.entries) {
        const double r = rangeFt(scenery.objects[static_cast<size_t>(e.object)]);
        if (hasPlace(e) && r <= 4 * span) all.add(m.x(e.place), m.y(e.place), r);
    }
    const double w = std::max(all.x1 - all.x0, 1000.0), h = std::max(all.y1 - all.y0, 1000.0);
    m.pxPerFt = std::min((kRight - kLeft - 2 * kMarginX) / w, (kBottom - kTop - kMarginTop - kMarginBottom) / h);
    m.cx = (kLeft + kRight) / 2 - (all.x0 + all.x1) / 2 * m.pxPerFt;
    m.cy = (kTop + kMarginTop + kBottom - kMarginBottom) / 2 - (all.y0 + all.y1) / 2 * m.pxPerFt;
    return m;
}

namespace {

// What the map's parts share while it is drawn: the projection, the layers of the document
// and what the legend below will say.
struct Map {
    Map(const RunResult& r, const Scenery& s)
        : run(r), scenery(s), m(mapProjection(r, s)), P(r.places), placer({kLeft, kTop, kRight, kBottom}), xs(r.steps), ys(r.steps),
          unheard(r.places) {
        for (size_t k = 0; k < run.steps; ++k) {
            xs[k] = m.x(run.user[k]);
            ys[k] = m.y(run.user[k]);
        }
    }

    const RunResult& run;
    const Scenery& scenery;
    const MapProjection m;
    const size_t P;
    svg::LabelPlacer placer;
    std::string circles, path, marks, labels, furniture;
    std::vector<svg::LegendItem> key, unplaced, notes;
    std::vector<double> xs, ys;  // the path's steps on the map
    bool seen[3] = {false, false, false};  // the path's states drawn
    bool jumps = false;
    std::vector<std::string> unheard;  // per place, why it was never heard ('' heard, or no place)
    bool anyUnheard = false;
    size_t tags = 0;  // letters run on without a gap: a label left without one uses none
};

enum PathState { kNothing, kOut, kIn };

PathState stateAt(const Map& map, size_t k) {
    for (size_t p = 0; p < map.P; ++p)
        if (map.run.inRange[k * map.P + p]) return kIn;
    const float standing = map.run.standing[k];
    return !std::isnan(standing) && standing > 0 ? kOut : kNothing;
}

// Jumps: dashed over the line, so a slew or a teleport does not read as flight.
std::string jumpLines(Map& map) {
    const RunResult& run = map.run;
    std::string jumps;
    for (size_t k = 1; k < run.steps; ++k) {
        const double dt = run.time[k] - run.time[k - 1];
        const double feet = groundDistanceFt(run.user[k - 1], run.user[k]);
        if (feet / kFeetPerInternationalNm / (dt / 3600) > kFastestAircraftKt && std::hypot(map.xs[k] - map.xs[k - 1], map.ys[k] - map.ys[k - 1]) > 4)
            jumps += "<line x1=\"" + px(map.xs[k - 1]) + "\" y1=\"" + px(map.ys[k - 1]) + "\" x2=\"" + px(map.xs[k]) + "\" y2=\"" +
                     px(map.ys[k]) + "\"/>\n";
    }
    return jumps;
}

// The path: each stretch in the colour of what the step at its end left the user hearing.
void drawPath(Map& map) {
    const char* const colours[] = {kSilent, kStanding, kInRange};
    const size_t steps = map.run.steps;
    map.path += "<g class=\"path\" data-steps=\"" + std::to_string(steps) + "\" stroke-width=\"2.5\" stroke-linejoin=\"round\">\n";
    for (size_t k = 0; k < steps;) {
        const PathState s = stateAt(map, k);
        std::vector<double> rx, ry;
        if (k > 0) {
            rx.push_back(map.xs[k - 1]);
            ry.push_back(map.ys[k - 1]);
        }
        size_t j = k;
        for (; j < steps && stateAt(map, j) == s; ++j) {
            rx.push_back(map.xs[j]);
            ry.push_back(map.ys[j]);
        }
        const auto runs = svg::thin(rx, ry, true);
        if (rx.size() > 1) map.seen[s] = true;
        map.path += svg::polylines(runs, "stroke=\"" + std::string(colours[s]) + "\"");
        map.placer.addCurves(runs);
        k = j;
    }
    map.path += "</g>\n";
    const std::string jumps = jumpLines(map);
    map.jumps = !jumps.empty();
    if (map.jumps) map.path += "<g class=\"jump\" stroke=\"white\" stroke-width=\"3\" stroke-dasharray=\"6 6\">\n" + jumps + "</g>\n";
}

// Each place's range; its outline is a curve that labels keep off, as a polygon fine enough
// to follow it.
void drawRanges(Map& map) {
    const MapProjection& m = map.m;
    for (size_t p = 0; p < map.P; ++p) {
        const SceneryEntry& e = map.scenery.entries[p];
        if (!hasPlace(e)) continue;
        const double r = rangeFt(map.scenery.objects[static_cast<size_t>(e.object)]);
        if (r > 0)
            map.circles += "<circle class=\"range\" data-place=\"" + std::to_string(p + 1) + "\" cx=\"" + px(m.x(e.place)) + "\" cy=\"" +
                           px(m.y(e.place)) + "\" r=\"" + fixed(r * m.pxPerFt, 2) + "\" fill=\"" + svg::placeColour(p) +
                           "\" fill-opacity=\"0.07\" stroke=\"" + svg::placeColour(p) + "\" stroke-width=\"1.2\"/>\n";
        const double rpx = r * m.pxPerFt;
        if (r > 0 && rpx >= 3) {
            const int sides = std::clamp(static_cast<int>(rpx / 2), 16, 128);
            std::vector<Point> outline;
            for (int i = 0; i <= sides; ++i) {
                const double angle = 2 * kPi * i / sides;
                outline.push_back({m.x(e.place) + rpx * std::cos(angle), m.y(e.place) + rpx * std::sin(angle)});
            }
            map.placer.addCurve(outline);
        }
    }
}

// The places over their ranges; a place never heard is an open ring, its label saying why.
void drawPlaces(Map& map) {
    for (size_t p = 0; p < map.P; ++p) {
        const SceneryEntry& e = map.scenery.entries[p];
        if (!hasPlace(e)) continue;
        map.unheard[p] = whyNeverHeard(map.run, map.scenery, p);
        map.anyUnheard = map.anyUnheard || !map.unheard[p].empty();
        const double x = map.m.x(e.place), y = map.m.y(e.place);
        map.marks += "<circle class=\"place\" data-place=\"" + std::to_string(p + 1) + "\" cx=\"" + px(x) + "\" cy=\"" + px(y) +
                     (map.unheard[p].empty() ? "\" r=\"3.5\" fill=\"" + std::string(svg::placeColour(p)) + "\" stroke=\"white\" stroke-width=\"1\"/>\n"
                                             : "\" r=\"3.5\" fill=\"white\" stroke=\"" + std::string(svg::placeColour(p)) +
                                                   "\" stroke-width=\"2\" data-unheard=\"" + svg::esc(map.unheard[p]) + "\"/>\n");
        map.placer.addObstacle({x - 4, y - 4, x + 4, y + 4});
    }
}

// Start and end of the path.
void drawEnds(Map& map) {
    const auto endMark = [&](size_t k, bool start) {
        const double x = map.xs[k], y = map.ys[k];
        map.marks += start ? "<circle class=\"start\" cx=\"" + px(x) + "\" cy=\"" + px(y) + "\" r=\"6\" fill=\"white\" stroke=\"black\" stroke-width=\"2\"/>\n"
                           : "<rect class=\"end\" x=\"" + px(x - 5) + "\" y=\"" + px(y - 5) +
                                 "\" width=\"10\" height=\"10\" fill=\"black\"/>\n";
        map.placer.addObstacle({x - 6, y - 6, x + 6, y + 6});
    };
    if (map.run.steps > 0) endMark(0, true);
    if (map.run.steps > 1) endMark(map.run.steps - 1, false);
}

// North arrow, top right; scale bars, bottom left.
void drawFurniture(Map& map) {
    {
        const double x = kRight - 24, y = kTop + 8;
        map.furniture += "<path d=\"M " + px(x) + " " + px(y) + " l 7 22 l -7 -5 l -7 5 z\" fill=\"black\"/>\n";
        map.furniture += "<text x=\"" + px(x) + "\" y=\"" + px(y + 40) + "\" text-anchor=\"middle\" font-weight=\"bold\">N</text>\n";
        map.placer.addObstacle({x - 10, y - 2, x + 10, y + 44});
    }
    const double pxPerFt = map.m.pxPerFt;
    const double target = (kRight - kLeft) / 5 / pxPerFt;
    const double feet = svg::roundLengthBelow(target * 1.5);
    const double nm = svg::roundLengthBelow(target * 1.5 / kFeetPerInternationalNm);
    const double x = kLeft + 12;
    double y = kBottom - 40;
    double widest = 0;
    for (const auto& [length, unit, ft] : {std::tuple{feet, " ft", feet}, std::tuple{nm, " nm", nm * kFeetPerInternationalNm}}) {
        const double w = ft * pxPerFt;
        widest = std::max(widest, w + 8 + svg::textWidth(svg::shortNumber(length, 6) + unit, kFontSize));
        map.furniture += "<g class=\"scale\" data-feet=\"" + svg::exact(ft) + "\">";
        map.furniture += "<rect x=\"" + px(x) + "\" y=\"" + px(y) + "\" width=\"" + px(w) + "\" height=\"5\" fill=\"black\"/>";
        map.furniture += "<text x=\"" + px(x + w + 6) + "\" y=\"" + px(y + 6) + "\">" + svg::shortNumber(length, 6) + unit + "</text></g>\n";
        y += 18;
    }
    map.placer.addObstacle({x - 4, kBottom - 52, x + widest, kBottom - 2});
}

void placeLabel(Map& map, Point at, const std::string& colour, const std::string& text) {
    map.labels += svg::labelNear(map.placer, at, colour, text, map.tags, map.unplaced);
}

// Labels: start and end, then each place by number; what finds no room goes to the legend.
// Returns the entries with no place to draw.
std::vector<size_t> labelPathAndPlaces(Map& map) {
    const RunResult& run = map.run;
    // A hover, or a path that comes back to where it began, gets one label for both.
    const bool backAtStart = run.steps > 1 && run.user.front().lat == run.user.back().lat && run.user.front().lon == run.user.back().lon;
    if (backAtStart)
        placeLabel(map, {map.xs[0], map.ys[0]}, "#000000",
                   "start and end, " + svg::shortNumber(run.time.front(), 2) + " s and " + svg::shortNumber(run.time.back(), 2) + " s");
    else {
        if (run.steps > 0) placeLabel(map, {map.xs[0], map.ys[0]}, "#000000", "start, " + svg::shortNumber(run.time.front(), 2) + " s");
        if (run.steps > 1) placeLabel(map, {map.xs.back(), map.ys.back()}, "#000000", "end, " + svg::shortNumber(run.time.back(), 2) + " s");
    }
    std::vector<size_t> unmapped;
    for (size_t p = 0; p < map.P; ++p) {
        const SceneryEntry& e = map.scenery.entries[p];
        if (!hasPlace(e)) {
            unmapped.push_back(p);
            continue;
        }
        if (map.P <= kMostLabelled)
            placeLabel(map, {map.m.x(e.place), map.m.y(e.place)}, svg::placeColour(p),
                       std::to_string(p + 1) + " " + soundLabel(e) + heardAsText(run, map.scenery, p) +
                           (map.unheard[p].empty() ? "" : ", never heard: " + map.unheard[p]));
    }
    return unmapped;
}

// Objects of one range share a line of the key.
void keyRanges(Map& map) {
    const Scenery& scenery = map.scenery;
    std::vector<std::pair<double, std::vector<long long>>> ranges;
    for (size_t o = 0; o < scenery.objects.size(); ++o) {
        const double r = rangeFt(scenery.objects[o]);
        if (!(r > 0) || scenery.objects[o].entries.empty()) continue;
        auto it = std::find_if(ranges.begin(), ranges.end(), [&](const auto& g) { return g.first == r; });
        if (it == ranges.end()) it = ranges.insert(ranges.end(), {r, {}});
        it->second.push_back(static_cast<long long>(o + 1));
    }
    for (const auto& [r, objects] : ranges)
        map.key.push_back({"", std::string(objects.size() == 1 ? "circles of object " : "circles of objects ") + numberSpans(objects) +
                                   ": the range, " + fixed(r, 0) + " ft (" + svg::shortNumber(r / kPluginFeetPerNm, 4) + " nm)"});
}

void addKeyAndNotes(Map& map, const std::vector<size_t>& unmapped) {
    std::vector<svg::LegendItem>& key = map.key;
    if (map.seen[kIn]) key.push_back({kInRange, "path where a place is in range: the plug-in sets the volume", true});
    if (map.seen[kOut]) key.push_back({kStanding, "path out of range: the last volume stands, the sound goes on", true});
    if (map.seen[kNothing]) key.push_back({kSilent, "path where nothing is heard yet", true});
    if (map.anyUnheard) key.push_back({"", "open ring: a place never heard, its label says why"});
    for (svg::LegendItem& row : lifecycleLegend(map.run, map.scenery, true)) key.push_back(std::move(row));
    if (map.jumps) key.push_back({"", "dashed path: a jump faster than " + fixed(kFastestAircraftKt, 0) + " knots (a slew or a teleport)"});
    keyRanges(map);
    if (!unmapped.empty())
        map.notes.push_back({"", "note: not on the map, no readable place: entr" + std::string(unmapped.size() == 1 ? "y " : "ies ") +
                                     placeRanges(unmapped)});
    if (map.P > kMostLabelled)
        map.notes.push_back({"", "note: " + std::to_string(map.P) + " places, too many to label; each point's data-place holds its number"});
}

std::string document(const Map& map, const std::string& title, const std::string& legend, double height) {
    const MapProjection& m = map.m;
    std::string s;
    s += svg::documentStart("zp-map", kWidth, height,
                            " data-lat0=\"" + svg::exact(m.lat0) + "\" data-lon0=\"" + svg::exact(m.lon0) + "\" data-px-per-ft=\"" +
                                svg::exact(m.pxPerFt) + "\" data-cx=\"" + svg::exact(m.cx) + "\" data-cy=\"" + svg::exact(m.cy) +
                                "\" data-earth-radius-ft=\"" + svg::exact(kEarthMeanRadiusFt) + "\"");
    s += "<defs><clipPath id=\"zp-map-area\"><rect x=\"" + px(kLeft) + "\" y=\"" + px(kTop) + "\" width=\"" + px(kRight - kLeft) +
         "\" height=\"" + px(kBottom - kTop) + "\"/></clipPath></defs>\n";
    s += "<rect width=\"" + px(kWidth) + "\" height=\"" + px(height) + "\" fill=\"white\"/>\n";
    s += "<rect x=\"" + px(kLeft) + "\" y=\"" + px(kTop) + "\" width=\"" + px(kRight - kLeft) + "\" height=\"" + px(kBottom - kTop) +
         "\" fill=\"#f7fbff\" stroke=\"#999999\"/>\n";
    s += "<text x=\"" + px(kWidth / 2) + "\" y=\"28\" text-anchor=\"middle\" font-size=\"16\">" + svg::esc(title) + "</text>\n";
    s += "<g clip-path=\"url(#zp-map-area)\">\n" + map.circles + map.path + map.marks + lifecycleMapOverlay(map.run, m) + "</g>\n";
    s += map.furniture + map.labels + legend + "</svg>\n";
    return s;
}

}  // namespace

// The layers in the order drawn: what a later one places avoids what the earlier ones drew.
void writeMap(const TextSink& out, const RunResult& run, const Scenery& scenery, const std::string& title) {
    Map map(run, scenery);
    drawPath(map);
    drawRanges(map);
    drawPlaces(map);
    drawEnds(map);
    drawFurniture(map);
    const std::vector<size_t> unmapped = labelPathAndPlaces(map);
    addKeyAndNotes(map, unmapped);
    double y = kBottom + 24;
    const std::string legend = svg::legend(svg::legendItems(map.notes, map.key, map.unplaced, "map"), kLeft, y, kLegendRows);
    put(out, document(map, title, legend, std::ceil(y)));
}

}  // namespace zp
