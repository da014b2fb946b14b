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
