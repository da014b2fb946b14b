/*
 * Turns a finished run into three outputs: a text summary, an SVG time plot and a mono WAV of what
 * was heard. The writers only read the run, the scenery and the host's records. Per-place data
 * lies in flat arrays with one row per step, so place p at step k is at k * run.places + p, and
 * NaN marks a distance not measured or a volume not set. In the summary's times and the plot's
 * shading a step's state lasts until the next step; the WAV instead glides between the volumes of
 * neighbouring steps.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numbers.h"
#include "wav.h"

namespace zp {

namespace {

void print(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

// Pads the label, with its two leading blanks, to 20 characters so that the texts line up. A label
// of 18 characters or more would run into its text without a gap.
void item(std::FILE* out, const std::string& label, const std::string& text) {
    std::string line = "  " + label;
    if (line.size() < 20) line.append(20 - line.size(), ' ');
    print(out, line + text + "\n");
}

std::string seconds(double t) { return fixed(t, 2) + " s"; }

// Handles count from 1, so handle h is sounds()[h - 1]; 0 or a number past the end is printed as
// no sound instead of being used as an index.
std::string heardAs(const std::vector<SoundHandle>& handles, const PreviewHost& host) {
    std::string text;
    for (SoundHandle h : handles) {
        if (!text.empty()) text += ", ";
        text += h >= 1 && h <= host.sounds().size() ? host.sounds()[h - 1].name + " (sound " + std::to_string(h) + ")"
                                                     : "no sound (handle " + std::to_string(h) + ")";
    }
    return text;
}

// The time from each step to the next, counted for the steps in which pred holds.
template <typename Pred>
double timeWhere(const RunResult& run, Pred pred) {
    // The last step has no next one and adds nothing. With times 0, 1 and 3 and pred true at the
    // first and last step, the total is 1.
    double total = 0;
    for (size_t k = 0; k + 1 < run.steps; ++k)
        if (pred(k)) total += run.time[k + 1] - run.time[k];
    return total;
}

}  // namespace

void writeSummary(std::FILE* out, const RunResult& run, const Scenery& scenery, const PreviewHost& host) {
    print(out, "\nsummary\n");
    item(out, "plug-in", run.pluginFile + ": \"" + std::string(run.info.name) + "\" by " + std::string(run.info.company) +
                             ", version " + std::to_string(run.info.version) + ", SDK " + std::to_string(run.sdkVersion));
    size_t offered = 0, created = 0, destroyed = 0, cleared = 0;
    for (const ObjectOutcome& o : run.objects) {
        offered += o.offered;
        created += o.created;
        destroyed += o.destroyed;
        cleared += o.recordCleared;
    }
    item(out, "objects", std::to_string(scenery.objects.size()) + " in the scenery, " + std::to_string(offered) + " offered, " +
                             std::to_string(created) + " created, " + std::to_string(destroyed) + " destroyed (" +
                             std::to_string(cleared) + " with the record field cleared)");
    item(out, "entries", std::to_string(scenery.entries.size()));
    std::string refused;
    // Collects the tag reads that were answered with 0, each with its object counted from 1 and
    // its line in the scenery.
    for (const TagRead& read : host.tagReads())
        if (read.answer == 0) {
            if (!refused.empty()) refused += ", ";
            refused += read.tag->name + " of object " + std::to_string(read.object + 1) + " (line " + std::to_string(read.tag->pos.line) + ")";
        }
    item(out, "tags not taken", refused.empty() ? "none" : refused);
    if (run.steps > 0)
        item(out, "steps", std::to_string(run.steps) + ", from " + seconds(run.time.front()) + " to " + seconds(run.time.back()));

    print(out, "  calls per service\n");
    for (int i = 0; i < kServiceCount; ++i) {
        const Service s = static_cast<Service>(i);
        std::string line = std::string("    ") + nameOf(s) + " (slot " + std::to_string(slotOf(s)) + ")";
        // Pads to column 36, but a name already that long still gets one blank before its count.
        line.append(line.size() < 36 ? 36 - line.size() : 1, ' ');
        print(out, line + std::to_string(host.slotCalls()[static_cast<size_t>(slotOf(s))]) + "\n");
    }
    std::string others;
    // Looks for calls to slots that belong to none of the services listed above, so that a call
    // outside the known set still shows up in the summary.
    for (size_t slot = 0; slot < host.slotCalls().size(); ++slot) {
        bool served = false;
        for (int i = 0; i < kServiceCount; ++i) served |= slotOf(static_cast<Service>(i)) == static_cast<int>(slot);
        if (!served && host.slotCalls()[slot]) {
            if (!others.empty()) others += ", ";
            others += "slot " + std::to_string(slot) + " x" + std::to_string(host.slotCalls()[slot]);
        }
    }
    item(out, "other slots", others.empty() ? "none called" : others + " (each answered 0)");

    std::string loads;
    for (const LoadAttempt& a : host.loads()) {
        if (!loads.empty()) loads += "; ";
        // A load during set-up has no step time to show, so run.time is read only for the later
        // ones.
        loads += "\"" + a.name + "\" " + (a.setup ? "during set-up" : "at " + seconds(run.time[a.step]));
        loads += a.handle ? " = sound " + std::to_string(a.handle) : " failed: " + a.error;
    }
    item(out, "sound loads", loads.empty() ? "none" : loads);
    // What each place was heard as: with one shared sound, not necessarily its own file.
    // Place by place while the list stays readable; for many places, how many were heard as what.
    constexpr size_t kListedPlaces = 12;
    std::string heard;
    std::vector<std::pair<std::string, size_t>> tally;
    for (size_t p = 0; p < run.places; ++p) {
        bool measured = false;
        // Stops at the first distance that is not NaN. One measurement is enough to tell a place
        // that was measured but has no sound recorded from one the plug-in never asked about.
        for (size_t k = 0; k < run.steps && !measured; ++k) measured = !std::isnan(run.distance[k * run.places + p]);
        const std::string as = !run.placeSounds[p].empty() ? "as " + heardAs(run.placeSounds[p], host)
                               : measured                 ? "never in range"
                                                          : "never measured by the plug-in";
        if (run.places <= kListedPlaces) {
            if (!heard.empty()) heard += "; ";
            heard += "place " + std::to_string(p + 1) + " (" + scenery.entries[p].soundName + ") " + as;
        }
        // Groups places by identical wording in the order first met. With 40 places the line may
        // read: 3 places as a.wav (sound 1); 37 places never in range.
        auto it = std::find_if(tally.begin(), tally.end(), [&](const auto& t) { return t.first == as; });
        if (it == tally.end()) tally.emplace_back(as, 1);
        else ++it->second;
    }
    if (run.places > kListedPlaces)
        for (const auto& [as, n] : tally) heard += (heard.empty() ? "" : "; ") + std::to_string(n) + " places " + as;
    if (!heard.empty()) item(out, "heard", heard);
    std::string unloaded;
    for (const ScenerySound& sound : scenery.sounds) {
        bool loaded = false;
        // One successful load is enough: a sound that failed at first and loaded later is not
        // listed.
        for (const LoadAttempt& a : host.loads()) loaded |= a.name == sound.name && a.handle != 0;
        if (!loaded) unloaded += (unloaded.empty() ? "" : ", ") + sound.name;
    }
    item(out, "never loaded", unloaded.empty() ? "none" : unloaded);

    const PreviewHost::Blocks& b = host.blocks();
    item(out, "blocks", std::to_string(b.allocated) + " allocated (" + std::to_string(b.bytesAllocated) + " bytes), " +
                            std::to_string(b.freed) + " freed, at most " + std::to_string(b.peakLive) + " held at once" +
                            (b.refused ? ", " + std::to_string(b.refused) + " refused" : std::string()));
    // Unlike the lines around it, this one appears only when there is something to report.
    if (b.freeOfNull || b.freeOfUnknown)
        item(out, "bad frees", std::to_string(b.freeOfNull) + " of null, " + std::to_string(b.freeOfUnknown) +
                                   " of a block not held (never allocated or freed twice)");
    const std::vector<uint32_t> leaked = host.liveBlockSizes();
    std::string leakText = leaked.empty() ? "none" : std::to_string(leaked.size()) + " blocks not freed, of";
    for (uint32_t size : leaked) leakText += " " + std::to_string(size);
    if (!leaked.empty()) leakText += " bytes";
    item(out, "leaks", leakText);

    // Starting below 0 lets a volume of 0 count as a peak, so a run that only ever set 0 differs
    // from one that set nothing. The strict comparison keeps the earliest of equal peaks.
    double peak = -1, peakTime = 0;
    for (size_t k = 0; k < run.steps; ++k)
        if (!std::isnan(run.standing[k]) && static_cast<double>(run.standing[k]) > peak) {
            peak = static_cast<double>(run.standing[k]);
            peakTime = run.time[k];
        }
    item(out, "peak volume", peak < 0 ? "none: no volume was set" : fixed(peak, 6) + " at " + seconds(peakTime));
    // A step counts once here however many places are in range, so the times per place below can
    // add up to more than this total.
    const double anyTime = timeWhere(run, [&](size_t k) {
        for (size_t p = 0; p < run.places; ++p)
            if (run.inRange[k * run.places + p]) return true;
        return false;
    });
    std::string rangeText = seconds(anyTime);
    // Place by place while the list stays readable; for many places, the spread.
    double least = 0, most = 0;
    for (size_t p = 0; p < run.places; ++p) {
        const double t = timeWhere(run, [&](size_t k) { return run.inRange[k * run.places + p] != 0; });
        if (run.places <= kListedPlaces) rangeText += "; place " + std::to_string(p + 1) + " " + seconds(t);
        // The first place sets both bounds; the 0 they start with would otherwise remain the least
        // for every run.
        least = p == 0 ? t : std::min(least, t);
        most = p == 0 ? t : std::max(most, t);
    }
    if (run.places > kListedPlaces) rangeText += "; each place from " + seconds(least) + " to " + seconds(most);
    item(out, "time in range", rangeText);

    const PreviewHost::Oddities& o = host.oddities();
    if (o.positionsAtUser + o.positionsElsewhere)
        item(out, "sound positions", std::to_string(o.positionsAtUser) + " at the user, " + std::to_string(o.positionsElsewhere) + " elsewhere");
    // Pairs each counter with its wording; a counter at 0 prints no line.
    const std::pair<uint64_t, const char*> odd[] = {
        {o.unmeasured, "distances asked for a text without a place (answered NaN)"},
        {o.ignoredVolume, "volumes given to a handle that is no sound (ignored)"},
        {o.ignoredPosition, "positions given to a handle that is no sound (ignored)"},
        {o.badStreams, "reads from a tag stream that is not open"},
        {o.readsPastEnd, "reads past a tag's last value"},
        {o.readsOfWrongKind, "reads of a value of the wrong kind"},
        {o.nullArguments, "service calls with a null pointer"},
        {host.wrongReferenceNumbers(), "handles asked for with another reference number"}};
    for (const auto& [n, what] : odd)
        if (n) item(out, "note", std::to_string(n) + " " + what);
    for (const std::string& line : run.teardownLog) item(out, "unload", line);
}

// ---- SVG -------------------------------------------------------------------------------------

namespace {

// The size of the drawing and, within it, the plot's edges, an area of 860 by 440 pixels. The svg
// element and the background in writeSvg spell out 1000 and 560 as text, so a new size must be
// entered there too.
constexpr double kWidth = 1000, kHeight = 560;
constexpr double kLeft = 70, kRight = 930, kTop = 50, kBottom = 490;
// Places take these in turn and start again after the eighth, so place 9 has the colour of place
// 1.
const char* const kPalette[] = {"#d95f02", "#1b9e77", "#7570b3", "#e7298a", "#66a61e", "#a6761d", "#e6ab02", "#666666"};

// Rounds the raw step up to 1, 2, 2.5, 5 or 10 times a power of ten, so there are about as many
// ticks as asked for or fewer. A span of 47 with 10 ticks gives 4.7 raw and a step of 5. The span
// must be above 0, since its logarithm is taken.
double niceStep(double span, int ticks) {
    const double raw = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (raw <= m * power) return m * power;
    // Reached only if rounding in the logarithm leaves raw just above the largest multiple.
    return 10 * power;
}

// Titles and sound names come from outside, and a bare & or < in one would make the SVG unreadable
// as XML. Working character by character keeps the & of an inserted entity from being escaped
// again.
std::string esc(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

std::string coord(double v) { return fixed(v, 1); }

// Labels beside points: to the right of the point when the text fits, else to its left,
// at the first of the offered heights where it overlaps no label placed before; haloed to
// stay readable over the lines.
class Labels {
public:
    // heights must hold at least one value, the preferred one first. If all of them collide, the
    // label goes to the first and overlaps rather than being dropped. Labels placed earlier have
    // the better choice, so the order of calls matters.
    std::string add(double x, std::initializer_list<double> heights, const std::string& colour, const std::string& text) {
        // The width is an estimate of 6.5 pixels per byte, as the real font is not known here. Ten
        // characters at x 900 would end at 970, past the right edge at 930, so the label goes to
        // the left and ends at 895.
        const double width = 6.5 * static_cast<double>(text.size());
        const bool left = x + 5 + width > kRight;
        const double x0 = left ? x - 5 - width : x + 5;
        double y = std::clamp(*heights.begin(), kTop + 12, kBottom - 4);
        for (double candidate : heights) {
            const double c = std::clamp(candidate, kTop + 12, kBottom - 4);
            if (free(x0, x0 + width, c)) {
                y = c;
                break;
            }
        }
        // The box is kept even when the label overlaps another, so that later labels avoid it too.
        boxes_.push_back({x0, x0 + width, y});
        return "<text class=\"label\" x=\"" + coord(left ? x - 5 : x + 5) + "\" y=\"" + coord(y) + "\" text-anchor=\"" +
               (left ? "end" : "start") + "\" fill=\"" + colour + "\">" + esc(text) + "</text>\n";
    }

private:
    struct Box {
        double x0, x1, y;  // y: the baseline; the text reaches 11 px above it
    };
    bool free(double x0, double x1, double y) const {
        // Two labels collide when their widths overlap and their baselines are less than 13 pixels
        // apart, which is the 11 of the text and a little air.
        for (const Box& b : boxes_)
            if (x0 < b.x1 && b.x0 < x1 && std::fabs(y - b.y) < 13) return false;
        return true;
    }
    std::vector<Box> boxes_;
};

// The series as polylines broken at NaN; with more points than pixels, each pixel column
// keeps its first, lowest, highest and last point, so that peaks survive.
std::string polylines(const std::vector<double>& x, const std::vector<double>& y, const std::string& style) {
    std::string out;
    std::string points;
    size_t count = 0;
    const auto flush = [&] {
        // A polyline needs two points, so a single value between two NaNs draws nothing.
        if (count > 1) out += "<polyline fill=\"none\" " + style + " points=\"" + points + "\"/>\n";
        points.clear();
        count = 0;
    };
    const auto add = [&](double px, double py) {
        if (!points.empty()) points += ' ';
        points += coord(px) + "," + coord(py);
        ++count;
    };
    size_t i = 0;
    while (i < x.size()) {
        if (std::isnan(y[i])) {
            flush();
            ++i;
            continue;
        }
        // The points of one pixel column are gathered up to a NaN or the next column; this relies
        // on x not going backwards.
        const double column = std::floor(x[i]);
        size_t j = i, lo = i, hi = i;
        while (j + 1 < x.size() && !std::isnan(y[j + 1]) && std::floor(x[j + 1]) == column) {
            ++j;
            if (y[j] < y[lo]) lo = j;
            if (y[j] > y[hi]) hi = j;
        }
        add(x[i], y[i]);
        if (j > i) {
            // Lowest and highest are added in time order and skipped where they are also the first
            // or last point. For 10, 30, 5, 20 in one column all four are kept; for 10, 10, 10
            // only the two ends are.
            const size_t first = std::min(lo, hi), second = std::max(lo, hi);
            if (first != i) add(x[first], y[first]);
            if (second != i && second != j) add(x[second], y[second]);
            add(x[j], y[j]);
        }
        i = j + 1;
    }
    flush();
    return out;
}

}  // namespace

// Builds the whole drawing as one string and writes it at the end. SVG paints in order, so the
// shading comes first, then the grid, the distances and finally the volume on top.
void writeSvg(std::FILE* out, const RunResult& run, const Scenery& scenery, const PreviewHost& host, const std::string& title) {
    std::string s;
    const double t0 = run.steps ? run.time.front() : 0;
    // A run of one step has no duration; a span of 1 second keeps px from dividing by zero.
    const double t1 = run.steps > 1 ? run.time.back() : t0 + 1;
    double maxDistance = 0;
    for (float d : run.distance)
        if (std::isfinite(d)) maxDistance = std::max(maxDistance, static_cast<double>(d));
    double maxRange = 0;
    for (const SceneryObject& o : scenery.objects)
        if (o.hasRange) maxRange = std::max(maxRange, static_cast<double>(o.rangeNm) * 6076.0);
    // A jump far out of range would flatten everything near the range, so beyond six ranges
    // the axis stops at four and farther distances run along the top.
    const double shown = maxRange > 0 && maxDistance > maxRange * 6 ? maxRange * 4 : maxDistance;
    // The range lines get a quarter of headroom, and the floor of 100 ft keeps the axis usable
    // when nothing was measured. For a range of 1 nm and a farthest distance of 60000 ft, shown is
    // 24304, the tick step 5000 and the axis ends at 25000.
    const double distanceTop0 = std::max({shown, maxRange * 1.25, 100.0});
    const double dStep = niceStep(distanceTop0, 6);
    const double distanceTop = std::ceil(distanceTop0 / dStep) * dStep;
    const auto px = [&](double t) { return kLeft + (t - t0) / (t1 - t0) * (kRight - kLeft); };
    // SVG counts y downwards, so volume 0 lies at 490, 1 at 50 and 0.5 at 270.
    const auto pyVolume = [&](double v) { return kBottom - v * (kBottom - kTop); };
    const auto pyDistance = [&](double d) { return kBottom - std::min(d, distanceTop) / distanceTop * (kBottom - kTop); };

    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"560\" viewBox=\"0 0 1000 560\" "
         "font-family=\"sans-serif\" font-size=\"12\">\n"
         "<style>text.label { paint-order: stroke; stroke: white; stroke-width: 3px; }</style>\n";
    s += "<rect width=\"1000\" height=\"560\" fill=\"white\"/>\n";
    s += "<text x=\"" + coord(kWidth / 2) + "\" y=\"24\" text-anchor=\"middle\" font-size=\"16\">" + esc(title) + "</text>\n";

    // Where the plug-in drove the sound: shaded, so the stuck volume outside reads at a glance.
    for (size_t k = 0; k + 1 < run.steps; ++k) {
        bool any = false;
        for (size_t p = 0; p < run.places && !any; ++p) any = run.inRange[k * run.places + p] != 0;
        if (!any) continue;
        // Extends the stretch to its last step in range, j, so that it gets one rectangle and one
        // caption instead of one per step.
        size_t j = k;
        while (j + 1 < run.steps) {
            bool next = false;
            for (size_t p = 0; p < run.places && !next; ++p) next = run.inRange[(j + 1) * run.places + p] != 0;
            if (!next) break;
            ++j;
        }
        // The shading runs to the step after j, because the state at j lasts until then. With
        // steps 2 and 3 in range it covers time[2] to time[4]. A very short stretch still gets
        // half a pixel.
        const double xa = px(run.time[k]), xb = px(run.time[std::min(j + 1, run.steps - 1)]);
        s += "<rect x=\"" + coord(xa) + "\" y=\"" + coord(kTop) + "\" width=\"" + coord(std::max(xb - xa, 0.5)) + "\" height=\"" +
             coord(kBottom - kTop) + "\" fill=\"#e5f5e0\"/>\n";
        s += "<text x=\"" + coord(xa + 3) + "\" y=\"" + coord(kTop + 14) + "\" fill=\"#31a354\">in range</text>\n";
        // The loop's increment then moves on to j + 1, which is either out of range or past the
        // end.
        k = j;
    }

    // Axes and grid.
    s += "<g stroke=\"#cccccc\" stroke-width=\"1\">\n";
    // Ticks are counted, not summed, so that no rounding creeps into their values.
    const double tStep = niceStep(t1 - t0, 10);
    const double firstTick = std::ceil(t0 / tStep);
    // The 1e-9 saves a last tick whose quotient falls just short of a whole number. From 3 to 50 s
    // with a step of 5, firstTick is 1 and the count 9, which gives ticks from 5 to 50.
    const int timeTicks = static_cast<int>(std::floor(t1 / tStep + 1e-9) - firstTick);
    const auto tickTime = [&](int i) { return (firstTick + i) * tStep; };
    for (int i = 0; i <= timeTicks; ++i)
        s += "<line x1=\"" + coord(px(tickTime(i))) + "\" y1=\"" + coord(kTop) + "\" x2=\"" + coord(px(tickTime(i))) + "\" y2=\"" + coord(kBottom) + "\"/>\n";
    for (int i = 0; i <= 4; ++i)
        s += "<line x1=\"" + coord(kLeft) + "\" y1=\"" + coord(pyVolume(i / 4.0)) + "\" x2=\"" + coord(kRight) + "\" y2=\"" +
             coord(pyVolume(i / 4.0)) + "\"/>\n";
    s += "</g>\n<g stroke=\"black\" stroke-width=\"1\">\n";
    s += "<line x1=\"" + coord(kLeft) + "\" y1=\"" + coord(kTop) + "\" x2=\"" + coord(kLeft) + "\" y2=\"" + coord(kBottom) + "\"/>\n";
    s += "<line x1=\"" + coord(kRight) + "\" y1=\"" + coord(kTop) + "\" x2=\"" + coord(kRight) + "\" y2=\"" + coord(kBottom) + "\"/>\n";
    s += "<line x1=\"" + coord(kLeft) + "\" y1=\"" + coord(kBottom) + "\" x2=\"" + coord(kRight) + "\" y2=\"" + coord(kBottom) + "\"/>\n";
    s += "</g>\n";
    for (int i = 0; i <= timeTicks; ++i)
        s += "<text x=\"" + coord(px(tickTime(i))) + "\" y=\"" + coord(kBottom + 16) + "\" text-anchor=\"middle\">" +
             fixed(tickTime(i), tStep < 1 ? 1 : 0) + "</text>\n";
    s += "<text x=\"" + coord((kLeft + kRight) / 2) + "\" y=\"" + coord(kBottom + 36) + "\" text-anchor=\"middle\">time, s</text>\n";
    for (int i = 0; i <= 4; ++i)
        s += "<text x=\"" + coord(kLeft - 6) + "\" y=\"" + coord(pyVolume(i / 4.0) + 4) + "\" text-anchor=\"end\" fill=\"#08519c\">" +
             fixed(i / 4.0, 2) + "</text>\n";
    s += "<text transform=\"translate(20," + coord((kTop + kBottom) / 2) + ") rotate(-90)\" text-anchor=\"middle\" fill=\"#08519c\">"
         "standing volume (0 to 1)</text>\n";
    // distanceTop is a whole multiple of dStep, so lround only removes the rounding of the
    // division.
    const int distanceTicks = static_cast<int>(std::lround(distanceTop / dStep));
    for (int i = 0; i <= distanceTicks; ++i)
        s += "<text x=\"" + coord(kRight + 6) + "\" y=\"" + coord(pyDistance(i * dStep) + 4) + "\">" + fixed(i * dStep, 0) + "</text>\n";
    s += "<text transform=\"translate(985," + coord((kTop + kBottom) / 2) + ") rotate(90)\" text-anchor=\"middle\">"
         "distance to each place, ft" + std::string(maxDistance > distanceTop ? " (farther: along the top)" : "") + "</text>\n";

    // xs serves every curve, while ys is filled anew for each place and then for the volume, so a
    // curve must be drawn before the next one overwrites it.
    std::vector<double> xs(run.steps), ys(run.steps);
    for (size_t k = 0; k < run.steps; ++k) xs[k] = px(run.time[k]);
    Labels labels;

    // Each object's range, on the distance axis.
    for (size_t o = 0; o < scenery.objects.size(); ++o) {
        const SceneryObject& object = scenery.objects[o];
        if (!object.hasRange) continue;
        const double feet = static_cast<double>(object.rangeNm) * 6076.0;
        if (feet <= 0 || feet > distanceTop) continue;
        s += "<line x1=\"" + coord(kLeft) + "\" y1=\"" + coord(pyDistance(feet)) + "\" x2=\"" + coord(kRight) + "\" y2=\"" +
             coord(pyDistance(feet)) + "\" stroke=\"#b2182b\" stroke-width=\"1.5\" stroke-dasharray=\"8 4\"/>\n";
        const double y = pyDistance(feet);
        // Starting beyond the right edge forces the label to the left side, where it ends inside
        // the plot.
        s += labels.add(kRight + 1, {y - 5, y + 14, y - 18}, "#b2182b",
                        "range of object " + std::to_string(o + 1) + ": " + fixed(feet, 0) + " ft (" +
                            fixed(static_cast<double>(object.rangeNm), 2) + " nm)");
    }

    // Each place's distance, labelled at its closest approach.
    for (size_t p = 0; p < run.places; ++p) {
        // run.steps stands for no step found. A place never measured keeps it and gets neither
        // circle nor label.
        size_t closest = run.steps;
        for (size_t k = 0; k < run.steps; ++k) {
            const float d = run.distance[k * run.places + p];
            ys[k] = std::isnan(d) ? std::nan("") : pyDistance(static_cast<double>(d));
            if (!std::isnan(d) && (closest == run.steps || d < run.distance[closest * run.places + p])) closest = k;
        }
        const char* colour = kPalette[p % (sizeof kPalette / sizeof kPalette[0])];
        s += polylines(xs, ys, std::string("stroke=\"") + colour + "\" stroke-width=\"1.2\"");
        // Every place gets its curve, but only the first 16 get a mark and a label, to keep the
        // plot legible.
        if (closest < run.steps && p < 16) {
            const SceneryEntry& e = scenery.entries[p];
            const double d = static_cast<double>(run.distance[closest * run.places + p]);
            s += "<circle cx=\"" + coord(xs[closest]) + "\" cy=\"" + coord(ys[closest]) + "\" r=\"3\" fill=\"" + colour + "\"/>\n";
            std::string text = "place " + std::to_string(p + 1) + " (" + e.soundName;
            // The sounds heard are named unless there was exactly one and it was the place's own
            // file. For a place with a.wav that was heard as b.wav the label reads: place 1
            // (a.wav, heard as b.wav), closest 120 ft.
            if (!run.placeSounds[p].empty() && !(run.placeSounds[p].size() == 1 && run.placeSounds[p][0] >= 1 &&
                                                   run.placeSounds[p][0] <= host.sounds().size() &&
                                                   host.sounds()[run.placeSounds[p][0] - 1].name == e.soundName))
                for (size_t i = 0; i < run.placeSounds[p].size(); ++i) {
                    const SoundHandle hd = run.placeSounds[p][i];
                    text += i ? ", " : ", heard as ";
                    text += hd >= 1 && hd <= host.sounds().size() ? host.sounds()[hd - 1].name : "no sound";
                }
            text += "), closest " + fixed(d, 0) + " ft";
            const double y = ys[closest];
            // The preferred spot is just below the point; the others step away from it in both
            // directions.
            s += labels.add(xs[closest], {y + 16, y + 29, y - 8, y - 21, y + 42, y - 34}, colour, text);
        }
    }

    // The standing volume, thickest, with its peak and the first time it is left standing.
    size_t peak = run.steps;
    for (size_t k = 0; k < run.steps; ++k) {
        const float v = run.standing[k];
        // Clamped for the curve only, so that it stays inside the plot; the labels below print the
        // volume as it was set.
        ys[k] = std::isnan(v) ? std::nan("") : pyVolume(std::clamp(static_cast<double>(v), 0.0, 1.0));
        if (!std::isnan(v) && (peak == run.steps || v > run.standing[peak])) peak = k;
    }
    s += polylines(xs, ys, "stroke=\"#08519c\" stroke-width=\"2.5\"");
    if (peak < run.steps) {
        s += labels.add(xs[peak], {ys[peak] - 8, ys[peak] - 21, ys[peak] + 18}, "#08519c",
                        "standing volume, peak " + fixed(static_cast<double>(run.standing[peak]), 3));
        // Searches from the peak on for the first step after which no place is in range. Moving
        // from one place's range straight into another's does not count, since the flags are
        // joined over all places.
        for (size_t k = peak; k + 1 < run.steps; ++k) {
            bool inNow = false, inNext = false;
            for (size_t p = 0; p < run.places; ++p) {
                inNow |= run.inRange[k * run.places + p] != 0;
                inNext |= run.inRange[(k + 1) * run.places + p] != 0;
            }
            if (inNow && !inNext) {
                const double y = ys[k + 1];
                // The label sits on the first step out of range and shows the volume standing
                // there.
                s += labels.add(xs[k + 1], {y - 8, y + 18, y - 21, y + 31}, "#08519c",
                                "out of range: stays at " + fixed(static_cast<double>(run.standing[k + 1]), 3));
                break;
            }
        }
    }
    s += "</svg>\n";
    print(out, s);
}

// ---- WAV -------------------------------------------------------------------------------------

bool renderWav(std::FILE* out, const RunResult& run, const PreviewHost& host, uint32_t sampleRate) {
    WavWriter writer(out, sampleRate, 1);
    // Without steps there is no first or last time to read, so the writer is finished with no
    // samples.
    if (run.steps == 0) return writer.finish();
    const double t0 = run.time.front();
    const double rate = sampleRate;
    // The length runs from the first step's time to the last one's: 10 s at 22050 Hz gives 220500
    // samples. A run of a single step gives none.
    const size_t total = static_cast<size_t>(std::llround((run.time.back() - t0) * rate));

    // One loaded sound as it plays on. phase and segment carry over from chunk to chunk, which
    // keeps the waveform and the volume continuous across chunk borders.
    struct Voice {
        std::vector<float> mono;  // -1..1
        double increment;         // source frames per output sample
        double phase = 0;
        size_t loadStep;
        size_t startSample;
        // Points into run and is not owned. Entry 0 belongs to loadStep, so a sound loaded at step
        // 5 has its volume for step 8 at index 3.
        const std::vector<float>* volume;  // from loadStep on
        size_t segment;                    // the step at or before the current sample
    };
    std::vector<Voice> voices;
    for (size_t i = 0; i < host.sounds().size(); ++i) {
        const MixerSound& sound = host.sounds()[i];
        const WavSound& wav = *sound.wav;
        Voice v;
        v.mono.resize(wav.frames());
        for (size_t f = 0; f < wav.frames(); ++f) {
            float sum = 0;
            for (size_t c = 0; c < wav.channels; ++c) sum += static_cast<float>(wav.samples[f * wav.channels + c]);
            // Averages the channels and scales 16-bit values to -1..1 in one division: 16384 on
            // the left and 0 on the right give 0.25.
            v.mono[f] = sum / (32768.0f * static_cast<float>(wav.channels));
        }
        // 44100 Hz material in a 22050 Hz output moves 2 frames per sample, 11025 Hz material half
        // a frame, so the pitch is kept.
        v.increment = wav.sampleRate / rate;
        v.loadStep = sound.loadStep;
        // Rounded up, so the sound never starts before the step that loaded it. A load 1.5 s into
        // the run starts at sample 33075 at 22050 Hz.
        v.startSample = static_cast<size_t>(std::ceil((run.time[sound.loadStep] - t0) * rate));
        v.volume = &run.soundVolume[i];
        v.segment = sound.loadStep;
        voices.push_back(std::move(v));
    }

    constexpr size_t kChunk = 16384;
    std::vector<float> mix(kChunk);
    std::vector<int16_t> pcm(kChunk);
    // Mixing in chunks keeps the memory needed for the output independent of the run's length.
    // 40000 samples make two full chunks and one of 7232.
    for (size_t n0 = 0; n0 < total; n0 += kChunk) {
        const size_t n1 = std::min(total, n0 + kChunk);
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (Voice& v : voices) {
            const size_t len = v.mono.size();
            for (size_t n = std::max(n0, v.startSample); n < n1; ++n) {
                // Computed from the sample number rather than summed up, so no error builds up
                // over a long run.
                const double t = t0 + static_cast<double>(n) / rate;
                while (v.segment + 1 < run.steps && run.time[v.segment + 1] <= t) ++v.segment;
                const size_t a = v.segment - v.loadStep;
                double gain = (*v.volume)[a];
                // The last step has no volume after it to glide towards, so its own is held and
                // the index a + 1 is never read past the end.
                if (v.segment + 1 < run.steps) {
                    const double ta = run.time[v.segment], tb = run.time[v.segment + 1];
                    const double ga = (*v.volume)[a], gb = (*v.volume)[a + 1];
                    // A straight line between the two steps avoids a jump at each one. From 0.2 at
                    // 10 s to 0.6 at 12 s the gain at 11 s is 0.4.
                    gain = ga + (gb - ga) * (t - ta) / (tb - ta);
                }
                gain = std::clamp(gain, 0.0, 1.0);
                const size_t i = static_cast<size_t>(v.phase);
                const double frac = v.phase - static_cast<double>(i);
                // The sound loops, so the last frame blends into the first. With 100 frames and a
                // phase of 99.5, the output is half of frame 99 and half of frame 0.
                const float s0 = v.mono[i], s1 = v.mono[i + 1 < len ? i + 1 : 0];
                mix[n - n0] += static_cast<float>(gain * (s0 + (s1 - s0) * frac));
                // Moves on even at gain 0, so a silent sound keeps its place in the loop. The
                // phase is wrapped by a loop because one increment can exceed the length of a very
                // short sound.
                v.phase += v.increment;
                while (v.phase >= static_cast<double>(len)) v.phase -= static_cast<double>(len);
            }
        }
        for (size_t n = 0; n < n1 - n0; ++n) {
            // Several sounds together can exceed 1, which would not fit in 16 bits after scaling.
            // The factor is 32767 because +32768 has no 16-bit value.
            const float x = std::clamp(mix[n], -1.0f, 1.0f);
            pcm[n] = static_cast<int16_t>(std::lrint(x * 32767.0f));
        }
        writer.write(pcm.data(), n1 - n0);
    }
    return writer.finish();
}

}  // namespace zp
