// Flight paths from NMEA 0183 logs, as GPS receivers write their sentences.
#pragma once

#include <string>
#include <string_view>

#include "flight_path.h"

namespace zp {

// The RMC and GGA sentences of any talker ($GPRMC, $GNGGA, ...), one fix per time: the
// sentences of one time, one after the other, make one fix, at the position of the first,
// with the day from RMC and the altitude above mean sea level from GGA (0 ft, with one
// warning for all of them, where no GGA gives one). Latitude ddmm.mmmm, longitude
// dddmm.mmmm. A sentence without a fix (RMC status V, GGA quality 0) is left out, with one
// warning for all of them; one whose checksum does not match or that is cut short is left
// out with a warning at its line. Other sentences and lines are skipped. A time more than 12
// hours before the fix above, with no new date, is the next day's. Without RMC the times are
// counted from the first fix, with a note. PathOptions::speedKt, when given, times the fixes
// by their ground distance instead.
FlightPath parsePathNmea(std::string_view content, const std::string& file, const PathOptions& options);

// The first line that is not blank is a sentence: '$', an address of capital letters and
// digits, a comma.
bool isNmea(std::string_view text);

}  // namespace zp
