// Numbers from text and the rounding rules the model's callers depend on.
#include "pitchwright/model/NumberOps.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace pitchwright::NumberOps {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Reads the number at the text's start after spaces and tabs: an optional sign, digits, an
// optional fraction, an optional exponent. Anything after it is ignored, and text with no digit
// gives 0. The sign is taken off before from_chars, which does not accept a leading '+'.
double numberFromText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::size_t start = i;
    // Digits that carry value decide between overflow and underflow below.
    long long magnitude = 0;
    bool seenNonZero = false;
    bool seenDigit = false;
    while (i < text.size() && isDigit(text[i])) {
        seenDigit = true;
        seenNonZero = seenNonZero || text[i] != '0';
        // magnitude counts integer digits from the first non-zero one, or, below, minus the
        // fraction's digits up to and including the first non-zero one: "120" gives 3, "0.05"
        // gives -2.
        if (seenNonZero)
            ++magnitude;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            seenDigit = true;
            if (!seenNonZero)
                --magnitude;
            seenNonZero = seenNonZero || text[i] != '0';
            ++i;
        }
    }
    if (!seenDigit)
        return 0.0;
    // An exponent counts only when digits follow it: "2e" reads as 2.
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            expNegative = text[j++] == '-';
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) {
                // The exponent stops growing at 100000, far past double's range, so a long run of
                // exponent digits cannot overflow it.
                if (exponent < 100000)
                    exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            if (expNegative)
                exponent = -exponent;
            i = j;
        }
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + i, value);
    // Out of range, magnitude plus exponent picks the side: "5e400" gives 1 + 400 > 0, so
    // infinity; "0.05e-400" gives -2 - 400, so zero.
    if (ec == std::errc::result_out_of_range)
        value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (ec != std::errc() || end != text.data() + i)
        value = 0.0;
    return negative ? -value : value;
}

// Rounds to the nearest whole number, exact halves to the even one: 2.5 gives 2, 3.5 gives 4, and
// -2.5 gives -2 because its floor, -3, is odd.
double roundHalfEven(double value) {
    if (!std::isfinite(value))
        return value;
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5)
        return lower + 1.0;
    if (fraction < 0.5)
        return lower;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

std::optional<std::int16_t> toInteger(double value) {
    const double whole = roundHalfEven(value);
    // The range test is negated so that NaN, for which every comparison is false, also gives
    // nullopt; 32767.5 rounds to 32768 and fails, while 32766.5 rounds to 32766 and passes.
    if (!(whole >= -32768.0 && whole <= 32767.0))
        return std::nullopt;
    return static_cast<std::int16_t>(whole);
}

std::optional<std::int32_t> toLong(double value) {
    const double whole = roundHalfEven(value);
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0))
        return std::nullopt;
    return static_cast<std::int32_t>(whole);
}

std::optional<double> RoundValue(double value, double step, bool up) {
    if (std::isnan(value))
        return 0.0;
    // i + f is y rounded to the nearest whole number with halves toward zero. Value 2.2, step 1,
    // up gives y 2.7, i 2, f 1, so 3. Value 3.0, down gives y 2.5, so 2. A zero step makes y
    // infinite or NaN, which fails the range test.
    const double y = value / step + (up ? 0.5 : -0.5);
    const double whole = std::trunc(y);
    if (!(whole >= -32768.0 && whole <= 32767.0))
        return std::nullopt;
    const auto i = static_cast<std::int16_t>(whole);
    // The fraction lies in (-1, 1); rounding it with halves to even turns +-0.5 into 0, which
    // is what rounds y's halves toward zero.
    const double f = roundHalfEven(y - i);
    return (i + f) * step;
}

std::optional<std::int16_t> RoundToInteger(double value) {
    const auto rounded = RoundValue(value, 1.0, false);
    return rounded ? toInteger(*rounded) : std::nullopt;
}

} // namespace pitchwright::NumberOps
