// The summary printed after the table: what the run did, in a few lines however large the
// scenery.
#pragma once

#include <string>
#include <vector>

#include "preview_host.h"
#include "run.h"
#include "scenery.h"
#include "text_sink.h"

namespace zp {

void writeSummary(const TextSink& out, const RunResult& run, const Scenery& scenery, const PreviewHost& host);
// Nothing when the run had no load radius.
void writeLifecycleSummary(const TextSink& out, const RunResult& run, const Scenery& scenery);

// Three or more lines that differ only in their first number become one, at the first of
// them, the numbers given as spans: "DestroyObject(object 1 to 1000): free x102 (1000 alike)".
std::vector<std::string> groupAlike(const std::vector<std::string>& lines);

// Numbers in order as spans, "1 to 3, 5, 6, 9", at most a dozen spans and then "and N more".
std::string numberSpans(std::vector<long long> numbers);
// Place numbers in order, every one of them, as compact ranges: "3-8, 12, 15, 16, 20-22".
std::string numberRanges(std::vector<long long> numbers);
// The same for places given by index (0-based), named from 1.
std::string placeRanges(const std::vector<size_t>& places);

// What a place's volume calls drove, when that is not its own file: ", heard as b.wav"
// (", heard as b.wav, c.wav" for several sounds); empty when heard as its own or never.
std::string heardAsText(const RunResult& run, const Scenery& scenery, size_t place);
// Why a place was never heard: "no place the preview reads", "never in range", "its object
// never served", with a load radius "in range, but its object was not the one served", or
// "never measured"; empty when it was heard.
std::string whyNeverHeard(const RunResult& run, const Scenery& scenery, size_t place);

}  // namespace zp
