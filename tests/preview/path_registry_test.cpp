// The path formats' registry: which format a content is told as, by parsePath and by the
// file kinds the page asks for, and what the registry says of its formats.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "file_kind.h"
#include "flight_path.h"
#include "options.h"
#include "path_formats.h"
#include "path_steps.h"

namespace zp {
namespace {

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(ZP_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What fileKindOf says, as the page's words: "path gpx", "scenery", "unknown".
std::string kindOf(std::string_view content, std::string_view name) {
    const FileType t = fileKindOf(content, name);
    return std::string(fileKindName(t.kind)) + (t.format ? " " + std::string(t.format->id) : "");
}

struct Told {
    const char* what;
    std::string content;
    const char* read;  // pathFormatOf's format
    const char* kind;  // fileKindOf's, for a file named p.txt
};

TEST(PathFormats, AreToldApartByTheirContent) {
    const Told cases[] = {
        {"GPX after a byte-order mark and blanks", "\xEF\xBB\xBF \n<?xml version=\"1.0\"?><gpx/>", "gpx", "path gpx"},
        {"GPX with a prefix", "<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/1\"/>", "gpx", "path gpx"},
        {"XML of another root, read as GPX, which says so", "<svg/>", "gpx", "unknown"},
        {"XML cut short before its root", "<?xml version=\"1.0\"", "gpx", "unknown"},
        {"KML", "<!-- a comment --><kml:kml xmlns:kml=\"http://www.opengis.net/kml/2.2\"/>", "kml", "path kml"},
        {"IGC", "AXCT7b4b9c8e\r\nHFDTE010624\r\nB1015...", "igc", "path igc"},
        // A record texts with commas, as three loggers write them.
        {"IGC whose A record holds a comma", "AXFH000,FLIGHT:2\r\nHFDTEDATE:010624,01\r\nB1015004930000N00500000WA0012000150\r\n", "igc",
         "path igc"},
        {"IGC whose A record holds commas and blanks", "AXGD Logger F1, V1.5, S/N 236\nB1015004930000N00500000WA0012000150\n", "igc",
         "path igc"},
        {"IGC of an A record and an H record", "AXCMFGE,FLIGHT:1\r\nHFDTEDATE:010624,01\r\n", "igc", "path igc"},
        {"an A line without a B or H record", "ABCD\n", "csv", "unknown"},
        {"NMEA of one talker", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n", "nmea", "path nmea"},
        {"NMEA beginning with another sentence", "\r\n$GNTXT,01,01,02,ANTSTATUS=OK*3B\r\n", "nmea", "path nmea"},
        {"a '$' that begins no sentence", "$ 12.50,lat,lon\n", "csv", "path csv"},
        {"CSV", "alt_m,lat,lon,time\n", "csv", "path csv"},
        {"CSV with quoted names in another case", "\"Lat\";\"LON\"\n", "csv", "path csv"},
        {"CSV without a header", "50.0,-5.0,100\n", "csv", "unknown"},
    };
    for (const Told& c : cases) {
        EXPECT_EQ(pathFormatOf(c.content).id, c.read) << c.what;
        EXPECT_EQ(kindOf(c.content, "p.txt"), c.kind) << c.what;
    }
}

// The name counts only where the content does not tell, and only for the format the content
// is read with.
TEST(PathFormats, AreToldByNameOnlyWhereTheContentReadsAsThatFormat) {
    const struct {
        const char* name;
        std::string content;
        const char* kind;
    } cases[] = {
        {"p.csv", "50.0,-5.0,100\n", "path csv"},
        {"p.CSV", "", "path csv"},
        {"p.csv", std::string("a\0b\n", 4), "unknown"},
        {"p.csv", "<svg/>", "unknown"},   // read as GPX, not as the CSV its name says
        {"t.gpx", "<svg/>", "path gpx"},  // the GPX reader says what the root is
        {"t.gpx", "not a track", "unknown"},
        {"t.igc", "not a flight", "unknown"},
        {"t.nmea", "no sentence", "unknown"},
        {"t.kml", "<svg/>", "unknown"},
        {"dir.csv/notes", "50.0,-5.0,100\n", "unknown"},
        {"track.csv", fixture("offset-track.gpx"), "path gpx"},  // the content tells, whatever the name says
        {"s.csv", "object wobj @snd\nend\n", "scenery"},
    };
    for (const auto& c : cases) EXPECT_EQ(kindOf(c.content, c.name), c.kind) << c.name << ": " << c.content;
}

// Each fixture of a path format is told as the format its extension names, and every format
// has a fixture.
TEST(PathFormats, EachFixtureIsToldAsItsExtensionSays) {
    std::set<std::string_view> seen;
    for (const auto& entry : std::filesystem::directory_iterator(ZP_FIXTURES)) {
        const std::string name = entry.path().filename().string();
        const PathFormat* named = pathFormatNamed(name);
        if (!named) continue;
        const std::string content = fixture(name);
        EXPECT_EQ(pathFormatOf(content).id, named->id) << name;
        EXPECT_EQ(kindOf(content, "p.txt"), "path " + std::string(named->id)) << name;
        seen.insert(named->id);
    }
    for (const PathFormat& f : pathFormats()) EXPECT_TRUE(seen.count(f.id)) << f.name << " has no fixture";
}

TEST(PathFormats, TheRegistryNamesEachFormatOnce) {
    EXPECT_EQ(pathFormatList(), "GPX, KML, IGC, NMEA or CSV");
    EXPECT_EQ(pathFormatList(true), "GPX or KML");
    EXPECT_EQ(pathFormatNamed("a/b.Gpx")->id, "gpx");
    EXPECT_EQ(pathFormatNamed("log.NMA")->id, "nmea");
    EXPECT_EQ(pathFormatNamed("log.nmea")->id, "nmea");
    EXPECT_EQ(pathFormatNamed("x.scn"), nullptr);
    EXPECT_EQ(pathFormatNamed("csv"), nullptr);
    EXPECT_EQ(pathFormatNamed("x."), nullptr);
    // The last takes every text: pathFormatOf always has an answer.
    ASSERT_TRUE(pathFormats().back().takes);
    EXPECT_TRUE(pathFormats().back().takes("\x01 anything"));
}

// --help lists each format under --path, and --track's formats.
TEST(PathFormats, TheHelpListsEachFormat) {
    const std::string help = usage();
    const size_t path = help.find("  --path FILE"), track = help.find("  --track N");
    ASSERT_NE(path, std::string::npos);
    for (const PathFormat& f : pathFormats()) {
        const size_t at = help.find("\n                           " + std::string(f.about) + "\n", path);
        EXPECT_TRUE(at != std::string::npos && at < track) << f.name;
    }
    EXPECT_NE(help.find("  --track N              the Nth track (or route) of a GPX or KML file instead of its first\n"),
              std::string::npos);
}

TEST(PathFormats, AFileNamedAsAnotherFormatGetsANoteWhenSomethingIsWrong) {
    const FlightPath p = parsePath("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"></gpx>", "track.csv");
    EXPECT_EQ(listing(p), (std::vector<std::string>{"track.csv: note: the file is named as CSV but was read as GPX, which its content "
                                                    "looks like (it begins with '<') [format-not-named]",
                                                    "track.csv:1:1: error: the file holds no track (trk), route (rte) or waypoint (wpt)"}));
    const FlightPath igc = parsePath("AXXX000,FLIGHT:2\nHFDTEDATE:010624,01\n", "flight.nmea");
    EXPECT_EQ(listing(igc), (std::vector<std::string>{"flight.nmea: note: the file is named as NMEA but was read as IGC, which its content "
                                                      "looks like (it begins with an A record) [format-not-named]",
                                                      "flight.nmea:2:1: error: no B record (fix) in the file"}));
    // Read well: no note.
    EXPECT_TRUE(parsePath(fixture("ferry-path.csv"), "ferry.gpx").diagnostics.empty());
}

}  // namespace
}  // namespace zp
