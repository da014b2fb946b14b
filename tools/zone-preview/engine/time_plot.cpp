#include "time_plot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lifecycle_overlay.h"
#include "numbers.h"
#include "summary.h"
#include "svg.h"

namespace zp {

namespace {

using svg::Box;
using svg::Point;
using svg::px;

constexpr double kWidth = 1000;
constexpr double kLeft = 70, kRight = 910, kTop = 50, kBottom = 490;
constexpr double kFontSize = 12;
constexpr size_t kLegendRows = 30;
constexpr size_t kMostPlaceLabelsInLegend = 12;
constexpr size_t kColours = 8;  // svg::placeColour's
const char* const kRangeColour = "#b2182b";
const char* const kNoPlaceColour = "#222222";

std::string line(double x1, double y1, double x2, double y2, const std::string& attributes = {}) {
    return "<line x1=\"" + px(x1) + "\" y1=\"" + px(y1) + "\" x2=\"" + px(x2) + "\" y2=\"" + px(y2) + "\"" +
           (attributes.empty() ? "" : " " + attributes) + "/>\n";
}

std::string placeName(const Scenery& scenery, size_t p) {
    return "place " + std::to_string(p + 1) + " (" + soundLabel(scenery.entries[p]) + ")";
}

// Named with the sound heard when that is not its own file: "place 2 (b.wav, heard as a.wav)".
std::string placeHeard(const RunResult& run, const Scenery& scenery, size_t p) {
    return "place " + std::to_string(p + 1) + " (" + soundLabel(scenery.entries[p]) + heardAsText(run, scenery, p) + ")";
}

// What the plot's parts share while it is drawn: the window, its scales, the layers of the
// document and what the legend below will say.
struct RangeLabel {
    double y;
    std::string text;
};
struct PlaceLabel {
    size_t place;
    Point at;
    std::string text;
};

struct Plot {
    Plot(const RunResult& r, const Scenery& s, const TimePlotOptions& o)
        : run(r), scenery(s), options(o), P(r.places), placer({kLeft, kTop, kRight, kBottom}), xs(r.steps), ys(r.steps) {}

    const RunResult& run;
    const Scenery& scenery;
    const TimePlotOptions& options;
    const size_t P;
    double t0 = 0, t1 = 1;
    size_t a = 0, b = 0;  // the steps drawn: those inside the window and one beyond each edge
    bool stepInside = false;
    double maxDistance = 0, distanceTop = 100;
    std::string back, data, marks;  // under the plot area, clipped to it, over it
    svg::LabelPlacer placer;
    std::vector<svg::LegendItem> notes, key, unplaced;
    std::vector<double> xs, ys;  // the drawn steps' x, and the y of the line being drawn
    bool shaded = false;
    std::vector<RangeLabel> rangeLabels;
    std::vector<PlaceLabel> placeLabels;
    std::vector<size_t> neverMeasured, notServed, noPlace, unlabelled;
    size_t lastCreated = 0;
    std::vector<int32_t> drivers;  // the places that set the standing volume, in order first seen
    size_t peak = 0, exit = 0;     // run.steps: none
    size_t tags = 0;               // letters run on without a gap: a label left without one uses none

    double tx(double t) const { return kLeft + (t - t0) / (t1 - t0) * (kRight - kLeft); }
    static double yVolume(double v) { return kBottom - v * (kBottom - kTop); }
    double yDistance(double d) const { return kBottom - std::min(d, distanceTop) / distanceTop * (kBottom - kTop); }
    bool inRangeAt(size_t k) const {
        for (size_t p = 0; p < P; ++p)
            if (run.inRange[k * P + p]) return true;
        return false;
    }
    bool inside(size_t k) const { return run.time[k] >= t0 && run.time[k] <= t1; }
    std::vector<double> slice(const std::vector<double>& v) const {
        return std::vector<double>(v.begin() + static_cast<long>(a), v.begin() + static_cast<long>(b));
    }
};

// The time shown, and the steps drawn: those inside it and one beyond each edge, so that
// the lines run on to the edges (the plot area clips them).
void frameWindow(Plot& plot) {
    const RunResult& run = plot.run;
    plot.t0 = run.steps ? run.time.front() : 0;
    plot.t1 = run.steps > 1 ? run.time.back() : plot.t0 + 1;
    plot.a = 0;
    plot.b = run.steps;
    if (plot.options.window) {
        plot.t0 = plot.options.window->first;
        plot.t1 = plot.options.window->second;
        size_t& a = plot.a;
        size_t& b = plot.b;
        a = static_cast<size_t>(std::lower_bound(run.time.begin(), run.time.end(), plot.t0) - run.time.begin());
        b = static_cast<size_t>(std::upper_bound(run.time.begin(), run.time.end(), plot.t1) - run.time.begin());
        const bool any = a < b;
        if (a > 0) --a;
        if (b < run.steps) ++b;
        if (!any && !(a + 1 < b)) a = b;  // nothing inside and nothing crossing it
    }
    for (size_t k = plot.a; k < plot.b && !plot.stepInside; ++k) plot.stepInside = plot.inside(k);
    for (size_t k = plot.a; k < plot.b; ++k) plot.xs[k] = plot.tx(run.time[k]);
}

void scaleDistance(Plot& plot) {
    for (size_t k = plot.a; k < plot.b; ++k)
        for (size_t p = 0; p < plot.P; ++p) {
            const float d = plot.run.distance[k * plot.P + p];
            if (std::isfinite(d)) plot.maxDistance = std::max(plot.maxDistance, static_cast<double>(d));
        }
    double maxRange = 0;
    for (const SceneryObject& o : plot.scenery.objects)
        if (o.hasRange && std::isfinite(o.rangeNm)) maxRange = std::max(maxRange, static_cast<double>(o.rangeNm) * kPluginFeetPerNm);
    // A jump far out of range would flatten everything near the range, so beyond six ranges
    // the axis stops at four and farther distances run along the top.
    const double shown = maxRange > 0 && plot.maxDistance > maxRange * 6 ? maxRange * 4 : plot.maxDistance;
    const double top = std::max({shown, maxRange * 1.25, 100.0});
    const double step = svg::tickStep(top, 6);
    plot.distanceTop = std::ceil(top / step - 1e-9) * step;
}

// Where the plug-in drove the sound: shaded, so the stuck volume outside reads at a glance.
void shadeInRange(Plot& plot) {
    const size_t b = plot.b;
    for (size_t k = plot.a; k + 1 < b; ++k) {
        if (!plot.inRangeAt(k)) continue;
        size_t j = k;
        while (j + 1 < b && plot.inRangeAt(j + 1)) ++j;
        const double xa = std::max(plot.tx(plot.run.time[k]), kLeft), xb = std::min(plot.tx(plot.run.time[std::min(j + 1, b - 1)]), kRight);
        if (xb > kLeft && xa < kRight) {
            plot.back += "<rect class=\"in-range\" x=\"" + px(xa) + "\" y=\"" + px(kTop) + "\" width=\"" + px(std::max(xb - xa, 0.5)) +
                         "\" height=\"" + px(kBottom - kTop) + "\" fill=\"#e5f5e0\"/>\n";
            plot.shaded = true;
        }
        k = j;
    }
}

std::string timeTitle(const Plot& plot) {
    std::string title = "time, s";
    const RunResult& run = plot.run;
    if (plot.options.window)
        title += " (" + svg::shortNumber(plot.t0, 3) + " to " + svg::shortNumber(plot.t1, 3) + " of a run from " +
                 svg::shortNumber(run.steps ? run.time.front() : 0, 3) + " to " + svg::shortNumber(run.steps ? run.time.back() : 0, 3) + ")";
    return title;
}

// Grid, axes, ticks and the axes' titles.
void drawAxes(Plot& plot) {
    const std::vector<svg::Tick> timeTicks = svg::ticks(plot.t0, plot.t1, 10);
    const std::vector<svg::Tick> volumeTicks = svg::ticks(0, 1, 4);
    const std::vector<svg::Tick> distanceTicks = svg::ticks(0, plot.distanceTop, 6);
    std::string& back = plot.back;
    back += "<g stroke=\"#cccccc\" stroke-width=\"1\">\n";
    for (const svg::Tick& t : timeTicks) back += line(plot.tx(t.value), kTop, plot.tx(t.value), kBottom);
    for (const svg::Tick& t : volumeTicks) back += line(kLeft, Plot::yVolume(t.value), kRight, Plot::yVolume(t.value));
    back += "</g>\n<g stroke=\"black\" stroke-width=\"1\">\n";
    back += line(kLeft, kTop, kLeft, kBottom) + line(kRight, kTop, kRight, kBottom) + line(kLeft, kBottom, kRight, kBottom);
    back += "</g>\n";
    for (const svg::Tick& t : timeTicks)
        back += "<text class=\"tick\" x=\"" + px(plot.tx(t.value)) + "\" y=\"" + px(kBottom + 16) + "\" text-anchor=\"middle\">" + t.label +
                "</text>\n";
    back += "<text x=\"" + px((kLeft + kRight) / 2) + "\" y=\"" + px(kBottom + 36) + "\" text-anchor=\"middle\">" +
            svg::esc(timeTitle(plot)) + "</text>\n";
    for (const svg::Tick& t : volumeTicks)
        back += "<text class=\"tick\" x=\"" + px(kLeft - 6) + "\" y=\"" + px(Plot::yVolume(t.value) + 4) + "\" text-anchor=\"end\">" +
                t.label + "</text>\n";
    back += "<text transform=\"translate(20," + px((kTop + kBottom) / 2) +
            ") rotate(-90)\" text-anchor=\"middle\">standing volume (0 to 1), thick line</text>\n";
    for (const svg::Tick& t : distanceTicks)
        back += "<text class=\"tick\" x=\"" + px(kRight + 6) + "\" y=\"" + px(plot.yDistance(t.value) + 4) + "\">" + t.label + "</text>\n";
    back += "<text transform=\"translate(985," + px((kTop + kBottom) / 2) + ") rotate(90)\" text-anchor=\"middle\">"
            "distance to each place, ft, thin lines" +
            std::string(plot.maxDistance > plot.distanceTop ? " (farther: along the top)" : "") + "</text>\n";
}

// Each object's range, on the distance axis; objects of one range share its line and its
// label.
void drawRanges(Plot& plot) {
    std::vector<std::pair<float, std::vector<long long>>> ranges;
    for (size_t o = 0; o < plot.scenery.objects.size(); ++o) {
        const SceneryObject& object = plot.scenery.objects[o];
        if (!object.hasRange) continue;
        auto it = std::find_if(ranges.begin(), ranges.end(), [&](const auto& r) {
            return r.first == object.rangeNm || (std::isnan(r.first) && std::isnan(object.rangeNm));
        });
        if (it == ranges.end()) it = ranges.insert(ranges.end(), {object.rangeNm, {}});
        it->second.push_back(static_cast<long long>(o + 1));
    }
    for (const auto& [rangeNm, objects] : ranges) {
        const double feet = static_cast<double>(rangeNm) * kPluginFeetPerNm;
        const std::string text = std::string(objects.size() == 1 ? "range of object " : "range of objects ") + numberSpans(objects) +
                                 "\n" + fixed(feet, 0) + " ft (" + svg::shortNumber(static_cast<double>(rangeNm), 4) + " nm)";
        if (!(feet > 0) || feet > plot.distanceTop) {
            plot.key.push_back({"", text + (feet > 0 ? ", above the axis" : ", never in range")});
            continue;
        }
        const double y = plot.yDistance(feet);
        plot.data += line(kLeft, y, kRight, y, "class=\"range\" stroke=\"" + std::string(kRangeColour) + "\" stroke-width=\"1.5\" stroke-dasharray=\"8 4\"");
        plot.placer.addSegment({kLeft, y}, {kRight, y});
        plot.rangeLabels.push_back({y, text});
    }
}

// A measured place's distance line; its closest approach in view is where its label goes.
void drawDistance(Plot& plot, size_t p) {
    const RunResult& run = plot.run;
    const size_t P = plot.P;
    size_t closest = run.steps;
    for (size_t k = plot.a; k < plot.b; ++k) {
        const float d = run.distance[k * P + p];
        plot.ys[k] = std::isnan(d) ? std::nan("") : plot.yDistance(static_cast<double>(d));
        if (plot.inside(k) && !std::isnan(d) && (closest == run.steps || d < run.distance[closest * P + p])) closest = k;
    }
    const auto runs = svg::thin(plot.slice(plot.xs), plot.slice(plot.ys));
    plot.data += svg::polylines(runs, "class=\"distance\" data-place=\"" + std::to_string(p + 1) + "\" stroke=\"" +
                                          svg::placeColour(p) + "\" stroke-width=\"1.2\"");
    plot.placer.addCurves(runs);
    if (closest == run.steps) return;
    std::string text = placeName(plot.scenery, p);
    const std::string heard = heardAsText(run, plot.scenery, p);
    if (!heard.empty()) text += "\n" + heard.substr(2);
    // Zoomed in, the closest approach is the window's, which the label says.
    text += std::string(plot.options.window ? "\nclosest in view " : "\nclosest ") + fixed(static_cast<double>(run.distance[closest * P + p]), 0) + " ft";
    plot.placeLabels.push_back({p, {plot.xs[closest], plot.ys[closest]}, text});
}

// Every place's distance, and which places were never measured or hold no place.
void drawDistances(Plot& plot) {
    const RunResult& run = plot.run;
    plot.lastCreated = run.objects.size();
    for (size_t o = 0; o < run.objects.size(); ++o)
        if (run.objects[o].creations > 0) plot.lastCreated = o;
    for (size_t p = 0; p < plot.P; ++p) {
        bool measured = false;
        for (size_t k = 0; k < run.steps && !measured; ++k) measured = !std::isnan(run.distance[k * plot.P + p]);
        const SceneryEntry& entry = plot.scenery.entries[p];
        if (!entry.hasPlace) plot.noPlace.push_back(p);
        if (measured) {
            drawDistance(plot, p);
        } else if (entry.hasPlace) {
            plot.neverMeasured.push_back(p);
            if (static_cast<size_t>(entry.object) != plot.lastCreated) plot.notServed.push_back(p);
        }
    }
}

// The standing volume, thickest, each stretch in the colour of the place whose volume call
// set it; a stretch joins the one before at its first step.
void drawVolume(Plot& plot) {
    const RunResult& run = plot.run;
    const size_t a = plot.a, b = plot.b;
    plot.peak = run.steps;
    for (size_t k = a; k < b; ++k) {
        const float v = run.standing[k];
        plot.ys[k] = std::isnan(v) ? std::nan("") : Plot::yVolume(std::clamp(static_cast<double>(v), 0.0, 1.0));
        if (plot.inside(k) && !std::isnan(v) && (plot.peak == run.steps || v > run.standing[plot.peak])) plot.peak = k;
    }
    for (size_t k = a; k < b;) {
        if (std::isnan(run.standing[k])) {
            ++k;
            continue;
        }
        const int32_t d = run.driver[k];
        std::vector<double> rx, ry;
        if (k > a && !std::isnan(run.standing[k - 1])) {
            rx.push_back(plot.xs[k - 1]);
            ry.push_back(plot.ys[k - 1]);
        }
        size_t j = k;
        for (; j < b && !std::isnan(run.standing[j]) && run.driver[j] == d; ++j) {
            rx.push_back(plot.xs[j]);
            ry.push_back(plot.ys[j]);
        }
        const auto runs = svg::thin(rx, ry);
        const std::string colour = d >= 0 ? svg::placeColour(static_cast<size_t>(d)) : kNoPlaceColour;
        plot.data += svg::polylines(runs, "class=\"volume\" data-place=\"" + std::to_string(d + 1) + "\" stroke=\"" + colour +
                                              "\" stroke-width=\"2.5\"");
        plot.placer.addCurves(runs);
        if (std::find(plot.drivers.begin(), plot.drivers.end(), d) == plot.drivers.end()) plot.drivers.push_back(d);
        k = j;
    }
    // Where, after the peak, the volume is first left standing.
    plot.exit = run.steps;
    if (plot.peak < run.steps)
        for (size_t k = plot.peak; k + 1 < b && plot.exit == run.steps; ++k)
            if (plot.inRangeAt(k) && !plot.inRangeAt(k + 1) && !std::isnan(run.standing[k + 1])) plot.exit = k + 1;
}

// A label in the first free candidate box, or near its anchor when there are none; into the
// legend when it finds no room.
void placeLabel(Plot& plot, Point at, const std::string& colour, const std::string& text, const std::vector<Box>& candidates) {
    if (candidates.empty()) {
        plot.marks += svg::labelNear(plot.placer, at, colour, text, plot.tags, plot.unplaced);
        return;
    }
    if (const auto box = plot.placer.place(candidates)) plot.marks += svg::labelText(*box, colour, text);
    else plot.unplaced.push_back({colour, text});
}

void marker(Plot& plot, Point at, const std::string& colour) {
    plot.marks += "<circle cx=\"" + px(at.x) + "\" cy=\"" + px(at.y) + "\" r=\"3\" fill=\"" + colour + "\"/>\n";
    plot.placer.addObstacle({at.x - 3, at.y - 3, at.x + 3, at.y + 3});
}

// A marker stays at each anchor, labelled or not; the ranges' labels go along their lines,
// from the right end, just above each and just below.
void markAndLabelRanges(Plot& plot) {
    const size_t none = plot.run.steps;
    if (plot.peak < none) marker(plot, {plot.xs[plot.peak], plot.ys[plot.peak]}, kNoPlaceColour);
    if (plot.exit < none) marker(plot, {plot.xs[plot.exit], plot.ys[plot.exit]}, kNoPlaceColour);
    for (const PlaceLabel& l : plot.placeLabels) marker(plot, l.at, svg::placeColour(l.place));
    for (const RangeLabel& r : plot.rangeLabels) {
        const double w = svg::labelWidth(r.text, kFontSize), h = svg::labelHeight(r.text);
        std::vector<Box> candidates;
        for (double x = kRight - 4 - w; x >= kLeft + 4; x -= 10)
            for (double gap : {2.0, -2.0 - h}) candidates.push_back({x, r.y - gap - h, x + w, r.y - gap});
        placeLabel(plot, {}, kRangeColour, r.text, candidates);
    }
    if (plot.peak < none) {
        const RunResult& run = plot.run;
        placeLabel(plot, {plot.xs[plot.peak], plot.ys[plot.peak]}, kNoPlaceColour,
                   "peak of the standing volume " + fixed(static_cast<double>(run.standing[plot.peak]), 3), {});
        if (plot.exit < none)
            placeLabel(plot, {plot.xs[plot.exit], plot.ys[plot.exit]}, kNoPlaceColour,
                       "out of range: stays at " + fixed(static_cast<double>(run.standing[plot.exit]), 3), {});
    }
}

// Past a dozen in the legend, a label goes only where it fits whole, or is left out and
// named in a note: a legend of every place's closest approach is no longer read.
void labelPlaces(Plot& plot) {
    size_t toLegend = 0;
    for (const PlaceLabel& l : plot.placeLabels) {
        const char* colour = svg::placeColour(l.place);
        if (toLegend < kMostPlaceLabelsInLegend) {
            const size_t before = plot.unplaced.size();
            placeLabel(plot, l.at, colour, l.text, {});
            toLegend += plot.unplaced.size() - before;
            continue;
        }
        std::pair<Point, Point> leader;
        if (const auto box = plot.placer.placeNear(l.at, svg::labelWidth(l.text, kFontSize), svg::labelHeight(l.text), leader)) {
            if (leader.first.x != leader.second.x || leader.first.y != leader.second.y)
                plot.marks += line(leader.first.x, leader.first.y, leader.second.x, leader.second.y,
                                   "class=\"leader\" stroke=\"" + std::string(colour) + "\" stroke-width=\"0.8\"");
            plot.marks += svg::labelText(*box, colour, l.text);
        } else {
            plot.unlabelled.push_back(l.place);
        }
    }
}

std::string placesText(const std::vector<size_t>& places, const char* one, const char* many) {
    return std::string(places.size() == 1 ? one : many) + placeRanges(places);
}

// The notes below the plot: what it does not show, and why.
void addNotes(Plot& plot) {
    const RunResult& run = plot.run;
    std::vector<svg::LegendItem>& notes = plot.notes;
    if (run.steps == 0) notes.push_back({"", "note: the run has no steps"});
    else if (!plot.stepInside) notes.push_back({"", "note: no step falls in this window"});
    if (!plot.neverMeasured.empty()) {
        std::string text = "note: " + placesText(plot.neverMeasured, "place ", "places ") + " never measured by the plug-in";
        if (plot.notServed.size() == plot.neverMeasured.size())
            text += ": it serves only the last object it created (object " + std::to_string(plot.lastCreated + 1) + ")";
        notes.push_back({"", text});
    }
    if (!plot.unlabelled.empty())
        notes.push_back({"", "note: no room to label " + placesText(plot.unlabelled, "place ", "places ") + " on the plot"});
    if (!plot.noPlace.empty())
        notes.push_back({"", "note: " + placesText(plot.noPlace, "entry ", "entries ") + (plot.noPlace.size() == 1 ? " holds" : " hold") +
                                 " no place the preview reads: measured as NaN, never in range"});
    bool everInRange = false;
    for (size_t k = 0; k < run.steps && !everInRange; ++k) everInRange = plot.inRangeAt(k);
    if (!everInRange && run.steps > 0) notes.push_back({"", "note: no place was ever in range: the plug-in set no volume in this run"});
    else if (run.steps > 0 && !plot.shaded && plot.stepInside) notes.push_back({"", "note: no place is in range in this window"});
}

// One key row per place that set the volume while the colours stay apart; past that, one
// row for all.
void keyVolumeColours(Plot& plot) {
    const RunResult& run = plot.run;
    if (plot.drivers.size() > kColours) {
        plot.key.push_back({kNoPlaceColour, "standing volume, each stretch in the colour of the place that set it (" +
                                                std::to_string(plot.drivers.size()) + " places did)", true});
        return;
    }
    for (int32_t d : plot.drivers) {
        if (d < 0) {
            plot.key.push_back({kNoPlaceColour, "standing volume as set by a text that is no listed place", true});
            continue;
        }
        const size_t p = static_cast<size_t>(d);
        plot.key.push_back({svg::placeColour(p),
                            "standing volume as set by " + placeHeard(run, plot.scenery, p) +
                                (run.loadRadiusNm > 0 ? " of object " + std::to_string(plot.scenery.entries[p].object + 1) : ""),
                            true});
    }
}

// The key: the volume's colours, which places share a colour when there are more places than
// colours, the shading and the objects' lifecycle.
void addKey(Plot& plot) {
    keyVolumeColours(plot);
    if (plot.P > kColours)
        for (size_t c = 0; c < kColours; ++c) {
            std::vector<size_t> sharing;
            for (size_t p = c; p < plot.P; p += kColours) sharing.push_back(p);
            std::string text = "colour of places ";
            for (size_t i = 0; i < sharing.size() && i < 3; ++i) text += (i ? ", " : "") + std::to_string(sharing[i] + 1);
            if (sharing.size() > 3) text += ", ... " + std::to_string(sharing.back() + 1) + ", every " + std::to_string(kColours) + "th";
            plot.key.push_back({svg::placeColour(c), text, true});
        }
    if (plot.shaded) plot.key.push_back({"#c7e9c0", "shaded: a place is in range, the plug-in drives the sound", true});
    for (svg::LegendItem& row : lifecycleLegend(plot.run, plot.scenery, false)) plot.key.push_back(std::move(row));
}

std::string document(Plot& plot) {
    double y = kBottom + 62;
    const std::string legend = svg::legend(svg::legendItems(plot.notes, plot.key, plot.unplaced, "plot"), kLeft, y, kLegendRows);
    const double height = std::ceil(y);
    std::string s;
    s += svg::documentStart("zp-time-plot", kWidth, height,
                            " data-t0=\"" + svg::exact(plot.t0) + "\" data-t1=\"" + svg::exact(plot.t1) + "\" data-left=\"" + px(kLeft) +
                                "\" data-right=\"" + px(kRight) + "\" data-top=\"" + px(kTop) + "\" data-bottom=\"" + px(kBottom) + "\"");
    s += "<defs><clipPath id=\"zp-plot-area\"><rect x=\"" + px(kLeft) + "\" y=\"" + px(kTop - 2) + "\" width=\"" + px(kRight - kLeft) +
         "\" height=\"" + px(kBottom - kTop + 4) + "\"/></clipPath></defs>\n";
    s += "<rect width=\"" + px(kWidth) + "\" height=\"" + px(height) + "\" fill=\"white\"/>\n";
    s += "<text x=\"" + px(kWidth / 2) + "\" y=\"24\" text-anchor=\"middle\" font-size=\"16\">" + svg::esc(plot.options.title) + "</text>\n";
    s += plot.back;
    s += "<g clip-path=\"url(#zp-plot-area)\">\n" + plot.data + "</g>\n";
    s += lifecyclePlotOverlay(plot.run, kLeft, kRight, kTop, kBottom, plot.t0, plot.t1);
    s += plot.marks;
    s += legend;
    s += "</svg>\n";
    return s;
}

}  // namespace

// The layers in the order drawn: what a later one places avoids what the earlier ones drew.
void writeTimePlot(const TextSink& out, const RunResult& run, const Scenery& scenery, const TimePlotOptions& options) {
    Plot plot(run, scenery, options);
    frameWindow(plot);
    scaleDistance(plot);
    shadeInRange(plot);
    drawAxes(plot);
    drawRanges(plot);
    drawDistances(plot);
    drawVolume(plot);
    markAndLabelRanges(plot);
    labelPlaces(plot);
    addNotes(plot);
    addKey(plot);
    put(out, document(plot));
}

}  // namespace zp
