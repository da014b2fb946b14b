// A recording fake host for the unit tests. It hands the module a full 547-slot service
// table: the thirteen services the module uses record every call with its arguments, and
// every other slot fails the test if it is ever called. Its allocator fills new blocks with
// a non-zero pattern and accounts for every block: given once, freed once, none left over.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/host_abi.h"

namespace fake {

constexpr uint8_t kFreshBlockPattern = 0xA5;
constexpr uint8_t kHostRecordPattern = 0xC3;
constexpr uintptr_t kStaleHostField = 0xDEADBEEF;  // what the host leaves in a new handle
constexpr int32_t kReferenceNumber = 0x5EED;

struct Block {
    int number;  // 1 for the first block of a test, in allocation order
    uint32_t size;
};

struct Host {
    // ---- What the services answer; a test sets these before it drives the module ----------
    std::deque<std::optional<std::string>> strings;  // nullopt: ReadString stores nothing
    std::deque<std::optional<int32_t>> ints;
    std::deque<std::optional<float>> floats;
    std::map<std::string, float> distances;  // by whole entry text; missing: nothing stored
    std::set<SoundHandle> validSounds;
    std::deque<SoundHandle> loadResults;  // empty: LoadSound gives 101, 102, ... and marks it valid
    int32_t registerResult = 1;
    bool newObjectHandleFails = false;
    int failAllocationNumber = 0;  // the n-th Allocate (1-based) gives null; 0: none
    int failAllocationsFrom = 0;   // every Allocate from the n-th on gives null; 0: none
    std::function<void()> onGetUserPosition;  // runs inside GetUserPosition, if set
    bool stringsWithoutNul = false;  // ReadString fills all maxLength + 1 bytes and writes no NUL

    // ---- What the host saw -----------------------------------------------------------------
    std::vector<std::string> calls;
    std::vector<float> volumes;  // every SetSoundVolume, in order
    std::vector<uint32_t> controlBitsSeen;  // the MXCSR's control bits as each call was recorded
    int allocateCalls = 0;
    std::map<const void*, Block> liveBlocks;
    std::vector<std::pair<void*, uint32_t>> freedBlocks;  // kept, never reused within a test
    Position* lastUser = nullptr;  // first record of the latest GetUserPosition
    int positionsGiven = 0;
    std::deque<HostObject> objects;  // handles given by NewObjectHandle; addresses stay put
    SoundHandle nextSound = 101;

    HostServiceTable table;

    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The calls recorded since the last take, and a fresh log.
    std::vector<std::string> takeCalls();
    // Names a pointer as the host sees it: "B<n>+<offset>" inside a live block, else "frame".
    std::string describe(const void* pointer) const;
    std::string handleName(ObjectHandle handle) const;
};

// What IsSoundValid answers for a sound the host holds. The contract takes any non-zero
// answer as valid, so it is never 1, and its low byte is 0: a module that read the answer as
// a bool or a byte would take it for 0. Odd handles get 0x80000000, even ones 0x100.
constexpr int32_t validAnswer(SoundHandle sound) { return sound % 2 ? INT32_MIN : 0x100; }
// How IsSoundValid appears in the call log: "IsSoundValid(<sound>) -> <answer>".
std::string soundValidCall(SoundHandle sound, bool valid);
// What the services whose result the module ignores answer after doing their work: not 1.
constexpr int32_t kIgnoredResult = -1;

// The host the service functions report to; set by ModuleTest.
Host& host();

// The float whose bits are given, and the bits of a float, for exact comparisons.
float floatFromBits(uint32_t bits);
uint32_t bitsOf(float value);
std::string volumeText(float volume);  // how SetSoundVolume appears in the call log
uint32_t mxcsrControlBits();            // of the SSE environment in force

// Resets the module's globals, installs a new fake host, and checks the block accounting at
// the end of every test.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // DLLInitPrivate with the fake host's table.
    void bindHost();
    // InstantiateObject for wobj/@snd; the log of the call is taken.
    ObjectHandle createObject();
    // ReadTag with the given values queued for the read services.
    int32_t readFile(ObjectHandle handle, const std::string& text);
    int32_t readRange(ObjectHandle handle, float rangeNm);
    int32_t readCount(ObjectHandle handle, int32_t count);
    int32_t readEntries(ObjectHandle handle, const std::vector<std::string>& texts);

    Host* fakeHost = nullptr;
    static constexpr TagStream kStream = 0x7A65;
};

}  // namespace fake
