// Shows a document (a help page, the readme, a VRML source) in its outside viewer without
// waiting, and tells the user when it cannot be shown.
#pragma once

#include "pitchwright/model/menuOps.h"

class QWidget;

namespace pitchwright {

/// Starts the document's viewer for the window `asker`. A missing file or a viewer that cannot
/// be started is told at once; a viewer that ends without showing the document (xdg-open
/// finding nothing to open it with) is told when it ends, in a box owned by `asker` while that
/// window is open, if it ends within menuOps::kViewerFailureTime of its start. The window is
/// never blocked meanwhile.
void showDocument(QWidget* asker, const menuOps::DocumentView& view);

} // namespace pitchwright
