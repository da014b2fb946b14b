#include "lifecycle.h"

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

void item(std::FILE* out, const std::string& label, const std::string& text) {
    std::string line = "  " + label;
    if (line.size() < 20) line.append(20 - line.size(), ' ');
    line += text + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
}

std::string at(const RunResult& run, size_t k) { return fixed(run.time[k], 2) + " s"; }

}  // namespace

void writeLifecycleSummary(std::FILE* out, const RunResult& run, const Scenery& scenery) {
    if (run.loadRadiusNm <= 0) return;
    item(out, "load radius", fixed(run.loadRadiusNm, 3) + " nm (destroyed beyond " + fixed(run.loadRadiusNm * 1.1, 3) + " nm)");
    constexpr size_t kListed = 40;
    std::string events;
    for (size_t i = 0; i < run.lifecycle.size() && i < kListed; ++i) {
        const LifeEvent& e = run.lifecycle[i];
        events += (events.empty() ? "" : "; ") + std::string(e.created ? "+" : "-") + std::to_string(e.object + 1) + " at " +
                  at(run, e.step);
    }
    if (run.lifecycle.size() > kListed) events += "; and " + std::to_string(run.lifecycle.size() - kListed) + " more";
    item(out, "created/destroyed", events.empty() ? "none: the path never came within the load radius" : events);

    // The stretches served, with who set the volume that stood at the end of each.
    std::string served;
    size_t listed = 0, gaps = 0;
    double gapTime = 0;
    const std::vector<ServedSpan> spans = servedSpans(run);
    for (size_t i = 0; i < spans.size(); ++i) {
        const ServedSpan& s = spans[i];
        const size_t end = i + 1 < spans.size() ? spans[i + 1].first : s.last;
        if (s.object < 0) {
            ++gaps;
            gapTime += run.time[end] - run.time[s.first];
        }
        if (listed++ >= kListed) continue;
        std::string text = (s.object < 0 ? std::string("none") : "object " + std::to_string(s.object + 1)) + " from " +
                           at(run, s.first) + " to " + at(run, s.last);
        const int by = run.volumeSetBy[s.last];
        if (by >= 0) {
            const SceneryEntry& entry = scenery.entries[static_cast<size_t>(by)];
            text += ", volume set by place " + std::to_string(by + 1) + " of object " + std::to_string(entry.object + 1);
        }
        served += (served.empty() ? "" : "; ") + text;
    }
    if (listed > kListed) served += "; and " + std::to_string(listed - kListed) + " more";
    item(out, "served", served.empty() ? "no steps" : served);
    item(out, "served none", std::to_string(gaps) + (gaps == 1 ? " stretch, " : " stretches, ") + fixed(gapTime, 2) + " s");
}

}  // namespace zp
