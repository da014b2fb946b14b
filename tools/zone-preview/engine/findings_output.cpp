#include "findings_output.h"

namespace zp {

namespace {

const char* severityWord(Severity s) { return s == Severity::Error ? "error" : s == Severity::Warning ? "warning" : "note"; }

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
        } else {
            // The length a lead byte announces, and the range its first continuation byte may take
            // (no overlong forms, no surrogates, nothing beyond U+10FFFF).
            size_t n = 0;
            unsigned char low = 0x80, high = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) n = 2;
            else if (c >= 0xE0 && c <= 0xEF) { n = 3; if (c == 0xE0) low = 0xA0; if (c == 0xED) high = 0x9F; }
            else if (c >= 0xF0 && c <= 0xF4) { n = 4; if (c == 0xF0) low = 0x90; if (c == 0xF4) high = 0x8F; }
            bool valid = n > 0 && i + n <= text.size();
            for (size_t k = 1; valid && k < n; ++k) {
                const unsigned char d = static_cast<unsigned char>(text[i + k]);
                valid = k == 1 ? d >= low && d <= high : d >= 0x80 && d <= 0xBF;
            }
            if (valid) {
                out.append(text.substr(i, n));
                i += n;
            } else {
                out += "\xEF\xBF\xBD";
                ++i;
            }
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

std::string findingsJson(const Diagnostics& list, size_t allowed, std::string_view version) {
    std::string out = "{\"tool\": \"zone-preview\", \"version\": " + jsonString(version) + ",\n \"findings\": [";
    for (size_t i = 0; i < list.size(); ++i) {
        const Diagnostic& d = list[i];
        out += i == 0 ? "\n  {" : ",\n  {";
        out += "\"file\": ";
        appendJsonString(out, d.file);
        if (d.pos.line > 0) out += ", \"line\": " + std::to_string(d.pos.line) + ", \"column\": " + std::to_string(d.pos.column);
        out += ", \"severity\": \"";
        out += severityWord(d.severity);
        out += '"';
        if (d.kind != FindingKind::None) out += ", \"name\": " + jsonString(kindName(d.kind));
        out += ", \"message\": ";
        appendJsonString(out, d.message);
        if (!d.fixes.empty()) appendJsonFixes(out, d.fixes);
        out += '}';
    }
    out += list.empty() ? "],\n" : "\n ],\n";
    out += " \"errors\": " + std::to_string(countOf(list, Severity::Error)) +
           ", \"warnings\": " + std::to_string(countOf(list, Severity::Warning)) +
           ", \"notes\": " + std::to_string(countOf(list, Severity::Note)) + ", \"allowed\": " + std::to_string(allowed) + "}\n";
    return out;
}

std::string findingsSarif(const Diagnostics& list, std::string_view version) {
    std::string out =
        "{\"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\", \"version\": \"2.1.0\",\n"
        " \"runs\": [{\n"
        "  \"tool\": {\"driver\": {\"name\": \"zone-preview\", \"version\": " +
        jsonString(version) + ", \"rules\": [\n";
    // Rule 0 is every error; the kinds follow in their table's order.
    out += "   {\"id\": \"error\", \"shortDescription\": {\"text\": \"a fault in the input that stops a run\"}}";
    for (size_t k = 0; k < kFindingKindCount; ++k)
        out += ",\n   {\"id\": " + jsonString(kFindingKinds[k].name) + ", \"shortDescription\": {\"text\": " +
               jsonString(kFindingKinds[k].about) + "}}";
    out += "\n  ]}},\n  \"results\": [";
    for (size_t i = 0; i < list.size(); ++i) {
        const Diagnostic& d = list[i];
        size_t rule = 0;
        for (size_t k = 0; k < kFindingKindCount; ++k)
            if (kFindingKinds[k].kind == d.kind && d.kind != FindingKind::None) rule = k + 1;
        out += i == 0 ? "\n   {" : ",\n   {";
        out += "\"ruleId\": " + jsonString(rule == 0 ? "error" : kindName(d.kind)) + ", \"ruleIndex\": " + std::to_string(rule) +
               ", \"level\": \"" + severityWord(d.severity) + "\", \"message\": {\"text\": ";
        appendJsonString(out, d.message);
        out += "}";
        if (hasFile(d)) {
            out += ", \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": " + jsonString(fileUri(d.file)) + "}";
            if (d.pos.line > 0)
                out += ", \"region\": {\"startLine\": " + std::to_string(d.pos.line) +
                       ", \"startColumn\": " + std::to_string(d.pos.column) + "}";
            out += "}}]";
            if (!d.fixes.empty()) appendSarifFixes(out, d);
        }
        out += '}';
    }
    out += list.empty() ? "]\n }]\n}\n" : "\n  ]\n }]\n}\n";
    return out;
}

}  // namespace zp
