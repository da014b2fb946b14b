// One representative life of two scenery objects, played again and again with the host's
// allocator refusing first each single Allocate in turn, then every Allocate from each point
// on. Every run must finish without a crash, give back every block once (the fixture's
// accounting fails a run that leaks, frees twice or frees null, and the fake services fail
// a run that passes a null text), and answer as decided for a block that cannot be had:
//  - no record: the handle's field is null, the object is never current, ReadTag answers 0;
//  - no array for num_: no entries at all, and the following arry reads nothing;
//  - no block for one entry text: that slot stays null and the rest of the list is read;
//  - the update skips entries without text, measures every other one, and allocates nothing.
// What the module should hold is followed here from what the host refused, step by step.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fake_host/fake_host.h"
#include "plugin/plugin_records.h"
#include "sound_object/sound_object.h"

namespace {

// One object as the module should hold it, given the blocks the host refused so far.
struct Expected {
    bool hasRecord = false;
    float rangeNm = 0.0f;
    int32_t entryCount = 0;
    bool hasArray = false;
    std::vector<std::optional<std::string>> slots;  // every slot of the array, when there is one
};

class AllocationFailureTest : public fake::ModuleTest {
protected:
    // A fresh load of the module and a fresh host, as for a new test; the run before is
    // checked for blocks left over by the fixture.
    void restart() {
        TearDown();
        SetUp();
    }

    // Plays the whole scenario, checking each step; the host's failure settings stay as set.
    void runScenario();

    // How many Allocate calls the scenario makes when the host refuses none of its own will.
    int countAllocations() {
        runScenario();
        const int count = fakeHost->allocateCalls;
        restart();
        return count;
    }

private:
    // The calls of the host since mark whose name starts with the given one.
    std::vector<std::string> callsSince(size_t mark, const std::string& name) const {
        std::vector<std::string> found;
        for (size_t i = mark; i < fakeHost->calls.size(); ++i) {
            if (fakeHost->calls[i].rfind(name + "(", 0) == 0) found.push_back(fakeHost->calls[i]);
        }
        return found;
    }
    // For each Allocate since mark, in order: whether the host refused it.
    std::vector<bool> refusedSince(size_t mark) const {
        std::vector<bool> refused;
        for (const std::string& call : callsSince(mark, "Allocate")) {
            refused.push_back(call.size() >= 7 && call.compare(call.size() - 7, 7, "-> null") == 0);
        }
        return refused;
    }
    void clearQueues() {
        fakeHost->strings.clear();
        fakeHost->ints.clear();
        fakeHost->floats.clear();
    }

    static const SoundObject* recordOf(ObjectHandle handle) {
        return static_cast<const SoundObject*>(handle->pluginRecord);
    }

    void check(ObjectHandle handle, const Expected& expected) const {
        const SoundObject* object = recordOf(handle);
        if (!expected.hasRecord) {
            EXPECT_EQ(object, nullptr);
            return;
        }
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->entryCount, expected.entryCount);
        ASSERT_EQ(object->entries != nullptr, expected.hasArray);
        if (!expected.hasArray) return;
        const auto block = fakeHost->liveBlocks.find(object->entries);
        ASSERT_NE(block, fakeHost->liveBlocks.end()) << "the array is a live block";
        ASSERT_EQ(block->second.size, expected.slots.size() * sizeof(char*)) << "never a smaller array";
        for (size_t i = 0; i < expected.slots.size(); ++i) {
            const char* text = object->entries[i];
            if (!expected.slots[i]) {
                EXPECT_EQ(text, nullptr) << "slot " << i;
            } else if (text == nullptr) {
                ADD_FAILURE() << "slot " << i << " lost its text";
            } else {
                EXPECT_EQ(std::string(text), *expected.slots[i]) << "slot " << i;
                const auto textBlock = fakeHost->liveBlocks.find(text);
                ASSERT_NE(textBlock, fakeHost->liveBlocks.end()) << "slot " << i << " is a live block";
                EXPECT_EQ(textBlock->second.size, expected.slots[i]->size() + 1);
            }
        }
    }

    ObjectHandle create(Expected& expected) {
        const SCOPED_TRACE("create");
        const ObjectHandle before = currentObject;
        const size_t mark = fakeHost->calls.size();
        ObjectHandle handle = nullptr;
        InstantiateObject(kClassWorldObject, kTypeProximitySound, &handle);
        const std::vector<bool> refused = refusedSince(mark);
        EXPECT_NE(handle, nullptr);
        if (handle == nullptr || refused.size() != 1) {
            ADD_FAILURE() << "one handle and one block for the record";
            return handle;
        }
        expected = Expected{};
        expected.hasRecord = !refused[0];
        EXPECT_EQ(currentObject, expected.hasRecord ? handle : before);
        if (expected.hasRecord) {
            static const SoundObject zero{};
            EXPECT_EQ(std::memcmp(recordOf(handle), &zero, sizeof zero), 0) << "a new record reads all zero";
        }
        check(handle, expected);
        return handle;
    }

    void readFile(ObjectHandle handle, const Expected& expected, const std::string& text) {
        const SCOPED_TRACE("file of " + std::to_string(text.size()) + " characters");
        clearQueues();
        fakeHost->strings.push_back(text);
        const size_t mark = fakeHost->calls.size();
        EXPECT_EQ(ReadTag(handle, kStream, kTagFile), expected.hasRecord ? 1 : 0);
        EXPECT_TRUE(refusedSince(mark).empty());
        if (expected.hasRecord) {
            EXPECT_EQ(std::string(recordOf(handle)->fileName), text.substr(0, 31));
        }
    }

    void readRange(ObjectHandle handle, Expected& expected, float rangeNm) {
        const SCOPED_TRACE("dist");
        clearQueues();
        fakeHost->floats.push_back(rangeNm);
        EXPECT_EQ(ReadTag(handle, kStream, kTagRange), expected.hasRecord ? 1 : 0);
        if (!expected.hasRecord) return;
        expected.rangeNm = rangeNm;
        EXPECT_EQ(recordOf(handle)->rangeNm, rangeNm);
    }

    void readCount(ObjectHandle handle, Expected& expected, int32_t count) {
        const SCOPED_TRACE("num_ " + std::to_string(count));
        clearQueues();
        fakeHost->ints.push_back(count);
        const size_t mark = fakeHost->calls.size();
        EXPECT_EQ(ReadTag(handle, kStream, kTagEntryCount), expected.hasRecord ? 1 : 0);
        const std::vector<bool> refused = refusedSince(mark);
        if (!expected.hasRecord) {
            EXPECT_TRUE(refused.empty());
            return;
        }
        // The texts of the current list go back in every case.
        for (auto& slot : expected.slots) slot.reset();
        if (count <= 0) {
            EXPECT_TRUE(refused.empty()) << "nothing to allocate";
            expected.entryCount = count;  // the array, if any, stays, holding only nulls
        } else if (static_cast<uint64_t>(count) * sizeof(char*) > UINT32_MAX) {
            EXPECT_TRUE(refused.empty()) << "a size that does not fit is never asked for";
            expected = Expected{true, expected.rangeNm, 0, false, {}};
        } else {
            ASSERT_EQ(refused.size(), 1u);
            if (refused[0]) {
                expected = Expected{true, expected.rangeNm, 0, false, {}};
            } else {
                expected = Expected{true, expected.rangeNm, count, true, std::vector<std::optional<std::string>>(static_cast<size_t>(count))};
            }
        }
        check(handle, expected);
    }

    void readEntries(ObjectHandle handle, Expected& expected, const std::vector<std::string>& texts) {
        const SCOPED_TRACE("arry of " + std::to_string(texts.size()));
        clearQueues();
        for (const std::string& text : texts) fakeHost->strings.push_back(text);
        const size_t mark = fakeHost->calls.size();
        EXPECT_EQ(ReadTag(handle, kStream, kTagEntries), expected.hasRecord ? 1 : 0);
        const std::vector<bool> refused = refusedSince(mark);
        const size_t reads = callsSince(mark, "ReadString").size();
        const size_t count = expected.hasRecord && expected.entryCount > 0 ? static_cast<size_t>(expected.entryCount) : 0;
        EXPECT_EQ(reads, count) << "every text of the list is read, whatever the host refuses";
        ASSERT_EQ(refused.size(), count) << "one block per text";
        for (size_t i = 0; i < count; ++i) {
            const std::string text = i < texts.size() ? texts[i].substr(0, 255) : std::string();
            expected.slots[i] = refused[i] ? std::nullopt : std::optional<std::string>(text);
        }
        check(handle, expected);
    }

    void prepare(ObjectHandle handle, const Expected& expected) {
        PrepareObject(handle);
        if (expected.hasRecord) {
            EXPECT_EQ(recordOf(handle)->prepared, 1);
        }
    }

    // One update, serving the object the test expects to be current (or none).
    void update(const Expected* served, const std::map<std::string, float>& distances) {
        const SCOPED_TRACE("update");
        fakeHost->distances = distances;
        const size_t mark = fakeHost->calls.size();
        TimeSlice();
        EXPECT_TRUE(refusedSince(mark).empty()) << "the update allocates nothing";
        if (!served) {
            EXPECT_EQ(fakeHost->calls.size(), mark) << "no current object: no call at all";
            return;
        }
        size_t measured = 0;
        size_t inRange = 0;
        // The distances are chosen far from the edge of every range, so plain comparison does.
        const double rangeFeet = static_cast<double>(served->rangeNm) * 6076.0;
        for (int32_t i = 0; i < served->entryCount; ++i) {
            const auto& text = served->slots[static_cast<size_t>(i)];
            if (!text) continue;
            ++measured;
            const auto found = distances.find(*text);
            if (found != distances.end() && static_cast<double>(found->second) < rangeFeet) ++inRange;
        }
        EXPECT_EQ(callsSince(mark, "GetUserPosition").size(), 1u);
        EXPECT_EQ(callsSince(mark, "MeasureDistance").size(), measured) << "every entry with a text, no other";
        EXPECT_EQ(callsSince(mark, "SetSoundVolume").size(), inRange);
        EXPECT_EQ(callsSince(mark, "SetSoundPosition").size(), inRange);
    }

    void destroy(ObjectHandle handle, Expected& expected) {
        const SCOPED_TRACE("destroy");
        size_t blocks = 0;
        if (expected.hasRecord) {
            blocks = 1 + (expected.hasArray ? 1 : 0);
            for (const auto& slot : expected.slots) blocks += slot ? 1 : 0;
        }
        const size_t mark = fakeHost->calls.size();
        DestroyObject(handle);
        EXPECT_EQ(callsSince(mark, "Free").size(), blocks) << "each block the object holds, once";
        EXPECT_EQ(currentObject, nullptr);
        EXPECT_EQ(handle->pluginRecord, nullptr);
        expected = Expected{};
    }
};

void AllocationFailureTest::runScenario() {
    bindHost();
    DLLCallbacks callbacks{};
    DLLInfo info{};
    EXPECT_EQ(DLLInit(&callbacks, &info, 0x1234), 1);

    const std::string longPlace = "far=" + std::string(296, 'l');  // 300 characters, cut to 255
    const std::string longFile(40, 'f');                           // cut to 31

    Expected first;
    Expected second;
    const Expected* current = nullptr;

    ObjectHandle a = create(first);
    if (first.hasRecord) current = &first;
    readFile(a, first, longFile);
    readRange(a, first, 1.0f);
    readEntries(a, first, {"early=read.wav"});  // before any num_: nothing is read
    readCount(a, first, 3);
    readEntries(a, first, {longPlace, "", "near=near.wav"});
    readEntries(a, first, {"near=again.wav", "no file here", "far=far.wav"});  // every text replaced
    readCount(a, first, 2);  // the texts and the array go back, a new array of two
    readEntries(a, first, {"near=n.wav", "far=f.wav"});
    EXPECT_EQ(ReadTag(a, kStream, fourCC("wxyz")), 0);
    prepare(a, first);
    update(current, {{"near=n.wav", 100.0f}, {"far=f.wav", 1.0e6f}});   // one in range
    update(current, {{"near=n.wav", 7000.0f}, {"far=f.wav", 1.0e6f}});  // none in range

    ObjectHandle b = create(second);
    if (second.hasRecord) current = &second;
    readFile(b, second, "");
    readCount(b, second, 2);
    readEntries(b, second, {"b1=b1.wav", ""});
    readCount(b, second, 0);  // the texts go back, the array stays, holding nulls
    readEntries(b, second, {"never=read.wav"});
    readCount(b, second, -5);
    readCount(b, second, 0x40000000);  // 4 GiB of pointers: does not fit the size argument
    readCount(b, second, 0x3FFFFFFF);  // fits, but no host has such a block
    readCount(b, second, 1);
    readEntries(b, second, {"b=b.wav"});
    readRange(b, second, 0.5f);
    // The update serves the second object, or the first when the second has no record.
    update(current, {{"b=b.wav", 10.0f}, {"near=n.wav", 10.0f}, {"far=f.wav", 10.0f}});

    destroy(a, first);
    update(nullptr, {});
    destroy(a, first);  // a second destroy gives nothing back
    destroy(b, second);
    update(nullptr, {});
}

TEST_F(AllocationFailureTest, WithEveryBlockGivenTheScenarioHoldsWhatItRead) {
    runScenario();
    // Only the absurd array of 0x3FFFFFFF pointers is refused.
    EXPECT_EQ(std::count_if(fakeHost->calls.begin(), fakeHost->calls.end(),
                            [](const std::string& call) { return call.find("-> null") != std::string::npos; }),
              1);
}

TEST_F(AllocationFailureTest, EachAllocationFailingAlone) {
    const int count = countAllocations();
    std::cout << "[          ] " << count << " allocation points, each refused alone" << std::endl;
    ASSERT_GT(count, 0);
    for (int failing = 1; failing <= count; ++failing) {
        const SCOPED_TRACE("the host refuses Allocate number " + std::to_string(failing));
        fakeHost->failAllocationNumber = failing;
        runScenario();
        EXPECT_GE(fakeHost->allocateCalls, failing) << "the refusal was reached";
        restart();
    }
}

TEST_F(AllocationFailureTest, EveryAllocationFailingFromEachPointOn) {
    const int count = countAllocations();
    std::cout << "[          ] " << count << " allocation points, every one refused from each on" << std::endl;
    ASSERT_GT(count, 0);
    for (int from = 1; from <= count; ++from) {
        const SCOPED_TRACE("the host refuses every Allocate from number " + std::to_string(from));
        fakeHost->failAllocationsFrom = from;
        runScenario();
        EXPECT_GE(fakeHost->allocateCalls, from) << "the refusal was reached";
        restart();
    }
}

}  // namespace
