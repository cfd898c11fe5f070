// The start's questions on the program's own connection to its X display, and what that
// connection's events tell of the first window: the display as the program meets it, whether or
// not the display lets in a connection of the watch's own (a server at its client limit but for
// one slot, an authorization that works once, a forwarder that passes one connection).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class DisplayWatch;

class DisplayQuestions : public QAbstractNativeEventFilter {
public:
    /// Asks on the application's X connection for `display`'s watch from now on, a question at a
    /// time, until stop(), and tells its windows what the connection's events say of them.
    /// `taken` is called once the display has taken a window shown (mapped it, or a window
    /// manager framed it or gave it a state: a window on a desktop that is not shown, or started
    /// iconic, is never exposed), as either connection tells it, and the questions stop;
    /// `windowManagerSilent` once a window shown has not been taken within `bound` while the
    /// display went on answering the program long after (a window manager that does not answer
    /// holds the window). Meanwhile a window not taken while the display answers is asked to be
    /// mapped again now and then: a window manager that was starting when it was first asked for
    /// may have let that request go. Nothing is asked where the application has no X
    /// connection.
    DisplayQuestions(std::shared_ptr<DisplayWatch> display, std::function<void()> taken,
                     std::function<void()> windowManagerSilent, std::chrono::milliseconds bound);
    ~DisplayQuestions() override;
    DisplayQuestions(const DisplayQuestions&) = delete;
    DisplayQuestions& operator=(const DisplayQuestions&) = delete;

    /// No more questions: the start is over. The question out, if any, is let go.
    void stop();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Connection;
    void tick();

    std::shared_ptr<DisplayWatch> m_display;
    std::function<void()> m_taken, m_windowManagerSilent;
    std::chrono::milliseconds m_bound;
    std::shared_ptr<Connection> m_connection; // shared with the watching thread's look
    QTimer m_timer;
    bool m_stopped = false;
    // Since when the display has answered long after a window was shown that is not taken.
    std::optional<std::chrono::steady_clock::time_point> m_windowLeft;
    // When the windows shown and not taken were last asked to be mapped again.
    std::optional<std::chrono::steady_clock::time_point> m_mappedAgain;
};

} // namespace platform
