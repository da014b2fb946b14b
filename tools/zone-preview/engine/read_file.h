// Reading a whole input file, with the system's reason when it cannot be read.
#pragma once

#include <string>

namespace zp {

// False, with error set ("cannot be opened (No such file or directory)", "larger than ..."),
// when the file cannot be read whole or holds more than limit bytes.
bool readWholeFile(const std::string& path, size_t limit, std::string& content, std::string& error);

}  // namespace zp
