#include "diagnostic.h"

#include <algorithm>
#include <unordered_map>

namespace zp {

std::string formatPosition(const std::string& file, SourcePos pos) {
    if (pos.line <= 0) return file + ": ";
    return file + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column) + ": ";
}

namespace {

// A count with a comma between each group of three digits: "56,005".
std::string grouped(size_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

std::string Diagnostic::alikeText() const {
    if (more == 0) return {};
    std::string out = " (also at line";
    out += alsoAt.size() > 1 ? "s " : " ";
    for (size_t i = 0; i < alsoAt.size(); ++i)
        out += (i == 0 ? "" : i + 1 == alsoAt.size() ? " and " : ", ") + std::to_string(alsoAt[i].line);
    const size_t rest = more - alsoAt.size();
    if (rest > 0)
        out += ", and " + grouped(rest) + " more like it " + (rest == 1 ? "at line " : "up to line ") + std::to_string(last.line);
    return out + ")";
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
    out += alikeText();
    if (kind != FindingKind::None) {
        out += " [";
        out += kindName(kind);
        out += ']';
    }
    out += '\n';
}

size_t countOf(const Diagnostics& list, Severity severity) {
    size_t n = 0;
    for (const Diagnostic& d : list)
        if (d.severity == severity) n += d.occurrences();
    return n;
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
    size_t left = 0;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Diagnostic& d) {
                                  const bool out = d.severity != Severity::Error && d.kind != FindingKind::None &&
                                                   std::find(allowed.begin(), allowed.end(), d.kind) != allowed.end();
                                  if (out) left += d.occurrences();
                                  return out;
                              }),
               list.end());
    return left;
}

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The kind of a path reader's error, by how its message opens (or, for a few, what it holds);
// an error that none of these names is a row, record or element that cannot be read.
FindingKind errorKindOf(const Diagnostic& d) {
    if (d.file == "command line")
        return contains(d.message, "more than ") && contains(d.message, " steps") ? FindingKind::TooManySteps : FindingKind::BadPass;
    static const std::pair<std::string_view, FindingKind> kOpenings[] = {
        {"cannot be opened", FindingKind::UnreadableFile},
        {"cannot be read", FindingKind::UnreadableFile},
        {"larger than ", FindingKind::UnreadableFile},
        {"more than ", FindingKind::TooManySteps},
        {"the header has no column", FindingKind::BadHeader},
        {"column '", FindingKind::BadHeader},
        {"columns '", FindingKind::BadHeader},
        {"no header line", FindingKind::BadHeader},
        {"bad time '", FindingKind::BadTime},
        {"time ", FindingKind::BadTime},
        {"the HFDTE record's date", FindingKind::BadTime},
        {"bad number '", FindingKind::BadNumber},
        {"latitude is outside", FindingKind::OutOfRange},
        {"longitude is outside", FindingKind::OutOfRange},
        {"the altitude is too large", FindingKind::OutOfRange},
        {"ele ", FindingKind::OutOfRange},
        {"no rows after the header", FindingKind::NoPoints},
        {"no B record", FindingKind::NoPoints},
        {"no point is left", FindingKind::NoPoints},
        {"the file holds no track", FindingKind::NoPoints},
        {"--track ", FindingKind::NoPoints},
    };
    for (const auto& [opening, kind] : kOpenings)
        if (d.message.compare(0, opening.size(), opening) == 0) return kind;
    if (contains(d.message, " has no points (")) return FindingKind::NoPoints;
    if (contains(d.message, " have no time, from this one on")) return FindingKind::UntimedPoints;
    return FindingKind::BadRecord;
}

}  // namespace

void nameErrors(Diagnostics& list) {
    for (Diagnostic& d : list)
        if (d.severity == Severity::Error && d.kind == FindingKind::None) d.kind = errorKindOf(d);
}

std::string messageShape(std::string_view message) {
    const auto digit = [&](size_t k) { return k < message.size() && message[k] >= '0' && message[k] <= '9'; };
    const auto alnum = [&](size_t k) {
        const char c = message[k];
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    std::string out;
    out.reserve(message.size());
    for (size_t i = 0; i < message.size();) {
        const bool sign = message[i] == '-' && digit(i + 1) && (i == 0 || !alnum(i - 1));
        if (!sign && !digit(i)) {
            out += message[i++];
            continue;
        }
        i += sign ? 2 : 1;
        const auto joint = [&](size_t k) { return k < message.size() && (message[k] == '.' || message[k] == ',' || message[k] == ':'); };
        while (digit(i) || (joint(i) && digit(i + 1))) ++i;
        out += '#';
    }
    return out;
}

void groupAlike(Diagnostics& list) {
    // By file, severity, kind and shape: the findings in list order.
    std::unordered_map<std::string, std::vector<size_t>> alike;
    for (size_t i = 0; i < list.size(); ++i) {
        const Diagnostic& d = list[i];
        if (d.pos.line <= 0) continue;
        std::string key = d.file;
        key += '\0';
        key += static_cast<char>('0' + static_cast<int>(d.severity));
        key += kindName(d.kind);
        key += '\0';
        key += messageShape(d.message);
        alike[std::move(key)].push_back(i);
    }
    std::vector<bool> absorbed(list.size(), false);
    for (const auto& entry : alike) {
        const std::vector<size_t>& members = entry.second;
        size_t count = 0;
        for (const size_t m : members) count += list[m].occurrences();
        if (count < kAlikeFrom) continue;
        Diagnostic& first = list[members.front()];
        for (size_t k = 1; k < members.size(); ++k) {
            Diagnostic& other = list[members[k]];
            absorbed[members[k]] = true;
            if (first.alsoAt.size() < kAlikeShown) first.alsoAt.push_back(other.pos);
            for (const SourcePos& at : other.alsoAt)
                if (first.alsoAt.size() < kAlikeShown) first.alsoAt.push_back(at);
            first.more += other.occurrences();
            first.last = other.more > 0 ? other.last : other.pos;
            first.fixes.insert(first.fixes.end(), std::make_move_iterator(other.fixes.begin()), std::make_move_iterator(other.fixes.end()));
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (!absorbed[i]) {
            if (kept != i) list[kept] = std::move(list[i]);
            ++kept;
        }
    list.resize(kept);
}

void summarise(Diagnostics& list) {
    nameErrors(list);
    groupAlike(list);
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
    ZP_ERROR_KINDS(ZP_KIND_INFO)
#undef ZP_KIND_INFO
};
const size_t kFindingKindCount = sizeof kFindingKinds / sizeof kFindingKinds[0];

std::string_view kindName(FindingKind kind) {
    for (const FindingKindInfo& k : kFindingKinds)
        if (k.kind == kind) return k.name;
    return {};
}

bool isErrorKind(FindingKind kind) {
#define ZP_KIND_COUNT(id, name, about) +1
    constexpr size_t kWarningKinds = 0 ZP_FINDING_KINDS(ZP_KIND_COUNT);
#undef ZP_KIND_COUNT
    return static_cast<size_t>(kind) > kWarningKinds;
}

std::optional<FindingKind> kindNamed(std::string_view name) {
    for (const FindingKindInfo& k : kFindingKinds)
        if (k.name == name) return k.kind;
    return std::nullopt;
}

}  // namespace zp
