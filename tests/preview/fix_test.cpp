// The fixes that findings carry: each one, applied to the bytes it names, takes its finding
// away; overlapping fixes are not applied together; the listings give the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "check.h"
#include "findings_output.h"
#include "options.h"
#include "output_file.h"

namespace zp {
namespace {

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// bell.wav and horn.wav read, every other sound is missing.
Scenery parseText(const std::string& text) {
    return parseScenery(text, "t.scn", "", [](const std::string& path, WavProblem& problem) {
        WavSound w;
        if (path != "bell.wav" && path != "horn.wav") {
            problem.message = "cannot be opened";
            return w;
        }
        w.sampleRate = 8000;
        w.channels = 1;
        w.bitsPerSample = 16;
        w.samples.assign(4, 0);
        return w;
    });
}

struct Checked {
    std::string bytes;
    Scenery scenery;
    Diagnostics found;
};

Checked checkText(const std::string& bytes) {
    Checked c{bytes, parseText(bytes), {}};
    c.found = findings(c.scenery, nullptr, "");
    return c;
}

size_t countLike(const Diagnostics& list, const Diagnostic& d) {
    size_t n = 0;
    for (const Diagnostic& e : list) n += e.severity == d.severity && e.kind == d.kind;
    return n;
}

struct Case {
    const char* name;
    std::string bytes;
    size_t fixes;  // how many the findings carry
};

const Case kCases[] = {
    {"messy.scn, a byte-order mark, CRLF and tabs", readBytes(ZP_FIXTURES "/messy.scn"), 5},
    {"all on line 1 after a byte-order mark, CRLF",
     "\xEF\xBB\xBFobject wobj @snd dsit 0,5 dist 0.25 num_ 2 arry \"50,-5=bell.wav\"\r\nend\r\n", 3},
    {"swapped place with an altitude, a near sound name, a misspelt end; tabs and CRLF",
     "object wobj @snd\r\n\tdist 0.25\r\n\tnum_ 3\r\n\tarry \"-122.3321, 47.6062,10=bell.wav\"\r\n\t     \"50.3,-5.2,40=bel.wav\"\r\n"
     "\t     \"50,-5=horn.wav\"\r\nedn\r\n",
     3},
    {"arry before num_ on a line of its own and after the object on its line",
     "object wobj @snd\n  dist 0.25\n  arry \"50,-5=bell.wav\" \"51,-5=bell.wav\"\nend\nobject wobj @snd arry \"52,-5=bell.wav\" dist 0.25 end\n", 2},
    {"num_ 0 before two texts, num_ 1 before two",
     "object wobj @snd\n dist 0.25\n num_ 0\n arry \"50,-5=bell.wav\" \"51,-5=bell.wav\"\nend\n"
     "object wobj @snd\n dist 0.25\n num_ 1\n arry \"52,-5=bell.wav\" \"53,-5=bell.wav\"\nend\n",
     2},
    {"degrees and minutes with an altitude, blanks around",
     "object wobj @snd\n dist 0.25\n num_ 1\n arry \" N47 36.9 W122 20.7, 120 =bell.wav\"\nend\n", 1},
};

class FixCase : public testing::TestWithParam<size_t> {};

// Each finding's fixes alone take that finding away and bring no new error.
TEST_P(FixCase, EachFixTakesItsFindingAwayAndAddsNoError) {
    const Case& c = kCases[GetParam()];
    ASSERT_FALSE(c.bytes.empty()) << c.name;
    const Checked before = checkText(c.bytes);
    size_t fixes = 0;
    for (const Diagnostic& d : before.found) {
        if (d.fixes.empty()) continue;
        fixes += d.fixes.size();
        const FixOutcome outcome = applyFixes(c.bytes, {d}, "t.scn");
        ASSERT_EQ(outcome.applied.size(), d.fixes.size()) << d.str();
        const Checked after = checkText(outcome.content);
        EXPECT_LT(countLike(after.found, d), countLike(before.found, d)) << c.name << ": " << d.str() << "\nfixed:\n" << outcome.content;
        EXPECT_LE(countOf(after.found, Severity::Error), countOf(before.found, Severity::Error)) << c.name << ": " << d.str();
    }
    EXPECT_EQ(fixes, c.fixes) << c.name;
}

// A fix's line and column are those of its offset in the file's bytes, a byte-order mark
// counted on line 1, and every fix together leaves the rest of the bytes as they were.
TEST_P(FixCase, PositionsAreTheFilesBytes) {
    const Case& c = kCases[GetParam()];
    const Checked before = checkText(c.bytes);
    const std::vector<size_t> starts = lineStarts(c.bytes);
    for (const Diagnostic& d : before.found)
        for (const Fix& f : d.fixes) {
            ASSERT_GE(f.pos.line, 1) << d.str();
            EXPECT_EQ(f.offset, starts[static_cast<size_t>(f.pos.line) - 1] + static_cast<size_t>(f.pos.column) - 1) << d.str();
            EXPECT_LE(f.offset + f.length, c.bytes.size()) << d.str();
        }
    const FixOutcome all = applyFixes(c.bytes, before.found, "t.scn");
    EXPECT_TRUE(all.skipped.empty()) << c.name;
    EXPECT_EQ(c.bytes.substr(0, 3) == "\xEF\xBB\xBF", all.content.substr(0, 3) == "\xEF\xBB\xBF") << c.name;
    EXPECT_EQ(c.bytes.find("\r\n") != std::string::npos, all.content.find("\r\n") != std::string::npos) << c.name;
    EXPECT_LE(countOf(checkText(all.content).found, Severity::Error), countOf(before.found, Severity::Error)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Sceneries, FixCase, testing::Range<size_t>(0, std::size(kCases)));

// Line, column, the bytes replaced and what replaces them, written out by hand.
using Change = std::tuple<int, int, std::string, std::string>;

std::vector<Change> changesOf(const Checked& c) {
    std::vector<Change> out;
    for (const Diagnostic& d : c.found)
        for (const Fix& f : d.fixes) out.emplace_back(f.pos.line, f.pos.column, c.bytes.substr(f.offset, f.length), f.replacement);
    return out;
}

TEST(Fixes, OfTheMessyFixtureAndOnLineOneAfterAByteOrderMark) {
    EXPECT_EQ(changesOf(checkText(kCases[0].bytes)), (std::vector<Change>{
                                                         {5, 2, "dsit", "dist"},
                                                         {6, 7, "0,25", "0.25"},
                                                         {7, 2, "", "num_ 1\r\n\t"},
                                                         {8, 7, "6", "5"},
                                                         {12, 8, "N47 36.9 W122 20.7", "47.615000,-122.345000"},
                                                     }));
    // The finding's column counts from after the mark, the fix's from the file's first byte.
    const Checked first = checkText(kCases[1].bytes);
    ASSERT_GE(first.found.size(), 2u);
    EXPECT_EQ(first.found[1].str(), "t.scn:1:23: error: bad number '0,5': the decimal point is '.', so write 0.5 [bad-number]");
    EXPECT_EQ(changesOf(first), (std::vector<Change>{{1, 21, "dsit", "dist"}, {1, 26, "0,5", "0.5"}, {1, 45, "2", "1"}}));
    EXPECT_EQ(changesOf(checkText(kCases[2].bytes)), (std::vector<Change>{
                                                         {4, 8, "-122.3321, 47.6062,10", "47.6062,-122.3321,10"},
                                                         {5, 21, "bel.wav", "bell.wav"},
                                                         {7, 1, "edn", "end"},
                                                     }));
    EXPECT_EQ(changesOf(checkText(kCases[3].bytes)),
              (std::vector<Change>{{3, 3, "", "num_ 2\n  "}, {5, 18, "", "num_ 1 "}}));
    EXPECT_EQ(changesOf(checkText(kCases[5].bytes)), (std::vector<Change>{{4, 9, "N47 36.9 W122 20.7, 120", "47.615000,-122.345000,120"}}));
}

// Two arry tags that each fix the one num_: the first in the file wins.
TEST(Fixes, OverlappingFixesAreNotAppliedTogether) {
    const std::string text = "object wobj @snd\n dist 0.25\n num_ 3\n arry \"50,-5=bell.wav\"\n arry \"51,-5=bell.wav\" \"52,-5=bell.wav\"\nend\n";
    const Checked c = checkText(text);
    const FixOutcome outcome = applyFixes(text, c.found, "t.scn");
    ASSERT_EQ(outcome.applied.size(), 1u);
    ASSERT_EQ(outcome.skipped.size(), 1u);
    EXPECT_EQ(outcome.applied[0].replacement, "1");
    EXPECT_EQ(outcome.skipped[0].first.replacement, "2");
    EXPECT_EQ(outcome.skipped[0].second.replacement, "1");
    EXPECT_NE(outcome.content.find(" num_ 1\n"), std::string::npos) << outcome.content;

    // By offset, whatever the findings' order: a fix inside one applied, one at its start and
    // one beyond the end are left out; one right after it and another file's are not its.
    const auto fix = [](size_t offset, size_t length, const char* with) { return Fix{{1, static_cast<int>(offset) + 1}, offset, length, with, with}; };
    Diagnostic a{"t.scn", {1, 1}, Severity::Error, "a"}, b = a, other = a;
    a.fixes = {fix(4, 2, "X"), fix(0, 0, "<"), fix(2, 3, "Y")};
    b.fixes = {fix(5, 0, "Z"), fix(2, 0, "W"), fix(9, 2, "V")};
    other.file = "u.scn";
    other.fixes = {fix(1, 1, "U")};
    const FixOutcome mixed = applyFixes("abcdefghij", {a, b, other}, "t.scn");
    EXPECT_EQ(mixed.content, "<abYZfghij");
    ASSERT_EQ(mixed.skipped.size(), 2u);
    EXPECT_EQ(mixed.skipped[0].first.replacement, "W");
    EXPECT_EQ(mixed.skipped[0].second.replacement, "Y");
    EXPECT_EQ(mixed.skipped[1].first.replacement, "X");
    EXPECT_EQ(mixed.skipped[1].second.replacement, "Y");
}

// The listings parsed back: each fix's region holds the bytes it replaces.
TEST(Fixes, InTheJsonAndSarifListings) {
    const Checked c = checkText(kCases[0].bytes);
    const std::vector<Change> wanted = changesOf(c);
    const std::vector<size_t> starts = lineStarts(c.bytes);
    std::vector<Change> json, sarif;
    const auto listing = nlohmann::json::parse(findingsJson(c.found, 0, "1"));
    for (const auto& finding : listing["findings"])
        for (const auto& f : finding.value("fixes", nlohmann::json::array())) {
            const size_t at = starts[f["line"].get<size_t>() - 1] + f["column"].get<size_t>() - 1;
            json.emplace_back(f["line"].get<int>(), f["column"].get<int>(), c.bytes.substr(at, f["length"].get<size_t>()),
                              f["replacement"].get<std::string>());
            EXPECT_EQ(f["what"].get<std::string>().substr(0, 4) == "put ", f["length"] == 0);
        }
    EXPECT_EQ(json, wanted);
    const auto log = nlohmann::json::parse(findingsSarif(c.found, "1", {{"t.scn", c.bytes}}, ""));
    size_t k = 0;
    for (const auto& result : log["runs"][0]["results"])
        for (const auto& f : result.value("fixes", nlohmann::json::array())) {
            ASSERT_LT(k, wanted.size());
            ASSERT_TRUE(f["description"]["text"].is_string());
            const auto& change = f["artifactChanges"][0];
            EXPECT_EQ(change["artifactLocation"]["uri"].get<std::string>(), "t.scn");
            const auto& r = change["replacements"][0];
            const std::string replaced = c.bytes.substr(r["deletedRegion"]["byteOffset"].get<size_t>(), r["deletedRegion"]["byteLength"].get<size_t>());
            EXPECT_EQ(replaced, std::get<2>(wanted[k]));
            EXPECT_EQ(r["insertedContent"]["text"].get<std::string>(), std::get<3>(wanted[k]));
            ++k;
        }
    EXPECT_EQ(k, wanted.size());
}

TEST(Fixes, TheBackupIsNeverWrittenOverAFileThatIsThere) {
    const std::string path = testing::TempDir() + "zp-backup-test.orig";
    std::remove(path.c_str());
    std::string error;
    bool existed = true;
    ASSERT_TRUE(writeNewFile(path, std::string("a\r\n\0b", 5), error, existed)) << error;
    EXPECT_FALSE(existed);
    EXPECT_FALSE(writeNewFile(path, "other", error, existed));
    EXPECT_TRUE(existed);
    EXPECT_NE(error.find("is there already"), std::string::npos) << error;
    EXPECT_EQ(readBytes(path), std::string("a\r\n\0b", 5));
    std::remove(path.c_str());
}

TEST(Fixes, TheOptionIsACheckOfTheFixedFile) {
    const Options o = parseOptions({"s.scn", "--fix", "--strict", "--allow", "shared-sound"});
    EXPECT_TRUE(o.fix && o.check && o.strict);
    EXPECT_TRUE(parseOptions({"s.scn", "--fix", "--check"}).fix);
    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"s.scn", "--fix", "--format", "json"}, "--fix lists its fixes and the check of the fixed file as text; leave out --format"},
        {{"s.scn", "--fix", "--svg", "o.svg"}, "--fix runs nothing and writes no output; leave out --svg"},
        {{"s.scn", "--fxi"}, "unknown option '--fxi'; did you mean '--fix'? (see --help)"},
    };
    for (const auto& [args, message] : refused) {
        try {
            parseOptions(args);
            ADD_FAILURE() << message;
        } catch (const InputError& e) {
            EXPECT_EQ(e.message(), message);
        }
    }
}

}  // namespace
}  // namespace zp
