// zone-preview.exe: loads the plug-in through the Windows loader, as the host application
// does, and plays a scenery along a flight path.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "check.h"
#include "diagnostic.h"
#include "findings_output.h"
#include "flight_path.h"
#include "geo_export.h"
#include "page_report.h"
#include "read_file.h"
#include "load_radius.h"
#include "options.h"
#include "output_file.h"
#include "map.h"
#include "run.h"
#include "run_sequence.h"
#include "scenery.h"
#include "summary.h"
#include "time_plot.h"
#include "wav_render.h"
#include "za_version.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitBadInput = 2;

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string besideProgram(const char* name) {
    char buffer[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    std::string dir = n > 0 && n < sizeof buffer ? zp::directoryOf(std::string(buffer, n)) : std::string();
    return dir + name;
}

template <typename Fn>
Fn exportOf(HMODULE module, const char* name, const std::string& file) {
    FARPROC address = GetProcAddress(module, name);
    if (!address) throw zp::InputError(file, {}, std::string("exports no ") + name);
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
}

class Timer {
public:
    explicit Timer(bool on) : on_(on), start_(std::chrono::steady_clock::now()) {}
    void lap(const char* what) {
        const auto now = std::chrono::steady_clock::now();
        if (on_) std::fprintf(stderr, "timing: %-8s %8.3f s\n", what, std::chrono::duration<double>(now - start_).count());
        start_ = now;
    }

private:
    bool on_;
    std::chrono::steady_clock::time_point start_;
};

// The system's own words for an error code, as "126: The specified module could not be found".
std::string systemReason(DWORD code) {
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
    std::string reason(text, n);
    for (size_t at; (at = reason.find("%1")) != std::string::npos;) reason.replace(at, 2, "the file");
    return std::to_string(code) + (reason.empty() ? std::string() : ": " + reason);
}

zp::PluginExports loadPlugin(const std::string& dllPath) {
    HMODULE module = LoadLibraryA(dllPath.c_str());
    if (!module) throw zp::InputError(dllPath, {}, "cannot be loaded as a DLL (error " + systemReason(GetLastError()) + ")");
    zp::PluginExports plugin;
    plugin.getSdkVersion = exportOf<decltype(plugin.getSdkVersion)>(module, "DLLGetSDKVersion", dllPath);
    plugin.initPrivate = exportOf<decltype(plugin.initPrivate)>(module, "DLLInitPrivate", dllPath);
    plugin.getReferenceNumber = exportOf<decltype(plugin.getReferenceNumber)>(module, "DLLGetReferenceNumber", dllPath);
    plugin.init = exportOf<decltype(plugin.init)>(module, "DLLInit", dllPath);
    plugin.kill = exportOf<decltype(plugin.kill)>(module, "DLLKill", dllPath);
    return plugin;
}

std::string pluginPath(const zp::Options& options) {
    return options.dll.empty() ? besideProgram("KOVA_SCENE_OBJECTS_SOUND_v10.dll") : options.dll;
}

int printVersion(const zp::Options& options) {
    std::printf("zone-preview %s\n", ZA_VERSION);
    std::fflush(stdout);
    const std::string dllPath = pluginPath(options);
    const zp::PluginIdentity id = zp::identifyPlugin(loadPlugin(dllPath));
    std::printf("plug-in %s: SDK version %d\n  %s\n", dllPath.c_str(), static_cast<int>(id.sdkVersion), id.info.c_str());
    return 0;
}

// The page that --report starts from: --page, or zone-preview.html beside the program.
constexpr size_t kPageLimitBytes = 64u << 20;

// --report: the page with the scenery, its sounds (each once), the path and the options
// inside. False, with the reason on standard error, when it cannot be written.
bool writeReport(std::FILE* out, const zp::Options& options, const zp::Scenery& scenery) {
    const std::string pageFile = options.page.empty() ? besideProgram("zone-preview.html") : options.page;
    std::string page, error;
    const auto cannot = [&](const std::string& file, const std::string& why) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), why.c_str());
        return false;
    };
    if (!zp::readWholeFile(pageFile, kPageLimitBytes, page, error))
        return cannot(pageFile, error + "; --report writes the zone-preview.html that comes beside zone-preview.exe (or --page)");
    zp::PageReport report;
    // Under their own names, as the page gives them to the engine: the sounds as the scenery
    // writes them, beside it.
    report.scenery = baseName(options.scenery);
    if (!zp::readWholeFile(options.scenery, kPageLimitBytes, report.sceneryText, error)) return cannot(options.scenery, error);
    for (const zp::ScenerySound& sound : scenery.sounds) {
        std::string bytes;
        if (!zp::readWholeFile(sound.path, kPageLimitBytes, bytes, error)) return cannot(sound.path, error);
        report.sounds.emplace_back(sound.name, std::move(bytes));
    }
    if (!options.pathFile.empty()) {
        report.path = baseName(options.pathFile);
        if (!zp::readWholeFile(options.pathFile, kPageLimitBytes, report.pathBytes, error)) return cannot(options.pathFile, error);
        report.speedKt = options.speedKt;
        report.track = options.track;
    } else if (options.at) {
        report.kind = zp::PageReport::Kind::Hover;
        report.from = *options.at;
        report.durationS = options.durationS;
        report.stepS = options.stepS;
    } else if (options.from && options.to) {
        report.kind = zp::PageReport::Kind::Pass;
        report.from = *options.from;
        report.to = *options.to;
        report.speedKt = options.speedKt;
        report.stepS = options.stepS;
    } else {
        return cannot("command line", "--report needs a path");
    }
    report.loadRadiusNm = options.loadRadiusNm.value_or(0);
    const std::string text = zp::pageWithReport(page, report);
    if (text.empty()) return cannot(pageFile, "is not zone-preview.html (it has no data block for a report)");
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) return cannot(options.report, "writing failed");
    return true;
}

// The files that the findings are about, as they are now, for SARIF's columns; one that
// cannot be read is left out.
zp::SourceTexts sourceTexts(const zp::Diagnostics& found) {
    zp::SourceTexts texts;
    for (const zp::Diagnostic& d : found) {
        if (d.file == "command line" || texts.count(d.file)) continue;
        std::string bytes, error;
        if (zp::readWholeFile(d.file, 512u << 20, bytes, error)) texts.emplace(d.file, std::move(bytes));
    }
    return texts;
}

// --fix: the scenery's bytes with its findings' fixes, a backup of them first, and a line of
// the listing per fix. -1 to go on to the check (of the fixed file when CHANGED), else the
// exit status.
int fixScenery(const zp::Options& options, const zp::Diagnostics& found, std::string& listing, bool& changed) {
    std::string bytes, error;
    if (!zp::readWholeFile(options.scenery, 64u << 20, bytes, error)) return -1;  // the check says why
    const zp::FixOutcome outcome = zp::applyFixes(bytes, found, options.scenery);
    const std::string& file = options.scenery;
    if (outcome.applied.empty()) {
        listing += file + ": no fix to apply; the file is left as it was\n";
        return -1;
    }
    bool existed = false;
    if (!zp::writeNewFile(file + ".orig", bytes, error, existed)) {
        std::fprintf(stderr, "%s%s; nothing was changed\n", error.c_str(), existed ? " (a backup of an earlier --fix?): move it away first" : "");
        return kExitFailure;
    }
    zp::OutputFile fixed;
    if (!fixed.open(file) || std::fwrite(outcome.content.data(), 1, outcome.content.size(), fixed.stream()) != outcome.content.size() ||
        !fixed.commit()) {
        std::fprintf(stderr, "%s; the file is left as it was, its backup is %s.orig\n", fixed.error().c_str(), file.c_str());
        return kExitFailure;
    }
    changed = true;
    for (const zp::Fix& f : outcome.applied) listing += zp::formatPosition(file, f.pos) + "fixed: " + f.what + "\n";
    for (const auto& [left, applied] : outcome.skipped)
        listing += zp::formatPosition(file, left.pos) + "not fixed: " + left.what + ", which overlaps the fix at line " +
                   std::to_string(applied.pos.line) + ", column " + std::to_string(applied.pos.column) +
                   " (" + applied.what + "); --fix again applies it if the check below still finds it\n";
    return -1;
}

// What the options ask a run to do: the path file, or the pass or hover made from the command
// line, with the load radius and the kinds allowed.
zp::RunRequest requestOf(const zp::Options& options) {
    zp::RunRequest request;
    request.pathFile = options.pathFile;
    request.pathOptions = {options.speedKt, options.track};
    if (options.pathFile.empty() && (options.from || options.at))
        request.madePath = options.at ? zp::hover(*options.at, options.durationS, options.stepS, zp::kMostSteps)
                                      : zp::straightPass(*options.from, *options.to, options.speedKt, options.stepS, zp::kMostSteps);
    request.run.loadRadiusNm = options.loadRadiusNm.value_or(0);
    request.allow = options.allow;
    return request;
}

// The findings as the options list them: with --check on standard output in the format
// asked for, and its status; else on standard error, and with an error the status to stop.
int listFindings(const zp::Options& options, const zp::CheckedInput& input, std::string& listing) {
    const zp::Diagnostics& found = input.found;
    if (options.check && options.format == zp::Options::Format::Json) {
        listing += zp::findingsJson(found, input.allowed, ZA_VERSION);
    } else if (options.check && options.format == zp::Options::Format::Sarif) {
        listing += zp::findingsSarif(found, ZA_VERSION, sourceTexts(found), zp::fileUri(besideProgram("docs/findings.md")));
    } else {
        for (const zp::Diagnostic& d : found) d.appendTo(listing);
        if (options.check) listing += zp::verdict(found, input.allowed) + "\n";
    }
    if (options.check) {
        std::fwrite(listing.data(), 1, listing.size(), stdout);
        return zp::checkStatus(found, options.strict);
    }
    if (input.errors > 0) listing += zp::verdict(found, input.allowed) + "; nothing was run\n";
    // In one write: standard error is unbuffered, and a large scenery can have many findings.
    std::fwrite(listing.data(), 1, listing.size(), stderr);
    // Some C libraries buffer standard error when it is not a console: without this the
    // warnings would come out after the table and the summary.
    std::fflush(stderr);
    return input.errors > 0 ? zp::kStatusBadInput : zp::kStatusGoOn;
}

// The output files, each written to a temporary file first and given its name only once all
// are whole.
struct Outputs {
    zp::OutputFile table, svg, map, wav, report, geojson, kml;

    void open(const zp::Options& options) {
        const std::pair<zp::OutputFile*, const std::string*> files[] = {
            {&table, &options.table}, {&svg, &options.svg},         {&map, &options.map}, {&wav, &options.wav},
            {&report, &options.report}, {&geojson, &options.geojson}, {&kml, &options.kml}};
        for (const auto& [file, name] : files)
            if (!name->empty() && !file->open(*name)) throw zp::InputError("command line", {}, file->error());
    }
    bool commit() {
        for (zp::OutputFile* file : {&table, &svg, &map, &wav, &report, &geojson, &kml}) {
            if (file->path().empty()) continue;
            if (!file->commit()) {
                std::fprintf(stderr, "%s\n", file->error().c_str());
                return false;
            }
            std::fprintf(stderr, "wrote %s\n", file->path().c_str());
        }
        return true;
    }
};

// A sink into an output file that is opened after the sink is made.
zp::TextSink outputSink(zp::OutputFile& file) {
    return {[](void* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), static_cast<zp::OutputFile*>(to)->stream()); },
            &file};
}

// The plot, the map and the exports, for their own files.
void writeDrawings(const zp::Options& options, const zp::Scenery& scenery, const zp::SequenceOutcome& run, Outputs& out, Timer& timer) {
    const std::string title = "zone-preview: " + baseName(options.scenery);
    if (!options.svg.empty()) {
        zp::TimePlotOptions plot;
        plot.title = title;
        plot.window = options.window;
        zp::writeTimePlot(outputSink(out.svg), run.result, scenery, plot);
        timer.lap("svg");
    }
    if (!options.map.empty()) {
        zp::writeMap(outputSink(out.map), run.result, scenery, title + ", plan view");
        timer.lap("map");
    }
    if (!options.geojson.empty() || !options.kml.empty()) {
        // With --speed the steps are timed by distance, not by the file's clock.
        const zp::ExportInfo info{title, options.pathFile, run.input.path.startUtc, !options.pathFile.empty() && !(options.speedKt > 0)};
        if (!options.geojson.empty()) zp::writeGeoJson(outputSink(out.geojson), run.result, scenery, zp::host(), info);
        if (!options.kml.empty()) zp::writeKml(outputSink(out.kml), run.result, scenery, zp::host(), info);
        timer.lap("export");
    }
}

// The WAV mix and the report; false, with the reason on standard error, when one fails.
bool writeSoundAndReport(const zp::Options& options, const zp::Scenery& scenery, const zp::RunResult& result, Outputs& out, Timer& timer) {
    if (!options.wav.empty()) {
        if (result.steps < 2)
            std::fprintf(stderr, "%s: note: the run is a single step, 0 s long, so the WAV holds no sound; give --from and --to "
                                 "at different places, or a path of two rows or more\n",
                         options.wav.c_str());
        if (!zp::renderWav(out.wav.stream(), result, zp::host(), options.rate)) {
            std::fprintf(stderr, "%s: writing failed\n", options.wav.c_str());
            return false;
        }
        timer.lap("wav");
    }
    if (!options.report.empty()) {
        if (!writeReport(out.report.stream(), options, scenery)) return false;
        timer.lap("report");
    }
    return true;
}

// --fix before the run: the fixes written into the scenery, which is then read again. -1 to
// go on, else the exit status.
int fixFirst(const zp::Options& options, zp::Scenery& scenery, std::string& listing) {
    const zp::CheckedInput before = zp::checkInput(scenery, requestOf(options), &zp::readPath);
    bool changed = false;
    if (const int status = fixScenery(options, before.found, listing, changed); status >= 0) return status;
    if (changed) scenery = zp::readScenery(options.scenery);
    return -1;
}

int run(const std::vector<std::string>& args) {
    const zp::Options options = zp::parseOptions(args);
    if (options.help) {
        std::fputs(zp::usage().c_str(), stdout);
        return 0;
    }
    if (options.version) return printVersion(options);
    Timer timer(options.timings);
    zp::Scenery scenery = zp::readScenery(options.scenery);
    std::string listing;
    if (options.fix)
        if (const int status = fixFirst(options, scenery, listing); status >= 0) return status;

    const std::string dllPath = pluginPath(options);
    Outputs out;
    zp::RunRequest request = requestOf(options);
    request.run.pluginFile = baseName(dllPath);
    if (!options.noTable) request.run.table = options.table.empty() ? zp::fileSink(stdout) : outputSink(out.table);
    request.summary = zp::fileSink(stdout);
    zp::SequenceHooks hooks;
    hooks.readPath = &zp::readPath;
    hooks.listed = [&](const zp::CheckedInput& input) {
        if (options.check) timer.lap("check");
        const int status = listFindings(options, input, listing);
        if (!options.check) timer.lap("input");
        return status;
    };
    hooks.loadPlugin = [&](zp::PluginExports& plugin) {
        plugin = loadPlugin(dllPath);
        out.open(options);
        return zp::kStatusGoOn;
    };
    const zp::SequenceOutcome outcome = zp::runSequence(scenery, request, hooks);
    if (outcome.status != zp::kStatusDone || options.check) {
        if (!outcome.result.fault.empty()) std::fprintf(stderr, "%s: %s\n", dllPath.c_str(), outcome.result.fault.c_str());
        return outcome.status;
    }
    std::fflush(stdout);
    timer.lap("run");
    writeDrawings(options, scenery, outcome, out, timer);
    if (!writeSoundAndReport(options, scenery, outcome.result, out, timer)) return kExitFailure;
    return out.commit() ? 0 : kExitFailure;
}

// The manifest makes UTF-8 the program's code page, so argv, file names and messages are
// UTF-8; the console is told so while the program runs.
UINT consoleOutputCodePage;
void restoreConsoleOutputCodePage() { SetConsoleOutputCP(consoleOutputCodePage); }

}  // namespace

int main(int argc, char** argv) {
    consoleOutputCodePage = GetConsoleOutputCP();
    if (consoleOutputCodePage != 0 && SetConsoleOutputCP(CP_UTF8)) std::atexit(restoreConsoleOutputCodePage);
    // Byte for byte the same table on Windows and under Wine: no CR inserted before LF.
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return run(args);
    } catch (const zp::InputError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
        return kExitBadInput;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zone-preview: out of memory\n");
        return kExitFailure;
    }
}
