#include "preview_host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "host/service_table_builder.h"
#include "place.h"

namespace zp {

namespace {

constexpr int kSlots[kServiceCount] = {
    kSlotNewObjectHandle, kSlotRegisterObjectKind, kSlotReadInt,   kSlotReadFloat,    kSlotReadString,
    kSlotLoadSound,       kSlotIsSoundValid,       kSlotSetSoundVolume, kSlotSetSoundPosition, kSlotAllocate,
    kSlotFree,            kSlotGetUserPosition,    kSlotMeasureDistance};
constexpr const char* kNames[kServiceCount] = {
    "NewObjectHandle", "RegisterObjectKind", "ReadInt",  "ReadFloat", "ReadString",      "LoadSound",      "IsSoundValid",
    "SetSoundVolume",  "SetSoundPosition",   "Allocate", "Free",      "GetUserPosition", "MeasureDistance"};

// The largest block the host hands out; bigger requests get null, as from a host out of memory.
constexpr uint32_t kLargestBlock = 64u << 20;
// Fresh blocks are filled with this byte, so that a plug-in counting on cleared memory shows.
constexpr uint8_t kFreshByte = 0xCD;

// Whether the plug-in's TEXT still reads as STORED: called for every distance asked, so no
// strlen and no call (wasm's libc compares a byte at a time behind one).
bool stillReads(const std::string& stored, const char* text) {
    const char* kept = stored.c_str();
    for (size_t i = 0;; ++i) {
        if (kept[i] != text[i]) return false;
        if (kept[i] == '\0') return i == stored.size();
    }
}

// Whether two positions are the same record, word by word rather than through memcmp.
bool samePosition(const Position& a, const Position& b) {
    static_assert(sizeof a.opaque % sizeof(uint64_t) == 0);
    uint64_t wa[sizeof a.opaque / sizeof(uint64_t)], wb[sizeof b.opaque / sizeof(uint64_t)];
    std::memcpy(wa, a.opaque, sizeof wa);
    std::memcpy(wb, b.opaque, sizeof wb);
    bool same = true;
    for (size_t i = 0; i < sizeof wa / sizeof wa[0]; ++i) same &= wa[i] == wb[i];
    return same;
}

// ---- the table's functions: each counts its call and hands over to the one host ----------

ObjectHandle ZA_CDECL svcNewObjectHandle(int32_t referenceNumber) { return host().newObjectHandle(referenceNumber); }
int32_t ZA_CDECL svcRegisterObjectKind(HostContext context, FourCC objectClass, FourCC objectType) {
    return host().registerObjectKind(context, objectClass, objectType);
}
int32_t ZA_CDECL svcReadInt(int32_t* value, TagStream stream) { return host().readInt(value, stream); }
int32_t ZA_CDECL svcReadFloat(float* value, TagStream stream) { return host().readFloat(value, stream); }
int32_t ZA_CDECL svcReadString(char* buffer, int32_t maxLength, TagStream stream) {
    return host().readString(buffer, maxLength, stream);
}
SoundHandle ZA_CDECL svcLoadSound(const char* name) { return host().loadSound(name); }
int32_t ZA_CDECL svcIsSoundValid(SoundHandle sound) { return host().isSoundValid(sound); }
int32_t ZA_CDECL svcSetSoundVolume(SoundHandle sound, float volume) { return host().setSoundVolume(sound, volume); }
int32_t ZA_CDECL svcSetSoundPosition(SoundHandle sound, const Position* where) { return host().setSoundPosition(sound, where); }
void* ZA_CDECL svcAllocate(uint32_t size) { return host().allocate(size); }
int32_t ZA_CDECL svcFree(void* block) { return host().freeBlock(block); }
int32_t ZA_CDECL svcGetUserPosition(Position* user, Position* other1, Position* other2) {
    return host().getUserPosition(user, other1, other2);
}
int32_t ZA_CDECL svcMeasureDistance(const char* entryText, const Position* from, float* feet) {
    return host().measureDistance(entryText, from, feet);
}

// Every other slot: its own function, so that the report can name the slot that was called.
// The caller removes its arguments, so one function without parameters serves any call.
template <int Slot>
struct OtherSlot {
    static int32_t ZA_CDECL call() {
        host().otherSlot(Slot);
        return 0;
    }
};

}  // namespace

int slotOf(Service service) { return service == Service::OtherSlot ? -1 : kSlots[static_cast<int>(service)]; }
const char* nameOf(Service service) { return service == Service::OtherSlot ? "other slot" : kNames[static_cast<int>(service)]; }

Position encodePosition(const GeoPoint& point) {
    const double values[3] = {point.lat, point.lon, point.altFt};
    Position position;
    static_assert(sizeof values == sizeof position.opaque);
    std::memcpy(position.opaque, values, sizeof values);
    return position;
}

GeoPoint decodePosition(const Position& position) {
    double values[3];
    std::memcpy(values, position.opaque, sizeof values);
    return GeoPoint{values[0], values[1], values[2]};
}

PreviewHost& host() {
    static PreviewHost theHost;
    return theHost;
}

PreviewHost::~PreviewHost() {
    for (auto& [block, info] : live_) std::free(block);
}

void PreviewHost::reset(const Scenery* scenery) {
    for (auto& [block, info] : live_) std::free(block);
    *this = PreviewHost();
    scenery_ = scenery;
    table_ = buildServiceTable<OtherSlot>({&svcNewObjectHandle, &svcRegisterObjectKind, &svcReadInt, &svcReadFloat,
                                           &svcReadString, &svcLoadSound, &svcIsSoundValid, &svcSetSoundVolume,
                                           &svcSetSoundPosition, &svcAllocate, &svcFree, &svcGetUserPosition,
                                           &svcMeasureDistance});
    entryBoundTo_.assign(scenery ? scenery->entries.size() : 0, nullptr);
}

void PreviewHost::beginStep(size_t step) {
    step_ = step;
    inStep_ = true;
    recording_ = true;
    events_.clear();
    userPosition_ = encodePosition(user_);
}

TagStream PreviewHost::openTagStream(int object, const SceneryTag* tag) {
    tagReads_.push_back(TagRead{object, tag, 0, 0, {}});
    cursors_.push_back(0);
    return static_cast<TagStream>(tagReads_.size());
}

std::vector<uint32_t> PreviewHost::liveBlockSizes() const {
    std::vector<LiveBlock> blocks;
    for (const auto& [block, info] : live_) blocks.push_back(info);
    std::sort(blocks.begin(), blocks.end(), [](const LiveBlock& a, const LiveBlock& b) { return a.sequence < b.sequence; });
    std::vector<uint32_t> sizes;
    for (const LiveBlock& b : blocks) sizes.push_back(b.size);
    return sizes;
}

ObjectHandle PreviewHost::newObjectHandle(int32_t referenceNumber) {
    count(Service::NewObjectHandle);
    if (referenceNumber != kReferenceNumber) ++wrongReference_;
    HostRecord& object = handles_.emplace_back();
    object.head.pluginRecord = nullptr;
    std::memset(object.hostBytes, 0xAB, sizeof object.hostBytes);
    record(CallEvent{Service::NewObjectHandle, 1, 0, 0, -1, 0, -1, true});
    return &object.head;
}

int32_t PreviewHost::registerObjectKind(HostContext context, FourCC objectClass, FourCC objectType) {
    count(Service::RegisterObjectKind);
    registrations_.push_back({context, objectClass, objectType});
    record(CallEvent{Service::RegisterObjectKind, 1, objectClass, objectType, -1, 0, -1, true});
    return 1;
}

const SceneryValue* PreviewHost::nextValue(TagStream stream) {
    if (stream == 0 || stream > tagReads_.size()) {
        ++odd_.badStreams;
        return nullptr;
    }
    TagRead& read = tagReads_[stream - 1];
    size_t& cursor = cursors_[stream - 1];
    if (cursor >= read.tag->values.size()) {
        ++odd_.readsPastEnd;
        return nullptr;
    }
    read.valuesRead = ++cursor;
    return &read.tag->values[cursor - 1];
}

int32_t PreviewHost::readInt(int32_t* value, TagStream stream) {
    count(Service::ReadInt);
    record(CallEvent{Service::ReadInt, 0, 0, 0, -1, 0, -1, true});
    const SceneryValue* v = nextValue(stream);
    if (!v) return 0;
    if (v->isText || !v->isInt32) {
        ++odd_.readsOfWrongKind;
        return 0;
    }
    if (!value) {
        ++odd_.nullArguments;
        return 0;
    }
    *value = v->int32;
    return 1;
}

int32_t PreviewHost::readFloat(float* value, TagStream stream) {
    count(Service::ReadFloat);
    record(CallEvent{Service::ReadFloat, 0, 0, 0, -1, 0, -1, true});
    const SceneryValue* v = nextValue(stream);
    if (!v) return 0;
    if (v->isText) {
        ++odd_.readsOfWrongKind;
        return 0;
    }
    if (!value) {
        ++odd_.nullArguments;
        return 0;
    }
    *value = v->number32;
    return 1;
}

int32_t PreviewHost::readString(char* buffer, int32_t maxLength, TagStream stream) {
    count(Service::ReadString);
    record(CallEvent{Service::ReadString, 0, static_cast<uint32_t>(maxLength), 0, -1, 0, -1, true});
    if (!buffer || maxLength < 0) {
        ++odd_.nullArguments;
        return 0;
    }
    const SceneryValue* v = nextValue(stream);
    if (!v) {
        buffer[0] = '\0';
        return 0;
    }
    // A number read as a text gives its spelling, as it stands in the scenery.
    const size_t limit = static_cast<size_t>(maxLength);
    const size_t n = std::min(v->text.size(), limit);
    std::memcpy(buffer, v->text.data(), n);
    buffer[n] = '\0';
    if (v->text.size() > limit) tagReads_[stream - 1].truncated.push_back(v->text.substr(0, n));
    return 1;
}

SoundHandle PreviewHost::loadSound(const char* name) {
    count(Service::LoadSound);
    LoadAttempt attempt;
    attempt.step = step_;
    attempt.setup = !inStep_;
    if (!name) {
        ++odd_.nullArguments;
        attempt.error = "no name given";
    } else {
        attempt.name = name;
        const WavSound* wav = nullptr;
        for (const ScenerySound& s : scenery_->sounds)
            if (s.name == attempt.name) wav = &s.wav;
        if (!wav) {
            // A name the scenery does not list, such as one cut short by a length limit:
            // try it as the host would, and report why it fails.
            std::string why;
            WavSound read = readWavFile(resolvePath(scenery_->dir, attempt.name), why);
            if (why.empty()) {
                extraSounds_.push_back(std::move(read));
                wav = &extraSounds_.back();
            } else {
                attempt.error = why;
            }
        }
        if (wav) {
            MixerSound sound;
            sound.name = attempt.name;
            sound.wav = wav;
            sound.loadStep = step_;
            sounds_.push_back(std::move(sound));
            attempt.handle = static_cast<SoundHandle>(sounds_.size());
        }
    }
    loads_.push_back(attempt);
    CallEvent event{Service::LoadSound, static_cast<int32_t>(attempt.handle), 0, 0, -1, 0, static_cast<int>(loads_.size() - 1), true};
    record(event);
    return attempt.handle;
}

int32_t PreviewHost::isSoundValid(SoundHandle sound) {
    count(Service::IsSoundValid);
    const int32_t valid = validSound(sound) ? 1 : 0;
    record(CallEvent{Service::IsSoundValid, valid, sound, 0, -1, 0, -1, true});
    return valid;
}

int32_t PreviewHost::setSoundVolume(SoundHandle sound, float volume) {
    count(Service::SetSoundVolume);
    const bool valid = validSound(sound);
    record(CallEvent{Service::SetSoundVolume, valid ? 1 : 0, sound, 0, -1, volume, -1, true});
    if (!valid) {
        ++odd_.ignoredVolume;
        return 0;
    }
    MixerSound& s = sounds_[sound - 1];
    s.volumeSet = true;
    s.volume = volume;
    driven_ = sound;
    return 1;
}

int32_t PreviewHost::setSoundPosition(SoundHandle sound, const Position* where) {
    count(Service::SetSoundPosition);
    const bool valid = validSound(sound) && where;
    const bool atUser = where && std::memcmp(where->opaque, userPosition_.opaque, sizeof userPosition_.opaque) == 0;
    record(CallEvent{Service::SetSoundPosition, valid ? 1 : 0, sound, 0, -1, 0, -1, atUser});
    if (!valid) {
        ++odd_.ignoredPosition;
        return 0;
    }
    (atUser ? odd_.positionsAtUser : odd_.positionsElsewhere) += 1;
    MixerSound& s = sounds_[sound - 1];
    s.positionSet = true;
    s.position = decodePosition(*where);
    return 1;
}

void* PreviewHost::allocate(uint32_t size) {
    count(Service::Allocate);
    record(CallEvent{Service::Allocate, 0, size, 0, -1, 0, -1, true});
    if (size > kLargestBlock) {
        ++blocks_.refused;
        return nullptr;
    }
    void* block = std::malloc(size ? size : 1);
    if (!block) {
        ++blocks_.refused;
        return nullptr;
    }
    std::memset(block, kFreshByte, size);
    live_[block] = LiveBlock{blocks_.allocated, size};
    ++blocks_.allocated;
    blocks_.bytesAllocated += size;
    blocks_.peakLive = std::max<uint64_t>(blocks_.peakLive, live_.size());
    return block;
}

int32_t PreviewHost::freeBlock(void* block) {
    count(Service::Free);
    record(CallEvent{Service::Free, 0, 0, 0, -1, 0, -1, true});
    if (!block) {
        ++blocks_.freeOfNull;
        return 0;
    }
    const auto it = live_.find(block);
    if (it == live_.end()) {
        ++blocks_.freeOfUnknown;  // never allocated, or given back twice: left alone
        return 0;
    }
    // A place bound to a text in this block is bound afresh when a text shows up again here.
    const auto bound = bindings_.find(static_cast<const char*>(block));
    if (bound != bindings_.end()) {
        if (bound->second.entry >= 0) entryBoundTo_[static_cast<size_t>(bound->second.entry)] = nullptr;
        bindings_.erase(bound);
    }
    std::memset(block, 0xDD, it->second.size);
    std::free(block);
    live_.erase(it);
    ++blocks_.freed;
    return 1;
}

int32_t PreviewHost::getUserPosition(Position* user, Position* other1, Position* other2) {
    count(Service::GetUserPosition);
    record(CallEvent{Service::GetUserPosition, 1, 0, 0, -1, 0, -1, true});
    if (!user) {
        ++odd_.nullArguments;
        return 0;
    }
    *user = userPosition_;
    // The other two records describe nothing in this host.
    if (other1) std::memset(other1->opaque, 0, sizeof other1->opaque);
    if (other2) std::memset(other2->opaque, 0, sizeof other2->opaque);
    return 1;
}

PreviewHost::Binding& PreviewHost::bind(const char* text) {
    auto it = bindings_.find(text);
    if (it != bindings_.end() && stillReads(it->second.text, text)) return it->second;
    if (it != bindings_.end() && it->second.entry >= 0) entryBoundTo_[static_cast<size_t>(it->second.entry)] = nullptr;
    Binding binding;
    binding.text = text;
    const PlaceParse parsed = parsePlace(binding.text);
    binding.ok = parsed.ok;
    binding.place = SpherePoint(parsed.place);
    // Which scenery entry this is, for the table: the first free one with this text as the
    // plug-in read it, looking at the latest created object first since the plug-in serves it.
    const size_t objects = scenery_->objects.size();
    for (size_t i = 0; i <= objects && binding.entry < 0; ++i) {
        // The newest object first, then from the last to the first.
        const size_t o = i == 0 ? static_cast<size_t>(newestObject_) : objects - i;
        if (o >= objects) continue;
        for (int e : scenery_->objects[o].entries) {
            const std::string& written = scenery_->entries[static_cast<size_t>(e)].text;
            if (!entryBoundTo_[static_cast<size_t>(e)] && written.compare(0, kEntryTextLimit, binding.text) == 0 &&
                std::min(written.size(), kEntryTextLimit) == binding.text.size()) {
                binding.entry = e;
                entryBoundTo_[static_cast<size_t>(e)] = text;
                break;
            }
        }
    }
    Binding& stored = bindings_[text];
    stored = std::move(binding);
    return stored;
}

int32_t PreviewHost::measureDistance(const char* entryText, const Position* from, float* feet) {
    count(Service::MeasureDistance);
    if (!entryText || !from || !feet) {
        ++odd_.nullArguments;
        record(CallEvent{Service::MeasureDistance, 0, 0, 0, -1, std::numeric_limits<float>::quiet_NaN(), -1, true});
        return 0;
    }
    const Binding& binding = bind(entryText);
    if (!binding.ok) {
        // No place to measure from: the answer is a distance no range can contain.
        ++odd_.unmeasured;
        *feet = std::numeric_limits<float>::quiet_NaN();
        record(CallEvent{Service::MeasureDistance, 0, 0, 0, binding.entry, *feet, -1, true});
        return 0;
    }
    // Within one update every entry is measured from the same user position.
    if (!haveMeasuredFrom_ || !samePosition(*from, measuredFrom_)) {
        measuredFrom_ = *from;
        measuredFromPoint_ = SpherePoint(decodePosition(*from));
        haveMeasuredFrom_ = true;
    }
    *feet = static_cast<float>(slantDistanceFt(binding.place, measuredFromPoint_));
    record(CallEvent{Service::MeasureDistance, 1, 0, 0, binding.entry, *feet, -1, true});
    return 1;
}

void PreviewHost::otherSlot(int slot) {
    ++slotCalls_[static_cast<size_t>(slot)];
    record(CallEvent{Service::OtherSlot, 0, static_cast<uint32_t>(slot), 0, -1, 0, -1, true});
}

}  // namespace zp
