// What a run with a load radius adds to the summary: when each object came and went, which
// object the update served, and the stretches in which it served none.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "run.h"
#include "scenery.h"

namespace zp {

// A stretch of steps [first, last] in which the update served one object (object -1: none).
struct ServedSpan {
    size_t first = 0, last = 0;
    int object = -1;
};
std::vector<ServedSpan> servedSpans(const RunResult& run);

// Nothing when the run had no load radius.
void writeLifecycleSummary(std::FILE* out, const RunResult& run, const Scenery& scenery);

}  // namespace zp
