// The command line of zone-preview.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geo.h"

namespace zp {

struct Options {
    std::string scenery;
    std::string pathCsv;  // --path: CSV, GPX or IGC, told apart by the content
    int track = 0;        // --track: the GPX track to read, from 1; 0 for the first
    std::optional<GeoPoint> from, to;
    double speedKt = 0;
    double stepS = 1.0;
    std::string dll;  // empty: beside the program
    std::string table;
    bool noTable = false;
    std::string svg;
    std::string wav;
    std::string map;     // --map: plan view of places, ranges and the path
    std::string report;  // --report: one self-contained HTML page
    std::string geojson, kml;  // --export FILE.geojson, --export FILE.kml
    std::optional<std::pair<double, double>> window;  // --window START,END in seconds, for the plot
    std::optional<double> loadRadiusNm;  // --load-radius: objects come and go with the user
    bool check = false;   // --check: read and report, run nothing
    bool strict = false;  // --strict: warnings fail a check
    bool version = false;
    uint32_t rate = 22050;
    bool timings = false;
    bool help = false;
};

extern const char* const kUsage;

// Throws InputError (file "command line") for anything it cannot use.
Options parseOptions(const std::vector<std::string>& args);

}  // namespace zp
