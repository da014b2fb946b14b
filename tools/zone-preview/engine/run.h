// One preview run: the host's side of the plug-in's whole lifecycle, from loading to
// unloading, along a flight path, with what each step showed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "flight_path.h"
#include "host/host_abi.h"
#include "preview_host.h"
#include "scenery.h"
#include "text_sink.h"
#include "calls_text.h"

namespace zp {

// The plug-in's five exports, as the loader found them.
struct PluginExports {
    int32_t(ZA_CDECL* getSdkVersion)(void) = nullptr;
    int32_t(ZA_CDECL* initPrivate)(const HostServiceTable*, int32_t) = nullptr;
    int32_t(ZA_CDECL* getReferenceNumber)(void) = nullptr;
    int32_t(ZA_CDECL* init)(DLLCallbacks*, DLLInfo*, HostContext) = nullptr;
    void(ZA_CDECL* kill)(void) = nullptr;
};

struct ObjectOutcome {
    bool offered = false;     // its kind was registered, so InstantiateObject saw it
    ObjectHandle handle = nullptr;  // of the latest creation
    bool recordCleared = false;  // the handle's first field was null after DestroyObject
    bool live = false;           // created and not yet destroyed
    int creations = 0;           // the times InstantiateObject wrote a handle
    int destructions = 0;
};

// With a load radius: an object created or destroyed before the TimeSlice of a step.
struct LifeEvent {
    size_t step = 0;
    int object = 0;  // index into Scenery::objects
    bool created = false;
    double distanceFt = 0;  // from the user to the object's nearest place
    std::string calls;      // the callbacks and the host calls they made
};

struct RunResult {
    // A fault of the plug-in that stopped the run, such as an empty callback slot; empty when
    // it ran. With a fault the rest holds the set-up as far as it went.
    std::string fault;
    std::string pluginFile;
    int32_t sdkVersion = 0;
    int32_t initPrivateAnswer = 0;
    int32_t referenceAnswer = 0;
    int32_t initAnswer = 0;
    DLLInfo info{};
    std::vector<ObjectOutcome> objects;
    std::vector<std::string> setupLog;     // one line per lifecycle call before the first step
    std::vector<std::string> teardownLog;  // DestroyObject for each object, then DLLKill

    size_t steps = 0;
    size_t places = 0;
    std::vector<double> time;       // per step
    std::vector<GeoPoint> user;     // per step, where the user was
    std::vector<float> distance;    // steps x places, what MeasureDistance answered; NaN: not asked
    std::vector<uint8_t> asked;     // steps x places: MeasureDistance was asked for this place
    std::vector<uint8_t> inRange;   // steps x places: the plug-in drove the sound for this place
    std::vector<float> standing;    // per step, the volume of the sound the plug-in drives; NaN: none yet
    std::vector<int32_t> driver;    // per step, the place whose volume call set the standing volume; -1: none yet
    // Per mixer sound, its volume after each step from its load step on (0 until given one).
    std::vector<std::vector<float>> soundVolume;

    // Per place, the sound handles that its SetSoundVolume calls drove, in the order first seen.
    std::vector<std::vector<SoundHandle>> placeSounds;
    // Per mixer sound (handle - 1), the file it was loaded from.
    std::vector<std::string> soundNames;

    // The object whose places the update measured in each step (-1: it served none).
    std::vector<int> served;
    double loadRadiusNm = 0;  // 0: every object lives from the set-up to the end
    std::vector<LifeEvent> lifecycle;

    // With RunOptions::keepRows: each step's calls as the table spells them, step k's
    // running from callEnd[k - 1] (0 for the first) to callEnd[k].
    std::string callText;
    std::vector<size_t> callEnd;

    uint64_t slotCallsDuringSteps = 0;
};

struct RunOptions {
    std::string pluginFile;  // shown in the report
    TextSink table;  // rows are written as the steps run; none without a sink
    // Above 0: an object is created when the user comes within this distance of the nearest
    // of its places and destroyed when farther than 1.1 times it; otherwise all are created
    // before the first step and destroyed after the last.
    double loadRadiusNm = 0;
    bool keepRows = false;  // keeps each step's calls, so that its table row can be made later
};

// The same run one step at a time, for a listener moved by hand: the loading and the set-up
// when made, one TimeSlice per step(), the unloading at finish(). The host is one per
// process, so one session at a time.
class PreviewSession {
public:
    // The scenery must outlive the session.
    PreviewSession(const PluginExports& plugin, const Scenery& scenery, const RunOptions& options);
    ~PreviewSession();
    PreviewSession(const PreviewSession&) = delete;
    PreviewSession& operator=(const PreviewSession&) = delete;

    // Set up without a fault (RunResult::fault) and not yet finished.
    bool running() const;
    void reserve(size_t steps);
    void step(double timeS, const GeoPoint& user);
    RunResult& finish();
    const RunResult& result() const;
    // The last step's calls as the table spells them.
    std::string lastCalls() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Drives the plug-in; a fault that stops it is RunResult::fault.
RunResult runPreview(const PluginExports& plugin, const Scenery& scenery, const FlightPath& path, const RunOptions& options);

// What the plug-in says of itself: DLLGetSDKVersion, then DLLInitPrivate and DLLInit as in a
// run, with no object; the identification block as "name \"...\", company \"...\", ...".
struct PluginIdentity {
    int32_t sdkVersion = 0;
    std::string info;
};
PluginIdentity identifyPlugin(const PluginExports& plugin);


}  // namespace zp
