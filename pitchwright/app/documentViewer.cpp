// The document viewers' start and the watch on their end.
#include "pitchwright/app/documentViewer.h"

#include "platform/qt/QtPlatform.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>

namespace pitchwright {

namespace {

// How often a running viewer is looked at. xdg-open ends when nothing can open the file, after
// seconds of looking on a loaded machine, but may run as long as the browser it started, so it
// is looked at, never waited for.
constexpr int kWatchMs = 250;

using Clock = std::chrono::steady_clock;

// True once the viewer has ended; a failed end is told, owned by the window that asked, as the
// model judges it by how it ended and when.
bool viewerEnded(const QPointer<QWidget>& asker, const menuOps::DocumentView& view,
                 platform::ProcessId id, Clock::time_point started) {
    auto& ui = platform::current();
    if (ui.processRunning(id))
        return false;
    if (const auto end = ui.processEnd(id)) {
        const platform::AskingWindow asking(asker.data());
        menuOps::documentViewerEnded(view, *end, Clock::now() - started);
    }
    return true;
}

} // namespace

void showDocument(QWidget* asker, const menuOps::DocumentView& view) {
    const QPointer<QWidget> owner(asker);
    std::optional<platform::ProcessId> id;
    const auto started = Clock::now();
    {
        const platform::AskingWindow asking(asker);
        id = menuOps::showDocument(view);
    }
    if (!id || viewerEnded(owner, view, *id, started))
        return;
    // The watch belongs to the application, not to the window: a viewer that fails after its
    // window closed is still told.
    auto* watch = new QTimer(QCoreApplication::instance());
    watch->setInterval(kWatchMs);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, owner, view, id = *id, started] {
        if (!viewerEnded(owner, view, id, started))
            return;
        watch->stop();
        watch->deleteLater();
    });
    watch->start();
}

} // namespace pitchwright
