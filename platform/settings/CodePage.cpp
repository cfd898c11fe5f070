// Windows-1252 to and from UTF-8.
#include "platform/settings/CodePage.h"

#include <array>
#include <cstdint>

namespace platform {

namespace {

// Unicode of the bytes 0x80 to 0x9F; the rest of the code page equals Latin-1. The undefined
// bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the control characters of the same number.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t unicodeOf(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char32_t{byte};
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

/// The length of the well-formed UTF-8 sequence of two or more bytes at pos (overlong forms,
/// surrogates and values past U+10FFFF are not), or 0; its character in *c.
std::size_t multiByteSequence(std::string_view text, std::size_t pos, char32_t* c) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (pos + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (byte(pos + i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *c = value;
    return length;
}

/// The code page's byte for a character, or nothing.
int ansiByteOf(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

} // namespace

std::string ansiToUtf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (const char byte : ansi)
        appendUtf8(out, unicodeOf(static_cast<unsigned char>(byte)));
    return out;
}

std::string utf8ToAnsi(std::string_view utf8, bool* exact) {
    std::string out;
    out.reserve(utf8.size());
    bool allFit = true;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[pos]);
        char32_t c = lead;
        std::size_t length = 1;
        if (lead >= 0x80) {
            length = multiByteSequence(utf8, pos, &c);
            if (length == 0) {
                // A stray byte: count it as one character that cannot be written.
                length = 1;
                c = 0xFFFD;
            }
        }
        const int byte = ansiByteOf(c);
        if (byte < 0)
            allFit = false;
        out += byte < 0 ? '?' : static_cast<char>(byte);
        pos += length;
    }
    if (exact)
        *exact = allFit;
    return out;
}

std::string shownBytes(std::string_view text, bool lineBreaks) {
    std::string out(text);
    for (char& byte : out) {
        const bool lineBreak = byte == '\r' || byte == '\n';
        if (static_cast<unsigned char>(byte) < 32 && !(lineBreaks && lineBreak))
            byte = ' ';
    }
    return out;
}

std::string displayToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        char32_t c = 0;
        const std::size_t length = byte >= 0x80 ? multiByteSequence(text, pos, &c) : 0;
        if (length > 0) {
            out.append(text.substr(pos, length));
            pos += length;
        } else {
            appendUtf8(out, unicodeOf(byte));
            ++pos;
        }
    }
    return out;
}

} // namespace platform
