// The benchmarks' realistic world: places are "latitude,longitude" texts, measured the way the
// preview host measures them, with its own place reader and great-circle code built natively
// (tools/zone-preview/engine/place.cpp, geo.cpp).
#pragma once

#include <string>

#include "host/host_abi.h"

namespace geo_world {

// The user's position, as the preview host encodes one: three doubles, latitude and
// longitude in degrees and altitude in feet.
Position userPosition();

// The distance in feet from the place in front of the text's first "=" to the position,
// parsed from the text on every call: a host that keeps nothing per text. NaN for a text
// that names no place.
float measure(const char* entryText, const Position& from);

// An entry text whose place lies well inside one nautical mile of the user (near) or well
// outside it.
std::string entryText(bool near, int index);

}  // namespace geo_world
