// Where top-level windows open and whom they belong to: centred on the window they belong to or
// on the screen, moved no more than needed to lie wholly on the screen, and kept in front of it.
#pragma once

#include <QtCore/qnamespace.h>

class QWidget;

namespace platform {

/// Centres `window` (frame included) on `owner`, or on the screen when there is no shown owner,
/// then moves it just enough that its frame lies wholly on the available area of the screen (a
/// window larger than the area puts its top-left corner on it). Before the window is first
/// shown its frame is taken to be as wide as its owner's. Call before the window is shown.
void centreOn(QWidget* window, const QWidget* owner);

/// Flags for a widget made with its owner as parent that is a window of its own belonging to
/// that owner: a dialog-type window, which window managers keep in front of its owner (on X11
/// it is marked transient for the owner's window; a plain window with a parent is not) and
/// which closes with it. `buttons` are its title-bar hints; none gives the buttons of a plain
/// window (system menu, minimise, maximise and close) where the window manager allows them.
Qt::WindowFlags ownedWindowFlags(Qt::WindowFlags buttons = {});

} // namespace platform
