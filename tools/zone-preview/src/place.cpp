/*
 * Reads the numbers in front of an entry's first equals sign, field by field between commas, and
 * stops at the first error with a message and its offset. Numbers go through parseDecimal, so nan
 * and inf never reach the range checks. The offset of the equals sign is set before anything can
 * fail, so it also holds for a refused place.
 */
#include "place.h"

#include "numbers.h"

namespace zp {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

PlaceParse parsePlace(std::string_view text) {
    PlaceParse result;
    result.equals = text.find('=');
    const size_t placeEnd = result.equals == std::string_view::npos ? text.size() : result.equals;
    static const char* const kNames[] = {"latitude", "longitude", "altitude"};
    double values[3] = {0, 0, 0};
    int count = 0;
    size_t start = 0;
    while (true) {
        size_t end = text.find(',', start);
        // A comma behind the equals sign belongs to the file name: in 47,8=a,b.wav the second
        // field ends at offset 4, not at the later comma.
        if (end == std::string_view::npos || end > placeEnd) end = placeEnd;
        // Tested before parsing, so a fourth field is refused whatever it holds, and kNames is
        // never indexed past its end.
        if (count == 3) {
            result.error = "a place has at most three numbers: latitude, longitude, altitude in feet";
            result.errorOffset = start;
            return result;
        }
        size_t a = start, b = end;
        while (a < b && isBlank(text[a])) ++a;
        while (b > a && isBlank(text[b - 1])) --b;
        const std::string_view field = text.substr(a, b - a);
        const auto value = parseDecimal(field);
        if (!value) {
            result.error = field.empty() ? std::string("missing ") + kNames[count]
                                         : std::string("bad ") + kNames[count] + " '" + std::string(field) + "'";
            result.errorOffset = a;
            return result;
        }
        if (count == 0 && (*value < -90 || *value > 90)) {
            result.error = "latitude " + std::string(field) + " is outside -90..90";
            result.errorOffset = a;
            return result;
        }
        if (count == 1 && (*value < -180 || *value > 180)) {
            result.error = "longitude " + std::string(field) + " is outside -180..180";
            result.errorOffset = a;
            return result;
        }
        values[count++] = *value;
        // A comma just before the end still opens a field, so 47,8, is refused for a missing
        // altitude.
        if (end == placeEnd) break;
        start = end + 1;
    }
    if (count < 2) {
        result.error = "a place needs a latitude and a longitude, separated by ','";
        result.errorOffset = placeEnd;
        return result;
    }
    result.place = GeoPoint{values[0], values[1], values[2]};
    result.ok = true;
    return result;
}

}  // namespace zp
