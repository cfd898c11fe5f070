// Where top-level windows open: centred on the window they belong to or on the screen, moved
// no more than needed to lie wholly on the screen.
#pragma once

class QWidget;

namespace platform {

/// Centres `window` (frame included) on `owner`, or on the screen when there is no shown owner,
/// then moves it just enough that its frame lies wholly on the available area of the screen (a
/// window larger than the area puts its top-left corner on it). Before the window is first
/// shown its frame is taken to be as wide as its owner's. Call before the window is shown.
void centreOn(QWidget* window, const QWidget* owner);

} // namespace platform
