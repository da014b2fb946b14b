#include "read_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zp {

bool readWholeFile(const std::string& path, size_t limit, std::string& content, std::string& error) {
    content.clear();
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = "cannot be opened: it is a directory";
        return false;
    }
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        error = std::string("cannot be opened (") + (errno ? std::strerror(errno) : "reason unknown") + ")";
        return false;
    }
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        content.append(buffer, got);
        if (content.size() > limit) {
            error = "larger than " + std::to_string(limit >> 20) + " MiB";
            content.clear();
            return false;
        }
    }
    if (std::ferror(file.get())) {
        error = std::string("cannot be read (") + std::strerror(errno) + ")";
        content.clear();
        return false;
    }
    return true;
}

}  // namespace zp
