#include "place.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <vector>

#include "numbers.h"

namespace zp {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string decimalPlace(double lat, double lon, std::string_view altitude) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of "text" + std::string&&.
    std::string out;
    appendFixed(out, lat, 6);
    out += ',';
    appendFixed(out, lon, 6);
    if (!altitude.empty()) {
        out += ',';
        out += altitude;
    }
    return out;
}

// One coordinate in another form: its numbers (degrees, then minutes and seconds) and the
// hemisphere letter written before or after them.
struct Coordinate {
    std::vector<double> numbers;
    std::vector<std::string_view> written;
    char hemisphere = 0;  // N, S, E, W or 0
};

struct PlaceToken {
    bool letter;
    char hemisphere;  // N, S, E, W; ',' for a comma
    std::string_view number;
};

// The numbers, hemisphere letters and commas of a place; degree signs, primes and other
// separators skipped. Empty for any other character.
std::optional<std::vector<PlaceToken>> placeTokens(std::string_view text) {
    std::vector<PlaceToken> tokens;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t' || c == '\'' || c == ':' || c == ';') {
            ++i;
        } else if (c == ',') {
            tokens.push_back({false, ',', {}});
            ++i;
        } else if (c == 0xC2 && i + 1 < text.size() && (text[i + 1] == '\xB0' || text[i + 1] == '\xBA')) {
            i += 2;  // a degree sign
        } else if (c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xB2' || text[i + 2] == '\xB3')) {
            i += 3;  // a prime or a double prime
        } else if (std::string_view("NSEWnsew").find(static_cast<char>(c)) != std::string_view::npos) {
            tokens.push_back({true, static_cast<char>(std::toupper(c)), {}});
            ++i;
        } else if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+') {
            const size_t start = i;
            while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.' || ((text[i] == '-' || text[i] == '+') && i == start))) ++i;
            tokens.push_back({false, 0, text.substr(start, i - start)});
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

bool addNumber(Coordinate& part, std::string_view number) {
    const auto v = parseDecimal(number);
    if (!v) return false;
    part.numbers.push_back(*v);
    part.written.push_back(number);
    return true;
}

// Coordinates split at their hemisphere letters: before the numbers when the text starts
// with one, else after them. Empty when a coordinate has two letters.
std::vector<Coordinate> splitAtLetters(const std::vector<PlaceToken>& tokens) {
    std::vector<Coordinate> parts(1);
    const bool lettersFirst = tokens.front().letter;
    for (const PlaceToken& t : tokens) {
        if (t.hemisphere == ',') continue;
        if (t.letter) {
            if (lettersFirst && !parts.back().numbers.empty()) parts.emplace_back();
            if (parts.back().hemisphere) return {};
            parts.back().hemisphere = t.hemisphere;
            if (!lettersFirst) parts.emplace_back();
        } else {
            if (!lettersFirst && parts.back().hemisphere) parts.emplace_back();
            if (!addNumber(parts.back(), t.number)) return {};
        }
    }
    if (!parts.empty() && parts.back().numbers.empty() && !parts.back().hemisphere) parts.pop_back();
    return parts;
}

// Coordinates without letters: split at the commas, or else four or six numbers half and half.
std::vector<Coordinate> splitAtCommaOrHalf(const std::vector<PlaceToken>& tokens) {
    std::vector<Coordinate> all(1);
    bool commas = false;
    for (const PlaceToken& t : tokens) {
        if (t.hemisphere == ',') {
            commas = true;
            all.emplace_back();
        } else if (!addNumber(all.back(), t.number)) {
            return {};
        }
    }
    if (commas) return all;
    std::vector<Coordinate> parts;
    if (all.size() == 1 && (all[0].numbers.size() == 4 || all[0].numbers.size() == 6)) {
        const size_t half = all[0].numbers.size() / 2;
        parts.resize(2);
        for (size_t k = 0; k < all[0].numbers.size(); ++k) {
            parts[k / half].numbers.push_back(all[0].numbers[k]);
            parts[k / half].written.push_back(all[0].written[k]);
        }
    }
    return parts;
}

// The most numbers a coordinate of the two holds (degrees, minutes, seconds); 0 when one is
// not such: minutes and seconds below 60, without a sign; only the last number has a fraction.
size_t mostNumbers(const std::vector<Coordinate>& parts) {
    size_t most = 0;
    for (const Coordinate& part : parts) {
        const size_t n = part.numbers.size();
        if (n < 1 || n > 3) return 0;
        for (size_t k = 0; k < n; ++k) {
            if (k > 0 && (part.numbers[k] < 0 || part.numbers[k] >= 60 || part.written[k].find_first_of("+-") != std::string_view::npos))
                return 0;
            if (k + 1 < n && part.written[k].find('.') != std::string_view::npos) return 0;
        }
        most = std::max(most, n);
    }
    return most;
}

double coordinateValue(const Coordinate& part, char negative) {
    double v = std::fabs(part.numbers[0]);
    if (part.numbers.size() > 1) v += part.numbers[1] / 60;
    if (part.numbers.size() > 2) v += part.numbers[2] / 3600;
    const bool minus = part.written[0].front() == '-' || part.hemisphere == negative;
    return minus ? -v : v;
}

// The form a place that this reader does not take looks like, and the place in it: "degrees
// and minutes" for "N47 25.5 W122 18.3" or "47 25.5 N, 122 18.3 W". Empty when it looks like none.
std::string otherForm(std::string_view text, double& lat, double& lon) {
    const std::optional<std::vector<PlaceToken>> tokens = placeTokens(text);
    if (!tokens) return {};
    const bool letters = std::any_of(tokens->begin(), tokens->end(), [](const PlaceToken& t) { return t.letter; });
    std::vector<Coordinate> parts = letters ? splitAtLetters(*tokens) : splitAtCommaOrHalf(*tokens);
    if (parts.size() != 2) return {};
    const size_t most = mostNumbers(parts);
    if (most == 0) return {};
    if (most == 1 && !letters) return {};  // a plain decimal place, read as such
    if (parts[0].hemisphere == 'E' || parts[0].hemisphere == 'W' || parts[1].hemisphere == 'N' || parts[1].hemisphere == 'S')
        std::swap(parts[0], parts[1]);
    if ((parts[0].hemisphere && parts[0].hemisphere != 'N' && parts[0].hemisphere != 'S') ||
        (parts[1].hemisphere && parts[1].hemisphere != 'E' && parts[1].hemisphere != 'W'))
        return {};
    lat = coordinateValue(parts[0], 'S');
    lon = coordinateValue(parts[1], 'W');
    if (lat < -90 || lat > 90 || lon < -180 || lon > 180) return {};
    return most == 3 ? "degrees, minutes and seconds" : most == 2 ? "degrees and minutes" : "degrees with hemisphere letters";
}

// A failed reading with the fix for a place written in another form, when it looks like one.
void recognise(std::string_view text, size_t placeEnd, PlaceParse& result) {
    std::string_view place = text.substr(0, placeEnd);
    std::string_view altitude;
    double lat = 0, lon = 0;
    std::string form = otherForm(place, lat, lon);
    // "PLACE, ALTITUDE": a last field that is a plain number is the altitude.
    const size_t lastComma = place.rfind(',');
    if (form.empty() && lastComma != std::string_view::npos) {
        std::string_view last = place.substr(lastComma + 1);
        while (!last.empty() && isBlank(last.front())) last.remove_prefix(1);
        while (!last.empty() && isBlank(last.back())) last.remove_suffix(1);
        if (parseDecimal(last)) {
            altitude = last;
            place = place.substr(0, lastComma);
            form = otherForm(place, lat, lon);
        }
    }
    if (form.empty()) return;
    size_t start = 0;
    while (start < place.size() && isBlank(place[start])) ++start;
    size_t end = place.size();
    while (end > start && isBlank(place[end - 1])) --end;
    // The fix takes the whole place, its altitude too.
    size_t fixEnd = placeEnd;
    while (fixEnd > start && isBlank(text[fixEnd - 1])) --fixEnd;
    std::string error(1, '\'');
    error += place.substr(start, end - start);
    error += "' looks like ";
    error += form;
    result.error = std::move(error);
    result.errorOffset = start;
    result.fixText = decimalPlace(lat, lon, altitude);
    result.fix = "as a place: " + result.fixText;
    result.fixOffset = start;
    result.fixLength = fixEnd - start;
}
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
        if (end == std::string_view::npos || end > placeEnd) end = placeEnd;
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
            recognise(text, placeEnd, result);
            return result;
        }
        if (count == 0 && (*value < -90 || *value > 90)) {
            result.error = "latitude " + std::string(field) + " is outside -90..90";
            result.errorOffset = a;
            // Swapped, when the longitude that follows would make a latitude.
            size_t next = end == placeEnd ? placeEnd : text.find(',', end + 1);
            if (next == std::string_view::npos || next > placeEnd) next = placeEnd;
            if (end < placeEnd && *value >= -180 && *value <= 180) {
                std::string_view second = text.substr(end + 1, next - end - 1);
                while (!second.empty() && isBlank(second.front())) second.remove_prefix(1);
                while (!second.empty() && isBlank(second.back())) second.remove_suffix(1);
                const auto lat = parseDecimal(second);
                if (lat && *lat >= -90 && *lat <= 90) {
                    std::string fix = std::string(second) + "," + std::string(field);
                    if (next < placeEnd) fix += std::string(text.substr(next, placeEnd - next));
                    result.fix = "latitude and longitude swapped? as a place: " + fix;
                    result.fixText = std::move(fix);
                    result.fixOffset = a;
                    result.fixLength = placeEnd - a;
                }
            }
            return result;
        }
        if (count == 1 && (*value < -180 || *value > 180)) {
            result.error = "longitude " + std::string(field) + " is outside -180..180";
            result.errorOffset = a;
            return result;
        }
        values[count++] = *value;
        if (end == placeEnd) break;
        start = end + 1;
    }
    if (count < 2) {
        result.error = "a place needs a latitude and a longitude, separated by ','";
        result.errorOffset = placeEnd;
        recognise(text, placeEnd, result);
        return result;
    }
    result.place = GeoPoint{values[0], values[1], values[2]};
    result.ok = true;
    return result;
}

}  // namespace zp
