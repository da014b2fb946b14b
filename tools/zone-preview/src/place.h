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
    // When !ok: what is wrong and the offset in the text where it starts.
    std::string error;
    size_t errorOffset = 0;
};

// Reads the place in front of the first '=', or the whole text when it holds none; blanks
// around each number are allowed.
// Latitude within -90..90, longitude within -180..180, altitude 0 when left out.
PlaceParse parsePlace(std::string_view entryText);

}  // namespace zp
