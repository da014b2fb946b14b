// Wall-clock benchmarks of the module's callbacks, each beside its baseline in the same
// binary. Before timing, every benchmark runs the module and its baseline once against the
// checking host and stops with an error unless both made the same calls with the same
// arguments (and the module allocated nothing where it must not); the binary then exits
// with 1, so that a short run of it is a check of its own.
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>
#include <vector>

#include "baselines.h"
#include "fake_host.h"
#include "host/host_services.h"
#include "scene.h"
#include "sound_object/sound_object.h"

namespace {

using bench::Mix;
using bench::Scene;

// Place names of eight characters: a letter and seven digits.
constexpr int32_t kPlaceLength = 8;

bool checkFailed;

void stop(benchmark::State& state, const char* error) {
    checkFailed = true;
    state.SkipWithError(error);
}

void reportPerEntry(benchmark::State& state, int64_t entries) {
    // Seconds per entry; the console shows it with an SI prefix (n for nanoseconds).
    state.counters["per_entry"] = benchmark::Counter(
        static_cast<double>(entries),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

bool sameDigest(const fake_host::CallDigest& a, const fake_host::CallDigest& b) {
    return a.hash == b.hash && a.calls == b.calls && a.allocations == b.allocations;
}

// ---- TimeSlice ----------------------------------------------------------------------------

// The error to stop with, or null when the module's update and the baseline agree.
const char* checkUpdate(const Scene& scene, fake_host::World world) {
    const baseline::UpdatePlan& plan = scene.plan();
    uint32_t expected = 1;
    for (int32_t i = 0; i < plan.count; ++i) expected += plan.inRange[i] ? 4 : 1;

    fake_host::installCheckingHost(world);
    TimeSlice();
    const fake_host::CallDigest module = fake_host::takeDigest();
    baseline::update(plan);
    const fake_host::CallDigest limit = fake_host::takeDigest();
    fake_host::installMinimalHost(world);

    if (module.allocations != 0) return "TimeSlice called Allocate";
    if (module.calls != expected) return "TimeSlice made an unexpected number of host calls";
    if (!sameDigest(module, limit)) return "TimeSlice and its baseline made different calls";
    return nullptr;
}

// Times TimeSlice, or its baseline, over the same checked scene.
void timeSlice(benchmark::State& state, Mix mix, bool timeModule, fake_host::World world) {
    const int32_t entries = static_cast<int32_t>(state.range(0));
    fake_host::installMinimalHost(world);
    Scene scene(mix, entries, kPlaceLength, world);
    if (const char* error = checkUpdate(scene, world)) {
        stop(state, error);
        return;
    }
    if (timeModule) {
        for (auto _ : state) TimeSlice();
    } else {
        const baseline::UpdatePlan plan = scene.plan();
        for (auto _ : state) baseline::update(plan);
    }
    reportPerEntry(state, entries);
}

// ---- ReadTag for "arry" -------------------------------------------------------------------

// The texts one "arry" tag gives: all alike, of the given length, a place and a file.
struct ArraySource {
    explicit ArraySource(int32_t length, int32_t count) : text(static_cast<size_t>(length), 'w') {
        text.replace(0, 5, "ABCD=");
        pointer = text.c_str();
        size = static_cast<uint32_t>(text.size());
        source = fake_host::TagSource{count, 1.0f, &pointer, &size, 1, 0};
    }
    TagStream stream() { return fake_host::streamOf(&source); }
    std::string text;
    const char* pointer;
    uint32_t size;
    fake_host::TagSource source;
};

// An object whose num_ tag gave count and whose arry tag has been read once, so that every
// later read replaces texts, as a scenery record read again does.
ObjectHandle objectWithEntries(ArraySource& texts) {
    ObjectHandle handle = nullptr;
    InstantiateObject(kClassWorldObject, kTypeProximitySound, &handle);
    ReadTag(handle, texts.stream(), kTagEntryCount);
    ReadTag(handle, texts.stream(), kTagEntries);
    return handle;
}

void freeTexts(std::vector<char*>& entries) {
    for (char*& text : entries) {
        if (text) hostFree(text);
        text = nullptr;
    }
}

const char* checkReadTag(ObjectHandle handle, std::vector<char*>& limitEntries, ArraySource& texts) {
    fake_host::installCheckingHost();
    const int32_t handled = ReadTag(handle, texts.stream(), kTagEntries);
    const fake_host::CallDigest module = fake_host::takeDigest();
    baseline::readEntryTexts(limitEntries.data(), static_cast<int32_t>(limitEntries.size()),
                             texts.stream());
    const fake_host::CallDigest limit = fake_host::takeDigest();
    fake_host::installMinimalHost();

    if (handled != 1) return "ReadTag did not handle arry";
    if (!sameDigest(module, limit)) return "ReadTag and its baseline made different calls";
    const SoundObject* object = static_cast<const SoundObject*>(handle->pluginRecord);
    for (size_t i = 0; i < limitEntries.size(); ++i) {
        if (strcmp(object->entries[i], limitEntries[i]) != 0) return "ReadTag stored another text";
    }
    return nullptr;
}

// Times ReadTag for arry, or its baseline; whichever is not timed is given back first.
void readTag(benchmark::State& state, int32_t length, bool timeModule) {
    const int32_t entries = static_cast<int32_t>(state.range(0));
    fake_host::installMinimalHost();
    ArraySource texts(length, entries);
    ObjectHandle handle = objectWithEntries(texts);
    std::vector<char*> limitEntries(static_cast<size_t>(entries), nullptr);
    baseline::readEntryTexts(limitEntries.data(), entries, texts.stream());
    if (const char* error = checkReadTag(handle, limitEntries, texts)) {
        DestroyObject(handle);
        freeTexts(limitEntries);
        stop(state, error);
        return;
    }
    const TagStream stream = texts.stream();
    if (timeModule) {
        freeTexts(limitEntries);
        for (auto _ : state) ReadTag(handle, stream, kTagEntries);
        DestroyObject(handle);
    } else {
        DestroyObject(handle);
        for (auto _ : state) baseline::readEntryTexts(limitEntries.data(), entries, stream);
        freeTexts(limitEntries);
    }
    reportPerEntry(state, entries);
}

// ---- InstantiateObject and DestroyObject --------------------------------------------------

const char* checkLifecycle() {
    fake_host::installCheckingHost();
    ObjectHandle handle = nullptr;
    InstantiateObject(kClassWorldObject, kTypeProximitySound, &handle);
    const bool wasCurrent = handle && currentObject == handle;
    DestroyObject(handle);
    const fake_host::CallDigest module = fake_host::takeDigest();
    baseline::createAndDestroy(referenceNumber);
    const fake_host::CallDigest limit = fake_host::takeDigest();
    fake_host::installMinimalHost();

    if (!wasCurrent) return "InstantiateObject made no current object";
    if (!sameDigest(module, limit)) return "the lifecycle and its baseline made different calls";
    if (fake_host::liveBlocks() != 0) return "DestroyObject left blocks behind";
    return nullptr;
}

void lifecycleModule(benchmark::State& state) {
    if (const char* error = checkLifecycle()) {
        stop(state, error);
        return;
    }
    for (auto _ : state) {
        ObjectHandle handle = nullptr;
        InstantiateObject(kClassWorldObject, kTypeProximitySound, &handle);
        DestroyObject(handle);
    }
}

void lifecycleBaseline(benchmark::State& state) {
    if (const char* error = checkLifecycle()) {
        stop(state, error);
        return;
    }
    const int32_t number = referenceNumber;
    for (auto _ : state) baseline::createAndDestroy(number);
}

void registerAll() {
    constexpr fake_host::World Letters = fake_host::World::Letters;
    constexpr fake_host::World Geo = fake_host::World::Geo;
    const int64_t counts[] = {1, 10, 100, 1000, 10000};
    for (Mix mix : {Mix::OutOfRange, Mix::InRange, Mix::Half}) {
        for (int64_t n : counts) {
            const std::string suffix = std::string("/") + bench::mixName(mix);
            benchmark::RegisterBenchmark(("TimeSlice/module" + suffix).c_str(), timeSlice, mix, true, Letters)->Arg(n);
            benchmark::RegisterBenchmark(("TimeSlice/baseline" + suffix).c_str(), timeSlice, mix, false, Letters)->Arg(n);
        }
    }
    // Against the realistic host, whose MeasureDistance parses and measures as the preview does.
    for (Mix mix : {Mix::OutOfRange, Mix::InRange}) {
        for (int64_t n : {100, 1000}) {
            const std::string suffix = std::string("/geo_") + bench::mixName(mix);
            benchmark::RegisterBenchmark(("TimeSlice/module" + suffix).c_str(), timeSlice, mix, true, Geo)->Arg(n);
            benchmark::RegisterBenchmark(("TimeSlice/baseline" + suffix).c_str(), timeSlice, mix, false, Geo)->Arg(n);
        }
    }
    for (int32_t length : {10, 255}) {
        for (int64_t n : {1, 100, 10000}) {
            const std::string suffix = "/text" + std::to_string(length);
            benchmark::RegisterBenchmark(("ReadTag_arry/module" + suffix).c_str(), readTag, length, true)->Arg(n);
            benchmark::RegisterBenchmark(("ReadTag_arry/baseline" + suffix).c_str(), readTag, length, false)->Arg(n);
        }
    }
    benchmark::RegisterBenchmark("Instantiate_Destroy/module", lifecycleModule);
    benchmark::RegisterBenchmark("Instantiate_Destroy/baseline", lifecycleBaseline);
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return checkFailed ? 1 : 0;
}
