// What a run shows: axis ticks, labels that keep clear, the map's structure, the time plot's
// window and notes, and a summary that stays short for a large scenery. The runs go through
// the real module sources, linked in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "calls_text.h"
#include "map.h"
#include "module_run.h"
#include "numbers.h"
#include "summary.h"
#include "svg.h"
#include "time_plot.h"
#include "wav.h"
#include "wav_render.h"

namespace zp {
namespace {

// ---- ticks -------------------------------------------------------------------------------------

struct TickCase {
    double lo, hi;
    int wanted;
    std::vector<std::string> labels;
};

class Ticks : public testing::TestWithParam<TickCase> {};

TEST_P(Ticks, FallOnRoundStepsWithExactLabels) {
    const TickCase& c = GetParam();
    std::vector<std::string> labels;
    for (const svg::Tick& t : svg::ticks(c.lo, c.hi, c.wanted)) labels.push_back(t.label);
    EXPECT_EQ(labels, c.labels);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, Ticks,
    testing::Values(
        // A 25 s run: a step of 2, not 2.5 labelled 2, 5, 8.
        TickCase{0, 25, 10, {"0", "2", "4", "6", "8", "10", "12", "14", "16", "18", "20", "22", "24"}},
        TickCase{0, 4.6, 10, {"0", "0.5", "1", "1.5", "2", "2.5", "3", "3.5", "4", "4.5"}},
        TickCase{0, 1, 4, {"0", "0.2", "0.4", "0.6", "0.8", "1"}},
        // Steps of 0.05 from 0.1: counted, not summed, so 0.3 does not come out as 0.30000000000000004.
        TickCase{0.1, 0.35, 5, {"0.1", "0.15", "0.2", "0.25", "0.3", "0.35"}},
        TickCase{0, 0.003, 3, {"0", "0.001", "0.002", "0.003"}},
        TickCase{-3, 3, 6, {"-3", "-2", "-1", "0", "1", "2", "3"}},
        TickCase{1795, 1805, 10, {"1795", "1796", "1797", "1798", "1799", "1800", "1801", "1802", "1803", "1804", "1805"}},
        // A 30-minute pass and an hour.
        TickCase{0, 1800, 10, {"0", "200", "400", "600", "800", "1000", "1200", "1400", "1600", "1800"}},
        TickCase{0, 3600, 10, {"0", "500", "1000", "1500", "2000", "2500", "3000", "3500"}},
        // A window that starts off a tick.
        TickCase{12.3, 17.9, 5, {"13", "14", "15", "16", "17"}}));

TEST(Ticks, LabelAStepOfTwoAndAHalfExactly) {
    std::vector<std::string> labels;
    for (int i = 0; i < 4; ++i) labels.push_back(svg::shortNumber(i * 2.5, svg::decimalsOf(2.5)));
    EXPECT_EQ(labels, (std::vector<std::string>{"0", "2.5", "5", "7.5"}));
    EXPECT_EQ(svg::roundLengthBelow(2600), 2000);
    EXPECT_EQ(svg::roundLengthBelow(0.74), 0.5);
    EXPECT_EQ(svg::roundLengthBelow(100), 100);
}

TEST(Labels, TagsRunFromAToZThenAA) {
    std::vector<std::string> tags;
    for (size_t i : {0, 1, 25, 26, 27, 51, 52, 701, 702}) tags.push_back(svg::letterTag(i));
    EXPECT_EQ(tags, (std::vector<std::string>{"a", "b", "z", "aa", "ab", "az", "ba", "zz", "aaa"}));
}

// ---- labels --------------------------------------------------------------------------------------

// Brute force, independent of the placer's grid: does the segment pass through the box?
bool segmentMeetsBox(svg::Point a, svg::Point b, const svg::Box& box) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const int n = 1 + static_cast<int>(length * 8);
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
        if (x > box.x0 && x < box.x1 && y > box.y0 && y < box.y1) return true;
    }
    return false;
}

bool boxesMeet(const svg::Box& a, const svg::Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

TEST(Labels, NeverMeetEachOtherOrACurveAndStayInTheArea) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(0, 1);
    const svg::Box area{50, 40, 950, 500};
    svg::LabelPlacer placer(area);
    // Four wiggly curves of 900 points across the area, like distance lines of a long pass.
    std::vector<std::vector<svg::Point>> curves(4);
    for (size_t c = 0; c < curves.size(); ++c)
        for (double i = 0; i < 900; ++i)
            curves[c].push_back({50 + i, 270 + 200 * std::sin(i / (40.0 + 25 * static_cast<double>(c)) + static_cast<double>(c))});
    placer.addCurves(curves);
    std::vector<svg::Box> placed;
    int failed = 0;
    for (int i = 0; i < 150; ++i) {
        const svg::Point anchor{50 + 900 * u(random), 40 + 460 * u(random)};
        const std::string text = "place " + std::to_string(i) + std::string(static_cast<size_t>(u(random) * 20), 'x');
        std::pair<svg::Point, svg::Point> leader;
        const auto box = placer.placeNear(anchor, svg::labelWidth(text, 12), svg::labelHeight(text), leader);
        if (box) placed.push_back(*box);
        else ++failed;
    }
    ASSERT_GT(placed.size(), 20u);
    EXPECT_GT(failed, 0);  // the area fills up: the rest are refused, not piled on
    for (size_t i = 0; i < placed.size(); ++i) {
        const svg::Box& b = placed[i];
        EXPECT_TRUE(b.x0 >= area.x0 && b.x1 <= area.x1 && b.y0 >= area.y0 && b.y1 <= area.y1) << i;
        for (size_t j = 0; j < i; ++j) EXPECT_FALSE(boxesMeet(b, placed[j])) << i << " meets " << j;
        for (const auto& curve : curves)
            for (size_t k = 1; k < curve.size(); ++k)
                if (segmentMeetsBox(curve[k - 1], curve[k], b)) {
                    ADD_FAILURE() << "label " << i << " lies across a curve at x " << curve[k].x;
                    break;
                }
    }
}

// ---- runs through the module ------------------------------------------------------------------------

RunResult runOf(const Scenery& scenery, const FlightPath& path) { return runModule(scenery, path).run; }

// Three overlapping places on a line of latitude and a pass along it, one step a second.
const char* const kThreePlaces =
    "object wobj @snd\n  dist 0.3\n  num_ 3\n"
    "  arry \"50.0,-5.000=a.wav\" \"50.0,-4.995=b.wav\" \"50.0,-4.990=c.wav\"\nend\n";

// West to east past the three places in the given time.
FlightPath passAlong(double seconds, double stepS) {
    const GeoPoint from{50.001, -5.02, 100}, to{50.001, -4.97, 100};
    const double knots = groundDistanceFt(from, to) / kFeetPerInternationalNm / seconds * 3600;
    return straightPass(from, to, knots, stepS, 10'000'000);
}

std::vector<std::string> allMatches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> out;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) out.push_back((*it)[1]);
    return out;
}

double attribute(const std::string& element, const std::string& name) {
    std::smatch m;
    const std::regex re("\\b" + name + "=\"([^\"]*)\"");
    if (!std::regex_search(element, m, re)) return std::nan("");
    return std::stod(m[1]);
}

std::vector<svg::Point> pointsOf(const std::string& list) {
    std::vector<svg::Point> out;
    std::istringstream in(list);
    std::string pair;
    while (in >> pair) {
        const size_t comma = pair.find(',');
        out.push_back({std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1))});
    }
    return out;
}

TEST(Map, DrawsEachPlaceWithItsRangeAtScaleAndThePathThroughEveryStep) {
    const Scenery scenery = sceneryOf(kThreePlaces);
    const FlightPath path = passAlong(60, 1);
    const RunResult run = runOf(scenery, path);
    const std::string map = mapOf(run, scenery, "t");
    const MapProjection m = mapProjection(run, scenery);

    const std::vector<std::string> circles = allMatches(map, "(<circle class=\"range\"[^>]*>)");
    ASSERT_EQ(circles.size(), 3u);
    for (size_t p = 0; p < circles.size(); ++p) {
        EXPECT_NEAR(attribute(circles[p], "r"), 0.3 * 6076 * m.pxPerFt, 0.01);
        EXPECT_NEAR(attribute(circles[p], "cx"), m.x(scenery.entries[p].place), 0.06);
        EXPECT_NEAR(attribute(circles[p], "cy"), m.y(scenery.entries[p].place), 0.06);
    }
    EXPECT_EQ(allMatches(map, "(<circle class=\"place\")").size(), 3u);
    // North up: the places share a latitude, and lie west to east.
    EXPECT_LT(m.x(scenery.entries[0].place), m.x(scenery.entries[2].place));
    EXPECT_NEAR(m.y(scenery.entries[0].place), m.y(scenery.entries[2].place), 1e-9);
    // A local projection: ground distances come out at the map's scale.
    const GeoPoint a = scenery.entries[0].place, c = scenery.entries[2].place;
    EXPECT_NEAR((m.x(c) - m.x(a)) / m.pxPerFt, groundDistanceFt(a, c), groundDistanceFt(a, c) * 1e-4);

    // The path: every step once, each stretch after the first starting where the last ended.
    const std::string group = map.substr(map.find("<g class=\"path\""));
    const std::vector<std::string> lines = allMatches(group.substr(0, group.find("</g>")), "points=\"([^\"]*)\"");
    size_t points = 0;
    for (const std::string& l : lines) points += pointsOf(l).size();
    EXPECT_EQ(points - (lines.size() - 1), run.steps);
    EXPECT_GE(lines.size(), 3u);  // silent, in range, out of range with the volume standing
    EXPECT_NE(map.find("data-steps=\"" + std::to_string(run.steps) + "\""), std::string::npos);
    // Every place labelled, on the map or in its legend, with its number, its file and the one
    // heard; start and end marked; a scale bar of a round length.
    for (const char* label : {">1 a.wav<", "2 b.wav, heard as a.wav<", "3 c.wav, heard as a.wav<", "class=\"start\"", "class=\"end\""})
        EXPECT_NE(map.find(label), std::string::npos) << label;
    const std::vector<std::string> scales = allMatches(map, "class=\"scale\" data-feet=\"([^\"]*)\"");
    ASSERT_EQ(scales.size(), 2u);
    EXPECT_EQ(svg::roundLengthBelow(std::stod(scales[0])), std::stod(scales[0]));
}

// Every label box on a plot: its <text> position and estimated size.
std::vector<svg::Box> labelBoxes(const std::string& plot) {
    std::vector<svg::Box> out;
    const std::regex re("<text class=\"label\" x=\"([^\"]*)\" y=\"([^\"]*)\"[^>]*>(.*?)</text>");
    for (auto it = std::sregex_iterator(plot.begin(), plot.end(), re); it != std::sregex_iterator(); ++it) {
        std::string text = (*it)[3];
        const std::vector<std::string> spans = allMatches(text, "<tspan[^>]*>([^<]*)</tspan>");
        std::string joined;
        for (size_t i = 0; i < spans.size(); ++i) joined += (i ? "\n" : "") + spans[i];
        if (!spans.empty()) text = joined;
        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
        out.push_back({x, y - 11, x + svg::labelWidth(text, 12), y - 11 + svg::labelHeight(text)});
    }
    return out;
}

TEST(TimePlot, LabelsOnAThirtyMinutePassMeetNoOtherLabelAndNoCurve) {
    const Scenery scenery = sceneryOf(kThreePlaces);
    const RunResult run = runOf(scenery, passAlong(1800, 1));
    ASSERT_EQ(run.steps, 1801u);
    const std::string plot = plotOf(run, scenery, {"t", std::nullopt});
    const std::vector<svg::Box> boxes = labelBoxes(plot);
    EXPECT_GE(boxes.size(), 2u);
    std::vector<std::vector<svg::Point>> curves;
    for (const std::string& l : allMatches(plot, "<polyline[^>]*points=\"([^\"]*)\"")) curves.push_back(pointsOf(l));
    ASSERT_GE(curves.size(), 4u);
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = 0; j < i; ++j) EXPECT_FALSE(boxesMeet(boxes[i], boxes[j])) << i << " meets " << j;
        for (const auto& curve : curves)
            for (size_t k = 1; k < curve.size(); ++k)
                if (segmentMeetsBox(curve[k - 1], curve[k], boxes[i])) {
                    ADD_FAILURE() << "label " << i << " lies across a curve";
                    break;
                }
    }
    // Whatever did not fit is in the legend: each place is named on the plot or there.
    for (const char* place : {"place 1 (a.wav)", "place 2 (b.wav)", "place 3 (c.wav)"})
        EXPECT_NE(plot.find(place), std::string::npos) << place;
    // The volume line in the colour of each place that set it, with a key for each.
    for (size_t p = 0; p < 3; ++p)
        EXPECT_NE(plot.find("class=\"volume\" data-place=\"" + std::to_string(p + 1) + "\" stroke=\"" + svg::placeColour(p)),
                  std::string::npos);
    EXPECT_NE(plot.find("standing volume as set by place 3 (c.wav, heard as a.wav)"), std::string::npos);
}

TEST(TimePlot, TagsOfLabelsWithoutRoomRunOnWithoutAGap) {
    // Twelve places in a tight grid: most labels find no room, and some not even for a tag.
    std::string entries;
    for (int i = 0; i < 12; ++i)
        entries += " \"" + std::to_string(50 + 0.0003 * (i % 4)) + "," + std::to_string(-5 + 0.0005 * (i / 4)) + "=s.wav\"";
    const Scenery scenery = sceneryOf("object wobj @snd\n dist 0.05\n num_ 12\n arry" + entries + "\nend\n");
    const GeoPoint from{49.999, -5.003, 0}, to{50.001, -4.996, 0};
    const RunResult run = runOf(scenery, straightPass(from, to, 60, 1, 1000));
    const std::string plot = plotOf(run, scenery, {"t", std::nullopt});
    const std::vector<std::string> listed = allMatches(plot, "<text class=\"legend\"[^>]*>([a-z]{1,3}): ");
    const std::vector<std::string> drawn = allMatches(plot, "<text class=\"label\"[^>]*>([a-z]+)</text>");
    ASSERT_GE(listed.size(), 5u);
    EXPECT_GT(allMatches(plot, "<text class=\"legend\"[^>]*>(place \\d+) \\(").size(), 0u);  // some without a tag
    EXPECT_EQ(drawn, listed);
    for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i], svg::letterTag(i));
}

TEST(TimePlot, ManyPlacesAreEachNamedOnceAndTheKeySaysWhichShareAColour) {
    // 22 places along 40 nm of a pass, more than the plot can label and than it has colours.
    std::string entries;
    for (int i = 0; i < 22; ++i)
        entries += " \"" + std::to_string(50 + 0.03 * i) + "," + std::to_string(i % 2 ? -4.996 : -5.004) + "=s" + std::to_string(i % 3) + ".wav\"";
    const Scenery scenery = sceneryOf("object wobj @snd\n dist 0.3\n num_ 22\n arry" + entries + "\nend\n");
    const RunResult run = runOf(scenery, straightPass({49.99, -5, 300}, {50.65, -5, 300}, 75, 5, 10000));
    const std::string plot = plotOf(run, scenery, {"t", std::nullopt});
    std::vector<int> named(23, 0);
    for (const std::string& n : allMatches(plot, ">(?:[a-z]+: )?place (\\d+) \\(")) ++named[static_cast<size_t>(std::stoi(n))];
    const size_t inLegend = allMatches(plot, "class=\"legend\"[^>]*>(?:[a-z]+: )?place (\\d+) \\(").size();
    EXPECT_LE(inLegend, 12u);
    const std::vector<std::string> note = allMatches(plot, "note: no room to label places ([0-9, -]+) on the plot<");
    ASSERT_EQ(note.size(), 1u) << plot;
    std::istringstream spans(note[0]);
    for (std::string span; std::getline(spans, span, ',');) {
        const size_t dash = span.find('-');
        const int from = std::stoi(span), to = dash == std::string::npos ? from : std::stoi(span.substr(dash + 1));
        for (int p = from; p <= to; ++p) ++named[static_cast<size_t>(p)];
    }
    for (size_t p = 1; p <= 22; ++p) EXPECT_EQ(named[p], 1) << "place " << p;
    for (const char* row : {">colour of places 1, 9, 17<", ">colour of places 6, 14, 22<", ">colour of places 8, 16<"})
        EXPECT_NE(plot.find(row), std::string::npos) << row;
}

TEST(TimePlot, AWindowShowsPartOfTheRunAndNotesSayWhatWasNeverMeasuredOrInRange) {
    // The first object's places are never measured: the plug-in serves the last one created.
    const Scenery scenery = sceneryOf(std::string(kThreePlaces) + "object wobj @snd\n  dist 0.01\n  num_ 1\n  arry \"10,10=far.wav\"\nend\n");
    const RunResult run = runOf(scenery, passAlong(100, 1));
    const std::string whole = plotOf(run, scenery, {"t", std::nullopt});
    EXPECT_NE(whole.find("note: places 1-3 never measured by the plug-in: it serves only the last object it created (object 2)"),
              std::string::npos);
    EXPECT_NE(whole.find("note: no place was ever in range"), std::string::npos);

    const std::string part = plotOf(run, scenery, {"t", std::make_pair(20.0, 30.0)});
    EXPECT_NE(part.find("data-t0=\"20\" data-t1=\"30\""), std::string::npos);
    std::vector<std::string> labels = allMatches(part, "<text class=\"tick\" x=\"[^\"]*\" y=\"506.0\"[^>]*>([^<]*)<");
    EXPECT_EQ(labels, (std::vector<std::string>{"20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30"}));
    // The distance line holds the steps in the window and one beyond each edge, each at
    // (t - t0) / (t1 - t0) of the plot's width from its left edge.
    const std::vector<std::string> lines = allMatches(part, "class=\"distance\" data-place=\"4\"[^>]*points=\"([^\"]*)\"");
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<svg::Point> points = pointsOf(lines[0]);
    ASSERT_EQ(points.size(), 13u);
    const double left = attribute(part, "data-left"), right = attribute(part, "data-right");
    for (size_t i = 0; i < points.size(); ++i) {
        const double t = run.time[19 + i];
        EXPECT_NEAR(points[i].x, left + (t - 20.0) / (30.0 - 20.0) * (right - left), 0.06) << "at " << t << " s";
    }
}

TEST(Outputs, NameTheSoundHeardWhereverAPlaceIsNamed) {
    // A river's three ferry landings in one object: the north one comes in range first and
    // its file serves all three.
    const Scenery scenery = readScenery(ZP_FIXTURES "/ferry.scn");
    ASSERT_TRUE(scenery.diagnostics.empty());
    const RunResult run = runOf(scenery, readPath(ZP_FIXTURES "/ferry-path.csv"));
    ASSERT_EQ(run.soundNames, std::vector<std::string>{"ferry-north.wav"});
    for (size_t p = 0; p < 3; ++p) EXPECT_EQ(run.placeSounds[p], std::vector<SoundHandle>{1}) << p;

    const std::string map = mapOf(run, scenery, "t");
    for (const char* label : {"1 ferry-north.wav<", "2 ferry-mill.wav, heard as ferry-north.wav<", "3 ferry-south.wav, heard as ferry-north.wav<"})
        EXPECT_NE(map.find(label), std::string::npos) << label;
    EXPECT_EQ(map.find("data-unheard"), std::string::npos);  // each was heard

    const std::string plot = plotOf(run, scenery, {"t", std::nullopt});
    for (const char* key : {"standing volume as set by place 1 (ferry-north.wav)<",
                            "standing volume as set by place 2 (ferry-mill.wav, heard as ferry-north.wav)<",
                            "standing volume as set by place 3 (ferry-south.wav, heard as ferry-north.wav)<"})
        EXPECT_NE(plot.find(key), std::string::npos) << key;
    // The page names the sound heard in the same words: tests/browser/page_test.mjs.
}

TEST(Map, MarksAPlaceNeverHeardWithTheReason) {
    // Object 1's place is never measured (object 2 is served); object 2's second place is
    // measured all along but never in range.
    const Scenery scenery = sceneryOf(
        "object wobj @snd\n  dist 0.3\n  num_ 1\n  arry \"50.0,-5.0=a.wav\"\nend\n"
        "object wobj @snd\n  dist 0.3\n  num_ 2\n  arry \"50.0,-4.995=b.wav\" \"50.05,-4.99=c.wav\"\nend\n");
    const RunResult run = runOf(scenery, passAlong(60, 1));
    const std::string map = mapOf(run, scenery, "t");
    const std::vector<std::string> unheard = allMatches(map, "data-place=\"(\\d+)\"[^>]*fill=\"white\"[^>]*data-unheard=");
    EXPECT_EQ(unheard, (std::vector<std::string>{"1", "3"}));
    for (const char* label : {"1 a.wav, never heard: its object never served<", "2 b.wav<", "3 c.wav, never heard: never in range<",
                              "open ring: a place never heard"})
        EXPECT_NE(map.find(label), std::string::npos) << label;
}

TEST(Map, ANorthSouthPassIsAVerticalLineThroughItsStepsProjectedPoints) {
    const Scenery scenery = sceneryOf(kThreePlaces);
    const RunResult run = runOf(scenery, straightPass({49.996, -4.995, 100}, {50.004, -4.995, 100}, 60, 1, 1000));
    const MapProjection m = mapProjection(run, scenery);
    const std::string map = mapOf(run, scenery, "t");
    const std::string group = map.substr(map.find("<g class=\"path\""));
    std::vector<svg::Point> drawn;
    for (const std::string& l : allMatches(group.substr(0, group.find("</g>")), "points=\"([^\"]*)\"")) {
        const std::vector<svg::Point> points = pointsOf(l);
        drawn.insert(drawn.end(), points.begin(), points.end());
    }
    ASSERT_GE(drawn.size(), run.steps);
    const double x = m.x(run.user[0]);
    double top = INFINITY, bottom = -INFINITY;
    for (const svg::Point& p : drawn) {
        EXPECT_NEAR(p.x, x, 0.06);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // North up: from the first step's point at the bottom to the last's at the top.
    EXPECT_NEAR(bottom, m.y(run.user.front()), 0.06);
    EXPECT_NEAR(top, m.y(run.user.back()), 0.06);
    EXPECT_GT(bottom - top, 100);
    EXPECT_NEAR(drawn.front().y, m.y(run.user.front()), 0.06);
    EXPECT_NEAR(drawn.back().y, m.y(run.user.back()), 0.06);
}

TEST(Map, AHoverIsOnePointWithOneLabelForItsStartAndEnd) {
    // West of place 1, within its range only.
    const Scenery scenery = sceneryOf(kThreePlaces);
    const RunResult run = runOf(scenery, hover({50.0, -5.006, 100}, 10, 1, 100));
    const std::string map = mapOf(run, scenery, "t");
    EXPECT_NE(map.find("start and end, 0 s and 10 s<"), std::string::npos);
    EXPECT_EQ(map.find(">end, "), std::string::npos);
    EXPECT_EQ(map.find("start, "), std::string::npos);
    for (const char* label : {"1 a.wav<", "2 b.wav, never heard: never in range<", "3 c.wav, never heard: never in range<"})
        EXPECT_NE(map.find(label), std::string::npos) << label;
}

TEST(Wav, AToneHeldAtHalfVolumeRendersAtHalfItsAmplitude) {
    // A 1000 Hz tone of amplitude 16000 at 8000 Hz, heard from a hover halfway to the edge of
    // its range, rendered at the tone's own rate: no resampling between the samples.
    WavSound tone;
    tone.sampleRate = 8000;
    tone.channels = 1;
    tone.bitsPerSample = 16;
    for (int i = 0; i < 8000; ++i) tone.samples.push_back(static_cast<int16_t>(std::lround(16000 * std::sin(2 * 3.14159265358979 * i / 8))));
    const Scenery scenery = parseScenery("object wobj @snd\n  dist 0.3\n  num_ 1\n  arry \"50.0,-5.0,0=tone.wav\"\nend\n", "t.scn", "dir/",
                                         [&](const std::string&, WavProblem&) { return tone; });
    // 0.15 nm north at the plug-in's 6076 ft to the mile.
    const double halfway = 0.15 * kPluginFeetPerNm / kEarthMeanRadiusFt * 180 / 3.14159265358979;
    const RunResult run = runOf(scenery, hover({50.0 + halfway, -5.0, 0}, 2, 1, 100));
    ASSERT_EQ(run.steps, 3u);
    const double volume = static_cast<double>(run.standing[0]);
    ASSERT_NEAR(volume, 0.5, 0.001);
    std::FILE* file = std::tmpfile();
    ASSERT_TRUE(renderWav(file, run, host(), 8000));
    const std::string bytes = contentsAndClose(file);
    std::string error;
    const WavSound out = parseWav(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(out.samples.size(), 16000u);
    int peak = 0;
    for (int16_t v : out.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_NEAR(peak, volume * 16000 * 32767 / 32768, 1.5);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(out.samples[i], volume * tone.samples[i] * 32767 / 32768, 1.0) << i;
}

TEST(Outputs, TellAnEntryWithoutAReadablePlaceApart) {
    const Scenery scenery = sceneryOf(
        "object wobj @snd\n  dist 0.3\n  num_ 3\n  arry \"5x.0,-5.0=bell.wav\" \"50.0,-5.0=horn.wav\" \"50.0,-4.99\"\nend\n");
    ASSERT_EQ(scenery.entries.size(), 3u);
    ASSERT_FALSE(scenery.entries[0].hasPlace);
    const RunResult run = runOf(scenery, passAlong(60, 1));
    const std::string map = mapOf(run, scenery, "t");
    EXPECT_EQ(allMatches(map, "(<circle class=\"range\")").size(), 2u);
    EXPECT_NE(map.find("data-place=\"2\""), std::string::npos);
    EXPECT_NE(map.find("note: not on the map, no readable place: entry 1"), std::string::npos);
    const std::string plot = plotOf(run, scenery, {"t", std::nullopt});
    EXPECT_NE(plot.find("note: entry 1 holds no place the preview reads"), std::string::npos);
    EXPECT_EQ(plot.find("never measured"), std::string::npos);
    // An entry without '=' is named as such, not by an empty file name.
    EXPECT_NE(map.find("3 no '='"), std::string::npos);
    EXPECT_NE(plot.find("place 3 (no '=')"), std::string::npos);
    EXPECT_EQ(map.find("()"), std::string::npos);
    EXPECT_EQ(plot.find("()"), std::string::npos);
}

TEST(Table, TellsADistanceNotAskedFromOneAnsweredNaN) {
    // Object 1 is never served; object 2's first entry has no place the preview reads.
    const Scenery scenery = sceneryOf(
        "object wobj @snd\n  dist 0.3\n  num_ 1\n  arry \"50.0,-5.0=a.wav\"\nend\n"
        "object wobj @snd\n  dist 0.3\n  num_ 2\n  arry \"5x.0,-5.0=b.wav\" \"50.0,-5.0=c.wav\"\nend\n");
    FlightPath path;
    path.steps = {{0, {50, -5.01, 0}}};
    const std::string table = runModule(scenery, path, {}, true).table;
    std::smatch row;
    ASSERT_TRUE(std::regex_search(table, row, std::regex(R"(\n +0\.00 +50\.000000 +-5\.010000 +0\.0 +(\S+) +(\S+) +(\S+) )")));
    EXPECT_EQ(row[1], "-");
    EXPECT_EQ(row[2], "nan");
    EXPECT_EQ(row[3], "2345.0");
}

TEST(Summary, StaysShortForAThousandObjectsOfAHundredEntries) {
    std::string text;
    for (int o = 0; o < 1000; ++o) {
        text += "object wobj @snd\n  dist 0.1\n  num_ 100\n  arry";
        for (int e = 0; e < 100; ++e) text += " \"" + std::to_string(10 + o * 0.01) + "," + std::to_string(e * 0.01) + "=s.wav\"";
        text += "\nend\n";
    }
    const Scenery scenery = sceneryOf(text);
    FlightPath path;
    path.steps = {{0, {10, 0, 0}}, {1, {10, 0.001, 0}}};
    const RunResult run = runOf(scenery, path);
    const std::string summary = summaryOf(run, scenery);
    const size_t size = summary.size();
    EXPECT_LT(size, 3000) << summary;
    // Only the last object is served, and the pass misses its places.
    EXPECT_NE(summary.find("heard             places 1-99900 never heard: its object never served; places 99901-100000 never "
                           "heard: never in range\n"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("unload            DestroyObject(object 1 to 1000): free x102 (1000 alike)\n"), std::string::npos) << summary;
}

// Twelve tags are named one by one; from thirteen on, by name with how many in all.
TEST(Summary, NamesTwelveTagsNotTakenAndCountsThirteen) {
    for (const int tags : {12, 13}) {
        std::string text = "object wobj @snd\n";
        for (int t = 1; t <= tags; ++t) text += "  zz" + std::string(t < 10 ? "0" : "") + std::to_string(t) + " 1\n";
        text += "  dist 0.1\n  num_ 1\n  arry \"50,-5=s.wav\"\nend\n";
        const Scenery scenery = sceneryOf(text);
        FlightPath path;
        path.steps = {{0, {51, -5, 0}}};
        const std::string summary = summaryOf(runOf(scenery, path), scenery);
        SCOPED_TRACE(std::to_string(tags) + " tags");
        if (tags == 12) {
            EXPECT_NE(summary.find("zz01 of object 1 (line 2), zz02 of object 1 (line 3), "), std::string::npos) << summary;
            EXPECT_NE(summary.find(", zz12 of object 1 (line 13)\n"), std::string::npos) << summary;
        } else {
            EXPECT_NE(summary.find("tags not taken    zz01, zz02, "), std::string::npos) << summary;
            EXPECT_NE(summary.find(", zz11, and 2 more, 13 in all\n"), std::string::npos) << summary;
        }
    }
}

// Equal peaks of the standing volume: the summary names the first. The two steps are as far
// north and south of the place; the third, out of range, leaves the volume standing.
TEST(Summary, NamesTheFirstOfEqualPeaks) {
    const Scenery scenery = sceneryOf("object wobj @snd\n  dist 0.1\n  num_ 1\n  arry \"50,-5=s.wav\"\nend\n");
    FlightPath path;
    path.steps = {{0, {50.0005, -5, 0}}, {1, {49.9995, -5, 0}}, {2, {51, -5, 0}}};
    const RunResult run = runOf(scenery, path);
    ASSERT_EQ(run.standing[0], run.standing[1]);
    ASSERT_EQ(run.standing[1], run.standing[2]);
    const std::string summary = summaryOf(run, scenery);
    EXPECT_NE(summary.find("peak volume       " + fixed(static_cast<double>(run.standing[0]), 6) + " at 0.00 s\n"), std::string::npos) << summary;
}

TEST(Summary, NamesPlacesInCompactRanges) {
    EXPECT_EQ(numberRanges({3, 4, 5, 6, 7, 8, 12, 15, 16, 17, 18, 19, 20, 21, 22}), "3-8, 12, 15-22");
    EXPECT_EQ(numberRanges({9, 1, 2, 5, 5}), "1, 2, 5, 9");
    EXPECT_EQ(numberRanges({}), "");
    EXPECT_EQ(placeRanges({0, 1, 2, 40}), "1-3, 41");
}

TEST(Summary, GroupsLinesAlikeButForTheirFirstNumber) {
    EXPECT_EQ(groupAlike({"a 1: x", "a 2: x", "a 3: x", "a 4: y", "b", "a 5: x", "a 6: x", "a 9: x", "a 7: y"}),
              (std::vector<std::string>{"a 1 to 3, 5, 6, 9: x (6 alike)", "a 4: y", "b", "a 7: y"}));
    EXPECT_EQ(groupAlike({"o 3", "o 2", "o 1"}), (std::vector<std::string>{"o 1 to 3 (3 alike)"}));
    std::vector<std::string> many;
    for (int i = 1; i <= 60; i += 2) many.push_back("o " + std::to_string(i));
    EXPECT_EQ(groupAlike(many), (std::vector<std::string>{"o 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23 and 18 more (30 alike)"}));
}

}  // namespace
}  // namespace zp
