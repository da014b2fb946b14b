// The strict fake host of a session: what its thirteen services answer and what it holds,
// the services themselves, and the rules that must hold after every event. A block left
// over, a block freed twice, a null freed, a text that does not end inside its block, a load
// of anything but the text after the first "=" of the entry at hand, a service slot the
// module must never use, or a broken record invariant is a fault.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host_abi.h"
#include "session.h"
#include "session_input.h"

namespace session {

constexpr uintptr_t kStaleHostField = 0xDEADBEEF;

struct Block {
    uint32_t size;
    int number;
};

struct Host {
    // What the services answer.
    std::deque<std::optional<QueuedText>> strings;
    std::deque<std::optional<int32_t>> ints;
    std::deque<std::optional<uint32_t>> floats;  // bits, as every float here
    std::deque<std::optional<uint32_t>> distances;
    std::optional<uint32_t> defaultDistance;
    std::deque<SoundHandle> loadResults;
    SoundHandle nextSound = 1;
    int soundPlan = 0;
    std::vector<SoundHandle> loadedSounds;
    uint32_t refuseMask = 0;
    int maskLeft = 0;
    bool refuseAfterMask = false;
    bool newObjectHandleFails = false;
    int32_t givenReferenceNumber = 0;

    // What the host holds.
    std::map<const uint8_t*, Block> liveBlocks;
    int blocksGiven = 0;
    std::vector<HostObject*> objects;  // every handle given; the host's until the run ends
    const Position* user = nullptr;    // the user record of the update in progress
    const Position* others[2] = {};
    const char* measured = nullptr;    // the entry text measured last in this update
    bool inUpdate = false;

    HostServiceTable table{};
    HostServiceTable brokenTable{};  // a copy with some services missing, for kInitPrivateBroken

    // For the trace: the stack between the host's event and the service running now is the
    // module's frame, and the host-visible state last written.
    const void* eventFrame = nullptr;
    const void* serviceFrame = nullptr;
    std::string lastState;
};

// The host of the session being played, and the module it drives; null between sessions.
extern Host* host;
extern const ModuleUnderTest* module;

// A broken rule: with no trace, the process aborts; with one, the fault is written and the
// session ends (session.cpp, which owns the way out).
[[noreturn]] void fault(const std::string& what);

// A fresh host, its table full; and the host let go, every block and handle freed.
void openHost();
void closeHost();

// The live block that holds the address, if any.
const std::pair<const uint8_t* const, Block>* blockHolding(const void* pointer);

// The records, arrays and texts the module keeps in host blocks, and its current object.
void checkRecords();

}  // namespace session
