// The findings as every front end lists them: the same finding on many lines made one with
// its count, every error named, and the machine-readable listings (JSON, SARIF) and the
// findings reference that tell what each kind means.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "finding_help.h"
#include "findings_output.h"
#include "flight_path.h"

namespace zp {
namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string listingOf(const Diagnostics& list) {
    std::string out;
    for (const Diagnostic& d : list) d.appendTo(out);
    return out + verdict(list) + "\n";
}

// An IGC file whose logger repeats its fix at 10:00:01 REPEATS times after line 4.
std::string repeatingIgc(size_t repeats) {
    std::string igc = "AXXX001 logger\nHFDTEDATE:010624,01\nB1000004930000N00500000WA0012000150000\n";
    for (size_t i = 0; i <= repeats; ++i) igc += "B1000014930000N00500000WA0012000150000\n";
    return igc;
}

Diagnostics pathFindings(const std::string& content, const std::string& file) {
    const FlightPath path = parsePath(content, file);
    Diagnostics found = path.diagnostics;
    if (countOf(found, Severity::Error) == 0) checkPath(path, file, found);
    sortByPosition(found);
    summarise(found);
    return found;
}

// 5,608 left-out fixes are one line that counts them; the verdict counts every one.
TEST(Summarise, ALoggerRepeatingItsFixGivesOneFindingWithItsCount) {
    const Diagnostics found = pathFindings(repeatingIgc(5608), "big.igc");
    EXPECT_EQ(listingOf(found),
              "big.igc:5:2: warning: time 10:00:01 does not come after the fix at line 4 (10:00:01); the fix is left out (also at "
              "lines 6 and 7, and 5,605 more like it up to line 5612) [point-left-out]\n"
              "0 errors, 5608 warnings\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].occurrences(), 5608u);
    EXPECT_EQ(found[0].last.line, 5612);
}

// Below kAlikeFrom each is listed; one more and they are one, naming all it can.
TEST(Summarise, ThreeAlikeAreListedAndFourAreOne) {
    const Diagnostics three = pathFindings(repeatingIgc(3), "r.igc");
    EXPECT_EQ(three.size(), 3u);
    EXPECT_EQ(listingOf(three).find("like it"), std::string::npos);
    const Diagnostics four = pathFindings(repeatingIgc(4), "r.igc");
    ASSERT_EQ(four.size(), 1u);
    EXPECT_EQ(four[0].str(), "r.igc:5:2: warning: time 10:00:01 does not come after the fix at line 4 (10:00:01); the fix is left out "
                             "(also at lines 6 and 7, and 1 more like it at line 8) [point-left-out]");
}

// Errors group as warnings do, their numbers set aside; a message that differs in anything
// but its numbers is a finding of its own.
TEST(Summarise, ErrorsGroupTooAndOnlyTheirNumbersMaySetThemApart) {
    std::string csv = "time_s,lat,lon,alt_ft\n";
    for (int i = 0; i < 300; ++i) csv += std::to_string(i) + ",5x." + std::to_string(i) + ",-5,100\n";
    csv += "300,north,-5,100\n";
    const Diagnostics found = pathFindings(csv, "p.csv");
    EXPECT_EQ(listingOf(found),
              "p.csv:2:3: error: bad number '5x.0' for lat (also at lines 3 and 4, and 297 more like it up to line 301) [bad-number]\n"
              "p.csv:302:5: error: bad number 'north' for lat [bad-number]\n"
              "301 errors, 0 warnings\n");
    // Numbers: digits with '.', ',' or ':' between them, and a sign before them.
    const std::pair<const char*, const char*> shapes[] = {
        {"time 10:00:01 at line 12 (1,234.5 ft)", "time # at line # (# ft)"},
        {"num_ -1 and 2-3, x-4, v10", "num_ # and #-#, x-#, v#"},
        {"no number. 5. or ,6", "no number. #. or ,#"},
    };
    for (const auto& [message, shape] : shapes) EXPECT_EQ(messageShape(message), shape);
}

// A group keeps every fix of its members, so that --fix and the page's Apply still fix them all.
TEST(Summarise, AGroupKeepsTheFixesOfItsMembers) {
    std::string scenery, fixed;
    for (int i = 0; i < 5; ++i) {
        const std::string place = "\"50." + std::to_string(i) + ",-5=bell.wav\"";
        scenery += "object wobj @snd\n dist 0," + std::to_string(i + 1) + "\n num_ 1\n arry " + place + "\nend\n";
        fixed += "object wobj @snd\n dist 0." + std::to_string(i + 1) + "\n num_ 1\n arry " + place + "\nend\n";
    }
    const Scenery s = parseScenery(scenery, "t.scn", "", [](const std::string&, WavProblem&) {
        WavSound w;
        w.sampleRate = 8000;
        w.channels = 1;
        w.bitsPerSample = 16;
        w.samples.assign(4, 0);
        return w;
    });
    Diagnostics found = findings(s, nullptr, "");
    summarise(found);
    // Four objects shadowed by the last; five decimal commas.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].str(), "t.scn:2:7: error: bad number '0,1': the decimal point is '.', so write 0.1 (also at lines 7 and 12, and "
                              "2 more like it up to line 22) [bad-number]");
    EXPECT_EQ(found[1].fixes.size(), 5u);
    EXPECT_EQ(applyFixes(scenery, found, "t.scn").content, fixed);
}

TEST(Summarise, AllowCountsEveryOccurrenceAndNeverAnError) {
    Diagnostics found = pathFindings(repeatingIgc(10), "r.igc");
    found.push_back({"r.igc", {1, 1}, Severity::Error, "bad", FindingKind::BadRecord});
    EXPECT_EQ(allowKinds(found, {FindingKind::PointLeftOut, FindingKind::BadRecord}), 10u);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(verdict(found, 10), "1 error, 0 warnings (10 allowed)");
}

// The path readers name no kind; each error gets the one its message opens with.
TEST(NameErrors, EachPathReadersErrorGetsItsKind) {
    const std::pair<std::string, const char*> cases[] = {
        {"time_s,lat,lon\n", "bad-header"},
        {"time_s,lat,lon,alt_ft\n", "no-points"},
        {"time_s,lat,lon,alt_ft\n0,95,-5,100\n", "out-of-range"},
        {"time_s,lat,lon,alt_ft\n0,50,-5\n", "bad-record"},
        {"time,lat,lon,alt_ft\nyesterday,50,-5,100\n", "bad-time"},
        {"time_s,lat,lon,alt_ft\n0,50,-5,abc\n", "bad-number"},
        {"AXXX001\nB1000004930000N00500000WA00120\n", "bad-record"},
        {"AXXX001\nHFDTE\n", "bad-time"},
        {"<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><rte><rtept lat=\"50\" lon=\"-5\"/><rtept lat=\"51\" lon=\"-5\"/></rte></gpx>",
         "untimed-points"},
        {"<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg/></trk></gpx>", "no-points"},
        {"<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><trk>", "bad-record"},
    };
    for (const auto& [content, kind] : cases) {
        Diagnostics found = parsePath(content, "p").diagnostics;
        nameErrors(found);
        const auto error = std::find_if(found.begin(), found.end(), [](const Diagnostic& d) { return d.severity == Severity::Error; });
        ASSERT_NE(error, found.end()) << content;
        EXPECT_EQ(kindName(error->kind), kind) << error->str();
    }
    Diagnostics pass = straightPass({50, -5, 0}, {10, -5, 0}, 1, 0.01, 20'000'000).diagnostics;
    nameErrors(pass);
    ASSERT_EQ(pass.size(), 1u);
    EXPECT_EQ(pass[0].kind, FindingKind::TooManySteps);
    Diagnostics missing = readPath("/no/such/path.csv").diagnostics;
    nameErrors(missing);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].kind, FindingKind::UnreadableFile);
}

// Columns in UTF-16 code units, by hand: "Ååå Brücke" is 14 bytes and 10 units, a character
// beyond U+FFFF 4 bytes and 2 units.
TEST(FindingsSarif, CountsColumnsInUtf16CodeUnits) {
    const std::string text = "\xEF\xBB\xBFobject wobj @snd\n  file \"\xC3\x85\xC3\xA5\xC3\xA5 Br\xC3\xBC" "cke\" dsit 0.25\n"
                             "  num_ 1 arry \"\xF0\x9F\x94\x94,\xFF=bell.wav\"\nend\n";
    const std::vector<size_t> starts = lineStarts(text);
    EXPECT_EQ(utf16Column(text, starts, {2, 25}), 21);
    EXPECT_EQ(utf16Column(text, starts, {1, 8}), 8);  // after the byte-order mark, as the readers count
    // The bell is 4 bytes and 2 units; the byte 0xFF, no UTF-8, is one.
    EXPECT_EQ(utf16Column(text, starts, {3, 20}), 18);
    EXPECT_EQ(utf16Column(text, starts, {3, 21}), 19);
    EXPECT_EQ(utf16Column(text, starts, {3, 22}), 20);
    EXPECT_EQ(utf16Column(text, starts, {9, 4}), 4);
    const Scenery s = parseScenery(text, "t.scn", "", [](const std::string&, WavProblem& p) {
        p.message = "cannot be opened";
        return WavSound{};
    });
    Diagnostics found = findings(s, nullptr, "");
    summarise(found);
    const auto log = nlohmann::json::parse(findingsSarif(found, "1", {{"t.scn", text}}, "file:///docs/findings.md"));
    EXPECT_EQ(log["runs"][0]["columnKind"], "utf16CodeUnits");
    bool seen = false;
    for (const auto& result : log["runs"][0]["results"])
        if (result["ruleId"] == "unknown-tag") {
            seen = true;
            EXPECT_EQ(result["locations"][0]["physicalLocation"]["region"], nlohmann::json::parse(R"({"startLine": 2, "startColumn": 21})"));
        }
    EXPECT_TRUE(seen);
    // The JSON listing keeps the bytes.
    EXPECT_NE(findingsJson(found, 0, "1").find("\"line\": 2, \"column\": 25"), std::string::npos);
}

// A finding about a whole file is at its line 1 where the file is there; the rules link
// their sections and give their help; a group's result names those like it.
TEST(FindingsSarif, GivesFileFindingsALineRulesTheirHelpAndGroupsTheirLikes) {
    Diagnostics found = pathFindings(repeatingIgc(6), "r.igc");
    found.insert(found.begin(), {"gone.csv", {}, Severity::Error, "cannot be opened (No such file or directory)"});
    found.insert(found.begin(), {"r.igc", {}, Severity::Note, "a note about the whole file", FindingKind::FormatNotNamed});
    summarise(found);
    const auto log = nlohmann::json::parse(findingsSarif(found, "1", {{"r.igc", repeatingIgc(6)}}, "file:///z/docs/findings.md"));
    const auto& run = log["runs"][0];
    EXPECT_EQ(run["tool"]["driver"]["informationUri"], "file:///z/docs/findings.md");
    const auto& rules = run["tool"]["driver"]["rules"];
    ASSERT_EQ(rules.size(), kFindingKindCount);
    for (size_t k = 0; k < kFindingKindCount; ++k) {
        const std::string name(kFindingKinds[k].name);
        EXPECT_EQ(rules[k]["id"], name);
        EXPECT_EQ(rules[k]["helpUri"], "file:///z/docs/findings.md#" + name);
        const Severity severity = helpOf(kFindingKinds[k].kind).severity;
        EXPECT_EQ(severity == Severity::Error, isErrorKind(kFindingKinds[k].kind)) << name;
        EXPECT_EQ(rules[k]["defaultConfiguration"]["level"],
                  severity == Severity::Error ? "error" : severity == Severity::Warning ? "warning" : "note");
        for (const char* part : {"Wrong:", "Fixed:"}) {
            EXPECT_NE(rules[k]["help"]["text"].get<std::string>().find(part), std::string::npos) << name;
            EXPECT_NE(rules[k]["help"]["markdown"].get<std::string>().find(std::string(part) + "\n\n```text\n"), std::string::npos) << name;
        }
        EXPECT_FALSE(rules[k]["fullDescription"]["text"].get<std::string>().empty()) << name;
    }
    const auto& results = run["results"];
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0]["locations"][0]["physicalLocation"]["region"], nlohmann::json::parse(R"({"startLine": 1})"));
    EXPECT_FALSE(results[1]["locations"][0]["physicalLocation"].contains("region"));  // gone.csv is not there
    EXPECT_EQ(results[1]["ruleId"], "unreadable-file");
    const auto& group = results[2];
    EXPECT_EQ(group["occurrenceCount"], 6);
    EXPECT_EQ(rules[group["ruleIndex"].get<size_t>()]["id"], "point-left-out");
    EXPECT_NE(group["message"]["text"].get<std::string>().find("(also at lines 6 and 7, and 3 more like it up to line 10)"), std::string::npos);
    const auto& related = group["relatedLocations"];
    ASSERT_EQ(related.size(), 3u);
    const int lines[] = {6, 7, 10};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(related[i]["id"], i + 1);
        EXPECT_EQ(related[i]["physicalLocation"]["region"]["startLine"], lines[i]);
    }
    EXPECT_EQ(related[2]["message"]["text"], "the last like it");
    // The JSON listing: the same group, its numbers as fields.
    const auto json = nlohmann::json::parse(findingsJson(found, 0, "1"));
    EXPECT_EQ(json["formatVersion"], kFindingsJsonFormat);
    const auto& grouped = json["findings"][2];
    EXPECT_EQ(grouped["count"], 6);
    EXPECT_EQ(grouped["alsoAt"], nlohmann::json::parse(R"([{"line": 6, "column": 2}, {"line": 7, "column": 2}])"));
    EXPECT_EQ(grouped["last"], nlohmann::json::parse(R"({"line": 10, "column": 2})"));
    EXPECT_EQ(json["warnings"], 6);
    EXPECT_EQ(json["findings"][1]["name"], "unreadable-file");
}

// docs/findings.md is what findingsReference() writes, with a section for every kind; when
// it is not, the text it should hold is written beside the build for review.
TEST(FindingsReference, TheDocsHoldASectionForEveryKind) {
    const std::string reference = findingsReference();
    for (size_t k = 0; k < kFindingKindCount; ++k) {
        const FindingKindInfo& info = kFindingKinds[k];
        EXPECT_EQ(helpOf(info.kind).kind, info.kind);
        EXPECT_NE(reference.find("\n### " + std::string(info.name) + "\n"), std::string::npos) << info.name;
    }
    const std::string docs = readText(ZP_DOCS "/findings.md");
    if (docs != reference) {
        const std::string fresh = testing::TempDir() + "findings.md";
        std::ofstream(fresh, std::ios::binary) << reference;
        ADD_FAILURE() << "docs/findings.md is not what findingsReference() writes; review " << fresh << " and copy it there";
    }
}

// Each kind's findings have the severity its help gives.
TEST(FindingsReference, GivesEachKindTheSeverityOfItsFindings) {
    for (const char* name : {"suspicious", "broken", "messy"}) {
        const std::string dir = ZP_FIXTURES "/";
        const Scenery scenery = readScenery(dir + name + ".scn");
        const FlightPath path = readPath(dir + name + "-path.csv");
        Diagnostics found = findings(scenery, &path, dir + name + "-path.csv");
        summarise(found);
        for (const Diagnostic& d : found) EXPECT_EQ(helpOf(d.kind).severity, d.severity) << d.str();
    }
}

}  // namespace
}  // namespace zp
