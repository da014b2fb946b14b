// The scenery reader: what it makes of a good file, and the position and message of each
// kind of bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "check.h"
#include "place.h"
#include "scenery.h"

namespace zp {
namespace {

// Sounds that exist: "bell.wav" and "horn.wav" in "dir/"; "broken.wav" is there but no WAV,
// "float.wav" a sound in a form the reader does not take.
WavSound fakeLoad(const std::string& path, WavProblem& problem) {
    if (path == "dir/bell.wav" || path == "dir/horn.wav" || path == "/abs/bell.wav") {
        WavSound s;
        s.sampleRate = 8000;
        s.channels = 1;
        s.bitsPerSample = 16;
        s.samples.assign(8, 0);
        return s;
    }
    if (path == "dir/broken.wav") {
        problem = WavProblem{"byte 0: not a RIFF file", {}};
    } else if (path == "dir/float.wav") {
        problem = WavProblem{"byte 20: IEEE float samples", "-b 16 -e signed-integer"};
    } else {
        problem = WavProblem{"cannot be opened", {}};
    }
    return {};
}

Scenery parse(const std::string& text) { return parseScenery(text, "t.scn", "dir/", fakeLoad); }

#define OBJECT_WITH(count, texts) "object wobj @snd\n  dist 0.25\n  num_ " count "\n  arry " texts "\nend\n"

TEST(SceneryReader, ReadsObjectsTagsAndEntriesInOrder) {
    const Scenery s = parse(
        "# a harbour\r\n"
        "object wobj @snd   # the proximity sound\r\n"
        "  file \"harbour\"\r\n"
        "  dist 0.25\r\n"
        "  colr 1 2.5 \"red\"\r\n"
        "  num_ 3\r\n"
        "  arry \"50.1,-5.2,30=bell.wav\"\r\n"
        "       \" 50.2 , -5.3 =horn.wav\" \"-10,170=bell.wav\"\r\n"
        "end\r\n"
        "object wobj @lit\n"
        "end\n");
    ASSERT_EQ(s.objects.size(), 2u);
    const SceneryObject& o = s.objects[0];
    EXPECT_EQ(o.objectClass, kClassWorldObject);
    EXPECT_EQ(o.objectType, kTypeProximitySound);
    EXPECT_EQ(o.pos.line, 2);
    ASSERT_EQ(o.tags.size(), 5u);
    const char* names[] = {"file", "dist", "colr", "num_", "arry"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(o.tags[i].name, names[i]);
    EXPECT_EQ(o.tags[0].values[0].text, "harbour");
    EXPECT_TRUE(o.hasRange);
    EXPECT_EQ(o.rangeNm, 0.25f);
    // Another tag keeps its values, whatever their kind, for the plug-in to refuse.
    ASSERT_EQ(o.tags[2].values.size(), 3u);
    EXPECT_TRUE(o.tags[2].values[0].isInt32);
    EXPECT_FALSE(o.tags[2].values[1].isInt32);
    EXPECT_EQ(o.tags[2].values[1].number32, 2.5f);
    EXPECT_TRUE(o.tags[2].values[2].isText);
    EXPECT_EQ(o.tags[3].values[0].int32, 3);

    ASSERT_EQ(s.entries.size(), 3u);
    EXPECT_EQ(s.entries[0].text, "50.1,-5.2,30=bell.wav");
    EXPECT_DOUBLE_EQ(s.entries[0].place.lat, 50.1);
    EXPECT_DOUBLE_EQ(s.entries[0].place.lon, -5.2);
    EXPECT_DOUBLE_EQ(s.entries[0].place.altFt, 30);
    EXPECT_EQ(s.entries[0].pos.line, 7);
    EXPECT_EQ(s.entries[0].pos.column, 9);
    EXPECT_DOUBLE_EQ(s.entries[1].place.lat, 50.2);
    EXPECT_DOUBLE_EQ(s.entries[1].place.altFt, 0);
    EXPECT_EQ(s.entries[2].indexInObject, 2);
    // One sound per distinct name, shared by the entries that name it.
    ASSERT_EQ(s.sounds.size(), 2u);
    EXPECT_EQ(s.entries[0].sound, s.entries[2].sound);
    EXPECT_EQ(s.sounds[static_cast<size_t>(s.entries[1].sound)].path, "dir/horn.wav");
    EXPECT_EQ(s.objects[1].typeName, "@lit");
    EXPECT_TRUE(s.diagnostics.empty());
}

TEST(SceneryReader, SoundNameIsEverythingAfterTheFirstEquals) {
    const Scenery s = parse("object wobj @snd\n num_ 1\n arry \"1,2=/abs/bell.wav\"\nend\n");
    EXPECT_EQ(s.entries[0].soundName, "/abs/bell.wav");
    EXPECT_EQ(s.sounds[0].path, "/abs/bell.wav");
    // A second '=' belongs to the file name, which then does not exist.
    const Scenery bad = parse("object wobj @snd\n num_ 1\n arry \"1,2=bell.wav=x\"\nend\n");
    ASSERT_EQ(bad.diagnostics.size(), 1u);
    EXPECT_EQ(bad.diagnostics[0].message, "sound file 'bell.wav=x' (dir/bell.wav=x): cannot be opened; check the name, which is "
              "taken relative to the scenery file's folder");
}

// The plug-in takes these records, so the preview does too: it measures each entry as its
// MeasureDistance reads it, and says what it will not do.
TEST(SceneryReader, TakesEntriesThatNameNoSoundOrNoPlaceAndWarns) {
    const Scenery s = parse(OBJECT_WITH("3", "\"50.5,-5.5\" \"5x.0,-5.0=bell.wav\" \"no place\""));
    ASSERT_EQ(s.entries.size(), 3u);
    EXPECT_TRUE(s.entries[0].hasPlace);
    EXPECT_FALSE(s.entries[0].hasEquals);
    EXPECT_DOUBLE_EQ(s.entries[0].place.lon, -5.5);
    EXPECT_EQ(s.entries[0].sound, -1);
    EXPECT_FALSE(s.entries[1].hasPlace);
    EXPECT_EQ(s.entries[1].sound, 0);  // its sound is still read: another host may find the place
    EXPECT_FALSE(s.entries[2].hasPlace);
    ASSERT_EQ(countOf(s.diagnostics, Severity::Error), 0u);
    ASSERT_EQ(s.diagnostics.size(), 3u);
    EXPECT_EQ(s.diagnostics[0].str(),
              "t.scn:4:9: warning: no '=' between the place and the sound file: the plug-in measures this entry but loads no "
              "sound for it, and in range while no sound is loaded it leaves the sound 0; write PLACE=FILE [no-equals]");
    EXPECT_EQ(s.diagnostics[1].str(),
              "t.scn:4:21: warning: bad latitude '5x.0': the preview measures it as not found (NaN), so it is never in range "
              "[unreadable-place]");
    EXPECT_EQ(s.diagnostics[2].pos.column, 42);
    EXPECT_NE(s.diagnostics[2].message.find("(bad latitude 'no place') and measures it as not found"), std::string::npos);
}

TEST(SceneryReader, WarnsWhereThePluginReadsLessThanIsWritten) {
    const std::string longName(40, 'f');
    // The cut keeps the '=' and four letters of the name: the plug-in asks for "bell".
    const std::string cutName = "1." + std::string(246, '0') + ",2=bell.wav";
    // The cut falls inside the longitude: no '=' is left, and what remains is still a place.
    const std::string cutPlace = "1.5,2." + std::string(260, '0') + "=bell.wav";
    const Scenery s = parse("object wobj @snd\n file \"" + longName + "\"\n num_ 2\n arry \"" + cutName + "\" \"" + cutPlace +
                            "\"\n num_ 2\nend\n");
    ASSERT_EQ(s.diagnostics.size(), 5u);
    EXPECT_EQ(s.diagnostics[0].str(),
              "t.scn:2:7: warning: the file text has 40 characters; the plug-in keeps only the first 31, \"" + std::string(31, 'f') +
                  "\"; shorten it [long-file-text]");
    EXPECT_EQ(s.diagnostics[1].pos.column, 8);
    EXPECT_EQ(s.diagnostics[1].message,
              "the entry has 259 characters and the plug-in reads only the first 255, so it asks for the sound file 'bell', the "
              "first 4 of the 8 characters of 'bell.wav', which does not load (cannot be opened); shorten the place or the file name");
    EXPECT_EQ(s.diagnostics[2].message,
              "the entry has 275 characters and the plug-in reads only the first 255, which end before the '=': it measures that "
              "text as a place and loads no sound from it");
    // What the plug-in holds is what the preview measures.
    EXPECT_TRUE(s.entries[1].hasPlace);
    EXPECT_DOUBLE_EQ(s.entries[1].place.lon, 2.0);
    EXPECT_EQ(s.diagnostics[3].str(), "t.scn:5:2: warning: a second num_: it replaces num_ 2 at line 3, and the plug-in no longer "
                                      "reads the 2 entries that the arry at line 4 stored; keep one num_, before the arry [second-num]");
    EXPECT_EQ(s.diagnostics[4].str(), "t.scn:5:2: warning: num_ 2 has no arry after it; its entries stay empty [num-without-arry]");
    // The list the plug-in ends up with is the last num_'s, which no arry filled.
    EXPECT_TRUE(s.entries.empty());
    // The cut keeps the '=' as the last character: the plug-in asks for an empty name.
    const Scenery empty = parse(OBJECT_WITH("1", "\"1." + std::string(250, '0') + ",2=bell.wav\""));
    ASSERT_EQ(empty.diagnostics.size(), 1u);
    EXPECT_EQ(empty.diagnostics[0].message,
              "the entry has 263 characters and the plug-in reads only the first 255, so it asks for the sound file '', an empty "
              "name: the cut leaves nothing of 'bell.wav' after the '=', which does not load; shorten the place or the file name");
}

// The plug-in reads 255 characters of an entry: one of 255 is whole, one of 256 is cut.
TEST(SceneryReader, AnEntryIsCutPastItsTwoHundredAndFiftyFifthCharacter) {
    for (const auto& [zeros, warned] : {std::pair{242, false}, std::pair{243, true}}) {
        const std::string entry = "1." + std::string(static_cast<size_t>(zeros), '0') + ",2=bell.wav";
        const Scenery s = parse(OBJECT_WITH("1", "\"" + entry + "\""));
        SCOPED_TRACE(std::to_string(entry.size()) + " characters");
        ASSERT_EQ(s.diagnostics.size(), warned ? 1u : 0u);
        if (warned) {
            EXPECT_NE(s.diagnostics[0].message.find("the entry has 256 characters"), std::string::npos) << s.diagnostics[0].message;
        }
    }
}

TEST(SceneryReader, TakesAnArryThatTheCountLeavesUnreadAndWarns) {
    const Scenery before = parse("object wobj @snd\n arry \"1,2=bell.wav\"\n num_ 1\nend\n");
    ASSERT_EQ(before.diagnostics.size(), 2u);
    EXPECT_EQ(before.diagnostics[0].str(),
              "t.scn:2:2: warning: arry comes before any num_: the plug-in reads none of its 1 text; put 'num_ 1' before it [arry-before-num]");
    EXPECT_TRUE(before.entries.empty());
    // The plug-in takes a record whose arry holds more texts than the count: it reads the first.
    for (const char* count : {"0", "-1"}) {
        const Scenery none = parse(std::string("object wobj @snd\n num_ ") + count + "\n arry \"1,2=bell.wav\"\nend\n");
        ASSERT_EQ(none.diagnostics.size(), 1u) << count;
        EXPECT_EQ(none.diagnostics[0].str(), std::string("t.scn:3:2: warning: arry after num_ ") + count +
                                                 " at line 2: the plug-in reads none of its 1 text; write 'num_ 1' [arry-not-read]");
        EXPECT_TRUE(none.entries.empty());
    }
    const Scenery more = parse("object wobj @snd\n num_ 1\n arry \"1,2=bell.wav\" \"3,4=bell.wav\" \"5,6=bell.wav\"\nend\n");
    ASSERT_EQ(more.diagnostics.size(), 1u);
    EXPECT_EQ(more.diagnostics[0].str(), "t.scn:3:22: warning: arry has 3 texts but num_ 1 at line 2: the plug-in reads only the "
                                         "first 1, none from this one on; write 'num_ 3' [arry-longer-than-num]");
    ASSERT_EQ(more.entries.size(), 1u);
    EXPECT_EQ(more.entries[0].place.lat, 1);
}

// Reading goes on after a fault: every one is reported, each at its place, and a fault
// spoils nothing that follows it.
TEST(SceneryReader, ReportsEveryFaultInOnePass) {
    const Scenery s = parse(
        "object wobj @snd\n"
        "  dist 0.5nm\n"
        "  num_ x\n"
        "  arry \"1,2=bell.wav\"\n"
        "  file \"open\n"
        "end\n"
        "objekt\n"
        "object wobj @snd\n"
        "  num_ 1\n"
        "  arry \"1,2=gone.wav\"\n"
        "end\n");
    std::vector<std::string> found;
    for (const Diagnostic& d : s.diagnostics) found.push_back(d.str());
    EXPECT_EQ(found, (std::vector<std::string>{
                         "t.scn:2:8: error: bad number '0.5nm' [bad-number]",
                         "t.scn:3:8: error: num_ needs one whole number, the count of entries, not 'x' [bad-value]",
                         "t.scn:5:8: error: unterminated text: no closing '\"' on this line [bad-text]",
                         "t.scn:7:1: error: unknown word 'objekt'; expected 'object' [bad-structure]",
                         "t.scn:10:13: error: sound file 'gone.wav' (dir/gone.wav): cannot be opened; check the name, which is taken "
                         "relative to the scenery file's folder [bad-sound-file]",
                     }));
    EXPECT_EQ(s.objects.size(), 2u);
}

struct BadInput {
    const char* what;
    const char* text;
    int line, column;
    const char* message;
};

class SceneryError : public testing::TestWithParam<BadInput> {};

// The error at the fault's position; a text may hold a second one that follows from it
// (an unterminated text at the end of the file also leaves its object without "end").
TEST_P(SceneryError, NamesFileLineColumnAndFault) {
    const BadInput& c = GetParam();
    const Scenery s = parse(c.text);
    ASSERT_GT(countOf(s.diagnostics, Severity::Error), 0u) << c.what << ": accepted";
    const auto error = std::find_if(s.diagnostics.begin(), s.diagnostics.end(), [&](const Diagnostic& d) {
        return d.severity == Severity::Error && d.pos.line == c.line && d.pos.column == c.column;
    });
    ASSERT_NE(error, s.diagnostics.end()) << c.what << ": no error at " << c.line << ":" << c.column << ", first "
                                          << s.diagnostics[0].str();
    EXPECT_EQ(error->file, "t.scn");
    EXPECT_EQ(error->message, c.message) << c.what;
}

#define OBJ(body) "object wobj @snd\n" body "end\n"

INSTANTIATE_TEST_SUITE_P(
    Table, SceneryError,
    testing::Values(
        BadInput{"unknown word at the top", "objekt wobj @snd\nend\n", 1, 1, "unknown word 'objekt'; expected 'object'"},
        BadInput{"unknown word in an object", OBJ("  distance 0.5\n"), 2, 3,
                 "unknown word 'distance'; expected a tag of four characters or 'end'"},
        BadInput{"tag outside an object", "dist 1\n", 1, 1, "unknown word 'dist'; expected 'object'"},
        BadInput{"value outside an object", "\"x\"\n", 1, 1, "a value outside any object"},
        BadInput{"value before any tag", OBJ("  0.5\n"), 2, 3, "a value that follows no tag"},
        BadInput{"object inside an object", OBJ("  object wobj @snd\n"), 2, 3,
                 "'object' inside an object; close the one above with 'end' first"},
        BadInput{"no end", "object wobj @snd\n  dist 1\n", 1, 1, "object has no 'end'"},
        BadInput{"class too long", "object wobject @snd\nend\n", 1, 8, "the class 'wobject' is not four characters long"},
        BadInput{"type missing", "object wobj\n", 1, 1, "'object' needs a type of four characters"},
        BadInput{"class in quotes", "object \"wobj\" @snd\nend\n", 1, 8, "the class is a code of four characters, not a text in quotes"},
        BadInput{"no object at all", "# nothing here\n", 2, 1, "no object: a scenery needs at least one 'object ... end'"},
        BadInput{"unterminated text", OBJ("  file \"harbour\n"), 2, 8, "unterminated text: no closing '\"' on this line"},
        BadInput{"unterminated text at the end of the file", "object wobj @snd\n  file \"harbour", 2, 8,
                 "unterminated text: no closing '\"' on this line"},
        BadInput{"control character in a text", OBJ("  file \"a\tb\"\n"), 2, 10, "control character (byte 9) in a text"},
        BadInput{"byte outside ASCII in a word", OBJ("  dist 0.5\xC2\xB0\n"), 2, 11, "unexpected character (byte 194)"},
        BadInput{"bad number", OBJ("  dist 0.5nm\n"), 2, 8, "bad number '0.5nm'"},
        BadInput{"number with two points", OBJ("  colr 1.2.3\n"), 2, 8, "bad number '1.2.3'"},
        BadInput{"exponent without digits", OBJ("  dist 1e\n"), 2, 8, "bad number '1e'"},
        BadInput{"range beyond a float", OBJ("  dist 1e39\n"), 2, 8, "'1e39' is out of range for a 32-bit float"},
        BadInput{"range too small for a float", OBJ("  dist 1e-50\n"), 2, 8, "'1e-50' is out of range for a 32-bit float"},
        BadInput{"range as a text", OBJ("  dist \"0.5\"\n"), 2, 8, "dist needs one number, the range in nautical miles"},
        BadInput{"range missing", OBJ("  dist\n"), 2, 3, "dist needs one number, the range in nautical miles"},
        BadInput{"two ranges", OBJ("  dist 1 2\n"), 2, 10, "dist takes one number, the range in nautical miles; this is a second value"},
        BadInput{"file as a number", OBJ("  file 12\n"), 2, 8, "file needs one text in double quotes"},
        BadInput{"count not whole", OBJ("  num_ 2.5\n"), 2, 8, "bad count '2.5': num_ needs a whole number in the signed 32-bit range"},
        BadInput{"count beyond 32 bits", OBJ("  num_ 3000000000\n"), 2, 8,
                 "bad count '3000000000': num_ needs a whole number in the signed 32-bit range"},
        BadInput{"arry with fewer texts than num_", OBJ("  num_ 2\n  arry \"1,2=bell.wav\"\n"), 3, 3,
                 "arry has 1 text but num_ says 2; write 'num_ 1' or add the missing entries"},
        BadInput{"arry with a number", OBJ("  num_ 1\n  arry 5\n"), 3, 8, "arry takes texts in double quotes only"},
        BadInput{"entry without a sound file", OBJ("  num_ 1\n  arry \"50,-5=\"\n"), 3, 15, "no sound file after '='"},
        BadInput{"type missing before end", "object wobj\nend\n", 1, 1, "'object' needs a type of four characters"},
        BadInput{"misspelt word in an object", OBJ("  ned\n"), 2, 3,
                 "unknown word 'ned'; expected a tag of four characters or 'end'; did you mean 'end'?"},
        BadInput{"missing sound file", OBJ("  num_ 1\n  arry \"50,-5=gone.wav\"\n"), 3, 15,
                 "sound file 'gone.wav' (dir/gone.wav): cannot be opened; check the name, which is taken relative to the "
                 "scenery file's folder"},
        BadInput{"misspelt sound file", OBJ("  num_ 2\n  arry \"50,-5=bell.wav\" \"50,-5=bel.wav\"\n"), 3, 32,
                 "sound file 'bel.wav' (dir/bel.wav): cannot be opened; did you mean 'bell.wav'?"},
        BadInput{"unreadable sound file", OBJ("  num_ 1\n  arry \"50,-5=broken.wav\"\n"), 3, 15,
                 "sound file 'broken.wav' (dir/broken.wav): byte 0: not a RIFF file"},
        BadInput{"sound file in another form", OBJ("  num_ 1\n  arry \"50,-5=float.wav\"\n"), 3, 15,
                 "sound file 'float.wav' (dir/float.wav): byte 20: IEEE float samples; convert it, for example with: sox "
                 "\"dir/float.wav\" -b 16 -e signed-integer \"dir/float-16bit.wav\", and name that file in the entry"},
        BadInput{"decimal comma", OBJ("  dist 0,25\n"), 2, 8, "bad number '0,25': the decimal point is '.', so write 0.25"},
        BadInput{"fault in the second object", "object wobj @snd\nend\nobject wobj @snd\n  num_ 1x\nend\n", 4, 8, "bad number '1x'"},
        BadInput{"count as a word", OBJ("  num_ many\n"), 2, 8, "num_ needs one whole number, the count of entries, not 'many'"},
        BadInput{"range as a word", OBJ("  dist nan\n"), 2, 8, "dist needs one number, the range in nautical miles, not 'nan'"}));

// The plug-in takes an entry whose place the preview cannot read; the warning says why, where.
class UnreadablePlace : public testing::TestWithParam<BadInput> {};

TEST_P(UnreadablePlace, WarnsAtTheFaultAndMeasuresNaN) {
    const BadInput& c = GetParam();
    const Scenery s = parse(c.text);
    ASSERT_EQ(s.diagnostics.size(), 1u) << c.what;
    const Diagnostic& d = s.diagnostics[0];
    EXPECT_EQ(d.severity, Severity::Warning) << c.what;
    EXPECT_EQ(d.pos.line, c.line) << c.what;
    EXPECT_EQ(d.pos.column, c.column) << c.what;
    EXPECT_EQ(d.message, std::string(c.message) + ": the preview measures it as not found (NaN), so it is never in range") << c.what;
    ASSERT_EQ(s.entries.size(), 1u);
    EXPECT_FALSE(s.entries[0].hasPlace);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadablePlace,
    testing::Values(
        BadInput{"bad latitude", OBJ("  num_ 1\n  arry \"5x.0,-5=bell.wav\"\n"), 3, 9, "bad latitude '5x.0'"},
        BadInput{"bad longitude", OBJ("  num_ 1\n  arry \"50, west=bell.wav\"\n"), 3, 13, "bad longitude 'west'"},
        BadInput{"bad altitude", OBJ("  num_ 1\n  arry \"50,-5,high=bell.wav\"\n"), 3, 15, "bad altitude 'high'"},
        BadInput{"latitude beyond the pole", OBJ("  num_ 1\n  arry \"95,-95=bell.wav\"\n"), 3, 9, "latitude 95 is outside -90..90"},
        BadInput{"longitude beyond 180", OBJ("  num_ 1\n  arry \"50,-185=bell.wav\"\n"), 3, 12, "longitude -185 is outside -180..180"},
        BadInput{"longitude missing", OBJ("  num_ 1\n  arry \"50=bell.wav\"\n"), 3, 11,
                 "a place needs a latitude and a longitude, separated by ','"},
        BadInput{"empty longitude", OBJ("  num_ 1\n  arry \"50,=bell.wav\"\n"), 3, 12, "missing longitude"},
        BadInput{"four numbers", OBJ("  num_ 1\n  arry \"50,-5,10,3=bell.wav\"\n"), 3, 18,
                 "a place has at most three numbers: latitude, longitude, altitude in feet"}));

#undef OBJ

// Whatever bytes a scenery holds, the reader and the checks either take them or name a
// position inside the text; they never fail any other way.
// A place in a form the preview does not read is named with the place as it reads it.
TEST(PlaceForms, NamesTheFormAndThePlaceToWrite) {
    struct Case {
        const char* text;
        const char* error;  // empty: no other form recognised
        const char* fix;
    };
    const Case cases[] = {
        {"N47 25.5 W122 18.3", "'N47 25.5 W122 18.3' looks like degrees and minutes", "as a place: 47.425000,-122.305000"},
        {"47 25.5N, 122 18.3W", "'47 25.5N, 122 18.3W' looks like degrees and minutes", "as a place: 47.425000,-122.305000"},
        {"47\xC2\xB0" "25.5'N 122\xC2\xB0" "18.3'W, 150", "'47\xC2\xB0" "25.5'N 122\xC2\xB0" "18.3'W' looks like degrees and minutes",
         "as a place: 47.425000,-122.305000,150"},
        {"47 25 30 N 122 18 18 W", "'47 25 30 N 122 18 18 W' looks like degrees, minutes and seconds",
         "as a place: 47.425000,-122.305000"},
        {"47.425N,122.305W", "'47.425N,122.305W' looks like degrees with hemisphere letters", "as a place: 47.425000,-122.305000"},
        {"S33 52 E151 12", "'S33 52 E151 12' looks like degrees and minutes", "as a place: -33.866667,151.200000"},
        {"W122 18.3 N47 25.5", "'W122 18.3 N47 25.5' looks like degrees and minutes", "as a place: 47.425000,-122.305000"},
        {"-47 25.5, 122 18.3", "'-47 25.5, 122 18.3' looks like degrees and minutes", "as a place: -47.425000,122.305000"},
        {"-122.3, 47.4,30", "latitude -122.3 is outside -90..90", "latitude and longitude swapped? as a place: 47.4,-122.3,30"},
        // Not a place in any form: the plain reason, no fix.
        {"47 61 N 122 0 W", "bad latitude '47 61 N 122 0 W'", ""},
        {"N47 25.5 N122 18.3", "bad latitude 'N47 25.5 N122 18.3'", ""},
        {"95,-95", "latitude 95 is outside -90..90", ""},
        {"harbour", "bad latitude 'harbour'", ""},
        {"1 2 3", "bad latitude '1 2 3'", ""},
    };
    for (const Case& c : cases) {
        const PlaceParse p = parsePlace(std::string(c.text) + "=bell.wav");
        EXPECT_FALSE(p.ok) << c.text;
        EXPECT_EQ(p.error, c.error) << c.text;
        EXPECT_EQ(p.fix, c.fix) << c.text;
    }
    // As the warning says it, at the place's first character.
    const Scenery s = parse(OBJECT_WITH("1", "\" N47 25.5 W122 18.3=bell.wav\""));
    ASSERT_EQ(s.diagnostics.size(), 1u);
    EXPECT_EQ(s.diagnostics[0].str(), "t.scn:4:10: warning: 'N47 25.5 W122 18.3' looks like degrees and minutes: the preview measures "
                                      "it as not found (NaN), so it is never in range; as a place: 47.425000,-122.305000 "
                                      "[unreadable-place]");
}

// A byte-order mark is no character of the file: the first line's columns count from after it.
TEST(SceneryReader, SkipsAByteOrderMark) {
    const Scenery s = parse("\xEF\xBB\xBF" "object wobj @snd\r\n\tdsit 1\r\nend\r\n");
    ASSERT_EQ(s.objects.size(), 1u);
    EXPECT_EQ(s.objects[0].pos.column, 1);
    Diagnostics found = s.diagnostics;
    checkScenery(s, found);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(countOf(found, Severity::Error), 0u);
    EXPECT_EQ(found[0].str(), "t.scn:2:2: warning: unknown tag 'dsit', which the plug-in does not take; did you mean 'dist'? [unknown-tag]");
}

// An author names an object in the comment above it: only comment lines right above
// 'object', each starting its line, make that name.
TEST(SceneryReader, KeepsTheCommentRightAboveAnObject) {
    const struct {
        const char* text;
        const char* comment;
    } cases[] = {
        {"# Bell\nobject wobj @snd\nend\n", "Bell"},
        {"\xEF\xBB\xBF#   Bell at the light  \r\n  # and the pier\t\r\n  object wobj @snd\r\nend\r\n", "Bell at the light\nand the pier"},
        {"# the file\n\n# Bell\nobject wobj @snd\nend\n", "Bell"},
        {"# Bell\n\nobject wobj @snd\nend\n", ""},
        {"#\nobject wobj @snd\nend\n", ""},
        {"object wobj @snd\nend # not a name\nobject wobj @snd\nend\n", ""},
        {"# Bell\nobject wobj\n# inside\n@snd\nend\n", "Bell"},
    };
    for (const auto& c : cases) {
        const Scenery s = parse(c.text);
        ASSERT_FALSE(s.objects.empty()) << c.text;
        EXPECT_EQ(s.objects.back().comment, c.comment) << c.text;
    }
}

TEST(SceneryReader, MutatedFilesAreTakenOrRefusedWithAPosition) {
    const std::string good =
        "object wobj @snd\n  file \"harbour\"\n  dist 0.25\n  colr 1 \"x\"\n  num_ 2\n"
        "  arry \"50.1,-5.2,30=bell.wav\" \"50.2,-5.3=horn.wav\"\nend\n";
    const char alphabet[] = "\"#=,.-+e0123456789 \n\tabcdnum_arryobjectend@\x01\xff";
    std::mt19937 random(4);
    int refused = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text = good;
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
            const size_t at = random() % (text.size() + 1);
            const char c = alphabet[random() % (sizeof alphabet - 1)];
            switch (random() % 3) {
            case 0: text.insert(at, 1, c); break;
            case 1: if (at < text.size()) text.erase(at, 1); break;
            default: if (at < text.size()) text[at] = c; break;
            }
        }
        int lines = 1;
        for (char c : text) lines += c == '\n';
        const Scenery s = parse(text);
        if (countOf(s.diagnostics, Severity::Error) > 0) ++refused;
        for (const Diagnostic& d : findings(s, nullptr, "")) {
            ASSERT_EQ(d.file, "t.scn") << text;
            ASSERT_GE(d.pos.line, 1) << text;
            ASSERT_LE(d.pos.line, lines) << text;
            ASSERT_GE(d.pos.column, 1) << text;
            ASSERT_FALSE(d.message.empty()) << text;
        }
    }
    // Most mutations break something; some leave a good file.
    EXPECT_GT(refused, 10000);
    EXPECT_LT(refused, 20000);
}

}  // namespace
}  // namespace zp
