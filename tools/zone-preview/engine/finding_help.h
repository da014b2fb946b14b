// What each kind of finding means, with input that gives it and the same input fixed: the
// help of SARIF's rules, and docs/findings.md, which findingsReference() writes and a test
// holds the file to.
#pragma once

#include <string>
#include <string_view>

#include "diagnostic.h"

namespace zp {

struct FindingHelp {
    FindingKind kind;
    Severity severity;         // what its findings are
    std::string_view meaning;  // a paragraph: what it means and what to do
    std::string_view wrong;    // input, or a command line, that gives it
    std::string_view fixed;    // the same fixed
};

// The help of a kind; every kind but None has one.
const FindingHelp& helpOf(FindingKind kind);

// The help as plain text, and as Markdown: the meaning, then the example wrong and fixed.
std::string helpText(const FindingHelp& help);
std::string helpMarkdown(const FindingHelp& help);

// docs/findings.md: an index of every kind, then a section per kind under its name (its
// anchor), warnings and notes first, then errors.
std::string findingsReference();

}  // namespace zp
