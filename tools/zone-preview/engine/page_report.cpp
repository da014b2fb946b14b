#include "page_report.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace zp {
namespace {

// What the page's data block begins with; the report goes in as its first member.
constexpr const char* kDataStart = "<script type=\"application/json\" id=\"zp-data\">{";
// The examples' block, which a report leaves out: it opens on its own run.
constexpr const char* kExamplesStart = "<script type=\"application/json\" id=\"zp-examples\">";
constexpr const char* kScriptEnd = "</script>";

// BYTES as one gzip member at zlib's best compression (no name, no time: the same bytes give
// the same member), which the page reads with the browser's DecompressionStream; nothing when
// zlib has no memory for it.
std::optional<std::string> gzipped(const std::string& bytes) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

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
    std::string shown = page;
    const size_t examples = shown.find(kExamplesStart);
    if (examples != std::string::npos) {
        const size_t end = shown.find(kScriptEnd, examples);
        if (end == std::string::npos) return {};
        shown.erase(examples, end + std::char_traits<char>::length(kScriptEnd) - examples);
    }
    const size_t at = shown.find(kDataStart);
    if (at == std::string::npos) return {};
    std::vector<std::pair<std::string, const std::string*>> given = {{r.scenery, &r.sceneryText}};
    for (const auto& [name, bytes] : r.sounds) given.emplace_back(name, &bytes);
    if (r.kind == PageReport::Kind::File) given.emplace_back(r.path, &r.pathBytes);
    std::string files;
    for (const auto& [name, bytes] : given) {
        const std::optional<std::string> packed = gzipped(*bytes);
        if (!packed) return {};
        files += (files.empty() ? "{" : ",") + jsonText(name) + ":\"" + base64(*packed) + "\"";
    }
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
    return shown.substr(0, insert) + report + shown.substr(insert);
}

}  // namespace zp
