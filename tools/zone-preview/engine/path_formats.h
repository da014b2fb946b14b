// The path formats, one entry each: its name, the names its files take, how its content is
// told from the others', and its reader. Everything that names or tells formats (parsePath,
// fileKindOf, the command line's help, the page, the readers' fuzzer) takes them from here,
// so a new format is its reader (engine/path_NAME.{h,cpp}) and one entry in path_formats.cpp.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "flight_path.h"

namespace zp {

struct PathFormat {
    std::string_view name;        // "GPX": in messages and the help
    std::string_view id;          // "gpx": the page's word for it, and the fuzzer's
    std::string_view extensions;  // "gpx": the endings of its files' names, lower case, blank between
    std::string_view about;       // what the help says it holds
    std::string_view toldBy;      // how its content told it, for a file named as another format; may be empty
    bool tracks;                  // --track picks one of its several tracks
    // The text (after a byte-order mark) is surely this format's. No two formats tell the
    // same text.
    bool (*tells)(std::string_view text);
    // Where no format tells: this reader takes the text, and its findings say what is wrong;
    // nullptr for none. The last format takes every text.
    bool (*takes)(std::string_view text);
    FlightPath (*read)(std::string_view content, const std::string& file, const PathOptions& options);
};

// Every format, in the order pathFormatOf tries their takes().
std::span<const PathFormat> pathFormats();
// The format a file's name promises by its extension, in any case; nullptr for none.
const PathFormat* pathFormatNamed(std::string_view fileName);
// The formats' names in the registry's order, "GPX, KML, IGC, NMEA or CSV", or only those
// whose tracks --track picks.
std::string pathFormatList(bool onlyTracks = false);

}  // namespace zp
