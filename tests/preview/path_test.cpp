// The flight path: the CSV reader and the straight pass.
#include <gtest/gtest.h>

#include "check.h"
#include "diagnostic.h"
#include "flight_path.h"

namespace zp {
namespace {

TEST(PathCsv, ReadsColumnsByHeaderName) {
    const FlightPath p = parsePathCsv(
        "# a comment\n"
        "lat, alt_ft ,time_s,lon,speed_kt\r\n"
        "\n"
        "50.1,100,0,-5.0,60\r\n"
        "50.2,200,0.5,-5.1,60\n",
        "p.csv");
    ASSERT_EQ(p.steps.size(), 2u);
    EXPECT_DOUBLE_EQ(p.steps[1].timeS, 0.5);
    EXPECT_DOUBLE_EQ(p.steps[1].user.lat, 50.2);
    EXPECT_DOUBLE_EQ(p.steps[1].user.lon, -5.1);
    EXPECT_DOUBLE_EQ(p.steps[1].user.altFt, 200);
}

struct BadPath {
    const char* what;
    const char* text;
    int line, column;
    const char* message;
};

class PathError : public testing::TestWithParam<BadPath> {};

TEST_P(PathError, NamesLineColumnAndFault) {
    const BadPath& c = GetParam();
    const FlightPath p = parsePathCsv(c.text, "p.csv");
    ASSERT_EQ(p.diagnostics.size(), 1u) << c.what;
    EXPECT_EQ(p.diagnostics[0].severity, Severity::Error);
    EXPECT_EQ(p.diagnostics[0].pos.line, c.line) << c.what;
    EXPECT_EQ(p.diagnostics[0].pos.column, c.column) << c.what;
    EXPECT_EQ(p.diagnostics[0].message, c.message) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathError,
    testing::Values(
        BadPath{"empty file", "", 1, 1, "no header line (time_s,lat,lon,alt_ft)"},
        BadPath{"header without alt_ft", "time_s,lat,lon\n0,1,2\n", 1, 1,
                "the header has no column 'alt_ft' (it needs time_s, lat, lon, alt_ft)"},
        BadPath{"header of a spreadsheet that separates by ';'", "time_s;lat;lon;alt_ft\n0;50,1;-5,2;0\n", 1, 1,
                "the header has no column 'time_s', 'lat', 'lon', 'alt_ft' (it needs time_s, lat, lon, alt_ft); its fields are "
                "separated by ';', but the path is read with ',' between fields and '.' as the decimal point: save the CSV with "
                "',' as the separator"},
        BadPath{"header of a spreadsheet that separates by tabs", "time_s\tlat\tlon\talt_ft\n0\t50\t-5\t0\n", 1, 1,
                "the header has no column 'time_s', 'lat', 'lon', 'alt_ft' (it needs time_s, lat, lon, alt_ft); its fields are "
                "separated by tabs, but the path is read with ',' between fields: save the CSV with ',' as the separator"},
        BadPath{"header of a spreadsheet that quotes every field", "\"time_s\",\"lat\",\"lon\",\"alt_ft\"\n0,50,-5,0\n", 1, 1,
                "the header has no column 'time_s', 'lat', 'lon', 'alt_ft' (it needs time_s, lat, lon, alt_ft); its names are in "
                "double quotes, which the path does not take: save the CSV without quotes around fields"},
        BadPath{"column named twice", "time_s,lat,lon,lat,alt_ft\n0,1,2,1,0\n", 1, 16, "column 'lat' named twice"},
        BadPath{"no rows", "time_s,lat,lon,alt_ft\n# none\n", 2, 1, "no rows after the header"},
        BadPath{"bad number", "time_s,lat,lon,alt_ft\n0,50,-5,1OO\n", 2, 9, "bad number '1OO' for alt_ft"},
        BadPath{"empty field", "time_s,lat,lon,alt_ft\n0,,-5,100\n", 2, 3, "empty lat"},
        BadPath{"short row", "time_s,lat,lon,alt_ft\n0,50,-5\n", 2, 8, "the row has 3 fields, so no alt_ft"},
        BadPath{"latitude beyond the pole", "time_s,lat,lon,alt_ft\n0,91,-5,0\n", 2, 3, "latitude is outside -90..90"},
        BadPath{"longitude beyond 180", "time_s,lat,lon,alt_ft\n0,50,181,0\n", 2, 6, "longitude is outside -180..180"},
        BadPath{"time going back", "time_s,lat,lon,alt_ft\n1,50,-5,0\n1,50,-5,0\n", 3, 1, "time 1 does not come after the row above"}));

TEST(PathCsv, TakesAByteOrderMarkAndReportsEveryBadRow) {
    const FlightPath bom = parsePathCsv("\xEF\xBB\xBFtime_s,lat,lon,alt_ft\n0,50,-5,0\n", "p.csv");
    EXPECT_TRUE(bom.diagnostics.empty());
    EXPECT_EQ(bom.steps.size(), 1u);
    // One wrong time is one error: the row after it is judged against it.
    const FlightPath p = parsePathCsv("time_s,lat,lon,alt_ft\n0,50,-5,0\n1,5O,-5,0\n9,50,-5,0\n2,50,-5,0\n3,50,-5,0\n4,50,-5\n", "p.csv");
    std::vector<std::string> found;
    for (const Diagnostic& d : p.diagnostics) found.push_back(d.str());
    EXPECT_EQ(found, (std::vector<std::string>{"p.csv:3:3: error: bad number '5O' for lat",
                                               "p.csv:5:1: error: time 2 does not come after the row above",
                                               "p.csv:7:8: error: the row has 3 fields, so no alt_ft"}));
}

TEST(PathCsv, AFileThatCannotBeOpenedSaysWhy) {
    const FlightPath p = readPath("no/such/path.csv");
    ASSERT_EQ(p.diagnostics.size(), 1u);
    EXPECT_EQ(p.diagnostics[0].str(), "no/such/path.csv: error: cannot be opened (No such file or directory)");
}

// A step faster than any aircraft is a slew or a teleport; a run of them is one note.
TEST(PathCheck, NotesEachJump) {
    const FlightPath p = parsePathCsv(
        "time_s,lat,lon,alt_ft\n0,50,-5,0\n1,50,-5.001,0\n2,50.1,-5.001,0\n3,50.2,-5.001,0\n4,50.2,-5.002,0\n5,51,-5.002,0\n",
        "p.csv");
    Diagnostics notes;
    checkPath(p, "p.csv", notes);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].severity, Severity::Note);
    EXPECT_EQ(notes[0].pos.line, 4);
    EXPECT_NE(notes[0].message.find(" ft in 2.00 s from line 3 to line 5 ("), std::string::npos) << notes[0].message;
    EXPECT_EQ(notes[1].pos.line, 7);
    EXPECT_NE(notes[1].message.find("from the row above"), std::string::npos);
}

TEST(StraightPass, StepsFromStartToArrival) {
    // 0.1 degree of latitude is 36480.0 ft (6 minutes); at 60 kt, 6 minutes of latitude on
    // the mean radius take a little more than 6 minutes of flight.
    const GeoPoint from{50.0, -5.0, 1000}, to{50.1, -5.0, 0};
    const FlightPath p = straightPass(from, to, 60.0, 10.0, 1000);
    const double duration = 6 * 6080.2209 / (60 * 1852 / 0.3048 / 3600);
    ASSERT_EQ(p.steps.size(), static_cast<size_t>(duration / 10) + 2);
    EXPECT_DOUBLE_EQ(p.steps[0].timeS, 0);
    EXPECT_DOUBLE_EQ(p.steps[1].timeS, 10);
    EXPECT_NEAR(p.steps.back().timeS, duration, 1e-3);
    EXPECT_DOUBLE_EQ(p.steps.back().user.lat, 50.1);
    EXPECT_NEAR(p.steps[18].user.lat, 50.0 + 0.1 * 180 / duration, 1e-9);
    EXPECT_NEAR(p.steps[18].user.altFt, 1000 - 1000 * 180 / duration, 1e-4);
}

TEST(StraightPass, RefusesWhatItCannotStep) {
    const GeoPoint a{50, -5, 0}, b{50.1, -5, 0};
    EXPECT_THROW(straightPass(a, b, 0, 1, 1000), InputError);
    EXPECT_THROW(straightPass(a, b, 60, -1, 1000), InputError);
    EXPECT_THROW(straightPass(a, b, 60, 0.001, 1000), InputError);  // far more than 1000 steps
    // A pass that goes nowhere is one step.
    EXPECT_EQ(straightPass(a, a, 60, 1, 1000).steps.size(), 1u);
}

}  // namespace
}  // namespace zp
