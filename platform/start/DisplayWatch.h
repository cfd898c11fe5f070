// The start's watch of the X display it waits on, by two connections. The program's own: its
// thread sends a question now and then, and the watching thread looks for the answer, never
// waiting there; that is the display as the program meets it. And a connection of the watch's
// own (WatchConnection), where the display lets it in: its questions tell whether the display
// still answers whatever the program's thread is doing meanwhile (held where it asks nothing,
// woken by a timer of its own, busy), and whether a window the program showed has been taken,
// as a window put on a desktop that is not shown, or started iconic, is, without being drawn.
// The windows and what became of them are the start's windows' (StartWindows).
#pragma once

#include "platform/start/DisplayCheck.h"
#include "platform/start/StartWindows.h"
#include "platform/start/WatchConnection.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

namespace platform {

class DisplayWatch {
public:
    using Clock = std::chrono::steady_clock;

    /// A watch on the display `name`, which lets this user in with the cookie the X library
    /// would pick from `authorityFile` (read here, on the caller's thread, once the start has
    /// found it can be read in time). Nothing is connected until the watch's first poll.
    DisplayWatch(XDisplayName name, const std::filesystem::path& authorityFile);
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

    /// The windows the program shows, and whether the display has taken one. From any thread.
    StartWindows& windows() { return m_windows; }
    /// The connection of the watch's own, for the one thread that watches.
    WatchConnection& own() { return m_own; }

    /// The program's own connection. `answered` looks, without waiting, whether the answer to
    /// question `question` of that connection has come (and takes it); the watching thread
    /// calls it. Set once, before the program's first question.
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

private:
    StartWindows m_windows;
    WatchConnection m_own;

    mutable std::mutex m_lock;
    AnswerLook m_programAnswered;
    std::optional<std::uint64_t> m_programQuestion; // out
    ProgramAnswers m_program;
};

} // namespace platform
