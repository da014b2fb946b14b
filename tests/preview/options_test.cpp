// The command line: what it takes, and a clear message for what it cannot use.
#include <gtest/gtest.h>

#include "diagnostic.h"
#include "options.h"

namespace zp {
namespace {

TEST(Options, TakesAPathFileOrAStraightPass) {
    const Options csv = parseOptions({"h.scn", "--path", "p.csv", "--svg", "o.svg", "--wav", "o.wav", "--rate", "8000"});
    EXPECT_EQ(csv.scenery, "h.scn");
    EXPECT_EQ(csv.pathCsv, "p.csv");
    EXPECT_EQ(csv.svg, "o.svg");
    EXPECT_EQ(csv.rate, 8000u);
    const Options pass = parseOptions({"--from", "50,-5", "--to", "50.1,-5,300", "--speed", "120", "--step", "0.05", "h.scn"});
    ASSERT_TRUE(pass.from && pass.to);
    EXPECT_EQ(pass.to->altFt, 300);
    EXPECT_EQ(pass.speedKt, 120);
    EXPECT_EQ(pass.stepS, 0.05);
    EXPECT_TRUE(parseOptions({"--help"}).help);
    EXPECT_TRUE(parseOptions({"--version"}).version);
}

TEST(Options, TakesAValueJoinedByEqualsAndNegativeNumbersAsValues) {
    const Options o = parseOptions({"--svg=o.svg", "h.scn", "--from=-50,-5", "--to", "-50.1,-5", "--speed=90", "--table=a=b.txt"});
    EXPECT_EQ(o.svg, "o.svg");
    EXPECT_EQ(o.from->lat, -50);
    EXPECT_EQ(o.to->lat, -50.1);
    EXPECT_EQ(o.speedKt, 90);
    EXPECT_EQ(o.table, "a=b.txt");
    // A check needs no path and reads one when it is given.
    const Options check = parseOptions({"--check", "--strict", "h.scn"});
    EXPECT_TRUE(check.check && check.strict);
    EXPECT_TRUE(check.pathCsv.empty());
}

struct BadCommandLine {
    std::vector<std::string> args;
    const char* message;
};

class OptionsError : public testing::TestWithParam<BadCommandLine> {};

TEST_P(OptionsError, SaysWhatIsWrong) {
    try {
        parseOptions(GetParam().args);
        FAIL() << "accepted";
    } catch (const InputError& e) {
        EXPECT_EQ(e.what(), std::string("command line: ") + GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OptionsError,
    testing::Values(BadCommandLine{{}, "no scenery file given (see --help)"},
                    BadCommandLine{{"h.scn"}, "no path: give --path FILE or --from, --to and --speed"},
                    BadCommandLine{{"h.scn", "g.scn"}, "a second scenery file 'g.scn'; one run takes one scenery"},
                    BadCommandLine{{"h.scn", "--path"}, "--path needs a value"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--svg", "--no-table"},
                                   "--svg needs a value, not the option '--no-table'"},
                    BadCommandLine{{"h.scn", "--table", "-h", "--path", "p.csv"}, "--table needs a value, not the option '-h'"},
                    BadCommandLine{{"h.scn", "--path=", "p.csv"}, "--path needs a value after '='"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--no-table=yes"}, "--no-table takes no value"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--strict"}, "--strict belongs to --check"},
                    BadCommandLine{{"h.scn", "--check", "--svg", "o.svg"}, "--check runs nothing and writes no output; leave out --svg"},
                    BadCommandLine{{"h.scn", "--paht", "p.csv"}, "unknown option '--paht' (see --help)"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--from", "1,2"},
                                   "--path and --from/--to are two kinds of path; give one"},
                    BadCommandLine{{"h.scn", "--from", "1,2", "--speed", "9"}, "a straight pass needs both --from and --to"},
                    BadCommandLine{{"h.scn", "--from", "1,2", "--to", "1,3"}, "a straight pass needs --speed above 0 knots"},
                    BadCommandLine{{"h.scn", "--from", "91,2", "--to", "1,3", "--speed", "9"}, "--from 91,2: latitude 91 is outside -90..90"},
                    BadCommandLine{{"h.scn", "--from", "1,2", "--to", "1,3", "--speed", "fast"}, "--speed: bad number 'fast'"},
                    BadCommandLine{{"h.scn", "--from", "1,2", "--to", "1,3", "--speed", "9", "--step", "0"},
                                   "--step must be above 0 seconds"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--step", "1"},
                                   "--step belongs to a straight pass; a path file has a step per point"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--window", "1,2"}, "--window belongs to the plot: give --svg or --report"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--rate", "8000", "--svg", "o.svg"},
                                   "--rate belongs to the sound: give --wav or --report"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--wav", "o.wav", "--rate", "44100.5"},
                                   "--rate must be a whole number of Hz from 1000 to 192000"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--table", "t.txt", "--no-table"},
                                   "--table and --no-table contradict each other"},
                    BadCommandLine{{"h.scn", "--track", "2"}, "--track belongs to --path, for a GPX file of several tracks"},
                    BadCommandLine{{"h.scn", "--path", "p.gpx", "--track", "0"}, "--track needs a whole number from 1"},
                    BadCommandLine{{"h.scn", "--path", "p.gpx", "--track", "1.5"}, "--track needs a whole number from 1"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--speed", "0"}, "--speed must be above 0 knots"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--export", "o.shp"},
                                   "--export o.shp: the name ends in neither .geojson nor .kml, the two formats it writes"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--export", "a.kml", "--export", "b.KML"},
                                   "--export b.KML: a second KML file; give one of each at most"},
                    BadCommandLine{{"h.scn", "--check", "--export", "o.geojson"},
                                   "--check runs nothing and writes no output; leave out --export"}));

// --speed times a path file that has no times; --track and --export go with a path.
TEST(Options, TakesASpeedTrackAndExportsWithAPathFile) {
    const Options o = parseOptions({"h.scn", "--path", "r.gpx", "--speed", "90", "--track=2", "--export", "o.GeoJSON", "--export", "dir.x/o.kml"});
    EXPECT_EQ(o.pathCsv, "r.gpx");
    EXPECT_FALSE(o.from || o.to);
    EXPECT_EQ(o.speedKt, 90);
    EXPECT_EQ(o.track, 2);
    EXPECT_EQ(o.geojson, "o.GeoJSON");
    EXPECT_EQ(o.kml, "dir.x/o.kml");
}

}  // namespace
}  // namespace zp
