#include "flight_path.h"

#include <algorithm>
#include <cmath>

#include "diagnostic.h"
#include "numbers.h"
#include "path_formats.h"
#include "path_points.h"
#include "read_file.h"

namespace zp {

namespace {

struct Field {
    std::string_view text;
    int column;
};

std::vector<Field> splitCsvLine(std::string_view line) {
    std::vector<Field> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = line.find(',', start);
        const size_t end = comma == std::string_view::npos ? line.size() : comma;
        size_t a = start, b = end;
        while (a < b && (line[a] == ' ' || line[a] == '\t')) ++a;
        while (b > a && (line[b - 1] == ' ' || line[b - 1] == '\t')) --b;
        fields.push_back({line.substr(a, b - a), static_cast<int>(a) + 1});
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}

// The column 'time': ISO 8601 date-times, or times of day, as its first time is.
struct ClockColumn {
    enum Form { Unknown, DateTimes, TimesOfDay } form = Unknown;
    int firstLine = 0, firstColumn = 0;
    DayClock clock;

    // The time's seconds, of the day for a time of day; an error's message when it is neither
    // or not of the column's form.
    std::string read(std::string_view text, int line, int column, double& seconds) {
        const auto iso = parseIsoTime(text);
        const auto ofDay = iso ? std::nullopt : parseTimeOfDay(text);
        if (!iso && !ofDay)
            return "bad time '" + std::string(text) +
                   "': the column 'time' holds ISO 8601 date-times such as 2024-06-01T10:15:30Z or 2024-06-01T12:15:30+02:00, or "
                   "times of day such as 10:15:30";
        const Form found = iso ? DateTimes : TimesOfDay;
        if (form != Unknown && found != form)
            return "time '" + std::string(text) + "' is " + (iso ? "a date-time" : "a time of day") + ", but the first row's (line " +
                   std::to_string(firstLine) + ") is " + (iso ? "a time of day" : "a date-time") +
                   ": the column 'time' holds one or the other";
        if (form == Unknown) {
            form = found;
            firstLine = line;
            firstColumn = column;
        }
        seconds = iso ? *iso : *ofDay;
        return {};
    }
};

}  // namespace

FlightPath parsePathCsv(std::string_view content, const std::string& file, const PathOptions& options) {
    // Each quantity, by the names its column may have: the first name is the usual one.
    enum { kTime, kLat, kLon, kAlt, kQuantities };
    static const char* const kNames[kQuantities][2] = {{"time_s", "time"}, {"lat", nullptr}, {"lon", nullptr}, {"alt_ft", "alt_m"}};
    int columnOf[kQuantities] = {-1, -1, -1, -1};
    int nameOf[kQuantities] = {0, 0, 0, 0};
    bool haveHeader = false;
    FlightPath path;
    const auto error = [&](int line, int column, std::string message) {
        path.diagnostics.push_back({file, {line, column}, Severity::Error, std::move(message)});
    };
    const auto columnName = [&](int q) { return std::string(kNames[q][nameOf[q]]); };
    // A spreadsheet may begin its CSV with a byte-order mark.
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    const bool timed = options.speedKt > 0;
    std::vector<RawPoint> points;
    ClockColumn clockColumn;
    int lineNo = 0;
    size_t at = 0;
    std::string_view line;
    while (nextLine(content, at, line)) {
        ++lineNo;
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        const std::vector<Field> fields = splitCsvLine(line);
        if (!haveHeader) {
            haveHeader = true;
            for (size_t i = 0; i < fields.size(); ++i)
                for (int q = 0; q < kQuantities; ++q)
                    for (int n = 0; n < 2; ++n)
                        if (kNames[q][n] && fields[i].text == kNames[q][n]) {
                            if (columnOf[q] >= 0)
                                error(lineNo, fields[i].column,
                                      nameOf[q] == n ? "column '" + columnName(q) + "' named twice"
                                                     : "columns '" + columnName(q) + "' and '" + kNames[q][n] + "' both; give one");
                            columnOf[q] = static_cast<int>(i);
                            nameOf[q] = n;
                        }
            std::string missing;
            for (int q = 0; q < kQuantities; ++q)
                if (columnOf[q] < 0 && !(q == kTime && timed))
                    missing += std::string(missing.empty() ? "'" : ", '") + kNames[q][0] + "'";
            if (!missing.empty()) {
                std::string message = "the header has no column " + missing +
                                      " (it needs lat, lon, alt_ft or alt_m, and time_s or time unless --speed times the rows)";
                const bool noComma = line.find(',') == std::string_view::npos;
                const bool quoted = std::any_of(fields.begin(), fields.end(), [](const Field& f) {
                    return f.text.size() >= 2 && f.text.front() == '"' && f.text.back() == '"';
                });
                if (noComma && line.find(';') != std::string_view::npos)
                    message += "; its fields are separated by ';', but the path is read with ',' between fields and '.' "
                               "as the decimal point: save the CSV with ',' as the separator";
                else if (noComma && line.find('\t') != std::string_view::npos)
                    message += "; its fields are separated by tabs, but the path is read with ',' between fields: save the "
                               "CSV with ',' as the separator";
                else if (quoted)
                    message += "; its names are in double quotes, which the path does not take: save the CSV without quotes "
                               "around fields";
                else if (columnOf[kTime] < 0 && columnOf[kLat] >= 0 && columnOf[kLon] >= 0 && columnOf[kAlt] >= 0)
                    message += "; without times, give --speed KNOTS to time the rows by their ground distance";
                error(lineNo, 1, message);
                break;  // no row can be read without the columns
            }
            if (timed && columnOf[kTime] >= 0)
                path.diagnostics.push_back({file, {lineNo, fields[static_cast<size_t>(columnOf[kTime])].column}, Severity::Warning,
                                            "the column '" + columnName(kTime) + "' is not used: --speed " + fixed(options.speedKt, 1) +
                                                " kt times the rows by their ground distance",
                                            FindingKind::TimesNotUsed});
            if (timed) columnOf[kTime] = -1;
            continue;
        }
        RawPoint point;
        point.line = lineNo;
        point.column = 1;
        double values[kQuantities] = {0, 0, 0, 0};
        bool good = true;
        for (int q = 0; q < kQuantities && good; ++q) {
            if (columnOf[q] < 0) continue;
            const size_t index = static_cast<size_t>(columnOf[q]);
            if (index >= fields.size()) {
                error(lineNo, static_cast<int>(line.size()) + 1,
                      "the row has " + std::to_string(fields.size()) + " fields, so no " + columnName(q));
                good = false;
                break;
            }
            const Field& f = fields[index];
            if (f.text.empty()) {
                error(lineNo, f.column, "empty " + columnName(q));
                good = false;
                continue;
            }
            if (q == kTime && nameOf[q] == 1) {
                const std::string fault = clockColumn.read(f.text, lineNo, f.column, values[q]);
                if (!fault.empty()) {
                    error(lineNo, f.column, fault);
                    good = false;
                }
            } else {
                const auto value = parseDecimal(f.text);
                if (!value) {
                    error(lineNo, f.column, "bad number '" + std::string(f.text) + "' for " + columnName(q));
                    good = false;
                }
                values[q] = value.value_or(0);
            }
            if (q == kTime) {
                point.hasTime = true;
                point.time = values[q];
                point.timeText = f.text;
                point.timeColumn = f.column;
            }
        }
        if (!good) continue;
        point.user = {values[kLat], values[kLon], nameOf[kAlt] == 1 ? values[kAlt] / kMetresPerFoot : values[kAlt]};
        if (!std::isfinite(point.user.altFt)) {
            error(lineNo, fields[static_cast<size_t>(columnOf[kAlt])].column, "the altitude is too large to count in feet");
            good = false;
        }
        if (point.user.lat < -90 || point.user.lat > 90) {
            error(lineNo, fields[static_cast<size_t>(columnOf[kLat])].column, "latitude is outside -90..90");
            good = false;
        }
        if (point.user.lon < -180 || point.user.lon > 180) {
            error(lineNo, fields[static_cast<size_t>(columnOf[kLon])].column, "longitude is outside -180..180");
            good = false;
        }
        if (!good) continue;
        // Past midnight a clock starts again: a time more than 12 hours before the row above
        // is the next day's.
        if (point.hasTime && clockColumn.form == ClockColumn::TimesOfDay) {
            point.time = clockColumn.clock.count(point.time);
            point.timeText = clockColumn.clock.text(point.timeText);
        }
        points.push_back(std::move(point));
    }
    if (!haveHeader) error(lineNo > 0 ? lineNo : 1, 1, "no header line (time_s,lat,lon,alt_ft)");
    else if (points.empty() && countOf(path.diagnostics, Severity::Error) == 0) error(lineNo, 1, "no rows after the header");
    if (!points.empty() && points.front().hasTime && columnOf[kTime] >= 0 && clockColumn.form == ClockColumn::DateTimes)
        path.startUtc = isoTime(points.front().time);
    if (!points.empty() && columnOf[kTime] >= 0 && clockColumn.form == ClockColumn::TimesOfDay)
        path.diagnostics.push_back({file, {clockColumn.firstLine, clockColumn.firstColumn}, Severity::Note,
                                    "the column 'time' holds times of day, which give no day; the times are counted from the first "
                                    "row all the same",
                                    FindingKind::NoDate});
    timePoints(points, {"row", options.speedKt}, file, path);
    sortByPosition(path.diagnostics);
    return path;
}

const PathFormat& pathFormatOf(std::string_view content) {
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    const std::span<const PathFormat> formats = pathFormats();
    for (const PathFormat& f : formats)
        if (f.tells(content)) return f;
    for (const PathFormat& f : formats)
        if (f.takes && f.takes(content)) return f;
    return formats.back();
}

FlightPath parsePath(std::string_view content, const std::string& file, const PathOptions& options) {
    const PathFormat& format = pathFormatOf(content);
    FlightPath path = format.read(content, file, options);
    // A name that promises another format than the content has: say which one was read.
    const PathFormat* named = pathFormatNamed(file);
    if (named && named != &format && !path.diagnostics.empty())
        path.diagnostics.insert(path.diagnostics.begin(),
                                {file, {}, Severity::Note,
                                 "the file is named as " + std::string(named->name) + " but was read as " + std::string(format.name) +
                                     ", which its content looks like" + (format.toldBy.empty() ? "" : " (" + std::string(format.toldBy) + ")"),
                                 FindingKind::FormatNotNamed});
    return path;
}

FlightPath readPath(const std::string& filePath, const PathOptions& options) {
    std::string content, error;
    if (!readWholeFile(filePath, 512u << 20, content, error)) {
        FlightPath path;
        path.diagnostics.push_back({filePath, {}, Severity::Error, error});
        return path;
    }
    return parsePath(content, filePath, options);
}

namespace {

// A path of no step, refused for its command line's fault.
FlightPath refusedPath(const std::string& message) {
    FlightPath path;
    path.diagnostics.push_back({"command line", {}, Severity::Error, message});
    return path;
}

}  // namespace

FlightPath straightPass(const GeoPoint& from, const GeoPoint& to, double speedKt, double stepS, size_t maxSteps) {
    const auto refused = refusedPath;
    if (!(speedKt > 0)) return refused("--speed must be above 0 knots");
    if (!(stepS > 0)) return refused("--step must be above 0 seconds");
    const double groundFt = groundDistanceFt(from, to);
    const double durationS = groundFt / (speedKt * kFeetPerInternationalNm / 3600.0);
    const double whole = std::floor(durationS / stepS + 1e-9);
    if (whole + 2 > static_cast<double>(maxSteps))
        return refused("the pass takes " + fixed(durationS, 1) + " s, more than " + std::to_string(maxSteps) + " steps of " +
                       fixed(stepS, 3) + " s");
    FlightPath path;
    const size_t count = static_cast<size_t>(whole);
    for (size_t i = 0; i <= count; ++i) {
        const double t = static_cast<double>(i) * stepS;
        path.steps.push_back({t, interpolate(from, to, durationS > 0 ? std::min(1.0, t / durationS) : 1.0)});
    }
    if (path.steps.back().timeS < durationS - 1e-9) path.steps.push_back({durationS, to});
    return path;
}

FlightPath hover(const GeoPoint& at, double durationS, double stepS, size_t maxSteps) {
    if (!(durationS > 0)) return refusedPath("--duration must be above 0 seconds");
    if (!(stepS > 0)) return refusedPath("--step must be above 0 seconds");
    const double whole = std::floor(durationS / stepS + 1e-9);
    if (whole + 2 > static_cast<double>(maxSteps))
        return refusedPath("--duration " + fixed(durationS, 1) + " s is more than " + std::to_string(maxSteps) + " steps of " +
                           fixed(stepS, 3) + " s");
    FlightPath path;
    for (size_t i = 0; i <= static_cast<size_t>(whole); ++i) path.steps.push_back({static_cast<double>(i) * stepS, at});
    if (path.steps.back().timeS < durationS - 1e-9) path.steps.push_back({durationS, at});
    return path;
}

}  // namespace zp
