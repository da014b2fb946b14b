#include "page_report.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace zp {
namespace {

// What the page's data block begins with; the report goes in as its first member.
constexpr const char* kDataStart = "<script type=\"application/json\" id=\"zp-data\">{";

std::string base64(const std::string& bytes) {
    static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (n > 1) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (n > 2) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += n > 1 ? digits[(v >> 6) & 63] : '=';
        out += n > 2 ? digits[v & 63] : '=';
    }
    return out;
}

// A JSON string that cannot end the script block it stands in.
std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c == '/' && i > 0 && text[i - 1] == '<') {
            out += "\\/";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", value);
    return number;
}

std::string jsonPoint(const GeoPoint& p) { return "[" + jsonNumber(p.lat) + "," + jsonNumber(p.lon) + "," + jsonNumber(p.altFt) + "]"; }

}  // namespace

std::string pageWithReport(const std::string& page, const PageReport& r) {
    const size_t at = page.find(kDataStart);
    if (at == std::string::npos) return {};
    std::string files = "{" + jsonText(r.scenery) + ":\"" + base64(r.sceneryText) + "\"";
    for (const auto& [name, bytes] : r.sounds) files += "," + jsonText(name) + ":\"" + base64(bytes) + "\"";
    if (r.kind == PageReport::Kind::File) files += "," + jsonText(r.path) + ":\"" + base64(r.pathBytes) + "\"";
    files += "}";
    std::string report = "\"report\":{\"scenery\":" + jsonText(r.scenery) + ",\"path\":" +
                         jsonText(r.kind == PageReport::Kind::File ? r.path : std::string()) + ",\"files\":" + files;
    report += ",\"loadRadiusNm\":" + jsonNumber(r.loadRadiusNm) + ",\"speedKt\":" + jsonNumber(r.speedKt) +
              ",\"track\":" + std::to_string(r.track) + ",\"stepS\":" + jsonNumber(r.stepS);
    if (r.kind == PageReport::Kind::Pass) report += ",\"pass\":{\"from\":" + jsonPoint(r.from) + ",\"to\":" + jsonPoint(r.to) + "}";
    if (r.kind == PageReport::Kind::Hover)
        report += ",\"hover\":{\"at\":" + jsonPoint(r.from) + ",\"durationS\":" + jsonNumber(r.durationS) + "}";
    report += "},";
    const size_t insert = at + std::char_traits<char>::length(kDataStart);
    return page.substr(0, insert) + report + page.substr(insert);
}

}  // namespace zp
