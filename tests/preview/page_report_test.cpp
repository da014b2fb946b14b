// The report put into zone-preview.html's data block: where it goes, what it holds, and
// names that must not end the block they stand in.
#include <gtest/gtest.h>

#include <string>

#include "page_report.h"

namespace zp {
namespace {

const std::string kPage = "<p>x</p><script type=\"application/json\" id=\"zp-data\">{\"engine\":\"AA\"}</script>";

TEST(PageReport, GoesFirstIntoTheDataBlockWithEveryFileInBase64) {
    PageReport r;
    r.scenery = "h.scn";
    r.sceneryText = "object";
    r.sounds = {{"sub/bell.wav", std::string("RI\0F", 4)}};
    r.path = "p.csv";
    r.pathBytes = "ab";
    r.loadRadiusNm = 1.5;
    const std::string page = pageWithReport(kPage, r);
    EXPECT_EQ(page,
              "<p>x</p><script type=\"application/json\" id=\"zp-data\">{\"report\":{\"scenery\":\"h.scn\",\"path\":\"p.csv\","
              "\"files\":{\"h.scn\":\"b2JqZWN0\",\"sub/bell.wav\":\"UkkARg==\",\"p.csv\":\"YWI=\"},\"loadRadiusNm\":1.5,"
              "\"speedKt\":0,\"track\":0,\"stepS\":1},\"engine\":\"AA\"}</script>");
}

TEST(PageReport, APassOrAHoverInsteadOfAPathFile) {
    PageReport r;
    r.scenery = "h.scn";
    r.kind = PageReport::Kind::Pass;
    r.from = {50, -5, 100};
    r.to = {51, -5, 0};
    r.speedKt = 90;
    std::string page = pageWithReport(kPage, r);
    EXPECT_NE(page.find("\"path\":\"\",\"files\":{\"h.scn\":\"\"}"), std::string::npos) << page;
    EXPECT_NE(page.find("\"pass\":{\"from\":[50,-5,100],\"to\":[51,-5,0]}"), std::string::npos) << page;
    r.kind = PageReport::Kind::Hover;
    r.durationS = 30;
    page = pageWithReport(kPage, r);
    EXPECT_NE(page.find("\"hover\":{\"at\":[50,-5,100],\"durationS\":30}"), std::string::npos) << page;
    EXPECT_EQ(page.find("\"pass\""), std::string::npos);
}

TEST(PageReport, NamesCannotEndTheScriptBlock) {
    PageReport r;
    r.scenery = "a</script><b>\"q\".scn";
    r.path = "p.csv";
    const std::string page = pageWithReport(kPage, r);
    EXPECT_EQ(page.find("</script><b>"), std::string::npos);
    EXPECT_NE(page.find("\"a<\\/script><b>\\\"q\\\".scn\""), std::string::npos) << page;
}

TEST(PageReport, NothingFromAPageWithoutTheDataBlock) {
    EXPECT_EQ(pageWithReport("<html>not the page</html>", PageReport{}), "");
}

}  // namespace
}  // namespace zp
