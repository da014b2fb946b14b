// What the path readers share: clock times, and turning a file's points into time steps.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flight_path.h"

namespace zp {

// An ISO 8601 date-time, "2024-06-01T10:15:30Z", "2024-06-01T12:15:30.25+02:00" or with
// "+0200", "+02" or a blank instead of the "T"; no zone means UTC. Seconds since
// 1970-01-01 UTC, or nothing when the text is not such a time.
std::optional<double> parseIsoTime(std::string_view text);
// Seconds since 1970-01-01 UTC as "2024-06-01T10:15:30Z", rounded to the millisecond, with
// the milliseconds when there are any: "2024-06-01T10:15:30.250Z".
std::string isoTime(double seconds);
// A time of day, "10:15:30", "9:05:00" or "10:15:30.25": seconds from midnight, or nothing
// when the text is not such a time.
std::optional<double> parseTimeOfDay(std::string_view text);

// Times of day on a clock that starts again at midnight, counted on: a time more than 12
// hours before the one before is the next day's.
struct DayClock {
    long day = 0;  // from 0, of the last time counted
    double previous = -1;
    // Seconds from the first day's midnight.
    double count(double secondsOfDay);
    // The time as written, and " on day N" past the first day.
    std::string text(std::string_view written) const;
};

// A point as a file gives it, before the times are settled.
struct RawPoint {
    GeoPoint user;
    int line = 0, column = 0;   // where the point is written
    int timeLine = 0, timeColumn = 0;  // where its time is written; 0: at the point
    bool hasTime = false;
    bool hasAltitude = true;     // false: user.altFt is to be filled in from the points around
    double time = 0;             // seconds, on the file's own clock
    std::string timeText;        // as written, for messages
};

struct PointTiming {
    const char* point = "row";  // "row", "point", "fix": the word for one in messages
    double speedKt = 0;         // above 0: times from the ground distance at this speed
};

// The next line of a text from `at`, which moves past it, without its "\n" or "\r\n"; false
// at the end of the text.
bool nextLine(std::string_view content, size_t& at, std::string_view& line);

// Gives the points without an altitude one, linear in time between the points that have one
// and, before the first or after the last of those, its altitude; in time as timePoints
// counts it (with a speed, the ground distance). How many it filled: none when no point has
// an altitude, which leaves theirs as they are.
size_t fillAltitudes(std::vector<RawPoint>& points, const PointTiming& timing);

// Appends the points to path as steps with times from the first one: the file's own, or,
// with a speed, the ground distance at that speed (then a point where the one before is
// is left out with a warning). A point whose time does not come after the last one kept
// is left out with a warning. Three or more points that all have one time, a
// placeholder, are one error and no step.
void timePoints(const std::vector<RawPoint>& points, const PointTiming& timing, const std::string& file, FlightPath& path);

struct XmlDocument;
// A path file in XML (GPX, KML): the document read, then its points by `read`; the XML
// reader's fault is the file's error, and so is a document that leaves no point.
FlightPath readXmlPath(std::string_view content, const std::string& file,
                       const std::function<void(const XmlDocument& doc, FlightPath& path)>& read);

}  // namespace zp
