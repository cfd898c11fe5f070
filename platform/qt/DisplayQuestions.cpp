// The questions are round trips the X library sends for the program's thread, on a timer of the
// start's own; the watching thread looks for their answers without waiting (the library files a
// reply for whoever asks for it, and takes its lock only a moment). The events that tell a window
// taken come to the program's thread as every event of the connection does, and go to the
// start's windows, which the watch's own connection tells too.
#include "platform/qt/DisplayQuestions.h"

#include "platform/start/DisplayWatch.h"
#include "platform/start/StartWindows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace platform {

namespace {

// How often the program's thread asks, when no question is out.
constexpr auto kAskInterval = std::chrono::milliseconds(100);
// How long after the display's answer the window is still not taken before the window manager is
// told: the events that came before that answer have been through the program's event loop.
constexpr auto kSettle = std::chrono::seconds(1);
// How long a window shown may wait to be taken, the display answering meanwhile, before it is
// asked to be mapped again.
constexpr auto kMapAgain = std::chrono::seconds(2);

} // namespace

/// The application's X connection, as the watching thread's look uses it too.
struct DisplayQuestions::Connection {
    xcb_connection_t* x = nullptr;
    std::vector<xcb_window_t> roots;
    std::uint32_t wmState = 0;                  // its atom
    std::atomic<std::uint64_t> lastQuestion{0}; // the last question sent
};

DisplayQuestions::DisplayQuestions(std::shared_ptr<DisplayWatch> display,
                                   std::function<void()> taken,
                                   std::function<void()> windowManagerSilent,
                                   std::chrono::milliseconds bound)
    : m_display(std::move(display)), m_taken(std::move(taken)),
      m_windowManagerSilent(std::move(windowManagerSilent)), m_bound(bound) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!m_display || !x11 || !x11->connection())
        return;
    m_connection = std::make_shared<Connection>();
    m_connection->x = x11->connection();
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection->x)); screen.rem;
         xcb_screen_next(&screen))
        m_connection->roots.push_back(screen.data->root);
    // Known before the first window can be given a state. The display's step bounds this wait.
    if (auto* atom = xcb_intern_atom_reply(
            m_connection->x,
            xcb_intern_atom(m_connection->x, 0, static_cast<std::uint16_t>(kWmStateAtom.size()),
                            kWmStateAtom.data()),
            nullptr)) {
        m_connection->wmState = atom->atom;
        std::free(atom);
    }
    m_display->useProgramConnection([connection = m_connection](std::uint64_t question) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(connection->x, static_cast<unsigned>(question), &reply, &error) == 0)
            return false;
        std::free(reply);
        std::free(error);
        return true;
    });
    QCoreApplication::instance()->installNativeEventFilter(this);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    m_timer.start(kAskInterval);
    tick();
}

DisplayQuestions::~DisplayQuestions() {
    stop();
    if (m_connection && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void DisplayQuestions::stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    m_timer.stop();
    // A question whose answer no one will look for: the library lets its reply go.
    if (m_connection && m_display->program().out)
        xcb_discard_reply(m_connection->x, static_cast<unsigned>(m_connection->lastQuestion));
}

void DisplayQuestions::tick() {
    if (m_stopped || !m_connection)
        return;
    StartWindows& windows = m_display->windows();
    // The watch's own connection found a window taken: the start is over here too, though no
    // event of the program's own connection told it (its thread was held meanwhile, or the
    // window hidden since).
    if (windows.anyTaken()) {
        m_taken();
        stop();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto program = m_display->program();
    if (!program.out) {
        Connection& c = *m_connection;
        const std::uint64_t question = xcb_get_input_focus(c.x).sequence;
        c.lastQuestion = question;
        // Out before it is sent: a display that does not take it holds this thread there.
        m_display->programAsked(question);
        xcb_flush(c.x);
    }
    // A window shown and not taken a while after it was asked to be mapped, the display
    // answering meanwhile: a window manager starting then may have let the request go (one that
    // has taken the mapping of the root's windows, and not yet looked at the windows there are).
    // Asked again, the window manager now up takes it; one that has the window already takes
    // the request as one for a window it holds.
    const auto shown = windows.shownSince();
    if (shown && program.asked &&
        (!m_mappedAgain || *program.asked >= *m_mappedAgain + kMapAgain)) {
        const auto waiting = windows.waitingSince(*program.asked - kMapAgain);
        for (const std::uint32_t window : waiting)
            xcb_map_window(m_connection->x, window);
        if (!waiting.empty()) {
            xcb_flush(m_connection->x);
            m_mappedAgain = now;
        }
    }
    // A window shown and not taken, while the display answered questions asked long after it
    // was shown: a window manager holds it.
    if (shown && now - *shown >= m_bound && program.asked &&
        *program.asked >= *shown + m_bound / 2) {
        if (!m_windowLeft)
            m_windowLeft = now;
        else if (now - *m_windowLeft >= kSettle) {
            m_windowManagerSilent();
            stop();
        }
    } else {
        m_windowLeft.reset();
    }
}

bool DisplayQuestions::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_stopped || !m_connection || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    StartWindows& windows = m_display->windows();
    switch (event->response_type & 0x7F) {
    case XCB_MAP_NOTIFY: {
        const auto* map = static_cast<const xcb_map_notify_event_t*>(message);
        if (map->event == map->window)
            windows.taken(map->window);
        break;
    }
    case XCB_REPARENT_NOTIFY: { // into a window manager's frame, which may be left unmapped
        const auto* reparent = static_cast<const xcb_reparent_notify_event_t*>(message);
        const auto& roots = m_connection->roots;
        if (reparent->event == reparent->window &&
            std::find(roots.begin(), roots.end(), reparent->parent) == roots.end())
            windows.taken(reparent->window);
        break;
    }
    case XCB_PROPERTY_NOTIFY: { // the window manager's state: normal, iconic
        const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
        const std::uint32_t wmState = m_connection->wmState;
        if (wmState != 0 && property->atom == wmState && property->state == XCB_PROPERTY_NEW_VALUE)
            windows.taken(property->window);
        break;
    }
    default:
        break;
    }
    // The start's end stops the questions, once the watching thread has ended.
    if (windows.anyTaken()) {
        m_taken();
        stop();
    }
    return false;
}

} // namespace platform
