// A connection of the start's own to its X display, beside the program's: one question at a
// time (round trips), each telling whether the display still answers whatever the program's
// thread is doing meanwhile, and whether it has taken a window the program showed (mapped it,
// put it in a window manager's frame, or given it a window manager's state), which it tells the
// start's windows.
#pragma once

#include "platform/start/DisplayCheck.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class StartWindows;

class WatchConnection {
public:
    using Clock = std::chrono::steady_clock;

    enum class State {
        Asking,     // a question is out, its answer not yet come whole
        Answered,   // the display answered the last question; the next one waits its turn
        Unavailable // no connection to be had (refused, closed, not let in), or the watch is over
    };

    /// A connection to the display `name`, which lets this user in with the cookie the X library
    /// would pick from `authorityFile` (read here, on the caller's thread); the questions ask
    /// after the windows of `windows`. Nothing is connected until the first poll.
    WatchConnection(XDisplayName name, const std::filesystem::path& authorityFile,
                    StartWindows& windows);
    ~WatchConnection();
    WatchConnection(const WatchConnection&) = delete;
    WatchConnection& operator=(const WatchConnection&) = delete;

    /// Asks the next question when none is out and the last answer is `pause` old (the first
    /// one connects), then reads what has come, waiting until `until` at most, or until `wake`
    /// can be read. A connection is waited for until `until` or the first question's bound,
    /// whichever is later. One thread polls.
    State poll(Clock::time_point until, std::chrono::milliseconds pause, int wake,
               std::chrono::milliseconds bound);
    /// The state as the last poll left it.
    State state() const { return m_state; }
    /// When the question out was asked.
    Clock::time_point askedAt() const { return m_askedAt; }
    /// When the last question the display answered was asked; nothing before its first answer.
    std::optional<Clock::time_point> answeredQuestionAskedAt() const { return m_answeredAsk; }
    /// Closes the connection: the watch is over.
    void close();

private:
    /// What an answer that is awaited tells.
    enum class Asked { Atom, MapState, WindowState, Parent, Nothing };
    struct Awaited {
        std::uint16_t sequence;
        Asked what;
        std::uint32_t window; // the window asked after, if any
    };

    bool connect(Clock::time_point deadline);
    bool ask();
    void send(std::string request, Asked what, std::uint32_t window = 0);
    /// Takes the whole packets at the start of what was read: false when the display closed the
    /// connection or refused us.
    bool take();
    void answerOf(const std::string& packet, std::size_t size);

    XDisplayName m_name;
    std::optional<std::string> m_authority;
    StartWindows& m_windows;
    int m_fd = -1;
    bool m_setUp = false;
    State m_state = State::Answered;
    Clock::time_point m_askedAt{}, m_answeredAt{};
    std::optional<Clock::time_point> m_answeredAsk;
    std::string m_read;    // bytes read and not yet taken
    std::string m_request; // the question's requests, sent together
    std::vector<Awaited> m_awaited;
    std::uint16_t m_sent = 0;    // the sequence number of the last request sent
    std::uint32_t m_wmState = 0; // the window manager's state's atom, once known
};

} // namespace platform
