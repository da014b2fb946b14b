// The table's lines asked for after a run, a few at a time as a page scrolls, against the
// table written while the run went: the same lines in the same order, whatever the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_run.h"
#include "table_rows.h"

namespace zp {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at + 1));
        at = end + 1;
    }
    return lines;
}

FlightPath meridian(double fromLat, double toLat, double stepDeg) {
    FlightPath path;
    const int n = static_cast<int>((toLat - fromLat) / stepDeg + 0.5);
    for (int i = 0; i <= n; ++i) path.steps.push_back({0.5 * i, {fromLat + i * stepDeg, -5, 100}});
    return path;
}

struct Case {
    const char* name;
    const char* scenery;
    double loadRadiusNm;
};

const Case kCases[] = {
    // Objects created and destroyed along the way, two of them in one step: comments between rows.
    {"load radius",
     "object wobj @snd\n  dist 0.5\n  num_ 1\n  arry \"50.00,-5=one.wav\"\nend\n"
     "object wobj @snd\n  dist 0.5\n  num_ 2\n  arry \"50.10,-5=two.wav\" \"50.10,-5=three.wav\"\nend\n"
     "object wobj @snd\n  dist 0.5\n  num_ 1\n  arry \"50.10,-5.001=four.wav\"\nend\n",
     2.0},
    // Every object through the whole run; a text without a place ("nan") beside places not asked ("-").
    {"no load radius",
     "object wobj @snd\n  dist 0.3\n  num_ 3\n  arry \"50.00,-5=one.wav\" \"harbour=two.wav\" \"50.05,-5\"\nend\n"
     "object wobj @lit\nend\n",
     0},
};

class TableLinesTest : public ::testing::TestWithParam<Case> {};

TEST_P(TableLinesTest, AskedForLaterTheyAreTheLinesWrittenAsTheRunWent) {
    const Case& c = GetParam();
    const Scenery scenery = sceneryOf(c.scenery);
    ASSERT_TRUE(scenery.diagnostics.empty() || scenery.diagnostics[0].severity != Severity::Error) << c.name;
    RunOptions options;
    options.loadRadiusNm = c.loadRadiusNm;
    options.keepRows = true;
    const ModuleRun out = runModule(scenery, meridian(49.95, 50.15, 0.002), options, true);
    const RunResult& r = out.run;
    ASSERT_TRUE(r.fault.empty()) << r.fault;

    // The written table: comments, the header, then the steps' rows and comments.
    std::vector<std::string> written = linesOf(out.table);
    const std::string header = tableHeader(r.places, c.loadRadiusNm > 0);
    size_t headerAt = 0;
    while (headerAt < written.size() && written[headerAt][0] == '#') ++headerAt;
    ASSERT_LT(headerAt, written.size());
    EXPECT_EQ(written[headerAt], header);
    written.erase(written.begin() + static_cast<long>(headerAt));

    const TableLines lines = tableLines(r);
    ASSERT_EQ(lines.count, written.size());
    ASSERT_EQ(lines.stepLine.size(), r.steps);
    for (size_t k = 0; k < r.steps; ++k) ASSERT_NE(written[lines.stepLine[k]][0], '#') << "step " << k;
    // What makes each case worth having: two objects created in one step; "nan" beside "-".
    if (c.loadRadiusNm > 0) {
        bool twoInOneStep = false;
        for (size_t i = 1; i < r.lifecycle.size(); ++i) twoInOneStep = twoInOneStep || r.lifecycle[i].step == r.lifecycle[i - 1].step;
        EXPECT_TRUE(twoInOneStep);
    } else {
        EXPECT_NE(out.table.find("       nan  "), std::string::npos);
        EXPECT_NE(out.table.find("         -  "), std::string::npos);
    }

    std::string all;
    appendTableLines(all, r, scenery, lines, 0, lines.count);
    EXPECT_EQ(linesOf(all), written);

    // Windows of a few lines anywhere, ends clipped, and nothing past the end.
    for (const size_t size : {1u, 7u, 60u}) {
        for (size_t first = 0; first < lines.count + 3; first += 13) {
            std::string window;
            appendTableLines(window, r, scenery, lines, first, size);
            std::vector<std::string> want;
            for (size_t i = first; i < first + size && i < written.size(); ++i) want.push_back(written[i]);
            ASSERT_EQ(linesOf(window), want) << c.name << ", lines " << first << " to " << first + size;
        }
    }
    std::string none;
    appendTableLines(none, r, scenery, lines, 5, static_cast<size_t>(-1) - 2);
    EXPECT_EQ(linesOf(none), std::vector<std::string>(written.begin() + 5, written.end()));
}

INSTANTIATE_TEST_SUITE_P(Runs, TableLinesTest, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace zp
