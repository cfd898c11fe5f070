// Rounding and number texts of the atlas editor and its settings.
#include "skarp/atlas_numbers.h"

#include "stadium/NumberOps.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace skarp {

std::string joined(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const auto part : parts)
        size += part.size();
    std::string text;
    text.reserve(size);
    for (const auto part : parts)
        text.append(part);
    return text;
}

std::int32_t roundLong(double value) {
    if (std::isnan(value))
        return 0;
    const double r = stadium::NumberOps::roundHalfEven(value);
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

namespace {

template <class T>
std::string formatGeneral(T value, int digits) {
    if (value == 0 || std::isnan(value))
        return "0"; // never "-0"; a NaN cannot come from the editor's arithmetic
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    std::string text(buffer, result.ptr);
    // The programs wrote exponents in capitals with a sign and at least two digits.
    const auto e = text.find('e');
    if (e != std::string::npos)
        text[e] = 'E';
    return text;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string formatSingle(double value) {
    return formatGeneral(static_cast<float>(value), 7);
}

std::string formatDouble(double value) {
    return formatGeneral(value, 15);
}

std::optional<double> leadingNumber(std::string_view text) {
    // Gather the characters that form the number, dropping the blanks inside it, then read
    // the gathered text in the "C" convention.
    std::string number;
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
    };
    skipBlanks();
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        number += text[i++];
    bool digits = false;
    bool point = false;
    for (;;) {
        skipBlanks();
        if (i < text.size() && isDigit(text[i])) {
            number += text[i++];
            digits = true;
        } else if (i < text.size() && text[i] == '.' && !point) {
            number += text[i++];
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return std::nullopt;
    // An exponent counts only when a digit follows it: "2e" reads as 2.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n'))
            ++j;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            exponent += text[j++];
        bool expDigits = false;
        for (;;) {
            while (j < text.size() &&
                   (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r'))
                ++j;
            if (j < text.size() && isDigit(text[j])) {
                // A very long exponent saturates instead of overflowing the reader.
                if (exponent.size() < 8)
                    exponent += text[j];
                ++j;
                expDigits = true;
            } else {
                break;
            }
        }
        if (expDigits)
            number += exponent;
    }
    const char* first = number.data();
    const char* last = number.data() + number.size();
    bool negative = false;
    if (*first == '+' || *first == '-')
        negative = *first++ == '-';
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow by the exponent's sign and the mantissa.
        const auto e = number.find('e');
        const bool tiny = e != std::string::npos && number.find('-', e) != std::string::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || end != last) {
        value = 0;
    }
    return negative ? -value : value;
}

} // namespace skarp
