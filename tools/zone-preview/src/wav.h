// PCM WAV files: the reader behind LoadSound and the writer behind --wav.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace zp {

class WavError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // A sound in a form the reader does not take (24-bit PCM, IEEE float, AIFF, ...), with the
    // options of sox's output that make it one it does ("-b 16 -e signed-integer").
    WavError(const std::string& what, std::string soxOptions) : std::runtime_error(what), soxOptions_(std::move(soxOptions)) {}
    const std::string& soxOptions() const { return soxOptions_; }

private:
    std::string soxOptions_;  // empty when the file is no sound to convert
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
// Anything else is refused with a WavError naming the byte offset and, for a sound in
// another form, what it is.
WavSound parseWav(const uint8_t* data, size_t size);
WavSound readWavFile(const std::string& path);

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
