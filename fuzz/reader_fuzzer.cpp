// Coverage-guided fuzzing of zone-preview's readers of outside files: the scenery (with its
// checks), the path in each of its formats (with the checks of a path), WAV and the command
// line. The first byte of an input picks the reader and, for a path, its options:
//   its low four bits: 0 scenery, 1 WAV, 2 the command line (its arguments split at NULs),
//   3 a path found from the content, 4 + k a path read by the reader of the kth format of
//   path_formats.h (past the last format: found from the content);
//   its high four bits, % 6: a path's --track, 0 (none), 1 or 2, and from 3 on --speed 120 too.
// The rest is the file. A reader must answer every input with a result or a refusal it can
// name; what breaks that aborts, which libFuzzer reports as a crash:
//   - a path's file kind whose format is not the one parsePath reads it with;
//   - a path without steps and without an error, or with steps whose times do not rise or
//     whose places are not on the earth; a diagnostic without a message or with a position
//     past the end of the file;
//   - a WAV accepted with a shape the reader does not promise, or refused without a reason;
//   - an exception other than the readers' own refusals.
#include <stddef.h>
#include <stdint.h>

#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "diagnostic.h"
#include "file_kind.h"
#include "flight_path.h"
#include "options.h"
#include "path_formats.h"
#include "scenery.h"
#include "wav.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

void checkDiagnostics(const zp::Diagnostics& list, std::string_view content) {
    int lines = 1;
    for (char c : content) lines += c == '\n';
    for (const zp::Diagnostic& d : list) {
        require(!d.message.empty());
        require(d.pos.line >= 0 && d.pos.line <= lines);
        require(d.pos.line == 0 || d.pos.column >= 1);
    }
}

void checkPath(const zp::FlightPath& path, std::string_view content) {
    checkDiagnostics(path.diagnostics, content);
    const bool refused = zp::countOf(path.diagnostics, zp::Severity::Error) > 0;
    require(refused || !path.steps.empty());
    if (refused) return;
    for (size_t k = 0; k < path.steps.size(); ++k) {
        const zp::PathStep& s = path.steps[k];
        require(std::isfinite(s.timeS) && std::isfinite(s.user.altFt));
        require(s.user.lat >= -90 && s.user.lat <= 90 && s.user.lon >= -180 && s.user.lon <= 180);
        require(k == 0 || s.timeS > path.steps[k - 1].timeS);
    }
    zp::Diagnostics found;
    zp::checkPath(path, "p", found);
    checkDiagnostics(found, content);
}

// Sound files named by a scenery: a small sound, or a refusal for names that end in 'x'.
zp::WavSound fakeSound(const std::string& name, zp::WavProblem& problem) {
    if (!name.empty() && name.back() == 'x') {
        problem.message = "refused by the fuzzer's loader";
        return {};
    }
    zp::WavSound sound;
    sound.sampleRate = 8000;
    sound.channels = 1;
    sound.bitsPerSample = 16;
    sound.samples.assign(16, 0);
    return sound;
}

void fuzzOptions(std::string_view content) {
    std::vector<std::string> args;
    size_t at = 0;
    while (at <= content.size() && args.size() < 64) {
        const size_t end = std::min(content.find('\0', at), content.size());
        args.emplace_back(content.substr(at, end - at));
        at = end + 1;
    }
    try {
        const zp::Options o = zp::parseOptions(args);
        require(o.help || o.version || !o.scenery.empty());
    } catch (const zp::InputError& e) {
        require(!e.message().empty());
    }
}

void fuzzWav(const uint8_t* data, size_t size) {
    zp::WavProblem problem;
    const zp::WavSound w = zp::parseWav(data, size, problem);
    if (problem.message.empty()) {
        require((w.channels == 1 || w.channels == 2) && (w.bitsPerSample == 8 || w.bitsPerSample == 16));
        require(w.samples.size() % w.channels == 0 && w.sampleRate > 0);
    } else {
        require(w.samples.empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned reader = data[0] & 15u, choice = (data[0] >> 4) % 6u;
    const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
    zp::PathOptions options;
    options.track = static_cast<int>(choice % 3);
    if (choice >= 3) options.speedKt = 120;
    const std::span<const zp::PathFormat> formats = zp::pathFormats();
    if (reader == 0) {
        const zp::Scenery scenery = zp::parseScenery(content, "s.scn", "", fakeSound);
        checkDiagnostics(scenery.diagnostics, content);
        zp::Diagnostics found = scenery.diagnostics;
        zp::checkScenery(scenery, found);
        checkDiagnostics(found, content);
    } else if (reader == 1) {
        fuzzWav(data + 1, size - 1);
    } else if (reader == 2) {
        fuzzOptions(content);
    } else if (reader >= 4 && reader - 4 < formats.size()) {
        checkPath(formats[reader - 4].read(content, "p", options), content);
    } else {
        checkPath(zp::parsePath(content, "p", options), content);
        // A path's file kind names the format parsePath reads it with.
        const zp::FileType type = zp::fileKindOf(content, "p");
        require(type.kind != zp::FileKind::Path || type.format == &zp::pathFormatOf(content));
    }
    return 0;
}
