// Text-box members and the escaping of text values in Brindle's request and reply lines.
#include "stadium/BrindleProtocol.h"

namespace stadium::BrindleProtocol {

std::string textOf(std::string_view box) {
    // Plain joining, so kExpO gives "WizIns.txtExpO.text".
    return std::string(box) + std::string(kTextProperty);
}

std::string escapeLineText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // The backslash itself is doubled, so a literal backslash followed by n or r cannot be
        // read back as an escaped LF or CR.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string unescapeLineText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing after it to escape and is copied as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        // The character after the backslash is consumed here: an escaped backslash gives one
        // backslash and an unknown escape such as x gives x.
        const char next = text[++i];
        out += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
    }
    return out;
}

} // namespace stadium::BrindleProtocol
