// Creating proximity sound objects, reading their scenery tags, preparing and destroying them.
#include <gmock/gmock.h>

#include <climits>
#include <cstring>

#include "fake_host/fake_host.h"
#include "sound_object/sound_object.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Every expected read call ends with this text, so a read service that is handed a different
// stream value fails the comparison.
constexpr const char* kStreamText = "0x00007A65";

std::string call(const std::string& name, const std::string& args) {
    return name + "(" + args + ")";
}
// The limit counts characters without the NUL: 31 for the 32-byte file name field, 255 for the
// 256-byte entry buffer.
std::string readString(const std::string& where, int limit) {
    return call("ReadString", where + ", " + std::to_string(limit) + ", " + kStreamText);
}

class SoundObjectTest : public fake::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        bindHost();
    }
    // Valid only while the object has a record: DestroyObject sets pluginRecord to null, and a
    // failed allocation leaves it null, so tests of those cases look at the field directly.
    static SoundObject& recordOf(ObjectHandle handle) { return *static_cast<SoundObject*>(handle->pluginRecord); }
};

// The handle is requested before the 48-byte record. Each byte of the record must be zero, because
// destroying an object whose tags never came relies on a null array and a count of 0.
TEST_F(SoundObjectTest, CreateGivesAZeroedRecordThatBecomesCurrent) {
    ObjectHandle handle = reinterpret_cast<ObjectHandle>(0x1);
    InstantiateObject(kClassWorldObject, kTypeProximitySound, &handle);
    EXPECT_THAT(fakeHost->takeCalls(), ElementsAre("NewObjectHandle(24301) -> H1", "Allocate(48) -> B1"));
    ASSERT_EQ(handle, &fakeHost->objects.front());
    EXPECT_EQ(currentObject, handle);
    const SoundObject& object = recordOf(handle);
    EXPECT_EQ(fakeHost->describe(&object), "B1+0");
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&object);
    for (size_t i = 0; i < sizeof(SoundObject); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    DestroyObject(handle);
}

// Both codes have to match, each in its own position; the swapped pair is refused too. A refused
// kind leaves the caller's handle variable as it was, whereas a failed creation sets it to null.
TEST_F(SoundObjectTest, OtherKindsAreNotCreated) {
    ObjectHandle earlier = createObject();
    const FourCC kinds[][2] = {
        {kClassWorldObject, fourCC("@sne")},
        {fourCC("wobk"), kTypeProximitySound},
        {kTypeProximitySound, kClassWorldObject},
        {0, 0},
    };
    for (const auto& kind : kinds) {
        ObjectHandle handle = reinterpret_cast<ObjectHandle>(0x77);
        InstantiateObject(kind[0], kind[1], &handle);
        EXPECT_EQ(handle, reinterpret_cast<ObjectHandle>(0x77));
        EXPECT_EQ(currentObject, earlier);
    }
    EXPECT_THAT(fakeHost->calls, IsEmpty());
    DestroyObject(earlier);
}

// Destroying an object clears currentObject even when another object is the current one, so the
// surviving second object is no longer served by updates. Its tags can still be read, since
// ReadTag works from the handle it is given.
TEST_F(SoundObjectTest, TheLatestObjectIsCurrentAndAnyDestroyClearsIt) {
    ObjectHandle first = createObject();
    ObjectHandle second = createObject();
    EXPECT_EQ(currentObject, second);
    DestroyObject(first);
    EXPECT_EQ(currentObject, nullptr);
    EXPECT_EQ(first->pluginRecord, nullptr);
    ASSERT_NE(second->pluginRecord, nullptr);
    EXPECT_EQ(readRange(second, 2.0f), 1) << "the second object keeps its record";
    EXPECT_EQ(recordOf(second).rangeNm, 2.0f);
    DestroyObject(second);
}

TEST_F(SoundObjectTest, ReadServicesWriteStraightIntoTheRecord) {
    ObjectHandle handle = createObject();
    EXPECT_EQ(readFile(handle, "harbour"), 1);
    EXPECT_EQ(readRange(handle, 1.5f), 1);
    EXPECT_EQ(readCount(handle, 3), 1);
    EXPECT_EQ(readEntries(handle, {"N1=a.wav", "", "N3=c=d.wav"}), 1);
    // File name, range and count are read directly into the record, at offsets 0, 32 and 36. Entry
    // texts pass through a stack buffer, shown as "frame", because their length is known only
    // after reading. The array takes 3 * 4 = 12 bytes, and "N1=a.wav" takes 8 characters plus NUL,
    // 9 bytes.
    EXPECT_THAT(fakeHost->takeCalls(),
                ElementsAre(readString("B1+0", 31), call("ReadFloat", std::string("B1+32, ") + kStreamText),
                            call("ReadInt", std::string("B1+36, ") + kStreamText), "Allocate(12) -> B2",
                            readString("frame", 255), "Allocate(9) -> B3",  //
                            readString("frame", 255), "Allocate(1) -> B4",  //
                            readString("frame", 255), "Allocate(11) -> B5"));
    const SoundObject& object = recordOf(handle);
    EXPECT_STREQ(object.fileName, "harbour");
    EXPECT_EQ(object.rangeNm, 1.5f);
    ASSERT_EQ(object.entryCount, 3);
    EXPECT_EQ(fakeHost->describe(object.entries), "B2+0");
    EXPECT_STREQ(object.entries[0], "N1=a.wav");
    EXPECT_STREQ(object.entries[1], "");
    EXPECT_STREQ(object.entries[2], "N3=c=d.wav");
    EXPECT_EQ(object.prepared, 0);

    DestroyObject(handle);
    // Texts go first, then the array that points to them, and the record last, since it holds the
    // array pointer and the count needed to walk it.
    EXPECT_THAT(fakeHost->takeCalls(), ElementsAre("Free(B3)", "Free(B4)", "Free(B5)", "Free(B2)", "Free(B1)"));
    EXPECT_EQ(handle->pluginRecord, nullptr);
}

TEST_F(SoundObjectTest, TagsThatNeverComeLeaveTheirFieldsZero) {
    ObjectHandle handle = createObject();
    readFile(handle, "quiet");
    const SoundObject& object = recordOf(handle);
    EXPECT_EQ(object.rangeNm, 0.0f);
    EXPECT_EQ(object.entryCount, 0);
    EXPECT_EQ(object.entries, nullptr);
    DestroyObject(handle);
}

TEST_F(SoundObjectTest, UnknownTagsReadNothingAndAnswerZero) {
    ObjectHandle handle = createObject();
    readCount(handle, 1);
    readEntries(handle, {"P=x.wav"});
    // Drops the calls made during setup, so the later check for an empty log covers the unknown
    // tags alone.
    fakeHost->takeCalls();
    SoundObject before;
    // A flat copy that shares its pointers with the live record. It shows that no field changed,
    // and it must not be destroyed as an object of its own.
    std::memcpy(&before, handle->pluginRecord, sizeof before);
    for (FourCC tag : {fourCC("FILE"), fourCC("abcd"), fourCC("num "), fourCC("@snd"), FourCC{0}, FourCC{0xFFFFFFFF}}) {
        EXPECT_EQ(ReadTag(handle, 1, tag), 0) << std::hex << tag;
    }
    EXPECT_THAT(fakeHost->calls, IsEmpty());
    EXPECT_EQ(std::memcmp(&before, handle->pluginRecord, sizeof before), 0);
    DestroyObject(handle);
}

TEST_F(SoundObjectTest, EntriesBeforeAnyCountReadNothing) {
    ObjectHandle handle = createObject();
    // The tag is known, so the answer is 1 even though a count of 0 leaves nothing to read. The
    // answer tells whether the tag was recognised, not whether data arrived.
    EXPECT_EQ(readEntries(handle, {}), 1);
    EXPECT_THAT(fakeHost->takeCalls(), IsEmpty());
    readCount(handle, 2);
    EXPECT_THAT(fakeHost->takeCalls(), ElementsAre(call("ReadInt", std::string("B1+36, ") + kStreamText), "Allocate(8) -> B2"));
    const SoundObject& object = recordOf(handle);
    // New slots must start as null: destroying the object before any entries arrive walks both of
    // them and frees only those that are set.
    EXPECT_EQ(object.entries[0], nullptr);
    EXPECT_EQ(object.entries[1], nullptr);
    DestroyObject(handle);
    EXPECT_THAT(fakeHost->takeCalls(), ElementsAre("Free(B2)", "Free(B1)")) << "no null reaches Free";
}

// The count is stored exactly as read, negative values included, so code that walks the entries
// has to treat it as signed. Taken as unsigned, -1 would ask for a huge array.
TEST_F(SoundObjectTest, CountsOfZeroOrLessAllocateNothing) {
    for (int32_t count : {0, -1, INT_MIN}) {
        ObjectHandle handle = createObject();
        // Each round allocates a new record under a new block number, so the expected address is
        // taken from the object instead of being written as B1.
        const std::string record = fakeHost->describe(&recordOf(handle).entryCount);
        EXPECT_EQ(readCount(handle, count), 1);
        EXPECT_EQ(readEntries(handle, {"never=read.wav"}), 1);
        EXPECT_THAT(fakeHost->takeCalls(), ElementsAre(call("ReadInt", record + ", " + kStreamText))) << count;
        EXPECT_EQ(recordOf(handle).entries, nullptr);
        EXPECT_EQ(recordOf(handle).entryCount, count);
        // The queued text was never read; left in place, it would be the first one served to a
        // later read.
        fakeHost->strings.clear();
        DestroyObject(handle);
    }
}

// Each block holds the stored length plus one byte for the NUL. The 300-character text is cut to
// 255 by the read limit and so gets 256 bytes. Looking the pointer up in liveBlocks also shows
// that the text begins at the start of its block.
TEST_F(SoundObjectTest, TextsAreStoredInBlocksOfTheirOwnLength) {
    struct Case {
        std::string given;
        size_t stored;
    };
    const Case cases[] = {
        {"", 0},
        {"A=b.wav", 7},
        {std::string(255, 'e'), 255},
        {std::string(300, 'f'), 255},  // the host keeps to the limit of 255
    };
    for (const Case& c : cases) {
        ObjectHandle handle = createObject();
        readCount(handle, 1);
        readEntries(handle, {c.given});
        const char* stored = recordOf(handle).entries[0];
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(std::string(stored), c.given.substr(0, c.stored));
        const auto block = fakeHost->liveBlocks.find(stored);
        ASSERT_NE(block, fakeHost->liveBlocks.end());
        EXPECT_EQ(block->second.size, c.stored + 1);
        DestroyObject(handle);
    }
}

TEST_F(SoundObjectTest, FileTextFillsTheFieldToItsLastByte) {
    ObjectHandle handle = createObject();
    // 31 characters plus the NUL fill the 32-byte field exactly. The range follows at offset 32,
    // so letters running over the end would show up as a non-zero range.
    readFile(handle, std::string(31, 'n'));
    const SoundObject& object = recordOf(handle);
    EXPECT_EQ(std::string(object.fileName), std::string(31, 'n'));
    EXPECT_EQ(object.fileName[31], '\0');
    EXPECT_EQ(object.rangeNm, 0.0f) << "nothing written past the field";
    DestroyObject(handle);
}

TEST_F(SoundObjectTest, PrepareSetsTheFlagOnceAndCallsNothing) {
    ObjectHandle handle = createObject();
    PrepareObject(handle);
    EXPECT_EQ(recordOf(handle).prepared, 1);
    PrepareObject(handle);
    EXPECT_EQ(recordOf(handle).prepared, 1);
    EXPECT_THAT(fakeHost->calls, IsEmpty());
    EXPECT_EQ(readRange(handle, 1.0f), 1) << "tags are still taken after preparing";
    DestroyObject(handle);
}

// The first destroy nulls pluginRecord, and that is what makes the second one find nothing to
// free. The handle itself remains readable, as only the record and what it owns are given back.
TEST_F(SoundObjectTest, DestroyTwiceFreesOnceAndDestroyOfNullOnlyClearsTheCurrentObject) {
    ObjectHandle handle = createObject();
    readCount(handle, 1);
    fakeHost->takeCalls();
    DestroyObject(handle);
    EXPECT_THAT(fakeHost->takeCalls(), ElementsAre("Free(B2)", "Free(B1)"));
    DestroyObject(handle);
    EXPECT_THAT(fakeHost->takeCalls(), IsEmpty());
    EXPECT_EQ(handle->pluginRecord, nullptr);

    ObjectHandle other = createObject();
    EXPECT_EQ(currentObject, other);
    // A null handle still clears currentObject but frees nothing, so other keeps its record and
    // needs a destroy of its own below.
    DestroyObject(nullptr);
    EXPECT_EQ(currentObject, nullptr);
    EXPECT_NE(other->pluginRecord, nullptr);
    EXPECT_THAT(fakeHost->takeCalls(), IsEmpty());
    DestroyObject(other);
}

// ---- When the host cannot give what is asked ---------------------------------------------

TEST_F(SoundObjectTest, NoHandleFromTheHost) {
    ObjectHandle earlier = createObject();
    fakeHost->newObjectHandleFails = true;
    ObjectHandle handle = reinterpret_cast<ObjectHandle>(0x77);
    InstantiateObject(kClassWorldObject, kTypeProximitySound, &handle);
    EXPECT_EQ(handle, nullptr);
    // The earlier object stays current: currentObject moves on only when the new object has both a
    // handle and a record.
    EXPECT_EQ(currentObject, earlier);
    EXPECT_THAT(fakeHost->takeCalls(), ElementsAre("NewObjectHandle(24301) -> null"));
    // The host may go on with the null it was given.
    EXPECT_EQ(ReadTag(handle, 1, kTagRange), 0);
    PrepareObject(handle);
    EXPECT_THAT(fakeHost->calls, IsEmpty());
    DestroyObject(earlier);
}

TEST_F(SoundObjectTest, NoBlockForTheRecord) {
    ObjectHandle earlier = createObject();
    // The failing allocation is named by its running number, so one more than the calls made so
    // far means the very next one, here the record.
    fakeHost->failAllocationNumber = fakeHost->allocateCalls + 1;
    ObjectHandle handle = nullptr;
    InstantiateObject(kClassWorldObject, kTypeProximitySound, &handle);
    EXPECT_THAT(fakeHost->takeCalls(), ElementsAre("NewObjectHandle(24301) -> H2", "Allocate(48) -> null"));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->pluginRecord, nullptr) << "the host's stale field is cleared";
    EXPECT_EQ(currentObject, earlier) << "an object without a record is not served";
    // An int is waiting in the queue, so a ReadTag that went ahead without a record would find
    // data to store; the log must stay empty instead.
    fakeHost->ints.push_back(3);
    EXPECT_EQ(ReadTag(handle, 1, kTagEntryCount), 0);
    PrepareObject(handle);
    DestroyObject(handle);
    EXPECT_THAT(fakeHost->calls, IsEmpty());
    DestroyObject(earlier);
}

// The size is count * 4 and has to fit in 32 bits: 0x40000000 * 4 is 2^32 and is refused before
// the host is asked, while 0x3FFFFFFF * 4 = 4294967292 still fits.
TEST_F(SoundObjectTest, CountsWhoseArrayCannotBeHadLeaveNoEntries) {
    struct Case {
        int32_t count;
        const char* allocation;  // what the host is asked for, if anything
    };
    const Case cases[] = {
        {INT_MAX, nullptr},             // 8 GiB does not fit the size argument
        {0x40000000, nullptr},          // exactly 4 GiB does not either
        {0x3FFFFFFF, "Allocate(4294967292) -> null"},  // fits, but the host has no such block
    };
    for (const Case& c : cases) {
        ObjectHandle handle = createObject();
        const std::string record = fakeHost->describe(&recordOf(handle).entryCount);
        readCount(handle, c.count);
        std::vector<std::string> expected = {call("ReadInt", record + ", " + kStreamText)};
        if (c.allocation) expected.push_back(c.allocation);
        EXPECT_EQ(fakeHost->takeCalls(), expected) << c.count;
        // Unlike a negative count, which is kept, a count without its array is reset to 0.
        // Otherwise reading the entries or destroying the object would index a null array.
        EXPECT_EQ(recordOf(handle).entryCount, 0);
        EXPECT_EQ(recordOf(handle).entries, nullptr);
        EXPECT_EQ(readEntries(handle, {"x=y"}), 1);
        EXPECT_THAT(fakeHost->takeCalls(), IsEmpty());
        fakeHost->strings.clear();
        DestroyObject(handle);
    }
}

TEST_F(SoundObjectTest, AFailedTextBlockLeavesItsSlotNullAndTheRestIsRead) {
    ObjectHandle handle = createObject();
    readCount(handle, 3);
    // Two allocations ahead is the second text. The failed one takes no block number, so "c=3"
    // becomes B4, and its slot shows that reading carried on and each text kept its own position.
    fakeHost->failAllocationNumber = fakeHost->allocateCalls + 2;
    EXPECT_EQ(readEntries(handle, {"a=1", "b=2", "c=3"}), 1);
    const SoundObject& object = recordOf(handle);
    EXPECT_STREQ(object.entries[0], "a=1");
    EXPECT_EQ(object.entries[1], nullptr);
    EXPECT_STREQ(object.entries[2], "c=3");
    fakeHost->takeCalls();
    DestroyObject(handle);
    EXPECT_THAT(fakeHost->takeCalls(), ElementsAre("Free(B3)", "Free(B4)", "Free(B2)", "Free(B1)"));
}

// The buffer has to be emptied before each read. When the host stores nothing for the second text,
// a buffer still holding "first=a.wav" would be copied into the second slot as well.
TEST_F(SoundObjectTest, AShortStreamGivesEmptyTextsNotStaleOnes) {
    ObjectHandle handle = createObject();
    readCount(handle, 2);
    fakeHost->strings.push_back("first=a.wav");
    fakeHost->strings.push_back(std::nullopt);  // the record ran out of texts
    ReadTag(handle, 1, kTagEntries);
    EXPECT_STREQ(recordOf(handle).entries[0], "first=a.wav");
    EXPECT_STREQ(recordOf(handle).entries[1], "");
    DestroyObject(handle);
}

// A host that fills the whole 256-byte room and forgets the NUL: the text is cut at 255.
TEST_F(SoundObjectTest, AnEntryTextWithoutItsNulStaysInsideTheBuffer) {
    ObjectHandle handle = createObject();
    readCount(handle, 1);
    // The limit passed is still 255, but the host now writes into the last byte too. Only a NUL
    // set there after the read keeps the length from being measured beyond the buffer.
    fakeHost->stringsWithoutNul = true;
    readEntries(handle, {std::string(300, 'q')});
    EXPECT_EQ(std::string(recordOf(handle).entries[0]), std::string(255, 'q'));
    DestroyObject(handle);
}

// ---- Repeated tags give back what they displace ------------------------------------------

TEST_F(SoundObjectTest, ARepeatedCountGivesBackTheTextsAndTheOldArray) {
    ObjectHandle handle = createObject();
    readCount(handle, 2);
    readEntries(handle, {"a=1", "b=2"});  // B2 array, B3 and B4 texts
    fakeHost->takeCalls();
    readCount(handle, 3);
    // The old texts are freed before ReadInt because the new count is written over entryCount, and
    // the old value is needed to walk them. The array can wait until the new count is known.
    EXPECT_THAT(fakeHost->takeCalls(), ElementsAre("Free(B3)", "Free(B4)", call("ReadInt", std::string("B1+36, ") + kStreamText),
                                                   "Free(B2)", "Allocate(12) -> B5"));
    const SoundObject& object = recordOf(handle);
    EXPECT_EQ(object.entryCount, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(object.entries[i], nullptr);
    readEntries(handle, {"c=3", "d=4", "e=5"});
    DestroyObject(handle);
}

// Here the texts are freed and their slots nulled, but the array stays with the record. Destroying
// must therefore free the array by its pointer and not by a positive count.
TEST_F(SoundObjectTest, ACountOfZeroOrLessAfterEntriesKeepsTheEmptiedArray) {
    for (int32_t count : {0, -4}) {
        ObjectHandle handle = createObject();
        readCount(handle, 2);
        readEntries(handle, {"a=1", "b=2"});
        char** array = recordOf(handle).entries;
        const std::string arrayName = fakeHost->describe(array);
        readCount(handle, count);
        EXPECT_EQ(recordOf(handle).entries, array);
        EXPECT_EQ(array[0], nullptr);
        EXPECT_EQ(array[1], nullptr);
        EXPECT_EQ(readEntries(handle, {"never=read"}), 1);
        fakeHost->strings.clear();
        fakeHost->takeCalls();
        DestroyObject(handle);
        // With no texts left, the array is the first block freed. describe gives a name such as
        // "B2+0", and cutting it at the plus sign leaves the block name that Free logs.
        EXPECT_EQ(fakeHost->takeCalls().front(), "Free(" + arrayName.substr(0, arrayName.find('+')) + ")") << count;
    }
}

TEST_F(SoundObjectTest, ARepeatedEntryListFreesEachTextItReplaces) {
    ObjectHandle handle = createObject();
    readCount(handle, 2);
    readEntries(handle, {"a=1", "b=2"});  // B3, B4
    fakeHost->takeCalls();
    readEntries(handle, {"c=33", "d=44"});
    // For each slot the new text is read first, then the old block is freed, then one of the new
    // length is allocated: "c=33" needs 4 + 1 = 5 bytes. Without that Free, B3 and B4 would have
    // no pointer left to them.
    EXPECT_THAT(fakeHost->takeCalls(),
                ElementsAre(readString("frame", 255), "Free(B3)", "Allocate(5) -> B5",  //
                            readString("frame", 255), "Free(B4)", "Allocate(5) -> B6"));
    EXPECT_STREQ(recordOf(handle).entries[0], "c=33");
    EXPECT_STREQ(recordOf(handle).entries[1], "d=44");
    DestroyObject(handle);
}

}  // namespace
