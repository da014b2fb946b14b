#include "wav.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace zp {

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void put16(uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); }
void put32(uint8_t* p, uint32_t v) { put16(p, v & 0xFFFF); put16(p + 2, v >> 16); }

WavSound fail(WavProblem& problem, size_t offset, const std::string& what) {
    problem = WavProblem{"byte " + std::to_string(offset) + ": " + what, {}};
    return {};
}

// A sound that is whole but in a form this reader does not take.
WavSound unsupported(WavProblem& problem, size_t offset, const std::string& what, bool channels = false) {
    problem = WavProblem{"byte " + std::to_string(offset) + ": " + what + ", which the preview does not read; it reads 8- and 16-bit PCM, "
                         "mono or stereo",
                         channels ? "-b 16 -e signed-integer -c 2" : "-b 16 -e signed-integer"};
    return {};
}

// The same as a false answer, for the steps of the reading.
bool failed(WavProblem& problem, size_t offset, const std::string& what) {
    fail(problem, offset, what);
    return false;
}
bool notTaken(WavProblem& problem, size_t offset, const std::string& what, bool channels = false) {
    unsupported(problem, offset, what, channels);
    return false;
}

// The name of a format tag that is not PCM.
std::string formatName(uint16_t tag) {
    switch (tag) {
        case 2: return "Microsoft ADPCM";
        case 3: return "IEEE float";
        case 6: return "A-law";
        case 7: return "mu-law";
        case 0x11: return "IMA ADPCM";
        case 0x55: return "MP3";
        default: return "format tag " + std::to_string(tag);
    }
}

// What a file that is no RIFF/WAVE file is, when its first bytes tell.
std::string otherContainer(const uint8_t* data, size_t size) {
    const auto starts = [&](const char* magic, size_t at = 0) {
        const size_t n = std::strlen(magic);
        return size >= at + n && std::memcmp(data + at, magic, n) == 0;
    };
    if (starts("FORM") && (starts("AIFF", 8) || starts("AIFC", 8))) return "an AIFF file";
    if (starts("OggS")) return "an Ogg file (Vorbis or Opus)";
    if (starts("fLaC")) return "a FLAC file";
    if (starts("ID3") || (size >= 2 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0)) return "an MP3 file";
    if (starts("RIFX")) return "a big-endian RIFF (RIFX) file";
    if (starts("RF64")) return "an RF64 file";
    if (starts(".snd")) return "a Sun/NeXT audio file";
    return {};
}

std::string chunkName(const uint8_t* p) {
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(p[i]);
        name += (c >= 32 && c < 127) ? c : '?';
    }
    return name;
}

void makeHeader(uint8_t* h, uint32_t sampleRate, uint16_t channels, uint32_t dataBytes) {
    const uint32_t blockAlign = channels * 2u;
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes + (dataBytes & 1));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, channels);
    put32(h + 24, sampleRate);
    put32(h + 28, sampleRate * blockAlign);
    put16(h + 32, blockAlign);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

// The 'fmt ' chunk's body f (at byte body of the file, size bytes) into the sound's form;
// false with the problem set when it is no form the reader takes.
bool readFormat(const uint8_t* f, size_t body, uint64_t size, WavSound& sound, WavProblem& problem) {
    static const uint8_t kPcmSubformat[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    const uint16_t formatTag = le16(f);
    sound.channels = le16(f + 2);
    sound.sampleRate = le32(f + 4);
    const uint32_t byteRate = le32(f + 8);
    const uint16_t blockAlign = le16(f + 12);
    sound.bitsPerSample = le16(f + 14);
    std::string form;  // how the format is named: "WAVE_FORMAT_EXTENSIBLE with ..." or ""
    if (formatTag == 0xFFFE) {
        // WAVE_FORMAT_EXTENSIBLE: a 22-byte extension whose subformat GUID starts with the old tag.
        if (size < 40 || le16(f + 16) < 22) return failed(problem, body + 16, "WAVE_FORMAT_EXTENSIBLE without its 22-byte extension");
        const uint16_t validBits = le16(f + 18);
        const uint8_t* guid = f + 24;
        const uint16_t subformat = le16(guid);
        if (std::memcmp(guid + 2, kPcmSubformat + 2, 14) != 0)
            return notTaken(problem, body + 24, "WAVE_FORMAT_EXTENSIBLE with a subformat that is not a standard format tag");
        form = "WAVE_FORMAT_EXTENSIBLE with ";
        if (subformat != 1) return notTaken(problem, body + 24, form + formatName(subformat) + " samples");
        if (validBits != 0 && validBits != sound.bitsPerSample)
            return notTaken(problem, body + 18, form + std::to_string(validBits) + "-bit PCM in " + std::to_string(sound.bitsPerSample) + "-bit samples");
    } else if (formatTag != 1) {
        return notTaken(problem, body, formatName(formatTag) + " samples (format tag " + std::to_string(formatTag) + ")");
    }
    if (sound.bitsPerSample != 8 && sound.bitsPerSample != 16)
        return notTaken(problem, body + 14, form + std::to_string(sound.bitsPerSample) + "-bit PCM");
    if (sound.channels == 0) return failed(problem, body + 2, "0 channels");
    if (sound.channels > 2) return notTaken(problem, body + 2, form + std::to_string(sound.channels) + " channels", true);
    if (sound.sampleRate == 0 || sound.sampleRate > 384000)
        return failed(problem, body + 4, "sample rate " + std::to_string(sound.sampleRate) + " Hz is out of range");
    const uint32_t expectedAlign = sound.channels * sound.bitsPerSample / 8u;
    if (blockAlign != expectedAlign)
        return failed(problem, body + 12, "block align " + std::to_string(blockAlign) + " does not match " + std::to_string(expectedAlign));
    if (byteRate != sound.sampleRate * expectedAlign)
        return failed(problem, body + 8, "byte rate " + std::to_string(byteRate) + " does not match " + std::to_string(sound.sampleRate * expectedAlign));
    return true;
}

// The 'data' chunk's samples (size bytes from d; the chunk's header at byte at), as 16-bit.
bool readSamples(const uint8_t* d, size_t at, uint64_t size, WavSound& sound, WavProblem& problem) {
    const uint32_t blockAlign = sound.channels * sound.bitsPerSample / 8u;
    if (size % blockAlign != 0)
        return failed(problem, at, "the 'data' chunk holds " + std::to_string(size) + " bytes, not a whole number of " +
                                     std::to_string(blockAlign) + "-byte frames");
    if (size == 0) return failed(problem, at, "the 'data' chunk is empty");
    if (sound.bitsPerSample == 8) {
        sound.samples.resize(static_cast<size_t>(size));
        for (size_t i = 0; i < sound.samples.size(); ++i) sound.samples[i] = static_cast<int16_t>((d[i] - 128) * 256);
    } else {
        sound.samples.resize(static_cast<size_t>(size / 2));
        for (size_t i = 0; i < sound.samples.size(); ++i) sound.samples[i] = static_cast<int16_t>(le16(d + 2 * i));
    }
    return true;
}

// The RIFF header: false with the problem set when the file is no WAVE whose size holds.
bool readRiffHeader(const uint8_t* data, size_t size, uint64_t& riffEnd, WavProblem& problem) {
    if (size < 12) return failed(problem, 0, "too short for a RIFF header (" + std::to_string(size) + " bytes)");
    if (std::memcmp(data, "RIFF", 4) != 0) {
        const std::string other = otherContainer(data, size);
        if (!other.empty()) return notTaken(problem, 0, other);
        return failed(problem, 0, "not a RIFF file");
    }
    if (std::memcmp(data + 8, "WAVE", 4) != 0) return failed(problem, 8, "a RIFF file but not WAVE (form '" + chunkName(data + 8) + "')");
    riffEnd = 8ull + le32(data + 4);
    if (riffEnd > size) return failed(problem, 4, "the RIFF size says " + std::to_string(riffEnd) + " bytes, the file has " + std::to_string(size));
    if (riffEnd < 12) return failed(problem, 4, "the RIFF size is smaller than its own header");
    return true;
}

}  // namespace

WavSound parseWav(const uint8_t* data, size_t size, WavProblem& problem) {
    problem = {};
    uint64_t riffEnd = 0;
    if (!readRiffHeader(data, size, riffEnd, problem)) return {};
    WavSound sound;
    bool haveFormat = false;
    size_t at = 12;
    while (at < riffEnd) {
        if (riffEnd - at < 8) return fail(problem, at, "a chunk header is cut off by the end of the RIFF data");
        const uint8_t* chunk = data + at;
        const uint64_t chunkSize = le32(chunk + 4);
        const size_t body = at + 8;
        if (body + chunkSize > riffEnd)
            return fail(problem, at, "chunk '" + chunkName(chunk) + "' of " + std::to_string(chunkSize) + " bytes runs past the end of the RIFF data");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (haveFormat) return fail(problem, at, "a second 'fmt ' chunk");
            if (chunkSize < 16) return fail(problem, at, "the 'fmt ' chunk has " + std::to_string(chunkSize) + " bytes, at least 16 are needed");
            if (!readFormat(data + body, body, chunkSize, sound, problem)) return {};
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return fail(problem, at, "the 'data' chunk comes before any 'fmt ' chunk");
            if (!sound.samples.empty()) return fail(problem, at, "a second 'data' chunk");
            if (!readSamples(data + body, at, chunkSize, sound, problem)) return {};
        }
        at = body + static_cast<size_t>(chunkSize) + static_cast<size_t>(chunkSize & 1);
    }
    if (!haveFormat) return fail(problem, 12, "no 'fmt ' chunk");
    if (sound.samples.empty()) return fail(problem, 12, "no 'data' chunk");
    return sound;
}

WavSound readWavFile(const std::string& path, WavProblem& problem) {
    problem = {};
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        problem.message = std::string("cannot be opened (") + (errno ? std::strerror(errno) : "reason unknown") + ")";
        return {};
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (bytes.size() > (256u << 20)) {
            problem.message = "larger than 256 MiB";
            return {};
        }
    }
    if (std::ferror(file.get())) {
        problem.message = "cannot be read";
        return {};
    }
    return parseWav(bytes.data(), bytes.size(), problem);
}

WavSound parseWav(const uint8_t* data, size_t size, std::string& error) {
    WavProblem problem;
    WavSound sound = parseWav(data, size, problem);
    error = std::move(problem.message);
    return sound;
}

WavSound readWavFile(const std::string& path, std::string& error) {
    WavProblem problem;
    WavSound sound = readWavFile(path, problem);
    error = std::move(problem.message);
    return sound;
}

std::vector<uint8_t> encodeWav16(uint32_t sampleRate, uint16_t channels, const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out(44 + dataBytes + (dataBytes & 1));
    makeHeader(out.data(), sampleRate, channels, dataBytes);
    for (size_t i = 0; i < samples.size(); ++i) put16(out.data() + 44 + 2 * i, static_cast<uint16_t>(samples[i]));
    return out;
}

WavWriter::WavWriter(std::FILE* file, uint32_t sampleRate, uint16_t channels)
    : file_(file), sampleRate_(sampleRate), channels_(channels) {
    uint8_t header[44];
    makeHeader(header, sampleRate_, channels_, 0);
    ok_ = std::fwrite(header, 1, sizeof header, file_) == sizeof header;
}

void WavWriter::write(const int16_t* samples, size_t count) {
    uint8_t buffer[8192];
    while (count > 0 && ok_) {
        const size_t n = count < sizeof buffer / 2 ? count : sizeof buffer / 2;
        for (size_t i = 0; i < n; ++i) put16(buffer + 2 * i, static_cast<uint16_t>(samples[i]));
        ok_ = std::fwrite(buffer, 1, n * 2, file_) == n * 2;
        dataBytes_ += static_cast<uint64_t>(n) * 2;
        samples += n;
        count -= n;
    }
}

bool WavWriter::finish() {
    // A RIFF file cannot describe more than 4 GiB of data.
    if (!ok_ || dataBytes_ > 0xFFFFFFF0u) return false;
    const uint32_t dataBytes = static_cast<uint32_t>(dataBytes_);
    if (dataBytes & 1) ok_ = std::fputc(0, file_) != EOF;
    uint8_t header[44];
    makeHeader(header, sampleRate_, channels_, dataBytes);
    if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
    ok_ = ok_ && std::fwrite(header, 1, sizeof header, file_) == sizeof header;
    return ok_ && std::fflush(file_) == 0;
}

}  // namespace zp
