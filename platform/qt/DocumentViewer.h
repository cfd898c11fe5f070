// Shows a document (a help page, the readme, a VRML source, a web page) in its outside viewer
// without waiting, and tells the user when it cannot be shown.
#pragma once

#include "platform/DocumentView.h"

#include <chrono>
#include <functional>

class QWidget;

namespace platform {

/// Starts the document's viewer for the window `asker` (platform::showDocument). A missing
/// file or a viewer that cannot be started is told at once; a viewer that ends without showing
/// the document is told when it ends, in a box owned by `asker` while that window is open, as
/// documentViewerEnded decides: whenever xdg-open says it found nothing to show it with,
/// however long it looked. The window is never blocked meanwhile.
void showDocument(QWidget* asker, const DocumentView& view);

/// As showDocument, for a program that ends once the document is on its way: `then` runs once
/// the viewer's end has been judged and any message about it answered, at once when nothing
/// started, or when the viewer still runs `bound` after its start (it then shows the document,
/// as far as can be known).
void showDocumentThen(QWidget* asker, const DocumentView& view, std::chrono::milliseconds bound,
                      std::function<void()> then);

} // namespace platform
