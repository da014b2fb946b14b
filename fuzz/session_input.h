// The input of one host session, decoded as it is played: a sequence of events, each one
// opcode byte (taken modulo kEventCount) and then its operands; a read past the end of the
// input gives zero bytes. The host's own answers are queued by events of the same input, so
// any order of calls and any host behaviour can be reached.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include "host/host_abi.h"

namespace session {

// The events by opcode, with their operands.
enum Event : uint8_t {
    kInitPrivate,  // DLLInitPrivate: u32 reference number
    kInit,         // DLLInit: u32 host context
    // InstantiateObject: flags (bit 0: another kind, then u32 class, u32 type; bit 1:
    // NewObjectHandle gives null)
    kCreate,
    // ReadTag: handle byte, tag byte (0xF0 and above: then a u32 tag of any value, else file,
    // dist, num_, arry by the byte modulo 4)
    kReadTag,
    kPrepare,    // PrepareObject: handle byte
    kDestroy,    // DestroyObject: handle byte
    kTimeSlice,  // TimeSlice
    // Queue a text for ReadString: mode byte modulo 4 — 0 store nothing; 1 a length byte and
    // that many bytes; 2 a u16 length (modulo 1024), a fill byte and a u16 position of one
    // "=" (none when not below the length); 3 as 2 but filling all the room given, limit + 1
    // bytes, with no NUL (a host that breaks the limit's promise)
    kText,
    kInt,              // queue an integer for ReadInt: mode byte — 0 store nothing; 1 u32; 2 a signed byte
    kFloat,            // queue a float for ReadFloat: mode byte — 0 store nothing; 1 u32 bits; 2 a byte / 8
    kDistance,         // queue a distance for MeasureDistance, as for kFloat
    kDefaultDistance,  // the distance for MeasureDistance when its queue is empty, as for kFloat
    // Allocation plan: u32 mask, one bit per coming Allocate (1 refuses it), then a byte: odd
    // refuses every Allocate once the mask is used up
    kAllocationPlan,
    // IsSoundValid plan: mode byte modulo 4 — 0 valid while loaded and not 0; 1 never; 2
    // always, the handle 0 included; 3 forget every loaded sound
    kSoundPlan,
    kLoadAnswer,  // queue a u32 answer for LoadSound (an empty queue gives 1, 2, 3, ...)
    kKill,        // DLLKill, DLLGetSDKVersion and DLLGetReferenceNumber
    // DLLInitPrivate with a broken table: u32 reference number, then a u16 mask whose bits 0
    // to 11 each empty one service's slot, in the order of session.cpp's kUsedSlots (Free is
    // never emptied)
    kInitPrivateBroken,
};
constexpr int kEventCount = kInitPrivateBroken + 1;

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    size_t at() const { return at_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() {
        const uint16_t low = byte();
        return static_cast<uint16_t>(low | (byte() << 8));
    }
    uint32_t u32() {
        const uint32_t low = u16();
        return low | (static_cast<uint32_t>(u16()) << 16);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Floats the host gives or receives are held as their bits: a float passed as a value may
// go through the x87 stack (a float result does, in the 32-bit Linux calling convention),
// which quietens a signalling NaN.
inline uint32_t bitsOf(const float* value) {
    uint32_t bits;
    memcpy(&bits, value, sizeof bits);
    return bits;
}

struct QueuedText {
    std::string text;
    bool unterminated;  // a host that fills all the room it was given and writes no NUL
};

// The operands of the events above; nullopt: the service stores nothing.
std::optional<QueuedText> decodeText(Input& in);
std::optional<int32_t> decodeInt(Input& in);
std::optional<uint32_t> decodeFloat(Input& in);  // its bits
FourCC decodeTag(Input& in);
// A handle byte picks among every handle the host has given so far, or null.
ObjectHandle decodeHandle(Input& in, const std::vector<HostObject*>& given);

}  // namespace session
