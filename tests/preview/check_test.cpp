// The checks: the suggestion for a misspelt word, and every finding of the fixtures, read
// from disk as zone-preview --check reads them, against the expected listing that the
// end-to-end test also holds the program to.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "check.h"
#include "spelling.h"

namespace zp {
namespace {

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

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string listing(const std::string& name) {
    const std::string dir = ZP_FIXTURES "/";
    const Scenery scenery = readScenery(dir + name + ".scn");
    const FlightPath path = readPathCsv(dir + name + "-path.csv");
    const Diagnostics found = findings(scenery, &path, dir + name + "-path.csv");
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

}  // namespace
}  // namespace zp
