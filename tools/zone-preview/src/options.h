// The command line of zone-preview.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geo.h"

namespace zp {

struct Options {
    std::string scenery;
    std::string pathCsv;
    std::optional<GeoPoint> from, to;
    double speedKt = 0;
    double stepS = 1.0;
    std::string dll;  // empty: beside the program
    std::string table;
    bool noTable = false;
    std::string svg;
    std::string wav;
    uint32_t rate = 22050;
    bool timings = false;
    bool help = false;
};

extern const char* const kUsage;

// Throws InputError (file "command line") for anything it cannot use.
Options parseOptions(const std::vector<std::string>& args);

}  // namespace zp
