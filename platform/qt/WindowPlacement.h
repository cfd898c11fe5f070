// Where top-level windows open: at their designed place or centred on their owner, moved no
// more than needed to lie wholly on the screen.
#pragma once

class QPoint;
class QWidget;

namespace platform {

/// Centres `window` (frame included) on `owner`, or on the screen when there is no shown owner,
/// then keeps it on the screen (keepOnScreen). Call before the window is shown.
void centreOn(QWidget* window, const QWidget* owner);

/// Moves `window` just enough that its frame lies wholly on the available area of its screen;
/// a window larger than the area puts its top-left corner on it. Before the window is first
/// shown its frame is taken to be as wide as its owner's.
void keepOnScreen(QWidget* window);

} // namespace platform
