// PCM WAV files: the reader behind LoadSound and the writer behind --wav.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zp {

// Why a sound was not read; an empty message when it was.
struct WavProblem {
    std::string message;
    // For a sound in a form the reader does not take (24-bit PCM, IEEE float, AIFF, ...), the
    // options of sox's output that make it one it does ("-b 16 -e signed-integer"); empty
    // when the file is no sound to convert.
    std::string soxOptions;
};

struct WavSound {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;       // 1 or 2
    uint16_t bitsPerSample = 0;  // as stored in the file: 8 or 16
    // Interleaved frames, widened to 16 bits (8-bit samples are unsigned around 128).
    std::vector<int16_t> samples;

    size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Reads a RIFF/WAVE image: chunks in any order (unknown ones skipped, odd sizes padded),
// exactly one "fmt " before the "data" that it describes, PCM (format tag 1, or
// WAVE_FORMAT_EXTENSIBLE with the PCM subformat) with 8 or 16 bits, mono or stereo.
// Anything else is refused: an empty sound, and the problem names the byte offset and, for a
// sound in another form, what it is.
WavSound parseWav(const uint8_t* data, size_t size, WavProblem& problem);
WavSound readWavFile(const std::string& path, WavProblem& problem);
// The same, with only the problem's message.
WavSound parseWav(const uint8_t* data, size_t size, std::string& error);
WavSound readWavFile(const std::string& path, std::string& error);

// The 44-byte canonical header followed by 16-bit little-endian samples.
std::vector<uint8_t> encodeWav16(uint32_t sampleRate, uint16_t channels, const std::vector<int16_t>& samples);

// Streams 16-bit PCM into an open file and fixes the header's sizes at the end.
class WavWriter {
public:
    WavWriter(std::FILE* file, uint32_t sampleRate, uint16_t channels);
    void write(const int16_t* samples, size_t count);
    // Writes the final sizes into the header; false when the file could not be written.
    bool finish();

private:
    std::FILE* file_;
    uint32_t sampleRate_;
    uint16_t channels_;
    uint64_t dataBytes_ = 0;
    bool ok_ = true;
};

}  // namespace zp
