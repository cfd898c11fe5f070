// Rounding and number texts of the atlas editor and its settings, the same in every locale.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace skarp {

/// The texts joined in order (one allocation).
std::string joined(std::initializer_list<std::string_view> parts);

/// Rounds half to even into a 32-bit signed integer, saturating at its ends; NaN gives 0.
std::int32_t roundLong(double value);

/// A 32-bit float as the editor shows it: up to 7 significant digits, no trailing zeros, no
/// point for whole numbers, "E+07" style exponents for very large or small values, "." always.
std::string formatSingle(double value);
/// The same with up to 15 significant digits, for a 64-bit float.
std::string formatDouble(double value);

/// The number at the start of a text as the merge distance box reads it: blanks, tabs and
/// line feeds are skipped anywhere, an optional sign, digits with one ".", an optional E or D
/// exponent; reading stops at the first other character. Nothing when no digit was read.
/// Beyond the double range the result is an infinity of its sign.
std::optional<double> leadingNumber(std::string_view text);

} // namespace skarp
