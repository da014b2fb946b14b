#include "output_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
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

bool writeNewFile(const std::string& path, std::string_view bytes, std::string& error, bool& existed) {
    existed = false;
    bool written = true;
#ifdef _WIN32
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        existed = GetLastError() == ERROR_FILE_EXISTS;
        error = path + (existed ? ": the file is there already" : ": cannot be created");
        return false;
    }
    for (size_t at = 0; written && at < bytes.size();) {
        DWORD n = 0;
        written = WriteFile(file, bytes.data() + at, static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1u << 20)), &n, nullptr) != 0 && n > 0;
        at += n;
    }
    written = CloseHandle(file) != 0 && written;
#else
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (file < 0) {
        existed = errno == EEXIST;
        error = path + (existed ? ": the file is there already" : std::string(": cannot be created (") + std::strerror(errno) + ")");
        return false;
    }
    for (size_t at = 0; written && at < bytes.size();) {
        const ssize_t n = ::write(file, bytes.data() + at, bytes.size() - at);
        written = n > 0;
        if (written) at += static_cast<size_t>(n);
    }
    written = ::close(file) == 0 && written;
#endif
    if (!written) {
        std::remove(path.c_str());
        error = path + ": writing failed";
    }
    return written;
}

}  // namespace zp
