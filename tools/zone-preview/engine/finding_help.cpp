#include "finding_help.h"

#include <iterator>

namespace zp {

namespace {

using K = FindingKind;
constexpr Severity kWarning = Severity::Warning, kNote = Severity::Note, kError = Severity::Error;

// In the order of the kinds' table.
constexpr FindingHelp kHelp[] = {
    {K::ShadowedObject, kWarning,
     "The plug-in updates only the proximity sound object created last. While that object exists, every `wobj @snd` object "
     "created before it is never updated and so never heard. Keep one proximity sound object in the scenery and list all its "
     "places in that object's arry.",
     "object wobj @snd\n  dist 0.25\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\"\nend\n"
     "object wobj @snd\n  dist 0.25\n  num_ 1\n  arry \"50.0,-4.98=bell.wav\"\nend\n",
     "object wobj @snd\n  dist 0.25\n  num_ 2\n  arry \"50.0,-5.0=bell.wav\"\n       \"50.0,-4.98=bell.wav\"\nend\n"},
    {K::UnknownKind, kWarning,
     "An object's class and type are near `wobj @snd` but not it, so the host never offers the object to the plug-in, which "
     "registers that kind alone. The codes are matched exactly, letter case included.",
     "object wobj @SND\n  dist 0.25\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\"\nend\n",
     "object wobj @snd\n  dist 0.25\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\"\nend\n"},
    {K::UnknownTag, kWarning,
     "A tag the plug-in does not take, within two edits of one it does (or one it does in another case): most likely that "
     "tag misspelt. The plug-in answers every other tag \"not taken\", so the value is lost. `--fix` writes the tag meant.",
     "object wobj @snd\n  dsit 0.25\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\"\nend\n",
     "object wobj @snd\n  dist 0.25\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\"\nend\n"},
    {K::NeverHeard, kWarning,
     "The object can never be heard: it has no `dist` (a range of 0), a range of 0 or less, no `num_`, a count of 0 or less, "
     "or no entry with both a place the preview can read and a sound file. The message says which.",
     "object wobj @snd\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\"\nend\n",
     "object wobj @snd\n  dist 0.25\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\"\nend\n"},
    {K::OverlappingRanges, kWarning,
     "Two places of one object are nearer each other than twice the range, so somewhere the user is in range of both. The "
     "plug-in drives the sound for each entry in range in list order and the last one wins: there the later entry's volume "
     "stands, even where the earlier place is nearer. Move the places apart or make the range smaller if that is not meant.",
     "object wobj @snd\n  dist 0.25\n  num_ 2\n  arry \"50.0,-5.0=bell.wav\"\n       \"50.0,-4.995=bell.wav\"\nend\n",
     "object wobj @snd\n  dist 0.08\n  num_ 2\n  arry \"50.0,-5.0=bell.wav\"\n       \"50.0,-4.995=bell.wav\"\nend\n"},
    {K::SamePlace, kWarning,
     "Two entries of one object are within a foot of each other: one place to an author. Wherever they are in range the later "
     "entry sets the volume and the earlier one never does. Keep one entry for the place.",
     "object wobj @snd\n  dist 0.25\n  num_ 2\n  arry \"50.0,-5.0=bell.wav\"\n       \"50.0,-5.0=bell.wav\"\nend\n",
     "object wobj @snd\n  dist 0.25\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\"\nend\n"},
    {K::SharedSound, kWarning,
     "The object names several sound files, but the plug-in drives one sound for all its entries: it loads the file of the "
     "first entry it finds in range and, while that sound stays valid, plays it for every entry. The other files are never "
     "heard as their own. Give every entry the one sound, or allow the kind (`--allow shared-sound`) where that is meant.",
     "object wobj @snd\n  dist 0.25\n  num_ 2\n  arry \"50.0,-5.0=bell.wav\"\n       \"50.0,-4.98=horn.wav\"\nend\n",
     "object wobj @snd\n  dist 0.25\n  num_ 2\n  arry \"50.0,-5.0=bell.wav\"\n       \"50.0,-4.98=bell.wav\"\nend\n"},
    {K::LongFileText, kWarning,
     "The `file` text is longer than the 31 characters the plug-in keeps; the rest is cut. The text only names the object, so "
     "nothing else changes, but the name is not what was written. Shorten it.",
     "object wobj @snd\n  file \"the harbour of Kestrel Cove, west pier\"\n  dist 0.25\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\"\nend\n",
     "object wobj @snd\n  file \"Kestrel Cove, west pier\"\n  dist 0.25\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\"\nend\n"},
    {K::LongEntry, kWarning,
     "An entry is longer than the 255 characters the plug-in reads. The cut may end before the `=`, so that the entry loads "
     "no sound, or inside the file name, so that the plug-in asks for a file of the name as cut. Shorten the place or the file "
     "name (below, a place written with 260 digits).",
     "  arry \"50.000000000000000000...000,-5.0=bell.wav\"\n",
     "  arry \"50.0,-5.0=bell.wav\"\n"},
    {K::NoEquals, kWarning,
     "An entry without `=` between the place and the sound file. The plug-in measures it, but loads no sound for it; in range "
     "while no sound is loaded it leaves the sound at 0. The preview cannot read its place and measures it as not found. Write "
     "PLACE=FILE.",
     "  arry \"50.0,-5.0 bell.wav\"\n",
     "  arry \"50.0,-5.0=bell.wav\"\n"},
    {K::UnreadablePlace, kWarning,
     "An entry whose place the preview cannot read, so that it measures the place as not found (NaN) and never in range. The "
     "plug-in passes any text to the host, so this is the preview's limit, not the plug-in's: the preview reads decimal degrees, "
     "`LAT,LON[,ALT_FT]`. A place in degrees and minutes, degrees, minutes and seconds or with hemisphere letters, or with "
     "latitude and longitude swapped, is named as such with the decimal place it stands for, which `--fix` writes.",
     "  arry \"N50 00.0 W5 00.0=bell.wav\"\n",
     "  arry \"50.000000,-5.000000=bell.wav\"\n"},
    {K::ArryBeforeNum, kWarning,
     "An `arry` that no `num_` comes before: the plug-in reads as many texts as the latest `num_` says, none here. Put the "
     "`num_` before the `arry`; `--fix` inserts it.",
     "object wobj @snd\n  dist 0.25\n  arry \"50.0,-5.0=bell.wav\"\n  num_ 1\nend\n",
     "object wobj @snd\n  dist 0.25\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\"\nend\n"},
    {K::ArryNotRead, kWarning,
     "An `arry` after a `num_` of 0 or less, of which the plug-in reads none of the texts. Give the count of the texts; `--fix` "
     "writes it.",
     "object wobj @snd\n  dist 0.25\n  num_ 0\n  arry \"50.0,-5.0=bell.wav\"\nend\n",
     "object wobj @snd\n  dist 0.25\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\"\nend\n"},
    {K::ArryLongerThanNum, kWarning,
     "An `arry` with more texts than its `num_` says: the plug-in reads only the first `num_` of them, and the warning is at "
     "the first it does not read. Give the count of the texts; `--fix` writes it.",
     "object wobj @snd\n  dist 0.25\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\" \"50.0,-5.1=bell.wav\"\nend\n",
     "object wobj @snd\n  dist 0.25\n  num_ 2\n  arry \"50.0,-5.0=bell.wav\" \"50.0,-5.1=bell.wav\"\nend\n"},
    {K::SecondArry, kWarning,
     "A second `arry` for one `num_`: the plug-in stores its texts over those of the first, which are lost. Put every entry in "
     "one `arry`.",
     "object wobj @snd\n  dist 0.25\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\"\n  arry \"50.0,-5.1=bell.wav\"\nend\n",
     "object wobj @snd\n  dist 0.25\n  num_ 2\n  arry \"50.0,-5.0=bell.wav\" \"50.0,-5.1=bell.wav\"\nend\n"},
    {K::SecondNum, kWarning,
     "A second `num_` in one object, which starts the object's list afresh: the entries stored after the first are no longer "
     "read. Keep one `num_`, before the `arry`.",
     "object wobj @snd\n  dist 0.25\n  num_ 2\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\"\nend\n",
     "object wobj @snd\n  dist 0.25\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\"\nend\n"},
    {K::NumWithoutArry, kWarning,
     "A `num_` above 0 that no `arry` follows: the object's entries stay empty. Add the `arry` of that many texts.",
     "object wobj @snd\n  dist 0.25\n  num_ 1\nend\n",
     "object wobj @snd\n  dist 0.25\n  num_ 1\n  arry \"50.0,-5.0=bell.wav\"\nend\n"},
    {K::Unserved, kWarning,
     "With `--load-radius` and a path: from one step to another an object has a place in range but is not the object the "
     "plug-in serves, because an object created later took over (it serves only the object created last) or because one was "
     "destroyed and none created since. Keep the places that can be in range together in one object.",
     "zone-preview --check coast.scn --path coast-path.csv --load-radius 3\n"
     "(coast.scn: two objects a mile apart, each with one place)\n",
     "zone-preview --check coast.scn --path coast-path.csv --load-radius 3\n"
     "(coast.scn: one object with both places)\n"},
    {K::SoundCarriesOver, kWarning,
     "With `--load-radius` and a path: an object is heard with the sound an earlier object loaded, not with its own file. The "
     "plug-in loads one sound for the whole run, for the first entry it finds in range, and plays it for every entry of every "
     "object after. Give the objects one sound file, or keep them in one scenery run each.",
     "object wobj @snd ... arry \"50.0,-5.0=bell.wav\" end\nobject wobj @snd ... arry \"50.0,-4.9=horn.wav\" end\n",
     "object wobj @snd ... arry \"50.0,-5.0=bell.wav\" end\nobject wobj @snd ... arry \"50.0,-4.9=bell.wav\" end\n"},
    {K::PointLeftOut, kWarning,
     "A point of the path is left out: its time does not come after the point kept before it, or, when `--speed` times the "
     "points, it is where the point before is and so takes no time. A logger that repeats its fixes gives one such point per "
     "repeat, which the listing gives as one finding with its count. Remove the repeated points, or let them be left out.",
     "time_s,lat,lon,alt_ft\n0,50.0,-5.01,100\n10,50.0,-5.0,100\n10,50.0,-5.0,100\n",
     "time_s,lat,lon,alt_ft\n0,50.0,-5.01,100\n10,50.0,-5.0,100\n"},
    {K::TimesNotUsed, kWarning,
     "The path has times of its own, but `--speed` times its points by their ground distance instead. Leave out `--speed` to "
     "fly the path at its own times.",
     "zone-preview harbour.scn --path flight.gpx --speed 90\n",
     "zone-preview harbour.scn --path flight.gpx\n"},
    {K::NoElevation, kWarning,
     "Points without an elevation: GPX without `ele` (or with an empty one), KML without an altitude, NMEA without GGA. "
     "Between points that have one, a missing elevation is taken linearly "
     "in time from its neighbours, and before the first or after the last from the nearest known one; one warning says how "
     "many were filled. A file with no elevation at all is taken at 0 ft, so the distances are measured from sea level. "
     "Give the points their elevations.",
     "<trkpt lat=\"50.0\" lon=\"-5.0\"><time>2024-06-01T10:00:00Z</time></trkpt>\n",
     "<trkpt lat=\"50.0\" lon=\"-5.0\"><ele>30</ele><time>2024-06-01T10:00:00Z</time></trkpt>\n"},
    {K::SeveralTracks, kNote,
     "The GPX or KML file holds several tracks or routes, of which one is read: the first that has points, unless "
     "`--track N` names another. The note names the others, and those with no points.",
     "zone-preview harbour.scn --path day.gpx\n",
     "zone-preview harbour.scn --path day.gpx --track 2\n"},
    {K::NoDate, kNote,
     "The path's times give no day: an IGC file without the HFDTE record, an NMEA log without RMC sentences, or a CSV whose "
     "`time` holds times of day. The "
     "times are counted from the first point all the same, on past midnight; only the run's start date is not known.",
     "AXXX001 logger\nB1000004930000N00500000WA0012000150000\n",
     "AXXX001 logger\nHFDTEDATE:010624,01\nB1000004930000N00500000WA0012000150000\n"},
    {K::NoFix, kWarning,
     "NMEA sentences that hold no fix (RMC status V, GGA quality 0), as a receiver writes them until it has found its "
     "position. They are left out, and one warning counts them. Nothing needs changing unless the whole log has no fix.",
     "$GPRMC,100000.00,V,,,,,,,010624,,,N*7D\n",
     "$GPRMC,100000.00,A,5000.00000,N,00500.00000,W,0.0,0.0,010624,,,A*4C\n"},
    {K::BadSentence, kWarning,
     "An NMEA sentence whose checksum does not match its text, or that is cut short before its checksum (a log's last line, "
     "when the logger was switched off). The sentence is left out and the log read on. Remove the line, or the log's damage.",
     "$GPRMC,100000.00,A,5000.00000,N,00500.00000,W,0.0,0.0,010624,,,A*4D\n",
     "$GPRMC,100000.00,A,5000.00000,N,00500.00000,W,0.0,0.0,010624,,,A*4C\n"},
    {K::FormatNotNamed, kNote,
     "The path file's extension names another format than its content has. The preview reads the content; the note "
     "says which format it read. Name the file after what it holds.",
     "zone-preview harbour.scn --path flight.csv    (a GPX file)\n",
     "zone-preview harbour.scn --path flight.gpx\n"},
    {K::Teleport, kWarning,
     "A step of the path faster than any aircraft flies (1,000 kt): a slew, a teleport or a bad fix, which the plug-in sees as "
     "a jump from one update to the next. A run of such steps is one warning, naming the lines it runs from and to. Remove the "
     "bad fix, or split the flight where it jumps.",
     "time_s,lat,lon,alt_ft\n0,50.0,-5.01,100\n10,50.0,-5.0,100\n12,50.1,-5.0,100\n",
     "time_s,lat,lon,alt_ft\n0,50.0,-5.01,100\n10,50.0,-5.0,100\n"},
    {K::UnreadableFile, kError,
     "A scenery or path file that cannot be opened or read (the system's reason is given), or is larger than the preview reads "
     "(64 MiB for a scenery, 512 MiB for a path). A name is taken relative to where the preview runs.",
     "zone-preview --check harbour.scn --path harbour-path.cvs\n",
     "zone-preview --check harbour.scn --path harbour-path.csv\n"},
    {K::BadText, kError,
     "A text without its closing `\"` on its line, a control character inside a text, or a byte outside printable ASCII "
     "outside any text, which the scenery format does not take.",
     "object wobj @snd\n  file \"harbour\n  dist 0.25\n",
     "object wobj @snd\n  file \"harbour\"\n  dist 0.25\n"},
    {K::BadStructure, kError,
     "The scenery is not in its form: each object is `object CLASS TYPE` (two codes of four characters), then its tags, each "
     "followed by its values, then `end`. The message says what was found instead: an unknown word, a value outside an object "
     "or after no tag, an object inside another, one without `end`, or no object at all.",
     "objekt wobj @snd\n  dist 0.25\nend\n",
     "object wobj @snd\n  dist 0.25\nend\n"},
    {K::BadNumber, kError,
     "A number that cannot be read: one with a unit or other letters, with a decimal comma (the decimal point is `.`; `--fix` "
     "writes it), outside a 32-bit float's range, or a count that is not a whole signed 32-bit number.",
     "object wobj @snd\n  dist 0,25\n",
     "object wobj @snd\n  dist 0.25\n"},
    {K::BadValue, kError,
     "A tag with values of the wrong sort or number: `dist` and `num_` take one number, `file` one text in double quotes, "
     "`arry` texts in double quotes only; or an entry with nothing after its `=`.",
     "object wobj @snd\n  dist \"0.25\"\n",
     "object wobj @snd\n  dist 0.25\n"},
    {K::CountMismatch, kError,
     "An `arry` with fewer texts than its `num_` says: the plug-in fails at the first text missing. Give the count of the texts "
     "(`--fix` writes it) or add the missing entries.",
     "  num_ 3\n  arry \"50.0,-5.0=bell.wav\" \"50.0,-5.1=bell.wav\"\n",
     "  num_ 2\n  arry \"50.0,-5.0=bell.wav\" \"50.0,-5.1=bell.wav\"\n"},
    {K::BadSoundFile, kError,
     "A sound file that an entry names cannot be opened, or is not a WAV file the preview reads (8- or 16-bit PCM, mono or "
     "stereo). Names are taken relative to the scenery file's folder; a name near one of the scenery's other sounds is "
     "offered, and `--fix` writes it. For a WAV in another encoding the message gives the command that converts it.",
     "  arry \"50.0,-5.0=bel.wav\"\n",
     "  arry \"50.0,-5.0=bell.wav\"\n"},
    {K::BadHeader, kError,
     "A CSV path's first line must name its columns: `lat`, `lon`, `alt_ft` or `alt_m`, and `time_s` (seconds) or `time` "
     "(ISO 8601 date-times) unless `--speed` times the rows. A column is missing or named twice; a header separated by `;` or "
     "tabs, or with its names in quotes, is named as such.",
     "time;lat;lon;alt_ft\n",
     "time_s,lat,lon,alt_ft\n"},
    {K::BadTime, kError,
     "A time or date of a path that cannot be read, in the form of its format (a number of seconds, an ISO 8601 date-time, an "
     "IGC HHMMSS or HFDTE date), or too far from the first point's to count in seconds.",
     "<trkpt lat=\"50.0\" lon=\"-5.0\"><time>2024-06-01T25:00:00Z</time></trkpt>\n",
     "<trkpt lat=\"50.0\" lon=\"-5.0\"><time>2024-06-01T10:00:00Z</time></trkpt>\n"},
    {K::OutOfRange, kError,
     "A latitude outside -90..90, a longitude outside -180..180, or an altitude too large to count in feet. Latitude comes "
     "first in every path format.",
     "time_s,lat,lon,alt_ft\n0,-5.0,50.0,100\n1,95.0,-5.0,100\n",
     "time_s,lat,lon,alt_ft\n0,50.0,-5.0,100\n1,50.0,-5.0,100\n"},
    {K::BadRecord, kError,
     "A row, record or element of a path file that cannot be read as a point: a CSV row with too few fields or an empty one, "
     "an IGC B record cut short or with a malformed field, a GPX point without its lat or lon, XML that is not well-formed, or "
     "a root element that is not GPX's.",
     "time_s,lat,lon,alt_ft\n0,50.0,-5.0\n",
     "time_s,lat,lon,alt_ft\n0,50.0,-5.0,100\n"},
    {K::NoPoints, kError,
     "The path file leaves no point to make a path of: a CSV header without rows, an IGC file without B records, a GPX file "
     "without tracks, routes or waypoints, or whose track has no points; or `--track N` names a track the file does not have.",
     "time_s,lat,lon,alt_ft\n",
     "time_s,lat,lon,alt_ft\n0,50.0,-5.0,100\n10,50.0,-4.99,100\n"},
    {K::UntimedPoints, kError,
     "The path's points have no times (a GPX route, or points without `time`), so the run cannot step them. Give `--speed KNOTS` "
     "to time them by their ground distance.",
     "zone-preview harbour.scn --path route.gpx\n",
     "zone-preview harbour.scn --path route.gpx --speed 90\n"},
    {K::BadPass, kError,
     "A straight pass, hover, route or list of positions that cannot be flown: a speed, step or duration of 0 or less, a route "
     "of fewer than two waypoints, or positions whose times do not increase. The page's route and positions give most of these; "
     "the command line refuses such options before anything is read.",
     "a route of one waypoint: 50.0,-5.0\n",
     "a route of two waypoints: 50.0,-5.0 and 50.0,-4.9\n"},
    {K::TooManySteps, kError,
     "The path or pass has more than 20,000,000 steps, more than a run takes. Give a longer `--step`, or a shorter pass.",
     "zone-preview harbour.scn --from 50,-5 --to 10,-5 --speed 1 --step 0.01\n",
     "zone-preview harbour.scn --from 50,-5 --to 10,-5 --speed 1 --step 60\n"},
};

#define ZP_KIND_COUNT(id, name, about) +1
constexpr size_t kKinds = 0 ZP_FINDING_KINDS(ZP_KIND_COUNT) ZP_ERROR_KINDS(ZP_KIND_COUNT);
#undef ZP_KIND_COUNT
static_assert(std::size(kHelp) == kKinds, "every kind of finding needs its help here");

constexpr bool inKindOrder() {
    for (size_t i = 0; i < std::size(kHelp); ++i)
        if (static_cast<size_t>(kHelp[i].kind) != i + 1) return false;
    return true;
}
static_assert(inKindOrder(), "the help is in the kinds' order");

const char* severityName(Severity s) { return s == Severity::Error ? "error" : s == Severity::Warning ? "warning" : "note"; }

std::string indented(std::string_view text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        out += "    ";
        out += text.substr(start, end - start);
        out += '\n';
        start = end + 1;
    }
    return out;
}

// What a kind is about, without the "a note: " that begins a note's.
std::string_view aboutOf(const FindingKindInfo& info) {
    constexpr std::string_view kNoteWords = "a note: ";
    return info.about.substr(0, kNoteWords.size()) == kNoteWords ? info.about.substr(kNoteWords.size()) : info.about;
}

}  // namespace

const FindingHelp& helpOf(FindingKind kind) {
    const size_t i = static_cast<size_t>(kind);
    return kHelp[i >= 1 && i <= std::size(kHelp) ? i - 1 : 0];
}

std::string helpText(const FindingHelp& help) {
    return std::string(help.meaning) + "\n\nWrong:\n" + indented(help.wrong) + "\nFixed:\n" + indented(help.fixed);
}

std::string helpMarkdown(const FindingHelp& help) {
    return std::string(help.meaning) + "\n\nWrong:\n\n```text\n" + std::string(help.wrong) + "```\n\nFixed:\n\n```text\n" +
           std::string(help.fixed) + "```\n";
}

std::string findingsReference() {
    std::string out =
        "# The findings of zone-preview\n"
        "\n"
        "Every finding that `zone-preview --check`, a run and the page list ends with the name of its\n"
        "kind in brackets, `[unknown-tag]`; `--format json` gives it as `name` and `--format sarif` as\n"
        "`ruleId`, whose rule links its section here. `--allow NAME` leaves out the warnings and notes\n"
        "of a kind; errors cannot be allowed. Each section says what the finding means, with input that\n"
        "gives it and the same input fixed (`...` stands for what the example leaves out).\n"
        "\n"
        "This file is written from tools/zone-preview/engine/finding_help.cpp, which SARIF's rules\n"
        "take their help from; the preview's tests hold it to that, so edit the help there and copy\n"
        "the text the test writes here.\n"
        "\n"
        "| Name | Severity | What it is about |\n"
        "|---|---|---|\n";
    for (size_t k = 0; k < kFindingKindCount; ++k) {
        const FindingKindInfo& info = kFindingKinds[k];
        out += "| [`" + std::string(info.name) + "`](#" + std::string(info.name) + ") | " + severityName(helpOf(info.kind).severity) +
               " | " + std::string(aboutOf(info)) + " |\n";
    }
    for (size_t k = 0; k < kFindingKindCount; ++k) {
        const FindingKindInfo& info = kFindingKinds[k];
        if (k == 0) out += "\n## Warnings and notes\n";
        if (k > 0 && isErrorKind(info.kind) && !isErrorKind(kFindingKinds[k - 1].kind)) out += "\n## Errors\n";
        const FindingHelp& help = helpOf(info.kind);
        out += "\n### " + std::string(info.name) + "\n\n" + severityName(help.severity) + ": " + std::string(aboutOf(info)) + ".\n\n" +
               helpMarkdown(help);
    }
    return out;
}

}  // namespace zp
