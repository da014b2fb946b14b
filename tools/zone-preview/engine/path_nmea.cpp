#include "path_nmea.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "numbers.h"
#include "path_points.h"

namespace zp {

namespace {

bool isAddressChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

struct Field {
    std::string_view text;
    int column;  // 1-based, in the line
};

// A fix as its sentences give it, before the day is settled.
struct Fix {
    double timeOfDay = 0;  // seconds from 00:00 UTC
    std::string timeText;  // "hh:mm:ss.ss"
    int line = 0, timeColumn = 0;
    double lat = 0, lon = 0;
    std::optional<double> altM;
    std::optional<double> day;  // 00:00 UTC of the RMC's date, seconds since 1970
};

struct NmeaReader {
    const std::string& file;
    FlightPath& path;
    std::vector<Fix> fixes{};
    size_t withoutFix = 0;  // sentences without a fix
    SourcePos firstWithoutFix{};

    void error(int line, int column, std::string message) {
        path.diagnostics.push_back({file, {line, column}, Severity::Error, std::move(message)});
    }
    void leftOut(int line, int column, std::string message) {
        path.diagnostics.push_back({file, {line, column}, Severity::Warning, std::move(message), FindingKind::BadSentence});
    }

    // hhmmss with an optional fraction.
    bool timeField(const Field& f, int line, Fix& fix) {
        const std::string_view t = f.text;
        bool digits = t.size() >= 6;
        for (size_t i = 0; i < 6 && digits; ++i) digits = t[i] >= '0' && t[i] <= '9';
        const auto seconds = digits ? parseDecimal(t.substr(4)) : std::nullopt;
        const int hh = digits ? (t[0] - '0') * 10 + (t[1] - '0') : -1, mm = digits ? (t[2] - '0') * 10 + (t[3] - '0') : -1;
        if (!seconds || (t.size() > 6 && t[6] != '.') || hh > 23 || mm > 59 || *seconds >= 60) {
            error(line, f.column, "bad time '" + std::string(t) + "': hhmmss or hhmmss.ss, UTC");
            return false;
        }
        fix.timeOfDay = hh * 3600 + mm * 60 + *seconds;
        fix.timeText = std::string(t.substr(0, 2)) + ":" + std::string(t.substr(2, 2)) + ":" + std::string(t.substr(4));
        fix.line = line;
        fix.timeColumn = f.column;
        return true;
    }

    // Degrees and minutes (ddmm.mmmm, dddmm.mmmm) and the hemisphere: false, with an error, when
    // they are not.
    bool angleFields(const Field& value, const Field& hemisphere, bool latitude, int line, double& degrees) {
        const std::string_view t = value.text;
        const size_t dot = std::min(t.find('.'), t.size());
        bool good = dot >= 3 && dot <= (latitude ? 4u : 5u);
        for (size_t i = 0; i < dot && good; ++i) good = t[i] >= '0' && t[i] <= '9';
        const auto minutes = good ? parseDecimal(t.substr(dot - 2)) : std::nullopt;
        const std::string_view sides = latitude ? "NS" : "EW";
        if (!minutes || *minutes >= 60 || hemisphere.text.size() != 1 || sides.find(hemisphere.text[0]) == std::string_view::npos) {
            error(line, value.column,
                  std::string(latitude ? "bad latitude '" : "bad longitude '") + std::string(t) + "," + std::string(hemisphere.text) +
                      (latitude ? "': ddmm.mmmm and N or S" : "': dddmm.mmmm and E or W"));
            return false;
        }
        double whole = 0;
        for (size_t i = 0; i + 2 < dot; ++i) whole = whole * 10 + (t[i] - '0');
        degrees = (whole + *minutes / 60.0) * (hemisphere.text[0] == sides[1] ? -1 : 1);
        if (std::fabs(degrees) > (latitude ? 90 : 180)) {
            error(line, value.column, latitude ? "latitude is outside -90..90" : "longitude is outside -180..180");
            return false;
        }
        return true;
    }

    void noFix(int line, int column) {
        if (withoutFix++ == 0) firstWithoutFix = {line, column};
    }

    void rmc(const std::vector<Field>& f, int line) {
        if (f.size() < 10)
            return error(line, 1, "an RMC sentence has at least 9 fields, to the date; this one has " + std::to_string(f.size() - 1));
        if (f[2].text != "A" && f[2].text != "V")
            return error(line, f[2].column, "bad status '" + std::string(f[2].text) + "': A (a fix) or V (none)");
        if (f[2].text == "V") return noFix(line, f[2].column);
        Fix fix;
        if (!timeField(f[1], line, fix) || !angleFields(f[3], f[4], true, line, fix.lat) || !angleFields(f[5], f[6], false, line, fix.lon))
            return;
        const std::string_view d = f[9].text;
        char iso[32];
        const bool digits = d.size() == 6 && d.find_first_not_of("0123456789") == std::string_view::npos;
        if (digits) {
            const int yy = (d[4] - '0') * 10 + (d[5] - '0');
            std::snprintf(iso, sizeof iso, "%04d-%.2s-%.2sT00:00:00Z", yy < 80 ? 2000 + yy : 1900 + yy, d.data() + 2, d.data());
        }
        fix.day = digits ? parseIsoTime(iso) : std::nullopt;
        if (!fix.day) return error(line, f[9].column, "bad date '" + std::string(d) + "': ddmmyy");
        add(std::move(fix));
    }

    void gga(const std::vector<Field>& f, int line) {
        if (f.size() < 11)
            return error(line, 1,
                         "a GGA sentence has at least 10 fields, to the altitude's unit; this one has " + std::to_string(f.size() - 1));
        const std::string_view quality = f[6].text;
        if (quality.size() != 1 || quality[0] < '0' || quality[0] > '9')
            return quality.empty() ? noFix(line, f[6].column)
                                   : error(line, f[6].column, "bad fix quality '" + std::string(quality) + "': a digit, 0 for no fix");
        if (quality[0] == '0') return noFix(line, f[6].column);
        Fix fix;
        if (!timeField(f[1], line, fix) || !angleFields(f[2], f[3], true, line, fix.lat) || !angleFields(f[4], f[5], false, line, fix.lon))
            return;
        if (!f[9].text.empty()) {
            fix.altM = parseDecimal(f[9].text);
            if (!fix.altM || f[10].text != "M")
                return error(line, f[9].column,
                             "bad altitude '" + std::string(f[9].text) + "," + std::string(f[10].text) + "': metres, then M");
        }
        add(std::move(fix));
    }

    // One fix per time: a sentence of the time just read adds what it gives to that fix.
    void add(Fix fix) {
        if (!fixes.empty() && fixes.back().timeOfDay == fix.timeOfDay) {
            Fix& same = fixes.back();
            if (!same.altM) same.altM = fix.altM;
            if (!same.day) same.day = fix.day;
            return;
        }
        fixes.push_back(std::move(fix));
    }

    void sentence(std::string_view line, size_t start, int lineNo);
    void finish(const PathOptions& options, int lastLine);
};

// The sentence at line[start] ('$') up to the next '$' or the line's end.
void NmeaReader::sentence(std::string_view line, size_t start, int lineNo) {
    const size_t next = std::min(line.find('$', start + 1), line.size());
    std::string_view s = line.substr(start, next - start);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    size_t a = 1;
    while (a < s.size() && isAddressChar(s[a])) ++a;
    const std::string_view address = s.substr(1, a - 1);
    const bool wanted = address.size() == 5 && (address.substr(2) == "RMC" || address.substr(2) == "GGA");
    if (!wanted || a >= s.size() || s[a] != ',') return;  // another sentence, or one cut inside its address
    const size_t star = s.rfind('*');
    const int column = static_cast<int>(start) + 1;
    if (star == std::string_view::npos || star + 3 != s.size() || hexValue(s[star + 1]) < 0 || hexValue(s[star + 2]) < 0)
        return leftOut(lineNo, column + static_cast<int>(s.size()),
                       "the " + std::string(address) +
                           " sentence is cut short: it does not end in its checksum ('*' and two hex "
                           "digits); it is left out");
    unsigned sum = 0;
    for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(s[i]);
    const unsigned written = static_cast<unsigned>(hexValue(s[star + 1]) * 16 + hexValue(s[star + 2]));
    if (sum != written) {
        char computed[8];
        std::snprintf(computed, sizeof computed, "*%02X", sum);
        return leftOut(lineNo, column + static_cast<int>(star),
                       "the " + std::string(address) + " sentence's checksum " + std::string(s.substr(star)) +
                           " is not that of its characters (" + computed + "): it was damaged; it is left out");
    }
    std::vector<Field> fields;
    for (size_t at = 1; at <= star;) {
        const size_t end = std::min(s.find(',', at), star);
        fields.push_back({s.substr(at, end - at), column + static_cast<int>(at)});
        at = end + 1;
    }
    if (address.substr(2) == "RMC")
        rmc(fields, lineNo);
    else
        gga(fields, lineNo);
}

// The fixes' days settled and their points timed.
void NmeaReader::finish(const PathOptions& options, int lastLine) {
    if (withoutFix > 0)
        path.diagnostics.push_back({file, firstWithoutFix, Severity::Warning,
                                    withoutFix == 1 ? "1 sentence (RMC status V, GGA quality 0) gives no fix; it is left out"
                                                    : std::to_string(withoutFix) +
                                                          " sentences (RMC status V, GGA quality 0) give no fix, from this one on; "
                                                          "they are left out",
                                    FindingKind::NoFix});
    if (fixes.empty()) {
        if (countOf(path.diagnostics, Severity::Error) == 0)
            error(lastLine > 0 ? lastLine : 1, 1,
                  withoutFix > 0 ? "no RMC or GGA sentence in the file gives a fix" : "no RMC or GGA sentence (fix) in the file");
        return;
    }
    std::optional<double> day;
    for (const Fix& f : fixes)
        if (!day) day = f.day;
    const bool dated = day.has_value();
    std::vector<RawPoint> points;
    size_t withoutAlt = 0;
    const Fix* firstWithoutAlt = nullptr;
    long later = 0;  // days after the last date given
    double previous = -1;
    for (const Fix& f : fixes) {
        if (f.day && *f.day != *day)
            day = f.day, later = 0;
        else if (previous >= 0 && f.timeOfDay + 43200 < previous)
            ++later;
        previous = f.timeOfDay;
        RawPoint p;
        p.line = f.line;
        p.column = 1;
        p.timeColumn = f.timeColumn;
        p.user = {f.lat, f.lon, f.altM.value_or(0) / kMetresPerFoot};
        if (!f.altM && withoutAlt++ == 0) firstWithoutAlt = &f;
        p.hasTime = true;
        p.time = day.value_or(0) + static_cast<double>(later) * 86400 + f.timeOfDay;
        p.timeText = f.timeText + (dated       ? " on " + isoTime(p.time).substr(0, 10)
                                   : later > 0 ? " on day " + std::to_string(later + 1)
                                               : "");
        if (!std::isfinite(p.user.altFt)) {
            error(f.line, f.timeColumn, "the altitude is too large to count in feet");
            continue;
        }
        points.push_back(std::move(p));
    }
    if (withoutAlt > 0)
        path.diagnostics.push_back({file,
                                    {firstWithoutAlt->line, 1},
                                    Severity::Warning,
                                    std::to_string(withoutAlt) + (withoutAlt == 1 ? " fix" : " fixes") + " of " +
                                        std::to_string(fixes.size()) +
                                        (withoutAlt == 1 ? " has no altitude (no GGA sentence gives one); it is"
                                                         : " have no altitude (no GGA sentence gives one), from this one on; they are") +
                                        " taken at 0 ft",
                                    FindingKind::NoElevation});
    if (!dated)
        path.diagnostics.push_back({file,
                                    {fixes.front().line, 1},
                                    Severity::Note,
                                    "no RMC sentence gives the day; the times are counted from the first fix all the same",
                                    FindingKind::NoDate});
    else if (options.speedKt <= 0 && !points.empty())
        path.startUtc = isoTime(points.front().time);
    if (options.speedKt > 0)
        path.diagnostics.push_back(
            {file,
             {fixes.front().line, 1},
             Severity::Warning,
             "the fixes' own times are not used: --speed " + fixed(options.speedKt, 1) + " kt times them by their ground distance",
             FindingKind::TimesNotUsed});
    timePoints(points, {"fix", options.speedKt}, file, path);
}

}  // namespace

FlightPath parsePathNmea(std::string_view content, const std::string& file, const PathOptions& options) {
    FlightPath path;
    path.pointName = "fix";
    NmeaReader reader{file, path};
    int lineNo = 0;
    size_t at = 0;
    std::string_view line;
    while (nextLine(content, at, line)) {
        ++lineNo;
        for (size_t dollar = line.find('$'); dollar != std::string_view::npos; dollar = line.find('$', dollar + 1))
            reader.sentence(line, dollar, lineNo);
    }
    reader.finish(options, lineNo);
    sortByPosition(path.diagnostics);
    return path;
}

bool isNmea(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '$') return false;
    size_t end = first + 1;
    while (end < text.size() && isAddressChar(text[end])) ++end;
    return end - first >= 3 && end < text.size() && text[end] == ',';
}

}  // namespace zp
