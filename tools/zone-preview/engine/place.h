// An entry text: "latitude,longitude[,altitude_ft]=sound file". The plug-in passes the whole
// text to MeasureDistance and the part after the first "=" to LoadSound; a text without "="
// is measured all the same and names no sound.
#pragma once

#include <string>
#include <string_view>

#include "geo.h"

namespace zp {

struct PlaceParse {
    bool ok = false;
    GeoPoint place;
    size_t equals = std::string_view::npos;  // offset of the first '=', npos when there is none
    // When !ok: what is wrong and the offset in the text where it starts, and, when the text
    // looks like a place in another form, that place as this form writes it
    // ("as a place: 47.425000,-122.305000").
    std::string error;
    size_t errorOffset = 0;
    std::string fix;
    // That fix as bytes: FIX_LENGTH bytes from FIX_OFFSET of the text become FIX_TEXT.
    size_t fixOffset = 0, fixLength = 0;
    std::string fixText;
};

// Reads the place in front of the first '=', or the whole text when it holds none; blanks
// around each number are allowed.
// Latitude within -90..90, longitude within -180..180, altitude 0 when left out.
// Degrees and minutes, degrees, minutes and seconds, hemisphere letters (N47 25.5 W122 18.3,
// 47.425N,122.305W) and a latitude and longitude swapped are not read, but recognised.
PlaceParse parsePlace(std::string_view entryText);

}  // namespace zp
