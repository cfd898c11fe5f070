// Numbers from text and the rounding rules the model's callers depend on.
#include "stadium/NumberOps.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace stadium::NumberOps {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string_view leadingNumberText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool seenDigit = false;
    while (i < text.size() && isDigit(text[i])) {
        seenDigit = true;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            seenDigit = true;
            ++i;
        }
    }
    if (!seenDigit)
        return {};
    // An exponent counts only when digits follow it: "2e" reads as 2.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    return text.substr(start, i - start);
}

double numberFromText(std::string_view text) {
    std::string_view number = leadingNumberText(text);
    if (number.empty())
        return 0.0;
    bool negative = false;
    if (number[0] == '+' || number[0] == '-') {
        negative = number[0] == '-';
        number.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Out of range either way: the place of the first significant digit and the exponent
        // tell an overflow (infinity) from an underflow (0).
        long long magnitude = 0;
        bool seenNonZero = false, inFraction = false;
        std::size_t i = 0;
        for (; i < number.size() && (isDigit(number[i]) || number[i] == '.'); ++i) {
            if (number[i] == '.') {
                inFraction = true;
                continue;
            }
            if (!seenNonZero && inFraction)
                --magnitude;
            seenNonZero = seenNonZero || number[i] != '0';
            if (seenNonZero && !inFraction)
                ++magnitude;
        }
        long long exponent = 0;
        if (i < number.size()) { // the exponent
            ++i;
            const bool expNegative = number[i] == '-';
            if (number[i] == '+' || number[i] == '-')
                ++i;
            for (; i < number.size() && exponent < 100000; ++i)
                exponent = exponent * 10 + (number[i] - '0');
            if (expNegative)
                exponent = -exponent;
        }
        value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != number.data() + number.size()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

double numberFromText(std::string_view text, NumberRule rule) {
    if (rule == NumberRule::Plain)
        return numberFromText(text);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // &H and &O: a whole number in base 16 or 8, read as the bit pattern of a 16-bit value
    // for up to 4 (hex) or 6 (octal) digits and of a 32-bit value beyond that.
    if (i + 1 < text.size() && text[i] == '&' &&
        (text[i + 1] == 'H' || text[i + 1] == 'h' || text[i + 1] == 'O' || text[i + 1] == 'o')) {
        const bool hex = text[i + 1] == 'H' || text[i + 1] == 'h';
        const unsigned base = hex ? 16 : 8;
        std::uint64_t value = 0;
        int digits = 0;
        for (std::size_t j = i + 2; j < text.size(); ++j) {
            const char c = text[j];
            if (c == ' ' || c == '\t')
                continue;
            unsigned d = 99;
            if (c >= '0' && c <= '9')
                d = static_cast<unsigned>(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                d = static_cast<unsigned>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                d = static_cast<unsigned>(c - 'A' + 10);
            if (d >= base)
                break;
            value = (value * base + d) & 0xFFFFFFFFu;
            ++digits;
        }
        if (digits == 0)
            return 0.0;
        const bool shortForm = hex ? digits <= 4 : value <= 0xFFFF;
        if (shortForm)
            return static_cast<double>(
                static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
        return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
    }
    // Blanks inside the number are dropped and a D exponent becomes an E; the rest of the text
    // is then read by the plain rule, which stops where the number ends.
    std::string packed;
    packed.reserve(text.size() - i);
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t')
            continue;
        packed.push_back(c == 'd' || c == 'D' ? 'E' : c);
    }
    return numberFromText(packed);
}

namespace {

// printf's %.<digits>G of the value with "." and an upper-case exponent; zero always "0".
std::string generalText(double value, int digits) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    std::string text(buffer, result.ptr);
    for (char& c : text) {
        if (c == 'e')
            c = 'E';
    }
    return text;
}

} // namespace

std::string floatText(float value) {
    return generalText(static_cast<double>(value), 7);
}

std::string doubleText(double value) {
    return generalText(value, 15);
}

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

} // namespace stadium::NumberOps
