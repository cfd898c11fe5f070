// The running record of Quorl's main dialog: lines joined by CR LF, trimmed from the front by
// whole lines so it never grows past 12,288 characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorl {

class QuorlLog {
public:
    /// The most characters the log keeps after an append.
    static constexpr std::size_t kLimit = 12288;

    /// Appends a line ("\r\n" before it unless the log is empty), then drops whole leading
    /// lines, oldest first, until the log fits; with no line break left it is emptied.
    void Append(std::string_view text);
    void Clear() { m_text.clear(); }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

} // namespace quorl
