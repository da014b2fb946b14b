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

}  // namespace

std::string timePlotSvg(const RunResult& run, const Scenery& scenery, const TimePlotOptions& options) {
    const size_t P = run.places;
    const auto inRangeAt = [&](size_t k) {
        for (size_t p = 0; p < P; ++p)
            if (run.inRange[k * P + p]) return true;
        return false;
    };

    // The time shown, and the steps drawn: those inside it and one beyond each edge, so
    // that the lines run on to the edges (the plot area clips them).
    double t0 = run.steps ? run.time.front() : 0;
    double t1 = run.steps > 1 ? run.time.back() : t0 + 1;
    if (options.window) {
        t0 = options.window->first;
        t1 = options.window->second;
    }
    size_t a = 0, b = run.steps;
    if (options.window) {
        a = static_cast<size_t>(std::lower_bound(run.time.begin(), run.time.end(), t0) - run.time.begin());
        b = static_cast<size_t>(std::upper_bound(run.time.begin(), run.time.end(), t1) - run.time.begin());
        const bool any = a < b;
        if (a > 0) --a;
        if (b < run.steps) ++b;
        if (!any && !(a + 1 < b)) a = b;  // nothing inside and nothing crossing it
    }
    bool stepInside = false;
    for (size_t k = a; k < b && !stepInside; ++k) stepInside = run.time[k] >= t0 && run.time[k] <= t1;

    double maxDistance = 0;
    for (size_t k = a; k < b; ++k)
        for (size_t p = 0; p < P; ++p) {
            const float d = run.distance[k * P + p];
            if (std::isfinite(d)) maxDistance = std::max(maxDistance, static_cast<double>(d));
        }
    double maxRange = 0;
    for (const SceneryObject& o : scenery.objects)
        if (o.hasRange && std::isfinite(o.rangeNm)) maxRange = std::max(maxRange, static_cast<double>(o.rangeNm) * kPluginFeetPerNm);
    // A jump far out of range would flatten everything near the range, so beyond six ranges
    // the axis stops at four and farther distances run along the top.
    const double shown = maxRange > 0 && maxDistance > maxRange * 6 ? maxRange * 4 : maxDistance;
    const double distanceTop0 = std::max({shown, maxRange * 1.25, 100.0});
    const double dStep = svg::tickStep(distanceTop0, 6);
    const double distanceTop = std::ceil(distanceTop0 / dStep - 1e-9) * dStep;
    const auto tx = [&](double t) { return kLeft + (t - t0) / (t1 - t0) * (kRight - kLeft); };
    const auto yVolume = [&](double v) { return kBottom - v * (kBottom - kTop); };
    const auto yDistance = [&](double d) { return kBottom - std::min(d, distanceTop) / distanceTop * (kBottom - kTop); };

    std::string back, data, marks;
    svg::LabelPlacer placer({kLeft, kTop, kRight, kBottom});
    std::vector<svg::LegendItem> notes, key, unplaced;

    // Where the plug-in drove the sound: shaded, so the stuck volume outside reads at a glance.
    bool shaded = false;
    for (size_t k = a; k + 1 < b; ++k) {
        if (!inRangeAt(k)) continue;
        size_t j = k;
        while (j + 1 < b && inRangeAt(j + 1)) ++j;
        const double xa = std::max(tx(run.time[k]), kLeft), xb = std::min(tx(run.time[std::min(j + 1, b - 1)]), kRight);
        if (xb > kLeft && xa < kRight) {
            back += "<rect class=\"in-range\" x=\"" + px(xa) + "\" y=\"" + px(kTop) + "\" width=\"" + px(std::max(xb - xa, 0.5)) +
                    "\" height=\"" + px(kBottom - kTop) + "\" fill=\"#e5f5e0\"/>\n";
            shaded = true;
        }
        k = j;
    }

    // Grid, axes and ticks.
    const std::vector<svg::Tick> timeTicks = svg::ticks(t0, t1, 10);
    const std::vector<svg::Tick> volumeTicks = svg::ticks(0, 1, 4);
    const std::vector<svg::Tick> distanceTicks = svg::ticks(0, distanceTop, 6);
    back += "<g stroke=\"#cccccc\" stroke-width=\"1\">\n";
    for (const svg::Tick& t : timeTicks) back += line(tx(t.value), kTop, tx(t.value), kBottom);
    for (const svg::Tick& t : volumeTicks) back += line(kLeft, yVolume(t.value), kRight, yVolume(t.value));
    back += "</g>\n<g stroke=\"black\" stroke-width=\"1\">\n";
    back += line(kLeft, kTop, kLeft, kBottom) + line(kRight, kTop, kRight, kBottom) + line(kLeft, kBottom, kRight, kBottom);
    back += "</g>\n";
    for (const svg::Tick& t : timeTicks)
        back += "<text class=\"tick\" x=\"" + px(tx(t.value)) + "\" y=\"" + px(kBottom + 16) + "\" text-anchor=\"middle\">" + t.label +
                "</text>\n";
    std::string timeTitle = "time, s";
    if (options.window)
        timeTitle += " (" + svg::shortNumber(t0, 3) + " to " + svg::shortNumber(t1, 3) + " of a run from " +
                     svg::shortNumber(run.steps ? run.time.front() : 0, 3) + " to " + svg::shortNumber(run.steps ? run.time.back() : 0, 3) + ")";
    back += "<text x=\"" + px((kLeft + kRight) / 2) + "\" y=\"" + px(kBottom + 36) + "\" text-anchor=\"middle\">" + svg::esc(timeTitle) +
            "</text>\n";
    for (const svg::Tick& t : volumeTicks)
        back += "<text class=\"tick\" x=\"" + px(kLeft - 6) + "\" y=\"" + px(yVolume(t.value) + 4) + "\" text-anchor=\"end\">" + t.label +
                "</text>\n";
    back += "<text transform=\"translate(20," + px((kTop + kBottom) / 2) +
            ") rotate(-90)\" text-anchor=\"middle\">standing volume (0 to 1), thick line</text>\n";
    for (const svg::Tick& t : distanceTicks)
        back += "<text class=\"tick\" x=\"" + px(kRight + 6) + "\" y=\"" + px(yDistance(t.value) + 4) + "\">" + t.label + "</text>\n";
    back += "<text transform=\"translate(985," + px((kTop + kBottom) / 2) + ") rotate(90)\" text-anchor=\"middle\">"
            "distance to each place, ft, thin lines" +
            std::string(maxDistance > distanceTop ? " (farther: along the top)" : "") + "</text>\n";

    std::vector<double> xs(run.steps), ys(run.steps);
    for (size_t k = a; k < b; ++k) xs[k] = tx(run.time[k]);
    const auto slice = [&](const std::vector<double>& v) { return std::vector<double>(v.begin() + static_cast<long>(a), v.begin() + static_cast<long>(b)); };

    // Each object's range, on the distance axis.
    struct RangeLabel {
        double y;
        std::string text;
    };
    std::vector<RangeLabel> rangeLabels;
    // Objects of one range share its line and its label.
    std::vector<std::pair<float, std::vector<long long>>> ranges;
    for (size_t o = 0; o < scenery.objects.size(); ++o) {
        const SceneryObject& object = scenery.objects[o];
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
        if (!(feet > 0) || feet > distanceTop) {
            key.push_back({"", text + (feet > 0 ? ", above the axis" : ", never in range")});
            continue;
        }
        const double y = yDistance(feet);
        data += line(kLeft, y, kRight, y, "class=\"range\" stroke=\"" + std::string(kRangeColour) + "\" stroke-width=\"1.5\" stroke-dasharray=\"8 4\"");
        placer.addSegment({kLeft, y}, {kRight, y});
        rangeLabels.push_back({y, text});
    }

    // Each place's distance; its closest approach in view is where its label goes.
    struct PlaceLabel {
        size_t place;
        Point at;
        std::string text;
    };
    std::vector<PlaceLabel> placeLabels;
    std::vector<size_t> neverMeasured, notServed, noPlace;
    size_t lastCreated = run.objects.size();
    for (size_t o = 0; o < run.objects.size(); ++o)
        if (run.objects[o].creations > 0) lastCreated = o;
    for (size_t p = 0; p < P; ++p) {
        bool measured = false;
        for (size_t k = 0; k < run.steps && !measured; ++k) measured = !std::isnan(run.distance[k * P + p]);
        if (!scenery.entries[p].hasPlace) noPlace.push_back(p);
        if (!measured) {
            if (scenery.entries[p].hasPlace) {
                neverMeasured.push_back(p);
                if (static_cast<size_t>(scenery.entries[p].object) != lastCreated) notServed.push_back(p);
            }
            continue;
        }
        size_t closest = run.steps;
        for (size_t k = a; k < b; ++k) {
            const float d = run.distance[k * P + p];
            ys[k] = std::isnan(d) ? std::nan("") : yDistance(static_cast<double>(d));
            const bool inside = run.time[k] >= t0 && run.time[k] <= t1;
            if (inside && !std::isnan(d) && (closest == run.steps || d < run.distance[closest * P + p])) closest = k;
        }
        const auto runs = svg::thin(slice(xs), slice(ys));
        data += svg::polylines(runs, "class=\"distance\" data-place=\"" + std::to_string(p + 1) + "\" stroke=\"" +
                                         svg::placeColour(p) + "\" stroke-width=\"1.2\"");
        placer.addCurves(runs);
        if (closest == run.steps) continue;
        std::string text = placeName(scenery, p);
        const std::string heard = heardAsText(run, scenery, p);
        if (!heard.empty()) text += "\n" + heard.substr(2);
        // Zoomed in, the closest approach is the window's, which the label says.
        text += std::string(options.window ? "\nclosest in view " : "\nclosest ") + fixed(static_cast<double>(run.distance[closest * P + p]), 0) + " ft";
        placeLabels.push_back({p, {xs[closest], ys[closest]}, text});
    }

    // The standing volume, thickest, each stretch in the colour of the place whose volume
    // call set it; a stretch joins the one before at its first step.
    std::vector<int32_t> drivers;
    size_t peak = run.steps;
    for (size_t k = a; k < b; ++k) {
        const float v = run.standing[k];
        ys[k] = std::isnan(v) ? std::nan("") : yVolume(std::clamp(static_cast<double>(v), 0.0, 1.0));
        const bool inside = run.time[k] >= t0 && run.time[k] <= t1;
        if (inside && !std::isnan(v) && (peak == run.steps || v > run.standing[peak])) peak = k;
    }
    std::string volumeLines;
    for (size_t k = a; k < b;) {
        if (std::isnan(run.standing[k])) {
            ++k;
            continue;
        }
        const int32_t d = run.driver[k];
        std::vector<double> rx, ry;
        if (k > a && !std::isnan(run.standing[k - 1])) {
            rx.push_back(xs[k - 1]);
            ry.push_back(ys[k - 1]);
        }
        size_t j = k;
        for (; j < b && !std::isnan(run.standing[j]) && run.driver[j] == d; ++j) {
            rx.push_back(xs[j]);
            ry.push_back(ys[j]);
        }
        const auto runs = svg::thin(rx, ry);
        const std::string colour = d >= 0 ? svg::placeColour(static_cast<size_t>(d)) : kNoPlaceColour;
        volumeLines += svg::polylines(runs, "class=\"volume\" data-place=\"" + std::to_string(d + 1) + "\" stroke=\"" + colour +
                                                "\" stroke-width=\"2.5\"");
        placer.addCurves(runs);
        if (std::find(drivers.begin(), drivers.end(), d) == drivers.end()) drivers.push_back(d);
        k = j;
    }
    data += volumeLines;

    // Labels in order of importance; a marker stays at each anchor, labelled or not.
    size_t tags = 0;  // letters run on without a gap: a label left without one uses none
    const auto placeLabel = [&](Point at, const std::string& colour, const std::string& text, std::vector<Box> candidates) {
        if (candidates.empty()) {
            marks += svg::labelNear(placer, at, colour, text, tags, unplaced);
            return;
        }
        if (const auto box = placer.place(candidates)) marks += svg::labelText(*box, colour, text);
        else unplaced.push_back({colour, text});
    };
    const auto marker = [&](Point at, const std::string& colour) {
        marks += "<circle cx=\"" + px(at.x) + "\" cy=\"" + px(at.y) + "\" r=\"3\" fill=\"" + colour + "\"/>\n";
        placer.addObstacle({at.x - 3, at.y - 3, at.x + 3, at.y + 3});
    };
    size_t exit = run.steps;  // where, after the peak, the volume is first left standing
    if (peak < run.steps)
        for (size_t k = peak; k + 1 < b && exit == run.steps; ++k)
            if (inRangeAt(k) && !inRangeAt(k + 1) && !std::isnan(run.standing[k + 1])) exit = k + 1;
    if (peak < run.steps) marker({xs[peak], ys[peak]}, kNoPlaceColour);
    if (exit < run.steps) marker({xs[exit], ys[exit]}, kNoPlaceColour);
    for (const PlaceLabel& l : placeLabels) marker(l.at, svg::placeColour(l.place));
    for (const RangeLabel& r : rangeLabels) {
        const double w = svg::labelWidth(r.text, kFontSize), h = svg::labelHeight(r.text);
        std::vector<Box> candidates;
        // Along the line from its right end, just above it and just below.
        for (double x = kRight - 4 - w; x >= kLeft + 4; x -= 10)
            for (double gap : {2.0, -2.0 - h}) candidates.push_back({x, r.y - gap - h, x + w, r.y - gap});
        placeLabel({}, kRangeColour, r.text, candidates);
    }
    if (peak < run.steps) {
        placeLabel({xs[peak], ys[peak]}, kNoPlaceColour, "peak of the standing volume " + fixed(static_cast<double>(run.standing[peak]), 3), {});
        if (exit < run.steps)
            placeLabel({xs[exit], ys[exit]}, kNoPlaceColour, "out of range: stays at " + fixed(static_cast<double>(run.standing[exit]), 3), {});
    }
    // Past a dozen in the legend, a label goes only where it fits whole, or is left out and
    // named in a note: a legend of every place's closest approach is no longer read.
    std::vector<size_t> unlabelled;
    size_t toLegend = 0;
    for (const PlaceLabel& l : placeLabels) {
        const char* colour = svg::placeColour(l.place);
        if (toLegend < kMostPlaceLabelsInLegend) {
            const size_t before = unplaced.size();
            placeLabel(l.at, colour, l.text, {});
            toLegend += unplaced.size() - before;
            continue;
        }
        std::pair<Point, Point> leader;
        if (const auto box = placer.placeNear(l.at, svg::labelWidth(l.text, kFontSize), svg::labelHeight(l.text), leader)) {
            if (leader.first.x != leader.second.x || leader.first.y != leader.second.y)
                marks += line(leader.first.x, leader.first.y, leader.second.x, leader.second.y,
                              "class=\"leader\" stroke=\"" + std::string(colour) + "\" stroke-width=\"0.8\"");
            marks += svg::labelText(*box, colour, l.text);
        } else {
            unlabelled.push_back(l.place);
        }
    }

    // The notes and the key, below the plot.
    if (run.steps == 0) notes.push_back({"", "note: the run has no steps"});
    else if (!stepInside) notes.push_back({"", "note: no step falls in this window"});
    if (!neverMeasured.empty()) {
        std::string text = "note: " + std::string(neverMeasured.size() == 1 ? "place " : "places ") + placeRanges(neverMeasured) +
                           " never measured by the plug-in";
        if (notServed.size() == neverMeasured.size())
            text += ": it serves only the last object it created (object " + std::to_string(lastCreated + 1) + ")";
        notes.push_back({"", text});
    }
    if (!unlabelled.empty())
        notes.push_back({"", "note: no room to label " + std::string(unlabelled.size() == 1 ? "place " : "places ") +
                                 placeRanges(unlabelled) + " on the plot"});
    if (!noPlace.empty())
        notes.push_back({"", "note: " + std::string(noPlace.size() == 1 ? "entry " : "entries ") + placeRanges(noPlace) +
                                 (noPlace.size() == 1 ? " holds" : " hold") + " no place the preview reads: measured as NaN, never in range"});
    bool everInRange = false;
    for (size_t k = 0; k < run.steps && !everInRange; ++k) everInRange = inRangeAt(k);
    if (!everInRange && run.steps > 0) notes.push_back({"", "note: no place was ever in range: the plug-in set no volume in this run"});
    else if (run.steps > 0 && !shaded && stepInside) notes.push_back({"", "note: no place is in range in this window"});
    // One key row per place that set the volume while the colours stay apart; past that,
    // one row for all.
    if (drivers.size() > kColours)
        key.push_back({kNoPlaceColour, "standing volume, each stretch in the colour of the place that set it (" +
                                           std::to_string(drivers.size()) + " places did)", true});
    else
        for (int32_t d : drivers)
            key.push_back({d >= 0 ? svg::placeColour(static_cast<size_t>(d)) : kNoPlaceColour,
                           d >= 0 ? "standing volume as set by " + placeHeard(run, scenery, static_cast<size_t>(d)) +
                                            (run.loadRadiusNm > 0 ? " of object " + std::to_string(scenery.entries[static_cast<size_t>(d)].object + 1) : "")
                                  : "standing volume as set by a text that is no listed place",
                           true});
    // More places than colours: which places share each one.
    if (P > kColours)
        for (size_t c = 0; c < kColours; ++c) {
            std::vector<size_t> sharing;
            for (size_t p = c; p < P; p += kColours) sharing.push_back(p);
            std::string text = "colour of places ";
            for (size_t i = 0; i < sharing.size() && i < 3; ++i) text += (i ? ", " : "") + std::to_string(sharing[i] + 1);
            if (sharing.size() > 3) text += ", ... " + std::to_string(sharing.back() + 1) + ", every " + std::to_string(kColours) + "th";
            key.push_back({svg::placeColour(c), text, true});
        }
    if (shaded) key.push_back({"#c7e9c0", "shaded: a place is in range, the plug-in drives the sound", true});
    for (svg::LegendItem& row : lifecycleLegend(run, scenery, false)) key.push_back(std::move(row));

    double y = kBottom + 62;
    const std::string legend = svg::legend(svg::legendItems(notes, key, unplaced, "plot"), kLeft, y, kLegendRows);
    const double height = std::ceil(y);

    std::string s;
    s += svg::documentStart("zp-time-plot", kWidth, height,
                            " data-t0=\"" + svg::exact(t0) + "\" data-t1=\"" + svg::exact(t1) + "\" data-left=\"" + px(kLeft) +
                                "\" data-right=\"" + px(kRight) + "\" data-top=\"" + px(kTop) + "\" data-bottom=\"" + px(kBottom) + "\"");
    s += "<defs><clipPath id=\"zp-plot-area\"><rect x=\"" + px(kLeft) + "\" y=\"" + px(kTop - 2) + "\" width=\"" + px(kRight - kLeft) +
         "\" height=\"" + px(kBottom - kTop + 4) + "\"/></clipPath></defs>\n";
    s += "<rect width=\"" + px(kWidth) + "\" height=\"" + px(height) + "\" fill=\"white\"/>\n";
    s += "<text x=\"" + px(kWidth / 2) + "\" y=\"24\" text-anchor=\"middle\" font-size=\"16\">" + svg::esc(options.title) + "</text>\n";
    s += back;
    s += "<g clip-path=\"url(#zp-plot-area)\">\n" + data + "</g>\n";
    s += lifecyclePlotOverlay(run, kLeft, kRight, kTop, kBottom, t0, t1);
    s += marks;
    s += legend;
    s += "</svg>\n";
    return s;
}

}  // namespace zp
