// The SSE environment of the module's own arithmetic, kept apart from the host's.
//
// Hosts may run with floating-point exceptions unmasked, another rounding mode or
// flush-to-zero. The module's arithmetic runs under the default control bits (every exception
// masked, round to nearest, no flush-to-zero, no denormals-are-zero), every host service
// under the host's own. The exception flags are sticky across both: a switch keeps whatever
// flags stand and changes the control bits alone.
//
// A switch is a barrier for the value named in it: a value passed to enterOwn is worked on
// only after the switch, a value passed to enterHost is finished before it, as if the switch
// had read and rewritten it. Without that the compiler could move the arithmetic across the
// switch.
//
// Targets without an MXCSR (wasm32) have the default environment only: the switches are then
// nothing, and hostControlIsDefault always holds.
#pragma once

#include <stdint.h>

namespace float_environment {

constexpr uint32_t kControlBits = 0xFFC0;     // DAZ, the six masks, rounding, flush-to-zero
constexpr uint32_t kDefaultControl = 0x1F80;  // every exception masked, round to nearest

#if defined(__i386__) || defined(__x86_64__)

inline uint32_t read() {
    uint32_t mxcsr = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    return mxcsr;
}

// The current flags with the given control bits.
inline uint32_t withControl(uint32_t control) {
    return (read() & ~kControlBits) | control;
}

inline void load(uint32_t mxcsr) {
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
}

// A float or a double, in an SSE register: read and rewritten by the switch.
template <typename Value>
inline void load(uint32_t mxcsr, Value& value) {
    __asm__ volatile("ldmxcsr %1" : "+x"(value) : "m"(mxcsr) : "memory");
}

#else

inline uint32_t read() { return kDefaultControl; }
inline uint32_t withControl(uint32_t control) { return control; }
inline void load(uint32_t) {}
template <typename Value>
inline void load(uint32_t, Value&) {}

#endif

inline bool hostControlIsDefault(uint32_t hostMxcsr) {
    return (hostMxcsr & kControlBits) == kDefaultControl;
}

// Into the module's environment; the values are worked on after the switch.
inline void enterOwn() { load(withControl(kDefaultControl)); }
template <typename Value>
inline void enterOwn(Value& value) {
    load(withControl(kDefaultControl), value);
}

// Back into the host's environment (its control bits from `hostMxcsr`); the values are
// finished before the switch.
inline void enterHost(uint32_t hostMxcsr) { load(withControl(hostMxcsr & kControlBits)); }
template <typename Value>
inline void enterHost(uint32_t hostMxcsr, Value& value) {
    load(withControl(hostMxcsr & kControlBits), value);
}

}  // namespace float_environment
