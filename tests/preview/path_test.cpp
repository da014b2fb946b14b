// The flight path: the CSV reader and the straight pass.
#include <gtest/gtest.h>

#include <tuple>

#include "check.h"
#include "diagnostic.h"
#include "flight_path.h"
#include "path_csv.h"
#include "path_points.h"
#include "path_steps.h"

#include <cmath>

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
                "the header has no column 'alt_ft' (it needs lat, lon, alt_ft or alt_m, and time_s or time unless --speed times the rows)"},
        BadPath{"header of a spreadsheet that separates by ';'", "time_s;lat;lon;alt_ft\n0;50,1;-5,2;0\n", 1, 1,
                "the header has no column 'time_s', 'lat', 'lon', 'alt_ft' (it needs lat, lon, alt_ft or alt_m, and time_s or time unless --speed times the rows); its fields are "
                "separated by ';', but the path is read with ',' between fields and '.' as the decimal point: save the CSV with "
                "',' as the separator"},
        BadPath{"header of a spreadsheet that separates by tabs", "time_s\tlat\tlon\talt_ft\n0\t50\t-5\t0\n", 1, 1,
                "the header has no column 'time_s', 'lat', 'lon', 'alt_ft' (it needs lat, lon, alt_ft or alt_m, and time_s or time unless --speed times the rows); its fields are "
                "separated by tabs, but the path is read with ',' between fields: save the CSV with ',' as the separator"},
        BadPath{"header of a spreadsheet that quotes every field", "\"time_s\",\"lat\",\"lon\",\"alt_ft\"\n0,50,-5,0\n", 1, 1,
                "the header has no column 'time_s', 'lat', 'lon', 'alt_ft' (it needs lat, lon, alt_ft or alt_m, and time_s or time unless --speed times the rows); its names are in "
                "double quotes, which the path does not take: save the CSV without quotes around fields"},
        BadPath{"column named twice", "time_s,lat,lon,lat,alt_ft\n0,1,2,1,0\n", 1, 16, "column 'lat' named twice"},
        BadPath{"no rows", "time_s,lat,lon,alt_ft\n# none\n", 2, 1, "no rows after the header"},
        BadPath{"bad number", "time_s,lat,lon,alt_ft\n0,50,-5,1OO\n", 2, 9, "bad number '1OO' for alt_ft"},
        BadPath{"empty field", "time_s,lat,lon,alt_ft\n0,,-5,100\n", 2, 3, "empty lat"},
        BadPath{"short row", "time_s,lat,lon,alt_ft\n0,50,-5\n", 2, 8, "the row has 3 fields, so no alt_ft"},
        BadPath{"latitude beyond the pole", "time_s,lat,lon,alt_ft\n0,91,-5,0\n", 2, 3, "latitude is outside -90..90"},
        BadPath{"longitude beyond 180", "time_s,lat,lon,alt_ft\n0,50,181,0\n", 2, 6, "longitude is outside -180..180"},
        BadPath{"header without time and no --speed", "lat,lon,alt_m\n50,-5,0\n", 1, 1,
                "the header has no column 'time_s' (it needs lat, lon, alt_ft or alt_m, and time_s or time unless --speed times "
                "the rows); without times, give --speed KNOTS to time the rows by their ground distance"},
        BadPath{"two altitude columns", "time_s,lat,lon,alt_ft,alt_m\n0,50,-5,0,0\n", 1, 23, "columns 'alt_ft' and 'alt_m' both; give one"},
        BadPath{"altitude beyond a double in feet", "time_s,lat,lon,alt_m\n0,50,-5,1e308\n", 2, 9,
                "the altitude is too large to count in feet"},
        BadPath{"times too far apart to subtract", "time_s,lat,lon,alt_ft\n-1e308,50,-5,0\n1e308,50,-5,0\n", 3, 1,
                "time 1e308 is too far from the first row's to count in seconds"},
        BadPath{"ISO time without seconds", "time,lat,lon,alt_ft\n2024-06-01T10:15Z,50,-5,0\n", 2, 1,
                "bad time '2024-06-01T10:15Z': the column 'time' holds ISO 8601 date-times such as 2024-06-01T10:15:30Z or "
                "2024-06-01T12:15:30+02:00, or times of day such as 10:15:30"},
        BadPath{"time of day without seconds", "time,lat,lon,alt_ft\n10:15,50,-5,0\n", 2, 1,
                "bad time '10:15': the column 'time' holds ISO 8601 date-times such as 2024-06-01T10:15:30Z or "
                "2024-06-01T12:15:30+02:00, or times of day such as 10:15:30"}));

TEST(PathCsv, TakesAByteOrderMarkAndReportsEveryBadRow) {
    const FlightPath bom = parsePathCsv("\xEF\xBB\xBFtime_s,lat,lon,alt_ft\n0,50,-5,0\n", "p.csv");
    EXPECT_TRUE(bom.diagnostics.empty());
    EXPECT_EQ(bom.steps.size(), 1u);
    // A row out of order is left out with a warning; the rows after it are judged against
    // the last one kept, so that the times kept always rise.
    const FlightPath p =
        parsePathCsv("time_s,lat,lon,alt_ft\n0,50,-5,0\n1,5O,-5,0\n9,50,-5,0\n2,50,-5,0\n9,50,-5,0\n10,50,-5\n11,50,-5,0\n", "p.csv");
    EXPECT_EQ(listing(p), (std::vector<std::string>{"p.csv:3:3: error: bad number '5O' for lat",
                                                    "p.csv:5:1: warning: time 2 does not come after the row at line 4 (9); the row is left out [point-left-out]",
                                                    "p.csv:6:1: warning: time 9 does not come after the row at line 4 (9); the row is left out [point-left-out]",
                                                    "p.csv:7:9: error: the row has 3 fields, so no alt_ft"}));
    std::vector<double> times;
    for (const PathStep& s : p.steps) times.push_back(s.timeS);
    EXPECT_EQ(times, (std::vector<double>{0, 9, 11}));
}

TEST(PathCsv, TakesMetresClockTimesOrASpeed) {
    // Clock times with offsets count from the first row: 12:00:00+02:00 is 10:00:00Z.
    const FlightPath clock = parsePathCsv(
        "time,lat,lon,alt_m\n2024-06-01T12:00:00+02:00,50,-5,30.48\n2024-06-01T10:00:02.5Z,50,-5.001,0\n"
        "2024-06-01 10:00:04-0000,50,-5.002,-3.048\n",
        "p.csv");
    ASSERT_TRUE(clock.diagnostics.empty()) << listing(clock)[0];
    ASSERT_EQ(clock.steps.size(), 3u);
    EXPECT_DOUBLE_EQ(clock.steps[1].timeS, 2.5);
    EXPECT_DOUBLE_EQ(clock.steps[2].timeS, 4);
    EXPECT_DOUBLE_EQ(clock.steps[0].user.altFt, 100);
    EXPECT_DOUBLE_EQ(clock.steps[2].user.altFt, -10);
    EXPECT_EQ(clock.startUtc, "2024-06-01T10:00:00Z");
    // No time at all: 0.1 degree of latitude at 60 kt, the rest of the way standing still.
    const FlightPath timed = parsePathCsv("lat,lon,alt_ft\n50,-5,0\n50.1,-5,0\n50.1,-5,0\n50.2,-5,0\n", "p.csv", {60, 0});
    const double leg = groundDistanceFt({50, -5, 0}, {50.1, -5, 0}) / (60 * kFeetPerInternationalNm / 3600);
    ASSERT_EQ(timed.steps.size(), 3u);
    EXPECT_DOUBLE_EQ(timed.steps[1].timeS, leg);
    EXPECT_EQ(timed.steps[2].line, 5);
    EXPECT_EQ(listing(timed), (std::vector<std::string>{
                                  "p.csv:4:1: warning: the row is where the row before is, so at 60.0 kt it takes no time; it is left out [point-left-out]"}));
    // A speed with a time column: the column goes unused, and the author is told.
    const FlightPath both = parsePathCsv("time_s,lat,lon,alt_ft\n0,50,-5,0\n1,50.1,-5,0\n", "p.csv", {60, 0});
    EXPECT_EQ(listing(both), (std::vector<std::string>{
                                 "p.csv:1:1: warning: the column 'time_s' is not used: --speed 60.0 kt times the rows by their ground distance [times-not-used]"}));
    EXPECT_DOUBLE_EQ(both.steps[1].timeS, leg);
}

// A logger's export with times of day and no date: one day, counted on past midnight, with
// a note; 23:59:58 to 00:00:01 is 3 s.
TEST(PathCsv, TakesTimesOfDayCountedOnPastMidnight) {
    const FlightPath p = parsePathCsv(
        "time,lat,lon,alt_m\r\n23:59:58,50,-5,30.48\r\n23:59:59.250,50.001,-5,30.48\r\n0:00:01,50.002,-5,30.48\r\n"
        "00:00:00.5,50.003,-5,30.48\r\n00:00:02,50.004,-5,30.48\r\n",
        "p.csv");
    EXPECT_EQ(listing(p), (std::vector<std::string>{
                              "p.csv:2:1: note: the column 'time' holds times of day, which give no day; the times are counted from the "
                              "first row all the same [no-date]",
                              "p.csv:5:1: warning: time 00:00:00.5 on day 2 does not come after the row at line 4 (0:00:01 on day 2); "
                              "the row is left out [point-left-out]"}));
    std::vector<double> times;
    for (const PathStep& s : p.steps) times.push_back(s.timeS);
    EXPECT_EQ(times, (std::vector<double>{0, 1.25, 3, 4}));
    EXPECT_EQ(p.startUtc, "");
    // One form or the other in a file.
    EXPECT_EQ(listing(parsePathCsv("time,lat,lon,alt_ft\n10:00:00,50,-5,0\n2024-06-01T10:00:01Z,50,-5,0\n10:00:02,50,-5,0\n", "p.csv")),
              (std::vector<std::string>{"p.csv:2:1: note: the column 'time' holds times of day, which give no day; the times are counted "
                                        "from the first row all the same [no-date]",
                                        "p.csv:3:1: error: time '2024-06-01T10:00:01Z' is a date-time, but the first row's (line 2) is a "
                                        "time of day: the column 'time' holds one or the other"}));
    EXPECT_EQ(listing(parsePathCsv("time,lat,lon,alt_ft\n2024-06-01T10:00:00Z,50,-5,0\n10:00:01,50,-5,0\n", "p.csv")),
              (std::vector<std::string>{"p.csv:3:1: error: time '10:00:01' is a time of day, but the first row's (line 2) is a date-time: "
                                        "the column 'time' holds one or the other"}));
}

TEST(TimeOfDay, ReadsHoursMinutesSecondsAndAFraction) {
    const double no = NAN;
    const std::pair<const char*, double> cases[] = {
        {"10:15:30", 36930}, {"9:05:00", 32700},     {"00:00:00", 0},   {"10:15:30.25", 36930.25}, {"23:59:59.999", 86399.999},
        {"24:00:00", no},    {"10:60:00", no},       {"10:15:60", no},  {"10:15", no},             {"10:15:30.", no},
        {"10:15:30Z", no},   {"123:00:00", no},      {"10:5:00", no},   {" 10:15:30", no},         {"", no},
        {"10-15-30", no},    {"10:15:30.2.5", no},
    };
    for (const auto& [text, seconds] : cases) {
        const auto t = parseTimeOfDay(text);
        if (std::isnan(seconds)) {
            EXPECT_FALSE(t) << text;
        } else {
            ASSERT_TRUE(t) << text;
            EXPECT_NEAR(*t, seconds, 1e-9) << text;
        }
    }
}

struct IsoCase {
    const char* text;
    double seconds;  // since 1970 UTC; NaN: refused
};

TEST(IsoTime, ReadsUtcAndOffsetsAndRefusesTheRest) {
    const double no = NAN;
    const IsoCase cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2024-02-29T23:59:59Z", 1709251199},
        {"2024-03-01T01:59:59+02:00", 1709251199},
        {"2024-02-29T18:29:59.5-0530", 1709251199.5},
        {"2024-03-01T00:59:59+01", 1709251199},
        {"2024-02-29 23:59:59", 1709251199},
        {"1969-12-31T23:59:59Z", -1},
        {"2023-02-29T00:00:00Z", no},
        // Every fourth year is a leap year, but not a century unless it divides by 400.
        {"2000-02-29T00:00:00Z", 951782400},
        {"1900-02-29T00:00:00Z", no},
        {"2100-02-29T00:00:00Z", no},
        {"2024-13-01T00:00:00Z", no},
        {"2024-06-01T24:00:00Z", no},
        {"2024-06-01T10:00:00+19:00", no},
        {"2024-06-01T10:00:00.Z", no},
        {"2024-06-01T10:00:00Z ", no},
        {"2024-06-01", no},
        {"", no},
    };
    for (const IsoCase& c : cases) {
        const auto t = parseIsoTime(c.text);
        if (std::isnan(c.seconds)) {
            EXPECT_FALSE(t) << c.text;
        } else {
            ASSERT_TRUE(t) << c.text;
            EXPECT_DOUBLE_EQ(*t, c.seconds) << c.text;
        }
    }
    EXPECT_EQ(isoTime(1709251199.75), "2024-02-29T23:59:59.750Z");
    EXPECT_EQ(isoTime(1709251199.9996), "2024-03-01T00:00:00Z");  // the millisecond carries into the day
    EXPECT_EQ(isoTime(1709251199.0004), "2024-02-29T23:59:59Z");
    EXPECT_EQ(isoTime(-1), "1969-12-31T23:59:59Z");
    EXPECT_EQ(isoTime(-0.25), "1969-12-31T23:59:59.750Z");
}

TEST(PathCsv, AFileThatCannotBeOpenedSaysWhy) {
    const FlightPath p = readPath("no/such/path.csv");
    ASSERT_EQ(p.diagnostics.size(), 1u);
    EXPECT_EQ(p.diagnostics[0].str(), "no/such/path.csv: error: cannot be opened (No such file or directory)");
}

// A step faster than any aircraft is a slew, a teleport or a bad fix; a run of them is one
// warning that gives its extent and its fastest step, not its net displacement: out 0.3
// degree and back nets 0.0001 degree (36 ft in 4 s, 5 kt).
TEST(PathCheck, WarnsOfEachJump) {
    const FlightPath p =
        parsePathCsv("time_s,lat,lon,alt_ft\n0,50,-5,0\n1,50.1,-5,0\n2,50.3,-5,0\n4,50.0001,-5,0\n5,50.0001,-5.0001,0\n"
                     "6,51,-5.0001,0\n",
                     "p.csv");
    Diagnostics found;
    checkPath(p, "p.csv", found);
    // On the mean radius 0.1 degree is 36481.33 ft and 0.2 degree 72962.65 ft: in 1 s,
    // 43229 kt; 1 degree less 0.0001, 364776.8 ft, in 1 s is 216124 kt.
    const std::string why = ": a slew, a teleport or a bad fix, which the plug-in sees as a jump from one update to the next [teleport]";
    EXPECT_EQ(diagnosticLines(found),
              (std::vector<std::string>{"p.csv:3:1: warning: from line 2 to line 5, 3 steps over 4.00 s, the user moves faster than any "
                                        "aircraft flies (1000 kt), the fastest step 72963 ft in 1.00 s (43229 kt) from line 3 to line 4" +
                                            why,
                                        "p.csv:7:1: warning: the user moves 364777 ft in 1.00 s from the row at line 6 (216124 kt), "
                                        "faster than any aircraft flies (1000 kt)" +
                                            why}));
    // 1000 kt is the line: 0.1 degree of latitude (36,481 ft) in 21 s is 1029 kt, in 22 s 982 kt.
    for (const auto& [seconds, warned] : {std::pair{21, true}, std::pair{22, false}}) {
        Diagnostics d;
        checkPath(parsePathCsv("time_s,lat,lon,alt_ft\n0,50,-5,0\n" + std::to_string(seconds) + ",50.1,-5,0\n", "p.csv"), "p.csv", d);
        EXPECT_EQ(d.size(), warned ? 1u : 0u) << seconds << " s";
    }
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
    const struct {
        double speedKt, stepS;
        const char* message;
    } refused[] = {
        {0, 1, "--speed must be above 0 knots"},
        {60, -1, "--step must be above 0 seconds"},
        {60, 0.001, "the pass takes 360.2 s, more than 1000 steps of 0.001 s"},
    };
    for (const auto& c : refused) {
        const FlightPath p = straightPass(a, b, c.speedKt, c.stepS, 1000);
        EXPECT_TRUE(p.steps.empty()) << c.message;
        ASSERT_EQ(p.diagnostics.size(), 1u) << c.message;
        EXPECT_EQ(p.diagnostics[0].str(), std::string("command line: error: ") + c.message);
    }
    // A pass that goes nowhere is one step.
    EXPECT_EQ(straightPass(a, a, 60, 1, 1000).steps.size(), 1u);
}

TEST(Hover, StaysAtItsPointEveryStepAndEndsAtTheDuration) {
    const GeoPoint at{50.5, -4.25, 300};
    const FlightPath p = hover(at, 2.5, 1, 1000);
    std::vector<double> times;
    for (const PathStep& s : p.steps) {
        times.push_back(s.timeS);
        EXPECT_TRUE(s.user.lat == at.lat && s.user.lon == at.lon && s.user.altFt == at.altFt);
    }
    EXPECT_EQ(times, (std::vector<double>{0, 1, 2, 2.5}));
    EXPECT_EQ(hover(at, 3, 0.5, 1000).steps.size(), 7u);
    for (const auto& [duration, step, message] :
         {std::tuple{0.0, 1.0, "--duration must be above 0 seconds"}, std::tuple{5.0, 0.0, "--step must be above 0 seconds"},
          std::tuple{5000.0, 1.0, "--duration 5000.0 s is more than 1000 steps of 1.000 s"}}) {
        const FlightPath refused = hover(at, duration, step, 1000);
        EXPECT_TRUE(refused.steps.empty()) << message;
        ASSERT_EQ(refused.diagnostics.size(), 1u) << message;
        EXPECT_EQ(refused.diagnostics[0].message, message);
        EXPECT_EQ(refused.diagnostics[0].severity, Severity::Error) << message;
    }
}

}  // namespace
}  // namespace zp
