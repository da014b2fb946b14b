// The time plot: the standing volume over time on the left axis, coloured by the place that
// set it, and each place's distance on the right axis with each object's range, labelled
// where a label fits and in the legend below where none does.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "preview_host.h"
#include "run.h"
#include "scenery.h"
#include "text_sink.h"

namespace zp {

struct TimePlotOptions {
    std::string title;
    std::optional<std::pair<double, double>> window;  // seconds; the whole run when empty
};

// The plot's root <svg> carries the time axis for a cursor: data-t0 and data-t1 (seconds at
// the plot area's left and right edges) and data-left, data-right, data-top, data-bottom
// (the plot area in px); x = left + (t - t0) / (t1 - t0) * (right - left).
void writeTimePlot(const TextSink& out, const RunResult& run, const Scenery& scenery, const TimePlotOptions& options);

}  // namespace zp
