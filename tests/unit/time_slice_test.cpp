// The proximity update: which host calls it makes, in which order, with which volume.
// Expected volumes are the exact quotient 1 - d / (range * 6076), worked out by hand as a
// fraction and rounded to the nearest float; they are written here as float bits.
#include <gmock/gmock.h>

#include <xmmintrin.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "fake_host/fake_host.h"
#include "sound_object/sound_object.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr uint32_t kOne = 0x3F800000;   // 1
constexpr uint32_t kHalf = 0x3F000000;  // 1/2

std::string measure(const std::string& entry, int step) {
    return "MeasureDistance(\"" + entry + "\", user" + std::to_string(step) + ")";
}
std::string userPosition(int step) {
    return "GetUserPosition(user" + std::to_string(step) + ")";
}
std::string valid(SoundHandle sound, int answer) {
    return fake::soundValidCall(sound, answer != 0);
}
std::string load(const std::string& file, SoundHandle sound) {
    return "LoadSound(\"" + file + "\") -> " + std::to_string(sound);
}
std::string volume(SoundHandle sound, uint32_t bits) {
    return "SetSoundVolume(" + std::to_string(sound) + ", " + fake::volumeText(fake::floatFromBits(bits)) + ")";
}
std::string place(SoundHandle sound, int step) {
    return "SetSoundPosition(" + std::to_string(sound) + ", user" + std::to_string(step) + ")";
}

class TimeSliceTest : public fake::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        bindHost();
    }
    void TearDown() override {
        for (ObjectHandle handle : alive) DestroyObject(handle);
        ModuleTest::TearDown();
    }
    // A prepared object with the given range and entries; the calls that made it are taken.
    ObjectHandle object(float rangeNm, const std::vector<std::string>& entries) {
        ObjectHandle handle = createObject();
        readRange(handle, rangeNm);
        readCount(handle, static_cast<int32_t>(entries.size()));
        readEntries(handle, entries);
        PrepareObject(handle);
        fakeHost->takeCalls();
        alive.push_back(handle);
        return handle;
    }
    std::vector<std::string> update() {
        TimeSlice();
        return fakeHost->takeCalls();
    }
    std::vector<ObjectHandle> alive;
};

TEST_F(TimeSliceTest, WithoutACurrentObjectNothingIsCalled) {
    EXPECT_THAT(update(), IsEmpty());
    ObjectHandle handle = object(1.0f, {"A=a.wav"});
    fakeHost->distances["A=a.wav"] = 0.0f;
    DestroyObject(handle);
    alive.clear();
    fakeHost->takeCalls();
    EXPECT_THAT(update(), IsEmpty());
}

TEST_F(TimeSliceTest, AnObjectWithoutEntriesOnlyAsksWhereTheUserIs) {
    for (int32_t count : {0, -3}) {
        ObjectHandle handle = createObject();
        alive.push_back(handle);
        readRange(handle, 1.0f);
        readCount(handle, count);
        fakeHost->takeCalls();
        const int step = fakeHost->positionsGiven + 1;
        EXPECT_THAT(update(), ElementsAre(userPosition(step))) << count;
        EXPECT_THAT(update(), ElementsAre(userPosition(step + 1))) << count;
    }
}

TEST_F(TimeSliceTest, AnUnpreparedObjectIsPreparedBeforeThePositionIsAsked) {
    ObjectHandle handle = createObject();
    alive.push_back(handle);
    std::vector<int> preparedWhenAsked;
    fakeHost->onGetUserPosition = [&] { preparedWhenAsked.push_back(static_cast<SoundObject*>(handle->pluginRecord)->prepared); };
    update();
    update();
    EXPECT_THAT(preparedWhenAsked, ElementsAre(1, 1));
    EXPECT_EQ(static_cast<SoundObject*>(handle->pluginRecord)->prepared, 1);
}

TEST_F(TimeSliceTest, EveryEntryIsMeasuredAndOnlyThoseInRangeDriveTheSound) {
    object(1.0f, {"N=near.wav", "F=far.wav", "M=mid.wav"});
    fakeHost->distances = {{"N=near.wav", 0.0f}, {"F=far.wav", 9000.0f}, {"M=mid.wav", 3038.0f}};
    EXPECT_THAT(update(), ElementsAre(userPosition(1),                                               //
                                      measure("N=near.wav", 1), valid(0, 0), load("near.wav", 101),  //
                                      volume(101, kOne), place(101, 1),                              //
                                      measure("F=far.wav", 1),                                       //
                                      measure("M=mid.wav", 1), valid(101, 1), volume(101, kHalf), place(101, 1)));
    EXPECT_EQ(sharedSound, 101u);
    EXPECT_EQ(fake::bitsOf(fakeHost->volumes.back()), kHalf) << "the last entry in range stands, not the nearest";
}

TEST_F(TimeSliceTest, OutOfRangeEntriesAreMeasuredAndTheSoundIsLeftAlone) {
    object(1.0f, {"A=a.wav", "B=b.wav"});
    fakeHost->distances = {{"A=a.wav", 1519.0f}, {"B=b.wav", 7000.0f}};
    EXPECT_THAT(update(), ElementsAre(userPosition(1), measure("A=a.wav", 1), valid(0, 0), load("a.wav", 101),
                                      volume(101, 0x3F400000), place(101, 1), measure("B=b.wav", 1)));
    // The user flies off: no call on the sound, which keeps its last volume.
    fakeHost->distances = {{"A=a.wav", 6100.0f}, {"B=b.wav", 8000.0f}};
    EXPECT_THAT(update(), ElementsAre(userPosition(2), measure("A=a.wav", 2), measure("B=b.wav", 2)));
    EXPECT_THAT(update(), ElementsAre(userPosition(3), measure("A=a.wav", 3), measure("B=b.wav", 3)));
    EXPECT_EQ(fakeHost->volumes.size(), 1u);
}

TEST_F(TimeSliceTest, AFailedLoadStillDrivesTheHandleAndIsRetriedAtTheNextEntryInRange) {
    object(1.0f, {"A=a.wav", "B=b.wav"});
    fakeHost->distances = {{"A=a.wav", 0.0f}, {"B=b.wav", 3038.0f}};
    fakeHost->loadResults = {0, 0, 105};
    EXPECT_THAT(update(), ElementsAre(userPosition(1),                                                           //
                                      measure("A=a.wav", 1), valid(0, 0), load("a.wav", 0), volume(0, kOne), place(0, 1),  //
                                      measure("B=b.wav", 1), valid(0, 0), load("b.wav", 0), volume(0, kHalf), place(0, 1)));
    EXPECT_THAT(update(), ElementsAre(userPosition(2),                                                              //
                                      measure("A=a.wav", 2), valid(0, 0), load("a.wav", 105), volume(105, kOne), place(105, 2),  //
                                      measure("B=b.wav", 2), valid(105, 1), volume(105, kHalf), place(105, 2)));
}

TEST_F(TimeSliceTest, TheFileNameRunsFromTheFirstEqualsSignToTheEnd) {
    object(1.0f, {"47.5,8.25=sounds/a=b.wav"});
    fakeHost->distances = {{"47.5,8.25=sounds/a=b.wav", 3038.0f}};
    EXPECT_THAT(update(), ElementsAre(userPosition(1), measure("47.5,8.25=sounds/a=b.wav", 1), valid(0, 0),
                                      load("sounds/a=b.wav", 101), volume(101, kHalf), place(101, 1)));
}

TEST_F(TimeSliceTest, TheSharedSoundOutlivesItsObjectAndServesTheNextOne) {
    ObjectHandle first = object(1.0f, {"A=a.wav"});
    fakeHost->distances = {{"A=a.wav", 0.0f}, {"B=b.wav", 3038.0f}};
    update();
    DestroyObject(first);
    alive.clear();
    EXPECT_EQ(sharedSound, 101u) << "destroying an object does not touch the sound";
    fakeHost->takeCalls();
    object(1.0f, {"B=b.wav"});
    EXPECT_THAT(update(), ElementsAre(userPosition(2), measure("B=b.wav", 2), valid(101, 1), volume(101, kHalf), place(101, 2)));
    // Once the host no longer holds the sound, the entry at hand is loaded.
    fakeHost->validSounds.clear();
    EXPECT_THAT(update(), ElementsAre(userPosition(3), measure("B=b.wav", 3), valid(101, 0), load("b.wav", 102),
                                      volume(102, kHalf), place(102, 3)));
}

// A failed reload replaces the dropped sound: the 0 is stored and driven, not the old handle.
TEST_F(TimeSliceTest, AFailedReloadIsStoredAsGiven) {
    object(1.0f, {"A=a.wav"});
    fakeHost->distances = {{"A=a.wav", 3038.0f}};
    fakeHost->loadResults = {101, 0};
    update();
    fakeHost->validSounds.clear();
    EXPECT_THAT(update(), ElementsAre(userPosition(2), measure("A=a.wav", 2), valid(101, 0), load("a.wav", 0),
                                      volume(0, kHalf), place(0, 2)));
    EXPECT_EQ(sharedSound, 0u);
}

TEST_F(TimeSliceTest, OnlyTheLatestObjectIsServed) {
    object(1.0f, {"OLD=old.wav"});
    object(1.0f, {"NEW=new.wav"});
    fakeHost->distances = {{"OLD=old.wav", 0.0f}, {"NEW=new.wav", 9999.0f}};
    EXPECT_THAT(update(), ElementsAre(userPosition(1), measure("NEW=new.wav", 1)));
}

// Where the range ends, and what counts as in range. "out" cases make no call on the sound.
TEST_F(TimeSliceTest, VolumeFallsLinearlyAndTheEdgeAndNaNAreOut) {
    constexpr float kBelowOneMile = 6075.99951171875f;  // the largest float below 6076
    constexpr float kNearestToPointThree = 0.300000011920928955078125f;
    struct Case {
        float rangeNm;
        float distance;
        std::optional<uint32_t> volumeBits;  // nullopt: out of range
    };
    const Case cases[] = {
        {1.0f, 0.0f, kOne},
        {1.0f, 3038.0f, kHalf},
        {1.0f, 1000.0f, 0x3F55DDF5},        // 1269/1519
        {2.5f, 5000.0f, 0x3F2BBBEA},        // 1019/1519
        {1.0f, kBelowOneMile, 0x33AC93A2},  // 2^-11 / 6076, just above 0
        {1.0f, 6076.0f, std::nullopt},      // the edge is out
        // R = 1822.8000724315643 in double; d is R rounded to float, and still below it.
        {kNearestToPointThree, 1822.800048828125f, 0x325E764F},
        {1.0f, -100.0f, 0x3F821B4D},  // 1544/1519: no clamp
        {kInfinity, 1e30f, kOne},
        {1.0f, kInfinity, std::nullopt},
        {1.0f, kNaN, std::nullopt},
        {kNaN, 0.0f, std::nullopt},
        {0.0f, 0.0f, std::nullopt},
        {-1.0f, 0.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.rangeNm << " nm, distance " << c.distance << " ft");
        ObjectHandle handle = object(c.rangeNm, {"P=p.wav"});
        fakeHost->distances = {{"P=p.wav", c.distance}};
        fakeHost->validSounds = {7};
        sharedSound = 7;
        const int step = fakeHost->positionsGiven + 1;
        std::vector<std::string> expected = {userPosition(step), measure("P=p.wav", step)};
        if (c.volumeBits) {
            expected.insert(expected.end(), {valid(7, 1), volume(7, *c.volumeBits), place(7, step)});
        }
        EXPECT_EQ(update(), expected);
        DestroyObject(handle);
        alive.clear();
        fakeHost->takeCalls();
    }
}

TEST_F(TimeSliceTest, ARecordWithoutRangeIsNeverInRange) {
    ObjectHandle handle = createObject();
    alive.push_back(handle);
    readCount(handle, 2);
    readEntries(handle, {"A=a.wav", "B=b.wav"});
    fakeHost->takeCalls();
    fakeHost->distances = {{"A=a.wav", 0.0f}, {"B=b.wav", 0.0f}};
    EXPECT_THAT(update(), ElementsAre(userPosition(1), measure("A=a.wav", 1), measure("B=b.wav", 1)));
}

TEST_F(TimeSliceTest, ADistanceTheHostDoesNotStoreIsOutOfRange) {
    object(1.0f, {"A=a.wav", "UNKNOWN=u.wav", "B=b.wav"});
    fakeHost->distances = {{"A=a.wav", 0.0f}, {"B=b.wav", 3038.0f}};  // none for UNKNOWN
    EXPECT_THAT(update(), ElementsAre(userPosition(1),                                                              //
                                      measure("A=a.wav", 1), valid(0, 0), load("a.wav", 101), volume(101, kOne), place(101, 1),  //
                                      measure("UNKNOWN=u.wav", 1),                                                   //
                                      measure("B=b.wav", 1), valid(101, 1), volume(101, kHalf), place(101, 1)));
}

// A null slot has no text to measure and is skipped. An entry without "=", the empty one
// included, is measured and drives the sound like any other; only a load it is due for
// gives 0 instead.
TEST_F(TimeSliceTest, NullEntriesAreSkippedAndAnEntryWithoutAFileLoadsNothing) {
    ObjectHandle handle = createObject();
    alive.push_back(handle);
    readRange(handle, 1.0f);
    readCount(handle, 4);
    fakeHost->failAllocationNumber = fakeHost->allocateCalls + 1;  // the first text gets no block
    readEntries(handle, {"LOST=lost.wav", "NOFILE", "A=a.wav"});  // the fourth read stores nothing: ""
    fakeHost->takeCalls();
    fakeHost->distances = {{"NOFILE", 0.0f}, {"A=a.wav", 0.0f}};
    EXPECT_THAT(update(), ElementsAre(userPosition(1),                                                             //
                                      measure("NOFILE", 1), valid(0, 0), volume(0, kOne), place(0, 1),            //
                                      measure("A=a.wav", 1), valid(0, 0), load("a.wav", 101), volume(101, kOne),  //
                                      place(101, 1), measure("", 1)));
    fakeHost->distances = {{"NOFILE", 3038.0f}, {"A=a.wav", 6100.0f}};
    EXPECT_THAT(update(), ElementsAre(userPosition(2), measure("NOFILE", 2), valid(101, 1), volume(101, kHalf),
                                      place(101, 2), measure("A=a.wav", 2), measure("", 2)));
    // Due for a load, the entry replaces the dropped sound with 0; the next entry in range loads.
    fakeHost->validSounds.clear();
    fakeHost->distances = {{"NOFILE", 3038.0f}, {"A=a.wav", 0.0f}};
    EXPECT_THAT(update(), ElementsAre(userPosition(3),                                                              //
                                      measure("NOFILE", 3), valid(101, 0), volume(0, kHalf), place(0, 3),          //
                                      measure("A=a.wav", 3), valid(0, 0), load("a.wav", 102), volume(102, kOne),  //
                                      place(102, 3), measure("", 3)));
    fakeHost->distances = {{"NOFILE", 3038.0f}, {"A=a.wav", 6100.0f}};
    fakeHost->validSounds.clear();
    update();
    EXPECT_EQ(sharedSound, 0u);
}

// A host with its own rounding mode or flush-to-zero gets the default environment's volumes
// and calls, every service runs under the host's control bits, and they stand afterwards.
// (Unmasked exceptions are tried through the real DLL under Wine, where a trap is caught.)
TEST_F(TimeSliceTest, TheHostsRoundingModeAndFlushToZeroChangeNoVolume) {
    struct Environment {
        const char* name;
        uint32_t set;
    };
    const Environment environments[] = {{"round down", 0x2000}, {"round up", 0x4000}, {"round toward zero", 0x6000},
                                        {"flush-to-zero and denormals-are-zero", 0x8040}};
    struct Case {
        uint32_t rangeBits;
        uint32_t firstBits;
        uint32_t secondBits;
    };
    const Case cases[] = {
        {0x3F800000, 0x3F800000, 0x447A0000},  // 1 nm: 1 ft and 1000 ft
        {0x3F800000, 0x45BDDFFF, 0x00000000},  // 1 nm: the float below 6076 ft, and 0
        {0x3F800000, 0x00000001, 0xC2C80000},  // 1 nm: a denormal and -100 ft
        {0x00000001, 0x00000001, 0xFF7FFFFF},  // a denormal range: a denormal, and the lowest float
        {0x7F7FFFFF, 0x00000001, 0x7F7FFFFF},  // the largest range: a denormal and the largest float
    };
    const uint32_t defaultMxcsr = _mm_getcsr();
    ASSERT_EQ(defaultMxcsr & 0xFFC0u, 0x1F80u);
    std::set<std::string> notKept;
    for (const Case& c : cases) {
        ObjectHandle handle = object(fake::floatFromBits(c.rangeBits), {"A=a.wav", "B=b.wav"});
        fakeHost->distances = {{"A=a.wav", fake::floatFromBits(c.firstBits)}, {"B=b.wav", fake::floatFromBits(c.secondBits)}};
        update();  // loads the sound, if any place is in range
        const int step = fakeHost->positionsGiven;
        const std::vector<std::string> expected = update();
        for (const Environment& environment : environments) {
            fakeHost->positionsGiven = step;  // the same name for the user's position
            fakeHost->controlBitsSeen.clear();
            const uint32_t set = (defaultMxcsr & ~0x3Fu) | environment.set;
            _mm_setcsr(set);
            if (_mm_getcsr() != set) {  // valgrind keeps neither flush-to-zero nor denormals-are-zero
                _mm_setcsr(defaultMxcsr);
                notKept.insert(environment.name);
                continue;
            }
            TimeSlice();
            const uint32_t after = _mm_getcsr();
            _mm_setcsr(defaultMxcsr);
            const std::string what = std::string(environment.name) + ", range bits " + std::to_string(c.rangeBits);
            EXPECT_EQ(fakeHost->takeCalls(), expected) << what;
            EXPECT_THAT(fakeHost->controlBitsSeen, ::testing::Each(set & 0xFFC0u)) << what;
            EXPECT_EQ(after & 0xFFC0u, set & 0xFFC0u) << what;
        }
        DestroyObject(handle);
        alive.clear();
        fakeHost->takeCalls();
    }
    if (notKept.size() == std::size(environments)) GTEST_SKIP() << "this machine keeps none of the environments";
}

TEST_F(TimeSliceTest, TheUpdateAllocatesNothing) {
    object(1.0f, {"A=a.wav", "B=b.wav", "C=c.wav"});
    const int allocationsBefore = fakeHost->allocateCalls;
    const float distances[][3] = {{0, 9000, 9000}, {100, 200, 300}, {9000, 9000, 9000}, {kNaN, 3038, 1}};
    for (const auto& step : distances) {
        fakeHost->distances = {{"A=a.wav", step[0]}, {"B=b.wav", step[1]}, {"C=c.wav", step[2]}};
        update();
    }
    fakeHost->validSounds.clear();
    update();
    EXPECT_EQ(fakeHost->allocateCalls, allocationsBefore);
}

}  // namespace
