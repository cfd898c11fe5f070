// Numbers from text, rounding with halves to even, and rounding to a step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stadium::NumberOps {

/// The number at the start of a text, as every number box and text file of the program is
/// read: leading blanks and tabs are skipped, an optional sign, digits with "." as the decimal
/// point whatever the locale, an optional exponent; reading stops at the first character that
/// cannot continue the number. Text without a number gives 0; a number too large for a double
/// gives an infinity of its sign.
double numberFromText(std::string_view text);

/// How a number box's text is read.
enum class NumberRule {
    /// numberFromText's rule above.
    Plain,
    /// The Basic reading of the settings and boxes: leading blanks skipped, blanks inside the
    /// number ignored ("1 000" is 1000), an optional sign, digits with one ".", an optional E
    /// or D exponent; "&H" and "&O" start a hexadecimal or octal whole number (up to 4 digits
    /// a signed 16-bit pattern, up to 8 a signed 32-bit one: "&HFFFF" is -1). 0 without a number.
    Leading,
};
/// The number at the start of a text by the given rule.
double numberFromText(std::string_view text, NumberRule rule);

/// A 32-bit float as Pitchwright writes it in every text: the value widened to double in
/// printf's %.7G form (at most seven significant digits, exponent as "E+07"), "." as the decimal
/// point whatever the locale, zero always "0" (never "-0"); "INF", "-INF" or "NAN" when the value
/// is not finite.
std::string floatText(float value);
/// A double as the options write it: printf's %.15G form (at most fifteen significant digits),
/// "." whatever the locale, zero always "0" (never "-0").
std::string doubleText(double value);
/// The characters of the number numberFromText reads (sign, digits with their ".", exponent),
/// without the blanks before it; empty text when the text starts with no number.
std::string_view leadingNumberText(std::string_view text);

/// The nearest whole number, halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
double roundHalfEven(double value);
/// roundHalfEven as a signed 16-bit integer; nullopt when out of range or not a number.
std::optional<std::int16_t> toInteger(double value);
/// roundHalfEven as a signed 32-bit integer; nullopt when out of range or not a number.
std::optional<std::int32_t> toLong(double value);

/// The value rounded to a multiple of step: y = value / step + 0.5 (up) or - 0.5 (down), then
/// y to the nearest whole number with halves toward zero, times step. With up false and step 1,
/// 3.0 gives 2 and 3.2 gives 3: the crowd rows rely on exactly this. A NaN gives 0; nullopt
/// (overflow) when y lies outside the 16-bit range.
std::optional<double> RoundValue(double value, double step, bool up);
/// RoundValue(value, 1, false) as a 16-bit integer; nullopt on overflow.
std::optional<std::int16_t> RoundToInteger(double value);

} // namespace stadium::NumberOps
