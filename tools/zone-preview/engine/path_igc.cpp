#include "path_igc.h"

#include <cmath>
#include <cstdio>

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

// Where the I record puts more digits of a fix's minutes: bytes first to last of each B
// record, counted from 1; first is 0 when it puts none.
struct Digits {
    size_t first = 0, last = 0;
};

struct Extensions {
    Digits lad, lod;  // of latitude and of longitude, after the three decimals of the fix
};

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The I record: "I", the number of extensions, then for each its first and last byte (two
// digits each; three past byte 99, as some recorders write them) and its three-letter code.
// An error's message and column when it cannot be read.
std::string readExtensions(std::string_view line, Extensions& out, int& column) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    column = 2;
    if (digitsAt(line, 1, 2) < 0) return "the I record begins with the number of extensions, two digits";
    const std::string form = "an extension is its first and last byte and a three-letter code, as in I023636LAD3737LOD";
    out = {};
    for (size_t at = 3; at < line.size();) {
        column = static_cast<int>(at) + 1;
        size_t end = at;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
        const size_t n = end - at, firstWidth = n == 6 ? 3 : 2;
        if (n < 4 || n > 6 || end + 3 > line.size() || !letter(line[end]) || !letter(line[end + 1]) || !letter(line[end + 2]))
            return "bad extension '" + std::string(line.substr(at, end + 3 - at)) + "' in the I record: " + form;
        const Digits bytes{static_cast<size_t>(digitsAt(line, at, firstWidth)),
                           static_cast<size_t>(digitsAt(line, at + firstWidth, n - firstWidth))};
        const std::string code(line.substr(end, 3));
        const std::string where =
            "the extension " + code + " at bytes " + std::to_string(bytes.first) + " to " + std::to_string(bytes.last);
        if (bytes.first < 36) return where + " is within the fix's own 35 bytes of the B record";
        if (bytes.last < bytes.first) return where + " ends before it begins";
        if (code == "LAD") out.lad = bytes;
        if (code == "LOD") out.lod = bytes;
        at = end + 3;
    }
    return {};
}

// The digits at those bytes as the fraction they add to a thousandth of a minute: "47" is
// 0.47. 0 when the record is too short to hold them; false when they are not all digits.
bool moreDigits(std::string_view line, const Digits& digits, double& fraction) {
    fraction = 0;
    if (digits.first == 0 || line.size() < digits.last) return true;
    double scale = 0.1;
    for (size_t i = digits.first - 1; i < digits.last; ++i, scale /= 10) {
        if (line[i] < '0' || line[i] > '9') return false;
        fraction += (line[i] - '0') * scale;
    }
    return true;
}

struct IgcReader {
    const std::string& file;
    FlightPath& path;
    Extensions extensions;
    int extensionsLine = 0;  // of the I record

    void error(int line, int column, std::string message) {
        path.diagnostics.push_back({file, {line, column}, Severity::Error, std::move(message)});
    }

    // A B record's place and altitude: false, with an error, when it cannot be read.
    bool place(std::string_view line, int lineNo, GeoPoint& user) {
        const long latD = digitsAt(line, 7, 2), latM = digitsAt(line, 9, 5);
        const long lonD = digitsAt(line, 15, 3), lonM = digitsAt(line, 18, 5);
        if (latD < 0 || latM < 0 || latM >= 60000 || (line[14] != 'N' && line[14] != 'S')) {
            error(lineNo, 8, "bad latitude '" + std::string(line.substr(7, 8)) + "': DDMMmmm and N or S");
            return false;
        }
        if (lonD < 0 || lonM < 0 || lonM >= 60000 || (line[23] != 'E' && line[23] != 'W')) {
            error(lineNo, 16, "bad longitude '" + std::string(line.substr(15, 9)) + "': DDDMMmmm and E or W");
            return false;
        }
        double more[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            const Digits& d = i == 0 ? extensions.lad : extensions.lod;
            if (!moreDigits(line, d, more[i])) {
                error(lineNo, static_cast<int>(d.first),
                      std::string("bad ") + (i == 0 ? "LAD" : "LOD") + " '" + std::string(line.substr(d.first - 1, d.last - d.first + 1)) +
                          "': more digits of the minutes of " + (i == 0 ? "latitude" : "longitude") + ", as the I record at line " +
                          std::to_string(extensionsLine) + " puts there");
                return false;
            }
        }
        if (line[24] != 'A' && line[24] != 'V') {
            error(lineNo, 25, "bad fix validity '" + std::string(1, line[24]) + "': A (3D) or V (2D or none)");
            return false;
        }
        long pressure = 0, gps = 0;
        if (!altitudeAt(line, 25, pressure)) {
            error(lineNo, 26, "bad pressure altitude '" + std::string(line.substr(25, 5)) + "'");
            return false;
        }
        if (!altitudeAt(line, 30, gps)) {
            error(lineNo, 31, "bad GPS altitude '" + std::string(line.substr(30, 5)) + "'");
            return false;
        }
        user.lat = (static_cast<double>(latD) + (static_cast<double>(latM) + more[0]) / 60000.0) * (line[14] == 'S' ? -1 : 1);
        user.lon = (static_cast<double>(lonD) + (static_cast<double>(lonM) + more[1]) / 60000.0) * (line[23] == 'W' ? -1 : 1);
        if (std::fabs(user.lat) > 90 || std::fabs(user.lon) > 180) {
            const bool lat = std::fabs(user.lat) > 90;
            error(lineNo, lat ? 8 : 16, lat ? "latitude is outside -90..90" : "longitude is outside -180..180");
            return false;
        }
        user.altFt = static_cast<double>(gps != 0 ? gps : pressure) / kMetresPerFoot;
        return true;
    }

    // A B record as a point: false, with an error, when it cannot be read.
    bool fix(std::string_view line, int lineNo, RawPoint& p) {
        if (line.size() < 35) {
            error(lineNo, static_cast<int>(line.size()) + 1,
                  "a B record has at least 35 characters (time, latitude, longitude, validity and two altitudes); this one has " +
                      std::to_string(line.size()));
            return false;
        }
        const long hh = digitsAt(line, 1, 2), mi = digitsAt(line, 3, 2), ss = digitsAt(line, 5, 2);
        if (hh < 0 || mi < 0 || ss < 0 || hh > 23 || mi > 59 || ss > 59) {
            error(lineNo, 2, "bad time '" + std::string(line.substr(1, 6)) + "': a B record begins with HHMMSS, UTC");
            return false;
        }
        if (!place(line, lineNo, p.user)) return false;
        p.line = lineNo;
        p.column = 1;
        p.timeColumn = 2;
        p.hasTime = true;
        p.time = static_cast<double>(hh * 3600 + mi * 60 + ss);
        p.timeText = std::string(line.substr(1, 2)) + ":" + std::string(line.substr(3, 2)) + ":" + std::string(line.substr(5, 2));
        return true;
    }

    // HFDTE: the day of the first fix, seconds since 1970 UTC; false, with an error, when it
    // cannot be read.
    bool date(std::string_view line, int lineNo, double& dayStart) {
        size_t d = 5;
        if (line.substr(d, 5) == "DATE:") d += 5;
        const long dd = digitsAt(line, d, 2), mm = digitsAt(line, d + 2, 2), yy = digitsAt(line, d + 4, 2);
        char iso[32];
        std::snprintf(iso, sizeof iso, "%04ld-%02ld-%02ldT00:00:00Z", yy < 80 ? 2000 + yy : 1900 + yy, mm, dd);
        const auto t = dd < 0 || mm < 0 || yy < 0 ? std::nullopt : parseIsoTime(iso);
        if (!t) {
            error(lineNo, static_cast<int>(d) + 1, "the HFDTE record's date is not DDMMYY: '" + std::string(line.substr(d)) + "'");
            return false;
        }
        dayStart = *t;
        return true;
    }

    // The fixes; haveDate when an HFDTE record gives their day, lineNo the number of lines.
    std::vector<RawPoint> read(std::string_view content, bool& haveDate, int& lineNo) {
        std::vector<RawPoint> points;
        double dayStart = 0;
        DayClock clock;
        size_t at = 0;
        std::string_view line;
        for (lineNo = 0; nextLine(content, at, line);) {
            ++lineNo;
            double day = 0;
            if (line.substr(0, 5) == "HFDTE") {
                if (!date(line, lineNo, day)) continue;
                if (!points.empty()) {
                    error(lineNo, 1, "an HFDTE record after the first fix: the date comes before the B records");
                    continue;
                }
                haveDate = true;
                dayStart = day;
                continue;
            }
            if (!line.empty() && line[0] == 'I') {
                int column = 1;
                const std::string fault = readExtensions(line, extensions, column);
                if (!fault.empty()) error(lineNo, column, fault);
                extensionsLine = lineNo;
                continue;
            }
            if (line.empty() || line[0] != 'B') continue;
            RawPoint p;
            if (!fix(line, lineNo, p)) continue;
            // Past midnight the clock starts again: a time more than 12 hours before the fix
            // above is the next day's.
            p.time = dayStart + clock.count(p.time);
            p.timeText = clock.text(p.timeText);
            points.push_back(std::move(p));
        }
        return points;
    }
};

}  // namespace

FlightPath parsePathIgc(std::string_view content, const std::string& file, const PathOptions& options) {
    FlightPath path;
    path.pointName = "fix";
    bool haveDate = false;
    int lines = 0;
    const std::vector<RawPoint> points = IgcReader{file, path, {}}.read(content, haveDate, lines);
    if (points.empty() && countOf(path.diagnostics, Severity::Error) == 0)
        path.diagnostics.push_back({file, {lines > 0 ? lines : 1, 1}, Severity::Error, "no B record (fix) in the file"});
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
