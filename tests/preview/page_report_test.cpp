// The report put into zone-preview.html's data block: where it goes, what it holds, and
// names that must not end the block they stand in.
#include <gtest/gtest.h>
#include <zlib.h>

#include <regex>
#include <string>

#include "page_report.h"

namespace zp {
namespace {

const std::string kPage = "<p>x</p><script type=\"application/json\" id=\"zp-data\">{\"engine\":\"AA\"}</script>";

std::string unbase64(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        bits = bits << 6 | static_cast<uint32_t>(digits.find(c));
        if ((count += 6) >= 8) out += static_cast<char>(bits >> (count -= 8) & 0xff);
    }
    return out;
}

// A gzip member's bytes, inflated; "(not gzip)" when zlib cannot read it as one.
std::string gunzipped(const std::string& member) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return "(not gzip)";
    std::string out(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
    z.avail_in = static_cast<uInt>(member.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return status == Z_STREAM_END && z.avail_in == 0 ? out : "(not gzip)";
}

TEST(PageReport, GoesFirstIntoTheDataBlockWithEveryFileGzippedInBase64) {
    PageReport r;
    r.scenery = "h.scn";
    r.sceneryText = "object";
    r.sounds = {{"sub/bell.wav", std::string("RI\0F", 4)}};
    r.path = "p.csv";
    r.pathBytes = std::string(3000, 'a');
    r.loadRadiusNm = 1.5;
    const std::string page = pageWithReport(kPage, r);
    const std::regex layout(
        "<p>x</p><script type=\"application/json\" id=\"zp-data\">\\{\"report\":\\{\"scenery\":\"h.scn\",\"path\":\"p.csv\","
        "\"files\":\\{\"h.scn\":\"([A-Za-z0-9+/=]+)\",\"sub/bell.wav\":\"([A-Za-z0-9+/=]+)\",\"p.csv\":\"([A-Za-z0-9+/=]+)\"\\},"
        "\"loadRadiusNm\":1.5,\"speedKt\":0,\"track\":0,\"stepS\":1\\},\"engine\":\"AA\"\\}</script>");
    std::smatch files;
    ASSERT_TRUE(std::regex_match(page, files, layout)) << page;
    const std::string wanted[] = {"object", std::string("RI\0F", 4), std::string(3000, 'a')};
    for (size_t i = 0; i < 3; ++i) {
        const std::string member = unbase64(files[i + 1].str());
        // RFC 1952: the magic 1f 8b, deflate (8), no flags, no time, best compression (2).
        ASSERT_GE(member.size(), 18u);
        EXPECT_EQ(member.substr(0, 9), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02", 9)) << i;
        EXPECT_EQ(gunzipped(member), wanted[i]) << i;
    }
    // 3000 bytes of one letter take a few dozen.
    EXPECT_LT(files[3].str().size(), 60u);
}

TEST(PageReport, LeavesTheExamplesOut) {
    const std::string page = "<p>x</p><script type=\"application/json\" id=\"zp-examples\">{\"harbour\":{}}</script>\n" + kPage;
    PageReport r;
    r.scenery = "h.scn";
    const std::string report = pageWithReport(page, r);
    EXPECT_EQ(report.find("zp-examples"), std::string::npos) << report;
    EXPECT_EQ(report.find("harbour"), std::string::npos) << report;
    EXPECT_EQ(report.substr(0, 9), "<p>x</p>\n");
    EXPECT_NE(report.find("id=\"zp-data\">{\"report\":{\"scenery\":\"h.scn\""), std::string::npos) << report;
    EXPECT_EQ(pageWithReport("<script type=\"application/json\" id=\"zp-examples\">{" + kPage, r), "");
}

TEST(PageReport, APassOrAHoverInsteadOfAPathFile) {
    PageReport r;
    r.scenery = "h.scn";
    r.kind = PageReport::Kind::Pass;
    r.from = {50, -5, 100};
    r.to = {51, -5, 0};
    r.speedKt = 90;
    std::string page = pageWithReport(kPage, r);
    // An empty file is still a gzip member: its header, an empty block and its trailer.
    EXPECT_NE(page.find("\"path\":\"\",\"files\":{\"h.scn\":\"H4sIAAAAAAACAwMAAAAAAAAAAAA=\"}"), std::string::npos) << page;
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
