/*
 * Turns text into numbers and numbers into fixed-point text, independent of the locale. The
 * parsers take the whole text or nothing: the shape is checked by hand, from_chars then converts,
 * and blanks, trailing characters and values out of range give nullopt. The formatter works in a
 * small stack buffer and appends to the caller's string, so no state is shared between calls.
 */
#include "numbers.h"

#include <charconv>
#include <cmath>

namespace zp {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the shape by hand, so that from_chars' own extensions (inf, nan, hex) never apply,
// and returns the text without a leading '+', which from_chars does not take.
std::optional<std::string_view> decimalBody(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && isDigit(text[i])) { ++i; ++digits; }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) { ++i; ++digits; }
    }
    // Digits on both sides of the point share one count, so 5. and .5 pass while a lone point or
    // sign does not.
    if (digits == 0) return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < n && isDigit(text[i])) { ++i; ++expDigits; }
        if (expDigits == 0) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    // At least one digit was seen by now, so the text is not empty and front() is valid.
    if (text.front() == '+') text.remove_prefix(1);
    return text;
}

template <typename T>
std::optional<T> parseFloating(std::string_view text) {
    const auto body = decimalBody(text);
    if (!body) return std::nullopt;
    T value = 0;
    const auto result = std::from_chars(body->data(), body->data() + body->size(), value);
    // 1e999 has a valid shape but is out of range and refused; 1e39 passes as a double and fails
    // as a float.
    if (result.ec != std::errc() || result.ptr != body->data() + body->size()) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> parseDecimal(std::string_view text) { return parseFloating<double>(text); }
std::optional<float> parseFloat32(std::string_view text) { return parseFloating<float>(text); }

std::optional<int32_t> parseInt32(std::string_view text) {
    std::string_view body = text;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    if (body.empty() || (body.front() == '-' && body.size() == 1)) return std::nullopt;
    for (size_t i = (body.front() == '-') ? 1 : 0; i < body.size(); ++i)
        if (!isDigit(body[i])) return std::nullopt;
    int32_t value = 0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    if (result.ec != std::errc() || result.ptr != body.data() + body.size()) return std::nullopt;
    return value;
}

void appendFixed(std::string& out, double value, int decimals) {
    if (std::isnan(value)) { out += "nan"; return; }
    if (std::isinf(value)) { out += value < 0 ? "-inf" : "inf"; return; }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A value whose digits do not fit in the 64 characters, such as 1e70, is shown as a question
    // mark.
    if (result.ec != std::errc()) { out += "?"; return; }
    // "-0.0" reads as a sign error in a table; a value that rounds to zero is printed as zero.
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    // -0.04 with one decimal comes out as -0.0 and loses its sign; -0.06 gives -0.1, where the
    // digit 1 keeps it.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string_view::npos) text.remove_prefix(1);
    out += text;
}

std::string fixed(double value, int decimals) {
    std::string out;
    appendFixed(out, value, decimals);
    return out;
}

}  // namespace zp
