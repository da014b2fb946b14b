// --report: zone-preview.html with a run's inputs inside, the scenery, its sound files (each
// once), the path and the options, so that the page runs the flight itself when it opens.
// Each file is gzip in base64; the page's examples are left out.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "geo.h"

namespace zp {

struct PageReport {
    std::string scenery, sceneryText;  // its name as the page gives it to the engine, its bytes
    std::vector<std::pair<std::string, std::string>> sounds;  // name as the scenery writes it, bytes
    std::string path, pathBytes;  // a path file; empty name: a pass or a hover
    enum class Kind { File, Pass, Hover } kind = Kind::File;
    GeoPoint from, to;  // a pass; a hover at from
    double speedKt = 0, stepS = 1, durationS = 0;
    int track = 0;
    double loadRadiusNm = 0;
};

// The page with the report in its data block and without its examples; empty when the page
// has no such block (not a zone-preview.html), or when zlib had no memory to compress a file.
std::string pageWithReport(const std::string& page, const PageReport& report);

}  // namespace zp
