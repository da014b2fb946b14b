#include "output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zp {

namespace {
int processId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

bool replaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}
}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path) {
    discard();
    path_ = path;
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error_ = path + ": cannot be written: it is a directory";
        return false;
    }
    tempPath_ = path + ".tmp" + std::to_string(processId());
    file_ = std::fopen(tempPath_.c_str(), "wb");
    if (!file_) {
        error_ = path + ": cannot be written (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

bool OutputFile::commit() {
    if (!file_) return false;
    const bool written = std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed) {
        error_ = path_ + ": writing failed";
        std::remove(tempPath_.c_str());
        return false;
    }
    if (!replaceFile(tempPath_, path_)) {
        error_ = path_ + ": cannot be replaced";
        std::remove(tempPath_.c_str());
        return false;
    }
    tempPath_.clear();
    return true;
}

void OutputFile::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        std::remove(tempPath_.c_str());
        tempPath_.clear();
    }
}

}  // namespace zp
