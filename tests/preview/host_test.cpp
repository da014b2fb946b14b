// The preview host's services, called through its service table as the plug-in calls them,
// and one run of the real module sources through the whole lifecycle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "module_run.h"
#include "preview_host.h"

namespace zp {
namespace {

template <typename Fn>
Fn service(int slot) {
    return reinterpret_cast<Fn>(host().table().slots[slot]);
}

class HostTest : public testing::Test {
protected:
    void SetUp() override {
        scenery_ = sceneryOf(
            "object wobj @snd\n dist 1\n num_ 2\n arry \"50,-5,100=bell.wav\" \"50.01,-5=horn.wav\"\n end\n");
        host().reset(&scenery_);
    }
    Scenery scenery_;
};

TEST_F(HostTest, EveryOtherSlotIsItsOwnFunctionThatAnswersZero) {
    std::set<HostServiceSlot> distinct(std::begin(host().table().slots), std::end(host().table().slots));
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kHostServiceSlotCount));
    EXPECT_EQ(distinct.count(nullptr), 0u);
    typedef int32_t(ZA_CDECL * AnySlot)(int32_t, int32_t);
    for (int slot : {1, 4, 6, 36, 38, 40, 42, 58, 62, 248, 251, 284, 286, 495, 497, 546})
        EXPECT_EQ(service<AnySlot>(slot)(7, 8), 0) << "slot " << slot;
    EXPECT_EQ(service<AnySlot>(546)(0, 0), 0);
    EXPECT_EQ(host().slotCalls()[546], 2u);
    EXPECT_EQ(host().slotCalls()[1], 1u);
    EXPECT_EQ(host().slotCalls()[kSlotAllocate], 0u);
}

TEST_F(HostTest, AllocatorCountsBlocksAndReportsLeaksAndBadFrees) {
    const auto allocate = service<AllocateFn>(kSlotAllocate);
    const auto release = service<FreeFn>(kSlotFree);
    uint8_t* a = static_cast<uint8_t*>(allocate(48));
    void* b = allocate(0);
    void* c = allocate(30);
    ASSERT_TRUE(a && b && c);
    // Fresh memory is not cleared, so a plug-in that counts on zeroes shows it.
    EXPECT_EQ(a[0], 0xCD);
    EXPECT_EQ(a[47], 0xCD);
    EXPECT_EQ(allocate(100u << 20), nullptr);
    EXPECT_EQ(release(b), 1);
    EXPECT_EQ(release(b), 0);
    EXPECT_EQ(release(nullptr), 0);
    int local;
    EXPECT_EQ(release(&local), 0);
    const PreviewHost::Blocks& blocks = host().blocks();
    EXPECT_EQ(blocks.allocated, 3u);
    EXPECT_EQ(blocks.bytesAllocated, 78u);
    EXPECT_EQ(blocks.freed, 1u);
    EXPECT_EQ(blocks.refused, 1u);
    EXPECT_EQ(blocks.freeOfNull, 1u);
    EXPECT_EQ(blocks.freeOfUnknown, 2u);
    EXPECT_EQ(blocks.peakLive, 3u);
    EXPECT_EQ(host().liveBlockSizes(), (std::vector<uint32_t>{48, 30}));
}

TEST_F(HostTest, ReadServicesGiveTheTagsValuesWithinTheLimit) {
    const SceneryTag& arry = scenery_.objects[0].tags[2];
    const SceneryTag& dist = scenery_.objects[0].tags[0];
    const SceneryTag& num = scenery_.objects[0].tags[1];
    const TagStream texts = host().openTagStream(0, &arry);
    const TagStream range = host().openTagStream(0, &dist);
    const TagStream count = host().openTagStream(0, &num);
    const auto readString = service<ReadStringFn>(kSlotReadString);
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(readString(buffer, 5, texts), 1);
    EXPECT_STREQ(buffer, "50,-5");
    EXPECT_EQ(readString(buffer, 31, texts), 1);
    EXPECT_STREQ(buffer, "50.01,-5=horn.wav");
    EXPECT_EQ(readString(buffer, 31, texts), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(host().tagRead(texts).truncated, std::vector<std::string>{"50,-5"});
    EXPECT_EQ(host().tagRead(texts).valuesRead, 2u);

    float f = 0;
    EXPECT_EQ(service<ReadFloatFn>(kSlotReadFloat)(&f, range), 1);
    EXPECT_EQ(f, 1.0f);
    int32_t n = 0;
    EXPECT_EQ(service<ReadIntFn>(kSlotReadInt)(&n, count), 1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(service<ReadIntFn>(kSlotReadInt)(&n, count), 0);  // past the end: unchanged
    EXPECT_EQ(n, 2);
    EXPECT_EQ(service<ReadIntFn>(kSlotReadInt)(&n, 99), 0);
    EXPECT_EQ(host().oddities().readsPastEnd, 2u);
    EXPECT_EQ(host().oddities().badStreams, 1u);
}

TEST_F(HostTest, MixerKnowsValidSoundsAndIgnoresTheRest) {
    const auto load = service<LoadSoundFn>(kSlotLoadSound);
    const auto valid = service<IsSoundValidFn>(kSlotIsSoundValid);
    const auto volume = service<SetSoundVolumeFn>(kSlotSetSoundVolume);
    EXPECT_EQ(valid(0), 0);
    EXPECT_EQ(valid(1), 0);
    EXPECT_EQ(load("horn.wav"), 1u);
    EXPECT_EQ(valid(1), 1);
    EXPECT_EQ(valid(2), 0);
    EXPECT_EQ(volume(0, 0.75f), 0);
    EXPECT_EQ(host().drivenSound(), 0u);
    EXPECT_EQ(volume(1, 0.25f), 1);
    EXPECT_EQ(host().sounds()[0].volume, 0.25f);
    EXPECT_EQ(host().drivenSound(), 1u);
    EXPECT_EQ(host().oddities().ignoredVolume, 1u);
    // A name the scenery does not list is looked for on disk, and fails here.
    EXPECT_EQ(load("nowhere.wav"), 0u);
    ASSERT_EQ(host().loads().size(), 2u);
    EXPECT_EQ(host().loads()[1].error, "cannot be opened (No such file or directory)");
}

TEST_F(HostTest, DistanceIsMeasuredFromThePositionGivenToThePlaceInTheText) {
    const auto measure = service<MeasureDistanceFn>(kSlotMeasureDistance);
    const auto user = service<GetUserPositionFn>(kSlotGetUserPosition);
    host().setUser({50, -5, 1100});
    host().beginStep(0);
    Position here, other1, other2;
    std::memset(&other1, 0x55, sizeof other1);
    user(&here, &other1, &other2);
    const GeoPoint decoded = decodePosition(here);
    EXPECT_EQ(decoded.lat, 50);
    EXPECT_EQ(decoded.altFt, 1100);
    EXPECT_EQ(other1.opaque[0], 0);
    // The plug-in's own copy of the entry text: another address than the scenery's.
    char entry[] = "50,-5,100=bell.wav";
    float feet = -1;
    measure(entry, &here, &feet);
    EXPECT_FLOAT_EQ(feet, 1000.0f);
    const Position elsewhere = encodePosition({50, -5, 600});
    measure(entry, &elsewhere, &feet);
    EXPECT_FLOAT_EQ(feet, 500.0f);
    char noPlace[] = "harbour=bell.wav";
    measure(noPlace, &here, &feet);
    EXPECT_TRUE(std::isnan(feet));
    // Without '=' the whole text is the place.
    char noEquals[] = "50,-5,400";
    measure(noEquals, &here, &feet);
    EXPECT_FLOAT_EQ(feet, 700.0f);
    host().endStep();
    ASSERT_EQ(host().events().size(), 5u);
    EXPECT_EQ(host().events()[1].place, 0);
    EXPECT_EQ(host().events()[3].place, -1);
    EXPECT_EQ(host().oddities().unmeasured, 1u);
}

// ---- the module itself, linked in from its sources ------------------------------------------

// Two overlapping places, 1000 ft apart along a meridian, and a path that is in both ranges,
// then in the first only, then jumps out of both.
TEST(Run, ShowsTheLastEntryRuleTheStuckVolumeAndTheOneSharedSound) {
    const Scenery scenery = sceneryOf(
        "object wobj @snd\n"
        "  dist 0.5\n"
        "  blnk 1\n"
        "  num_ 2\n"
        "  arry \"50,-5=near.wav\" \"50.002743,-5=far.wav\"\n"  // 0.002743 deg: about 1000 ft
        "end\n");
    FlightPath path;
    path.steps = {{0, {50, -5, 0}}, {1, {49.99, -5, 0}}, {2, {49.9, -5, 0}}, {3, {49.8, -5, 0}}};
    const RunResult r = runModule(scenery, path, {}, true).run;

    const double range = 0.5 * 6076;
    ASSERT_EQ(r.steps, 4u);
    // Step 0: at the first place, both in range; the second's lower volume stands.
    EXPECT_EQ(r.inRange[0], 1);
    EXPECT_EQ(r.inRange[1], 1);
    EXPECT_EQ(r.distance[0], 0.0f);
    EXPECT_EQ(r.standing[0], static_cast<float>(1.0 - static_cast<double>(r.distance[1]) / range));
    EXPECT_LT(r.standing[0], 0.7f);
    // Step 1: 3650 ft south of the first, 4650 ft from the second: neither in range of 3038 ft.
    EXPECT_EQ(r.inRange[2] + r.inRange[3], 0);
    EXPECT_EQ(r.standing[1], r.standing[0]);
    EXPECT_EQ(r.standing[3], r.standing[0]);
    // One load, of the first entry's file; the second place drove that same sound.
    const PreviewHost& h = host();
    ASSERT_EQ(h.loads().size(), 1u);
    EXPECT_EQ(h.loads()[0].name, "near.wav");
    EXPECT_EQ(r.placeSounds[1], std::vector<SoundHandle>{1});
    // The tag the plug-in does not know was refused and nothing of it read.
    EXPECT_EQ(h.tagReads()[1].tag->name, "blnk");
    EXPECT_EQ(h.tagReads()[1].answer, 0);
    EXPECT_EQ(h.tagReads()[1].valuesRead, 0u);
    // Everything given back, no other slot touched, every object's record field cleared.
    EXPECT_TRUE(h.liveBlockSizes().empty());
    EXPECT_EQ(h.blocks().allocated, h.blocks().freed);
    EXPECT_EQ(r.slotCallsDuringSteps, 0u);
    ASSERT_EQ(r.objects.size(), 1u);
    EXPECT_TRUE(r.objects[0].recordCleared);
    EXPECT_EQ(h.oddities().positionsElsewhere, 0u);
    EXPECT_EQ(h.slotCalls()[kSlotGetUserPosition], 4u);
    EXPECT_EQ(h.slotCalls()[kSlotMeasureDistance], 8u);
}

}  // namespace
}  // namespace zp
