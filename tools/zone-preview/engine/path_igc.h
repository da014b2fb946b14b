// Flight paths from IGC files, as glider and paraglider loggers write them.
#pragma once

#include <string>
#include <string_view>

#include "flight_path.h"

namespace zp {

// The B records (fixes): UTC time, latitude and longitude in degrees and thousandths of
// minutes (and the further digits of the LAD and LOD extensions the I record places), the
// GPS altitude in metres or, where that is 0, the pressure altitude. The day comes from the
// HFDTE record; a flight past midnight UTC goes on counting. Other records are skipped.
// PathOptions::speedKt, when given, times the fixes by their ground distance instead.
FlightPath parsePathIgc(std::string_view content, const std::string& file, const PathOptions& options);

}  // namespace zp
