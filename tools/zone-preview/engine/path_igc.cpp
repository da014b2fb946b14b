#include "path_igc.h"

#include <cmath>

#include "numbers.h"
#include "path_points.h"

namespace zp {

namespace {

// The digits of line[at, at + n) as a number; -1 when they are not all digits.
long digitsAt(std::string_view line, size_t at, size_t n) {
    long value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (i >= line.size() || line[i] < '0' || line[i] > '9') return -1;
        value = value * 10 + (line[i] - '0');
    }
    return value;
}

// An altitude of five characters, digits with an optional leading '-'.
bool altitudeAt(std::string_view line, size_t at, long& metres) {
    const bool negative = line[at] == '-';
    const long v = digitsAt(line, at + (negative ? 1 : 0), negative ? 4 : 5);
    if (v < 0) return false;
    metres = negative ? -v : v;
    return true;
}

}  // namespace

FlightPath parsePathIgc(std::string_view content, const std::string& file, const PathOptions& options) {
    FlightPath path;
    path.pointName = "fix";
    const auto error = [&](int line, int column, std::string message) {
        path.diagnostics.push_back({file, {line, column}, Severity::Error, std::move(message)});
    };
    std::vector<RawPoint> points;
    bool haveDate = false;
    double dayStart = 0;  // the HFDTE day, seconds since 1970 UTC
    long day = 0, previousTod = -1;
    int lineNo = 0;
    size_t at = 0;
    std::string_view line;
    while (nextLine(content, at, line)) {
        ++lineNo;
        if (line.substr(0, 5) == "HFDTE") {
            size_t d = 5;
            if (line.substr(d, 5) == "DATE:") d += 5;
            const long dd = digitsAt(line, d, 2), mm = digitsAt(line, d + 2, 2), yy = digitsAt(line, d + 4, 2);
            char iso[32];
            std::snprintf(iso, sizeof iso, "%04ld-%02ld-%02ldT00:00:00Z", yy < 80 ? 2000 + yy : 1900 + yy, mm, dd);
            const auto t = dd < 0 || mm < 0 || yy < 0 ? std::nullopt : parseIsoTime(iso);
            if (!t) {
                error(lineNo, static_cast<int>(d) + 1, "the HFDTE record's date is not DDMMYY: '" + std::string(line.substr(d)) + "'");
                continue;
            }
            if (!points.empty()) {
                error(lineNo, 1, "an HFDTE record after the first fix: the date comes before the B records");
                continue;
            }
            haveDate = true;
            dayStart = *t;
            continue;
        }
        if (line.empty() || line[0] != 'B') continue;
        if (line.size() < 35) {
            error(lineNo, static_cast<int>(line.size()) + 1,
                  "a B record has at least 35 characters (time, latitude, longitude, validity and two altitudes); this one has " +
                      std::to_string(line.size()));
            continue;
        }
        const long hh = digitsAt(line, 1, 2), mi = digitsAt(line, 3, 2), ss = digitsAt(line, 5, 2);
        if (hh < 0 || mi < 0 || ss < 0 || hh > 23 || mi > 59 || ss > 59) {
            error(lineNo, 2, "bad time '" + std::string(line.substr(1, 6)) + "': a B record begins with HHMMSS, UTC");
            continue;
        }
        const long latD = digitsAt(line, 7, 2), latM = digitsAt(line, 9, 5);
        const long lonD = digitsAt(line, 15, 3), lonM = digitsAt(line, 18, 5);
        if (latD < 0 || latM < 0 || latM >= 60000 || (line[14] != 'N' && line[14] != 'S')) {
            error(lineNo, 8, "bad latitude '" + std::string(line.substr(7, 8)) + "': DDMMmmm and N or S");
            continue;
        }
        if (lonD < 0 || lonM < 0 || lonM >= 60000 || (line[23] != 'E' && line[23] != 'W')) {
            error(lineNo, 16, "bad longitude '" + std::string(line.substr(15, 9)) + "': DDDMMmmm and E or W");
            continue;
        }
        if (line[24] != 'A' && line[24] != 'V') {
            error(lineNo, 25, "bad fix validity '" + std::string(1, line[24]) + "': A (3D) or V (2D or none)");
            continue;
        }
        long pressure = 0, gps = 0;
        if (!altitudeAt(line, 25, pressure)) {
            error(lineNo, 26, "bad pressure altitude '" + std::string(line.substr(25, 5)) + "'");
            continue;
        }
        if (!altitudeAt(line, 30, gps)) {
            error(lineNo, 31, "bad GPS altitude '" + std::string(line.substr(30, 5)) + "'");
            continue;
        }
        RawPoint p;
        p.line = lineNo;
        p.column = 1;
        p.timeColumn = 2;
        p.user.lat = (static_cast<double>(latD) + static_cast<double>(latM) / 60000.0) * (line[14] == 'S' ? -1 : 1);
        p.user.lon = (static_cast<double>(lonD) + static_cast<double>(lonM) / 60000.0) * (line[23] == 'W' ? -1 : 1);
        if (std::fabs(p.user.lat) > 90 || std::fabs(p.user.lon) > 180) {
            const bool lat = std::fabs(p.user.lat) > 90;
            error(lineNo, lat ? 8 : 16, lat ? "latitude is outside -90..90" : "longitude is outside -180..180");
            continue;
        }
        p.user.altFt = static_cast<double>(gps != 0 ? gps : pressure) / kMetresPerFoot;
        // Past midnight the clock starts again: a time more than 12 hours before the fix
        // above is the next day's.
        const long tod = hh * 3600 + mi * 60 + ss;
        if (previousTod >= 0 && tod + 43200 < previousTod) ++day;
        previousTod = tod;
        p.hasTime = true;
        p.time = dayStart + static_cast<double>(day * 86400 + tod);
        p.timeText = std::string(line.substr(1, 2)) + ":" + std::string(line.substr(3, 2)) + ":" + std::string(line.substr(5, 2));
        if (day > 0) p.timeText += " on day " + std::to_string(day + 1);
        points.push_back(std::move(p));
    }
    if (points.empty() && countOf(path.diagnostics, Severity::Error) == 0)
        error(lineNo > 0 ? lineNo : 1, 1, "no B record (fix) in the file");
    if (!points.empty() && !haveDate)
        path.diagnostics.push_back({file, {points.front().line, 1}, Severity::Note,
                                    "no HFDTE record gives the day; the times are counted from the first fix all the same",
                                    FindingKind::NoDate});
    if (!points.empty() && haveDate) path.startUtc = isoTime(points.front().time);
    if (!points.empty() && options.speedKt > 0)
        path.diagnostics.push_back({file, {points.front().line, 1}, Severity::Warning,
                                    "the fixes' own times are not used: --speed " + fixed(options.speedKt, 1) +
                                        " kt times them by their ground distance",
                                    FindingKind::TimesNotUsed});
    timePoints(points, {"fix", options.speedKt}, file, path);
    sortByPosition(path.diagnostics);
    return path;
}

}  // namespace zp
