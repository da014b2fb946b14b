#include "findings_output.h"

#include <algorithm>

#include "finding_help.h"

namespace zp {

namespace {

const char* severityWord(Severity s) { return s == Severity::Error ? "error" : s == Severity::Warning ? "warning" : "note"; }

// The length of the UTF-8 sequence at TEXT[I], a byte of 0x80 or above; 0 when it is no valid
// one (an overlong form, a surrogate, beyond U+10FFFF, cut short).
size_t utf8Length(std::string_view text, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The length a lead byte announces, and the range its first continuation byte may take.
    size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; if (c == 0xE0) low = 0xA0; if (c == 0xED) high = 0x9F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; if (c == 0xF0) low = 0x90; if (c == 0xF4) high = 0x8F; }
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char d = static_cast<unsigned char>(text[i + k]);
        if (k == 1 ? d < low || d > high : d < 0x80 || d > 0xBF) return 0;
    }
    return n;
}

// A JSON string; bytes that are no valid UTF-8 become U+FFFD, so the output always parses.
void appendJsonString(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (const size_t n = utf8Length(text, i); n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    out += '"';
}

std::string jsonString(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

// Findings about the command line name no file.
bool hasFile(const Diagnostic& d) { return d.file != "command line"; }


// A finding's fixes as SARIF's: each a replacement of a byte range of the file. The regions
// are byteOffset and byteLength, from the start of the file (a byte-order mark included), since
// the preview counts bytes, not the characters that startColumn and endColumn would count.
void appendSarifFixes(std::string& out, const Diagnostic& d) {
    out += ", \"fixes\": [";
    for (size_t i = 0; i < d.fixes.size(); ++i) {
        const Fix& f = d.fixes[i];
        out += i == 0 ? "{" : ", {";
        out += "\"description\": {\"text\": ";
        appendJsonString(out, f.what);
        out += "}, \"artifactChanges\": [{\"artifactLocation\": {\"uri\": " + jsonString(fileUri(d.file)) +
               "}, \"replacements\": [{\"deletedRegion\": {\"byteOffset\": " + std::to_string(f.offset) +
               ", \"byteLength\": " + std::to_string(f.length) + "}, \"insertedContent\": {\"text\": ";
        appendJsonString(out, f.replacement);
        out += "}}]}]}";
    }
    out += ']';
}

}  // namespace

void appendJsonFixes(std::string& out, const std::vector<Fix>& fixes) {
    out += ", \"fixes\": [";
    for (size_t i = 0; i < fixes.size(); ++i) {
        const Fix& f = fixes[i];
        out += i == 0 ? "{" : ", {";
        out += "\"line\": " + std::to_string(f.pos.line) + ", \"column\": " + std::to_string(f.pos.column) +
               ", \"length\": " + std::to_string(f.length) + ", \"replacement\": ";
        appendJsonString(out, f.replacement);
        out += ", \"what\": ";
        appendJsonString(out, f.what);
        out += '}';
    }
    out += ']';
}

std::string fileUri(std::string_view path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    std::string prefix;
    const bool drive = p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
    if (drive) {
        prefix = "file:///" + p.substr(0, 2);
        p = p.substr(2);
    } else if (!p.empty() && p[0] == '/') {
        prefix = "file://";
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = prefix;
    for (const char ch : p) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                           c == '_' || c == '~' || c == '/';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

int utf16Column(std::string_view content, const std::vector<size_t>& starts, SourcePos pos) {
    if (pos.line < 1 || static_cast<size_t>(pos.line) > starts.size() || pos.column < 1) return pos.column;
    size_t at = starts[static_cast<size_t>(pos.line) - 1];
    if (pos.line == 1 && content.substr(0, 3) == "\xEF\xBB\xBF") at += 3;
    const size_t end = std::min(content.size(), at + static_cast<size_t>(pos.column) - 1);
    int units = 0;
    while (at < end) {
        const size_t n = static_cast<unsigned char>(content[at]) < 0x80 ? 1 : utf8Length(content, at);
        units += n == 4 ? 2 : 1;
        at += n == 0 ? 1 : n;
    }
    return units + 1;
}

namespace {

std::string jsonPosition(SourcePos pos) {
    return "{\"line\": " + std::to_string(pos.line) + ", \"column\": " + std::to_string(pos.column) + "}";
}

void appendJsonFinding(std::string& out, const Diagnostic& d) {
    out += "{\"file\": ";
    appendJsonString(out, d.file);
    if (d.pos.line > 0) out += ", \"line\": " + std::to_string(d.pos.line) + ", \"column\": " + std::to_string(d.pos.column);
    out += ", \"severity\": \"";
    out += severityWord(d.severity);
    out += '"';
    if (d.kind != FindingKind::None) out += ", \"name\": " + jsonString(kindName(d.kind));
    out += ", \"message\": ";
    appendJsonString(out, d.message);
    if (d.more > 0) {
        out += ", \"count\": " + std::to_string(d.occurrences()) + ", \"alsoAt\": [";
        for (size_t k = 0; k < d.alsoAt.size(); ++k) out += (k == 0 ? "" : ", ") + jsonPosition(d.alsoAt[k]);
        out += "], \"last\": " + jsonPosition(d.last);
    }
    if (!d.fixes.empty()) appendJsonFixes(out, d.fixes);
    out += '}';
}

}  // namespace

std::string findingsJson(const Diagnostics& list, size_t allowed, std::string_view version) {
    std::string out = "{\"tool\": \"zone-preview\", \"version\": " + jsonString(version) +
                      ", \"formatVersion\": " + std::to_string(kFindingsJsonFormat) + ",\n \"findings\": [";
    for (size_t i = 0; i < list.size(); ++i) {
        out += i == 0 ? "\n  " : ",\n  ";
        appendJsonFinding(out, list[i]);
    }
    out += list.empty() ? "],\n" : "\n ],\n";
    out += " \"errors\": " + std::to_string(countOf(list, Severity::Error)) +
           ", \"warnings\": " + std::to_string(countOf(list, Severity::Warning)) +
           ", \"notes\": " + std::to_string(countOf(list, Severity::Note)) + ", \"allowed\": " + std::to_string(allowed) + "}\n";
    return out;
}

namespace {

// The rules: one per kind, in the kinds' order, so that a kind's rule index is its place there.
void appendSarifRules(std::string& out, std::string_view docsUri) {
    for (size_t k = 0; k < kFindingKindCount; ++k) {
        const FindingKindInfo& info = kFindingKinds[k];
        const FindingHelp& help = helpOf(info.kind);
        out += k == 0 ? "\n   {" : ",\n   {";
        out += "\"id\": " + jsonString(info.name) + ", \"shortDescription\": {\"text\": " + jsonString(info.about) +
               "}, \"fullDescription\": {\"text\": " + jsonString(help.meaning) + "}, \"defaultConfiguration\": {\"level\": \"" +
               severityWord(help.severity) + "\"}";
        if (!docsUri.empty()) out += ", \"helpUri\": " + jsonString(std::string(docsUri) + "#" + std::string(info.name));
        out += ", \"help\": {\"text\": " + jsonString(helpText(help)) + ", \"markdown\": " + jsonString(helpMarkdown(help)) + "}}";
    }
}

// Where in the files the findings are: SARIF's regions, their columns in UTF-16 code units.
class SarifPlaces {
public:
    explicit SarifPlaces(const SourceTexts& texts) : texts_(texts) {}

    // A physicalLocation of FILE at POS; a position with no line is line 1 of a file that is there.
    std::string physical(const std::string& file, SourcePos pos) {
        std::string out = "{\"artifactLocation\": {\"uri\": " + jsonString(fileUri(file)) + "}";
        const auto text = texts_.find(file);
        if (pos.line <= 0) {
            if (text != texts_.end()) out += ", \"region\": {\"startLine\": 1}";
            return out + "}";
        }
        int column = pos.column;
        if (text != texts_.end()) {
            auto starts = starts_.find(file);
            if (starts == starts_.end()) starts = starts_.emplace(file, lineStarts(text->second)).first;
            column = utf16Column(text->second, starts->second, pos);
        }
        out += ", \"region\": {\"startLine\": " + std::to_string(pos.line);
        if (column > 0) out += ", \"startColumn\": " + std::to_string(column);
        return out + "}}";
    }

private:
    const SourceTexts& texts_;
    std::map<std::string, std::vector<size_t>> starts_;
};

// Those like a finding: the first few, then the last, each with what it is.
void appendRelated(std::string& out, const Diagnostic& d, SarifPlaces& places) {
    out += ", \"relatedLocations\": [";
    int id = 0;
    const auto one = [&](SourcePos pos, const char* what) {
        out += id == 0 ? "{" : ", {";
        out += "\"id\": " + std::to_string(++id) + ", \"physicalLocation\": " + places.physical(d.file, pos) +
               ", \"message\": {\"text\": \"" + what + "\"}}";
    };
    for (const SourcePos& pos : d.alsoAt) one(pos, "one like it");
    if (d.more > d.alsoAt.size()) one(d.last, "the last like it");
    out += "], \"occurrenceCount\": " + std::to_string(d.occurrences());
}

void appendSarifResult(std::string& out, const Diagnostic& d, SarifPlaces& places) {
    size_t rule = 0;
    for (size_t k = 0; k < kFindingKindCount; ++k)
        if (kFindingKinds[k].kind == d.kind) rule = k;
    out += "{\"ruleId\": " + jsonString(kindName(d.kind)) + ", \"ruleIndex\": " + std::to_string(rule) + ", \"level\": \"" +
           severityWord(d.severity) + "\", \"message\": {\"text\": ";
    appendJsonString(out, d.message + d.alikeText());
    out += "}";
    if (hasFile(d)) {
        out += ", \"locations\": [{\"physicalLocation\": " + places.physical(d.file, d.pos) + "}]";
        if (d.more > 0) appendRelated(out, d, places);
        if (!d.fixes.empty()) appendSarifFixes(out, d);
    }
    out += '}';
}

}  // namespace

std::string findingsSarif(const Diagnostics& list, std::string_view version, const SourceTexts& texts, std::string_view docsUri) {
    std::string out =
        "{\"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\", \"version\": \"2.1.0\",\n"
        " \"runs\": [{\n"
        "  \"tool\": {\"driver\": {\"name\": \"zone-preview\", \"version\": " +
        jsonString(version);
    if (!docsUri.empty()) out += ", \"informationUri\": " + jsonString(docsUri);
    out += ", \"rules\": [";
    appendSarifRules(out, docsUri);
    out += "\n  ]}},\n  \"columnKind\": \"utf16CodeUnits\",\n  \"results\": [";
    SarifPlaces places(texts);
    for (size_t i = 0; i < list.size(); ++i) {
        out += i == 0 ? "\n   " : ",\n   ";
        appendSarifResult(out, list[i], places);
    }
    out += list.empty() ? "]\n }]\n}\n" : "\n  ]\n }]\n}\n";
    return out;
}

}  // namespace zp
