// Errors in a user's input, reported as "file:line:column: message" (or "file: message" when
// no position applies). The preview stops at the first one and exits with status 2.
#pragma once

#include <stdexcept>
#include <string>

namespace zp {

struct SourcePos {
    int line = 0;    // 1-based; 0 when the error has no position in a text file
    int column = 0;  // 1-based, counted in bytes
};

class InputError : public std::runtime_error {
public:
    InputError(std::string file, SourcePos pos, std::string message)
        : std::runtime_error(format(file, pos, message)),
          file_(std::move(file)), pos_(pos), message_(std::move(message)) {}

    const std::string& file() const { return file_; }
    SourcePos pos() const { return pos_; }
    const std::string& message() const { return message_; }

    static std::string format(const std::string& file, SourcePos pos, const std::string& message) {
        if (pos.line <= 0) return file + ": " + message;
        return file + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column) + ": " + message;
    }

private:
    std::string file_;
    SourcePos pos_;
    std::string message_;
};

// Something suspicious that the preview shows but does not refuse, such as a text the plug-in
// will read only in part.
struct Warning {
    std::string file;
    SourcePos pos;
    std::string message;
    std::string str() const { return InputError::format(file, pos, "warning: " + message); }
};

}  // namespace zp
