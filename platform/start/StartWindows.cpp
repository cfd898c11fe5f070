// The start's windows, under one lock: the program's thread shows them, either connection to
// the display tells them taken.
#include "platform/start/StartWindows.h"

namespace platform {

void StartWindows::shown(std::uint32_t window) {
    const std::lock_guard<std::mutex> guard(m_lock);
    const auto now = Clock::now();
    if (m_windows.empty())
        m_shownSince = now;
    m_windows.emplace(window, now);
}

void StartWindows::hidden(std::uint32_t window) {
    const std::lock_guard<std::mutex> guard(m_lock);
    m_windows.erase(window);
    if (m_windows.empty())
        m_shownSince.reset();
}

void StartWindows::taken(std::uint32_t window) {
    const std::lock_guard<std::mutex> guard(m_lock);
    if (m_windows.count(window) > 0)
        m_anyTaken = true;
}

std::optional<StartWindows::Clock::time_point> StartWindows::shownSince() const {
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_shownSince;
}

std::vector<std::uint32_t> StartWindows::waitingSince(Clock::time_point when) const {
    const std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::uint32_t> windows;
    // Once one is taken the start is over: none waits any more.
    if (m_anyTaken)
        return windows;
    for (const auto& [window, since] : m_windows) {
        if (since <= when)
            windows.push_back(window);
    }
    return windows;
}

std::vector<std::uint32_t> StartWindows::showing(std::size_t most) const {
    const std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::uint32_t> windows;
    for (const auto& shown : m_windows) {
        if (windows.size() >= most)
            break;
        windows.push_back(shown.first);
    }
    return windows;
}

} // namespace platform
