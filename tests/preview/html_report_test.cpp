// The report page's parts that the browser test does not reach: the sound's rate for long
// runs, and texts from the scenery that must not break out of the page's blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "html_report.h"
#include "module_run.h"

namespace zp {
namespace {

TEST(ReportSampleRate, TheWantedRateOrALowerOneThatFitsOrNone) {
    struct Case {
        double seconds;
        uint32_t wanted;
        double budget;
        uint32_t rate;
    };
    // As base64, ten minutes take 35.3 MB at 22050 Hz, 25.6 at 16000, 17.6 at 11025, 12.8 at 8000.
    const Case cases[] = {
        {60, 22050, 20e6, 22050},
        {600, 22050, 20e6, 11025},
        {600, 22050, 26e6, 16000},
        {600, 22050, 13e6, 8000},
        {600, 8000, 20e6, 8000},    // never above the rate asked for
        {600, 12000, 20e6, 12000},
        {600, 12000, 18e6, 11025},  // then the highest lower one that fits
        {3600, 22050, 20e6, 0},     // an hour does not fit even at 4000 Hz
        {3600, 22050, 40e6, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.wanted) + " Hz in " + std::to_string(c.budget));
        EXPECT_EQ(reportSampleRate(c.seconds, c.wanted, c.budget), c.rate);
    }
}

TEST(ReportPage, SceneryTextsCannotEndTheScriptBlockOrAddMarkup) {
    Scenery scenery;
    scenery.objects.resize(1);
    SceneryEntry entry;
    entry.soundName = "a</script><img src=x onerror=alert(1)>.wav";
    scenery.entries.push_back(entry);
    RunResult run;
    run.steps = 1;
    run.places = 1;
    run.time = {0};
    run.user.resize(1);
    run.distance = {12.5f};
    run.inRange = {0};
    run.standing = {0.25f};
    run.driver = {-1};
    run.served = {0};
    run.callEnd = {0};
    const std::string json = reportTableJson(run, scenery, MapProjection{}, "t</script>");
    EXPECT_EQ(json.find('<'), std::string::npos) << json;
    EXPECT_NE(json.find("\"sound\":\"a\\u003c/script\\u003e\\u003cimg src=x onerror=alert(1)\\u003e.wav\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"d\":[125]"), std::string::npos) << json;  // tenths of a foot

    ReportInput input;
    input.title = "<b>t</b>";
    input.summary = "place 1 (</pre><script>x</script>)";
    input.tableJson = json;
    input.plotSvg = "<?xml version=\"1.0\"?>\n<svg data-t0=\"0\">plot</svg>\n";
    input.mapSvg = "<svg>map</svg>";
    input.wav = std::string("RIFF\0\0\0\0WAVE", 12);
    std::FILE* file = std::tmpfile();
    ASSERT_TRUE(writeHtmlReport(file, run, input));
    const std::string page = contentsAndClose(file);
    // Two script blocks, the data's and the code's, and nothing else opens or closes one.
    size_t closers = 0;
    for (size_t at = page.find("</script>"); at != std::string::npos; at = page.find("</script>", at + 1)) ++closers;
    EXPECT_EQ(closers, 2u);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("&lt;/pre&gt;&lt;script&gt;"), std::string::npos);
    // The plot inline without its XML declaration, with the page's cursor; the sound in base64.
    EXPECT_EQ(page.find("<?xml"), std::string::npos);
    EXPECT_NE(page.find("<svg id=\"plot\" data-t0=\"0\">plot<line id=\"cursor\""), std::string::npos);
    EXPECT_NE(page.find("<svg id=\"map\">map<circle id=\"marker\""), std::string::npos);
    EXPECT_NE(page.find("src=\"data:audio/wav;base64,UklGRgAAAABXQVZF\""), std::string::npos);
}

}  // namespace
}  // namespace zp
