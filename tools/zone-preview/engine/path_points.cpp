#include "path_points.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "numbers.h"
#include "xml_reader.h"

namespace zp {

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int daysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// Exactly n digits at text[at...], as a number; -1 when they are not all digits.
int digits(std::string_view text, size_t at, size_t n) {
    if (at + n > text.size()) return -1;
    int value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<double> parseIsoTime(std::string_view t) {
    // YYYY-MM-DDTHH:MM:SS
    const int year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
    const int hour = digits(t, 11, 2), minute = digits(t, 14, 2), second = digits(t, 17, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 60)
        return std::nullopt;
    if (t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't' && t[10] != ' ') || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    if (day > daysInMonth(year, month)) return std::nullopt;
    size_t at = 19;
    double fraction = 0;
    if (at < t.size() && (t[at] == '.' || t[at] == ',')) {
        double scale = 0.1;
        size_t n = 0;
        for (++at; at < t.size() && t[at] >= '0' && t[at] <= '9'; ++at, ++n) {
            fraction += (t[at] - '0') * scale;
            scale /= 10;
        }
        if (n == 0) return std::nullopt;
    }
    int offsetMinutes = 0;
    if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
        ++at;
    } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
        const int sign = t[at] == '-' ? -1 : 1;
        const int oh = digits(t, at + 1, 2);
        if (oh < 0 || oh > 18) return std::nullopt;
        at += 3;
        int om = 0;
        if (at < t.size()) {
            const size_t m = t[at] == ':' ? at + 1 : at;
            om = digits(t, m, 2);
            if (om < 0 || om > 59) return std::nullopt;
            at = m + 2;
        }
        offsetMinutes = sign * (oh * 60 + om);
    }
    if (at != t.size()) return std::nullopt;
    const int64_t days = daysFromCivil(year, month, day);
    return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60) + fraction;
}

std::string isoTime(double seconds) {
    const int64_t ms = static_cast<int64_t>(std::llround(seconds * 1000));
    const int64_t s = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const int64_t fraction = ms - s * 1000;
    int64_t days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
    const int64_t rest = s - days * 86400;
    // civil_from_days
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2);
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d), static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    std::string out = text;
    if (fraction != 0) {
        std::snprintf(text, sizeof text, ".%03lld", static_cast<long long>(fraction));
        out += text;
    }
    return out + "Z";
}

std::optional<double> parseTimeOfDay(std::string_view t) {
    const size_t colon = t.find(':');
    if (colon != 1 && colon != 2) return std::nullopt;
    const int hour = digits(t, 0, colon), minute = digits(t, colon + 1, 2), second = digits(t, colon + 4, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || t[colon + 3] != ':') return std::nullopt;
    size_t at = colon + 6;
    double fraction = 0;
    if (at < t.size() && t[at] == '.') {
        const size_t point = at++;
        for (double scale = 0.1; at < t.size() && t[at] >= '0' && t[at] <= '9'; ++at, scale /= 10) fraction += (t[at] - '0') * scale;
        if (at == point + 1) return std::nullopt;
    }
    if (at != t.size()) return std::nullopt;
    return hour * 3600 + minute * 60 + second + fraction;
}

double DayClock::count(double secondsOfDay) {
    if (previous >= 0 && secondsOfDay + 43200 < previous) ++day;
    previous = secondsOfDay;
    return static_cast<double>(day) * 86400 + secondsOfDay;
}

std::string DayClock::text(std::string_view written) const {
    return std::string(written) + (day > 0 ? " on day " + std::to_string(day + 1) : std::string());
}

bool nextLine(std::string_view content, size_t& at, std::string_view& line) {
    if (at >= content.size()) return false;
    size_t end = content.find('\n', at);
    if (end == std::string_view::npos) end = content.size();
    line = content.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

size_t fillAltitudes(std::vector<RawPoint>& points, const PointTiming& timing) {
    std::vector<double> at(points.size());
    double along = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (timing.speedKt > 0 && i > 0) along += groundDistanceFt(points[i - 1].user, points[i].user);
        at[i] = timing.speedKt > 0 ? along : points[i].time;
    }
    const size_t none = points.size();
    size_t before = none, after = 0, filled = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (points[i].hasAltitude) {
            before = i;
            continue;
        }
        if (after <= i)
            for (after = i + 1; after < points.size() && !points[after].hasAltitude; ++after) {}
        if (before == none && after == none) return 0;
        double f = 0;
        if (before == none) f = 1;
        else if (after < none && at[after] > at[before]) f = std::clamp((at[i] - at[before]) / (at[after] - at[before]), 0.0, 1.0);
        if (!std::isfinite(f)) f = 0;
        const double from = before == none ? 0 : points[before].user.altFt, to = after == none ? 0 : points[after].user.altFt;
        const double between = from * (1 - f) + to * f;
        points[i].user.altFt = f == 0 ? from : f == 1 ? to : std::isfinite(between) ? between : from;
        points[i].hasAltitude = true;
        ++filled;
    }
    return filled;
}

void timePoints(const std::vector<RawPoint>& points, const PointTiming& timing, const std::string& file, FlightPath& path) {
    const auto warn = [&](SourcePos pos, std::string message) {
        path.diagnostics.push_back({file, pos, Severity::Warning, std::move(message), FindingKind::PointLeftOut});
    };
    const auto timeAt = [](const RawPoint& p) {
        return p.timeColumn ? SourcePos{p.timeLine ? p.timeLine : p.line, p.timeColumn} : SourcePos{p.line, p.column};
    };
    const std::string point = timing.point;
    if (timing.speedKt > 0) {
        const double feetPerSecond = timing.speedKt * kFeetPerInternationalNm / 3600.0;
        double t = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            if (i > 0) {
                const double feet = groundDistanceFt(path.steps.back().user, points[i].user);
                if (!(feet / feetPerSecond > 0)) {
                    warn({points[i].line, points[i].column}, "the " + point + " is where the " + point + " before is, so at " +
                                                          fixed(timing.speedKt, 1) + " kt it takes no time; it is left out");
                    continue;
                }
                t += feet / feetPerSecond;
            }
            path.steps.push_back({t, points[i].user, points[i].line});
        }
        return;
    }
    // Two at one time may be a repeated point; more are a placeholder.
    if (points.size() > 2 && std::all_of(points.begin(), points.end(), [&](const RawPoint& p) { return p.time == points[0].time; })) {
        const RawPoint& p = points.front();
        path.diagnostics.push_back({file, timeAt(p), Severity::Error,
                                    "all " + std::to_string(points.size()) + " " + point + "s have one time, " + p.timeText +
                                        ", which looks like a placeholder rather than when each was recorded: give --speed "
                                        "KNOTS to time them by their ground distance"});
        return;
    }
    double first = 0;
    const RawPoint* kept = nullptr;
    for (const RawPoint& p : points) {
        if (!kept) {
            first = p.time;
        } else if (!std::isfinite(p.time - first)) {
            path.diagnostics.push_back({file, timeAt(p), Severity::Error,
                                        "time " + p.timeText + " is too far from the first " + point + "'s to count in seconds"});
            continue;
        } else if (!(p.time > kept->time)) {
            warn(timeAt(p),
                 "time " + p.timeText + " does not come after the " + point + " at line " + std::to_string(kept->line) + " (" +
                     kept->timeText + "); the " + point + " is left out");
            continue;
        }
        kept = &p;
        path.steps.push_back({p.time - first, p.user, p.line});
    }
}

FlightPath readXmlPath(std::string_view content, const std::string& file,
                       const std::function<void(const XmlDocument& doc, FlightPath& path)>& read) {
    FlightPath path;
    path.pointName = "point";
    const XmlDocument doc = parseXml(content);
    if (!doc.ok) {
        path.diagnostics.push_back({file, doc.errorPos, Severity::Error, doc.error});
        return path;
    }
    read(doc, path);
    if (path.steps.empty() && countOf(path.diagnostics, Severity::Error) == 0)
        path.diagnostics.push_back({file, doc.root().pos, Severity::Error, "no point is left to make a path of"});
    sortByPosition(path.diagnostics);
    return path;
}

}  // namespace zp
