#include "run.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>

#include "load_radius.h"
#include "numbers.h"
#include "table_rows.h"

namespace zp {

namespace {

constexpr uint8_t kHostFill = 0xEE;  // what the records hold before DLLInit writes into them

std::string infoText(const char (&field)[kInfoTextSize]) {
    const void* nul = std::memchr(field, '\0', kInfoTextSize);
    return nul ? std::string(field) : std::string(field, kInfoTextSize) + " (no NUL)";
}

// The table written as the steps run, in large blocks: a small write per row costs a system
// call each under some C libraries, which a run of many thousand steps feels.
class TableWriter {
public:
    TableWriter(const TextSink& sink, const Scenery& scenery) : sink_(sink), scenery_(scenery) {}
    ~TableWriter() { flush(); }
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    bool on() const { return sink_.write != nullptr; }
    void header(const RunResult& r) {
        if (on()) write(tableHeader(r.places, r.loadRadiusNm > 0));
    }
    void row(const RunResult& r, size_t k, std::string_view calls) {
        if (!on()) return;
        appendTableRow(pending_, r, k, calls, scenery_);
        flushWhenFull();
    }
    void comment(const std::string& line) {
        if (on()) write(line);
    }

private:
    void write(const std::string& text) {
        pending_ += text;
        flushWhenFull();
    }
    void flushWhenFull() {
        if (pending_.size() >= (1u << 20)) flush();
    }
    void flush() {
        if (!pending_.empty()) put(sink_, pending_);
        pending_.clear();
    }

    TextSink sink_;
    const Scenery& scenery_;
    std::string pending_;
};

std::string identification(const DLLInfo& info) {
    return "name \"" + infoText(info.name) + "\", company \"" + infoText(info.company) + "\", author \"" + infoText(info.author) +
           "\", date \"" + infoText(info.date) + "\", email \"" + infoText(info.email) + "\", version " + std::to_string(info.version);
}

std::string placeText(const SceneryEntry& e) {
    const std::string place = e.hasPlace ? fixed(e.place.lat, 6) + "," + fixed(e.place.lon, 6) + ", " + fixed(e.place.altFt, 0) + " ft"
                                         : "no place (measured as NaN)";
    return place + (e.hasEquals ? " = " + e.soundName : ", no '=' (no sound file)");
}

}  // namespace

struct PreviewSession::State {
    State(const PluginExports& p, const Scenery& s, const RunOptions& o)
        : plugin(p), scenery(s), options(o), h(host()), table(o.table, s) {}

    PluginExports plugin;  // a copy: the caller's may not outlive the session
    const Scenery& scenery;
    RunOptions options;
    PreviewHost& h;
    RunResult r;
    TableWriter table;
    DLLCallbacks callbacks{};
    int newest = -1;  // the object created last, while no DestroyObject came after it
    uint64_t otherBefore = 0;
    LoadRadiusModel model;
    std::vector<bool> live;
    std::vector<size_t> leaving, coming;
    std::string stepCalls;
    bool running = false;

    void log(const std::string& line) {
        r.setupLog.push_back(line);
        table.comment("# " + line + "\n");
    }
    std::string callsOf(const std::string& head) {
        std::string line = head;
        if (!h.events().empty()) {
            line += ": ";
            appendCalls(line, h.events(), h);
        }
        h.endStep();
        return line;
    }
    uint64_t otherCalls() const {
        uint64_t total = 0;
        for (size_t s = 0; s < h.slotCalls().size(); ++s) total += h.slotCalls()[s];
        for (int i = 0; i < kServiceCount; ++i) total -= h.slotCalls()[static_cast<size_t>(slotOf(static_cast<Service>(i)))];
        return total;
    }

    void setup();
    void createObject(size_t o, const std::function<void(const std::string&)>& emit);
    std::string destroyObject(size_t o);
    void step(double timeS, const GeoPoint& user);
    void finish();
};

void PreviewSession::State::setup() {
    h.reset(&scenery);
    r.pluginFile = options.pluginFile;

    // Loading: the version first, then the table and the reference number, then DLLInit.
    r.sdkVersion = plugin.getSdkVersion();
    log("DLLGetSDKVersion() = " + std::to_string(r.sdkVersion));
    h.beginSetup();
    r.initPrivateAnswer = plugin.initPrivate(&h.table(), PreviewHost::kReferenceNumber);
    log(callsOf("DLLInitPrivate(table of " + std::to_string(kHostServiceSlotCount) + " slots, " +
                std::to_string(PreviewHost::kReferenceNumber) + ") = " + std::to_string(r.initPrivateAnswer)));
    r.referenceAnswer = plugin.getReferenceNumber();
    log("DLLGetReferenceNumber() = " + std::to_string(r.referenceAnswer));

    std::memset(&callbacks, kHostFill, sizeof callbacks);
    std::memset(&r.info, kHostFill, sizeof r.info);
    h.beginSetup();
    r.initAnswer = plugin.init(&callbacks, &r.info, PreviewHost::kContext);
    log(callsOf("DLLInit(callbacks, info, context) = " + std::to_string(r.initAnswer)));
    log("  " + identification(r.info));

    // A slot that DLLInit left as the host filled it, or null, cannot be called.
    void* untouched;
    std::memset(&untouched, kHostFill, sizeof untouched);
    const auto check = [&](void* slot, const char* name, int offset) {
        if (r.fault.empty() && (!slot || slot == untouched))
            r.fault = std::string("DLLInit left the ") + name + " slot (byte " + std::to_string(offset) + " of the callback record) empty";
    };
    check(reinterpret_cast<void*>(callbacks.destroyObject), "DestroyObject", 8);
    check(reinterpret_cast<void*>(callbacks.instantiateObject), "InstantiateObject", 16);
    check(reinterpret_cast<void*>(callbacks.timeSlice), "TimeSlice", 24);
    check(reinterpret_cast<void*>(callbacks.readTag), "ReadTag", 32);
    check(reinterpret_cast<void*>(callbacks.prepareObject), "PrepareObject", 60);
    for (const auto& reg : h.registrations())
        if (r.fault.empty() && reg.context != PreviewHost::kContext)
            r.fault = "RegisterObjectKind was given the context " + std::to_string(reg.context) + ", not the one DLLInit received";
    if (!r.fault.empty()) return;

    // The objects of the scenery, in the order written: those of a registered kind are offered.
    r.places = scenery.entries.size();
    for (size_t e = 0; e < scenery.entries.size(); ++e) {
        const SceneryEntry& entry = scenery.entries[e];
        log("place " + std::to_string(e + 1) + ": object " + std::to_string(entry.object + 1) + " entry " +
            std::to_string(entry.indexInObject + 1) + ", " + placeText(entry));
    }
    r.objects.resize(scenery.objects.size());
    for (size_t o = 0; o < scenery.objects.size(); ++o) {
        const SceneryObject& object = scenery.objects[o];
        for (const auto& reg : h.registrations())
            if (reg.objectClass == object.objectClass && reg.objectType == object.objectType) r.objects[o].offered = true;
        if (!r.objects[o].offered)
            log("object " + std::to_string(o + 1) + " " + object.className + "/" + object.typeName +
                ": not offered, no plug-in registered this kind");
        else if (options.loadRadiusNm <= 0)
            createObject(o, [this](const std::string& line) { log(line); });
    }
    r.loadRadiusNm = options.loadRadiusNm > 0 ? options.loadRadiusNm : 0;
    if (r.loadRadiusNm > 0)
        log("load radius " + fixed(r.loadRadiusNm, 3) + " nm: each offered object is created when the user comes within it of its nearest place and destroyed beyond " +
            fixed(r.loadRadiusNm * kUnloadFactor, 3) + " nm");
    for (size_t o = 0; o < scenery.objects.size(); ++o) {
        const SceneryObject& object = scenery.objects[o];
        if (object.hasRange)
            log("range of object " + std::to_string(o + 1) + ": dist " + fixed(static_cast<double>(object.rangeNm), 4) + " nm = " +
                fixed(static_cast<double>(object.rangeNm) * kPluginFeetPerNm, 1) + " ft at the plug-in's 6076 ft to the mile");
    }

    r.placeSounds.assign(r.places, {});
    otherBefore = otherCalls();
    std::vector<bool> offered(r.objects.size());
    for (size_t o = 0; o < r.objects.size(); ++o) offered[o] = r.objects[o].offered;
    model = loadRadiusModel(scenery, offered, r.loadRadiusNm);
    live.resize(r.objects.size());
    table.header(r);
    running = true;
}

// InstantiateObject, ReadTag per tag and PrepareObject for one object; each call's line goes
// to emit.
void PreviewSession::State::createObject(size_t o, const std::function<void(const std::string&)>& emit) {
    const SceneryObject& object = scenery.objects[o];
    ObjectOutcome& outcome = r.objects[o];
    const std::string name = "object " + std::to_string(o + 1) + " " + object.className + "/" + object.typeName;
    ObjectHandle handle = nullptr;
    h.beginSetup();
    callbacks.instantiateObject(object.objectClass, object.objectType, &handle);
    emit(callsOf(name + ": InstantiateObject" + std::string(handle ? "" : " gave no handle")));
    if (!handle) return;
    outcome.live = true;
    ++outcome.creations;
    outcome.handle = handle;
    newest = static_cast<int>(o);
    h.setNewestObject(newest);
    for (const SceneryTag& tag : object.tags) {
        const TagStream stream = h.openTagStream(static_cast<int>(o), &tag);
        h.beginSetup();
        const int32_t answer = callbacks.readTag(handle, stream, tag.code);
        h.tagRead(stream).answer = answer;
        std::string head = "  ReadTag " + tag.name + " (line " + std::to_string(tag.pos.line) + ") = " + std::to_string(answer);
        if (answer == 0) head += ", not taken";
        const TagRead& read = h.tagRead(stream);
        if (read.valuesRead < tag.values.size())
            head += ", " + std::to_string(read.valuesRead) + " of " + std::to_string(tag.values.size()) + " values read";
        for (const std::string& cut : read.truncated) head += ", a text cut to \"" + cut + "\"";
        emit(callsOf(head));
    }
    h.beginSetup();
    callbacks.prepareObject(handle);
    emit(callsOf("  PrepareObject"));
}

std::string PreviewSession::State::destroyObject(size_t o) {
    ObjectOutcome& outcome = r.objects[o];
    h.beginSetup();
    callbacks.destroyObject(outcome.handle);
    outcome.live = false;
    newest = -1;
    ++outcome.destructions;
    outcome.recordCleared = outcome.handle->pluginRecord == nullptr;
    return callsOf("DestroyObject(object " + std::to_string(o + 1) + ")" + (outcome.recordCleared ? "" : ", its record field left set"));
}

// One time step: one TimeSlice, with the user there.
void PreviewSession::State::step(double timeS, const GeoPoint& user) {
    const size_t k = r.steps++;
    r.time.push_back(timeS);
    r.user.push_back(user);
    r.driver.push_back(k > 0 ? r.driver[k - 1] : -1);
    r.distance.resize(r.steps * r.places, std::numeric_limits<float>::quiet_NaN());
    r.inRange.resize(r.steps * r.places, 0);
    r.asked.resize(r.steps * r.places, 0);
    r.standing.push_back(std::numeric_limits<float>::quiet_NaN());
    r.served.push_back(-1);
    h.setUser(user);
    if (r.loadRadiusNm > 0) {
        // Those now beyond reach go first, then those come into it, each in file order.
        for (size_t o = 0; o < r.objects.size(); ++o) live[o] = r.objects[o].live;
        loadRadiusStep(model, user, live, leaving, coming);
        const auto note = [&](size_t o, bool created, std::string calls) {
            r.lifecycle.push_back(LifeEvent{k, static_cast<int>(o), created, model.nearest[o], std::move(calls)});
            table.comment(lifecycleComment(r, r.lifecycle.back()));
        };
        for (size_t o : leaving) note(o, false, destroyObject(o));
        for (size_t o : coming) {
            std::string calls;
            createObject(o, [&](const std::string& line) { calls += (calls.empty() ? "" : "; ") + line; });
            note(o, true, calls);
        }
    }
    h.beginStep(k);
    callbacks.timeSlice();
    h.endStep();

    int current = -1;
    for (const CallEvent& e : h.events()) {
        if (e.service == Service::MeasureDistance) {
            current = e.place;
            if (current >= 0) {
                r.asked[k * r.places + static_cast<size_t>(current)] = 1;
                r.distance[k * r.places + static_cast<size_t>(current)] = e.value;
                r.served[k] = scenery.entries[static_cast<size_t>(current)].object;
            }
        } else if (e.service == Service::GetUserPosition && r.served[k] < 0) {
            r.served[k] = newest;  // an object without entries is served all the same
        }
        if (e.service == Service::SetSoundVolume && current >= 0) {
            r.inRange[k * r.places + static_cast<size_t>(current)] = 1;
            if (e.handle >= 1 && e.handle <= h.sounds().size()) r.driver[k] = current;
            std::vector<SoundHandle>& heard = r.placeSounds[static_cast<size_t>(current)];
            if (std::find(heard.begin(), heard.end(), e.handle) == heard.end()) heard.push_back(e.handle);
        }
    }
    if (h.drivenSound()) r.standing[k] = h.sounds()[h.drivenSound() - 1].volume;
    r.soundVolume.resize(h.sounds().size());
    for (size_t s = 0; s < h.sounds().size(); ++s) {
        const MixerSound& sound = h.sounds()[s];
        r.soundVolume[s].push_back(sound.volumeSet ? sound.volume : 0.0f);
    }
    if (table.on() || options.keepRows) {
        stepCalls.clear();
        appendCalls(stepCalls, h.events(), h);
        table.row(r, k, stepCalls);
    }
    if (options.keepRows) {
        r.callText += stepCalls;
        r.callEnd.push_back(r.callText.size());
    }
}

// Unloading: every object still there is destroyed, then DLLKill.
void PreviewSession::State::finish() {
    running = false;
    r.slotCallsDuringSteps = otherCalls() - otherBefore;
    for (const MixerSound& sound : h.sounds()) r.soundNames.push_back(sound.name);
    for (size_t o = 0; o < r.objects.size(); ++o)
        if (r.objects[o].live) r.teardownLog.push_back(destroyObject(o));
    h.beginSetup();
    plugin.kill();
    r.teardownLog.push_back(callsOf("DLLKill()"));
}

PreviewSession::PreviewSession(const PluginExports& plugin, const Scenery& scenery, const RunOptions& options)
    : state_(std::make_unique<State>(plugin, scenery, options)) {
    state_->setup();
}
PreviewSession::~PreviewSession() = default;
bool PreviewSession::running() const { return state_->running; }
void PreviewSession::step(double timeS, const GeoPoint& user) {
    if (state_->running) state_->step(timeS, user);
}
RunResult& PreviewSession::finish() {
    if (state_->running) state_->finish();
    return state_->r;
}
const RunResult& PreviewSession::result() const { return state_->r; }
void PreviewSession::reserve(size_t steps) {
    RunResult& r = state_->r;
    r.time.reserve(steps);
    r.user.reserve(steps);
    r.driver.reserve(steps);
    r.standing.reserve(steps);
    r.served.reserve(steps);
    r.distance.reserve(steps * r.places);
    r.inRange.reserve(steps * r.places);
    r.asked.reserve(steps * r.places);
}
std::string PreviewSession::lastCalls() const {
    std::string text;
    if (state_->r.steps > 0) appendCalls(text, state_->h.events(), state_->h);
    return text;
}

RunResult runPreview(const PluginExports& plugin, const Scenery& scenery, const FlightPath& path, const RunOptions& options) {
    PreviewSession session(plugin, scenery, options);
    if (session.running()) {
        session.reserve(path.steps.size());
        for (const PathStep& step : path.steps) session.step(step.timeS, step.user);
    }
    return std::move(session.finish());
}

PluginIdentity identifyPlugin(const PluginExports& plugin) {
    PreviewHost& h = host();
    h.reset(nullptr);
    PluginIdentity id;
    id.sdkVersion = plugin.getSdkVersion();
    plugin.initPrivate(&h.table(), PreviewHost::kReferenceNumber);
    DLLCallbacks callbacks;
    DLLInfo info;
    std::memset(&callbacks, kHostFill, sizeof callbacks);
    std::memset(&info, kHostFill, sizeof info);
    plugin.init(&callbacks, &info, PreviewHost::kContext);
    plugin.kill();
    id.info = identification(info);
    return id;
}

}  // namespace zp
