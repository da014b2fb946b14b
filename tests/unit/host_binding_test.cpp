// The five exports, the identification block, the callback record and the service table.
#include <gmock/gmock.h>

#include <cstring>

#include "fake_host/fake_host.h"
#include "host/host_services.h"
#include "plugin/plugin_records.h"
#include "sound_object/sound_object.h"

using ::testing::ElementsAre;

namespace {

// A non-zero fill, so a byte the module never wrote stays recognisable and a missing NUL cannot
// pass for one that was already there.
constexpr uint8_t kHostPattern = 0x5A;

// Both records are filled with the pattern before each test. Binding is left to the test itself,
// because several of them check what happens without it.
class HostBindingTest : public fake::ModuleTest {
protected:
    DLLInfo info;
    DLLCallbacks callbacks;
    void SetUp() override {
        ModuleTest::SetUp();
        std::memset(&info, kHostPattern, sizeof info);
        std::memset(&callbacks, kHostPattern, sizeof callbacks);
    }
};

TEST_F(HostBindingTest, SdkVersionIs200BeforeAndAfterBinding) {
    EXPECT_EQ(DLLGetSDKVersion(), 200);
    bindHost();
    EXPECT_EQ(DLLGetSDKVersion(), 200);
    EXPECT_TRUE(fakeHost->calls.empty());
}

// The reference number is stored and returned as given, negative values included, and a second
// DLLInitPrivate replaces the first: 41, then -7.
TEST_F(HostBindingTest, ReferenceNumberIsZeroUntilGivenThenTheLatest) {
    EXPECT_EQ(DLLGetReferenceNumber(), 0);
    EXPECT_EQ(DLLInitPrivate(&fakeHost->table, 41), 41);
    EXPECT_EQ(DLLGetReferenceNumber(), 41);
    EXPECT_EQ(DLLInitPrivate(&fakeHost->table, -7), -7);
    EXPECT_EQ(DLLGetReferenceNumber(), -7);
    EXPECT_TRUE(fakeHost->calls.empty()) << "DLLInitPrivate inspects no slot";
}

TEST_F(HostBindingTest, ServiceTableIsASnapshot) {
    // The test works on a local copy of the table, so wiping it leaves fakeHost->table intact as
    // the reference for the comparison at the end.
    HostServiceTable hostTable = fakeHost->table;
    DLLInitPrivate(&hostTable, 9);
    // The host now changes and then wipes its own copy; the module keeps calling the
    // services it was given.
    hostTable.slots[kSlotRegisterObjectKind] = nullptr;
    std::memset(&hostTable, 0xEE, sizeof hostTable);
    // If the module had kept a pointer to hostTable instead of its contents, this call would go
    // through a slot full of 0xEE bytes.
    EXPECT_EQ(DLLInit(&callbacks, &info, 0x1234), 1);
    EXPECT_THAT(fakeHost->calls, ElementsAre("RegisterObjectKind(0x00001234, wobj, @snd)"));
    EXPECT_EQ(std::memcmp(&hostServices, &fakeHost->table, sizeof hostServices), 0);
}

TEST_F(HostBindingTest, InfoTextsAreWrittenWithTheirNulAndNothingBehind) {
    bindHost();
    DLLInit(&callbacks, &info, 0);
    struct Field {
        const char* bytes;
        const char* text;
    };
    const Field fields[] = {
        {info.name, "ZoneAmbience DLL"},
        {info.company, "KOVA"},
        {info.author, "Q.Z. KOVA"},
        {info.date, "02/12/05 100"},
        {info.email, ZA_INFO_EMAIL},
    };
    for (const Field& field : fields) {
        const size_t length = std::strlen(field.text);
        ASSERT_LE(length, 127u);
        // Comparing length + 1 bytes includes the NUL. For "KOVA" that is bytes 0 to 4, and the
        // loop below then expects the pattern from byte 5 to the end of the field.
        EXPECT_EQ(std::memcmp(field.bytes, field.text, length + 1), 0) << field.text;
        for (size_t i = length + 1; i < kInfoTextSize; ++i) {
            ASSERT_EQ(static_cast<uint8_t>(field.bytes[i]), kHostPattern) << field.text << " byte " << i;
        }
    }
    EXPECT_EQ(info.version, 100);
    // The table above compares this field with the macro the code shares, so a changed macro would
    // go unnoticed there; the literal pins the actual text.
    EXPECT_STREQ(info.email, "zoneambience@kova.example");
}

TEST_F(HostBindingTest, CallbackRecordGetsFiveSlotsAndNoOtherByte) {
    bindHost();
    DLLInit(&callbacks, &info, 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&callbacks);
    auto slotAt = [&](size_t offset) {
        uintptr_t value;
        // Copying the bytes reads the slot by its raw offset, independent of the member names and
        // of alignment.
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    };
    EXPECT_EQ(slotAt(8), reinterpret_cast<uintptr_t>(&DestroyObject));
    EXPECT_EQ(slotAt(16), reinterpret_cast<uintptr_t>(&InstantiateObject));
    EXPECT_EQ(slotAt(24), reinterpret_cast<uintptr_t>(&TimeSlice));
    EXPECT_EQ(slotAt(32), reinterpret_cast<uintptr_t>(&ReadTag));
    EXPECT_EQ(slotAt(60), reinterpret_cast<uintptr_t>(&PrepareObject));
    for (size_t i = 0; i < sizeof callbacks; ++i) {
        // Each slot is four bytes wide, so the layout holds for 32-bit pointers only. The last one
        // covers bytes 60 to 63, and the gaps between the slots belong to the host.
        const bool slotByte = (i >= 8 && i < 12) || (i >= 16 && i < 20) || (i >= 24 && i < 28) ||
                              (i >= 32 && i < 36) || (i >= 60 && i < 64);
        if (!slotByte) {
            EXPECT_EQ(bytes[i], kHostPattern) << "byte " << i;
        }
    }
}

TEST_F(HostBindingTest, EveryInitRegistersTheKindOnceAndAnswersOneWhateverTheHostSays) {
    bindHost();
    fakeHost->registerResult = 0;
    EXPECT_EQ(DLLInit(&callbacks, &info, 0xCAFE0001), 1);
    EXPECT_THAT(fakeHost->takeCalls(), ElementsAre("RegisterObjectKind(0xCAFE0001, wobj, @snd)"));

    DLLInfo second;
    // The same fill as info is needed, since the final memcmp also covers the bytes that DLLInit
    // leaves alone.
    std::memset(&second, kHostPattern, sizeof second);
    fakeHost->registerResult = 1;
    EXPECT_EQ(DLLInit(&callbacks, &second, 0xCAFE0002), 1);
    EXPECT_THAT(fakeHost->takeCalls(), ElementsAre("RegisterObjectKind(0xCAFE0002, wobj, @snd)"));
    EXPECT_EQ(std::memcmp(&info, &second, sizeof info), 0) << "a second DLLInit writes the same";
}

// No bindHost here: the registration slot is empty, so the kind goes unregistered, yet DLLInit
// still answers 1 and fills both records.
TEST_F(HostBindingTest, InitBeforeInitPrivateFillsTheRecordsAndCallsNoEmptySlot) {
    EXPECT_EQ(DLLInit(&callbacks, &info, 1), 1);
    EXPECT_STREQ(info.name, "ZoneAmbience DLL");
    EXPECT_EQ(callbacks.timeSlice, &TimeSlice);
    EXPECT_TRUE(fakeHost->calls.empty());
}

TEST_F(HostBindingTest, KillChangesNothing) {
    bindHost();
    ObjectHandle handle = createObject();
    // Any non-zero value would do; it shows that DLLKill does not reset the shared sound.
    sharedSound = 77;
    const HostServiceTable before = hostServices;
    DLLKill();
    EXPECT_EQ(std::memcmp(&before, &hostServices, sizeof before), 0);
    EXPECT_EQ(DLLGetReferenceNumber(), fake::kReferenceNumber);
    EXPECT_EQ(currentObject, handle);
    EXPECT_EQ(sharedSound, 77u);
    EXPECT_NE(handle->pluginRecord, nullptr);
    EXPECT_TRUE(fakeHost->calls.empty());
    // The object outlives DLLKill, so the test has to release its record itself, through the
    // service table that was left in place.
    DestroyObject(handle);
}

// With an empty table every thin call answers 0 or null and calls nothing.
TEST_F(HostBindingTest, EmptySlotsAnswerZeroAndAreNeverCalled) {
    Position place{};
    // The output arguments start with known values, so the last three checks can tell that an
    // empty slot leaves them untouched.
    float feet = 1.0f;
    int32_t number = 3;
    char text[8] = "x";
    EXPECT_EQ(hostNewObjectHandle(), nullptr);
    EXPECT_EQ(hostRegisterObjectKind(1, kClassWorldObject, kTypeProximitySound), 0);
    EXPECT_EQ(hostReadInt(&number, 0), 0);
    EXPECT_EQ(hostReadFloat(&feet, 0), 0);
    EXPECT_EQ(hostReadString(text, 7, 0), 0);
    EXPECT_EQ(hostLoadSound("a.wav"), 0u);
    EXPECT_EQ(hostIsSoundValid(5), 0);
    EXPECT_EQ(hostSetSoundVolume(5, 0.5f), 0);
    EXPECT_EQ(hostSetSoundPosition(5, &place), 0);
    EXPECT_EQ(hostAllocate(16), nullptr);
    EXPECT_EQ(hostFree(text), 0);
    EXPECT_EQ(hostGetUserPosition(&place, &place, &place), 0);
    // This one hands out the service pointer itself instead of calling it, so an empty slot shows
    // as null and the caller has to check for that.
    EXPECT_EQ(hostMeasureDistanceService(), nullptr);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(feet, 1.0f);
    EXPECT_STREQ(text, "x");
}

// Without a bound host the callbacks must not take the host down either.
TEST_F(HostBindingTest, CallbacksBeforeInitPrivateDoNothingHarmful) {
    // Starting from a non-null value proves that InstantiateObject wrote the null. TimeSlice then
    // finds no current object and returns without a host call.
    ObjectHandle handle = reinterpret_cast<ObjectHandle>(0x1);
    InstantiateObject(kClassWorldObject, kTypeProximitySound, &handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(currentObject, nullptr);
    TimeSlice();
    EXPECT_TRUE(fakeHost->calls.empty());
}

}  // namespace
