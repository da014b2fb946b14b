#include "load_radius.h"

#include <algorithm>
#include <limits>

#include "numbers.h"

namespace zp {

LoadRadiusModel loadRadiusModel(const Scenery& scenery, const std::vector<bool>& offered, double radiusNm) {
    LoadRadiusModel m;
    m.loadFt = radiusNm * kFeetPerInternationalNm;
    m.places.resize(scenery.objects.size());
    m.nearest.assign(scenery.objects.size(), std::numeric_limits<double>::infinity());
    for (size_t o = 0; o < scenery.objects.size(); ++o)
        if (o < offered.size() && offered[o])
            for (int e : scenery.objects[o].entries)
                if (scenery.entries[static_cast<size_t>(e)].hasPlace) m.places[o].emplace_back(scenery.entries[static_cast<size_t>(e)].place);
    return m;
}

void loadRadiusStep(LoadRadiusModel& m, const GeoPoint& at, const std::vector<bool>& live, std::vector<size_t>& destroy,
                    std::vector<size_t>& create) {
    destroy.clear();
    create.clear();
    const SpherePoint user(at);
    for (size_t o = 0; o < m.places.size(); ++o) {
        m.nearest[o] = std::numeric_limits<double>::infinity();
        for (const SpherePoint& place : m.places[o]) m.nearest[o] = std::min(m.nearest[o], slantDistanceFt(place, user));
    }
    for (size_t o = 0; o < m.places.size(); ++o)
        if (live[o] && !(m.nearest[o] <= m.loadFt * kUnloadFactor)) destroy.push_back(o);
    for (size_t o = 0; o < m.places.size(); ++o)
        if (!live[o] && m.nearest[o] <= m.loadFt) create.push_back(o);
}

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
    std::vector<int> sinceWhyCount(objects, -1);
    const auto report = [&](size_t o, size_t last) {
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
    std::vector<bool> carried(objects, false);
    for (size_t k = 0; k < path.steps.size(); ++k) {
        const double t = path.steps[k].timeS;
        loadRadiusStep(model, path.steps[k].user, live, destroy, create);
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
                if (!e.hasPlace || !(rangeFt > static_cast<double>(static_cast<float>(slantDistanceFt(SpherePoint(e.place), user)))))
                    continue;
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
        for (size_t o = 0; o < objects; ++o) {
            const double rangeFt = static_cast<double>(scenery.objects[o].rangeNm) * kPluginFeetPerNm;
            bool inRange = false;
            if (static_cast<int>(o) != served)
                for (const SpherePoint& place : model.places[o])
                    inRange = inRange || rangeFt > static_cast<double>(static_cast<float>(slantDistanceFt(place, user)));
            const int reason = live[o] ? whyCount : -1;
            if (since[o] >= 0 && (!inRange || reason != sinceWhyCount[o])) report(o, k - 1);
            if (inRange && since[o] < 0) {
                since[o] = static_cast<long>(k);
                sinceWhy[o] = live[o] ? why : "it is not created yet, its range reaches beyond the load radius";
                sinceWhyCount[o] = reason;
            }
        }
    }
    for (size_t o = 0; o < objects; ++o)
        if (since[o] >= 0) report(o, path.steps.size() - 1);
}

}  // namespace zp
