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

// A JSON string that no input can turn into markup where it stands, inside a script element:
// '<', '>' and '&' as \u escapes (so no "</script", "<!--" or "<script" can reach the HTML
// tokenizer), and U+2028 and U+2029 too, which older JavaScript parsers take for line ends.
std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool lineOrParagraphSeparator =
            c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9);
        char escaped[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (lineOrParagraphSeparator) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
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
