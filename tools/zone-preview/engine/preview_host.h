// The preview host: a full 547-slot service table whose 13 services the plug-in uses are
// answered from the scenery, the flight path, a small mixer and a counting allocator, and
// whose other 534 slots each record that they were called and answer 0.
//
// The plug-in's callbacks and the host's services carry no context, so there is one host
// per process, reached through host().
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "geo.h"
#include "host/host_abi.h"
#include "scenery.h"

namespace zp {

enum class Service : uint8_t {
    NewObjectHandle,
    RegisterObjectKind,
    ReadInt,
    ReadFloat,
    ReadString,
    LoadSound,
    IsSoundValid,
    SetSoundVolume,
    SetSoundPosition,
    Allocate,
    Free,
    GetUserPosition,
    MeasureDistance,
    OtherSlot,
};
constexpr int kServiceCount = 13;
int slotOf(Service service);
const char* nameOf(Service service);

// Position as this host defines its 24 bytes: latitude, longitude (degrees), altitude (feet).
Position encodePosition(const GeoPoint& point);
GeoPoint decodePosition(const Position& position);

// One call the plug-in made, as the table shows it.
struct CallEvent {
    Service service = Service::OtherSlot;
    int32_t result = 0;
    uint32_t handle = 0;  // sound handle; the size for Allocate, the limit for ReadString,
                          // the class for RegisterObjectKind, the slot number for OtherSlot
    uint32_t extra = 0;   // the type for RegisterObjectKind
    int place = -1;       // MeasureDistance: index into Scenery::entries, -1 when not one of them
    float value = 0;      // MeasureDistance: feet stored; SetSoundVolume: the volume
    int load = -1;        // LoadSound: index into PreviewHost::loads
    bool atUser = true;   // SetSoundPosition: the position is the one GetUserPosition gave
};

struct MixerSound {
    std::string name;
    const WavSound* wav = nullptr;
    size_t loadStep = 0;  // the step in which it was loaded; it plays from then on, looped
    bool volumeSet = false;
    float volume = 0;  // silent until given a volume
    bool positionSet = false;
    GeoPoint position;
};

struct LoadAttempt {
    std::string name;
    size_t step = 0;
    bool setup = false;   // during the set-up rather than a time step
    SoundHandle handle = 0;
    std::string error;  // why nothing was loaded, when handle is 0
};

struct TagRead {
    int object = 0;  // index into Scenery::objects
    const SceneryTag* tag = nullptr;
    size_t valuesRead = 0;
    int32_t answer = 0;
    std::vector<std::string> truncated;  // texts that ReadString cut to the limit it was given
};

class PreviewHost {
public:
    static constexpr int32_t kReferenceNumber = 0x5A50;  // any value; the plug-in hands it back
    static constexpr HostContext kContext = 0xC0DE5A50u;

    void reset(const Scenery* scenery);
    const HostServiceTable& table() const { return table_; }

    // The run drives these.
    void setUser(const GeoPoint& user) { user_ = user; }
    // Entry texts measured from now on are looked for first among this object's entries.
    void setNewestObject(int object) { newestObject_ = object; }
    // Calls are recorded as events from beginStep or beginSetup to endStep.
    void beginStep(size_t step);
    void beginSetup() { events_.clear(); inStep_ = false; recording_ = true; }
    void endStep() { inStep_ = false; recording_ = false; }
    bool inStep() const { return inStep_; }
    size_t step() const { return step_; }
    std::vector<CallEvent>& events() { return events_; }
    // Opens the tag stream that ReadTag passes on; returns the TagStream value.
    TagStream openTagStream(int object, const SceneryTag* tag);
    TagRead& tagRead(TagStream stream) { return tagReads_[stream - 1]; }
    const std::vector<TagRead>& tagReads() const { return tagReads_; }

    // What the run reports.
    const std::array<uint64_t, kHostServiceSlotCount>& slotCalls() const { return slotCalls_; }
    const std::vector<MixerSound>& sounds() const { return sounds_; }
    const std::vector<LoadAttempt>& loads() const { return loads_; }
    // The handle of the last valid SetSoundVolume: the sound the plug-in drives; 0 before.
    SoundHandle drivenSound() const { return driven_; }
    struct Registration {
        HostContext context;
        FourCC objectClass, objectType;
    };
    const std::vector<Registration>& registrations() const { return registrations_; }
    size_t handlesIssued() const { return handles_.size(); }
    size_t wrongReferenceNumbers() const { return wrongReference_; }

    struct Blocks {
        uint64_t allocated = 0, freed = 0, bytesAllocated = 0, refused = 0;
        uint64_t freeOfNull = 0, freeOfUnknown = 0;  // Free given null, or a block that is not live
        uint64_t peakLive = 0;
    };
    const Blocks& blocks() const { return blocks_; }
    // The sizes of the blocks not given back, in the order they were allocated.
    std::vector<uint32_t> liveBlockSizes() const;

    struct Oddities {
        uint64_t unmeasured = 0;         // MeasureDistance on a text that holds no place
        uint64_t ignoredVolume = 0;      // SetSoundVolume on a handle that is no sound
        uint64_t ignoredPosition = 0;    // SetSoundPosition on a handle that is no sound
        uint64_t positionsAtUser = 0;    // SetSoundPosition with the user's own position
        uint64_t positionsElsewhere = 0;
        uint64_t badStreams = 0;         // a read service given a TagStream that is not open
        uint64_t readsPastEnd = 0;       // a read service asked for more values than the tag has
        uint64_t readsOfWrongKind = 0;   // ReadInt or ReadFloat on a text, ReadInt on a fraction
        uint64_t nullArguments = 0;
    };
    const Oddities& oddities() const { return odd_; }

    // ---- the services' own work (called by the table's ZA_CDECL functions) ----
    ObjectHandle newObjectHandle(int32_t referenceNumber);
    int32_t registerObjectKind(HostContext context, FourCC objectClass, FourCC objectType);
    int32_t readInt(int32_t* value, TagStream stream);
    int32_t readFloat(float* value, TagStream stream);
    int32_t readString(char* buffer, int32_t maxLength, TagStream stream);
    SoundHandle loadSound(const char* name);
    int32_t isSoundValid(SoundHandle sound);
    int32_t setSoundVolume(SoundHandle sound, float volume);
    int32_t setSoundPosition(SoundHandle sound, const Position* where);
    void* allocate(uint32_t size);
    int32_t freeBlock(void* block);
    int32_t getUserPosition(Position* user, Position* other1, Position* other2);
    int32_t measureDistance(const char* entryText, const Position* from, float* feet);
    void otherSlot(int slot);
    void count(Service service) { ++slotCalls_[static_cast<size_t>(slotOf(service))]; }

    ~PreviewHost();

private:
    struct HostRecord {
        HostObject head;  // the plug-in's field comes first
        uint8_t hostBytes[28];
    };
    struct Binding {
        std::string text;
        bool ok = false;
        SpherePoint place;
        int entry = -1;
    };
    void record(const CallEvent& event) {
        if (recording_) events_.push_back(event);
    }
    const SceneryValue* nextValue(TagStream stream);
    Binding& bind(const char* text);
    bool validSound(SoundHandle sound) const { return sound >= 1 && sound <= sounds_.size(); }

    const Scenery* scenery_ = nullptr;
    HostServiceTable table_{};
    std::array<uint64_t, kHostServiceSlotCount> slotCalls_{};
    GeoPoint user_;
    Position userPosition_{};
    Position measuredFrom_{};  // the last Position measured from, and its prepared form
    SpherePoint measuredFromPoint_;
    bool haveMeasuredFrom_ = false;
    bool inStep_ = false;
    bool recording_ = false;
    size_t step_ = 0;
    std::vector<CallEvent> events_;
    std::vector<Registration> registrations_;
    std::deque<HostRecord> handles_;
    size_t wrongReference_ = 0;
    std::vector<TagRead> tagReads_;
    std::vector<size_t> cursors_;
    struct LiveBlock {
        uint64_t sequence;
        uint32_t size;
    };
    std::unordered_map<void*, LiveBlock> live_;
    Blocks blocks_;
    // By the text's address, which the plug-in keeps for as long as the entry lives: the
    // address itself is the hash (libc++ would hash its bytes), every call looks one up.
    struct AddressHash {
        size_t operator()(const char* text) const { return reinterpret_cast<uintptr_t>(text) >> 2; }
    };
    std::unordered_map<const char*, Binding, AddressHash> bindings_;
    std::vector<const char*> entryBoundTo_;
    std::vector<MixerSound> sounds_;
    std::vector<LoadAttempt> loads_;
    std::deque<WavSound> extraSounds_;  // loaded from disk by a name the scenery does not list
    SoundHandle driven_ = 0;
    int newestObject_ = -1;
    Oddities odd_;
};

PreviewHost& host();

}  // namespace zp
