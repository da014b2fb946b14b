// The trace of a session, in which no address appears. It names every pointer by what it
// points into: Bn+offset for the n-th block Allocate gave, Hn for the n-th object handle,
// user, other1 and other2 for the records of the update's GetUserPosition, frame for the
// module's own stack, elsewhere for anything else. Texts are written as their bytes (a run of
// 8 or more equal bytes as {HH*count}), floats as their bits.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "host/host_abi.h"

namespace session {

// Where the session's trace goes; null when it keeps none.
extern std::string* trace;

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
void line(const std::string& text);  // appended to the trace with its newline
std::string hex(uint32_t value);
std::string escaped(const void* start, size_t count);
std::string pointerName(const void* pointer);

// The "=" lines: what the module holds in host memory, written after a call into the module
// where it changed; and after DLLInit, the records it filled.
void traceState();
void traceRecords(const DLLCallbacks* callbacks, const DLLInfo* info);

}  // namespace session
