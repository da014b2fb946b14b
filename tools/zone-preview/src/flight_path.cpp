#include "flight_path.h"

#include <algorithm>
#include <cmath>

#include "diagnostic.h"
#include "numbers.h"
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

}  // namespace

FlightPath parsePathCsv(std::string_view content, const std::string& file) {
    static const char* const kColumns[] = {"time_s", "lat", "lon", "alt_ft"};
    int columnOf[4] = {-1, -1, -1, -1};
    bool haveHeader = false;
    FlightPath path;
    const auto error = [&](int line, int column, std::string message) {
        path.diagnostics.push_back({file, {line, column}, Severity::Error, std::move(message)});
    };
    // A spreadsheet may begin its CSV with a byte-order mark.
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    double lastTime = 0;
    bool haveLastTime = false;
    int lineNo = 0;
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find('\n', at);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(at, end - at);
        at = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        const std::vector<Field> fields = splitCsvLine(line);
        if (!haveHeader) {
            haveHeader = true;
            for (size_t i = 0; i < fields.size(); ++i)
                for (int c = 0; c < 4; ++c)
                    if (fields[i].text == kColumns[c]) {
                        if (columnOf[c] >= 0)
                            error(lineNo, fields[i].column, std::string("column '") + kColumns[c] + "' named twice");
                        columnOf[c] = static_cast<int>(i);
                    }
            std::string missing;
            for (int c = 0; c < 4; ++c)
                if (columnOf[c] < 0) missing += std::string(missing.empty() ? "'" : ", '") + kColumns[c] + "'";
            if (!missing.empty()) {
                std::string message = "the header has no column " + missing + " (it needs time_s, lat, lon, alt_ft)";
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
                error(lineNo, 1, message);
                break;  // no row can be read without the columns
            }
            continue;
        }
        PathStep step;
        step.line = lineNo;
        double* targets[4] = {&step.timeS, &step.user.lat, &step.user.lon, &step.user.altFt};
        bool good = true;
        for (int c = 0; c < 4 && good; ++c) {
            const size_t index = static_cast<size_t>(columnOf[c]);
            if (index >= fields.size()) {
                error(lineNo, static_cast<int>(line.size()) + 1,
                      "the row has " + std::to_string(fields.size()) + " fields, so no " + kColumns[c]);
                good = false;
                break;
            }
            const auto value = parseDecimal(fields[index].text);
            if (!value) {
                error(lineNo, fields[index].column,
                      fields[index].text.empty() ? std::string("empty ") + kColumns[c]
                                                 : "bad number '" + std::string(fields[index].text) + "' for " + kColumns[c]);
                good = false;
            } else {
                *targets[c] = *value;
            }
        }
        if (!good) continue;
        if (step.user.lat < -90 || step.user.lat > 90) {
            error(lineNo, fields[static_cast<size_t>(columnOf[1])].column, "latitude is outside -90..90");
            good = false;
        }
        if (step.user.lon < -180 || step.user.lon > 180) {
            error(lineNo, fields[static_cast<size_t>(columnOf[2])].column, "longitude is outside -180..180");
            good = false;
        }
        // Against the row above, kept or not, so that one wrong time gives one error.
        if (haveLastTime && !(step.timeS > lastTime)) {
            error(lineNo, fields[static_cast<size_t>(columnOf[0])].column,
                  "time " + std::string(fields[static_cast<size_t>(columnOf[0])].text) + " does not come after the row above");
            good = false;
        }
        lastTime = step.timeS;
        haveLastTime = true;
        if (!good) continue;
        path.steps.push_back(step);
    }
    if (!haveHeader) error(lineNo > 0 ? lineNo : 1, 1, "no header line (time_s,lat,lon,alt_ft)");
    else if (path.steps.empty() && path.diagnostics.empty()) error(lineNo, 1, "no rows after the header");
    return path;
}

FlightPath readPathCsv(const std::string& filePath) {
    std::string content, error;
    if (!readWholeFile(filePath, 512u << 20, content, error)) {
        FlightPath path;
        path.diagnostics.push_back({filePath, {}, Severity::Error, error});
        return path;
    }
    return parsePathCsv(content, filePath);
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
