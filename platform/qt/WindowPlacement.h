// Where top-level windows open and whom they belong to: centred on the window they belong to or
// on the screen, fitted to a screen they are larger than, moved no more than needed to lie wholly
// on the screen, and kept in front of it. Also where a child window goes inside its parent's
// visible area.
#pragma once

#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QtCore/qnamespace.h>

class QWidget;

namespace platform {

/// Centres `window` (frame included) on `owner`, or on the screen when there is no shown owner,
/// then moves it just enough that its frame lies wholly on the available area of the screen. A
/// window larger than that area is first made as small as the area, as far as its minimum size
/// lets it (its content scrolls: see ScrollingContent); one that still does not fit puts its
/// top-left corner on the area, so its title bar can be reached. Before the window is first
/// shown its frame is taken to be as wide as its owner's. Call before the window is shown.
void centreOn(QWidget* window, const QWidget* owner);

/// Moves the shown top-level `window` only as far as needed for its frame to lie wholly on the
/// available area of the screen it is on, or its top-left corner on the area's when it is
/// larger; and when it then overlaps `avoid` (screen coordinates, a frame) and the area has room
/// beside that, to the nearest such place. Call after it opens and after it grows.
void keepOnScreen(QWidget* window, const QRect& avoid = {});

/// The largest size the top-level `window` can take with its frame wholly on the available area
/// of the screen it is on (before the window manager has framed it, with the frame of the
/// window it belongs to); an empty size when no screen is known.
QSize roomOnScreen(const QWidget* window);

/// Where the top-left corner of `window` goes inside `area` (both in one coordinate system):
/// moved from where it is only as far as needed to lie wholly inside, or with its top-left
/// corner on the area's when it is larger. When it then overlaps `avoid` and the area has room
/// beside `avoid`, it goes to the nearest such place instead. An empty `avoid` is not avoided.
QPoint placeInside(const QRect& window, const QRect& area, const QRect& avoid = {});

/// A window's content of a fixed size, in a frameless scroll area: the window opens as large as
/// the content, and when it is made smaller (fitted to a small screen) scroll bars reach the
/// rest. The content keeps its own size.
class ScrollingContent final : public QScrollArea {
public:
    ScrollingContent(QWidget* content, QWidget* parent);
    /// The content's whole size.
    QSize sizeHint() const override;
    /// The room the scroll bars take: the vertical one's width, the horizontal one's height.
    QSize barSizes() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseScrollBars();
};

/// Flags for a widget made with its owner as parent that is a window of its own belonging to
/// that owner: a dialog-type window, which window managers keep in front of its owner (on X11
/// it is marked transient for the owner's window; a plain window with a parent is not) and
/// which closes with it. `buttons` are its title-bar hints; none gives the buttons of a plain
/// window (system menu, minimise, maximise and close) where the window manager allows them.
Qt::WindowFlags ownedWindowFlags(Qt::WindowFlags buttons = {});

} // namespace platform
