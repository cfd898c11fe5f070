// The start's watch of the X display it waits on, by two connections. The program's own: its
// thread sends a question now and then, and the watching thread looks for the answer, never
// waiting there; that is the display as the program meets it. And a connection of the watch's
// own, where the display lets it in: its questions (round trips) tell whether the display still
// answers whatever the program's thread is doing meanwhile (held where it asks nothing, woken by
// a timer of its own, busy), and whether a window the program showed has been taken by the
// display: mapped, put in a frame by the window manager, or given a state by it, as a window put
// on a desktop that is not shown, or started iconic, is, without being drawn.
#pragma once

#include "platform/start/DisplayCheck.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class DisplayWatch {
public:
    using Clock = std::chrono::steady_clock;

    /// A watch on the display `name`, which lets this user in with the cookie the X library
    /// would pick from `authorityFile` (read here, on the caller's thread, once the start has
    /// found it can be read in time). Nothing is connected until the first poll.
    DisplayWatch(XDisplayName name, const std::filesystem::path& authorityFile);
    ~DisplayWatch();
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

    /// The program asked for its top-level window `window` (an X window) to be shown, or hidden
    /// again before it was taken. From any thread.
    void shown(std::uint32_t window);
    void hidden(std::uint32_t window);
    /// True while `window` is one shown. From any thread.
    bool isShown(std::uint32_t window) const;
    /// Since when some window has been shown and not hidden since; nothing while none is.
    std::optional<Clock::time_point> shownSince() const;
    /// The windows shown at `when` or before, and not hidden since, by id.
    std::vector<std::uint32_t> shownBy(Clock::time_point when) const;
    /// True once the watch's own questions found a window shown taken. From any thread.
    bool taken() const { return m_windowTaken.load(); }

    /// The program's own connection. `answered` looks, without waiting, whether the answer to
    /// question `question` of that connection has come (and takes it); the watching thread
    /// calls it. Set once, before the watch begins.
    using AnswerLook = std::function<bool(std::uint64_t question)>;
    void useProgramConnection(AnswerLook answered);
    /// The program's thread sent question `question` on its connection (one at a time).
    void programAsked(std::uint64_t question);

    /// What the program's own connection tells.
    struct ProgramAnswers {
        bool used = false;                         // there is one to ask
        std::optional<Clock::time_point> out;      // a question out, asked then
        std::optional<Clock::time_point> asked;    // when the last question answered was asked
        std::optional<Clock::time_point> answered; // and when its answer was found
    };
    /// As it stands. From any thread.
    ProgramAnswers program() const;
    /// As it stands once the answer to the question out has been looked for (the watching
    /// thread).
    ProgramAnswers lookAtProgram();

    // The rest is for the one thread that watches.

    enum class State {
        Asking,     // a question is out, its answer not yet come whole
        Answered,   // the display answered the last question; the next one waits its turn
        Taken,      // the display has taken a window shown: its part of the start is done
        Unavailable // no connection of our own to be had (refused, closed, or not let in)
    };

    /// Asks the next question when none is out and the last answer is `pause` old (the first
    /// one connects), then reads what has come, waiting until `until` at most, or until `wake`
    /// can be read. A connection is waited for until `until` or the first question's bound,
    /// whichever is later.
    State poll(Clock::time_point until, std::chrono::milliseconds pause, int wake,
               std::chrono::milliseconds bound);
    /// The state as the last poll left it.
    State state() const { return m_state; }
    /// When the question out was asked.
    Clock::time_point askedAt() const { return m_askedAt; }
    /// When the last question the display answered on the watch's own connection was asked;
    /// nothing before its first answer.
    std::optional<Clock::time_point> answeredQuestionAskedAt() const { return m_answeredAsk; }
    /// Closes the connection: the watch is over.
    void close();

private:
    /// What an answer that is awaited tells.
    enum class Asked { Atom, MapState, WindowState, Parent, Nothing };
    struct Awaited {
        std::uint16_t sequence;
        Asked what;
    };

    bool connect(Clock::time_point deadline);
    bool ask();
    void send(std::string request, Asked what);
    /// Takes the whole packets at the start of what was read: false when the display closed the
    /// connection or refused us.
    bool take();
    void answerOf(const std::string& packet, std::size_t size);

    XDisplayName m_name;
    std::optional<std::string> m_authority;
    int m_fd = -1;
    bool m_setUp = false;
    State m_state = State::Answered;
    Clock::time_point m_askedAt{}, m_answeredAt{};
    std::optional<Clock::time_point> m_answeredAsk;
    std::string m_read;    // bytes read and not yet taken
    std::string m_request; // the question's requests, sent together
    std::vector<Awaited> m_awaited;
    std::uint16_t m_sent = 0; // the sequence number of the last request sent
    std::uint32_t m_wmState = 0;
    bool m_taken = false;

    std::atomic<bool> m_windowTaken{false};

    mutable std::mutex m_lock;
    std::map<std::uint32_t, Clock::time_point> m_windows; // shown, and since when
    std::optional<Clock::time_point> m_shownSince;
    AnswerLook m_programAnswered;
    std::optional<std::uint64_t> m_programQuestion; // out
    ProgramAnswers m_program;
};

} // namespace platform
