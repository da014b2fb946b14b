// The checks: the suggestion for a misspelt word, and every finding of the fixtures, read
// from disk as zone-preview --check reads them, against the expected listing that the
// end-to-end test also holds the program to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "check.h"
#include "finding_kinds.h"
#include "findings_output.h"
#include "spelling.h"

namespace zp {
namespace {

// What every sound file named by these sceneries reads as.
WavSound silentSound() {
    WavSound w;
    w.sampleRate = 8000;
    w.channels = 1;
    w.bitsPerSample = 16;
    w.samples.assign(4, 0);
    return w;
}

TEST(Spelling, SuggestsTheNearestKnownTagWithinTwoEditsOrInAnotherCase) {
    struct Case {
        const char* word;
        const char* suggested;
    };
    const Case cases[] = {
        {"dsit", "dist"},  // a swap is one edit
        {"DIST", "dist"},  {"Num_", "num_"}, {"fiel", "file"}, {"ary", "arry"}, {"nmu", "num_"},
        {"dist", ""},      // known
        {"note", ""},      // three edits from num_
        {"colr", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(suggestion(c.word, {"file", "dist", "num_", "arry"}), c.suggested) << c.word;
    EXPECT_EQ(editDistance("ca", "abc"), 3);  // each character edited at most once
    EXPECT_EQ(editDistance("", "arry"), 4);
}

// Two places overlap exactly when MeasureDistance would put them nearer than both ranges,
// however near that is to the edge, and whether the distance is across, up or both.
TEST(CheckOverlap, PlacesMeetJustInsideTwoRangesAndNotAtThem) {
    const auto warningsFor = [](const GeoPoint& b) {
        char text[512];
        std::snprintf(text, sizeof text, "object wobj @snd\n dist 0.25\n num_ 2\n arry \"50,-5,0=a.wav\" \"%.17g,%.17g,%.17g=a.wav\"\nend\n",
                      b.lat, b.lon, b.altFt);
        const Scenery s = parseScenery(text, "t.scn", "", [](const std::string&, WavProblem&) { return silentSound(); });
        EXPECT_EQ(s.entries[1].place.lat, b.lat);
        EXPECT_EQ(s.entries[1].place.altFt, b.altFt);
        Diagnostics found;
        checkScenery(s, found);
        return found.size();
    };
    const double twoRanges = 2 * 0.25 * 6076;
    const GeoPoint a{50, -5, 0};
    const std::function<GeoPoint(double)> directions[] = {
        [](double t) { return GeoPoint{50 + t, -5, 0}; },
        [](double t) { return GeoPoint{50, -5, t * 1e5}; },
        [](double t) { return GeoPoint{50 + t, -5 + t, t * 1e5}; },
    };
    for (size_t k = 0; k < std::size(directions); ++k) {
        // The last step of the direction still inside both ranges, and the first outside.
        double in = 0, out = 0.1;
        for (int i = 0; i < 200; ++i) {
            const double mid = (in + out) / 2;
            (slantDistanceFt(a, directions[k](mid)) < twoRanges ? in : out) = mid;
        }
        ASSERT_LT(slantDistanceFt(a, directions[k](in)), twoRanges);
        ASSERT_GE(slantDistanceFt(a, directions[k](out)), twoRanges);
        EXPECT_EQ(warningsFor(directions[k](in)), 1u) << k;
        EXPECT_EQ(warningsFor(directions[k](out)), 0u) << k;
        EXPECT_EQ(warningsFor(directions[k](in / 2)), 1u) << k;
        EXPECT_EQ(warningsFor(directions[k](out * 2)), 0u) << k;
    }
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string listing(const std::string& name) {
    const std::string dir = ZP_FIXTURES "/";
    const Scenery scenery = readScenery(dir + name + ".scn");
    const FlightPath path = readPath(dir + name + "-path.csv");
    Diagnostics found = findings(scenery, &path, dir + name + "-path.csv");
    summarise(found);
    std::string out;
    for (const Diagnostic& d : found) out += d.str() + "\n";
    out += verdict(found) + "\n";
    // As the end-to-end test runs it: from the fixtures' directory, by bare names.
    for (size_t at; (at = out.find(dir)) != std::string::npos;) out.erase(at, dir.size());
    return out;
}

TEST(CheckFindings, EveryWarningKindOfTheSuspiciousFixture) {
    EXPECT_EQ(listing("suspicious"), readText(ZP_FIXTURES "/suspicious.expected"));
}

TEST(CheckFindings, EveryErrorOfTheBrokenFixtureInOneRun) {
    EXPECT_EQ(listing("broken"), readText(ZP_FIXTURES "/broken.expected"));
}

// An author's first file: each planted fault is found in the first run, with its fix.
TEST(CheckFindings, EveryFaultOfTheMessyFixtureInTheFirstRunWithItsFix) {
    const std::string found = listing("messy");
    EXPECT_EQ(found, readText(ZP_FIXTURES "/messy.expected"));
    const char* const planted[] = {
        "messy.scn:5:2: warning: unknown tag 'dsit'",                  // misspelt, after a byte-order mark, CRLF and a tab
        "did you mean 'dist'?",                                        //
        "messy.scn:6:7: error: bad number '0,25'",                     // decimal comma
        "the decimal point is '.', so write 0.25",                     //
        "messy.scn:7:2: warning: arry comes before any num_",          //
        "put 'num_ 1' before it",                                      //
        "messy.scn:9:2: error: arry has 5 texts but num_ says 6",      // and the five are still checked:
        "write 'num_ 5'",                                              //
        "messy.scn:10:8: warning: no '='",                             //
        "write PLACE=FILE",                                            //
        "messy.scn:11:26: error: sound file 'gone.wav'",               //
        "check the name, which is taken relative to the scenery file's folder",                       //
        "messy.scn:12:8: warning: 'N47 36.9 W122 20.7' looks like degrees and minutes",
        "as a place: 47.615000,-122.345000",
    };
    for (const char* fault : planted) EXPECT_NE(found.find(fault), std::string::npos) << fault;
}

Scenery parseWithSounds(const std::string& text) {
    return parseScenery(text, "t.scn", "", [](const std::string& path, WavProblem& problem) {
        if (path == "gone.wav") {
            problem.message = "cannot be opened";
            return WavSound{};
        }
        return silentSound();
    });
}

std::vector<std::string> namesFound(const std::string& text) {
    const Scenery s = parseWithSounds(text);
    Diagnostics found = s.diagnostics;
    checkScenery(s, found);
    sortByPosition(found);
    std::vector<std::string> names;
    for (const Diagnostic& d : found) names.push_back(std::string(kindName(d.kind)));
    return names;
}

// An error in an object does not hide what its other tags say, nor invent what they do not.
TEST(CheckFindings, AnObjectWithAnErrorStillGetsItsObjectWarnings) {
    // A missing sound: the overlap and the shared sound of the places that are there.
    EXPECT_EQ(namesFound("object wobj @snd\n dist 0.25\n num_ 3\n arry \"50,-5=a.wav\" \"50.001,-5=b.wav\" \"50.002,-5=gone.wav\"\nend\n"),
              (std::vector<std::string>{"shared-sound", "overlapping-ranges", "overlapping-ranges", "bad-sound-file"}));
    // A dist that cannot be read is not also "no dist", and a num_ that cannot be read not "no num_";
    // the entries after the broken num_ are still read.
    EXPECT_EQ(namesFound("object wobj @snd\n dist 0.5nm\n num_ 2\n arry \"50,-5=a.wav\" \"50.001,-5=b.wav\"\nend\n"),
              (std::vector<std::string>{"bad-number", "shared-sound"}));
    EXPECT_EQ(namesFound("object wobj @snd\n dist 0.25\n num_ 2x\n arry \"50,-5=a.wav\" \"50,-5 a.wav\"\nend\n"),
              (std::vector<std::string>{"bad-number", "no-equals"}));
    // A bad number among the texts of an arry hides none of them.
    EXPECT_EQ(namesFound("object wobj @snd\n dist 0.25\n num_ 2\n arry \"50,-5=gone.wav\" 1x \"50,-5 a.wav\"\nend\n"),
              (std::vector<std::string>{"bad-sound-file", "bad-number", "no-equals"}));
    // A range with a decimal comma is an error, and the object is judged with the range as meant.
    EXPECT_EQ(namesFound("object wobj @snd\n dist 0,25\n num_ 2\n arry \"50,-5=a.wav\" \"50.001,-5=a.wav\"\nend\n"),
              (std::vector<std::string>{"bad-number", "overlapping-ranges"}));
}

// Within a foot two entries are one place, where the later always wins; farther, an overlap.
TEST(CheckFindings, TwoEntriesAtOnePlaceAreSaidToBeOne) {
    const auto object = [](const char* second) {
        return std::string("object wobj @snd\n dist 0.25\n num_ 3\n arry \"50,-5,100=a.wav\" \"") + second +
               "=a.wav\" \"51,-5=a.wav\"\nend\n";
    };
    EXPECT_EQ(namesFound(object("50,-5,100")), std::vector<std::string>{"same-place"});
    EXPECT_EQ(namesFound(object("50,-5,100.9")), std::vector<std::string>{"same-place"});
    EXPECT_EQ(namesFound(object("50,-5,101.5")), std::vector<std::string>{"overlapping-ranges"});
    EXPECT_EQ(namesFound(object("50.000004,-5,100")), std::vector<std::string>{"overlapping-ranges"});  // 1.5 ft north
    const Scenery s = parseWithSounds(object("50,-5,100"));
    Diagnostics found;
    checkScenery(s, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].str(), "t.scn:4:8: warning: this place is within a foot of that of entry 2 (a.wav, line 4), so wherever they "
                              "are in range, entry 2 sets the volume and this entry never does (the plug-in drives the sound for "
                              "each entry in range in list order and the last one wins); keep one entry for the place [same-place]");
}

TEST(CheckFindings, AllowedKindsAreLeftOutAndCounted) {
    const Scenery s = parseWithSounds("object wobj @snd\n dsit 1\n dist 0.25\n num_ 2\n arry \"50,-5=a.wav\" \"50.001,-5=b.wav\"\nend\n");
    Diagnostics found = findings(s, nullptr, "");
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(allowKinds(found, {FindingKind::SharedSound, FindingKind::OverlappingRanges}), 2u);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, FindingKind::UnknownTag);
    EXPECT_EQ(verdict(found, 2), "0 errors, 1 warning (2 allowed)");
    // An error has no kind and cannot be allowed.
    Diagnostics withError{{"t.scn", {1, 1}, Severity::Error, "bad"}};
    EXPECT_EQ(allowKinds(withError, {FindingKind::UnknownTag}), 0u);
    EXPECT_EQ(withError[0].str(), "t.scn:1:1: error: bad");
    // Every kind has a name of its own.
    for (size_t k = 0; k < kFindingKindCount; ++k) EXPECT_EQ(kindNamed(kFindingKinds[k].name), kFindingKinds[k].kind);
    EXPECT_FALSE(kindNamed("error"));
}

size_t ruleOf(FindingKind kind) {
    for (size_t k = 0; k < kFindingKindCount; ++k)
        if (kFindingKinds[k].kind == kind) return k;
    return kFindingKindCount;
}

// The machine-readable listings must parse whatever bytes a scenery's names hold; their
// structure is checked on the program's own output by the end-to-end test.
TEST(FindingsOutput, FileUrisAndStringsThatAlwaysParse) {
    const std::pair<const char*, const char*> uris[] = {
        {"river.scn", "river.scn"},
        {"my sceneries/a b#1.scn", "my%20sceneries/a%20b%231.scn"},
        {"C:\\scn\\r.scn", "file:///C:/scn/r.scn"},
        {"/home/a/r.scn", "file:///home/a/r.scn"},
        {"caf\xC3\xA9.scn", "caf%C3%A9.scn"},
    };
    for (const auto& [path, uri] : uris) EXPECT_EQ(fileUri(path), uri) << path;
    Diagnostics list{{"caf\xC3\xA9.scn", {3, 7}, Severity::Warning, "tag '\xFF\xC3' and \"quotes\"\tand \xE2\x82\xAC", FindingKind::UnknownTag},
                     {"command line", {}, Severity::Error, "bad \xED\xA0\x80"}};
    summarise(list);
    const std::string json = findingsJson(list, 2, "1.0.0");
    EXPECT_NE(json.find("\"file\": \"caf\xC3\xA9.scn\", \"line\": 3, \"column\": 7, \"severity\": \"warning\", \"name\": \"unknown-tag\", "
                        "\"message\": \"tag '\xEF\xBF\xBD\xEF\xBF\xBD' and \\\"quotes\\\"\\u0009and \xE2\x82\xAC\"}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"file\": \"command line\", \"severity\": \"error\", \"name\": \"bad-pass\", \"message\": \"bad "
                        "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"errors\": 1, \"warnings\": 1, \"notes\": 0, \"allowed\": 2}"), std::string::npos) << json;
    // The command line is no file: its finding has no location.
    const std::string sarif = findingsSarif(list, "1.0.0", {}, "");
    EXPECT_NE(sarif.find("{\"ruleId\": \"bad-pass\", \"ruleIndex\": " + std::to_string(ruleOf(FindingKind::BadPass)) +
                         ", \"level\": \"error\", \"message\": {\"text\": \"bad \xEF\xBF\xBD"),
              std::string::npos)
        << sarif;
    EXPECT_NE(sarif.find("\"artifactLocation\": {\"uri\": \"caf%C3%A9.scn\"}, \"region\": {\"startLine\": 3, \"startColumn\": 7}"),
              std::string::npos)
        << sarif;
}

// A sound named C:\sounds\bell.wav, a quote and a control character: both listings parse
// back to the message as written.
TEST(FindingsOutput, BackslashesQuotesAndControlCharactersParseBack) {
    const std::string message = "cannot load \"C:\\sounds\\bell.wav\"\x01 here";
    Diagnostics list{{"C:\\scn\\r.scn", {2, 3}, Severity::Warning, message, FindingKind::UnknownTag}};
    const nlohmann::json json = nlohmann::json::parse(findingsJson(list, 0, "1.0.0"));
    EXPECT_EQ(json["findings"][0]["message"], message);
    EXPECT_EQ(json["findings"][0]["file"], "C:\\scn\\r.scn");
    const nlohmann::json sarif = nlohmann::json::parse(findingsSarif(list, "1.0.0", {}, ""));
    const std::string text = sarif["runs"][0]["results"][0]["message"]["text"];
    EXPECT_NE(text.find(message), std::string::npos) << text;
}

}  // namespace
}  // namespace zp
