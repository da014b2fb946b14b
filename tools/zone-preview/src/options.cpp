/*
 * Turns the argument list into one Options value in two passes. The loop reads each argument,
 * converts its value and refuses a malformed one at once; the rules that join several options are
 * tested after the loop, so the order on the command line does not matter to them. Any refusal
 * leaves by an InputError, so a returned Options has passed the rules that apply to its mode. An
 * option with a value that is given twice keeps the later one.
 */
#include "options.h"

#include "diagnostic.h"
#include "numbers.h"
#include "place.h"

namespace zp {

const char* const kUsage =
    "usage: zone-preview [options] SCENERY\n"
    "Plays a scenery file's proximity sound objects through the plug-in along a flight path.\n"
    "\n"
    "the path, one of:\n"
    "  --path FILE            CSV with a header: time_s,lat,lon,alt_ft; one time step per row\n"
    "  --from LAT,LON[,ALT] --to LAT,LON[,ALT] --speed KNOTS [--step SECONDS]\n"
    "                         a straight pass along the great circle (step 1 s by default)\n"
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
    "  --timings              time each phase, on standard error\n"
    "  --help                 this text\n"
    "\n"
    "exit status: 0 done, 2 bad input (the message names file:line:column), 1 the plug-in\n"
    "failed or an output could not be written; no output file is left behind on failure.\n";

namespace {

// Marked noreturn because the helpers below use a parsed value right after the test that calls
// this.
[[noreturn]] void fail(const std::string& message) { throw InputError("command line", {}, message); }

// An altitude left out is 0, and latitude and longitude get the same range checks as a place in
// the scenery.
GeoPoint point(const std::string& option, const std::string& text) {
    // The same form as an entry's place, without the sound file.
    const PlaceParse parsed = parsePlace(text + "=x");
    if (!parsed.ok) fail(option + " " + text + ": " + parsed.error);
    return parsed.place;
}

double number(const std::string& option, const std::string& text) {
    const auto value = parseDecimal(text);
    if (!value) fail(option + ": bad number '" + text + "'");
    return *value;
}

}  // namespace

Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    // stepS starts at 1, so its value cannot tell whether --step was given; this flag can.
    bool haveStep = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i onto the value, so the loop's own increment then passes it. The next argument is
        // taken even when it starts with a minus, which lets --from -33.9,18.4 work. The name in a
        // stays bound to the option itself, so messages still quote it.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) fail(a + " needs a value");
            return args[++i];
        };
        if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--path") o.pathCsv = value();
        else if (a == "--from") o.from = point(a, value());
        else if (a == "--to") o.to = point(a, value());
        else if (a == "--speed") o.speedKt = number(a, value());
        else if (a == "--step") { o.stepS = number(a, value()); haveStep = true; }
        else if (a == "--dll") o.dll = value();
        else if (a == "--table") o.table = value();
        else if (a == "--no-table") o.noTable = true;
        else if (a == "--svg") o.svg = value();
        else if (a == "--wav") o.wav = value();
        else if (a == "--map") o.map = value();
        else if (a == "--report") o.report = value();
        else if (a == "--window") {
            const std::string& text = value();
            const size_t comma = text.find(',');
            if (comma == std::string::npos) fail("--window needs START,END in seconds");
            const double start = number(a, text.substr(0, comma));
            // Only the first comma splits: 10,60,5 leaves 60,5 as the end, which is refused as a
            // bad number.
            const double end = number(a, text.substr(comma + 1));
            if (!(end > start)) fail("--window END must be after START");
            o.window = std::make_pair(start, end);
        } else if (a == "--load-radius") {
            const double radius = number(a, value());
            if (!(radius > 0)) fail("--load-radius must be above 0 nautical miles");
            o.loadRadiusNm = radius;
        } else if (a == "--check") o.check = true;
        else if (a == "--strict") o.strict = true;
        else if (a == "--version") o.version = true;
        else if (a == "--rate") {
            const double r = number(a, value());
            // The range is tested first, so the cast runs only on values that fit in 32 bits.
            // 22050.5 casts to 22050, differs from itself and is refused.
            if (r < 1000 || r > 192000 || r != static_cast<double>(static_cast<uint32_t>(r)))
                fail("--rate must be a whole number of Hz from 1000 to 192000");
            o.rate = static_cast<uint32_t>(r);
        } else if (a == "--timings") o.timings = true;
        else if (a.size() > 1 && a[0] == '-') fail("unknown option '" + a + "' (see --help)");
        else if (o.scenery.empty()) o.scenery = a;
        else fail("a second scenery file '" + a + "'; one run takes one scenery");
    }
    // Help and version need no scenery or path, so they leave before the rules that ask for them.
    if (o.help || o.version) return o;
    if (o.scenery.empty()) fail("no scenery file given (see --help)");
    if (o.strict && !o.check) fail("--strict belongs to --check");
    // One of the three is enough to count as a straight pass, so that a missing partner is named
    // below. A speed of 0 is the default and counts as not given; a negative one counts and is
    // refused later.
    const bool pass = o.from || o.to || o.speedKt != 0;
    // A check with a CSV path or none returns here and skips the rules below; a check with a
    // straight pass must still meet them.
    if (o.check && !pass) return o;  // a check reads the path only when one is given
    if (pass && !o.pathCsv.empty()) fail("--path and --from/--to/--speed are two kinds of path; give one");
    if (!pass && o.pathCsv.empty()) fail("no path: give --path FILE or --from, --to and --speed");
    if (pass && (!o.from || !o.to)) fail("a straight pass needs both --from and --to");
    if (pass && !(o.speedKt > 0)) fail("a straight pass needs --speed above 0 knots");
    if (haveStep && !pass) fail("--step belongs to a straight pass; a CSV path has a step per row");
    if (!(o.stepS > 0)) fail("--step must be above 0 seconds");
    if (o.noTable && !o.table.empty()) fail("--table and --no-table contradict each other");
    return o;
}

}  // namespace zp
