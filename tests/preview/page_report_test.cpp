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

// No name can end the data block, open a comment or a script in it (the tokenizer's
// script-data states), or break a line: each such character is a \u escape, read back by
// JSON.parse as it was.
TEST(PageReport, NamesCannotBecomeMarkup) {
    const struct {
        std::string name;
        std::string written;
    } cases[] = {
        {"a</script><b>\"q\".scn", "\"a\\u003c/script\\u003e\\u003cb\\u003e\\\"q\\\".scn\""},
        {"<!--<script>.wav", "\"\\u003c!--\\u003cscript\\u003e.wav\""},
        {"rock & roll.wav", "\"rock \\u0026 roll.wav\""},
        {"C:\\sounds\\bell.wav", "\"C:\\\\sounds\\\\bell.wav\""},
        {"line\xe2\x80\xa8para\xe2\x80\xa9.wav", "\"line\\u2028para\\u2029.wav\""},
        {"tab\there.wav", "\"tab\\u0009here.wav\""},
    };
    for (const auto& c : cases) {
        PageReport r;
        r.scenery = c.name;
        const std::string page = pageWithReport(kPage, r);
        const size_t data = page.find("zp-data\">");
        ASSERT_NE(data, std::string::npos);
        const std::string block = page.substr(data + 9, page.find("</script>", data) - data - 9);
        EXPECT_EQ(block.find_first_of("<>&"), std::string::npos) << block;
        EXPECT_NE(block.find("\"scenery\":" + c.written), std::string::npos) << block;
    }
}

TEST(PageReport, NothingFromAPageWithoutTheDataBlock) {
    EXPECT_EQ(pageWithReport("<html>not the page</html>", PageReport{}), "");
}

}  // namespace
}  // namespace zp
