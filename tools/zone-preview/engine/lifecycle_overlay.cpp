#include "lifecycle_overlay.h"

#include <algorithm>

#include "numbers.h"

namespace zp {

std::vector<ServedSpan> servedSpans(const RunResult& run) {
    std::vector<ServedSpan> spans;
    for (size_t k = 0; k < run.steps; ++k) {
        if (spans.empty() || spans.back().object != run.served[k]) spans.push_back(ServedSpan{k, k, run.served[k]});
        spans.back().last = k;
    }
    return spans;
}

namespace {

// Apart from the places' colours, which the volume line takes: the band of object 2 must
// not look like place 1's line when object 2 plays place 1's volume.
const char* const kObjectColours[] = {"#1f78b4", "#6a3d9a", "#17becf", "#08306b", "#543005", "#c51b7d"};

std::string eventLabel(const LifeEvent& e) { return (e.created ? "+" : "\u2212") + std::to_string(e.object + 1); }

}  // namespace

const char* servedColour(int object) {
    return object < 0 ? "#9a9a9a" : kObjectColours[static_cast<size_t>(object) % std::size(kObjectColours)];
}

std::string lifecyclePlotOverlay(const RunResult& run, double left, double right, double top, double bottom, double t0, double t1) {
    if (run.loadRadiusNm <= 0 || run.steps == 0 || !(t1 > t0)) return "";
    const auto tx = [&](double t) { return left + (t - t0) / (t1 - t0) * (right - left); };
    std::string s = "<g class=\"lifecycle\">\n";
    for (const ServedSpan& span : servedSpans(run)) {
        const double end = span.last + 1 < run.steps ? run.time[span.last + 1] : run.time[span.last];
        const double xa = std::max(tx(run.time[span.first]), left), xb = std::min(tx(end), right);
        if (xb < left || xa > right) continue;
        s += "<rect class=\"served\" x=\"" + svg::px(xa) + "\" y=\"" + svg::px(top - 9) + "\" width=\"" + svg::px(std::max(xb - xa, 0.5)) +
             "\" height=\"6\" fill=\"" + servedColour(span.object) + "\"><title>" +
             (span.object < 0 ? std::string("no object served") : "object " + std::to_string(span.object + 1) + " served") +
             "</title></rect>\n";
    }
    for (const LifeEvent& e : run.lifecycle) {
        const double x = tx(run.time[e.step]);
        if (x < left || x > right) continue;
        s += "<line class=\"life\" x1=\"" + svg::px(x) + "\" y1=\"" + svg::px(top) + "\" x2=\"" + svg::px(x) + "\" y2=\"" + svg::px(bottom) +
             "\" stroke=\"" + servedColour(e.object) + "\" stroke-dasharray=\"" + (e.created ? "6 3" : "2 3") + "\"/>\n";
        s += "<text class=\"life label\" x=\"" + svg::px(x + 3) + "\" y=\"" + svg::px(bottom - 6 - (e.created ? 0 : 13)) + "\" fill=\"" +
             servedColour(e.object) + "\" font-size=\"11\">" + eventLabel(e) + "</text>\n";
    }
    return s + "</g>\n";
}

std::string lifecycleMapOverlay(const RunResult& run, const MapProjection& m) {
    if (run.loadRadiusNm <= 0 || run.steps == 0) return "";
    std::string s = "<g class=\"lifecycle\">\n";
    std::vector<double> xs(run.steps), ys(run.steps);
    for (size_t k = 0; k < run.steps; ++k) xs[k] = m.x(run.user[k]), ys[k] = m.y(run.user[k]);
    for (const ServedSpan& span : servedSpans(run)) {
        const size_t end = std::min(span.last + 1, run.steps - 1);
        const std::vector<double> x(xs.begin() + static_cast<std::ptrdiff_t>(span.first), xs.begin() + static_cast<std::ptrdiff_t>(end) + 1);
        const std::vector<double> y(ys.begin() + static_cast<std::ptrdiff_t>(span.first), ys.begin() + static_cast<std::ptrdiff_t>(end) + 1);
        s += svg::polylines(svg::thin(x, y, true), "class=\"served\" stroke-width=\"1\" stroke=\"" +
                                                     std::string(servedColour(span.object)) + "\"");
    }
    for (const LifeEvent& e : run.lifecycle) {
        const double x = xs[e.step], y = ys[e.step];
        s += "<rect class=\"life\" x=\"" + svg::px(x - 4) + "\" y=\"" + svg::px(y - 4) + "\" width=\"8\" height=\"8\" fill=\"" +
             (e.created ? servedColour(e.object) : "white") + "\" stroke=\"" + servedColour(e.object) + "\"/>\n";
        s += "<text class=\"life label\" x=\"" + svg::px(x - 7) + "\" y=\"" + svg::px(y + 4) + "\" text-anchor=\"end\" fill=\"" +
             servedColour(e.object) + "\">" + eventLabel(e) + "</text>\n";
    }
    return s + "</g>\n";
}

std::vector<svg::LegendItem> lifecycleLegend(const RunResult& run, const Scenery& scenery, bool onMap) {
    std::vector<svg::LegendItem> rows;
    if (run.loadRadiusNm <= 0 || run.steps == 0) return rows;
    const std::string where = onMap ? "thin line along the path: " : "band along the top: ";
    std::vector<int> served;
    bool none = false;
    for (const ServedSpan& span : servedSpans(run)) {
        if (span.object < 0) none = true;
        else if (std::find(served.begin(), served.end(), span.object) == served.end()) served.push_back(span.object);
    }
    if (served.size() > std::size(kObjectColours))
        rows.push_back({"", where + "the object served, in " + std::to_string(std::size(kObjectColours)) +
                                " colours by its number (" + std::to_string(served.size()) + " objects were)"});
    else
        for (int o : served) rows.push_back({servedColour(o), where + "object " + std::to_string(o + 1) + " served", true});
    if (none) rows.push_back({servedColour(-1), where + "none served (no object, or one destroyed since the last created)", true});
    if (run.lifecycle.empty()) return rows;
    rows.push_back({"", onMap ? "filled square +N: object N created there; open square \u2212N: destroyed"
                              : "dashed line +N: object N created; dotted line \u2212N: object N destroyed"});
    if (!onMap) return rows;
    // The map cannot show the volume's stretches as the plot does: say at each event whose it is.
    constexpr size_t kListed = 8;
    for (size_t i = 0; i < run.lifecycle.size() && i < kListed; ++i) {
        const LifeEvent& e = run.lifecycle[i];
        std::string text = eventLabel(e) + " at " + svg::shortNumber(run.time[e.step], 2) + " s: object " + std::to_string(e.object + 1) +
                           (e.created ? " created" : " destroyed") + "; ";
        const int by = run.driver[e.step];
        if (by < 0)
            text += "no volume set yet";
        else
            text += "the volume standing is place " + std::to_string(by + 1) + "'s (object " +
                    std::to_string(scenery.entries[static_cast<size_t>(by)].object + 1) + ")";
        rows.push_back({servedColour(e.object), text});
    }
    if (run.lifecycle.size() > kListed)
        rows.push_back({"", "and " + std::to_string(run.lifecycle.size() - kListed) + " more creations and destructions, in the summary"});
    return rows;
}

}  // namespace zp
