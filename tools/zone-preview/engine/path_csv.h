// Flight paths from CSV files, as loggers and spreadsheets export them.
#pragma once

#include <string>
#include <string_view>

#include "flight_path.h"

namespace zp {

// CSV with a header naming its columns in any order (other columns are ignored): lat and
// lon in degrees, alt_ft or alt_m, and time_s (seconds) or time (ISO 8601 date-times, or
// times of day counted on past midnight; from the first row), or no time with a speed. Blank
// lines and lines starting with '#' are skipped, and so is a UTF-8 byte-order mark. A row with
// a fault is reported and left out, and reading goes on; a row whose time does not come after
// the last one kept is left out with a warning.
FlightPath parsePathCsv(std::string_view content, const std::string& file, const PathOptions& options = {});

}  // namespace zp
