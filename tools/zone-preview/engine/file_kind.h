// What a file given to the preview is, from its content: a sound, a scenery, a path (and
// which of the path readers reads it), a KML file, or none of these.
#pragma once

#include <string_view>

#include "flight_path.h"

namespace zp {

enum class FileKind { Unknown, Sound, Scenery, Kml, Path };

struct FileType {
    FileKind kind = FileKind::Unknown;
    PathFormat format = PathFormat::Csv;  // of a path only
};

// In this order, the first that fits:
//   sound    a RIFF file of form WAVE;
//   path GPX XML (after a byte-order mark and blanks, '<') whose root element is gpx,
//            with or without a prefix;
//   kml      XML whose root element is kml;
//   path IGC what pathFormatOf takes for IGC;
//   path CSV its first line that is not blank or a '#' comment names lat and lon among its
//            fields, in any case, in double quotes or not, between commas, or between ';'
//            or tabs where it has no comma: also a header the CSV reader refuses (it
//            wants lat, lon unquoted, between commas), so that its findings say why;
//   scenery  no NUL byte, and a line whose first word, after blanks, is "object" as the
//            scenery reader's words end (at a blank, '"', '#' or the line's end), anywhere
//            in the file: also a scenery whose first word is wrong;
//   path CSV by name: the name ends in ".csv" in any case and the content holds no NUL
//            byte, for a CSV whose content does not tell (no header, an empty file); the
//            reader's findings then say what is wrong. GPX and IGC are told by content
//            alone, as parsePath tells them, so a name never makes them.
// Other XML, and everything else, is Unknown. A path's format is always the one parsePath
// reads the content with.
FileType fileKindOf(std::string_view content, std::string_view name);

// "unknown", "sound", "scenery", "kml", "path".
const char* fileKindName(FileKind kind);

}  // namespace zp
