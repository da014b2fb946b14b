// What a file given to the preview is, from its content: a sound, a scenery, a path (and
// which of the path readers reads it), or none of these.
#pragma once

#include <string_view>

#include "flight_path.h"

namespace zp {

enum class FileKind { Unknown, Sound, Scenery, Path };

struct FileType {
    FileKind kind = FileKind::Unknown;
    const PathFormat* format = nullptr;  // of a path only
};

// In this order, the first that fits:
//   sound    a RIFF file of form WAVE;
//   path     a text that a path format tells (path_formats.h: GPX and KML by the root
//            element, IGC by its A record, NMEA by its first sentence, CSV by a first line,
//            not blank or a '#' comment, that names lat and lon among its fields, in any
//            case, in double quotes or not, between commas, or between ';' or tabs where it
//            has no comma: also a header the CSV reader refuses, so that its findings say why);
//   scenery  no NUL byte, and a line whose first word, after blanks, is "object" as the
//            scenery reader's words end (at a blank, '"', '#' or the line's end), anywhere
//            in the file: also a scenery whose first word is wrong;
//   path     by name: no NUL byte, and the name's extension is that of the format parsePath
//            reads the content with (pathFormatOf: GPX for XML, CSV for other text), for a
//            file whose content does not tell (a CSV without a header, an empty one, XML of
//            another root named .gpx); the reader's findings then say what is wrong.
// Everything else is Unknown. A path's format is always the one parsePath reads the content
// with.
FileType fileKindOf(std::string_view content, std::string_view name);

// "unknown", "sound", "scenery", "path".
const char* fileKindName(FileKind kind);

// The root element's name without its prefix, when the text is XML up to there (after a
// byte-order mark); empty otherwise.
std::string_view xmlRootElement(std::string_view text);
// The first line that is not blank or a '#' comment names lat and lon, as fileKindOf says.
bool csvHeaderNamesLatAndLon(std::string_view text);

}  // namespace zp
