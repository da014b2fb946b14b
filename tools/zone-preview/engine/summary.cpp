#include "summary.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geo.h"
#include "lifecycle_overlay.h"
#include "load_radius.h"
#include "numbers.h"
#include "wav.h"

namespace zp {

namespace {

void print(const TextSink& out, const std::string& text) { put(out, text); }

void item(const TextSink& out, const std::string& label, const std::string& text) {
    std::string line = "  " + label;
    if (line.size() < 20) line.append(20 - line.size(), ' ');
    print(out, line + text + "\n");
}

std::string seconds(double t) { return fixed(t, 2) + " s"; }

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
    double total = 0;
    for (size_t k = 0; k + 1 < run.steps; ++k)
        if (pred(k)) total += run.time[k + 1] - run.time[k];
    return total;
}

// At most this many items of a list are named one by one; longer lists are summarised.
constexpr size_t kListed = 12;

// "a, b, c" for up to kListed items, then "and N more".
std::string listOf(const std::vector<std::string>& items, const char* separator = ", ") {
    std::string text;
    const size_t shown = items.size() > kListed ? kListed - 1 : items.size();
    for (size_t i = 0; i < shown; ++i) text += (i ? separator : "") + items[i];
    if (shown < items.size()) text += separator + std::string("and ") + std::to_string(items.size() - shown) + " more";
    return text;
}

// Each distinct text once, in the order first seen, with " xN" when it came N > 1 times.
std::vector<std::string> counted(const std::vector<std::string>& items) {
    std::vector<std::pair<std::string, size_t>> tally;
    for (const std::string& item : items) {
        auto it = std::find_if(tally.begin(), tally.end(), [&](const auto& t) { return t.first == item; });
        if (it == tally.end()) tally.emplace_back(item, 1);
        else ++it->second;
    }
    std::vector<std::string> out;
    for (const auto& [text, n] : tally) out.push_back(n > 1 ? text + " x" + std::to_string(n) : text);
    return out;
}

// A line with its first number taken out, and that number; npos when it holds none.
std::pair<std::string, size_t> splitNumber(const std::string& line, long long& number) {
    const size_t at = line.find_first_of("0123456789");
    if (at == std::string::npos) return {line, at};
    size_t end = at;
    number = 0;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9' && end - at < 18) number = number * 10 + (line[end++] - '0');
    return {line.substr(0, at) + '#' + line.substr(end), at};
}

}  // namespace

std::string numberSpans(std::vector<long long> n) {
    std::sort(n.begin(), n.end());
    std::string spans;
    size_t shown = 0, j = 0;
    for (; j < n.size() && shown < 12; ++shown) {
        size_t k = j;
        while (k + 1 < n.size() && n[k + 1] == n[k] + 1) ++k;
        if (!spans.empty()) spans += ", ";
        spans += std::to_string(n[j]);
        if (k >= j + 2) spans += " to " + std::to_string(n[k]);
        else if (k == j + 1) spans += ", " + std::to_string(n[k]);
        j = k + 1;
    }
    if (j < n.size()) spans += " and " + std::to_string(n.size() - j) + " more";
    return spans;
}

std::string numberRanges(std::vector<long long> n) {
    std::sort(n.begin(), n.end());
    n.erase(std::unique(n.begin(), n.end()), n.end());
    std::string text;
    for (size_t j = 0; j < n.size();) {
        size_t k = j;
        while (k + 1 < n.size() && n[k + 1] == n[k] + 1) ++k;
        if (!text.empty()) text += ", ";
        text += std::to_string(n[j]);
        if (k >= j + 2) text += "-" + std::to_string(n[k]);
        else if (k == j + 1) text += ", " + std::to_string(n[k]);
        j = k + 1;
    }
    return text;
}

std::string placeRanges(const std::vector<size_t>& places) {
    std::vector<long long> numbers;
    for (size_t p : places) numbers.push_back(static_cast<long long>(p) + 1);
    return numberRanges(std::move(numbers));
}

std::string heardAsText(const RunResult& run, const Scenery& scenery, size_t p) {
    const std::vector<SoundHandle>& heard = run.placeSounds[p];
    const auto name = [&](SoundHandle h) { return h >= 1 && h <= run.soundNames.size() ? run.soundNames[h - 1] : std::string("no sound"); };
    if (heard.empty() || (heard.size() == 1 && name(heard[0]) == scenery.entries[p].soundName && scenery.entries[p].hasEquals)) return "";
    std::string text = ", heard as ";
    for (size_t i = 0; i < heard.size(); ++i) text += (i ? ", " : "") + name(heard[i]);
    return text;
}

std::string whyNeverHeard(const RunResult& run, const Scenery& scenery, size_t p) {
    if (!run.placeSounds[p].empty()) return "";
    const SceneryEntry& e = scenery.entries[p];
    if (!e.hasPlace) return "no place the preview reads";
    bool measured = false, served = false;
    for (size_t k = 0; k < run.steps; ++k) {
        measured = measured || !std::isnan(run.distance[k * run.places + p]);
        served = served || run.served[k] == e.object;
    }
    if (run.loadRadiusNm > 0) {
        // Where the user was, by the plug-in's own test of range, while another object or
        // none was served.
        const SceneryObject& object = scenery.objects[static_cast<size_t>(e.object)];
        const double rangeFt = static_cast<double>(object.rangeNm) * kPluginFeetPerNm;
        const SpherePoint place(e.place);
        bool inRange = false, inRangeUnserved = false;
        for (size_t k = 0; k < run.steps && !inRangeUnserved; ++k) {
            const bool in = rangeFt > static_cast<double>(static_cast<float>(slantDistanceFt(place, SpherePoint(run.user[k]))));
            inRange = inRange || in;
            inRangeUnserved = in && run.served[k] != e.object;
        }
        if (inRangeUnserved) return "in range, but its object was not the one served";
        if (!inRange) return "never in range";
    }
    if (measured) return "never in range";
    if (!served) return "its object never served";
    return "never measured";
}

std::vector<std::string> groupAlike(const std::vector<std::string>& lines) {
    struct Group {
        std::string shape;
        size_t at;
        std::vector<long long> numbers;
    };
    std::vector<Group> groups;
    std::vector<int> groupOf(lines.size(), -1);
    for (size_t i = 0; i < lines.size(); ++i) {
        long long n = 0;
        auto [shape, at] = splitNumber(lines[i], n);
        if (at == std::string::npos) continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.at == at && g.shape == shape; });
        if (it == groups.end()) it = groups.insert(groups.end(), Group{std::move(shape), at, {}});
        it->numbers.push_back(n);
        groupOf[i] = static_cast<int>(it - groups.begin());
    }
    std::vector<std::string> out;
    std::vector<bool> written(groups.size(), false);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (groupOf[i] < 0 || groups[static_cast<size_t>(groupOf[i])].numbers.size() < 3) {
            out.push_back(lines[i]);
            continue;
        }
        const size_t g = static_cast<size_t>(groupOf[i]);
        if (written[g]) continue;
        written[g] = true;
        const std::string& shape = groups[g].shape;
        out.push_back(shape.substr(0, groups[g].at) + numberSpans(groups[g].numbers) + shape.substr(groups[g].at + 1) + " (" +
                      std::to_string(groups[g].numbers.size()) + " alike)");
    }
    return out;
}

namespace {

// The plug-in, the objects and entries, the tags refused, the steps.
void writeWhatRan(const TextSink& out, const RunResult& run, const Scenery& scenery, const PreviewHost& host) {
    item(out, "plug-in", run.pluginFile + ": \"" + std::string(run.info.name) + "\" by " + std::string(run.info.company) +
                             ", version " + std::to_string(run.info.version) + ", SDK " + std::to_string(run.sdkVersion));
    size_t offered = 0, created = 0, destroyed = 0, cleared = 0;
    for (const ObjectOutcome& o : run.objects) {
        offered += o.offered;
        created += o.creations > 0;
        destroyed += o.destructions > 0;
        cleared += o.recordCleared;
    }
    item(out, "objects", std::to_string(scenery.objects.size()) + " in the scenery, " + std::to_string(offered) + " offered, " +
                             std::to_string(created) + " created, " + std::to_string(destroyed) + " destroyed (" +
                             std::to_string(cleared) + " with the record field cleared)");
    item(out, "entries", std::to_string(scenery.entries.size()));
    std::vector<std::string> refused, refusedNames;
    for (const TagRead& read : host.tagReads())
        if (read.answer == 0) {
            refused.push_back(read.tag->name + " of object " + std::to_string(read.object + 1) + " (line " +
                              std::to_string(read.tag->pos.line) + ")");
            refusedNames.push_back(read.tag->name);
        }
    item(out, "tags not taken", refused.empty()              ? "none"
                                : refused.size() <= kListed ? listOf(refused)
                                                            : listOf(counted(refusedNames)) + ", " + std::to_string(refused.size()) + " in all");
    if (run.steps > 0)
        item(out, "steps", std::to_string(run.steps) + ", from " + seconds(run.time.front()) + " to " + seconds(run.time.back()));
}

// Each service's calls by its slot, and the calls of slots that serve nothing.
void writeCallsPerService(const TextSink& out, const PreviewHost& host) {
    print(out, "  calls per service\n");
    for (int i = 0; i < kServiceCount; ++i) {
        const Service s = static_cast<Service>(i);
        std::string line = std::string("    ") + nameOf(s) + " (slot " + std::to_string(slotOf(s)) + ")";
        line.append(line.size() < 36 ? 36 - line.size() : 1, ' ');
        print(out, line + std::to_string(host.slotCalls()[static_cast<size_t>(slotOf(s))]) + "\n");
    }
    std::string others;
    for (size_t slot = 0; slot < host.slotCalls().size(); ++slot) {
        bool served = false;
        for (int i = 0; i < kServiceCount; ++i) served |= slotOf(static_cast<Service>(i)) == static_cast<int>(slot);
        if (!served && host.slotCalls()[slot]) {
            if (!others.empty()) others += ", ";
            others += "slot " + std::to_string(slot) + " x" + std::to_string(host.slotCalls()[slot]);
        }
    }
    item(out, "other slots", others.empty() ? "none called" : others + " (each answered 0)");
}

// Many loads: each file and outcome once, with how often and when.
std::vector<std::string> loadsByKind(const RunResult& run, const PreviewHost& host) {
    struct Kind {
        const LoadAttempt* first;
        size_t count;
        const LoadAttempt* last;
    };
    std::vector<Kind> kinds;
    for (const LoadAttempt& a : host.loads()) {
        auto it = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) {
            return k.first->name == a.name && (k.first->handle != 0) == (a.handle != 0) && k.first->error == a.error;
        });
        if (it == kinds.end()) kinds.push_back({&a, 1, &a});
        else {
            ++it->count;
            it->last = &a;
        }
    }
    const auto when = [&](const LoadAttempt& a) { return a.setup ? std::string("set-up") : seconds(run.time[a.step]); };
    std::vector<std::string> loads;
    for (const Kind& k : kinds)
        loads.push_back("\"" + k.first->name + "\" " + (k.first->handle ? "loaded" : "failed") +
                        (k.count > 1 ? " x" + std::to_string(k.count) + " from " + when(*k.first) + " to " + when(*k.last)
                                     : " at " + when(*k.first)) +
                        (k.first->handle ? "" : ": " + k.first->error));
    loads.back() += " (" + std::to_string(host.loads().size()) + " loads in all)";
    return loads;
}

// The sound loads one by one while few, else by kind.
void writeLoads(const TextSink& out, const RunResult& run, const PreviewHost& host) {
    std::vector<std::string> loads;
    if (host.loads().size() <= kListed)
        for (const LoadAttempt& a : host.loads())
            loads.push_back("\"" + a.name + "\" " + (a.setup ? "during set-up" : "at " + seconds(run.time[a.step])) +
                            (a.handle ? " = sound " + std::to_string(a.handle) : " failed: " + a.error));
    else
        loads = loadsByKind(run, host);
    item(out, "sound loads", loads.empty() ? "none" : listOf(loads, "; "));
}

// What each place was heard as: with one shared sound, not necessarily its own file. Place by
// place while the list stays readable; for many places, which were heard as what. Then the
// scenery's sounds never loaded.
void writeHeard(const TextSink& out, const RunResult& run, const Scenery& scenery, const PreviewHost& host) {
    std::string heard;
    std::vector<std::pair<std::string, std::vector<size_t>>> tally;
    for (size_t p = 0; p < run.places; ++p) {
        const std::string as = !run.placeSounds[p].empty() ? "as " + heardAs(run.placeSounds[p], host)
                                                            : "never heard: " + whyNeverHeard(run, scenery, p);
        if (run.places <= kListed) {
            if (!heard.empty()) heard += "; ";
            heard += "place " + std::to_string(p + 1) + " (" + soundLabel(scenery.entries[p]) + ") " + as;
        }
        auto it = std::find_if(tally.begin(), tally.end(), [&](const auto& t) { return t.first == as; });
        if (it == tally.end()) tally.emplace_back(as, std::vector<size_t>{p});
        else it->second.push_back(p);
    }
    if (run.places > kListed)
        for (const auto& [as, places] : tally)
            heard += (heard.empty() ? "" : "; ") + std::string(places.size() == 1 ? "place " : "places ") + placeRanges(places) + " " + as;
    if (!heard.empty()) item(out, "heard", heard);
    std::vector<std::string> unloaded;
    for (const ScenerySound& sound : scenery.sounds) {
        bool loaded = false;
        for (const LoadAttempt& a : host.loads()) loaded |= a.name == sound.name && a.handle != 0;
        if (!loaded) unloaded.push_back(sound.name);
    }
    item(out, "never loaded", unloaded.empty() ? "none" : listOf(unloaded));
}

// The host memory the plug-in took and gave back.
void writeBlocks(const TextSink& out, const PreviewHost& host) {
    const PreviewHost::Blocks& b = host.blocks();
    item(out, "blocks", std::to_string(b.allocated) + " allocated (" + std::to_string(b.bytesAllocated) + " bytes), " +
                            std::to_string(b.freed) + " freed, at most " + std::to_string(b.peakLive) + " held at once" +
                            (b.refused ? ", " + std::to_string(b.refused) + " refused" : std::string()));
    if (b.freeOfNull || b.freeOfUnknown)
        item(out, "bad frees", std::to_string(b.freeOfNull) + " of null, " + std::to_string(b.freeOfUnknown) +
                                   " of a block not held (never allocated or freed twice)");
    const std::vector<uint32_t> leaked = host.liveBlockSizes();
    std::vector<std::string> sizes;
    for (uint32_t size : leaked) sizes.push_back(std::to_string(size));
    std::string leakText = leaked.empty() ? "none" : std::to_string(leaked.size()) + " blocks not freed, of ";
    if (!leaked.empty()) leakText += listOf(counted(sizes), " ") + " bytes";
    item(out, "leaks", leakText);
}

// The loudest the standing volume was (the first time of equal peaks), and the time in range,
// in all and place by place while the list stays readable; for many places, the spread.
void writeVolumeAndRange(const TextSink& out, const RunResult& run) {
    double peak = -1, peakTime = 0;
    for (size_t k = 0; k < run.steps; ++k)
        if (!std::isnan(run.standing[k]) && static_cast<double>(run.standing[k]) > peak) {
            peak = static_cast<double>(run.standing[k]);
            peakTime = run.time[k];
        }
    item(out, "peak volume", peak < 0 ? "none: no volume was set" : fixed(peak, 6) + " at " + seconds(peakTime));
    const double anyTime = timeWhere(run, [&](size_t k) {
        for (size_t p = 0; p < run.places; ++p)
            if (run.inRange[k * run.places + p]) return true;
        return false;
    });
    std::string rangeText = seconds(anyTime);
    double least = 0, most = 0;
    for (size_t p = 0; p < run.places; ++p) {
        const double t = timeWhere(run, [&](size_t k) { return run.inRange[k * run.places + p] != 0; });
        if (run.places <= kListed) rangeText += "; place " + std::to_string(p + 1) + " " + seconds(t);
        least = p == 0 ? t : std::min(least, t);
        most = p == 0 ? t : std::max(most, t);
    }
    if (run.places > kListed) rangeText += "; each place from " + seconds(least) + " to " + seconds(most);
    item(out, "time in range", rangeText);
}

// What the plug-in asked of the host that a host would not expect, each counted.
void writeOddities(const TextSink& out, const PreviewHost& host) {
    const PreviewHost::Oddities& o = host.oddities();
    if (o.positionsAtUser + o.positionsElsewhere)
        item(out, "sound positions", std::to_string(o.positionsAtUser) + " at the user, " + std::to_string(o.positionsElsewhere) + " elsewhere");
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
}

}  // namespace

void writeSummary(const TextSink& out, const RunResult& run, const Scenery& scenery, const PreviewHost& host) {
    print(out, "\nsummary\n");
    writeWhatRan(out, run, scenery, host);
    writeCallsPerService(out, host);
    writeLoads(out, run, host);
    writeHeard(out, run, scenery, host);
    writeBlocks(out, host);
    writeVolumeAndRange(out, run);
    writeOddities(out, host);
    for (const std::string& line : groupAlike(run.teardownLog)) item(out, "unload", line);
}

void writeLifecycleSummary(const TextSink& out, const RunResult& run, const Scenery& scenery) {
    if (run.loadRadiusNm <= 0) return;
    item(out, "load radius", fixed(run.loadRadiusNm, 3) + " nm (destroyed beyond " + fixed(run.loadRadiusNm * kUnloadFactor, 3) + " nm)");
    constexpr size_t kEventsListed = 40;
    std::string events;
    for (size_t i = 0; i < run.lifecycle.size() && i < kEventsListed; ++i) {
        const LifeEvent& e = run.lifecycle[i];
        events += (events.empty() ? "" : "; ") + std::string(e.created ? "+" : "-") + std::to_string(e.object + 1) + " at " +
                  seconds(run.time[e.step]);
    }
    if (run.lifecycle.size() > kEventsListed) events += "; and " + std::to_string(run.lifecycle.size() - kEventsListed) + " more";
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
                           seconds(run.time[s.first]) + " to " + seconds(run.time[s.last]);
        const int by = run.driver[s.last];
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
