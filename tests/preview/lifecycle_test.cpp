// Runs with a load radius through the real module sources: objects created as the user comes
// near and destroyed behind, the object served at each step, and the one shared sound
// carrying over from one object to the next.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "lifecycle_overlay.h"
#include "load_radius.h"
#include "map.h"
#include "module_run.h"
#include "path_csv.h"
#include "summary.h"
#include "time_plot.h"

namespace zp {
namespace {

// North along the meridian 5 W from fromLat to toLat in steps of stepDeg, one step a second.
FlightPath meridian(double fromLat, double toLat, double stepDeg) {
    FlightPath path;
    const int n = static_cast<int>(std::lround((toLat - fromLat) / stepDeg));
    for (int i = 0; i <= n; ++i) path.steps.push_back({static_cast<double>(i), {fromLat + i * stepDeg, -5, 0}});
    return path;
}

ModuleRun runWith(const Scenery& scenery, const FlightPath& path, double loadRadiusNm) {
    RunOptions options;
    options.loadRadiusNm = loadRadiusNm;
    return runModule(scenery, path, options, true);
}

// Two harbours 6 minutes of latitude (about 6 nm) apart, each heard within half a mile.
const char* const kTwoHarbours =
    "object wobj @snd\n  dist 0.5\n  num_ 1\n  arry \"50.00,-5=one.wav\"\nend\n"
    "object wobj @snd\n  dist 0.5\n  num_ 1\n  arry \"50.10,-5=two.wav\"\nend\n";

TEST(LoadRadius, ObjectsComeAndGoTheServedOneChangesWithAGapAndTheSoundCarriesOver) {
    const Scenery scenery = sceneryOf(kTwoHarbours);
    const FlightPath path = meridian(49.95, 50.15, 0.002);
    const double radiusNm = 2.0, radiusFt = radiusNm * kFeetPerInternationalNm;
    const ModuleRun out = runWith(scenery, path, radiusNm);
    const RunResult& r = out.run;

    // +1, -1, +2, -2, each at the first step past the threshold.
    ASSERT_EQ(r.lifecycle.size(), 4u);
    const int objects[] = {0, 0, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        const LifeEvent& e = r.lifecycle[i];
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(e.object, objects[i]);
        EXPECT_EQ(e.created, i % 2 == 0);
        const GeoPoint place = scenery.entries[static_cast<size_t>(e.object)].place;
        const double here = slantDistanceFt(path.steps[e.step].user, place);
        const double before = slantDistanceFt(path.steps[e.step - 1].user, place);
        const double threshold = e.created ? radiusFt : 1.1 * radiusFt;
        if (e.created) {
            EXPECT_LE(here, threshold);
            EXPECT_GT(before, threshold);
        } else {
            EXPECT_GT(here, threshold);
            EXPECT_LE(before, threshold);
        }
        EXPECT_NE(e.calls.find(e.created ? "InstantiateObject" : "DestroyObject"), std::string::npos);
    }
    const size_t create1 = r.lifecycle[0].step, destroy1 = r.lifecycle[1].step;
    const size_t create2 = r.lifecycle[2].step, destroy2 = r.lifecycle[3].step;
    ASSERT_LT(destroy1, create2);  // the gap between the harbours
    for (size_t k = 0; k < r.steps; ++k) {
        const int want = k >= create1 && k < destroy1 ? 0 : k >= create2 && k < destroy2 ? 1 : -1;
        ASSERT_EQ(r.served[k], want) << "step " << k;
        // Unserved places are not measured.
        if (want != 0) {
            EXPECT_TRUE(std::isnan(r.distance[k * 2])) << "step " << k;
        }
    }

    // One load, of the first harbour's file; the second harbour drives that same sound.
    const PreviewHost& h = host();
    ASSERT_EQ(h.loads().size(), 1u);
    EXPECT_EQ(h.loads()[0].name, "one.wav");
    EXPECT_EQ(r.placeSounds[1], std::vector<SoundHandle>{1});
    // The standing volume is place 1's through the gap, place 2's once it was in range.
    EXPECT_EQ(r.driver[create1 - 1], -1);
    EXPECT_EQ(r.driver[destroy1 + 1], 0);
    EXPECT_EQ(r.driver[destroy2 - 1], 1);
    EXPECT_EQ(r.standing[create2], r.standing[destroy1]);  // stuck through the gap

    // Each object created and destroyed once, everything given back.
    EXPECT_EQ(r.objects[0].creations, 1);
    EXPECT_EQ(r.objects[1].destructions, 1);
    EXPECT_TRUE(h.liveBlockSizes().empty());
    EXPECT_TRUE(r.teardownLog.size() == 1);  // DLLKill alone: nothing was left to destroy

    // The table's own columns: the served object and the events of the step.
    EXPECT_NE(out.table.find("served  objects   set_by   calls"), std::string::npos);
    EXPECT_NE(out.table.find(" s: object 2 created, "), std::string::npos);
    // The row of the second creation: object 2 served, place 1's volume of object 1 standing.
    std::vector<std::vector<std::string>> rows;
    for (size_t at = 0; at < out.table.size();) {
        const size_t end = out.table.find('\n', at);
        const std::string line = out.table.substr(at, end - at);
        at = end == std::string::npos ? out.table.size() : end + 1;
        if (line.empty() || line[0] == '#' || line.find("time_s") != std::string::npos) continue;
        std::vector<std::string> fields;
        for (size_t f = line.find_first_not_of(' '); f != std::string::npos; f = line.find_first_not_of(' ', f)) {
            const size_t g = line.find(' ', f);
            fields.push_back(line.substr(f, g - f));
            f = g;
        }
        rows.push_back(fields);
    }
    ASSERT_EQ(rows.size(), r.steps);
    // time lat lon alt d1 d2 in_range volume served objects set_by
    EXPECT_EQ((std::vector<std::string>(rows[create2].begin() + 8, rows[create2].begin() + 11)),
              (std::vector<std::string>{"2", "+2", "p1/o1"}));
    EXPECT_EQ(rows[destroy2 - 1][10], "p2/o2");
    EXPECT_EQ(rows[create1 - 1][10], "-");
    // The plot's and the map's keys say the same: who is served, and whose volume stands.
    const std::string plot = plotOf(r, scenery, TimePlotOptions{});
    EXPECT_NE(plot.find("standing volume as set by place 1 (one.wav) of object 1"), std::string::npos);
    EXPECT_NE(plot.find("band along the top: object 2 served"), std::string::npos);
    EXPECT_NE(plot.find("band along the top: none served"), std::string::npos);
    const std::string map = mapOf(r, scenery, "t");
    EXPECT_NE(map.find("+2 at " + svg::shortNumber(r.time[create2], 2) + " s: object 2 created; the volume standing is place 1's (object 1)"),
              std::string::npos)
        << map;
    const std::vector<ServedSpan> spans = servedSpans(r);
    ASSERT_EQ(spans.size(), 5u);
    EXPECT_EQ(spans[2].object, -1);
    EXPECT_EQ(spans[2].first, destroy1);
}

TEST(LoadRadius, SameStepArrivalsInFileOrderAndTheLaterOneIsServed) {
    // Both harbours at one spot: created in one step, the second written last and so served.
    const Scenery scenery = sceneryOf(
        "object wobj @snd\n  dist 0.5\n  num_ 1\n  arry \"50.00,-5=one.wav\"\nend\n"
        "object wobj @lit\nend\n"
        "object wobj @snd\n  dist 0.5\n  num_ 1\n  arry \"50.00,-5=two.wav\"\nend\n");
    const RunResult r = runWith(scenery, meridian(49.9, 50.0, 0.01), 3.0).run;
    ASSERT_EQ(r.lifecycle.size(), 2u);
    EXPECT_EQ(r.lifecycle[0].step, r.lifecycle[1].step);
    EXPECT_EQ(r.lifecycle[0].object, 0);
    EXPECT_EQ(r.lifecycle[1].object, 2);  // the object of another kind is never created
    EXPECT_EQ(r.served.back(), 2);
    // The later object's place is the one measured, though its text equals the first's.
    EXPECT_TRUE(std::isnan(r.distance[(r.steps - 1) * 2 + 0]));
    EXPECT_FALSE(std::isnan(r.distance[(r.steps - 1) * 2 + 1]));
    // Both still there at the end are destroyed then.
    EXPECT_EQ(r.teardownLog.size(), 3u);
}

// A nautical mile is 1852 m: 20 nm is 37,040 m, 121,522.3 ft (at 6076 ft a mile, 2.3 ft
// less). North of a place at 50 N on the 6,371,008.8 m sphere, 37,040.3048 m (1 ft past the
// radius) is at 50.333111004 N and 37,039.6952 m (1 ft within) at 50.333105522 N.
TEST(LoadRadius, TheRadiusIsInNauticalMilesOf1852Metres) {
    const Scenery scenery = sceneryOf("object wobj @snd\n  dist 0.5\n  num_ 1\n  arry \"50.0,-5=one.wav\"\nend\n");
    FlightPath path;
    path.steps = {{0, {51.0, -5, 0}}, {1, {50.33311100385204, -5, 0}}, {2, {50.3331055215951, -5, 0}}};
    const ModuleRun out = runWith(scenery, path, 20.0);
    ASSERT_EQ(out.run.lifecycle.size(), 1u);
    EXPECT_TRUE(out.run.lifecycle[0].created);
    EXPECT_EQ(out.run.lifecycle[0].step, 2u);
}

TEST(LoadRadius, WithoutItEveryObjectLivesThroughTheRunAndTheLastIsServed) {
    const Scenery scenery = sceneryOf(kTwoHarbours);
    const ModuleRun out = runWith(scenery, meridian(49.95, 50.15, 0.01), 0);
    EXPECT_TRUE(out.run.lifecycle.empty());
    for (int s : out.run.served) EXPECT_EQ(s, 1);
    EXPECT_EQ(out.table.find("served"), std::string::npos);
    EXPECT_EQ(out.run.teardownLog.size(), 3u);
}

}  // namespace
}  // namespace zp

namespace zp {
namespace {

std::vector<std::string> loadRadiusFindings(const char* sceneryText, const char* pathCsv, double radiusNm) {
    const Scenery scenery = sceneryOf(sceneryText);
    const FlightPath path = parsePathCsv(pathCsv, "p.csv");
    Diagnostics found;
    checkLoadRadius(scenery, path, "p.csv", radiusNm, found);
    std::vector<std::string> lines;
    for (const Diagnostic& d : found) lines.push_back(d.str());
    return lines;
}

TEST(LoadRadiusCheck, WarnsWhereAnObjectInRangeIsNotServedAndWhy) {
    // A wide object 1 at 50.000 and a small object 2 about 1.8 nm north; the user starts at
    // object 1, goes north until object 2 is created, comes back, and leaves.
    const char* const scenery =
        "object wobj @snd\n  dist 1.0\n  num_ 1\n  arry \"50.000,-5=a.wav\"\nend\n"
        "object wobj @snd\n  dist 0.1\n  num_ 1\n  arry \"50.030,-5=b.wav\"\nend\n";
    const char* const path = "time_s,lat,lon,alt_ft\n0,50.000,-5,0\n1,50.015,-5,0\n2,50.005,-5,0\n3,49.950,-5,0\n";
    EXPECT_EQ(loadRadiusFindings(scenery, path, 1.0),
              (std::vector<std::string>{
                  "p.csv:3:1: warning: from 1.00 s to 1.00 s, object 1 (line 1) has a place in range but is not served: object 2, "
                  "created at 1.00 s, is served instead (the plug-in serves only the object created last) [unserved]",
                  "p.csv:4:1: warning: from 2.00 s to 2.00 s, object 1 (line 1) has a place in range but is not served: object 2 was "
                  "destroyed at 2.00 s and none created since (after any destruction the plug-in serves none) [unserved]"}));
}

TEST(LoadRadiusCheck, ARangeBeyondTheLoadRadiusAndAFlightWithNothingToSay) {
    const char* const wide = "object wobj @snd\n  dist 2.0\n  num_ 1\n  arry \"50.000,-5=a.wav\"\nend\n";
    const char* const path = "time_s,lat,lon,alt_ft\n0,50.040,-5,0\n1,50.025,-5,0\n2,50.010,-5,0\n3,50.000,-5,0\n";
    EXPECT_EQ(loadRadiusFindings(wide, path, 1.0),
              (std::vector<std::string>{"p.csv:3:1: warning: from 1.00 s to 1.00 s, object 1 (line 1) has a place in range but is "
                                        "not served: it is not created yet, its range reaches beyond the load radius [unserved]"}));
    // Two harbours far enough apart that each is served whenever it is in range, with one file.
    const char* const path2 = "time_s,lat,lon,alt_ft\n0,49.95,-5,0\n1,50.00,-5,0\n2,50.05,-5,0\n3,50.10,-5,0\n4,50.15,-5,0\n";
    const std::string oneFile = std::regex_replace(std::string(kTwoHarbours), std::regex("two\\.wav"), "one.wav");
    EXPECT_TRUE(loadRadiusFindings(oneFile.c_str(), path2, 2.0).empty());
    // Both at one spot: the first written is never served while the second exists.
    const char* const same =
        "object wobj @snd\n  dist 0.5\n  num_ 1\n  arry \"50.00,-5=one.wav\"\nend\n"
        "object wobj @snd\n  dist 0.5\n  num_ 1\n  arry \"50.00,-5=two.wav\"\nend\n";
    const std::vector<std::string> found = loadRadiusFindings(same, path2, 2.0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].substr(0, 60), "p.csv:3:1: warning: from 1.00 s to 1.00 s, object 1 (line 1)");
}

TEST(LoadRadiusCheck, WarnsOnceWhenAnObjectIsHeardWithTheSoundAnEarlierOneLoaded) {
    // North past both harbours: object 1 loads one.wav, object 2 is then heard with it. The
    // real module's run of the same pass is the reference for where that begins.
    const char* const path = "time_s,lat,lon,alt_ft\n0,49.95,-5,0\n1,50.00,-5,0\n2,50.05,-5,0\n3,50.10,-5,0\n4,50.101,-5,0\n5,50.15,-5,0\n";
    EXPECT_EQ(loadRadiusFindings(kTwoHarbours, path, 2.0),
              (std::vector<std::string>{"p.csv:5:1: warning: from 3.00 s, object 2 (line 6) is heard with one.wav, the sound object 1 "
                                        "(line 1) loaded at 1.00 s, not with its own two.wav: the plug-in loads one sound for the "
                                        "whole run and plays it for every object after [sound-carries-over]"}));
    const Scenery scenery = sceneryOf(kTwoHarbours);
    const RunResult run = runWith(scenery, parsePathCsv(path, "p.csv"), 2.0).run;
    ASSERT_EQ(run.placeSounds[1].size(), 1u);
    EXPECT_EQ(run.soundNames.at(run.placeSounds[1][0] - 1), "one.wav");
    EXPECT_EQ(run.inRange[3 * 2 + 1], 1);
    EXPECT_EQ(run.inRange[2 * 2 + 1], 0);
    // Going south instead, object 2 loads two.wav first and object 1 is heard with it.
    const char* const south = "time_s,lat,lon,alt_ft\n0,50.15,-5,0\n1,50.10,-5,0\n2,50.05,-5,0\n3,50.00,-5,0\n";
    const std::vector<std::string> back = loadRadiusFindings(kTwoHarbours, south, 2.0);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NE(back[0].find("object 1 (line 1) is heard with two.wav, the sound object 2 (line 6) loaded at 1.00 s"), std::string::npos)
        << back[0];
}

TEST(LoadRadius, TheSummaryTellsNeverInRangeFromInRangeButNotServed) {
    // Objects 1 and 2 at one spot, created together: the later one is served. Object 4 is
    // created in the step that brings the pass into their range, and is served from then on,
    // itself never in range: 1 and 2 are in range but never heard. Object 3 is never reached.
    const Scenery scenery = sceneryOf(
        "object wobj @snd\n  dist 0.5\n  num_ 1\n  arry \"50.00,-5=one.wav\"\nend\n"
        "object wobj @snd\n  dist 0.5\n  num_ 1\n  arry \"50.00,-5=two.wav\"\nend\n"
        "object wobj @snd\n  dist 0.5\n  num_ 1\n  arry \"51.00,-5=far.wav\"\nend\n"
        "object wobj @snd\n  dist 0.1\n  num_ 1\n  arry \"50.02,-5.03=near.wav\"\nend\n");
    const ModuleRun out = runWith(scenery, meridian(49.95, 50.05, 0.01), 2.0);
    const std::string summary = summaryOf(out.run, scenery);
    EXPECT_NE(summary.find("heard             place 1 (one.wav) never heard: in range, but its object was not the one served; "
                           "place 2 (two.wav) never heard: in range, but its object was not the one served; place 3 (far.wav) never heard: never in range; "
                           "place 4 (near.wav) never heard: never in range\n"),
              std::string::npos)
        << summary;
}

}  // namespace
}  // namespace zp
