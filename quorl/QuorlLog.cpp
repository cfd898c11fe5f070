// The running record of Quorl's main dialog.
#include "quorl/QuorlLog.h"

namespace quorl {

// Example: if an append leaves 12,300 characters, drop steps past line breaks until at most 12,288
// remain. An oversized last line leaves no break, so the log is emptied.
void QuorlLog::Append(std::string_view text) {
    if (!m_text.empty())
        m_text += "\r\n";
    m_text += text;
    std::size_t drop = 0;
    while (m_text.size() - drop > kLimit) {
        const std::size_t next = m_text.find("\r\n", drop);
        if (next == std::string::npos) {
            m_text.clear();
            return;
        }
        drop = next + 2;
    }
    m_text.erase(0, drop);
}

} // namespace quorl
