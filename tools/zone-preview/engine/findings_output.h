// The findings of --check in machine-readable forms: the preview's own JSON, and SARIF 2.1.0,
// which code-review services show inline beside the lines they are about.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic.h"

namespace zp {

// The version of the JSON listing's format (docs/findings.schema.json), which changes when a
// field changes meaning or goes; the listing before it had none.
constexpr int kFindingsJsonFormat = 2;

// {"tool", "version", "formatVersion", "findings": [{"file", "line", "column", "severity",
// "name", "message"}, ...], "errors", "warnings", "notes", "allowed"}: line and column (in
// bytes, as the text listing counts) only where a finding has them; on a finding that stands
// for others like it "count" (all of them, this one too), "alsoAt" (the first few others'
// line and column) and "last"; "fixes": [{"line", "column", "length", "replacement", "what"}]
// on those that carry fixes. The counts count every occurrence.
std::string findingsJson(const Diagnostics& list, size_t allowed, std::string_view version);
// A finding's fixes as the JSON listing gives them: `, "fixes": [...]`, each with line, column,
// length, replacement and what.
void appendJsonFixes(std::string& out, const std::vector<Fix>& fixes);

// The files that a listing's findings are about, by the names the findings give them, with
// their bytes: SARIF counts columns in UTF-16 code units, and gives a finding about a whole
// file that is there its line 1.
using SourceTexts = std::map<std::string, std::string>;

// One run of the tool "zone-preview" with a rule per kind of finding, each with its help and
// (when DOCS_URI, the absolute URI of docs/findings.md, is given) its section there; one
// result per finding: ruleId, level, message (with the count of those like it) and the file's
// URI with line and column, those like it as relatedLocations and occurrenceCount, and the
// fixes as SARIF's fixes, each region a byte range (byteOffset, byteLength).
std::string findingsSarif(const Diagnostics& list, std::string_view version, const SourceTexts& texts, std::string_view docsUri);

// A file name as a URI reference: '/' between parts, bytes other than letters, digits and
// "-._~/" percent-encoded; an absolute path as a file: URI.
std::string fileUri(std::string_view path);

// The 1-based column in UTF-16 code units of POS, a line and a byte column of CONTENT (whose
// line 1 counts from after a byte-order mark), STARTS being lineStarts(CONTENT); a byte that
// is no UTF-8 counts as one unit. POS's column itself when the line is not in CONTENT.
int utf16Column(std::string_view content, const std::vector<size_t>& starts, SourcePos pos);

}  // namespace zp
