// Paths from NMEA 0183 logs: the fixture as a receiver writes it (CRLF, every sentence of each
// second, a start without a fix, midnight, a damaged sentence and a last one cut short), the
// figures of its positions worked from ddmm.mmmm by hand, and each fault's words.
#include "path_nmea.h"

#include <gtest/gtest.h>

#include "flight_path.h"
#include "geo.h"
#include "path_steps.h"

namespace zp {
namespace {

// The receiver gives its altitudes in metres.
void expectMetreSteps(const FlightPath& p, std::vector<Step> want) {
    for (Step& s : want) s.altFt /= 0.3048;
    expectSteps(p, want);
}

// "$BODY*hh", the checksum the XOR of the body's characters.
std::string sentence(const std::string& body) {
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    return "$" + body + "*" + hex + "\r\n";
}

// 5002.10000 N is 50 deg 2.1 min, 50.035; each second 0.009 min further south. 00500.03000 W
// is -(5 + 0.03 / 60), -5.0005. The fix of 00:00:02 comes from its GGA alone (its RMC is
// damaged), that of 00:00:04 too (its RMC is cut short); the date turns at 00:00:00.
TEST(PathNmea, ReadsAReceiversLogOverMidnight) {
    const FlightPath p = readPath(ZP_FIXTURES "/ferry-log.nmea");
    const std::string f = ZP_FIXTURES "/ferry-log.nmea";
    EXPECT_EQ(listing(p),
              (std::vector<std::string>{
                  f + ":2:18: warning: 2 sentences (RMC status V, GGA quality 0) give no fix, from this one on; they are left out [no-fix]",
                  f + ":39:68: warning: the GNRMC sentence's checksum *6E is not that of its characters (*6F): it was damaged; it is "
                      "left out [bad-sentence]",
                  f + ":48:26: warning: the GNRMC sentence is cut short: it does not end in its checksum ('*' and two hex digits); "
                      "it is left out [bad-sentence]"}));
    expectMetreSteps(p, {{0, 50.035, -5.0005, 30.5, 7},
                    {1, 50.03485, -5.0005, 30.5, 13},
                    {2, 50.0347, -5.0005, 30.6, 17},
                    {3, 50.03455, -5.0005, 30.6, 21},
                    {4, 50.0344, -5.0005, 30.7, 25},
                    {5, 50.03425, -5.0005, 30.7, 29},
                    {6, 50.0341, -5.0005, 30.8, 35},
                    {7, 50.03395, -5.0005, 30.8, 41},
                    {8, 50.0338, -5.0005, 30.9, 43},
                    {9, 50.03365, -5.0005, 30.9, 47}});
    EXPECT_EQ(p.startUtc, "2024-12-31T23:59:55Z");
    EXPECT_STREQ(p.pointName, "fix");
}

// The sentences every description of NMEA quotes, with their checksums as published: 48 deg
// 07.038 min N, 11 deg 31.000 min E, 545.4 m above mean sea level, 23 March 1994 12:35:19.
TEST(PathNmea, JoinsTheRmcAndGgaOfOneTime) {
    const FlightPath p = parsePathNmea(
        "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n",
        "classic.nmea", {});
    EXPECT_TRUE(p.diagnostics.empty()) << listing(p)[0];
    expectMetreSteps(p, {{0, 48.1173, 11 + 31.0 / 60, 545.4, 1}});
    EXPECT_EQ(p.startUtc, "1994-03-23T12:35:19Z");
}

// South and west, below sea level, any talker, fractions of a second; midnight without a date
// counted on, and a fix that goes back named with its day.
TEST(PathNmea, CountsMidnightOnWithoutADate) {
    const FlightPath p = parsePathNmea(sentence("GLGGA,235959,3345.500,S,07030.250,W,2,08,0.9,-5.0,M,46.9,M,,") +
                                           sentence("GAGGA,000001.5,3345.600,S,07030.250,W,1,08,0.9,-4.5,M,46.9,M,,") +
                                           sentence("BDGGA,000001.25,3345.700,S,07030.250,W,1,08,0.9,-4.5,M,46.9,M,,"),
                                       "s.nmea", {});
    EXPECT_EQ(listing(p),
              (std::vector<std::string>{
                  "s.nmea:1:1: note: no RMC sentence gives the day; the times are counted from the first fix all the same [no-date]",
                  "s.nmea:3:8: warning: time 00:00:01.25 on day 2 does not come after the fix at line 2 (00:00:01.5 on day 2); the fix "
                  "is left out [point-left-out]"}));
    expectMetreSteps(p, {{0, -(33 + 45.5 / 60), -(70 + 30.25 / 60), -5.0, 1}, {2.5, -(33 + 45.6 / 60), -(70 + 30.25 / 60), -4.5, 2}});
    EXPECT_EQ(p.startUtc, "");
    // A date that does not turn at midnight: the next day all the same.
    const FlightPath stale = parsePathNmea(sentence("GPRMC,235959,A,4807.038,N,01131.000,E,0.0,0.0,311224,,,A") +
                                               sentence("GPRMC,000000,A,4807.038,N,01131.001,E,0.0,0.0,311224,,,A"),
                                           "d.nmea", {});
    ASSERT_EQ(stale.steps.size(), 2u);
    EXPECT_DOUBLE_EQ(stale.steps[1].timeS, 1);
    EXPECT_EQ(stale.startUtc, "2024-12-31T23:59:59Z");
    EXPECT_EQ(listing(stale),
              (std::vector<std::string>{"d.nmea:1:1: warning: 2 fixes of 2 have no altitude (no GGA sentence gives one), from this one "
                                        "on; they are taken at 0 ft [no-elevation]"}));
}

TEST(PathNmea, TimesTheFixesBySpeedAndReadsASentenceAfterOneCutShort) {
    const FlightPath p = parsePathNmea("$GPGGA,1235" + sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
                                           sentence("GPGGA,123520,4808.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
                                       "v.nmea", {60, 0});
    EXPECT_EQ(listing(p),
              (std::vector<std::string>{
                  "v.nmea:1:1: note: no RMC sentence gives the day; the times are counted from the first fix all the same [no-date]",
                  "v.nmea:1:1: warning: the fixes' own times are not used: --speed 60.0 kt times them by their ground distance "
                  "[times-not-used]",
                  "v.nmea:1:12: warning: the GPGGA sentence is cut short: it does not end in its checksum ('*' and two hex digits); "
                  "it is left out [bad-sentence]"}));
    ASSERT_EQ(p.steps.size(), 2u);
    const double feet = groundDistanceFt({48.1173, 11 + 31.0 / 60, 0}, {48 + 8.038 / 60, 11 + 31.0 / 60, 0});
    EXPECT_NEAR(p.steps[1].timeS, feet / (60 * 1852 / 0.3048 / 3600), 1e-9);
}

struct BadNmea {
    std::string text;
    std::vector<std::string> listing;
};

TEST(PathNmea, NamesEachFaultWithItsLineAndColumn) {
    const std::string fix = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
    const auto with = [&](std::string from, std::string to) {
        return sentence(fix.substr(0, fix.find(from)) + to + fix.substr(fix.find(from) + from.size()));
    };
    const BadNmea cases[] = {
        {with("123519", "12351"), {"n:1:8: error: bad time '12351': hhmmss or hhmmss.ss, UTC"}},
        {with("123519", "126019"), {"n:1:8: error: bad time '126019': hhmmss or hhmmss.ss, UTC"}},
        {with("4807.038", "4807.0x8"), {"n:1:15: error: bad latitude '4807.0x8,N': ddmm.mmmm and N or S"}},
        {with("4807.038", "4867.038"), {"n:1:15: error: bad latitude '4867.038,N': ddmm.mmmm and N or S"}},
        {with("4807.038,N", "4807.038,X"), {"n:1:15: error: bad latitude '4807.038,X': ddmm.mmmm and N or S"}},
        {with("4807.038,N", ",N"), {"n:1:15: error: bad latitude ',N': ddmm.mmmm and N or S"}},
        {with("01131.000", "18100.000"), {"n:1:26: error: longitude is outside -180..180"}},
        {with("01131.000,E", "01131.000,N"), {"n:1:26: error: bad longitude '01131.000,N': dddmm.mmmm and E or W"}},
        {with(",1,08", ",X,08"), {"n:1:38: error: bad fix quality 'X': a digit, 0 for no fix"}},
        {with("545.4,M", "545.4,F"), {"n:1:47: error: bad altitude '545.4,F': metres, then M"}},
        {sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08"),
         {"n:1:1: error: a GGA sentence has at least 10 fields, to the altitude's unit; this one has 7"}},
        {sentence("GPRMC,123519,A,4807.038,N"), {"n:1:1: error: an RMC sentence has at least 9 fields, to the date; this one has 4"}},
        {sentence("GPRMC,123519,X,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"),
         {"n:1:15: error: bad status 'X': A (a fix) or V (none)"}},
        {sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,310299,003.1,W"), {"n:1:52: error: bad date '310299': ddmmyy"}},
        {sentence("GPGSV,1,1,01,05,28,247,38"), {"n:1:1: error: no RMC or GGA sentence (fix) in the file"}},
        {sentence("GPGGA,123519,,,,,0,00,99.9,,,,,,") + "\r\n",
         {"n:1:19: warning: 1 sentence (RMC status V, GGA quality 0) gives no fix; it is left out [no-fix]",
          "n:2:1: error: no RMC or GGA sentence in the file gives a fix"}},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4X\r\n",
         {"n:1:1: error: no RMC or GGA sentence (fix) in the file",
          "n:1:66: warning: the GPGGA sentence is cut short: it does not end in its checksum ('*' and two hex digits); it is left out "
          "[bad-sentence]"}},
    };
    for (const BadNmea& c : cases) {
        const FlightPath p = parsePathNmea(c.text, "n", {});
        EXPECT_EQ(listing(p), c.listing) << c.text;
        EXPECT_TRUE(p.steps.empty() || c.listing.empty()) << c.text;
    }
}

}  // namespace
}  // namespace zp
