#include "file_kind.h"

#include <algorithm>

#include "path_formats.h"
#include "path_points.h"

namespace zp {

namespace {

std::string_view withoutByteOrderMark(std::string_view s) { return s.substr(0, 3) == "\xEF\xBB\xBF" ? s.substr(3) : s; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The root element's name without its prefix, when the text is XML up to there; empty
// otherwise. Only the prolog is looked at: a document that is not well-formed further on
// still has a kind, and its reader says what is wrong.
std::string_view rootElement(std::string_view s) {
    size_t at = 0;
    while (true) {
        while (at < s.size() && isBlank(s[at])) ++at;
        if (at >= s.size() || s[at] != '<') return {};
        const std::string_view rest = s.substr(at);
        size_t end;
        if (rest.substr(0, 2) == "<?") {
            end = rest.find("?>");
            if (end != std::string_view::npos) end += 2;
        } else if (rest.substr(0, 4) == "<!--") {
            end = rest.find("-->", 4);
            if (end != std::string_view::npos) end += 3;
        } else if (rest.substr(0, 2) == "<!") {
            // A DOCTYPE, whose internal subset in brackets may hold '>'.
            const size_t open = rest.find_first_of("[>");
            const size_t close = open != std::string_view::npos && rest[open] == '[' ? rest.find(']', open) : open;
            end = close == std::string_view::npos ? close : rest.find('>', close);
            if (end != std::string_view::npos) end += 1;
        } else {
            const std::string_view name = rest.substr(1, rest.find_first_of(" \t\r\n/>", 1) - 1);
            const size_t colon = name.rfind(':');
            return colon == std::string_view::npos ? name : name.substr(colon + 1);
        }
        if (end == std::string_view::npos) return {};
        at += end;
    }
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The first line that is not blank or a comment, as the CSV reader finds its header.
std::string_view firstCsvLine(std::string_view s) {
    size_t at = 0;
    std::string_view line;
    while (nextLine(s, at, line)) {
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] != '#') return line;
    }
    return {};
}

bool namesLatAndLon(std::string_view header) {
    const char separator = header.find(',') != std::string_view::npos   ? ','
                           : header.find(';') != std::string_view::npos ? ';'
                                                                        : '\t';
    bool lat = false, lon = false;
    size_t start = 0;
    while (start <= header.size()) {
        const size_t end = std::min(header.find(separator, start), header.size());
        std::string_view field = header.substr(start, end - start);
        const size_t a = field.find_first_not_of(" \t");
        field = a == std::string_view::npos ? std::string_view() : field.substr(a, field.find_last_not_of(" \t") - a + 1);
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
        lat = lat || equalsIgnoringCase(field, "lat");
        lon = lon || equalsIgnoringCase(field, "lon");
        start = end + 1;
    }
    return lat && lon;
}

bool hasLineStartingWithObject(std::string_view s) {
    constexpr std::string_view kWord = "object";
    size_t at = 0;
    std::string_view line;
    while (nextLine(s, at, line)) {
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line.substr(first, kWord.size()) != kWord) continue;
        const size_t after = first + kWord.size();
        if (after == line.size() || std::string_view(" \t\r\"#").find(line[after]) != std::string_view::npos) return true;
    }
    return false;
}

bool hasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

}  // namespace

FileType fileKindOf(std::string_view content, std::string_view name) {
    if (content.size() >= 12 && content.substr(0, 4) == "RIFF" && content.substr(8, 4) == "WAVE") return {FileKind::Sound};
    const std::string_view text = withoutByteOrderMark(content);
    for (const PathFormat& f : pathFormats())
        if (f.tells(text)) return {FileKind::Path, &f};
    if (hasNul(content)) return {};
    if (hasLineStartingWithObject(text)) return {FileKind::Scenery};
    const PathFormat* named = pathFormatNamed(name);
    if (named && named == &pathFormatOf(content)) return {FileKind::Path, named};
    return {};
}

const char* fileKindName(FileKind kind) {
    switch (kind) {
        case FileKind::Sound: return "sound";
        case FileKind::Scenery: return "scenery";
        case FileKind::Path: return "path";
        case FileKind::Unknown: break;
    }
    return "unknown";
}

std::string_view xmlRootElement(std::string_view text) { return rootElement(withoutByteOrderMark(text)); }

bool csvHeaderNamesLatAndLon(std::string_view text) { return namesLatAndLon(firstCsvLine(withoutByteOrderMark(text))); }

}  // namespace zp
