#include "diagnostic.h"

#include <algorithm>

namespace zp {

std::string formatPosition(const std::string& file, SourcePos pos) {
    if (pos.line <= 0) return file + ": ";
    return file + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column) + ": ";
}

std::string Diagnostic::str() const {
    std::string out;
    appendTo(out);
    out.pop_back();
    return out;
}

void Diagnostic::appendTo(std::string& out) const {
    static const char* const kWords[] = {"error: ", "warning: ", "note: "};
    out += formatPosition(file, pos);
    out += kWords[static_cast<int>(severity)];
    out += message;
    if (kind != FindingKind::None) {
        out += " [";
        out += kindName(kind);
        out += ']';
    }
    out += '\n';
}

size_t countOf(const Diagnostics& list, Severity severity) {
    return static_cast<size_t>(std::count_if(list.begin(), list.end(), [&](const Diagnostic& d) { return d.severity == severity; }));
}

void sortByPosition(Diagnostics& list) {
    std::vector<std::string> files;
    for (const Diagnostic& d : list)
        if (std::find(files.begin(), files.end(), d.file) == files.end()) files.push_back(d.file);
    const auto fileRank = [&](const std::string& f) { return std::find(files.begin(), files.end(), f) - files.begin(); };
    std::stable_sort(list.begin(), list.end(), [&](const Diagnostic& a, const Diagnostic& b) {
        if (a.file != b.file) return fileRank(a.file) < fileRank(b.file);
        if (a.pos.line != b.pos.line) return a.pos.line < b.pos.line;
        return a.pos.column < b.pos.column;
    });
}

std::string verdict(const Diagnostics& list, size_t allowed) {
    const size_t errors = countOf(list, Severity::Error), warnings = countOf(list, Severity::Warning);
    return std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") + std::to_string(warnings) +
           (warnings == 1 ? " warning" : " warnings") + (allowed > 0 ? " (" + std::to_string(allowed) + " allowed)" : std::string());
}

size_t allowKinds(Diagnostics& list, const std::vector<FindingKind>& allowed) {
    if (allowed.empty()) return 0;
    const size_t before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Diagnostic& d) {
                                  return d.kind != FindingKind::None &&
                                         std::find(allowed.begin(), allowed.end(), d.kind) != allowed.end();
                              }),
               list.end());
    return before - list.size();
}

std::vector<size_t> lineStarts(std::string_view content) {
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < content.size(); ++i)
        if (content[i] == '\n') starts.push_back(i + 1);
    return starts;
}

Fix fixAt(const std::vector<size_t>& starts, size_t bom, SourcePos pos, size_t length, std::string replacement, std::string what) {
    Fix fix{pos, 0, length, std::move(replacement), std::move(what)};
    if (pos.line < 1 || static_cast<size_t>(pos.line) > starts.size() || pos.column < 1) return fix;
    const size_t lineStart = starts[static_cast<size_t>(pos.line) - 1];
    fix.offset = lineStart + (pos.line == 1 ? bom : 0) + static_cast<size_t>(pos.column) - 1;
    fix.pos.column = static_cast<int>(fix.offset - lineStart) + 1;
    return fix;
}

FixOutcome applyFixes(std::string_view content, const Diagnostics& list, const std::string& file) {
    std::vector<Fix> all;
    for (const Diagnostic& d : list)
        if (d.file == file) all.insert(all.end(), d.fixes.begin(), d.fixes.end());
    std::stable_sort(all.begin(), all.end(), [](const Fix& a, const Fix& b) { return a.offset < b.offset; });
    FixOutcome out;
    size_t copied = 0;
    for (const Fix& fix : all) {
        if (fix.offset > content.size() || fix.length > content.size() - fix.offset) continue;
        if (!out.applied.empty()) {
            const Fix& last = out.applied.back();
            if (fix.offset < last.offset + last.length || fix.offset == last.offset) {
                out.skipped.emplace_back(fix, last);
                continue;
            }
        }
        out.content.append(content.substr(copied, fix.offset - copied));
        out.content += fix.replacement;
        copied = fix.offset + fix.length;
        out.applied.push_back(fix);
    }
    out.content.append(content.substr(copied));
    return out;
}

const FindingKindInfo kFindingKinds[] = {
#define ZP_KIND_INFO(id, name, about) {FindingKind::id, name, about},
    ZP_FINDING_KINDS(ZP_KIND_INFO)
#undef ZP_KIND_INFO
};
const size_t kFindingKindCount = sizeof kFindingKinds / sizeof kFindingKinds[0];

std::string_view kindName(FindingKind kind) {
    for (const FindingKindInfo& k : kFindingKinds)
        if (k.kind == kind) return k.name;
    return {};
}

std::optional<FindingKind> kindNamed(std::string_view name) {
    for (const FindingKindInfo& k : kFindingKinds)
        if (k.name == name) return k.kind;
    return std::nullopt;
}

}  // namespace zp
