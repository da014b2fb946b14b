// The summary printed after the table: what the run did, in a few lines however large the
// scenery.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "preview_host.h"
#include "run.h"
#include "scenery.h"

namespace zp {

void writeSummary(std::FILE* out, const RunResult& run, const Scenery& scenery, const PreviewHost& host);
// Nothing when the run had no load radius.
void writeLifecycleSummary(std::FILE* out, const RunResult& run, const Scenery& scenery);

// Three or more lines that differ only in their first number become one, at the first of
// them, the numbers given as spans: "DestroyObject(object 1 to 1000): free x102 (1000 alike)".
std::vector<std::string> groupAlike(const std::vector<std::string>& lines);

// Numbers in order as spans, "1 to 3, 5, 6, 9", at most a dozen spans and then "and N more".
std::string numberSpans(std::vector<long long> numbers);

}  // namespace zp
