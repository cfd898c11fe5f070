// The document viewers' start and the watch on their end.
#include "pitchwright/app/documentViewer.h"

#include "platform/qt/QtPlatform.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace pitchwright {

namespace {

// How often a running viewer is looked at. xdg-open ends at once when nothing can open the
// file, but may run as long as the browser it started, so it is looked at, never waited for.
constexpr int kWatchMs = 250;

// True once the viewer has ended; a failed end is told, owned by the window that asked.
bool viewerEnded(const QPointer<QWidget>& asker, const menuOps::DocumentView& view,
                 platform::ProcessId id) {
    auto& ui = platform::current();
    if (ui.processRunning(id))
        return false;
    if (const auto end = ui.processEnd(id)) {
        const platform::AskingWindow asking(asker.data());
        menuOps::documentViewerEnded(view, *end);
    }
    return true;
}

} // namespace

void showDocument(QWidget* asker, const menuOps::DocumentView& view) {
    const QPointer<QWidget> owner(asker);
    std::optional<platform::ProcessId> id;
    {
        const platform::AskingWindow asking(asker);
        id = menuOps::showDocument(view);
    }
    if (!id || viewerEnded(owner, view, *id))
        return;
    // The watch belongs to the application, not to the window: a viewer that fails after its
    // window closed is still told.
    auto* watch = new QTimer(QCoreApplication::instance());
    watch->setInterval(kWatchMs);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, owner, view, id = *id] {
        if (!viewerEnded(owner, view, id))
            return;
        watch->stop();
        watch->deleteLater();
    });
    watch->start();
}

} // namespace pitchwright
