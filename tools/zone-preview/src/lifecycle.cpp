/*
 * Works out which object the plug-in would serve when it creates objects near the user and
 * destroys them farther off, and draws the outcome. checkLoadRadius builds a model, steps it along
 * the path and warns where an object in range stays silent or is heard with another object's
 * sound. loadRadiusStep only proposes changes: its caller holds the live flags and must apply them
 * before the next step. The overlays and the legend work from a finished RunResult instead, and
 * cut it into stretches with servedSpans.
 */
#include "lifecycle.h"

#include <algorithm>
#include <limits>

#include "numbers.h"
#include "svg.h"

namespace zp {

LoadRadiusModel loadRadiusModel(const Scenery& scenery, const std::vector<bool>& offered, double radiusNm) {
    LoadRadiusModel m;
    // The load radius is converted with the international mile, whereas checkLoadRadius converts
    // sound ranges with kPluginFeetPerNm. The two constants are not interchangeable.
    m.loadFt = radiusNm * kFeetPerInternationalNm;
    m.places.resize(scenery.objects.size());
    m.nearest.assign(scenery.objects.size(), std::numeric_limits<double>::infinity());
    // An object that is not offered, or lies past the end of offered, keeps an empty list of
    // places, and so do objects whose entries all lack a place. Their distance stays infinite, yet
    // they keep their index, so model and scenery can be indexed alike.
    for (size_t o = 0; o < scenery.objects.size(); ++o)
        if (o < offered.size() && offered[o])
            for (int e : scenery.objects[o].entries)
                if (scenery.entries[static_cast<size_t>(e)].hasPlace) m.places[o].emplace_back(scenery.entries[static_cast<size_t>(e)].place);
    return m;
}

// Compares each object's nearest place with the radius and lists what changes, both lists in
// ascending order. live is read as it was before the step and must have an entry per object; since
// it decides which list an object can enter, none is in both.
void loadRadiusStep(LoadRadiusModel& m, const GeoPoint& at, const std::vector<bool>& live, std::vector<size_t>& destroy,
                    std::vector<size_t>& create) {
    // Cleared here, so the caller can pass the same two vectors at every step without allocating
    // anew.
    destroy.clear();
    create.clear();
    const SpherePoint user(at);
    for (size_t o = 0; o < m.places.size(); ++o) {
        m.nearest[o] = std::numeric_limits<double>::infinity();
        for (const SpherePoint& place : m.places[o]) m.nearest[o] = std::min(m.nearest[o], slantDistanceFt(place, user));
    }
    // A live object goes only beyond loadFt * kUnloadFactor, while one that is not live comes only
    // within loadFt. Between the two distances nothing changes, so a user hovering near the edge
    // does not make an object come and go.
    for (size_t o = 0; o < m.places.size(); ++o)
        if (live[o] && !(m.nearest[o] <= m.loadFt * kUnloadFactor)) destroy.push_back(o);
    for (size_t o = 0; o < m.places.size(); ++o)
        if (!live[o] && m.nearest[o] <= m.loadFt) create.push_back(o);
}

// Appends its warnings to out as each stretch ends, so they are ordered by the end of a stretch
// and not by its start. Distances are taken at the steps only, and what happens between two steps
// goes unnoticed.
void checkLoadRadius(const Scenery& scenery, const FlightPath& path, const std::string& pathFile, double radiusNm,
                     Diagnostics& out) {
    const size_t objects = scenery.objects.size();
    std::vector<bool> offered(objects);
    for (size_t o = 0; o < objects; ++o) offered[o] = isProximitySound(scenery.objects[o]);
    LoadRadiusModel model = loadRadiusModel(scenery, offered, radiusNm);
    std::vector<bool> live(objects, false);
    std::vector<size_t> destroy, create;
    int served = -1;     // the object created last, while none was destroyed after it
    std::string why;     // why that is so, for the message
    int whyCount = 0;    // counts the changes of why
    // Per object, the step at which its stretch of "in range, not served" began (-1: none), and
    // why, which ends the stretch when it changes.
    std::vector<long> since(objects, -1);
    std::vector<std::string> sinceWhy(objects);
    // Holds the value of whyCount when the stretch began, or -1 while the object is not live.
    // Creating an object raises the count to at least 1, so the two cannot be confused.
    std::vector<int> sinceWhyCount(objects, -1);
    const auto report = [&](size_t o, size_t last) {
        // Needs an open stretch, as since[o] is used as an index. Setting it back to -1 at the end
        // is what lets a new stretch begin, even at the same step.
        const PathStep& from = path.steps[static_cast<size_t>(since[o])];
        out.push_back({pathFile, SourcePos{from.line, 1}, Severity::Warning,
                       "from " + fixed(from.timeS, 2) + " s to " + fixed(path.steps[last].timeS, 2) + " s, object " +
                           std::to_string(o + 1) + " (line " + std::to_string(scenery.objects[o].pos.line) +
                           ") has a place in range but is not served: " + sinceWhy[o],
                       FindingKind::Unserved});
        since[o] = -1;
    };
    // The plug-in loads one sound, for the first entry it finds in range,
    // and plays it for every entry of every object after; an object whose entry names another
    // file is heard with that sound.
    int loader = -1;  // the object whose entry loaded the sound
    std::string loaded;
    double loadedAt = 0;
    // Objects already warned about, so that each gets this warning at most once in a run.
    std::vector<bool> carried(objects, false);
    for (size_t k = 0; k < path.steps.size(); ++k) {
        const double t = path.steps[k].timeS;
        loadRadiusStep(model, path.steps[k].user, live, destroy, create);
        // Destructions come before creations, so an object created in the same step ends up
        // served. With object 0 destroyed and objects 2 and 3 created, served goes to -1, then 2,
        // then 3. Losing an object that was not served clears it too.
        for (size_t o : destroy) {
            live[o] = false;
            served = -1;
            why = "object " + std::to_string(o + 1) + " was destroyed at " + fixed(t, 2) +
                  " s and none created since (after any destruction the plug-in serves none)";
            ++whyCount;
        }
        for (size_t o : create) {
            live[o] = true;
            served = static_cast<int>(o);
            why = "object " + std::to_string(o + 1) + ", created at " + fixed(t, 2) +
                  " s, is served instead (the plug-in serves only the object created last)";
            ++whyCount;
        }
        const SpherePoint user(path.steps[k].user);
        if (served >= 0 && !carried[static_cast<size_t>(served)]) {
            const SceneryObject& object = scenery.objects[static_cast<size_t>(served)];
            const double rangeFt = static_cast<double>(object.rangeNm) * kPluginFeetPerNm;
            for (int i : object.entries) {
                const SceneryEntry& e = scenery.entries[static_cast<size_t>(i)];
                // A strict comparison against the distance narrowed to float, the same as the
                // range test in the loop over all objects below. Change both together, or the two
                // kinds of warning would disagree at the edge of a range.
                if (!e.hasPlace || !(rangeFt > static_cast<double>(static_cast<float>(slantDistanceFt(SpherePoint(e.place), user)))))
                    continue;
                // The first entry in range that has hasEquals set fixes the sound for the rest of
                // the path; loader is not reset, even when its object is destroyed. If object 0
                // loads a.wav at 12 s and object 1 is served later with b.wav in range, object 1
                // is warned about from that step. An entry naming the loaded file passes.
                if (loader < 0) {
                    if (!e.hasEquals) continue;  // loads nothing: the next entry in range tries
                    loader = served;
                    loaded = e.soundName;
                    loadedAt = t;
                } else if (served != loader && e.hasEquals && e.soundName != loaded) {
                    carried[static_cast<size_t>(served)] = true;
                    const SceneryObject& first = scenery.objects[static_cast<size_t>(loader)];
                    out.push_back({pathFile, SourcePos{path.steps[k].line, 1}, Severity::Warning,
                                   "from " + fixed(t, 2) + " s, object " + std::to_string(served + 1) + " (line " +
                                       std::to_string(object.pos.line) + ") is heard with " + loaded + ", the sound object " +
                                       std::to_string(loader + 1) + " (line " + std::to_string(first.pos.line) + ") loaded at " +
                                       fixed(loadedAt, 2) + " s, not with its own " + e.soundName +
                                       ": the plug-in loads one sound for the whole run and plays it for every object after",
                                   FindingKind::SoundCarriesOver});
                    break;
                }
            }
        }
        // Tracks for each object the stretch in which it could be heard but is not served. Objects
        // that are not offered have no places in the model and so are never in range here.
        for (size_t o = 0; o < objects; ++o) {
            const double rangeFt = static_cast<double>(scenery.objects[o].rangeNm) * kPluginFeetPerNm;
            bool inRange = false;
            if (static_cast<int>(o) != served)
                for (const SpherePoint& place : model.places[o])
                    inRange = inRange || rangeFt > static_cast<double>(static_cast<float>(slantDistanceFt(place, user)));
            const int reason = live[o] ? whyCount : -1;
            // A new reason closes the stretch as well as leaving the range does. An object in
            // range from step 4 whose reason changes at step 9 is reported for steps 4 to 8, and
            // the next block opens a new stretch at 9. An open stretch began at an earlier step,
            // so k - 1 cannot wrap.
            if (since[o] >= 0 && (!inRange || reason != sinceWhyCount[o])) report(o, k - 1);
            if (inRange && since[o] < 0) {
                since[o] = static_cast<long>(k);
                sinceWhy[o] = live[o] ? why : "it is not created yet, its range reaches beyond the load radius";
                sinceWhyCount[o] = reason;
            }
        }
    }
    // Closes what is still open at the end of the path. With no steps nothing was opened, so
    // size() - 1 is not evaluated.
    for (size_t o = 0; o < objects; ++o)
        if (since[o] >= 0) report(o, path.steps.size() - 1);
}

// Cuts the run into spans that cover every step once and in order, with first and last both
// included and neighbours differing in their object. Served values of -1, 0, 0, -1 give steps 0 to
// 0, 1 to 2 and 3 to 3; an empty run gives none.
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

// Six colours in turn, so object 6 shares that of object 0; lifecycleLegend words its rows with
// this in mind. Negative numbers are caught before the cast would turn them into large indices.
const char* servedColour(int object) {
    return object < 0 ? "#9a9a9a" : kObjectColours[static_cast<size_t>(object) % std::size(kObjectColours)];
}

// The window t0 to t1 may cover only part of the run: bands are cut at the edges of the frame and
// events outside are left out. A window without length gives an empty string, which also keeps tx
// from dividing by zero.
std::string lifecyclePlotOverlay(const RunResult& run, double left, double right, double top, double bottom, double t0, double t1) {
    if (run.loadRadiusNm <= 0 || run.steps == 0 || !(t1 > t0)) return "";
    const auto tx = [&](double t) { return left + (t - t0) / (t1 - t0) * (right - left); };
    std::string s = "<g class=\"lifecycle\">\n";
    for (const ServedSpan& span : servedSpans(run)) {
        // Runs on to the first step of the next span, so neighbouring bands touch; the last span
        // ends at its own last step.
        const double end = span.last + 1 < run.steps ? run.time[span.last + 1] : run.time[span.last];
        const double xa = std::max(tx(run.time[span.first]), left), xb = std::min(tx(end), right);
        // After the clipping, a span wholly outside shows by its far edge. In a frame from 70 to
        // 930, one from -40 to 20 becomes 70 to 20 and is skipped, while one from 900 to 1000 is
        // drawn from 900 to 930.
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
        // A destruction's label stands 13 units above that of a creation, so the two do not
        // overlap when they share a step.
        s += "<text class=\"life label\" x=\"" + svg::px(x + 3) + "\" y=\"" + svg::px(bottom - 6 - (e.created ? 0 : 13)) + "\" fill=\"" +
             servedColour(e.object) + "\" font-size=\"11\">" + eventLabel(e) + "</text>\n";
    }
    return s + "</g>\n";
}

std::string lifecycleMapOverlay(const RunResult& run, const MapProjection& m) {
    if (run.loadRadiusNm <= 0 || run.steps == 0) return "";
    std::string s = "<g class=\"lifecycle\">\n";
    // Each step is projected once, since spans and events both look positions up by step.
    std::vector<double> xs(run.steps), ys(run.steps);
    for (size_t k = 0; k < run.steps; ++k) xs[k] = m.x(run.user[k]), ys[k] = m.y(run.user[k]);
    for (const ServedSpan& span : servedSpans(run)) {
        // Includes the first step of the next span so that the coloured lines join up; the minimum
        // keeps the last span within the run.
        const size_t end = std::min(span.last + 1, run.steps - 1);
        // The end iterator is exclusive, hence the + 1: a span from step 2 joined to step 5 copies
        // four points.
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

// Gives no rows when the overlays draw nothing for want of a load radius or of steps, so that
// picture and legend agree.
std::vector<svg::LegendItem> lifecycleLegend(const RunResult& run, const Scenery& scenery, bool onMap) {
    std::vector<svg::LegendItem> rows;
    if (run.loadRadiusNm <= 0 || run.steps == 0) return rows;
    const std::string where = onMap ? "thin line along the path: " : "band along the top: ";
    std::vector<int> served;
    bool none = false;
    // Collects each served object once, in the order in which it was first served.
    for (const ServedSpan& span : servedSpans(run)) {
        if (span.object < 0) none = true;
        else if (std::find(served.begin(), served.end(), span.object) == served.end()) served.push_back(span.object);
    }
    // With more objects served than there are colours, at least two share one, and a row per
    // object would mislead; a single row explains the colours instead.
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
    // Lists at most the first eight events, to keep the legend from growing with the run.
    for (size_t i = 0; i < run.lifecycle.size() && i < kListed; ++i) {
        const LifeEvent& e = run.lifecycle[i];
        std::string text = eventLabel(e) + " at " + svg::shortNumber(run.time[e.step], 2) + " s: object " + std::to_string(e.object + 1) +
                           (e.created ? " created" : " destroyed") + "; ";
        // The index of the place whose volume stands at the step of the event; a negative one
        // means none has been set, and must be ruled out before it is used to look up the entry.
        const int by = run.driver[e.step];
        if (by < 0)
            text += "no volume set yet";
        else
            text += "the volume standing is place " + std::to_string(by + 1) + "'s (object " +
                    std::to_string(scenery.entries[static_cast<size_t>(by)].object + 1) + ")";
        rows.push_back({servedColour(e.object), text});
    }
    // Accounts for the rest: of 11 events, 8 have rows and this one says 3 more.
    if (run.lifecycle.size() > kListed)
        rows.push_back({"", "and " + std::to_string(run.lifecycle.size() - kListed) + " more creations and destructions, in the summary"});
    return rows;
}

}  // namespace zp
