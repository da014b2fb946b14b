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

std::string verdict(const Diagnostics& list) {
    const size_t errors = countOf(list, Severity::Error), warnings = countOf(list, Severity::Warning);
    return std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") + std::to_string(warnings) +
           (warnings == 1 ? " warning" : " warnings");
}

}  // namespace zp
