// The command line: what it takes, and a clear message for what it cannot use.
#include <gtest/gtest.h>

#include "diagnostic.h"
#include "options.h"

namespace zp {
namespace {

TEST(Options, TakesAPathFileOrAStraightPass) {
    const Options csv = parseOptions({"h.scn", "--path", "p.csv", "--svg", "o.svg", "--wav", "o.wav", "--rate", "8000"});
    EXPECT_EQ(csv.scenery, "h.scn");
    EXPECT_EQ(csv.pathFile, "p.csv");
    EXPECT_EQ(csv.svg, "o.svg");
    EXPECT_EQ(csv.rate, 8000u);
    const Options pass = parseOptions({"--from", "50,-5", "--to", "50.1,-5,300", "--speed", "120", "--step", "0.05", "h.scn"});
    ASSERT_TRUE(pass.from && pass.to);
    EXPECT_EQ(pass.to->altFt, 300);
    EXPECT_EQ(pass.speedKt, 120);
    EXPECT_EQ(pass.stepS, 0.05);
    const Options at = parseOptions({"h.scn", "--at", "50,-5,120", "--duration", "30", "--step", "0.5", "--report", "o.html"});
    ASSERT_TRUE(at.at);
    EXPECT_EQ(at.at->lat, 50);
    EXPECT_EQ(at.at->altFt, 120);
    EXPECT_EQ(at.durationS, 30);
    EXPECT_EQ(at.stepS, 0.5);
    EXPECT_TRUE(parseOptions({"h.scn", "--at", "50,-5", "--duration", "9", "--check"}).at);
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
    EXPECT_TRUE(check.pathFile.empty());
    EXPECT_EQ(check.format, Options::Format::Text);
}

TEST(Options, TakesKindsToAllowAFormatAndOutputsWithTheirOwnExtension) {
    const Options o = parseOptions({"h.scn", "--check", "--allow", "shared-sound", "--allow=overlapping-ranges", "--format", "sarif"});
    EXPECT_EQ(o.allow, (std::vector<FindingKind>{FindingKind::SharedSound, FindingKind::OverlappingRanges}));
    EXPECT_EQ(o.format, Options::Format::Sarif);
    EXPECT_EQ(parseOptions({"h.scn", "--check", "--format", "json"}).format, Options::Format::Json);
    // Any case of the fitting extension, and a name without one, are taken.
    const Options outputs = parseOptions({"h.scn", "--path", "p.csv", "--map", "River.SVG", "--wav", "out.d/sound", "--report", "r.htm"});
    EXPECT_EQ(outputs.map, "River.SVG");
    EXPECT_EQ(outputs.wav, "out.d/sound");
    // --help names every kind that --allow takes, and no kind of error.
    const std::string help = usage();
    for (size_t k = 0; k < kFindingKindCount; ++k)
        EXPECT_EQ(help.find("  " + std::string(kFindingKinds[k].name) + " ") != std::string::npos, !isErrorKind(kFindingKinds[k].kind))
            << kFindingKinds[k].name;
}

// Every option of the table: taken (never "unknown"), named by --help, and the hint for its
// name misspelt.
TEST(Options, EveryOptionIsInTheHelpAndHintedWhenMisspelt) {
    const std::string help = usage();
    const std::vector<std::string_view> names = optionNames();
    EXPECT_GE(names.size(), 28u);
    const auto messageOf = [](const std::vector<std::string>& args) {
        try {
            parseOptions(args);
            return std::string();
        } catch (const InputError& e) {
            return e.message();
        }
    };
    for (const std::string_view name : names) {
        const std::string option(name);
        EXPECT_NE(help.find(option + " "), std::string::npos) << option;
        EXPECT_EQ(messageOf({"h.scn", option, "1"}).find("unknown option"), std::string::npos) << option;
        const std::string doubled = option + option.back();
        EXPECT_EQ(messageOf({"h.scn", doubled}), "unknown option '" + doubled + "'; did you mean '" + option + "'? (see --help)");
    }
    const std::pair<const char*, const char*> slips[] = {
        {"--tabel", "--table"}, {"--trak", "--track"}, {"--exprot", "--export"}, {"--durration", "--duration"}, {"--att", "--at"}};
    for (const auto& [slip, meant] : slips)
        EXPECT_EQ(messageOf({"h.scn", slip, "x"}), std::string("unknown option '") + slip + "'; did you mean '" + meant + "'? (see --help)");
    EXPECT_EQ(messageOf({"h.scn", "--volume"}), "unknown option '--volume' (see --help)");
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
                    BadCommandLine{{"h.scn"}, "no path: give --path FILE, --from, --to and --speed, or --at and --duration"},
                    BadCommandLine{{"h.scn", "g.scn"}, "a second scenery file 'g.scn'; one run takes one scenery"},
                    BadCommandLine{{"h.scn", "--path"}, "--path needs a value"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--svg", "--no-table"},
                                   "--svg needs a value, not the option '--no-table'"},
                    BadCommandLine{{"h.scn", "--table", "-h", "--path", "p.csv"}, "--table needs a value, not the option '-h'"},
                    BadCommandLine{{"h.scn", "--path=", "p.csv"}, "--path needs a value after '='"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--no-table=yes"}, "--no-table takes no value"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--strict"}, "--strict belongs to --check"},
                    BadCommandLine{{"h.scn", "--check", "--svg", "o.svg"}, "--check runs nothing and writes no output; leave out --svg"},
                    BadCommandLine{{"h.scn", "--paht", "p.csv"}, "unknown option '--paht'; did you mean '--path'? (see --help)"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--reprot", "r.html"},
                                   "unknown option '--reprot'; did you mean '--report'? (see --help)"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--volume", "2"}, "unknown option '--volume' (see --help)"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--map", "river.png"},
                                   "--map writes SVG, but 'river.png' ends in .png; give a name that ends in .svg, such as 'river.svg'"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--wav", "out/a.b/sound.mp3"},
                                   "--wav writes a WAV file, but 'out/a.b/sound.mp3' ends in .mp3; give a name that ends in .wav, such "
                                   "as 'out/a.b/sound.wav'"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--report", "page.svg"},
                                   "--report writes an HTML page, but 'page.svg' ends in .svg; give a name that ends in .html, such as "
                                   "'page.html'"},
                    BadCommandLine{{"h.scn", "--check", "--allow", "shared-sounds"},
                                   "--allow shared-sounds: no kind of warning has that name; did you mean 'shared-sound'? (--help lists "
                                   "them)"},
                    BadCommandLine{{"h.scn", "--check", "--allow", "bad-number"},
                                   "--allow bad-number: that is a kind of error, and an error cannot be allowed"},
                    BadCommandLine{{"h.scn", "--check", "--format", "sarf"},
                                   "--format sarf: the formats are text, json and sarif; did you mean 'sarif'?"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--format", "json"},
                                   "--format belongs to --check; a run lists its findings as text on standard error"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--from", "1,2"},
                                   "--path and --from/--to are two kinds of path; give one"},
                    BadCommandLine{{"h.scn", "--from", "1,2", "--speed", "9"}, "a straight pass needs both --from and --to"},
                    BadCommandLine{{"h.scn", "--from", "1,2", "--to", "1,3"}, "a straight pass needs --speed above 0 knots"},
                    BadCommandLine{{"h.scn", "--from", "91,2", "--to", "1,3", "--speed", "9"}, "--from 91,2: latitude 91 is outside -90..90; latitude and longitude swapped? as a place: 2,91"},
                    BadCommandLine{{"h.scn", "--from", "1,2", "--to", "1,3", "--speed", "fast"}, "--speed: bad number 'fast'"},
                    BadCommandLine{{"h.scn", "--from", "1,2", "--to", "1,3", "--speed", "9", "--step", "0"},
                                   "--step must be above 0 seconds"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--step", "1"},
                                   "--step belongs to a straight pass; a path file has a step per point"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--window", "1,2"}, "--window belongs to the plot: give --svg (the report's plot zooms in the page)"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--rate", "8000", "--svg", "o.svg"},
                                   "--rate belongs to the sound: give --wav (the report plays at the browser's rate)"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--report", "r.html", "--rate", "8000"},
                                   "--rate belongs to the sound: give --wav (the report plays at the browser's rate)"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--page", "z.html"}, "--page belongs to --report"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--wav", "o.wav", "--rate", "44100.5"},
                                   "--rate must be a whole number of Hz from 1000 to 192000"},
                    BadCommandLine{{"h.scn", "--at", "50,-5"}, "--at needs --duration SECONDS, how long to listen there"},
                    BadCommandLine{{"h.scn", "--at", "50,-5", "--duration", "0"}, "--duration must be above 0 seconds"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--duration", "5"}, "--duration belongs to --at"},
                    BadCommandLine{{"h.scn", "--at", "50,-5", "--duration", "5", "--path", "p.csv"},
                                   "--at listens at one point, which is a path of its own: leave out --path or --from/--to/--speed"},
                    BadCommandLine{{"h.scn", "--at", "95,-5", "--duration", "5"}, "--at 95,-5: latitude 95 is outside -90..90; latitude and longitude swapped? as a place: -5,95"},
                    BadCommandLine{{"h.scn", "--path", "p.csv", "--table", "t.txt", "--no-table"},
                                   "--table and --no-table contradict each other"},
                    BadCommandLine{{"h.scn", "--track", "2"}, "--track belongs to --path, for a GPX or KML file of several tracks"},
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
    EXPECT_EQ(o.pathFile, "r.gpx");
    EXPECT_FALSE(o.from || o.to);
    EXPECT_EQ(o.speedKt, 90);
    EXPECT_EQ(o.track, 2);
    EXPECT_EQ(o.geojson, "o.GeoJSON");
    EXPECT_EQ(o.kml, "dir.x/o.kml");
}

}  // namespace
}  // namespace zp
