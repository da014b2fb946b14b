// Locale-independent number parsing and formatting shared by the readers and the writers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zp {

// A decimal number written as a whole token: optional sign, digits, optional fraction and
// exponent. No "inf", "nan", hexadecimal or surrounding blanks.
std::optional<double> parseDecimal(std::string_view text);
// The same shape, rounded once from the decimal text to the nearest 32-bit float (not via a
// double, which could round twice); empty when it lies outside the float range.
std::optional<float> parseFloat32(std::string_view text);
// A signed 32-bit integer written as a whole token, optional sign and decimal digits only.
std::optional<int32_t> parseInt32(std::string_view text);

// Fixed-point text with the given number of decimals; "nan" and "inf" spelled out.
void appendFixed(std::string& out, double value, int decimals);
std::string fixed(double value, int decimals);

}  // namespace zp
