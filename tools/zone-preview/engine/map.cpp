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

std::string mapSvg(const RunResult& run, const Scenery& scenery, const std::string& title) {
    const MapProjection m = mapProjection(run, scenery);
    const size_t P = run.places;
    svg::LabelPlacer placer({kLeft, kTop, kRight, kBottom});
    std::string circles, path, marks, labels;
    std::vector<svg::LegendItem> key, unplaced, notes;

    // The path: each stretch in the colour of what the step at its end left the user hearing.
    enum State { kNothing, kOut, kIn };
    const auto stateAt = [&](size_t k) {
        for (size_t p = 0; p < P; ++p)
            if (run.inRange[k * P + p]) return kIn;
        return !std::isnan(run.standing[k]) && run.standing[k] > 0 ? kOut : kNothing;
    };
    const char* const colours[] = {kSilent, kStanding, kInRange};
    bool seen[3] = {false, false, false};
    std::vector<double> xs(run.steps), ys(run.steps);
    for (size_t k = 0; k < run.steps; ++k) {
        xs[k] = m.x(run.user[k]);
        ys[k] = m.y(run.user[k]);
    }
    path += "<g class=\"path\" data-steps=\"" + std::to_string(run.steps) + "\" stroke-width=\"2.5\" stroke-linejoin=\"round\">\n";
    for (size_t k = 0; k < run.steps;) {
        const State s = stateAt(k);
        std::vector<double> rx, ry;
        if (k > 0) {
            rx.push_back(xs[k - 1]);
            ry.push_back(ys[k - 1]);
        }
        size_t j = k;
        for (; j < run.steps && stateAt(j) == s; ++j) {
            rx.push_back(xs[j]);
            ry.push_back(ys[j]);
        }
        const auto runs = svg::thin(rx, ry, true);
        if (rx.size() > 1) seen[s] = true;
        path += svg::polylines(runs, "stroke=\"" + std::string(colours[s]) + "\"");
        placer.addCurves(runs);
        k = j;
    }
    path += "</g>\n";
    // Jumps: dashed over the line, so a slew or a teleport does not read as flight.
    std::string jumps;
    for (size_t k = 1; k < run.steps; ++k) {
        const double dt = run.time[k] - run.time[k - 1];
        const double feet = groundDistanceFt(run.user[k - 1], run.user[k]);
        if (feet / kFeetPerInternationalNm / (dt / 3600) > kFastestAircraftKt && std::hypot(xs[k] - xs[k - 1], ys[k] - ys[k - 1]) > 4)
            jumps += "<line x1=\"" + px(xs[k - 1]) + "\" y1=\"" + px(ys[k - 1]) + "\" x2=\"" + px(xs[k]) + "\" y2=\"" + px(ys[k]) + "\"/>\n";
    }
    if (!jumps.empty()) {
        path += "<g class=\"jump\" stroke=\"white\" stroke-width=\"3\" stroke-dasharray=\"6 6\">\n" + jumps + "</g>\n";
    }

    // Ranges first, then the places on top.
    for (size_t p = 0; p < P; ++p) {
        const SceneryEntry& e = scenery.entries[p];
        if (!hasPlace(e)) continue;
        const double r = rangeFt(scenery.objects[static_cast<size_t>(e.object)]);
        if (r > 0)
            circles += "<circle class=\"range\" data-place=\"" + std::to_string(p + 1) + "\" cx=\"" + px(m.x(e.place)) + "\" cy=\"" +
                       px(m.y(e.place)) + "\" r=\"" + fixed(r * m.pxPerFt, 2) + "\" fill=\"" + svg::placeColour(p) +
                       "\" fill-opacity=\"0.07\" stroke=\"" + svg::placeColour(p) + "\" stroke-width=\"1.2\"/>\n";
        // Its outline is a curve that labels keep off, as a polygon fine enough to follow it.
        const double rpx = r * m.pxPerFt;
        if (r > 0 && rpx >= 3) {
            const int sides = std::clamp(static_cast<int>(rpx / 2), 16, 128);
            std::vector<Point> outline;
            for (int i = 0; i <= sides; ++i) {
                const double angle = 2 * kPi * i / sides;
                outline.push_back({m.x(e.place) + rpx * std::cos(angle), m.y(e.place) + rpx * std::sin(angle)});
            }
            placer.addCurve(outline);
        }
    }
    // A place never heard is an open ring, its label saying why.
    std::vector<std::string> unheard(P);
    bool anyUnheard = false;
    for (size_t p = 0; p < P; ++p) {
        const SceneryEntry& e = scenery.entries[p];
        if (!hasPlace(e)) continue;
        unheard[p] = whyNeverHeard(run, scenery, p);
        anyUnheard = anyUnheard || !unheard[p].empty();
        const double x = m.x(e.place), y = m.y(e.place);
        marks += "<circle class=\"place\" data-place=\"" + std::to_string(p + 1) + "\" cx=\"" + px(x) + "\" cy=\"" + px(y) +
                 (unheard[p].empty() ? "\" r=\"3.5\" fill=\"" + std::string(svg::placeColour(p)) + "\" stroke=\"white\" stroke-width=\"1\"/>\n"
                                     : "\" r=\"3.5\" fill=\"white\" stroke=\"" + std::string(svg::placeColour(p)) +
                                           "\" stroke-width=\"2\" data-unheard=\"" + svg::esc(unheard[p]) + "\"/>\n");
        placer.addObstacle({x - 4, y - 4, x + 4, y + 4});
    }

    // Start and end of the path.
    const auto endMark = [&](size_t k, bool start) {
        const double x = xs[k], y = ys[k];
        marks += start ? "<circle class=\"start\" cx=\"" + px(x) + "\" cy=\"" + px(y) + "\" r=\"6\" fill=\"white\" stroke=\"black\" stroke-width=\"2\"/>\n"
                       : "<rect class=\"end\" x=\"" + px(x - 5) + "\" y=\"" + px(y - 5) +
                             "\" width=\"10\" height=\"10\" fill=\"black\"/>\n";
        placer.addObstacle({x - 6, y - 6, x + 6, y + 6});
    };
    if (run.steps > 0) endMark(0, true);
    if (run.steps > 1) endMark(run.steps - 1, false);

    // North arrow, top right; scale bars, bottom left.
    std::string furniture;
    {
        const double x = kRight - 24, y = kTop + 8;
        furniture += "<path d=\"M " + px(x) + " " + px(y) + " l 7 22 l -7 -5 l -7 5 z\" fill=\"black\"/>\n";
        furniture += "<text x=\"" + px(x) + "\" y=\"" + px(y + 40) + "\" text-anchor=\"middle\" font-weight=\"bold\">N</text>\n";
        placer.addObstacle({x - 10, y - 2, x + 10, y + 44});
    }
    {
        const double target = (kRight - kLeft) / 5 / m.pxPerFt;
        const double feet = svg::roundLengthBelow(target * 1.5);
        const double nm = svg::roundLengthBelow(target * 1.5 / kFeetPerInternationalNm);
        const double x = kLeft + 12;
        double y = kBottom - 40;
        double widest = 0;
        for (const auto& [length, unit, ft] : {std::tuple{feet, " ft", feet}, std::tuple{nm, " nm", nm * kFeetPerInternationalNm}}) {
            const double w = ft * m.pxPerFt;
            widest = std::max(widest, w + 8 + svg::textWidth(svg::shortNumber(length, 6) + unit, kFontSize));
            furniture += "<g class=\"scale\" data-feet=\"" + svg::exact(ft) + "\">";
            furniture += "<rect x=\"" + px(x) + "\" y=\"" + px(y) + "\" width=\"" + px(w) + "\" height=\"5\" fill=\"black\"/>";
            furniture += "<text x=\"" + px(x + w + 6) + "\" y=\"" + px(y + 6) + "\">" + svg::shortNumber(length, 6) + unit + "</text></g>\n";
            y += 18;
        }
        placer.addObstacle({x - 4, kBottom - 52, x + widest, kBottom - 2});
    }

    // Labels: start and end, then each place by number; what finds no room goes to the legend.
    size_t tags = 0;  // letters run on without a gap: a label left without one uses none
    const auto placeLabel = [&](Point at, const std::string& colour, const std::string& text) {
        labels += svg::labelNear(placer, at, colour, text, tags, unplaced);
    };
    // A hover, or a path that comes back to where it began, gets one label for both.
    const bool backAtStart = run.steps > 1 && run.user.front().lat == run.user.back().lat && run.user.front().lon == run.user.back().lon;
    if (backAtStart)
        placeLabel({xs[0], ys[0]}, "#000000",
                   "start and end, " + svg::shortNumber(run.time.front(), 2) + " s and " + svg::shortNumber(run.time.back(), 2) + " s");
    else {
        if (run.steps > 0) placeLabel({xs[0], ys[0]}, "#000000", "start, " + svg::shortNumber(run.time.front(), 2) + " s");
        if (run.steps > 1) placeLabel({xs.back(), ys.back()}, "#000000", "end, " + svg::shortNumber(run.time.back(), 2) + " s");
    }
    std::vector<size_t> unmapped;
    for (size_t p = 0; p < P; ++p) {
        const SceneryEntry& e = scenery.entries[p];
        if (!hasPlace(e)) {
            unmapped.push_back(p);
            continue;
        }
        if (P <= kMostLabelled)
            placeLabel({m.x(e.place), m.y(e.place)}, svg::placeColour(p),
                       std::to_string(p + 1) + " " + soundLabel(e) + heardAsText(run, scenery, p) +
                           (unheard[p].empty() ? "" : ", never heard: " + unheard[p]));
    }

    if (seen[kIn]) key.push_back({kInRange, "path where a place is in range: the plug-in sets the volume", true});
    if (seen[kOut]) key.push_back({kStanding, "path out of range: the last volume stands, the sound goes on", true});
    if (seen[kNothing]) key.push_back({kSilent, "path where nothing is heard yet", true});
    if (anyUnheard) key.push_back({"", "open ring: a place never heard, its label says why"});
    for (svg::LegendItem& row : lifecycleLegend(run, scenery, true)) key.push_back(std::move(row));
    if (!jumps.empty()) key.push_back({"", "dashed path: a jump faster than " + fixed(kFastestAircraftKt, 0) + " knots (a slew or a teleport)"});
    // Objects of one range share a line of the key.
    std::vector<std::pair<double, std::vector<long long>>> ranges;
    for (size_t o = 0; o < scenery.objects.size(); ++o) {
        const double r = rangeFt(scenery.objects[o]);
        if (!(r > 0) || scenery.objects[o].entries.empty()) continue;
        auto it = std::find_if(ranges.begin(), ranges.end(), [&](const auto& g) { return g.first == r; });
        if (it == ranges.end()) it = ranges.insert(ranges.end(), {r, {}});
        it->second.push_back(static_cast<long long>(o + 1));
    }
    for (const auto& [r, objects] : ranges)
        key.push_back({"", std::string(objects.size() == 1 ? "circles of object " : "circles of objects ") + numberSpans(objects) +
                               ": the range, " + fixed(r, 0) + " ft (" + svg::shortNumber(r / kPluginFeetPerNm, 4) + " nm)"});
    if (!unmapped.empty()) {
        notes.push_back({"", "note: not on the map, no readable place: entr" + std::string(unmapped.size() == 1 ? "y " : "ies ") +
                                 placeRanges(unmapped)});
    }
    if (P > kMostLabelled)
        notes.push_back({"", "note: " + std::to_string(P) + " places, too many to label; each point's data-place holds its number"});
    double y = kBottom + 24;
    const std::string legend = svg::legend(svg::legendItems(notes, key, unplaced, "map"), kLeft, y, kLegendRows);
    const double height = std::ceil(y);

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
    s += "<g clip-path=\"url(#zp-map-area)\">\n" + circles + path + marks + lifecycleMapOverlay(run, m) + "</g>\n";
    s += furniture + labels + legend + "</svg>\n";
    return s;
}

}  // namespace zp
