// What the preview finds in a user's input: errors, warnings and notes, each as
// "file:line:column: error: message [name]" (or "file: error: message [name]" when no
// position applies), the form editors already jump to, ending with its kind's name in
// brackets as compilers print their warnings' flags. The readers collect every finding and go
// on reading; a run stops before loading the plug-in when any error was found. summarise()
// makes the same finding on many lines of a file one, with its count.
//
// InputError is for what cannot be collected: a bad command line or a DLL that cannot load.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "finding_kinds.h"

namespace zp {

struct SourcePos {
    int line = 0;    // 1-based; 0 when the finding has no position in a text file
    int column = 0;  // 1-based, counted in bytes
};

std::string formatPosition(const std::string& file, SourcePos pos);

class InputError : public std::runtime_error {
public:
    InputError(std::string file, SourcePos pos, std::string message)
        : std::runtime_error(formatPosition(file, pos) + message), file_(std::move(file)), pos_(pos), message_(std::move(message)) {}

    const std::string& file() const { return file_; }
    SourcePos pos() const { return pos_; }
    const std::string& message() const { return message_; }

private:
    std::string file_;
    SourcePos pos_;
    std::string message_;
};

enum class Severity { Error, Warning, Note };

// A finding's fix as bytes to change: LENGTH bytes from POS (0 to insert there) become
// REPLACEMENT. Positions count the bytes as the file holds them, a byte-order mark included.
struct Fix {
    SourcePos pos;
    size_t offset = 0;  // of pos, from the start of the file
    size_t length = 0;
    std::string replacement;
    std::string what;  // "write 0.25"
};

struct Diagnostic {
    std::string file;
    SourcePos pos;
    Severity severity = Severity::Error;
    std::string message;
    FindingKind kind = FindingKind::None;  // printed after it as "[name]"; an error's is set by nameErrors
    std::vector<Fix> fixes{};              // where the reader knows the bytes that fix it
    // When it stands for others like it on later lines (summarise): how many, where the first
    // of them are (kAlikeShown at most) and where the last is. Their fixes are in `fixes`.
    size_t more = 0;
    std::vector<SourcePos> alsoAt{};
    SourcePos last{};

    size_t occurrences() const { return 1 + more; }
    // " (also at lines 11 and 12, and 56,005 more like it up to line 112017)"; empty when it
    // stands for itself alone.
    std::string alikeText() const;
    std::string str() const;
    void appendTo(std::string& out) const;  // str() and a line feed
};

using Diagnostics = std::vector<Diagnostic>;

// A finding found this many times in a file, its numbers set aside, is listed once.
constexpr size_t kAlikeFrom = 4;
// How many of the others such a finding names besides the last.
constexpr size_t kAlikeShown = 2;

// Every occurrence counts, also those that a finding stands for.
size_t countOf(const Diagnostics& list, Severity severity);
// By file in the order first seen, then line and column; findings at one place keep their order.
void sortByPosition(Diagnostics& list);
// "2 errors, 1 warning", and "(3 allowed)" when some were left out.
std::string verdict(const Diagnostics& list, size_t allowed = 0);
// Leaves out the warnings and notes of the given kinds (never an error); how many it left out.
size_t allowKinds(Diagnostics& list, const std::vector<FindingKind>& allowed);

// Gives each error without a kind the one its message names. The scenery's reader names its
// errors itself; those of the path readers are named here, by how their messages open.
void nameErrors(Diagnostics& list);
// Makes each finding found kAlikeFrom times or more in one file, with the same severity,
// kind and message once every number in it is set aside, one finding: the first, standing
// for the others, with all their fixes. Findings without a line stay as they are.
void groupAlike(Diagnostics& list);
// The findings as every front end lists them, after --allow: nameErrors, then groupAlike.
void summarise(Diagnostics& list);
// A message with each number in it (digits, with '.', ',' or ':' between them and a sign
// before them) written as '#': what groupAlike compares.
std::string messageShape(std::string_view message);

// The byte offset where each line of a text starts.
std::vector<size_t> lineStarts(std::string_view content);
// A fix of LENGTH bytes at POS as a reader counts columns: on line 1 from after a byte-order
// mark of BOM bytes. Its pos and offset are those of the file's bytes.
Fix fixAt(const std::vector<size_t>& starts, size_t bom, SourcePos pos, size_t length, std::string replacement, std::string what);

struct FixOutcome {
    std::string content;                       // with the fixes applied
    std::vector<Fix> applied;                  // in file order
    std::vector<std::pair<Fix, Fix>> skipped;  // a fix left out, and the one applied that it overlaps
};

// Applies the fixes of the findings of FILE to its bytes, first in the file first; a fix that
// overlaps one applied (or starts where it does) is left out, as is one beyond the end.
FixOutcome applyFixes(std::string_view content, const Diagnostics& list, const std::string& file);

}  // namespace zp
