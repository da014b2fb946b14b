#include "html_report.h"

#include <charconv>
#include <cmath>

#include "report_assets.h"
#include "summary.h"
#include "svg.h"

namespace zp {

namespace {

// A JSON string that is also safe inside <script>: no "</" can end the block.
void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '<') out += "\\u003c";
        else if (c == '>') out += "\\u003e";
        else if (c == '&') out += "\\u0026";
        else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else out += c;
    }
    out += '"';
}

template <typename T>
void appendShortest(std::string& out, T value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void appendRounded(std::string& out, double value, double scale) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(std::llround(value * scale))).ptr;
    out.append(buffer, end);
}

// A fixed number of decimals, done as an integer so a long run stays quick.
void appendFixedFast(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    double scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    long long n = std::llround(value * scale);
    if (n < 0) {
        out += '-';
        n = -n;
    }
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, n / static_cast<long long>(scale)).ptr;
    out.append(buffer, end);
    if (decimals > 0) {
        long long frac = n % static_cast<long long>(scale);
        char digits[24];
        for (int i = decimals - 1; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + frac % 10);
            frac /= 10;
        }
        int keep = decimals;
        while (keep > 0 && digits[keep - 1] == '0') --keep;
        if (keep > 0) {
            out += '.';
            out.append(digits, static_cast<size_t>(keep));
        }
    }
}

std::string coord(double v) {
    std::string s;
    appendFixedFast(s, v, 1);
    return s;
}

void appendBase64(std::string& out, std::string_view bytes) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t start = out.size();
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* o = out.data() + start;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                           static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        *o++ = table[v >> 18];
        *o++ = table[(v >> 12) & 63];
        *o++ = table[(v >> 6) & 63];
        *o++ = table[v & 63];
    }
    if (i < bytes.size()) {
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        *o++ = table[v >> 18];
        *o++ = table[(v >> 12) & 63];
        *o++ = i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

// The SVG element of a whole document: from "<svg" to the end, the overlay before "</svg>".
std::string inlineSvg(const std::string& document, const std::string& id, const std::string& overlay) {
    const size_t begin = document.find("<svg");
    const size_t end = document.rfind("</svg>");
    if (begin == std::string::npos || end == std::string::npos || end < begin) return "";
    std::string s = "<svg id=\"" + id + "\"" + document.substr(begin + 4, end - begin - 4);
    s += overlay;
    s += "</svg>";
    return s;
}

}  // namespace

uint32_t reportSampleRate(double durationS, uint32_t wanted, double budgetBytes) {
    const auto fits = [&](uint32_t rate) { return (durationS * rate * 2 + 44) * 4 / 3 <= budgetBytes; };
    if (fits(wanted)) return wanted;
    for (uint32_t rate : {16000u, 11025u, 8000u, 4000u})
        if (rate < wanted && fits(rate)) return rate;
    return 0;
}

std::string reportTableJson(const RunResult& run, const Scenery& scenery, const MapProjection& map, const std::string& title) {
    std::string data;
    data.reserve(run.steps * (run.places * 6 + 80) + run.callText.size() * 2);
    data += "{\"title\":";
    appendJsonString(data, title);
    data += ",\"places\":[";
    for (size_t p = 0; p < scenery.entries.size(); ++p) {
        if (p) data += ',';
        data += "{\"object\":" + std::to_string(scenery.entries[p].object + 1) + ",\"sound\":";
        appendJsonString(data, scenery.entries[p].soundName);
        // The sound its volume calls drove, when not its own file; empty otherwise.
        const std::string heard = p < run.placeSounds.size() ? heardAsText(run, scenery, p) : std::string();
        data += ",\"heard\":";
        appendJsonString(data, heard.empty() ? heard : heard.substr(std::string_view(", heard as ").size()));
        data += '}';
    }
    data += "],\"loadRadiusNm\":";
    appendShortest(data, run.loadRadiusNm);
    const auto column = [&](const char* name, size_t n, const auto& each) {
        data += ",\"";
        data += name;
        data += "\":[";
        for (size_t k = 0; k < n; ++k) {
            if (k) data += ',';
            each(k);
        }
        data += ']';
    };
    column("time", run.steps, [&](size_t k) { appendShortest(data, run.time[k]); });
    column("lat", run.steps, [&](size_t k) { appendFixedFast(data, run.user[k].lat, 6); });
    column("lon", run.steps, [&](size_t k) { appendFixedFast(data, run.user[k].lon, 6); });
    column("alt", run.steps, [&](size_t k) { appendFixedFast(data, run.user[k].altFt, 1); });
    // Distances in tenths of a foot, steps by places; null where not measured.
    column("d", run.steps * run.places, [&](size_t i) { appendRounded(data, static_cast<double>(run.distance[i]), 10); });
    column("inRange", run.steps, [&](size_t k) {
        data += '"';
        bool first = true;
        for (size_t p = 0; p < run.places; ++p)
            if (run.inRange[k * run.places + p]) {
                if (!first) data += ',';
                first = false;
                data += std::to_string(p + 1);
            }
        data += '"';
    });
    column("volume", run.steps, [&](size_t k) { appendShortest(data, run.standing[k]); });
    column("setBy", run.steps, [&](size_t k) { data += std::to_string(run.driver[k] + 1); });
    column("served", run.steps, [&](size_t k) { data += std::to_string(run.served[k] + 1); });
    column("calls", run.callEnd.size(), [&](size_t k) {
        const size_t from = k ? run.callEnd[k - 1] : 0;
        appendJsonString(data, std::string_view(run.callText).substr(from, run.callEnd[k] - from));
    });
    column("events", run.lifecycle.size(), [&](size_t i) {
        const LifeEvent& e = run.lifecycle[i];
        data += "[" + std::to_string(e.step) + "," + std::to_string(e.object + 1) + "," + (e.created ? "1" : "0") + "]";
    });
    column("mapX", run.steps, [&](size_t k) { appendFixedFast(data, map.x(run.user[k]), 1); });
    column("mapY", run.steps, [&](size_t k) { appendFixedFast(data, map.y(run.user[k]), 1); });
    data += "}";

    return data;
}

bool writeHtmlReport(std::FILE* out, const RunResult& run, const ReportInput& input) {
    // The page's own layer over the plot and the map: the cursor, placed by the script from
    // the plot's time axis, and the user's marker.
    const std::string cursor = "<line id=\"cursor\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"0\" stroke=\"#000\" stroke-width=\"1.5\"/>\n";
    const std::string marker = run.steps == 0 ? std::string()
                                              : "<circle id=\"marker\" cx=\"" + coord(input.map.x(run.user[0])) + "\" cy=\"" +
                                                    coord(input.map.y(run.user[0])) + "\" r=\"6\" fill=\"#d7191c\" stroke=\"white\" stroke-width=\"2\"/>\n";

    std::string page;
    page.reserve(input.tableJson.size() + input.wav.size() * 4 / 3 + input.plotSvg.size() + input.mapSvg.size() + 100000);
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    page += svg::esc(input.title);
    page += "</title>\n<style>\n";
    page += kReportCss;
    page += "</style>\n</head>\n<body>\n<h1>";
    page += svg::esc(input.title);
    page += "</h1>\n<div id=\"player\">\n";
    if (!input.wav.empty()) {
        page += "<audio id=\"audio\" controls preload=\"auto\" src=\"data:audio/wav;base64,";
        appendBase64(page, input.wav);
        page += "\"></audio>\n";
    }
    page += "<p class=\"note\" id=\"audio-note\">";
    page += svg::esc(input.audioNote);
    page += "</p>\n</div>\n<div id=\"views\">\n<div id=\"figures\">\n<figure id=\"plot-box\">";
    page += inlineSvg(input.plotSvg, "plot", cursor);
    page += "</figure>\n<figure id=\"map-box\">";
    page += inlineSvg(input.mapSvg, "map", marker);
    page += "</figure>\n</div>\n<aside id=\"row\"><h2>Step <span id=\"row-step\"></span></h2><table id=\"row-table\"></table></aside>\n</div>\n";
    page += "<h2>Steps</h2>\n<div id=\"steps-box\"><table id=\"steps\"></table></div>\n";
    page += "<h2>Summary</h2>\n<pre id=\"summary\">";
    page += svg::esc(input.summary);
    page += "</pre>\n<script type=\"application/json\" id=\"data\">";
    page += input.tableJson;
    page += "</script>\n<script>\n";
    page += kReportJs;
    page += "</script>\n</body>\n</html>\n";
    return std::fwrite(page.data(), 1, page.size(), out) == page.size();
}

}  // namespace zp
