// An output file that appears under its own name only once it is complete: everything is
// written to a temporary file beside it, which is renamed over the target on commit() and
// removed when the OutputFile goes away uncommitted.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zp {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False, with error() set, when the path is a directory or the temporary file cannot be created.
    bool open(const std::string& path);
    std::FILE* stream() const { return file_; }
    // Closes the file and gives it its name; false, with error() set, when writing failed.
    bool commit();
    void discard();
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string tempPath_;
    std::FILE* file_ = nullptr;
    std::string error_;
};

// Writes BYTES to a file that must not be there yet; false, with ERROR set, when it cannot,
// and EXISTED when the reason is that the file is there.
bool writeNewFile(const std::string& path, std::string_view bytes, std::string& error, bool& existed);

}  // namespace zp
