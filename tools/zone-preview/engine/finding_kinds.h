// The kinds of finding, each under the name printed after it ("[shared-sound]"): those of
// warnings and notes, which --allow takes, and those of errors, which it does not. One line
// each: the enumerator, the name, and what it is about. docs/findings.md has a section per kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zp {

#define ZP_FINDING_KINDS(X)                                                                                             \
    X(ShadowedObject, "shadowed-object", "an object created before another, which the plug-in then never updates")      \
    X(UnknownKind, "unknown-kind", "an object's class and type near 'wobj @snd', so it is never offered")               \
    X(UnknownTag, "unknown-tag", "a tag the plug-in does not take, spelt near one it does")                             \
    X(NeverHeard, "never-heard", "an object with no range, no count or no usable entry")                                \
    X(OverlappingRanges, "overlapping-ranges", "places of one object whose ranges meet: the later entry's volume stands") \
    X(SamePlace, "same-place", "two entries of one object within a foot: the later one always sets the volume")         \
    X(SharedSound, "shared-sound", "an object naming several sound files, of which one serves every entry")             \
    X(LongFileText, "long-file-text", "a file text longer than the plug-in reads")                                      \
    X(LongEntry, "long-entry", "an entry longer than the plug-in reads, which cuts its place or its file name")         \
    X(NoEquals, "no-equals", "an entry without '=' between the place and the sound file")                               \
    X(UnreadablePlace, "unreadable-place", "an entry whose place the preview cannot read, so it measures NaN")          \
    X(ArryBeforeNum, "arry-before-num", "an arry that no num_ comes before, which the plug-in does not read")           \
    X(ArryNotRead, "arry-not-read", "an arry after a num_ of 0 or less, which the plug-in does not read")               \
    X(ArryLongerThanNum, "arry-longer-than-num", "more texts in an arry than num_ says, the surplus unread")            \
    X(SecondArry, "second-arry", "a second arry for one num_, stored over the first")                                  \
    X(SecondNum, "second-num", "a second num_, which starts the object's list afresh")                                 \
    X(NumWithoutArry, "num-without-arry", "a num_ above 0 with no arry after it")                                       \
    X(Unserved, "unserved", "with --load-radius: an object in range that is not the one served")                        \
    X(SoundCarriesOver, "sound-carries-over", "with --load-radius: an object heard with the sound an earlier object loaded") \
    X(PointLeftOut, "point-left-out", "a point of the path left out: not after the one before in time, or at --speed no time away") \
    X(TimesNotUsed, "times-not-used", "a path with times of its own given --speed, which times the points instead")        \
    X(NoElevation, "no-elevation", "points without an elevation (GPX ele, KML altitude, NMEA GGA): given heights from the points around, or 0 ft if none has one") \
    X(SeveralTracks, "several-tracks", "a note: a GPX or KML file of several tracks or routes, of which one is read")    \
    X(NoDate, "no-date", "a note: a path whose times give no day (IGC without HFDTE, NMEA without RMC, CSV times of day)") \
    X(NoFix, "no-fix", "NMEA sentences without a fix (RMC status V, GGA quality 0), left out")                          \
    X(BadSentence, "bad-sentence", "an NMEA sentence left out: its checksum does not match, or it is cut short")       \
    X(FormatNotNamed, "format-not-named", "a note: a path whose extension names another format than its content")     \
    X(Teleport, "teleport", "a step of the path faster than any aircraft flies (1,000 kt): a slew, a teleport or a bad fix")

#define ZP_ERROR_KINDS(X)                                                                                               \
    X(UnreadableFile, "unreadable-file", "a scenery or path file that cannot be read, or is larger than the preview reads") \
    X(BadText, "bad-text", "a text without its closing quote, or a byte that a scenery may not hold")                  \
    X(BadStructure, "bad-structure", "a scenery not in the form 'object CLASS TYPE', tags with their values, 'end'")     \
    X(BadNumber, "bad-number", "a number that cannot be read: a decimal comma, a unit, or beyond its type's range")      \
    X(BadValue, "bad-value", "a tag with values of the wrong sort or number, or an entry with nothing after '='")      \
    X(CountMismatch, "count-mismatch", "an arry with fewer texts than its num_ says")                                    \
    X(BadSoundFile, "bad-sound-file", "a sound file that cannot be opened or is not a WAV file the preview reads")      \
    X(BadHeader, "bad-header", "a CSV path whose header lacks a column it needs or names one twice")                    \
    X(BadTime, "bad-time", "a time or date of a path that cannot be read or counted in seconds")                       \
    X(OutOfRange, "out-of-range", "a latitude, longitude or altitude of a path beyond what it can be")                 \
    X(BadRecord, "bad-record", "a row, record or element of a path file that cannot be read as a point")       \
    X(NoPoints, "no-points", "a path file that leaves no point to make a path of, or has no track that --track names")   \
    X(UntimedPoints, "untimed-points", "a path whose points have no times, given without --speed")                      \
    X(BadPass, "bad-pass", "a straight pass, hover, route or list of positions that cannot be flown")                   \
    X(TooManySteps, "too-many-steps", "a path or pass of more than 20,000,000 steps")

enum class FindingKind : uint8_t {
    None,  // not named yet (nameErrors names every error)
#define ZP_KIND_ENUM(id, name, about) id,
    ZP_FINDING_KINDS(ZP_KIND_ENUM)
    ZP_ERROR_KINDS(ZP_KIND_ENUM)
#undef ZP_KIND_ENUM
};

struct FindingKindInfo {
    FindingKind kind;
    std::string_view name;
    std::string_view about;
};

// Every kind but None, in the order above: warnings and notes, then errors.
extern const FindingKindInfo kFindingKinds[];
extern const size_t kFindingKindCount;

// Whether a kind is one of errors, which --allow cannot leave out.
bool isErrorKind(FindingKind kind);
std::string_view kindName(FindingKind kind);  // empty for None
std::optional<FindingKind> kindNamed(std::string_view name);

}  // namespace zp
