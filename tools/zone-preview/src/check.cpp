#include "check.h"

#include <algorithm>
#include <cmath>

#include "numbers.h"
#include "spelling.h"

namespace zp {

namespace {

std::string lineOf(SourcePos pos) { return "line " + std::to_string(pos.line); }

std::string entryName(const Scenery& s, int e) {
    const SceneryEntry& entry = s.entries[static_cast<size_t>(e)];
    return "entry " + std::to_string(entry.indexInObject + 1) + " (" + (entry.soundName.empty() ? "no sound file" : entry.soundName) +
           ", " + lineOf(entry.pos) + ")";
}

std::string listed(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return out;
}

struct Checker {
    const Scenery& s;
    Diagnostics& out;

    void warn(SourcePos pos, std::string message) { out.push_back({s.file, pos, Severity::Warning, std::move(message)}); }

    void spelling(const SceneryObject& o) {
        if (!isProximitySound(o) && !o.className.empty() && !o.typeName.empty()) {
            const std::string cls = o.className == "wobj" ? "wobj" : suggestion(o.className, {"wobj"});
            const std::string type = o.typeName == "@snd" ? "@snd" : suggestion(o.typeName, {"@snd"});
            if (!cls.empty() && !type.empty())
                warn(o.pos, "the plug-in registers no kind '" + o.className + " " + o.typeName +
                                "', so this object is never offered to it; did you mean 'wobj @snd'?");
        }
        for (const SceneryTag& t : o.tags) {
            if (t.code == kTagFile || t.code == kTagRange || t.code == kTagEntryCount || t.code == kTagEntries) continue;
            const std::string known = suggestion(t.name, {"file", "dist", "num_", "arry"});
            if (!known.empty())
                warn(t.pos, "unknown tag '" + t.name + "', which the plug-in does not take; did you mean '" + known + "'?");
        }
    }

    // The first reason why the plug-in can never make the object heard, if there is one.
    void neverHeard(const SceneryObject& o) {
        if (!o.hasRange) {
            warn(o.pos, "the object has no dist, so its range is 0 and it is never heard; add 'dist RANGE_NM'");
            return;
        }
        if (!(o.rangeNm > 0)) {
            warn(o.rangePos, "dist " + fixed(static_cast<double>(o.rangeNm), 4) +
                                 ": a range of 0 or less puts no place in range, so the object is never heard; give the range "
                                 "in nautical miles, above 0");
            return;
        }
        if (!o.hasCount) {
            warn(o.pos, "the object has no num_ and arry, so it lists no place and is never heard; add 'num_ N' and an arry "
                        "of N entries");
            return;
        }
        if (o.count <= 0) {
            warn(o.countPos, "num_ " + std::to_string(o.count) +
                                 ": a count of 0 or less lists no place, so the object is never heard; give the count of entries");
            return;
        }
        if (o.entries.empty()) return;  // num_ without arry: said where it is read
        const bool any = std::any_of(o.entries.begin(), o.entries.end(), [&](int e) {
            const SceneryEntry& entry = s.entries[static_cast<size_t>(e)];
            return entry.hasPlace && entry.hasEquals && !entry.soundName.empty();
        });
        if (!any) warn(o.pos, "no entry has both a place the preview can read and a sound file, so the object is never heard");
    }

    // Places whose ranges meet: where the user is in both, the later entry's volume stands.
    void overlaps(const SceneryObject& o) {
        if (!o.hasRange || !(o.rangeNm > 0) || o.entries.size() < 2) return;
        const double rangeFt = static_cast<double>(o.rangeNm) * kPluginFeetPerNm;
        struct Place {
            int entry;
            size_t order;
            SpherePoint point;
            double x, y, z;  // on the unit sphere
        };
        std::vector<Place> places;
        for (size_t i = 0; i < o.entries.size(); ++i) {
            const SceneryEntry& e = s.entries[static_cast<size_t>(o.entries[i])];
            if (!e.hasPlace) continue;
            const SpherePoint p(e.place);
            places.push_back({o.entries[i], i, p, p.cosLat * std::cos(p.lonRad), p.cosLat * std::sin(p.lonRad), std::sin(p.latRad)});
        }
        // Whether two places are nearer than both ranges, as MeasureDistance would measure them.
        // The chord c between them bounds the central angle t = 2 asin(c/2) from both sides,
        // c <= t <= c (1 + c^2/20) for c <= 1, so that most pairs need no trigonometry.
        const double limit = 2 * rangeFt, limit2 = limit * limit;
        const auto meet = [&](const Place& a, const Place& b) {
            const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
            const double c2 = dx * dx + dy * dy + dz * dz;
            const double alt = a.point.altFt - b.point.altFt;
            const double r2 = kEarthMeanRadiusFt * kEarthMeanRadiusFt;
            if (r2 * c2 + alt * alt > limit2 * (1 + 1e-9)) return false;
            const double wide = 1 + c2 / 20;
            if (c2 <= 1 && r2 * c2 * wide * wide + alt * alt < limit2 * (1 - 1e-9)) return true;
            return slantDistanceFt(a.point, b.point) < limit;
        };
        // By latitude: two places farther apart in latitude alone than both ranges cannot meet.
        std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.point.latRad < b.point.latRad; });
        std::vector<std::vector<size_t>> later(o.entries.size());
        for (size_t i = 0; i < places.size(); ++i)
            for (size_t j = i + 1; j < places.size(); ++j) {
                if ((places[j].point.latRad - places[i].point.latRad) * kEarthMeanRadiusFt >= limit) break;
                if (!meet(places[i], places[j])) continue;
                const Place& first = places[i].order < places[j].order ? places[i] : places[j];
                const Place& second = places[i].order < places[j].order ? places[j] : places[i];
                later[first.order].push_back(second.order);
            }
        for (size_t i = 0; i < later.size(); ++i) {
            if (later[i].empty()) continue;
            std::sort(later[i].begin(), later[i].end());
            std::vector<std::string> names;
            for (size_t k = 0; k < later[i].size() && k < 3; ++k) names.push_back(entryName(s, o.entries[later[i][k]]));
            if (later[i].size() > 3) names.push_back(std::to_string(later[i].size() - 3) + " more");
            const std::string who =
                later[i].size() == 1 ? "entry " + std::to_string(s.entries[static_cast<size_t>(o.entries[later[i][0]])].indexInObject + 1)
                                     : "the later entry";
            warn(s.entries[static_cast<size_t>(o.entries[i])].pos,
                 "the range of this place overlaps that of " + listed(names) + ": where both are in range, the volume of " + who +
                     " stands, even where this place is nearer, since the plug-in drives the sound for each entry in range in "
                     "list order and the last one wins");
        }
    }

    // One sound serves every entry: the first file loaded is heard for all of them.
    void sharedSound(const SceneryObject& o) {
        std::vector<std::string> files;
        for (int e : o.entries) {
            const SceneryEntry& entry = s.entries[static_cast<size_t>(e)];
            if (entry.sound < 0) continue;
            const std::string& name = s.sounds[static_cast<size_t>(entry.sound)].name;
            if (std::find(files.begin(), files.end(), name) == files.end()) files.push_back(name);
        }
        if (files.size() < 2) return;
        warn(o.countPos, "the object names " + std::to_string(files.size()) + " sound files (" + listed(files) +
                             "), but the plug-in drives one sound for all its entries: it loads the file of the first entry it "
                             "finds in range and, while that sound stays valid, plays it for every entry, so the other files are "
                             "never heard as their own");
    }
};

}  // namespace

void checkScenery(const Scenery& scenery, Diagnostics& out) {
    Checker c{scenery, out};
    int latest = -1;
    for (size_t o = 0; o < scenery.objects.size(); ++o)
        if (isProximitySound(scenery.objects[o])) latest = static_cast<int>(o);
    for (size_t o = 0; o < scenery.objects.size(); ++o) {
        const SceneryObject& object = scenery.objects[o];
        c.spelling(object);
        if (!isProximitySound(object)) continue;
        if (static_cast<int>(o) != latest)
            c.warn(object.pos, "the plug-in updates only the latest object created, and the object at " +
                                   lineOf(scenery.objects[static_cast<size_t>(latest)].pos) +
                                   " is created after this one: while it exists, this object is never heard");
        if (object.faulty) continue;  // what an error spoilt is not judged again
        c.neverHeard(object);
        c.overlaps(object);
        c.sharedSound(object);
    }
}

void checkPath(const FlightPath& path, const std::string& file, Diagnostics& out) {
    // A run of steps that are all too fast is one slew or teleport, one warning.
    const std::string point = path.pointName;
    size_t k = 1;
    while (k < path.steps.size()) {
        const auto tooFast = [&](size_t i) {
            const double feet = slantDistanceFt(path.steps[i - 1].user, path.steps[i].user);
            return feet / (path.steps[i].timeS - path.steps[i - 1].timeS) * 3600 / kFeetPerInternationalNm > kFastestAircraftKt;
        };
        if (!tooFast(k)) {
            ++k;
            continue;
        }
        const size_t first = k;
        while (k + 1 < path.steps.size() && tooFast(k + 1)) ++k;
        const PathStep& from = path.steps[first - 1];
        const PathStep& to = path.steps[k];
        const double feet = slantDistanceFt(from.user, to.user);
        const double seconds = to.timeS - from.timeS;
        std::string where = first == k ? "from the " + point + " at line " + std::to_string(from.line)
                                       : "from line " + std::to_string(from.line) + " to line " + std::to_string(to.line);
        out.push_back({file, {path.steps[first].line, 1}, Severity::Warning,
                       "the user moves " + fixed(feet, 0) + " ft in " + fixed(seconds, 2) + " s " + where + " (" +
                           fixed(feet / seconds * 3600 / kFeetPerInternationalNm, 0) + " kt), faster than any aircraft flies (" +
                           fixed(kFastestAircraftKt, 0) + " kt): a slew, a teleport or a bad fix, which the plug-in sees as a "
                           "jump from one update to the next"});
        ++k;
    }
}

Diagnostics findings(const Scenery& scenery, const FlightPath* path, const std::string& pathFile) {
    Diagnostics out = scenery.diagnostics;
    checkScenery(scenery, out);
    if (path) {
        out.insert(out.end(), path->diagnostics.begin(), path->diagnostics.end());
        if (countOf(path->diagnostics, Severity::Error) == 0) checkPath(*path, pathFile, out);
    }
    sortByPosition(out);
    return out;
}

}  // namespace zp
