// The preview's engine in WebAssembly with the module linked in: the exported interface that
// engine.mjs wraps for Node.js and a page. Files are given as bytes under the names the
// scenery and the path use; a run reads, checks and plays them as zone-preview.exe does, and
// leaves its texts (diagnostics, table, summary, plot, map) and its per-step figures here to
// be read until the next run.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "diagnostic.h"
#include "file_kind.h"
#include "findings_output.h"
#include "flight_path.h"
#include "load_radius.h"
#include "map.h"
#include "numbers.h"
#include "path_formats.h"
#include "preview_host.h"
#include "module_loader.h"
#include "run.h"
#include "run_sequence.h"
#include "scenery.h"
#include "summary.h"
#include "table_rows.h"
#include "time_plot.h"

#define ZP_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

// The run names the module as the host knows it: the plug-in's file.
constexpr const char* kPluginFile = "KOVA_SCENE_OBJECTS_SOUND_v10.dll";

enum Flags : uint32_t { kCheck = 1, kStrict = 2, kNoTable = 4, kDrawings = 8, kRows = 16 };
// The texts a run leaves, by number (engine.mjs names them), then those of the path file last
// read for its points, which a run leaves alone.
enum Text : int32_t {
    kListing, kTable, kSummary, kPlot, kMap, kFault, kSetup, kMove, kScenery, kTableLines,
    kPathListing, kPathPointName, kPathStartUtc, kFixes, kUnheard, kTextCount
};
constexpr int32_t kRunTexts = kPathListing;

std::map<std::string, std::string> files;
std::optional<zp::FlightPath> pass;  // a straight pass, a route or single positions, when no file is named
zp::PathOptions pathOptions;         // for the path files read by the next runs
zp::Scenery scenery;
zp::RunResult result;
zp::TableLines tableIndex;  // of the last run made with its rows kept
std::string texts[kTextCount];
std::vector<double> pathValues;  // the path file last read for its points: per step time, lat, lon, alt

// The live session: the scenery read once and the plug-in set up, then one update per move.
// It uses the one host and the module's globals, so a run ends it.
zp::Scenery liveScenery;
std::unique_ptr<zp::PreviewSession> live;

// The live session unloaded (its objects destroyed, DLLKill) and gone.
void endLive() {
    if (live) live->finish();
    live.reset();
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file not given is one that is not there, in the words of zone-preview.exe's readers.
std::string notGiven() { return std::string("cannot be opened (") + strerror(ENOENT) + ")"; }

zp::WavSound loadSound(const std::string& path, zp::WavProblem& problem) {
    const auto found = files.find(path);
    if (found == files.end()) {
        problem = zp::WavProblem{notGiven(), {}};
        return {};
    }
    const std::string& bytes = found->second;
    return zp::parseWav(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), problem);
}

// The last path file read, kept until a file is given or cleared or the path options change:
// a page's load reads its path for the check and for the map, and its flight once more.
struct PathRead {
    std::string name;
    zp::PathOptions options;
    zp::FlightPath path;
};
std::optional<PathRead> lastPathRead;

// The path file NAME read with the path options, as a run reads it.
zp::FlightPath givenPath(const std::string& name) {
    if (lastPathRead && lastPathRead->name == name && lastPathRead->options.speedKt == pathOptions.speedKt &&
        lastPathRead->options.track == pathOptions.track)
        return lastPathRead->path;
    const auto found = files.find(name);
    if (found != files.end()) {
        lastPathRead = PathRead{name, pathOptions, zp::parsePath(found->second, name, pathOptions)};
        return lastPathRead->path;
    }
    zp::FlightPath path;
    path.diagnostics.push_back({name, {}, zp::Severity::Error, notGiven()});
    return path;
}

// The module as a fresh load: its globals as when a DLL is mapped.
bool freshModule(zp::PluginExports& plugin) {
    ModuleUnderTest module;
    std::string error;
    if (!loadModule(nullptr, module, error)) return false;
    plugin = zp::PluginExports{module.getSdkVersion, module.initPrivate, module.getReferenceNumber, module.init, module.kill};
    return true;
}

// A run's or a live session's options, as zone-preview.exe sets them.
zp::RunOptions runOptions(double loadRadiusNm) {
    zp::RunOptions options;
    options.pluginFile = kPluginFile;
    options.loadRadiusNm = loadRadiusNm;
    return options;
}

std::string fixesJson(const zp::Diagnostics& found, const std::string& sceneryName);

// The scenery NAME as given, or its error when it was not.
zp::Scenery givenScenery(const std::string& name) {
    const auto text = files.find(name);
    if (text != files.end()) return zp::parseScenery(text->second, name, zp::directoryOf(name), loadSound);
    zp::Scenery none;
    none.file = name;
    none.diagnostics.push_back({name, {}, zp::Severity::Error, notGiven()});
    return none;
}

// The findings as texts 0 (the listing, as zone-preview.exe's) and 13 (their fixes); with
// the check, its status; with an error, or nothing to run along, bad input.
int listFindings(const zp::CheckedInput& input, const std::string& sceneryName, uint32_t flags) {
    texts[kFixes] = fixesJson(input.found, sceneryName);
    std::string& listing = texts[kListing];
    for (const zp::Diagnostic& d : input.found) d.appendTo(listing);
    if (flags & kCheck) {
        listing += zp::verdict(input.found) + "\n";
        return zp::checkStatus(input.found, (flags & kStrict) != 0);
    }
    if (input.errors > 0) {
        listing += zp::verdict(input.found) + "; nothing was run\n";
        return zp::kStatusBadInput;
    }
    if (input.path.steps.empty()) {
        listing += "no path: give a path file, a straight pass or positions\n";
        return zp::kStatusBadInput;
    }
    return zp::kStatusGoOn;
}

// 0 done, 1 the plug-in failed, 2 bad input (nothing run), as zone-preview.exe's exit status;
// a check: 0, 2 with errors, 1 with warnings when strict.
int32_t run(const std::string& sceneryName, const std::string& pathName, uint32_t flags, double loadRadiusNm) {
    endLive();
    std::fill(texts, texts + kRunTexts, std::string());
    tableIndex = zp::TableLines{};
    scenery = givenScenery(sceneryName);
    zp::RunRequest request;
    request.pathFile = pathName;
    request.pathOptions = pathOptions;
    if (pathName.empty() && pass) request.madePath = *pass;
    request.run = runOptions(loadRadiusNm);
    if (!(flags & kNoTable)) request.run.table = zp::stringSink(texts[kTable]);
    request.run.keepRows = (flags & kRows) != 0;
    request.summary = zp::stringSink(texts[kSummary]);
    zp::SequenceHooks hooks;
    hooks.readPath = [](const std::string& name, const zp::PathOptions&) { return givenPath(name); };
    hooks.listed = [&](const zp::CheckedInput& input) { return listFindings(input, sceneryName, flags); };
    hooks.loadPlugin = [](zp::PluginExports& plugin) {
        if (freshModule(plugin)) return zp::kStatusGoOn;
        texts[kFault] = "the module could not be loaded";
        return zp::kStatusPluginFailed;
    };
    zp::SequenceOutcome outcome = zp::runSequence(scenery, request, hooks);
    result = std::move(outcome.result);
    if (!result.fault.empty()) texts[kFault] = std::string(kPluginFile) + ": " + result.fault;
    if (outcome.status != zp::kStatusDone || (flags & kCheck)) return outcome.status;
    if (request.run.keepRows) tableIndex = zp::tableLines(result);
    if (flags & kDrawings) {
        const std::string title = "zone-preview: " + baseName(sceneryName);
        zp::TimePlotOptions plot;
        plot.title = title;
        zp::writeTimePlot(zp::stringSink(texts[kPlot]), result, scenery, plot);
        zp::writeMap(zp::stringSink(texts[kMap]), result, scenery, title + ", plan view");
    }
    return 0;
}

std::string textOf(const char* data, uint32_t size) { return size ? std::string(data, size) : std::string(); }

void appendJsonText(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

// The findings of the scenery file with a position, each with its fixes (none for most):
// [{line, column, message, fixes: [{line, column, length, replacement, what}]}].
std::string fixesJson(const zp::Diagnostics& found, const std::string& sceneryName) {
    std::string out = "[";
    for (const zp::Diagnostic& d : found) {
        if (d.file != sceneryName || d.pos.line <= 0) continue;
        if (out.size() > 1) out += ',';
        out += "{\"line\":" + std::to_string(d.pos.line) + ",\"column\":" + std::to_string(d.pos.column) + ",\"message\":";
        appendJsonText(out, d.message);
        zp::appendJsonFixes(out, d.fixes);
        out += '}';
    }
    return out + "]";
}

// JSON has no NaN or infinity: null for them.
void appendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char number[32];
    snprintf(number, sizeof number, "%.17g", value);
    out += number;
}

// The move just made as JSON: the figures of its step, with the volume and the distances also
// in the table's words, the sound heard, the TimeSlice's calls and the objects created or
// destroyed before it.
std::string moveJson() {
    const zp::RunResult& r = live->result();
    const size_t k = r.steps - 1;
    std::string out = "{\"step\":" + std::to_string(k) + ",\"time\":";
    appendJsonNumber(out, r.time[k]);
    out += ",\"standing\":";
    appendJsonNumber(out, static_cast<double>(r.standing[k]));
    out += ",\"volumeText\":";
    appendJsonText(out, std::isnan(r.standing[k]) ? std::string("-") : zp::fixed(static_cast<double>(r.standing[k]), 6));
    out += ",\"driver\":" + std::to_string(r.driver[k]) + ",\"served\":" + std::to_string(r.served[k]) + ",\"distance\":[";
    for (size_t p = 0; p < r.places; ++p) {
        if (p) out += ',';
        appendJsonNumber(out, static_cast<double>(r.distance[k * r.places + p]));
    }
    out += "],\"inRange\":[";
    bool first = true;
    for (size_t p = 0; p < r.places; ++p)
        if (r.inRange[k * r.places + p]) {
            if (!first) out += ',';
            first = false;
            out += std::to_string(p);
        }
    out += "],\"alive\":[";
    first = true;
    for (size_t o = 0; o < r.objects.size(); ++o)
        if (r.objects[o].live) {
            if (!first) out += ',';
            first = false;
            out += std::to_string(o);
        }
    out += "],\"sound\":";
    const zp::PreviewHost& h = zp::host();
    appendJsonText(out, h.drivenSound() ? h.sounds()[h.drivenSound() - 1].name : std::string());
    out += ",\"calls\":";
    appendJsonText(out, live->lastCalls());
    out += ",\"lifecycle\":[";
    first = true;
    for (const zp::LifeEvent& e : r.lifecycle) {
        if (e.step != k) continue;
        if (!first) out += ',';
        first = false;
        out += "{\"object\":" + std::to_string(e.object) + ",\"created\":" + (e.created ? "true" : "false") + ",\"calls\":";
        appendJsonText(out, e.calls);
        out += '}';
    }
    out += "]}";
    return out;
}

// The name an object's last file tag gives it ('' for none): the scenery's own name for it.
std::string objectName(const zp::SceneryObject& object) {
    std::string name;
    for (const zp::SceneryTag& tag : object.tags)
        if (tag.name == "file" && !tag.values.empty() && tag.values.front().isText) name = tag.values.front().text;
    return name;
}

// The value of an object's last dist tag as written, and where (null: no dist with a value),
// for a page that edits it in place.
void appendDistValue(std::string& out, const zp::SceneryObject& object) {
    const zp::SceneryValue* value = nullptr;
    for (const zp::SceneryTag& tag : object.tags)
        if (tag.name == "dist" && !tag.values.empty()) value = &tag.values.front();
    if (!value || value->isText) {
        out += "null";
        return;
    }
    out += "{\"line\":" + std::to_string(value->pos.line) + ",\"column\":" + std::to_string(value->pos.column) + ",\"text\":";
    appendJsonText(out, value->text);
    out += '}';
}

// What the map shows of a scenery, as JSON: per object its kind, line, range in feet at the
// plug-in's 6076 ft to the mile (null: none), its dist value as written, its file tag's name
// and the comment above it; per entry its object, its text as written and
// where (line, and column in bytes, of its first character), place (null: none) and sound
// file; the sound files it names by path, in the order first named, loaded or not.
std::string sceneryJson(const zp::Scenery& s) {
    std::string out = "{\"objects\":[";
    for (size_t o = 0; o < s.objects.size(); ++o) {
        const zp::SceneryObject& object = s.objects[o];
        if (o) out += ',';
        out += "{\"kind\":";
        appendJsonText(out, object.className + "/" + object.typeName);
        out += ",\"line\":" + std::to_string(object.pos.line) + ",\"rangeFt\":";
        appendJsonNumber(out, object.hasRange && !object.badRange ? static_cast<double>(object.rangeNm) * zp::kPluginFeetPerNm : NAN);
        out += ",\"dist\":";
        appendDistValue(out, object);
        out += ",\"name\":";
        appendJsonText(out, objectName(object));
        out += ",\"comment\":";
        appendJsonText(out, object.comment);
        out += '}';
    }
    out += "],\"entries\":[";
    for (size_t e = 0; e < s.entries.size(); ++e) {
        const zp::SceneryEntry& entry = s.entries[e];
        if (e) out += ',';
        out += "{\"object\":" + std::to_string(entry.object) + ",\"line\":" + std::to_string(entry.pos.line) +
               ",\"column\":" + std::to_string(entry.pos.column) + ",\"text\":";
        appendJsonText(out, entry.text);
        out += ",\"place\":";
        if (entry.hasPlace) {
            out += '[';
            appendJsonNumber(out, entry.place.lat);
            out += ',';
            appendJsonNumber(out, entry.place.lon);
            out += ',';
            appendJsonNumber(out, entry.place.altFt);
            out += ']';
        } else {
            out += "null";
        }
        out += ",\"sound\":";
        appendJsonText(out, zp::soundLabel(entry));
        out += '}';
    }
    // Those that could not be loaded too, so that a page can tell which were not given.
    std::vector<std::string> named;
    for (const zp::SceneryEntry& entry : s.entries) {
        std::string path;
        if (entry.sound >= 0)
            path = s.sounds[static_cast<size_t>(entry.sound)].path;
        else if (entry.hasEquals && !entry.soundName.empty() && entry.text.size() <= zp::kEntryTextLimit)
            path = zp::resolvePath(s.dir, entry.soundName);
        if (!path.empty() && std::find(named.begin(), named.end(), path) == named.end()) named.push_back(path);
    }
    out += "],\"sounds\":[";
    for (size_t i = 0; i < named.size(); ++i) {
        if (i) out += ',';
        appendJsonText(out, named[i]);
    }
    out += "]}";
    return out;
}

// The path's findings as a check of it lists them, in file order, and its steps when a run
// would take them: 0 read, 2 refused (no steps kept).
int32_t pathPoints(const std::string& name) {
    const zp::FlightPath path = givenPath(name);
    zp::Diagnostics found = path.diagnostics;
    if (zp::countOf(found, zp::Severity::Error) == 0) zp::checkPath(path, name, found);
    zp::sortByPosition(found);
    if (path.steps.size() > zp::kMostSteps)
        found.push_back({name, {}, zp::Severity::Error, "more than " + std::to_string(zp::kMostSteps) + " steps", zp::FindingKind::TooManySteps});
    zp::summarise(found);
    std::string& listing = texts[kPathListing];
    listing.clear();
    for (const zp::Diagnostic& d : found) d.appendTo(listing);
    listing += zp::verdict(found) + "\n";
    texts[kPathPointName] = path.pointName;
    texts[kPathStartUtc].clear();
    pathValues.clear();
    pathValues.shrink_to_fit();
    if (zp::countOf(found, zp::Severity::Error) > 0) return 2;
    texts[kPathStartUtc] = path.startUtc;
    pathValues.reserve(4 * path.steps.size());
    for (const zp::PathStep& step : path.steps)
        pathValues.insert(pathValues.end(), {step.timeS, step.user.lat, step.user.lon, step.user.altFt});
    return 0;
}

// 0 set up, 1 the plug-in failed (the fault text), 2 the scenery has errors (the listing).
int32_t liveStart(const std::string& sceneryName, double loadRadiusNm) {
    endLive();
    std::fill(texts, texts + kRunTexts, std::string());
    const auto text = files.find(sceneryName);
    if (text == files.end()) {
        texts[kListing] = sceneryName + ": " + notGiven() + "\n";
        return 2;
    }
    liveScenery = zp::parseScenery(text->second, sceneryName, zp::directoryOf(sceneryName), loadSound);
    texts[kScenery] = sceneryJson(liveScenery);
    zp::Diagnostics found = zp::findings(liveScenery, nullptr, "");
    zp::summarise(found);
    std::string& listing = texts[kListing];
    for (const zp::Diagnostic& d : found) d.appendTo(listing);
    if (zp::countOf(found, zp::Severity::Error) > 0) {
        listing += zp::verdict(found) + "; nothing was run\n";
        return 2;
    }
    zp::PluginExports plugin;
    if (!freshModule(plugin)) {
        texts[kFault] = "the module could not be loaded";
        return 1;
    }
    const zp::RunOptions options = runOptions(loadRadiusNm);
    live = std::make_unique<zp::PreviewSession>(plugin, liveScenery, options);
    for (const std::string& line : live->result().setupLog) texts[kSetup] += line + "\n";
    if (!live->running()) {
        texts[kFault] = std::string(kPluginFile) + ": " + live->result().fault;
        live.reset();
        return 1;
    }
    return 0;
}

}  // namespace

// Room for SIZE bytes that the caller fills and gives back with zp_free.
ZP_EXPORT(zp_alloc) uint8_t* zpAlloc(uint32_t size) { return static_cast<uint8_t*>(malloc(size ? size : 1)); }
ZP_EXPORT(zp_free) void zpFree(uint8_t* block) { free(block); }

// A file under the name the scenery or the path gives it (sound files resolved against the
// scenery's directory, as "dir/bell.wav"); a second file of one name replaces the first.
ZP_EXPORT(zp_add_file) void zpAddFile(const char* name, uint32_t nameSize, const char* data, uint32_t size) {
    files[textOf(name, nameSize)] = textOf(data, size);
    lastPathRead.reset();
}
ZP_EXPORT(zp_clear_files) void zpClearFiles(void) {
    files.clear();
    lastPathRead.reset();
}

// What the file NAME is, from its content (zp::fileKindOf, the name only breaking a tie):
// 0 unknown, 1 a sound, 2 a scenery, 3 + K a path of the Kth format of zp_path_format;
// -1 when no file of that name was given.
ZP_EXPORT(zp_file_kind) int32_t zpFileKind(const char* name, uint32_t nameSize) {
    const std::string key = textOf(name, nameSize);
    const auto found = files.find(key);
    if (found == files.end()) return -1;
    const zp::FileType type = zp::fileKindOf(found->second, key);
    return type.kind == zp::FileKind::Path ? static_cast<int32_t>(zp::FileKind::Path) + static_cast<int32_t>(type.format - zp::pathFormats().data())
                                           : static_cast<int32_t>(type.kind);
}
static_assert(static_cast<int>(zp::FileKind::Sound) == 1 && static_cast<int>(zp::FileKind::Scenery) == 2 &&
              static_cast<int>(zp::FileKind::Path) == 3);

// The path formats, from 0 up, as zp_file_kind counts them: K's word ("csv") as a C string,
// null past the last.
ZP_EXPORT(zp_path_format) const char* zpPathFormat(uint32_t k) {
    static std::vector<std::string> ids;
    if (ids.empty())
        for (const zp::PathFormat& f : zp::pathFormats()) ids.emplace_back(f.id);
    return k < ids.size() ? ids[k].c_str() : nullptr;
}

// The path file NAME as a run would read it with the path options, before any run: 0 read,
// 2 refused; text 10 its findings and verdict as a check lists them, 11 what it calls a point
// ("row", "point", "fix"), 12 its first step's clock time (ISO 8601 UTC) when it gives the
// day; zp_path_point_values four doubles per step (time in seconds, latitude, longitude,
// altitude in feet), none when refused. Kept until the next zp_path_points.
ZP_EXPORT(zp_path_points) int32_t zpPathPoints(const char* name, uint32_t nameSize) { return pathPoints(textOf(name, nameSize)); }
ZP_EXPORT(zp_path_point_count) uint32_t zpPathPointCount(void) { return static_cast<uint32_t>(pathValues.size() / 4); }
ZP_EXPORT(zp_path_point_values) const double* zpPathPointValues(void) { return pathValues.data(); }

// The path of the next runs when they name no path file: a straight pass along the great
// circle, as --from, --to, --speed and --step ...
ZP_EXPORT(zp_set_pass)
void zpSetPass(double fromLat, double fromLon, double fromAltFt, double toLat, double toLon, double toAltFt, double speedKt, double stepS) {
    pass = zp::straightPass({fromLat, fromLon, fromAltFt}, {toLat, toLon, toAltFt}, speedKt, stepS, zp::kMostSteps);
}
// ... or a route through COUNT waypoints, each three doubles (latitude, longitude, altitude in
// feet): a straight pass along each leg in turn, each leg starting where the last one arrived.
ZP_EXPORT(zp_set_route) void zpSetRoute(const double* values, uint32_t count, double speedKt, double stepS) {
    pass = zp::FlightPath{};
    if (count < 2) {
        pass->diagnostics.push_back({"route", {}, zp::Severity::Error, "a route needs two waypoints or more", zp::FindingKind::BadPass});
        return;
    }
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const double* a = values + 3 * i;
        const double* b = a + 3;
        const size_t room = zp::kMostSteps > pass->steps.size() ? zp::kMostSteps - pass->steps.size() : 0;
        zp::FlightPath leg = zp::straightPass({a[0], a[1], a[2]}, {b[0], b[1], b[2]}, speedKt, stepS, room);
        if (leg.steps.empty()) {
            pass->steps.clear();
            pass->diagnostics = leg.diagnostics;
            return;
        }
        const double start = pass->steps.empty() ? 0 : pass->steps.back().timeS;
        // A leg's first step is the last one's arrival.
        for (size_t k = pass->steps.empty() ? 0 : 1; k < leg.steps.size(); ++k)
            pass->steps.push_back({start + leg.steps[k].timeS, leg.steps[k].user, 0});
    }
}
// ... or a hover at one point for DURATION_S seconds, a step every STEP_S, as --at.
ZP_EXPORT(zp_set_hover) void zpSetHover(double lat, double lon, double altFt, double durationS, double stepS) {
    pass = zp::hover({lat, lon, altFt}, durationS, stepS, zp::kMostSteps);
}
// How the next runs read their path files: SPEED_KT above 0 times the points by their ground
// distance at that speed (as --speed), TRACK the GPX track from 1 (0: the first).
ZP_EXPORT(zp_set_path_options) void zpSetPathOptions(double speedKt, int32_t track) { pathOptions = {speedKt, track}; }
// ... or COUNT single positions, each four doubles: time in seconds (increasing), latitude,
// longitude, altitude in feet. One position answers what is heard standing there.
ZP_EXPORT(zp_set_positions) void zpSetPositions(const double* values, uint32_t count) {
    pass = zp::FlightPath{};
    for (uint32_t i = 0; i < count; ++i) {
        const double* v = values + 4 * i;
        if (i > 0 && !(v[0] > pass->steps.back().timeS)) {
            pass->steps.clear();
            pass->diagnostics.push_back({"positions", {}, zp::Severity::Error,
                                         "position " + std::to_string(i + 1) + ": its time does not come after the one before",
                                         zp::FindingKind::BadPass});
            return;
        }
        pass->steps.push_back({v[0], {v[1], v[2], v[3]}, 0});
    }
}

// Reads, checks and runs the scenery along the path file PATH (any path format, told apart by
// content, as zone-preview.exe reads them; when PATH is empty, the pass, route or positions set
// last); FLAGS: 1 check only, 2 strict check, 4 no table, 8 the plot and the
// map, 16 the table's rows kept to be asked for a few at a time (zp_table_lines). The answer
// is zone-preview.exe's exit status for the same.
ZP_EXPORT(zp_run)
int32_t zpRun(const char* sceneryName, uint32_t sceneryNameSize, const char* pathName, uint32_t pathNameSize, uint32_t flags,
              double loadRadiusNm) {
    return run(textOf(sceneryName, sceneryNameSize), textOf(pathName, pathNameSize), flags, loadRadiusNm);
}

// The last run's texts: 0 the diagnostics as zone-preview.exe lists them (with the verdict of
// a check, or of a scenery that cannot run), 1 the table, 2 the summary, 3 the plot's SVG,
// 4 the map's SVG, 5 the plug-in's fault that stopped the run; of the live session below, 6 its
// set-up, 7 its last move, 8 its scenery; 9 the table's lines last asked for (zp_table_lines,
// zp_table_header); 10 to 12 those of zp_path_points, which a run leaves alone; 13 the last
// run's findings of the scenery file with their fixes, as JSON (fixesJson).
ZP_EXPORT(zp_text) const char* zpText(int32_t which) { return which >= 0 && which < kTextCount ? texts[which].data() : nullptr; }
ZP_EXPORT(zp_text_size) uint32_t zpTextSize(int32_t which) {
    return which >= 0 && which < kTextCount ? static_cast<uint32_t>(texts[which].size()) : 0;
}

// The last run's plot again for the window T0 to T1 seconds (the whole run when T1 is not
// above T0), as text 3.
ZP_EXPORT(zp_plot_window) void zpPlotWindow(double t0, double t1) {
    if (result.steps == 0) return;
    zp::TimePlotOptions plot;
    plot.title = "zone-preview: " + baseName(scenery.file);
    if (t1 > t0) plot.window = std::make_pair(t0, t1);
    texts[kPlot].clear();
    zp::writeTimePlot(zp::stringSink(texts[kPlot]), result, scenery, plot);
}

// Why each place of the last run was never heard, as text 14: a JSON array of one text per
// entry, empty for a place that was heard (or has no place), as the CLI's map rings it.
ZP_EXPORT(zp_unheard) void zpUnheard(void) {
    std::string& out = texts[kUnheard];
    out = "[";
    for (size_t p = 0; p < scenery.entries.size() && result.steps > 0; ++p) {
        if (p) out += ',';
        appendJsonText(out, scenery.entries[p].hasPlace ? zp::whyNeverHeard(result, scenery, p) : std::string());
    }
    out += "]";
}

// The table of the last run made with flag 16, without the whole text: its lines after the
// header (the set-up's comments, then per step the comments of the objects created or
// destroyed before it and its row), how many of them are the set-up's, the line of each
// step's row, and as text 9 lines FIRST to FIRST + COUNT - 1 or the header. A live session
// does not disturb them.
ZP_EXPORT(zp_table_line_count) uint32_t zpTableLineCount(void) { return static_cast<uint32_t>(tableIndex.count); }
ZP_EXPORT(zp_table_setup_lines) uint32_t zpTableSetupLines(void) { return tableIndex.count ? static_cast<uint32_t>(result.setupLog.size()) : 0; }
ZP_EXPORT(zp_table_step_lines) const uint32_t* zpTableStepLines(void) { return tableIndex.stepLine.data(); }
ZP_EXPORT(zp_table_lines) void zpTableLines(uint32_t first, uint32_t count) {
    texts[kTableLines].clear();
    zp::appendTableLines(texts[kTableLines], result, scenery, tableIndex, first, count);
}
ZP_EXPORT(zp_table_header) void zpTableHeader(void) {
    texts[kTableLines] = tableIndex.count ? zp::tableHeader(result.places, result.loadRadiusNm > 0) : std::string();
}

// The last run's figures: per step its time, where the user was (latitude, longitude,
// altitude), the standing volume (NaN before any) and the place that set it (-1 before any);
// per step and place, what MeasureDistance answered in feet (NaN: not asked).
ZP_EXPORT(zp_steps) uint32_t zpSteps(void) { return static_cast<uint32_t>(result.steps); }
ZP_EXPORT(zp_places) uint32_t zpPlaces(void) { return static_cast<uint32_t>(result.places); }
ZP_EXPORT(zp_time) const double* zpTime(void) { return result.time.data(); }
static_assert(sizeof(zp::GeoPoint) == 3 * sizeof(double));
ZP_EXPORT(zp_user) const double* zpUser(void) { return reinterpret_cast<const double*>(result.user.data()); }
ZP_EXPORT(zp_standing) const float* zpStanding(void) { return result.standing.data(); }
ZP_EXPORT(zp_driver) const int32_t* zpDriver(void) { return result.driver.data(); }
ZP_EXPORT(zp_distance) const float* zpDistance(void) { return result.distance.data(); }
// Per step and place, 1 where the plug-in drove the sound for that place.
ZP_EXPORT(zp_in_range) const uint8_t* zpInRange(void) { return result.inRange.data(); }
// The mixer's sounds of the last run, in the order loaded: the file, the step it was loaded in,
// and its volume after each step from then on (what a WAV of the run plays it at).
ZP_EXPORT(zp_sounds) uint32_t zpSounds(void) { return static_cast<uint32_t>(result.soundVolume.size()); }
ZP_EXPORT(zp_sound_name) const char* zpSoundName(uint32_t i) { return i < zp::host().sounds().size() ? zp::host().sounds()[i].name.c_str() : ""; }
ZP_EXPORT(zp_sound_load_step) uint32_t zpSoundLoadStep(uint32_t i) {
    return i < zp::host().sounds().size() ? static_cast<uint32_t>(zp::host().sounds()[i].loadStep) : 0;
}
ZP_EXPORT(zp_sound_volume) const float* zpSoundVolume(uint32_t i) { return i < result.soundVolume.size() ? result.soundVolume[i].data() : nullptr; }

// The live session, for a listener moved by hand. zp_live_start reads the scenery NAME, loads
// the plug-in afresh and sets it up (text 6 its lines), with objects created and destroyed
// within LOAD_RADIUS_NM when above 0; the answer as zp_run's (0 set up). Each zp_live_move is
// one step there, TIME_S after the start (increasing), and leaves text 7: the step as JSON.
// Text 8 is the scenery's objects, places and sound files as JSON, even with errors.
// zp_live_end unloads the plug-in; a run or a new start ends the session too.
ZP_EXPORT(zp_live_start) int32_t zpLiveStart(const char* sceneryName, uint32_t sceneryNameSize, double loadRadiusNm) {
    return liveStart(textOf(sceneryName, sceneryNameSize), loadRadiusNm);
}
// COUNT moves at once, each four doubles (time in seconds, latitude, longitude, altitude in
// feet), text 7 the last one's step: for replaying a flight's steps into the session. 0 done,
// 1 no session or a time that does not come after the one before; a refused move ends the
// batch there, text 7 then the last step made before it (none when it was the first).
ZP_EXPORT(zp_live_moves) int32_t zpLiveMoves(const double* values, uint32_t count) {
    texts[kMove].clear();
    if (!live || !live->running()) return 1;
    const zp::RunResult& r = live->result();
    // Room for a batch at once; single moves keep the vectors' own growth.
    if (count > 1) live->reserve(r.steps + count);
    for (uint32_t i = 0; i < count; ++i) {
        const double* v = values + 4 * i;
        if (r.steps > 0 && !(v[0] > r.time.back())) {
            if (i > 0) texts[kMove] = moveJson();
            return 1;
        }
        live->step(v[0], {v[1], v[2], v[3]});
    }
    if (r.steps > 0) texts[kMove] = moveJson();
    return 0;
}
// One move, as zp_live_moves.
ZP_EXPORT(zp_live_move) int32_t zpLiveMove(double timeS, double lat, double lon, double altFt) {
    const double values[4] = {timeS, lat, lon, altFt};
    return zpLiveMoves(values, 1);
}
ZP_EXPORT(zp_live_end) void zpLiveEnd(void) { endLive(); }
