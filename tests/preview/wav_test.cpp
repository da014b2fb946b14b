// The WAV reader and writer: round trips, the layouts a reader must take, and the malformed
// files it must refuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "wav.h"

namespace zp {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits, low byte first, as RIFF stores its numbers. The casts drop anything
// higher, so callers must pass a value that fits: 0xFFFE becomes FE FF.
void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, so all four bytes come out in little-endian order: 44100 (0xAC44)
// becomes 44 AC 00 00.
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// The size field counts the body alone, without the padding byte that keeps the next chunk on an
// even offset. A body of 5 bytes says 5 but takes 14: 8 of header, 5 of body, 1 of padding. The
// name must have at least four characters.
Bytes chunk(const char* name, const Bytes& body, bool pad = true) {
    Bytes b(name, name + 4);
    put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (pad && body.size() % 2) b.push_back(0);
    return b;
}
// Builds the 16-byte body of a format chunk. Block align and byte rate are derived from the other
// fields, and the two deltas spoil one of them each without touching the other: fmt(1, 2, 8000,
// 16, 1) writes an align of 5 where 4 is right, while the byte rate stays 32000.
Bytes fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int alignDelta = 0, int rateDelta = 0) {
    Bytes b;
    const uint32_t align = channels * bits / 8u;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * align + static_cast<uint32_t>(rateDelta));
    put16(b, static_cast<uint16_t>(static_cast<int>(align) + alignDelta));
    put16(b, bits);
    return b;
}
// The RIFF size leaves out its own 8-byte header, and sizeDelta makes it lie while the bytes stay
// whole. A 24-byte format chunk and a 12-byte data chunk give 4 + 24 + 12 = 40 in a file of 48;
// with a delta of 10 the field says 50, which the reader reports as 58 bytes.
Bytes riff(const std::vector<Bytes>& chunks, int sizeDelta = 0) {
    Bytes body{'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b{'R', 'I', 'F', 'F'};
    put32(b, static_cast<uint32_t>(static_cast<int>(body.size()) + sizeDelta));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}
// WAVE_FORMAT_EXTENSIBLE: the plain fields, cbSize 22, valid bits, channel mask and the
// subformat GUID, whose first two bytes are the old format tag.
Bytes extensible(uint16_t subformat, uint16_t channels, uint16_t bits, uint16_t validBits) {
    Bytes b = fmt(0xFFFE, channels, 8000, bits);
    put16(b, 22);
    put16(b, validBits);
    // The mask names one speaker for each channel: 4 is front centre for mono, 3 is front left (1)
    // plus front right (2) for stereo.
    put32(b, channels == 1 ? 4 : 3);
    put16(b, subformat);
    // The last 14 bytes of the 16-byte GUID. With the valid bits (2) and the mask (4) they
    // complete the 22 bytes announced above.
    const Bytes rest{0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}
// A sound the reader accepts; a refusal fails the test with its reason.
WavSound parse(const Bytes& b) {
    // EXPECT rather than ASSERT below, because a fatal assertion cannot be used in a function that
    // returns a value. After a refusal the caller therefore goes on with whatever sound came back.
    std::string error;
    WavSound s = parseWav(b.data(), b.size(), error);
    EXPECT_EQ(error, "");
    return s;
}

TEST(WavReader, RoundTripsWhatTheWriterEncodes) {
    // Both ends of the 16-bit range and values around zero. The count is even so that the same
    // list makes whole frames either way: 8 mono or 4 stereo.
    const std::vector<int16_t> samples{0, 1, -1, 32767, -32768, 1234, -4321, 7};
    for (uint16_t channels : {1, 2}) {
        const Bytes image = encodeWav16(44100, channels, samples);
        // The 44 bytes are 12 for the RIFF header with its form, 24 for the format chunk and 8 for
        // the data chunk's header; 16 bytes of samples follow here.
        EXPECT_EQ(image.size(), 44u + 2 * samples.size());
        const WavSound s = parse(image);
        EXPECT_EQ(s.sampleRate, 44100u);
        EXPECT_EQ(s.channels, channels);
        EXPECT_EQ(s.bitsPerSample, 16);
        EXPECT_EQ(s.samples, samples);
        EXPECT_EQ(s.frames(), samples.size() / channels);
    }
}

// Sound written in pieces must give the same bytes as the whole encoded at once, sizes in the
// header included.
TEST(WavWriter, StreamsAndFixesTheSizesAtTheEnd) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    WavWriter writer(f, 22050, 1);
    std::vector<int16_t> all;
    for (int part = 0; part < 3; ++part) {
        std::vector<int16_t> piece(5000);
        // Each part starts 1000 higher, so a part lost, repeated or out of place changes the
        // result. The values pass 32767 and wrap: the last one, 34993 + 2000 = 36993, is stored as
        // -28543.
        for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<int16_t>(i * 7 + static_cast<size_t>(part) * 1000);
        writer.write(piece.data(), piece.size());
        all.insert(all.end(), piece.begin(), piece.end());
    }
    // Must come before the file is read back, since the sizes in the header are not settled until
    // then.
    ASSERT_TRUE(writer.finish());
    // Besides going back to the start, this is the repositioning C requires between writing to a
    // stream and reading from it.
    std::rewind(f);
    Bytes image;
    // An int, not a char, so that a byte of 0xFF stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) image.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    EXPECT_EQ(image, encodeWav16(22050, 1, all));
    EXPECT_EQ(parse(image).samples, all);
}

TEST(WavReader, TakesChunksInAnyOrderAndEightBitSamples) {
    // A LIST chunk of odd size (padded) before fmt, an unknown chunk between fmt and data, one
    // after data; 8-bit unsigned stereo.
    const Bytes data8{0, 128, 255, 64, 192, 128};
    // If the reader did not skip the padding after the 5-byte LIST body, it would look for the
    // format chunk one byte early.
    const Bytes image = riff({chunk("LIST", Bytes{'I', 'N', 'F', 'O', 'x'}), chunk("fmt ", fmt(1, 2, 11025, 8)),
                              chunk("fact", Bytes{1, 2, 3, 4}), chunk("data", data8), chunk("cue ", Bytes(3, 9))});
    const WavSound s = parse(image);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.sampleRate, 11025u);
    EXPECT_EQ(s.bitsPerSample, 8);
    // Unsigned 8-bit samples have their middle at 128, so each becomes (value - 128) * 256: 0
    // gives -32768, 64 gives -16384 and 255 gives 32512, not 32767.
    EXPECT_EQ(s.samples, (std::vector<int16_t>{-32768, 0, 32512, -16384, 16384, 0}));
    EXPECT_EQ(s.frames(), 3u);
    // A format chunk longer than 16 bytes (with a cbSize field) is fine too.
    Bytes longFmt = fmt(1, 1, 8000, 16);
    // An empty extension, which makes the body 18 bytes.
    put16(longFmt, 0);
    EXPECT_EQ(parse(riff({chunk("fmt ", longFmt), chunk("data", Bytes{1, 0})})).samples, std::vector<int16_t>{1});
    // PCM inside WAVE_FORMAT_EXTENSIBLE, as many editors write it, 16-bit stereo and 8-bit mono.
    const WavSound ext = parse(riff({chunk("fmt ", extensible(1, 2, 16, 16)), chunk("data", Bytes{1, 0, 0xFF, 0xFF, 2, 0, 3, 0})}));
    EXPECT_EQ(ext.channels, 2);
    EXPECT_EQ(ext.samples, (std::vector<int16_t>{1, -1, 2, 3}));
    EXPECT_EQ(parse(riff({chunk("fmt ", extensible(1, 1, 8, 8)), chunk("data", Bytes{255, 0})})).samples,
              (std::vector<int16_t>{32512, -32768}));
}

// A sound in a form the reader does not take says what it is and how sox makes it one it does.
TEST(WavReader, NamesASoundInAnotherFormAndTheConversion) {
    // The options are empty where no conversion would help: a damaged file, or one that is no
    // sound.
    struct Case {
        const char* what;
        Bytes image;
        const char* sox;
    };
    const Case cases[] = {
        {"24-bit", riff({chunk("fmt ", fmt(1, 1, 8000, 24)), chunk("data", Bytes(6, 0))}), "-b 16 -e signed-integer"},
        {"float", riff({chunk("fmt ", fmt(3, 1, 8000, 32)), chunk("data", Bytes(4, 0))}), "-b 16 -e signed-integer"},
        {"six channels", riff({chunk("fmt ", fmt(1, 6, 8000, 16)), chunk("data", Bytes(12, 0))}), "-b 16 -e signed-integer -c 2"},
        {"AIFF", Bytes{'F', 'O', 'R', 'M', 4, 0, 0, 0, 'A', 'I', 'F', 'F'}, "-b 16 -e signed-integer"},
        {"damaged", riff({chunk("fmt ", fmt(1, 1, 8000, 16)), chunk("data", {})}), ""},
        {"no sound at all", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, ""},
    };
    for (const Case& c : cases) {
        // A fresh problem for each case, so that options from the one before cannot satisfy the
        // check.
        WavProblem problem;
        const WavSound s = parseWav(c.image.data(), c.image.size(), problem);
        EXPECT_TRUE(s.samples.empty() && !problem.message.empty()) << c.what << ": accepted";
        EXPECT_EQ(problem.soxOptions, c.sox) << c.what;
    }
}

// The message is the full expected text. The byte it names is an offset from the start of the
// file.
struct BadWav {
    const char* what;
    Bytes image;
    const char* message;
};

class WavRefused : public testing::TestWithParam<BadWav> {};

// The comparison is exact, so a change to the reader's wording or to a reported offset must be
// made in the table too. A refusal must also leave no samples behind.
TEST_P(WavRefused, WithTheFaultAndWhereItIs) {
    const BadWav& c = GetParam();
    std::string error;
    const WavSound s = parseWav(c.image.data(), c.image.size(), error);
    EXPECT_EQ(error, c.message) << c.what;
    EXPECT_TRUE(s.samples.empty()) << c.what;
}

const Bytes kData16{1, 0, 2, 0};
const Bytes kFmt16 = fmt(1, 1, 8000, 16);

// With the format chunk first, its header is at byte 12 and its fields follow at 20 (tag), 22
// (channels), 24 (rate), 28 (byte rate), 32 (align) and 34 (bits); a 16-byte body puts the next
// chunk at 36. The extensible form has its extension size at 36, valid bits at 38 and subformat at
// 44. Wrong fields are reported at their own offset, a missing chunk at byte 12.
INSTANTIATE_TEST_SUITE_P(
    Table, WavRefused,
    testing::Values(
        BadWav{"empty file", {}, "byte 0: too short for a RIFF header (0 bytes)"},
        BadWav{"not RIFF", Bytes{'J', 'U', 'N', 'K', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "byte 0: not a RIFF file"},
        BadWav{"big-endian RIFF", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
               "byte 0: a big-endian RIFF (RIFX) file, which the preview does not read; it reads 8- and 16-bit PCM, mono or stereo"},
        BadWav{"AIFF", Bytes{'F', 'O', 'R', 'M', 4, 0, 0, 0, 'A', 'I', 'F', 'C'},
               "byte 0: an AIFF file, which the preview does not read; it reads 8- and 16-bit PCM, mono or stereo"},
        BadWav{"RIFF but not WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '},
               "byte 8: a RIFF file but not WAVE (form 'AVI ')"},
        BadWav{"RIFF size beyond the file", riff({chunk("fmt ", kFmt16), chunk("data", kData16)}, 10),
               "byte 4: the RIFF size says 58 bytes, the file has 48"},
        BadWav{"chunk beyond the RIFF data", riff({chunk("fmt ", kFmt16), chunk("data", Bytes{1, 0, 2, 0, 3, 0})}, -2),
               "byte 36: chunk 'data' of 6 bytes runs past the end of the RIFF data"},
        BadWav{"cut chunk header", riff({chunk("fmt ", kFmt16), chunk("data", kData16), Bytes{'x', 'y'}}),
               "byte 48: a chunk header is cut off by the end of the RIFF data"},
        BadWav{"no fmt", riff({chunk("LIST", Bytes{1, 2})}), "byte 12: no 'fmt ' chunk"},
        BadWav{"no data", riff({chunk("fmt ", kFmt16)}), "byte 12: no 'data' chunk"},
        BadWav{"data before fmt", riff({chunk("data", kData16), chunk("fmt ", kFmt16)}),
               "byte 12: the 'data' chunk comes before any 'fmt ' chunk"},
        BadWav{"short fmt", riff({chunk("fmt ", Bytes(14, 0)), chunk("data", kData16)}),
               "byte 12: the 'fmt ' chunk has 14 bytes, at least 16 are needed"},
        BadWav{"two fmt", riff({chunk("fmt ", kFmt16), chunk("fmt ", kFmt16), chunk("data", kData16)}), "byte 36: a second 'fmt ' chunk"},
        BadWav{"two data", riff({chunk("fmt ", kFmt16), chunk("data", kData16), chunk("data", kData16)}), "byte 48: a second 'data' chunk"},
        BadWav{"float samples", riff({chunk("fmt ", fmt(3, 1, 8000, 32)), chunk("data", Bytes(4, 0))}),
               "byte 20: IEEE float samples (format tag 3), which the preview does not read; it reads 8- and 16-bit PCM, mono or stereo"},
        BadWav{"mu-law samples", riff({chunk("fmt ", fmt(7, 1, 8000, 8)), chunk("data", Bytes(4, 0))}),
               "byte 20: mu-law samples (format tag 7), which the preview does not read; it reads 8- and 16-bit PCM, mono or stereo"},
        BadWav{"extensible without its extension", riff({chunk("fmt ", fmt(0xFFFE, 1, 8000, 16)), chunk("data", kData16)}),
               "byte 36: WAVE_FORMAT_EXTENSIBLE without its 22-byte extension"},
        BadWav{"extensible float", riff({chunk("fmt ", extensible(3, 1, 32, 32)), chunk("data", Bytes(4, 0))}),
               "byte 44: WAVE_FORMAT_EXTENSIBLE with IEEE float samples, which the preview does not read; it reads 8- and 16-bit "
               "PCM, mono or stereo"},
        BadWav{"extensible 24-bit", riff({chunk("fmt ", extensible(1, 1, 24, 24)), chunk("data", Bytes(6, 0))}),
               "byte 34: WAVE_FORMAT_EXTENSIBLE with 24-bit PCM, which the preview does not read; it reads 8- and 16-bit PCM, mono "
               "or stereo"},
        BadWav{"extensible 20 bits in 24", riff({chunk("fmt ", extensible(1, 1, 24, 20)), chunk("data", Bytes(6, 0))}),
               "byte 38: WAVE_FORMAT_EXTENSIBLE with 20-bit PCM in 24-bit samples, which the preview does not read; it reads 8- and "
               "16-bit PCM, mono or stereo"},
        BadWav{"three channels", riff({chunk("fmt ", fmt(1, 3, 8000, 16)), chunk("data", Bytes(6, 0))}),
               "byte 22: 3 channels, which the preview does not read; it reads 8- and 16-bit PCM, mono or stereo"},
        BadWav{"no channels", riff({chunk("fmt ", fmt(1, 0, 8000, 16)), chunk("data", kData16)}), "byte 22: 0 channels"},
        BadWav{"24-bit samples", riff({chunk("fmt ", fmt(1, 1, 8000, 24)), chunk("data", Bytes(6, 0))}),
               "byte 34: 24-bit PCM, which the preview does not read; it reads 8- and 16-bit PCM, mono or stereo"},
        BadWav{"sample rate 0", riff({chunk("fmt ", fmt(1, 1, 0, 16)), chunk("data", kData16)}), "byte 24: sample rate 0 Hz is out of range"},
        BadWav{"wrong block align", riff({chunk("fmt ", fmt(1, 2, 8000, 16, 1)), chunk("data", Bytes(8, 0))}),
               "byte 32: block align 5 does not match 4"},
        BadWav{"wrong byte rate", riff({chunk("fmt ", fmt(1, 1, 8000, 16, 0, 2)), chunk("data", kData16)}),
               "byte 28: byte rate 16002 does not match 16000"},
        BadWav{"data not whole frames", riff({chunk("fmt ", fmt(1, 2, 8000, 16)), chunk("data", Bytes(6, 0))}),
               "byte 36: the 'data' chunk holds 6 bytes, not a whole number of 4-byte frames"},
        BadWav{"empty data", riff({chunk("fmt ", kFmt16), chunk("data", {})}), "byte 36: the 'data' chunk is empty"}));

// Damaged files are read or refused with a reason, never read past their end.
TEST(WavReader, DamagedFilesAreReadOrRefused) {
    // Starts from a file the reader takes, with padding and chunks to skip, so that damage can
    // land in structure as well as in samples.
    const Bytes good = riff({chunk("LIST", Bytes{'I', 'N', 'F', 'O', 'x'}), chunk("fmt ", fmt(1, 2, 8000, 16)),
                             chunk("data", Bytes(64, 3)), chunk("cue ", Bytes(6, 1))});
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced and the
    // counts at the end do not vary.
    std::mt19937 random(7);
    int refused = 0;
    for (int i = 0; i < 20000; ++i) {
        Bytes image = good;
        for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
            const size_t at = random() % image.size();
            switch (random() % 3) {
            case 0: image[at] = static_cast<uint8_t>(random()); break;
            // The new length is below the current one, so this removes at least one byte, and may
            // remove them all.
            case 1: image.resize(at); break;  // cut short
            default: image[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
            }
            // Leaves the loop of edits, as the next one would take a remainder by a size of zero.
            // The empty image is still given to the reader.
            if (image.empty()) break;
        }
        // A copy of exactly the image's size, so that any read past it is caught by a sanitizer.
        std::vector<uint8_t> exact(image.begin(), image.end());
        std::string error;
        const WavSound s = parseWav(exact.data(), exact.size(), error);
        if (!error.empty()) {
            ASSERT_TRUE(s.samples.empty());
            ++refused;
            continue;
        }
        // Damage to sample bytes or skipped chunks can go unnoticed, so an accepted file need not
        // equal the good one, only be consistent. The channels are checked first because the next
        // line divides by them.
        ASSERT_TRUE(s.channels == 1 || s.channels == 2);
        ASSERT_EQ(s.samples.size() % s.channels, 0u);
        ASSERT_FALSE(s.samples.empty());
    }
    // The two bounds show that both outcomes were exercised: plenty of images refused, and at
    // least one accepted.
    EXPECT_GT(refused, 1000);
    EXPECT_LT(refused, 20000);
}

TEST(WavReader, FileThatDoesNotExist) {
    std::string error;
    EXPECT_TRUE(readWavFile("/nonexistent/dir/x.wav", error).samples.empty());
    // The text in parentheses is the system's own wording for a missing path, so this check
    // depends on the platform.
    EXPECT_EQ(error, "cannot be opened (No such file or directory)");
}

}  // namespace
}  // namespace zp
