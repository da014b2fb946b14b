#include "path_csv.h"

#include <algorithm>
#include <cmath>

#include "diagnostic.h"
#include "numbers.h"
#include "path_points.h"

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

// Each quantity, by the names its column may have: the first name is the usual one.
enum Quantity { kTime, kLat, kLon, kAlt, kQuantities };
const char* const kNames[kQuantities][2] = {{"time_s", "time"}, {"lat", nullptr}, {"lon", nullptr}, {"alt_ft", "alt_m"}};

// Why a header lacks the columns it needs, in the words of what its line looks like.
std::string missingColumnsMessage(std::string_view line, const std::vector<Field>& fields, const std::string& missing,
                                  bool timeAlone) {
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
    else if (timeAlone)
        message += "; without times, give --speed KNOTS to time the rows by their ground distance";
    return message;
}

struct CsvReader {
    const std::string& file;
    const PathOptions& options;
    FlightPath path;
    int columnOf[kQuantities] = {-1, -1, -1, -1};
    int nameOf[kQuantities] = {0, 0, 0, 0};
    ClockColumn clockColumn;
    std::vector<RawPoint> points;

    void error(int line, int column, std::string message) {
        path.diagnostics.push_back({file, {line, column}, Severity::Error, std::move(message)});
    }
    std::string columnName(int q) const { return kNames[q][nameOf[q]]; }
    bool timed() const { return options.speedKt > 0; }

    // The header's columns; false when a row cannot be read without one it lacks.
    bool readHeader(std::string_view line, const std::vector<Field>& fields, int lineNo) {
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
            if (columnOf[q] < 0 && !(q == kTime && timed())) missing += std::string(missing.empty() ? "'" : ", '") + kNames[q][0] + "'";
        if (!missing.empty()) {
            const bool timeAlone = columnOf[kTime] < 0 && columnOf[kLat] >= 0 && columnOf[kLon] >= 0 && columnOf[kAlt] >= 0;
            error(lineNo, 1, missingColumnsMessage(line, fields, missing, timeAlone));
            return false;
        }
        if (timed() && columnOf[kTime] >= 0)
            path.diagnostics.push_back({file, {lineNo, fields[static_cast<size_t>(columnOf[kTime])].column}, Severity::Warning,
                                        "the column '" + columnName(kTime) + "' is not used: --speed " + fixed(options.speedKt, 1) +
                                            " kt times the rows by their ground distance",
                                        FindingKind::TimesNotUsed});
        if (timed()) columnOf[kTime] = -1;
        return true;
    }

    // One field's value into values[q], the time's text kept on the point; false with its error.
    bool readValue(int q, const Field& f, int lineNo, double* values, RawPoint& point) {
        if (f.text.empty()) {
            error(lineNo, f.column, "empty " + columnName(q));
            return false;
        }
        bool good = true;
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
        return good;
    }

    // The place in range of the earth and of feet; false with its errors.
    bool placeHolds(const RawPoint& point, const std::vector<Field>& fields, int lineNo) {
        const auto columnAt = [&](int q) { return fields[static_cast<size_t>(columnOf[q])].column; };
        bool good = true;
        if (!std::isfinite(point.user.altFt)) {
            error(lineNo, columnAt(kAlt), "the altitude is too large to count in feet");
            good = false;
        }
        if (point.user.lat < -90 || point.user.lat > 90) {
            error(lineNo, columnAt(kLat), "latitude is outside -90..90");
            good = false;
        }
        if (point.user.lon < -180 || point.user.lon > 180) {
            error(lineNo, columnAt(kLon), "longitude is outside -180..180");
            good = false;
        }
        return good;
    }

    void readRow(std::string_view line, const std::vector<Field>& fields, int lineNo) {
        RawPoint point;
        point.line = lineNo;
        point.column = 1;
        double values[kQuantities] = {0, 0, 0, 0};
        bool good = true;
        for (int q = 0; q < kQuantities && good; ++q) {
            if (columnOf[q] < 0) continue;
            const size_t index = static_cast<size_t>(columnOf[q]);
            if (index >= fields.size()) {
                error(lineNo, static_cast<int>(line.size()) + 1, "the row has " + std::to_string(fields.size()) + " fields, so no " + columnName(q));
                return;
            }
            good = readValue(q, fields[index], lineNo, values, point) && good;
        }
        if (!good) return;
        point.user = {values[kLat], values[kLon], nameOf[kAlt] == 1 ? values[kAlt] / kMetresPerFoot : values[kAlt]};
        if (!placeHolds(point, fields, lineNo)) return;
        // Past midnight a clock starts again: a time more than 12 hours before the row above
        // is the next day's.
        if (point.hasTime && clockColumn.form == ClockColumn::TimesOfDay) {
            point.time = clockColumn.clock.count(point.time);
            point.timeText = clockColumn.clock.text(point.timeText);
        }
        points.push_back(std::move(point));
    }

    void finish(bool haveHeader, int lineNo) {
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
    }
};

}  // namespace

FlightPath parsePathCsv(std::string_view content, const std::string& file, const PathOptions& options) {
    CsvReader reader{file, options, {}, {-1, -1, -1, -1}, {0, 0, 0, 0}, {}, {}};
    // A spreadsheet may begin its CSV with a byte-order mark.
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    bool haveHeader = false;
    int lineNo = 0;
    size_t at = 0;
    std::string_view line;
    while (nextLine(content, at, line)) {
        ++lineNo;
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        const std::vector<Field> fields = splitCsvLine(line);
        if (haveHeader) {
            reader.readRow(line, fields, lineNo);
            continue;
        }
        haveHeader = true;
        if (!reader.readHeader(line, fields, lineNo)) break;  // no row can be read without the columns
    }
    reader.finish(haveHeader, lineNo);
    return std::move(reader.path);
}

}  // namespace zp
