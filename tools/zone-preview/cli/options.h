// The command line of zone-preview.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "finding_kinds.h"
#include "geo.h"

namespace zp {

struct Options {
    std::string scenery;
    std::string pathFile;  // --path: a path file of any format, told apart by the content
    int track = 0;        // --track: the GPX track to read, from 1; 0 for the first
    std::optional<GeoPoint> from, to;
    double speedKt = 0;
    double stepS = 1.0;
    std::optional<GeoPoint> at;  // --at: a hover at one point for --duration seconds
    double durationS = 0;
    std::string dll;  // empty: beside the program
    std::string table;
    bool noTable = false;
    std::string svg;
    std::string wav;
    std::string map;     // --map: plan view of places, ranges and the path
    std::string report;  // --report: zone-preview.html with the run's inputs inside
    std::string page;    // --page: the zone-preview.html it starts from; empty: beside the program
    std::string geojson, kml;  // --export FILE.geojson, --export FILE.kml
    std::optional<std::pair<double, double>> window;  // --window START,END in seconds, for the plot
    std::optional<double> loadRadiusNm;  // --load-radius: objects come and go with the user
    bool check = false;   // --check: read and report, run nothing
    bool fix = false;     // --fix: apply the findings' fixes to the scenery, then check it
    bool strict = false;  // --strict: warnings fail a check
    std::vector<FindingKind> allow;  // --allow NAME: kinds of warning left out
    enum class Format { Text, Json, Sarif } format = Format::Text;  // --format, of --check's findings
    bool version = false;
    uint32_t rate = 22050;
    bool timings = false;
    bool help = false;
};

// The text of --help, with the names of the warnings.
std::string usage();

// Throws InputError (file "command line") for anything it cannot use.
Options parseOptions(const std::vector<std::string>& args);

// The name of every option parseOptions takes ("--path", ...), from its own table.
std::vector<std::string_view> optionNames();

}  // namespace zp
