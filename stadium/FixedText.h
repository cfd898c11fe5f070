// Fixed-length text fields of the stadium records: part names of 28 characters, texture slot
// tags of 4. Assigning a shorter text pads it with spaces, a longer one is cut.
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace stadium {

/// A text of exactly N single-byte characters (bytes as stored in files).
template <std::size_t N>
class FixedText {
public:
    FixedText() { m_chars.fill(' '); }
    FixedText(std::string_view text) { assign(text); }
    FixedText(const char* text) { assign(text); }
    FixedText(const std::string& text) { assign(text); }

    /// Stores the text cut to N characters and padded on the right with spaces.
    void assign(std::string_view text) {
        const std::size_t n = text.size() < N ? text.size() : N;
        text.copy(m_chars.data(), n);
        for (std::size_t i = n; i < N; ++i)
            m_chars[i] = ' ';
    }

    /// All N characters, padding included.
    std::string_view view() const { return {m_chars.data(), N}; }
    std::string str() const { return std::string(view()); }
    /// The text without its trailing spaces, as lists show it.
    std::string_view trimmed() const {
        std::size_t n = N;
        while (n > 0 && m_chars[n - 1] == ' ')
            --n;
        return {m_chars.data(), n};
    }
    char operator[](std::size_t i) const { return m_chars[i]; }
    static constexpr std::size_t size() { return N; }

    /// Equal when all N characters are; a plain text is padded or cut first.
    friend bool operator==(const FixedText&, const FixedText&) = default;
    /// Writes all N characters in double quotes (for test output and logs).
    friend std::ostream& operator<<(std::ostream& out, const FixedText& text) {
        return out << '"' << text.view() << '"';
    }

private:
    std::array<char, N> m_chars;
};

} // namespace stadium
