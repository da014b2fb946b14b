#include "numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <type_traits>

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
    if (digits == 0) return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < n && isDigit(text[i])) { ++i; ++expDigits; }
        if (expDigits == 0) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    return text;
}

// A whole decimal body to the nearest T. A C++ library without floating-point from_chars
// (wasm's libc++ 16) has strtod and strtof, which round correctly too, and say ERANGE where
// from_chars says result_out_of_range.
template <typename T>
bool fromChars(std::string_view body, T& value) {
    if constexpr (requires { std::from_chars(body.data(), body.data(), value); }) {
        const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
        return result.ec == std::errc() && result.ptr == body.data() + body.size();
    } else {
        const std::string copy(body);
        char* end = nullptr;
        errno = 0;
        if constexpr (std::is_same_v<T, float>)
            value = std::strtof(copy.c_str(), &end);
        else
            value = std::strtod(copy.c_str(), &end);
        return errno != ERANGE && end == copy.c_str() + copy.size();
    }
}

template <typename T>
std::optional<T> parseFloating(std::string_view text) {
    const auto body = decimalBody(text);
    if (!body) return std::nullopt;
    T value = 0;
    if (!fromChars(*body, value)) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> parseDecimal(std::string_view text) { return parseFloating<double>(text); }
std::optional<float> parseFloat32(std::string_view text) { return parseFloating<float>(text); }

std::optional<int32_t> parseInt32(std::string_view text) {
    std::string_view body = text;
    const bool plus = !body.empty() && body.front() == '+';
    if (plus) body.remove_prefix(1);
    if (body.empty() || (body.front() == '-' && (plus || body.size() == 1))) return std::nullopt;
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
    // A table holds millions of numbers: scale to an integer and print its digits, unless the
    // scaled value lies so near a half that the scaling's own rounding could tip it.
    static const double kScale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    if (decimals >= 0 && decimals <= 9) {
        const double scaled = std::fabs(value) * kScale[decimals];
        const double fraction = scaled - std::floor(scaled);
        if (scaled < 1e9 && std::fabs(fraction - 0.5) > 1e-6) {
            uint32_t n = static_cast<uint32_t>(std::lround(scaled));
            char digits[24];
            int at = sizeof digits;
            for (int i = 0; i < decimals; ++i) {
                digits[--at] = static_cast<char>('0' + n % 10);
                n /= 10;
            }
            if (decimals > 0) digits[--at] = '.';
            do {
                digits[--at] = static_cast<char>('0' + n % 10);
                n /= 10;
            } while (n);
            const bool zero = std::lround(scaled) == 0;
            if (value < 0 && !zero) digits[--at] = '-';
            out.append(digits + at, sizeof digits - static_cast<size_t>(at));
            return;
        }
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) { out += "?"; return; }
    // "-0.0" reads as a sign error in a table; a value that rounds to zero is printed as zero.
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string_view::npos) text.remove_prefix(1);
    out += text;
}

std::string fixed(double value, int decimals) {
    std::string out;
    appendFixed(out, value, decimals);
    return out;
}

}  // namespace zp
