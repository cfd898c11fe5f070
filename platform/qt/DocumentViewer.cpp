// The document viewers' start and the watch on their end.
#include "platform/qt/DocumentViewer.h"

#include "platform/qt/QtPlatform.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace platform {

namespace {

// How often a running viewer is looked at. xdg-open ends when nothing can open the file, after
// seconds of looking on a loaded machine, but may run as long as the browser it started, so it
// is looked at, never waited for.
constexpr int kWatchMs = 250;

using Clock = std::chrono::steady_clock;

// Starts the viewer and watches it until it ends (judged, and told owned by the window that
// asked) or, with a bound, until the bound has passed; then runs `then`.
void watch(QWidget* asker, const DocumentView& view, std::optional<Clock::duration> bound,
           std::function<void()> then) {
    const QPointer<QWidget> owner(asker);
    std::optional<ProcessId> id;
    const auto started = Clock::now();
    {
        const AskingWindow asking(asker);
        id = showDocument(view);
    }
    if (!id) {
        if (then)
            then();
        return;
    }
    // The watch belongs to the application, not to the window: a viewer that fails after its
    // window closed is still told.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(kWatchMs);
    const auto look = [timer, owner, view, bound, then = std::move(then), id = *id, started] {
        auto& ui = current();
        const bool running = ui.processRunning(id);
        if (running && (!bound || Clock::now() - started < *bound))
            return;
        // Stopped before a message is shown: its box runs the events, this timer's among them.
        timer->stop();
        if (!running) {
            if (const auto end = ui.processEnd(id)) {
                const AskingWindow asking(owner.data());
                documentViewerEnded(view, *end, Clock::now() - started);
            }
        }
        if (then)
            then();
        timer->deleteLater();
    };
    QObject::connect(timer, &QTimer::timeout, timer, look);
    timer->start();
    // A viewer that has already ended (a recorded start, a program that failed at once) is
    // judged now, as the command that started it ends.
    look();
}

} // namespace

void showDocument(QWidget* asker, const DocumentView& view) {
    watch(asker, view, std::nullopt, {});
}

void showDocumentThen(QWidget* asker, const DocumentView& view, std::chrono::milliseconds bound,
                      std::function<void()> then) {
    watch(asker, view, bound, std::move(then));
}

} // namespace platform
