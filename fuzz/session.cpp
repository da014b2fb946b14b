// The whole plug-in as a host drives it. The input is decoded into a sequence of host events
// (session_input.h gives the encoding), played against the strict fake host of
// strict_host.h, whose rules are checked after every event; the trace is session_trace.h's.
// After the last event every object still alive is destroyed, and a block left over is a
// fault; under the fuzzer AddressSanitizer and UndefinedBehaviorSanitizer catch the rest.
#include "session.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "session_input.h"
#include "session_trace.h"
#include "sound_object/sound_object.h"
#include "strict_host.h"

#ifdef __wasm__
// wasm32-wasi has no setjmp: the runner's import unwinds the stack to it, and it plays the
// next session in a fresh instance.
extern "C" [[noreturn]] void abandonSession(void) __attribute__((import_module("replay"), import_name("abandon")));
#else
#include <setjmp.h>
#endif

namespace session {

#ifndef __wasm__
namespace {
jmp_buf faultExit;
}  // namespace
#endif

void fault(const std::string& what) {
    if (!trace) {
        fprintf(stderr, "scenery fuzzer: %s\n", what.c_str());
        abort();
    }
    *trace += "  ! fault: " + what + "\n";
#ifdef __wasm__
    abandonSession();
#else
    longjmp(faultExit, 1);
#endif
}

namespace {

constexpr size_t kQueueLimit = 512;
constexpr TagStream kStream = 0x7A65;
constexpr uint8_t kRecordPattern = 0xC3;  // the host's bytes in DLLInfo and DLLCallbacks

// The thirteen services' slots, Free last: a broken table never lacks it, for a module that
// cannot give blocks back would leak by the host's fault, not its own.
constexpr int kUsedSlots[] = {
    kSlotNewObjectHandle,  kSlotRegisterObjectKind, kSlotReadInt,         kSlotReadFloat,
    kSlotReadString,       kSlotLoadSound,          kSlotIsSoundValid,    kSlotSetSoundVolume,
    kSlotSetSoundPosition, kSlotAllocate,           kSlotGetUserPosition, kSlotMeasureDistance,
    kSlotFree,
};

template <typename Value>
void push(std::deque<Value>& queue, Value value) {
    if (queue.size() < kQueueLimit) queue.push_back(std::move(value));
}

std::string floatName(const std::optional<uint32_t>& bits) { return bits ? hex(*bits) : "nothing"; }

// ---- Events that call into the module ----------------------------------------------------

// kInitPrivate, or with some services missing from the table, kInitPrivateBroken.
void initPrivate(Input& in, bool broken) {
    host->givenReferenceNumber = static_cast<int32_t>(in.u32());
    const HostServiceTable* table = &host->table;
    uint16_t missing = 0;
    if (broken) {
        host->brokenTable = host->table;
        missing = in.u16();
        for (int bit = 0; bit < 12; ++bit) {
            if (missing & (1u << bit)) host->brokenTable.slots[kUsedSlots[bit]] = nullptr;
        }
        table = &host->brokenTable;
    }
    if (trace) line(format("  DLLInitPrivate(table missing 0x%03X, ", missing & 0xFFFu) + hex(static_cast<uint32_t>(host->givenReferenceNumber)) + ")");
    const int32_t answer = module->initPrivate(table, host->givenReferenceNumber);
    if (trace) line("  < " + hex(static_cast<uint32_t>(answer)));
    if (answer != host->givenReferenceNumber) fault("DLLInitPrivate did not answer its number");
}

void init(Input& in) {
    // Host memory of exactly the records' sizes, so a write past either is caught.
    auto* callbacks = static_cast<DLLCallbacks*>(malloc(sizeof(DLLCallbacks)));
    auto* info = static_cast<DLLInfo*>(malloc(sizeof(DLLInfo)));
    if (!callbacks || !info) fault("out of memory");
    memset(callbacks, kRecordPattern, sizeof(DLLCallbacks));
    memset(info, kRecordPattern, sizeof(DLLInfo));
    const HostContext context = in.u32();
    if (trace) line("  DLLInit(callbacks, info, " + hex(context) + ")");
    const int32_t answer = module->init(callbacks, info, context);
    if (trace) {
        line("  < " + hex(static_cast<uint32_t>(answer)));
        traceRecords(callbacks, info);
    }
    const bool inPlace = callbacks->destroyObject == module->destroyObject &&
                         callbacks->instantiateObject == module->instantiateObject &&
                         callbacks->timeSlice == module->timeSlice && callbacks->readTag == module->readTag &&
                         callbacks->prepareObject == module->prepareObject;
    free(callbacks);
    free(info);
    if (answer != 1) fault("DLLInit did not answer 1");
    if (!inPlace) fault("callbacks not in place");
}

void create(Input& in) {
    const uint8_t flags = in.byte();
    FourCC objectClass = kClassWorldObject;
    FourCC objectType = kTypeProximitySound;
    if (flags & 1) {
        objectClass = in.u32();
        objectType = in.u32();
    }
    host->newObjectHandleFails = (flags & 2) != 0;
    if (trace) line("  InstantiateObject(" + hex(objectClass) + ", " + hex(objectType) + ")" + (host->newObjectHandleFails ? ", no handle to give" : ""));
    const ObjectHandle* current = module->currentObject;
    const ObjectHandle before = current ? *current : nullptr;
    const size_t handlesBefore = host->objects.size();
    const auto sentinel = reinterpret_cast<ObjectHandle>(0x5A5A5A5A);
    ObjectHandle handle = sentinel;
    module->instantiateObject(objectClass, objectType, &handle);
    host->newObjectHandleFails = false;
    if (trace) line("  < handle variable " + (handle == sentinel ? std::string("unchanged") : pointerName(handle)));
    if (objectClass != kClassWorldObject || objectType != kTypeProximitySound) {
        if (handle != sentinel || (current && *current != before) || host->objects.size() != handlesBefore) {
            fault("another kind was created");
        }
        return;
    }
    const bool given = host->objects.size() == handlesBefore + 1;
    if (handle != (given ? host->objects.back() : nullptr)) fault("the caller was not given the host's handle");
    const bool hasRecord = handle && handle->pluginRecord;
    if (current && *current != (hasRecord ? handle : before)) fault("the current object is not the latest with a record");
    if (hasRecord && blockHolding(handle->pluginRecord)) {
        static const SoundObject zero{};
        if (memcmp(handle->pluginRecord, &zero, sizeof zero) != 0) fault("a new record does not read all zero");
    }
}

void timeSlice() {
    if (trace) line("  TimeSlice()");
    host->inUpdate = true;
    host->user = nullptr;
    host->measured = nullptr;
    const bool served = module->currentObject && module->services && *module->currentObject != nullptr &&
                        module->services->slots[kSlotGetUserPosition] != nullptr;
    const size_t blocks = host->liveBlocks.size();
    module->timeSlice();
    if (module->currentObject && module->services && served != (host->user != nullptr)) {
        fault("the user's position asked without a current object, or not asked");
    }
    if (host->liveBlocks.size() != blocks) fault("the update allocated or freed a block");
    host->user = nullptr;
    host->others[0] = host->others[1] = nullptr;
    host->inUpdate = false;
}

void readTag(Input& in) {
    ObjectHandle handle = decodeHandle(in, host->objects);
    const FourCC tag = decodeTag(in);
    if (trace) line("  ReadTag(" + pointerName(handle) + ", " + hex(kStream) + ", " + hex(tag) + ")");
    const int32_t answer = module->readTag(handle, kStream, tag);
    if (trace) line(format("  < %d", answer));
    if (answer != 0 && answer != 1) fault("ReadTag answered neither 0 nor 1");
}

void prepare(Input& in) {
    ObjectHandle handle = decodeHandle(in, host->objects);
    if (trace) line("  PrepareObject(" + pointerName(handle) + ")");
    module->prepareObject(handle);
}

void destroy(Input& in) {
    ObjectHandle handle = decodeHandle(in, host->objects);
    if (trace) line("  DestroyObject(" + pointerName(handle) + ")");
    module->destroyObject(handle);
    if (module->currentObject && *module->currentObject != nullptr) fault("a destroy left a current object");
    if (handle && handle->pluginRecord) fault("a destroyed handle kept its record");
}

void killModule() {
    if (trace) line("  DLLKill(), DLLGetSDKVersion(), DLLGetReferenceNumber()");
    module->kill();
    const int32_t version = module->getSdkVersion();
    const int32_t number = module->getReferenceNumber();
    if (trace) line(format("  < %d, ", version) + hex(static_cast<uint32_t>(number)));
    if (version != 200) fault("DLLGetSDKVersion is not 200");
    if (number != host->givenReferenceNumber) fault("DLLGetReferenceNumber is not the stored number");
}

// ---- Events that set what the host answers -----------------------------------------------

void queueText(Input& in) {
    std::optional<QueuedText> text = decodeText(in);
    if (trace) {
        line(!text ? std::string("  text: nothing") :
                     std::string(text->unterminated ? "  text unterminated: " : "  text: ") + escaped(text->text.data(), text->text.size()));
    }
    push(host->strings, std::move(text));
}

void queueInt(Input& in) {
    const std::optional<int32_t> value = decodeInt(in);
    if (trace) line("  int: " + (value ? hex(static_cast<uint32_t>(*value)) : std::string("nothing")));
    push(host->ints, value);
}

void queueFloat(Input& in) {
    const std::optional<uint32_t> value = decodeFloat(in);
    if (trace) line("  float: " + floatName(value));
    push(host->floats, value);
}

void queueDistance(Input& in) {
    const std::optional<uint32_t> value = decodeFloat(in);
    if (trace) line("  distance: " + floatName(value));
    push(host->distances, value);
}

void setDefaultDistance(Input& in) {
    host->defaultDistance = decodeFloat(in);
    if (trace) line("  default distance: " + floatName(host->defaultDistance));
}

void planAllocations(Input& in) {
    host->refuseMask = in.u32();
    host->maskLeft = 32;
    host->refuseAfterMask = (in.byte() & 1) != 0;
    if (trace) line("  refuse: " + hex(host->refuseMask) + (host->refuseAfterMask ? " then all" : " then none"));
}

void planSounds(Input& in) {
    const int plan = in.byte() % 4;
    if (plan == 3) {
        host->loadedSounds.clear();
    } else {
        host->soundPlan = plan;
    }
    if (trace) line(format("  sound plan %d", plan));
}

void queueLoadAnswer(Input& in) {
    const SoundHandle sound = in.u32();
    if (trace) line("  load answer: " + hex(sound));
    push(host->loadResults, sound);
}

// ---- The play loop -------------------------------------------------------------------------

// Plays one event; answers whether it called into the module.
bool play(Input& in, unsigned index) {
    const size_t at = in.at();
    const auto event = static_cast<Event>(in.byte() % kEventCount);
    if (trace) line(format("E%u @%u", index, static_cast<unsigned>(at)));
    switch (event) {
        case kInitPrivate: initPrivate(in, false); break;
        case kInit: init(in); break;
        case kCreate: create(in); break;
        case kReadTag: readTag(in); break;
        case kPrepare: prepare(in); break;
        case kDestroy: destroy(in); break;
        case kTimeSlice: timeSlice(); break;
        case kText: queueText(in); return false;
        case kInt: queueInt(in); return false;
        case kFloat: queueFloat(in); return false;
        case kDistance: queueDistance(in); return false;
        case kDefaultDistance: setDefaultDistance(in); return false;
        case kAllocationPlan: planAllocations(in); return false;
        case kSoundPlan: planSounds(in); return false;
        case kLoadAnswer: queueLoadAnswer(in); return false;
        case kKill: killModule(); break;
        case kInitPrivateBroken: initPrivate(in, true); break;
    }
    return true;
}

// The host removes every object still alive; then no block may be left.
void destroyTheRest() {
    host->refuseMask = 0;
    host->maskLeft = 0;
    host->refuseAfterMask = false;
    for (HostObject* object : host->objects) {
        if (!object->pluginRecord) continue;
        if (trace) line("E end\n  DestroyObject(" + pointerName(object) + ")");
        host->eventFrame = __builtin_frame_address(0);
        module->destroyObject(object);
        host->serviceFrame = nullptr;
        if (trace) traceState();
    }
    if (!host->liveBlocks.empty()) fault("a block was never given back");
}

void playAll(Input& in) {
    for (unsigned index = 0; !in.done(); ++index) {
        host->eventFrame = __builtin_frame_address(0);
        const bool called = play(in, index);
        host->serviceFrame = nullptr;
        checkRecords();
        if (called && trace) traceState();
    }
    destroyTheRest();
}

void release() {
    closeHost();
    module = nullptr;
    trace = nullptr;
}

}  // namespace
}  // namespace session

bool playSession(const ModuleUnderTest& under, const uint8_t* data, size_t size, std::string* out) {
    using namespace session;
    openHost();
    module = &under;
    trace = out;
#ifndef __wasm__
    if (trace) {
        if (setjmp(faultExit) != 0) {
            release();
            return false;
        }
    }
#endif
    Input in(data, size);
    playAll(in);
    release();
    return true;
}
