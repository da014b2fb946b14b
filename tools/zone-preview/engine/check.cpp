#include "check.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "numbers.h"
#include "spelling.h"

namespace zp {

namespace {

// A message of many pieces, built in one buffer: under Wine the growth of a chain of
// temporaries (a + b + c ...) took 130 us a message, 13 s for 1,000 objects of 100 places
// that all overlap.
std::string inOneBuffer(std::initializer_list<std::string_view> pieces) {
    size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    std::string message;
    message.reserve(size);
    for (std::string_view piece : pieces) message += piece;
    return message;
}

// Two places nearer than this are taken for one.
constexpr double kSamePlaceFt = 1;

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

    void warn(FindingKind kind, SourcePos pos, std::string message) {
        out.push_back({s.file, pos, Severity::Warning, std::move(message), kind});
    }

    void spelling(const SceneryObject& o) {
        if (!isProximitySound(o) && !o.className.empty() && !o.typeName.empty()) {
            const std::string cls = o.className == "wobj" ? "wobj" : suggestion(o.className, {"wobj"});
            const std::string type = o.typeName == "@snd" ? "@snd" : suggestion(o.typeName, {"@snd"});
            if (!cls.empty() && !type.empty())
                warn(FindingKind::UnknownKind, o.pos, "the plug-in registers no kind '" + o.className + " " + o.typeName +
                                "', so this object is never offered to it; did you mean 'wobj @snd'?");
        }
        for (const SceneryTag& t : o.tags) {
            if (t.code == kTagFile || t.code == kTagRange || t.code == kTagEntryCount || t.code == kTagEntries) continue;
            const std::string known = suggestion(t.name, {"file", "dist", "num_", "arry"});
            if (known.empty()) continue;
            warn(FindingKind::UnknownTag, t.pos, "unknown tag '" + t.name + "', which the plug-in does not take; did you mean '" + known + "'?");
            out.back().fixes.push_back(sceneryFix(s, t.pos, t.name.size(), known, "write '" + known + "'"));
        }
    }

    // The first reason why the plug-in can never make the object heard, if there is one; a
    // dist or num_ with an error has its own message.
    void neverHeard(const SceneryObject& o) {
        if (!o.hasRange) {
            if (!o.badRange) warn(FindingKind::NeverHeard, o.pos, "the object has no dist, so its range is 0 and it is never heard; add 'dist RANGE_NM'");
            return;
        }
        if (!(o.rangeNm > 0)) {
            warn(FindingKind::NeverHeard, o.rangePos, "dist " + fixed(static_cast<double>(o.rangeNm), 4) +
                                 ": a range of 0 or less puts no place in range, so the object is never heard; give the range "
                                 "in nautical miles, above 0");
            return;
        }
        if (!o.hasCount) {
            if (!o.badCount) warn(FindingKind::NeverHeard, o.pos, "the object has no num_ and arry, so it lists no place and is never heard; add 'num_ N' and an arry "
                        "of N entries");
            return;
        }
        if (o.count <= 0) {
            warn(FindingKind::NeverHeard, o.countPos, "num_ " + std::to_string(o.count) +
                                 ": a count of 0 or less lists no place, so the object is never heard; give the count of entries");
            return;
        }
        if (o.entries.empty()) return;  // num_ without arry: said where it is read
        const bool any = std::any_of(o.entries.begin(), o.entries.end(), [&](int e) {
            const SceneryEntry& entry = s.entries[static_cast<size_t>(e)];
            return entry.hasPlace && entry.hasEquals && !entry.soundName.empty();
        });
        if (!any) warn(FindingKind::NeverHeard, o.pos, "no entry has both a place the preview can read and a sound file, so the object is never heard");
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
            places.push_back({o.entries[i], i, p, p.cosLat * cosOf(p.lonRad), p.cosLat * sinOf(p.lonRad), sinOf(p.latRad)});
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
        // Places within a foot of each other are one place to an author: there the later entry
        // always wins, which is said instead of the overlap.
        // At a foot the chord and the arc differ by far less than a hair.
        const auto samePlace = [&](const Place& a, const Place& b) {
            const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z, alt = a.point.altFt - b.point.altFt;
            return kEarthMeanRadiusFt * kEarthMeanRadiusFt * (dx * dx + dy * dy + dz * dz) + alt * alt <= kSamePlaceFt * kSamePlaceFt;
        };
        std::vector<std::vector<size_t>> later(o.entries.size()), same(o.entries.size());
        for (size_t i = 0; i < places.size(); ++i)
            for (size_t j = i + 1; j < places.size(); ++j) {
                if ((places[j].point.latRad - places[i].point.latRad) * kEarthMeanRadiusFt >= limit) break;
                if (!meet(places[i], places[j])) continue;
                const Place& first = places[i].order < places[j].order ? places[i] : places[j];
                const Place& second = places[i].order < places[j].order ? places[j] : places[i];
                (samePlace(first, second) ? same : later)[first.order].push_back(second.order);
            }
        const auto names = [&](std::vector<size_t>& orders, std::string& who) {
            std::sort(orders.begin(), orders.end());
            std::vector<std::string> list;
            for (size_t k = 0; k < orders.size() && k < 3; ++k) list.push_back(entryName(s, o.entries[orders[k]]));
            if (orders.size() > 3) list.push_back(std::to_string(orders.size() - 3) + " more");
            who = orders.size() == 1 ? "entry " + std::to_string(s.entries[static_cast<size_t>(o.entries[orders[0]])].indexInObject + 1)
                                     : "the last of them";
            return listed(list);
        };
        for (size_t i = 0; i < later.size(); ++i) {
            const SourcePos pos = s.entries[static_cast<size_t>(o.entries[i])].pos;
            std::string who;
            if (!same[i].empty()) {
                const std::string list = names(same[i], who);
                warn(FindingKind::SamePlace, pos,
                     inOneBuffer({"this place is within a foot of that of ", list, ", so wherever they are in range, ", who,
                                  " sets the volume and this entry never does (the plug-in drives the sound for each entry in "
                                  "range in list order and the last one wins); keep one entry for the place"}));
            }
            if (later[i].empty()) continue;
            const std::string list = names(later[i], who);
            if (who == "the last of them") who = "the later entry";
            warn(FindingKind::OverlappingRanges, pos,
                 inOneBuffer({"the range of this place overlaps that of ", list, ": where both are in range, the volume of ", who,
                              " stands, even where this place is nearer, since the plug-in drives the sound for each entry in "
                              "range in list order and the last one wins"}));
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
        warn(FindingKind::SharedSound, o.countPos.line > 0 ? o.countPos : o.pos, "the object names " + std::to_string(files.size()) + " sound files (" + listed(files) +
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
            c.warn(FindingKind::ShadowedObject, object.pos, "the plug-in updates only the latest object created, and the object at " +
                                   lineOf(scenery.objects[static_cast<size_t>(latest)].pos) +
                                   " is created after this one: while it exists, this object is never heard");
        c.neverHeard(object);
        c.overlaps(object);
        c.sharedSound(object);
    }
}

void checkPath(const FlightPath& path, const std::string& file, Diagnostics& out) {
    // A run of steps that are all too fast is one slew or teleport, one warning.
    const std::string point = path.pointName;
    const auto knots = [](double feet, double seconds) { return feet / seconds * 3600 / kFeetPerInternationalNm; };
    const auto feetTo = [&](size_t i) { return slantDistanceFt(path.steps[i - 1].user, path.steps[i].user); };
    const auto secondsTo = [&](size_t i) { return path.steps[i].timeS - path.steps[i - 1].timeS; };
    const std::string faster = "faster than any aircraft flies (" + fixed(kFastestAircraftKt, 0) + " kt)";
    const std::string why = ": a slew, a teleport or a bad fix, which the plug-in sees as a jump from one update to the next";
    size_t k = 1;
    while (k < path.steps.size()) {
        const auto tooFast = [&](size_t i) { return knots(feetTo(i), secondsTo(i)) > kFastestAircraftKt; };
        if (!tooFast(k)) {
            ++k;
            continue;
        }
        const size_t first = k;
        size_t fastest = k;
        for (; k + 1 < path.steps.size() && tooFast(k + 1); ++k)
            if (knots(feetTo(k + 1), secondsTo(k + 1)) > knots(feetTo(fastest), secondsTo(fastest))) fastest = k + 1;
        const auto step = [&](size_t i) { return fixed(feetTo(i), 0) + " ft in " + fixed(secondsTo(i), 2) + " s"; };
        const auto speed = [&](size_t i) { return " (" + fixed(knots(feetTo(i), secondsTo(i)), 0) + " kt)"; };
        const auto line = [&](size_t i) { return std::to_string(path.steps[i].line); };
        // A run's net displacement says nothing of its steps (a slew there and back nets
        // nothing): its extent and its fastest step.
        const std::string message =
            first == k ? "the user moves " + step(k) + " from the " + point + " at line " + line(k - 1) + speed(k) + ", " + faster + why
                       : "from line " + line(first - 1) + " to line " + line(k) + ", " + std::to_string(k - first + 1) + " steps over " +
                             fixed(path.steps[k].timeS - path.steps[first - 1].timeS, 2) + " s, the user moves " + faster +
                             ", the fastest step " + step(fastest) + speed(fastest) + " from line " + line(fastest - 1) + " to line " +
                             line(fastest) + why;
        out.push_back({file, {path.steps[first].line, 1}, Severity::Warning, message, FindingKind::Teleport});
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
