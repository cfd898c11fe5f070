// The windows a program's start has shown on its X display and what became of them: the one
// record of whether the display has taken one (mapped it, put it in a window manager's frame, or
// given it a window manager's state), whichever connection tells it first.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

/// The property a window manager sets on each window it manages (ICCCM): a window started iconic,
/// or put on a desktop that is not shown, has it without being mapped.
constexpr std::string_view kWmStateAtom = "WM_STATE";

/// The start's windows, shared between the program's thread, which shows and hides them, and
/// the thread that watches the start. Every member may be called from any thread.
class StartWindows {
public:
    using Clock = std::chrono::steady_clock;

    /// The program asked for its top-level window `window` (an X window) to be shown, or hidden
    /// again before it was taken.
    void shown(std::uint32_t window);
    void hidden(std::uint32_t window);
    /// The display has taken `window`; a window not shown (any more) is not counted.
    void taken(std::uint32_t window);

    /// True once the display has taken a window shown: the start's part of the display is done.
    bool anyTaken() const { return m_anyTaken.load(); }
    /// Since when some window has been shown and not hidden since; nothing while none is.
    std::optional<Clock::time_point> shownSince() const;
    /// The windows shown at `when` or before, neither hidden nor taken since, by id.
    std::vector<std::uint32_t> waitingSince(Clock::time_point when) const;
    /// The windows shown and not hidden, by id, `most` at most.
    std::vector<std::uint32_t> showing(std::size_t most) const;

private:
    mutable std::mutex m_lock;
    std::map<std::uint32_t, Clock::time_point> m_windows; // shown, and since when
    std::optional<Clock::time_point> m_shownSince;
    std::atomic<bool> m_anyTaken{false};
};

} // namespace platform
