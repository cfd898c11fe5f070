// Shows a document (a help page, the readme, a VRML source) in its outside viewer without
// waiting, and tells the user when it cannot be shown.
#pragma once

#include "pitchwright/model/menuOps.h"

class QWidget;

namespace pitchwright {

/// Starts the document's viewer for the window `asker`. A missing file or a viewer that cannot
/// be started is told at once; a viewer that ends without showing the document is told when it
/// ends, in a box owned by `asker` while that window is open, as menuOps::documentViewerEnded
/// decides: whenever xdg-open says it found nothing to show it with, however long it looked.
/// The window is never blocked meanwhile.
void showDocument(QWidget* asker, const menuOps::DocumentView& view);

} // namespace pitchwright
