// The scenery file: one or more objects, each a class, a type and its tags in the order
// written, which the preview host feeds to the plug-in as the host application feeds it a
// scenery record.
//
//   # comment
//   object wobj @snd
//     file "harbour"
//     dist 0.5
//     num_ 2
//     arry "50.3620,-4.1420=bell.wav"
//          "50.3650,-4.1310,40=horn.wav"
//   end
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic.h"
#include "geo.h"
#include "host/host_abi.h"
#include "wav.h"

namespace zp {

// The longest texts the plug-in reads: 31 characters for "file", 255 for each "arry" entry.
constexpr size_t kFileTextLimit = 31;
constexpr size_t kEntryTextLimit = 255;

struct SceneryValue {
    bool isText = false;
    std::string text;      // a text's characters, or a number as written
    double number = 0;     // a number's value
    float number32 = 0;    // a number rounded once to a 32-bit float
    bool isInt32 = false;  // a number written as a whole number in the signed 32-bit range
    int32_t int32 = 0;
    bool corrected = false;  // a number with a decimal comma, taken as written with a point
    SourcePos pos;
};

struct SceneryTag {
    std::string name;  // four characters
    FourCC code = 0;
    SourcePos pos;
    std::vector<SceneryValue> values;
};

struct SceneryEntry {
    std::string text;  // as written
    SourcePos pos;     // of the text's first character
    bool hasPlace = false;  // the preview host reads a place from it; otherwise it measures NaN
    GeoPoint place;         // latitude and longitude NaN without a place
    bool hasEquals = false;
    std::string soundName;  // everything after the first '=', empty without one
    int object = 0;         // index into Scenery::objects
    int indexInObject = 0;
    int sound = -1;  // index into Scenery::sounds: the file the plug-in would ask for, -1 for none
};

// How outputs name an entry's sound file: its name, or that the entry has no '='.
inline std::string soundLabel(const SceneryEntry& e) { return e.hasEquals ? e.soundName : "no '='"; }

struct ScenerySound {
    std::string name;  // as the entry names it
    std::string path;  // resolved against the scenery file's directory
    WavSound wav;
};

struct SceneryObject {
    std::string className, typeName;
    FourCC objectClass = 0, objectType = 0;
    SourcePos pos;
    std::string comment;  // the comment lines right above 'object', '#' left out; empty: none
    std::vector<SceneryTag> tags;
    std::vector<int> entries;  // indices into Scenery::entries: the list the plug-in ends up with
    bool hasRange = false;
    float rangeNm = 0;  // the last "dist"
    SourcePos rangePos;
    bool hasCount = false;
    int32_t count = 0;  // the last "num_"
    SourcePos countPos;
    bool badRange = false;  // the last dist has an error: hasRange, rangeNm say nothing
    bool badCount = false;  // the same for num_
    bool faulty = false;    // an error was found inside it
};

// An object of the kind the plug-in registers (wobj @snd), which the host hands to it.
inline bool isProximitySound(const SceneryObject& o) {
    return o.objectClass == kClassWorldObject && o.objectType == kTypeProximitySound;
}

struct Scenery {
    std::string file;  // as given, for messages
    std::string dir;   // sound files are relative to it
    std::vector<SceneryObject> objects;
    std::vector<SceneryEntry> entries;  // every entry of every object, numbered from 1 in reports
    std::vector<ScenerySound> sounds;   // each distinct sound name once
    // Every error and warning of reading it, in file order; the scenery can be run only
    // when none is an error.
    Diagnostics diagnostics;
    // Where each line starts and the byte-order mark's length, for the fixes' offsets.
    std::vector<size_t> lineStarts;
    size_t bom = 0;
};

// A fix of the scenery's file, at POS as its findings count columns.
inline Fix sceneryFix(const Scenery& s, SourcePos pos, size_t length, std::string replacement, std::string what) {
    return fixAt(s.lineStarts, s.bom, pos, length, std::move(replacement), std::move(what));
}

// Loads a sound by resolved path; on failure says why in the problem (as readWavFile does).
using SoundLoader = std::function<WavSound(const std::string& path, WavProblem& problem)>;

// Parses a scenery text to its end, collecting every fault in Scenery::diagnostics.
Scenery parseScenery(std::string_view content, const std::string& file, const std::string& dir, const SoundLoader& loader);
// Reads and parses a scenery file, loading its sound files from disk; a file that cannot be
// read is an error without a position.
Scenery readScenery(const std::string& path);

// The directory part of a path ("" for a bare name), and a name resolved against a directory.
std::string directoryOf(const std::string& path);
std::string resolvePath(const std::string& dir, const std::string& name);

}  // namespace zp
