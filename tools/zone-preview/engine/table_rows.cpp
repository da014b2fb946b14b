#include "table_rows.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geo.h"
#include "numbers.h"

namespace zp {

namespace {

void cell(std::string& out, std::string_view text, size_t width) {
    out += "  ";
    if (text.size() < width) out.append(width - text.size(), ' ');
    out += text;
}

void number(std::string& out, double value, int decimals, size_t width) {
    std::string digits;
    appendFixed(digits, value, decimals);
    cell(out, digits, width);
}

// Pads what was written since from to width.
void padFrom(std::string& out, size_t from, size_t width) {
    if (out.size() - from < width) out.append(width - (out.size() - from), ' ');
}

// The run's lifecycle events of step k: they are recorded in step order.
std::pair<size_t, size_t> eventsOfStep(const RunResult& r, size_t k) {
    const auto first = std::partition_point(r.lifecycle.begin(), r.lifecycle.end(), [k](const LifeEvent& e) { return e.step < k; });
    const auto end = std::partition_point(first, r.lifecycle.end(), [k](const LifeEvent& e) { return e.step == k; });
    return {static_cast<size_t>(first - r.lifecycle.begin()), static_cast<size_t>(end - r.lifecycle.begin())};
}

}  // namespace

std::string tableHeader(size_t places, bool lifecycle) {
    std::string line;
    cell(line, "time_s", 10);
    cell(line, "lat", 11);
    cell(line, "lon", 12);
    cell(line, "alt_ft", 9);
    for (size_t p = 0; p < places; ++p) cell(line, "d" + std::to_string(p + 1) + "_ft", 10);
    line += "  in_range";
    cell(line, "volume", 10);
    if (lifecycle) {
        cell(line, "served", 6);
        line += "  objects   set_by ";
    }
    line += "  calls\n";
    return line;
}

void appendTableRow(std::string& out, const RunResult& r, size_t k, std::string_view calls, const Scenery& scenery) {
    const size_t places = r.places;
    const GeoPoint& user = r.user[k];
    number(out, r.time[k], 2, 10);
    number(out, user.lat, 6, 11);
    number(out, user.lon, 6, 12);
    number(out, user.altFt, 1, 9);
    // NaN is both "not asked" and the answer for a text without a readable place.
    for (size_t p = 0; p < places; ++p) {
        const float d = r.distance[k * places + p];
        if (std::isnan(d))
            cell(out, r.asked[k * places + p] ? "nan" : "-", 10);
        else
            number(out, static_cast<double>(d), 1, 10);
    }
    out += "  ";
    const size_t from = out.size();
    for (size_t p = 0; p < places; ++p)
        if (r.inRange[k * places + p]) {
            if (out.size() > from) out += ',';
            out += std::to_string(p + 1);
        }
    if (out.size() == from) out += '-';
    padFrom(out, from, 8);
    if (std::isnan(r.standing[k]))
        cell(out, "-", 10);
    else
        number(out, static_cast<double>(r.standing[k]), 6, 10);
    if (r.loadRadiusNm > 0) {
        cell(out, r.served[k] < 0 ? std::string("-") : std::to_string(r.served[k] + 1), 6);
        out += "  ";
        const size_t start = out.size();
        const auto [first, end] = eventsOfStep(r, k);
        for (size_t i = first; i < end; ++i) out += (r.lifecycle[i].created ? "+" : "-") + std::to_string(r.lifecycle[i].object + 1);
        if (out.size() == start) out += '-';
        padFrom(out, start, 8);
        // Whose volume stands: with objects coming and going, often an object long gone.
        out += "  ";
        const size_t by = out.size();
        if (r.driver[k] < 0)
            out += '-';
        else
            out += "p" + std::to_string(r.driver[k] + 1) + "/o" + std::to_string(scenery.entries[static_cast<size_t>(r.driver[k])].object + 1);
        padFrom(out, by, 7);
    }
    out += "  ";
    out += calls;
    out += '\n';
}

std::string lifecycleComment(const RunResult& r, const LifeEvent& e) {
    return "# " + fixed(r.time[e.step], 2) + " s: object " + std::to_string(e.object + 1) + (e.created ? " created" : " destroyed") + ", " +
           fixed(e.distanceFt / kFeetPerInternationalNm, 3) + " nm from its nearest place: " + e.calls + "\n";
}

TableLines tableLines(const RunResult& r) {
    TableLines lines;
    lines.stepLine.resize(r.steps);
    size_t line = r.setupLog.size();
    size_t event = 0;
    for (size_t k = 0; k < r.steps; ++k) {
        while (event < r.lifecycle.size() && r.lifecycle[event].step == k) ++event, ++line;
        lines.stepLine[k] = static_cast<uint32_t>(line++);
    }
    lines.count = line;
    return lines;
}

void appendTableLines(std::string& out, const RunResult& r, const Scenery& scenery, const TableLines& lines, size_t first, size_t count) {
    const size_t setup = r.setupLog.size();
    const size_t end = first < lines.count ? first + std::min(count, lines.count - first) : first;
    for (size_t line = first; line < end; ++line) {
        if (line < setup) {
            out += "# " + r.setupLog[line] + "\n";
            continue;
        }
        // The step whose row is this line or comes after its comments.
        const size_t k = static_cast<size_t>(std::lower_bound(lines.stepLine.begin(), lines.stepLine.end(), line) - lines.stepLine.begin());
        if (lines.stepLine[k] == line) {
            const size_t from = k > 0 ? r.callEnd[k - 1] : 0;
            appendTableRow(out, r, k, std::string_view(r.callText).substr(from, r.callEnd[k] - from), scenery);
        } else {
            const size_t stepStart = k > 0 ? lines.stepLine[k - 1] + 1 : setup;
            out += lifecycleComment(r, r.lifecycle[eventsOfStep(r, k).first + (line - stepStart)]);
        }
    }
}

}  // namespace zp
