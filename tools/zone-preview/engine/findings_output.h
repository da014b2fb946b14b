// The findings of --check in machine-readable forms: the preview's own JSON, and SARIF 2.1.0,
// which code-review services show inline beside the lines they are about.
#pragma once

#include <string>
#include <string_view>

#include "diagnostic.h"

namespace zp {

// {"tool": ..., "findings": [{"file", "line", "column", "severity", "name", "message"}, ...],
//  "errors", "warnings", "notes", "allowed"}; line and column only where a finding has them,
// name only for warnings and notes; "fixes": [{"line", "column", "length", "replacement", "what"}]
// on those that carry fixes.
std::string findingsJson(const Diagnostics& list, size_t allowed, std::string_view version);

// One run of the tool "zone-preview" with a rule per kind (and "error" for errors), one
// result per finding: ruleId, level, message and the file's URI with line and column, and
// the fixes as SARIF's fixes, each region a byte range (byteOffset, byteLength).
std::string findingsSarif(const Diagnostics& list, std::string_view version);

// A file name as a URI reference: '/' between parts, bytes other than letters, digits and
// "-._~/" percent-encoded; an absolute path as a file: URI.
std::string fileUri(std::string_view path);

}  // namespace zp
