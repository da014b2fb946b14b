#include "path_formats.h"

#include "file_kind.h"
#include "path_csv.h"
#include "path_gpx.h"
#include "path_igc.h"
#include "path_kml.h"
#include "path_nmea.h"

namespace zp {

namespace {

bool isAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool beginsWithLessThan(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '<';
}

bool rootIsGpx(std::string_view text) { return xmlRootElement(text) == "gpx"; }
bool rootIsKml(std::string_view text) { return xmlRootElement(text) == "kml"; }

// An A record first (A and the logger maker's three letters or digits, then anything, commas
// too) and a B (fix) or H (header) record after it.
bool isIgc(std::string_view text) {
    const std::string_view line = text.substr(0, text.find('\n'));
    return line.size() >= 4 && line[0] == 'A' && isAlnum(line[1]) && isAlnum(line[2]) && isAlnum(line[3]) &&
           (text.find("\nB") != std::string_view::npos || text.find("\nH") != std::string_view::npos);
}

bool anyText(std::string_view) { return true; }

constexpr PathFormat kFormats[] = {
    {"GPX", "gpx", "gpx", "GPX 1.1 or 1.0: a track, a route or waypoints", "it begins with '<'", true, rootIsGpx, beginsWithLessThan,
     parsePathGpx},
    {"KML", "kml", "kml", "KML: a gx:Track (timed) or a LineString (untimed)", "its root element is kml", true, rootIsKml, nullptr,
     parsePathKml},
    {"IGC", "igc", "igc", "IGC: a flight logger's B records (fixes)", "it begins with an A record", false, isIgc, nullptr, parsePathIgc},
    {"NMEA", "nmea", "nmea nma", "NMEA 0183: a receiver's RMC and GGA sentences", "it begins with a '$' sentence", false, isNmea, nullptr,
     parsePathNmea},
    {"CSV", "csv", "csv", "CSV: a header naming lat, lon, alt_ft or alt_m, and time_s or time", "", false, csvHeaderNamesLatAndLon, anyText,
     parsePathCsv},
};

}  // namespace

std::span<const PathFormat> pathFormats() { return kFormats; }

const PathFormat* pathFormatNamed(std::string_view fileName) {
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string_view::npos || fileName.find_first_of("/\\", dot) != std::string_view::npos) return nullptr;
    std::string extension(fileName.substr(dot + 1));
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension.empty()) return nullptr;
    for (const PathFormat& f : kFormats) {
        for (size_t at = 0; at < f.extensions.size();) {
            const size_t end = std::min(f.extensions.find(' ', at), f.extensions.size());
            if (f.extensions.substr(at, end - at) == extension) return &f;
            at = end + 1;
        }
    }
    return nullptr;
}

std::string pathFormatList(bool onlyTracks) {
    std::string list;
    size_t count = 0, total = 0;
    for (const PathFormat& f : kFormats) total += !onlyTracks || f.tracks;
    for (const PathFormat& f : kFormats) {
        if (onlyTracks && !f.tracks) continue;
        list += (count == 0 ? "" : count + 1 == total ? " or " : ", ") + std::string(f.name);
        ++count;
    }
    return list;
}

}  // namespace zp
