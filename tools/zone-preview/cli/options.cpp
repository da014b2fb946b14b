#include "options.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <string_view>

#include "diagnostic.h"
#include "numbers.h"
#include "path_formats.h"
#include "place.h"
#include "spelling.h"

namespace zp {

namespace {

const char* const kUsage =
    "usage: zone-preview [options] SCENERY\n"
    "Plays a scenery file's proximity sound objects through the plug-in along a flight path.\n"
    "\n"
    "the path, one of:\n"
    "@PATH_FORMATS@"
    "  --from LAT,LON[,ALT] --to LAT,LON[,ALT] --speed KNOTS [--step SECONDS]\n"
    "                         a straight pass along the great circle (step 1 s by default)\n"
    "  --at LAT,LON[,ALT] --duration SECONDS [--step SECONDS]\n"
    "                         listen at one point: a hover there, every output as for a path\n"
    "\n"
    "other options:\n"
    "  --dll FILE             the plug-in (default: KOVA_SCENE_OBJECTS_SOUND_v10.dll beside the program)\n"
    "  --table FILE           write the table to FILE instead of standard output\n"
    "  --no-table             write no table\n"
    "  --svg FILE             plot the standing volume and the distances over time\n"
    "  --window START,END     plot only the run from START to END seconds\n"
    "  --map FILE             draw the places, their ranges and the path, as SVG\n"
    "  --wav FILE             render what the user hears, 16-bit PCM mono\n"
    "  --rate HZ              sample rate of the WAV (default 22050)\n"
    "  --report FILE.html     zone-preview.html with the scenery, its sounds, the path and the\n"
    "                         options inside: it runs the flight when opened (plot, map, table,\n"
    "                         summary, playback)\n"
    "  --page FILE.html       the zone-preview.html that --report starts from (default: the one\n"
    "                         beside the program)\n"
    "  --export FILE.geojson  the places, ranges, path and stretches in range for a GIS; or\n"
    "  --export FILE.kml      for a virtual globe (KML 2.2); both may be given\n"
    "  --load-radius NM       create each object when the user comes within NM of its nearest\n"
    "                         place and destroy it beyond 1.1 times that (a model of a host's\n"
    "                         loading radius); with --check, warn where one in range goes unserved\n"
    "                         and where one is heard with the sound another loaded\n"
    "  --timings              time each phase, on standard error\n"
    "  --check                read the scenery, its sound files and the path if given, run nothing,\n"
    "                         and list every error and warning (file:line:column) and a verdict\n"
    "  --fix                  apply the fixes that the findings name to the scenery file (a backup\n"
    "                         beside it first, SCENERY.orig, which must not be there yet), list\n"
    "                         each as file:line:column: fixed: ..., then check the file as --check\n"
    "  --strict               with --check or --fix: warnings fail too (exit status 1)\n"
    "  --allow NAME           leave out the warnings of one kind (below); repeatable\n"
    "  --format FORMAT        with --check: text (default), json, or sarif (SARIF 2.1.0, for CI)\n"
    "  --version              the preview's version and the plug-in's identification\n"
    "  --help                 this text\n"
    "An option's value follows it (--svg out.svg) or is joined to it by '=' (--svg=out.svg).\n"
    "\n"
    "exit status: 0 done, 2 bad input (each fault as file:line:column: error: ...), 1 the plug-in\n"
    "failed or an output could not be written; no output file is left behind on failure.\n"
    "--check: 0 no errors, 2 errors, 1 warnings with --strict; --fix: the same for the fixed file,\n"
    "1 when the backup cannot be written.\n"
    "\n"
    "Each warning ends with the name of its kind, [name], which --allow takes:\n"
    "@KINDS@"
    "Errors end with the name of theirs too; --allow takes none of them. docs/findings.md\n"
    "says what each kind means, with an example of it and its fix.\n"
    "\n"
    "The scenery and path formats, every option and what the preview host answers:\n"
    "docs/zone-preview.md\n";

[[noreturn]] void fail(const std::string& message) { throw InputError("command line", {}, message); }

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An output whose name ends in another format's extension is most likely a slip.
void checkExtension(const char* option, const std::string& file, std::initializer_list<const char*> fitting, const char* what) {
    const size_t slash = file.find_last_of("/\\");
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == file.size()) return;
    const std::string extension = lowerCase(file.substr(dot));
    for (const char* e : fitting)
        if (extension == e) return;
    fail(std::string(option) + " writes " + what + ", but '" + file + "' ends in " + file.substr(dot) +
         "; give a name that ends in " + *fitting.begin() + ", such as '" + file.substr(0, dot) + *fitting.begin() + "'");
}

GeoPoint point(const std::string& option, const std::string& text) {
    // The same form as an entry's place, without the sound file.
    const PlaceParse parsed = parsePlace(text + "=x");
    if (!parsed.ok) fail(option + " " + text + ": " + parsed.error + (parsed.fix.empty() ? "" : "; " + parsed.fix));
    return parsed.place;
}

std::string lowerExtension(const std::string& file) {
    const size_t dot = file.find_last_of('.');
    const size_t slash = file.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = file.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

double number(const std::string& option, const std::string& text) {
    const auto value = parseDecimal(text);
    if (!value) fail(option + ": bad number '" + text + "'");
    return *value;
}

// An argument that is an option rather than a value: "--anything", or "-" and a letter
// ("-h"); "-5,50" is a value.
bool isOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-' && (arg[1] == '-' || (arg[1] >= 'a' && arg[1] <= 'z') || (arg[1] >= 'A' && arg[1] <= 'Z'));
}

// --path and --track, with each format the registry has.
std::string pathFormatsUsage() {
    std::string text = "  --path FILE            one step per point of a path file, its format told by its content:\n";
    for (const PathFormat& f : pathFormats()) text += "                           " + std::string(f.about) + "\n";
    text += "                         --speed KNOTS times points that have no times\n";
    text += "  --track N              the Nth track (or route) of a " + pathFormatList(true) + " file instead of its first\n";
    return text;
}

}  // namespace

std::string usage() {
    std::string kinds;
    for (size_t k = 0; k < kFindingKindCount; ++k) {
        if (isErrorKind(kFindingKinds[k].kind)) continue;
        std::string line = "  " + std::string(kFindingKinds[k].name);
        line.resize(std::max<size_t>(line.size() + 1, 25), ' ');
        kinds += line + std::string(kFindingKinds[k].about) + "\n";
    }
    std::string text = kUsage;
    text.replace(text.find("@KINDS@"), 7, kinds);
    text.replace(text.find("@PATH_FORMATS@"), 14, pathFormatsUsage());
    return text;
}

namespace {

// What the command line has said so far.
struct Parse {
    Options o;
    bool haveStep = false, haveRate = false, haveDuration = false, haveFormat = false, haveSpeed = false, haveTrack = false;
};

// An option: its name, whether a value follows it, and what it does with the value.
struct OptionRule {
    std::string_view name;
    bool takesValue;
    void (*take)(Parse& p, const std::string& option, const std::string& value);
};

using Value = const std::string&;

void takeTrack(Parse& p, Value option, Value value) {
    const double n = number(option, value);
    if (!(n >= 1 && n <= 1e6) || n != static_cast<double>(static_cast<int>(n))) fail("--track needs a whole number from 1");
    p.o.track = static_cast<int>(n);
    p.haveTrack = true;
}

void takeExport(Parse& p, Value, Value file) {
    const std::string ext = lowerExtension(file);
    std::string* target = ext == "geojson" ? &p.o.geojson : ext == "kml" ? &p.o.kml : nullptr;
    if (!target) fail("--export " + file + ": the name ends in neither .geojson nor .kml, the two formats it writes");
    if (!target->empty()) fail("--export " + file + ": a second " + (ext == "kml" ? "KML" : "GeoJSON") + " file; give one of each at most");
    *target = file;
}

void takeWindow(Parse& p, Value option, Value text) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) fail("--window needs START,END in seconds");
    const double start = number(option, text.substr(0, comma));
    const double end = number(option, text.substr(comma + 1));
    if (!(end > start)) fail("--window END must be after START");
    p.o.window = std::make_pair(start, end);
}

void takeAllow(Parse& p, Value, Value name) {
    const auto kind = kindNamed(name);
    if (kind && isErrorKind(*kind)) fail("--allow " + name + ": that is a kind of error, and an error cannot be allowed");
    if (!kind) {
        std::vector<std::string_view> names;
        for (size_t k = 0; k < kFindingKindCount; ++k)
            if (!isErrorKind(kFindingKinds[k].kind)) names.push_back(kFindingKinds[k].name);
        const std::string near = suggestion(name, names);
        fail("--allow " + name + ": no kind of warning has that name" + (near.empty() ? "" : "; did you mean '" + near + "'?") +
             " (--help lists them)");
    }
    p.o.allow.push_back(*kind);
}

void takeFormat(Parse& p, Value, Value format) {
    if (format == "text") p.o.format = Options::Format::Text;
    else if (format == "json") p.o.format = Options::Format::Json;
    else if (format == "sarif") p.o.format = Options::Format::Sarif;
    else {
        const std::string near = suggestion(format, {"text", "json", "sarif"});
        fail("--format " + format + ": the formats are text, json and sarif" + (near.empty() ? "" : "; did you mean '" + near + "'?"));
    }
    p.haveFormat = true;
}

void takeRate(Parse& p, Value option, Value value) {
    const double r = number(option, value);
    if (r < 1000 || r > 192000 || r != static_cast<double>(static_cast<uint32_t>(r))) fail("--rate must be a whole number of Hz from 1000 to 192000");
    p.o.rate = static_cast<uint32_t>(r);
    p.haveRate = true;
}

void takeLoadRadius(Parse& p, Value option, Value value) {
    const double radius = number(option, value);
    if (!(radius > 0)) fail("--load-radius must be above 0 nautical miles");
    p.o.loadRadiusNm = radius;
}

// Every option the command line takes; the hint for a misspelt one is among their names.
constexpr OptionRule kOptions[] = {
    {"--help", false, [](Parse& p, Value, Value) { p.o.help = true; }},
    {"-h", false, [](Parse& p, Value, Value) { p.o.help = true; }},
    {"--path", true, [](Parse& p, Value, Value v) { p.o.pathFile = v; }},
    {"--track", true, takeTrack},
    {"--from", true, [](Parse& p, Value a, Value v) { p.o.from = point(a, v); }},
    {"--to", true, [](Parse& p, Value a, Value v) { p.o.to = point(a, v); }},
    {"--speed", true, [](Parse& p, Value a, Value v) { p.o.speedKt = number(a, v); p.haveSpeed = true; }},
    {"--step", true, [](Parse& p, Value a, Value v) { p.o.stepS = number(a, v); p.haveStep = true; }},
    {"--at", true, [](Parse& p, Value a, Value v) { p.o.at = point(a, v); }},
    {"--duration", true, [](Parse& p, Value a, Value v) { p.o.durationS = number(a, v); p.haveDuration = true; }},
    {"--dll", true, [](Parse& p, Value, Value v) { p.o.dll = v; }},
    {"--table", true, [](Parse& p, Value, Value v) { p.o.table = v; }},
    {"--no-table", false, [](Parse& p, Value, Value) { p.o.noTable = true; }},
    {"--svg", true, [](Parse& p, Value, Value v) { p.o.svg = v; }},
    {"--window", true, takeWindow},
    {"--map", true, [](Parse& p, Value, Value v) { p.o.map = v; }},
    {"--wav", true, [](Parse& p, Value, Value v) { p.o.wav = v; }},
    {"--rate", true, takeRate},
    {"--report", true, [](Parse& p, Value, Value v) { p.o.report = v; }},
    {"--page", true, [](Parse& p, Value, Value v) { p.o.page = v; }},
    {"--export", true, takeExport},
    {"--load-radius", true, takeLoadRadius},
    {"--timings", false, [](Parse& p, Value, Value) { p.o.timings = true; }},
    {"--check", false, [](Parse& p, Value, Value) { p.o.check = true; }},
    {"--fix", false, [](Parse& p, Value, Value) { p.o.fix = true; }},
    {"--strict", false, [](Parse& p, Value, Value) { p.o.strict = true; }},
    {"--allow", true, takeAllow},
    {"--format", true, takeFormat},
    {"--version", false, [](Parse& p, Value, Value) { p.o.version = true; }},
};

const OptionRule* ruleNamed(std::string_view name) {
    for (const OptionRule& rule : kOptions)
        if (rule.name == name) return &rule;
    return nullptr;
}

[[noreturn]] void unknownOption(const std::string& a) {
    const std::vector<std::string_view> names = optionNames();
    const std::string near = suggestion(a, names);
    fail("unknown option '" + a + "'" + (near.empty() ? "" : "; did you mean '" + near + "'?") + " (see --help)");
}

// The options one by one; what they say together is judged after.
Parse readArguments(const std::vector<std::string>& args) {
    Parse p;
    for (size_t i = 0; i < args.size(); ++i) {
        // "--option=value" is "--option value".
        std::string a = args[i];
        std::optional<std::string> joined;
        if (a.size() > 2 && a[0] == '-' && a[1] == '-') {
            const size_t equals = a.find('=');
            if (equals != std::string::npos) {
                joined = a.substr(equals + 1);
                a.resize(equals);
            }
        }
        const OptionRule* rule = ruleNamed(a);
        if (!rule && a.size() > 1 && a[0] == '-') unknownOption(a);
        if (!rule) {
            if (!p.o.scenery.empty()) fail("a second scenery file '" + a + "'; one run takes one scenery");
            p.o.scenery = a;
            continue;
        }
        std::string value;
        if (rule->takesValue) {
            if (joined && joined->empty()) fail(a + " needs a value after '='");
            if (!joined && i + 1 >= args.size()) fail(a + " needs a value");
            if (!joined && isOption(args[i + 1])) fail(a + " needs a value, not the option '" + args[i + 1] + "'");
            value = joined ? *joined : args[++i];
        } else if (joined) {
            fail(a + " takes no value");
        }
        rule->take(p, a, value);
    }
    return p;
}

}  // namespace

std::vector<std::string_view> optionNames() {
    std::vector<std::string_view> names;
    for (const OptionRule& rule : kOptions)
        if (rule.name.substr(0, 2) == "--") names.push_back(rule.name);
    return names;
}

Options parseOptions(const std::vector<std::string>& args) {
    const Parse p = readArguments(args);
    Options o = p.o;
    const bool haveStep = p.haveStep, haveRate = p.haveRate, haveDuration = p.haveDuration, haveFormat = p.haveFormat,
               haveSpeed = p.haveSpeed, haveTrack = p.haveTrack;
    if (o.help || o.version) return o;
    if (o.scenery.empty()) fail("no scenery file given (see --help)");
    if (o.fix && haveFormat) fail("--fix lists its fixes and the check of the fixed file as text; leave out --format");
    // --fix is a check of the fixed file.
    o.check = o.check || o.fix;
    if (o.strict && !o.check) fail("--strict belongs to --check");
    if (haveFormat && !o.check) fail("--format belongs to --check; a run lists its findings as text on standard error");
    if (o.check) {
        const std::pair<const std::string*, const char*> outputs[] = {
            {&o.table, "--table"}, {&o.svg, "--svg"}, {&o.wav, "--wav"}, {&o.map, "--map"}, {&o.report, "--report"},
            {&o.geojson, "--export"}, {&o.kml, "--export"}};
        for (const auto& [file, option] : outputs)
            if (!file->empty()) fail(std::string(o.fix ? "--fix" : "--check") + " runs nothing and writes no output; leave out " + option);
    }
    if (!o.svg.empty()) checkExtension("--svg", o.svg, {".svg"}, "SVG");
    if (!o.map.empty()) checkExtension("--map", o.map, {".svg"}, "SVG");
    if (!o.wav.empty()) checkExtension("--wav", o.wav, {".wav"}, "a WAV file");
    if (!o.report.empty()) checkExtension("--report", o.report, {".html", ".htm"}, "an HTML page");
    // Options that shape an output nobody asked for would be dropped without a word.
    if (o.window && o.svg.empty()) fail("--window belongs to the plot: give --svg (the report's plot zooms in the page)");
    if (haveRate && o.wav.empty()) fail("--rate belongs to the sound: give --wav (the report plays at the browser's rate)");
    if (!o.page.empty() && o.report.empty()) fail("--page belongs to --report");
    // --speed with --path times the path's points; without, it belongs to a straight pass.
    const bool pass = o.from || o.to || (haveSpeed && o.pathFile.empty());
    if (haveTrack && o.pathFile.empty()) fail("--track belongs to --path, for a " + pathFormatList(true) + " file of several tracks");
    if (haveSpeed && !pass && !(o.speedKt > 0)) fail("--speed must be above 0 knots");
    if (haveDuration && !o.at) fail("--duration belongs to --at");
    if (o.at) {
        if (pass || !o.pathFile.empty()) fail("--at listens at one point, which is a path of its own: leave out --path or --from/--to/--speed");
        if (!haveDuration) fail("--at needs --duration SECONDS, how long to listen there");
        if (!(o.durationS > 0)) fail("--duration must be above 0 seconds");
        if (!(o.stepS > 0)) fail("--step must be above 0 seconds");
        if (o.noTable && !o.table.empty()) fail("--table and --no-table contradict each other");
        return o;
    }
    if (o.check && !pass) return o;  // a check reads the path only when one is given
    if (pass && !o.pathFile.empty()) fail("--path and --from/--to are two kinds of path; give one");
    if (!pass && o.pathFile.empty()) fail("no path: give --path FILE, --from, --to and --speed, or --at and --duration");
    if (pass && (!o.from || !o.to)) fail("a straight pass needs both --from and --to");
    if (pass && !(o.speedKt > 0)) fail("a straight pass needs --speed above 0 knots");
    if (haveStep && !pass) fail("--step belongs to a straight pass; a path file has a step per point");
    if (!(o.stepS > 0)) fail("--step must be above 0 seconds");
    if (o.noTable && !o.table.empty()) fail("--table and --no-table contradict each other");
    return o;
}

}  // namespace zp
