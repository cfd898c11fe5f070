// Placing top-level windows on the screen and in front of the window they belong to.
#include "platform/qt/WindowPlacement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

namespace platform {

namespace {

QMargins frameOf(const QWidget* w) {
    const QRect frame = w->frameGeometry(), inner = w->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// A frame the window manager has drawn: no side of it inside the window. (Before a window is
// first shown Qt may report a frame a pixel smaller than the window.)
bool framed(const QMargins& m) {
    return !m.isNull() && m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0;
}

// The window's frame margins; before the window manager has framed it, those of the window
// it belongs to (the same manager draws both).
QMargins estimatedFrame(const QWidget* window) {
    QMargins margins = frameOf(window);
    if (!framed(margins)) {
        margins = {};
        for (const QWidget* owner = window->parentWidget(); owner; owner = owner->parentWidget()) {
            if (owner->isWindow() && owner->isVisible()) {
                if (framed(frameOf(owner)))
                    margins = frameOf(owner);
                break;
            }
        }
    }
    return margins;
}

QRect screenArea(const QWidget* window, QPoint near) {
    const QScreen* screen = QGuiApplication::screenAt(near);
    if (!screen)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Moves the frame's top-left corner to `corner`, then onto the screen's available area.
void placeFrame(QWidget* window, QPoint corner) {
    const QMargins margins = estimatedFrame(window);
    const QSize frame = window->size().grownBy(margins);
    const QRect area = screenArea(window, corner + QPoint(frame.width() / 2, frame.height() / 2));
    if (area.isValid()) {
        corner.setX(std::max(std::min(corner.x(), area.right() + 1 - frame.width()), area.left()));
        corner.setY(std::max(std::min(corner.y(), area.bottom() + 1 - frame.height()), area.top()));
    }
    // A window's position is that of its frame.
    window->move(corner);
}

} // namespace

void centreOn(QWidget* window, const QWidget* owner) {
    // A window sized by its layout takes that size only when shown: take it now.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QMargins margins = estimatedFrame(window);
    const QPoint centre = owner && owner->isVisible() ? owner->frameGeometry().center()
                                                      : window->frameGeometry().center();
    const QRect area = screenArea(window, centre);
    if (area.isValid()) {
        // Larger than the screen: as small as the screen, its frame included. resize() keeps
        // the window's minimum size.
        const QSize room = area.size().shrunkBy(margins);
        if (window->width() > room.width() || window->height() > room.height())
            window->resize(window->size().boundedTo(room));
    }
    const QSize frame = window->size().grownBy(margins);
    const QPoint middle = owner && owner->isVisible() ? centre
                          : area.isValid()            ? area.center()
                                                      : QPoint();
    placeFrame(window, middle - QPoint(frame.width() / 2, frame.height() / 2));
}

void keepOnScreen(QWidget* window, const QRect& avoid) {
    const QMargins margins = estimatedFrame(window);
    // A window's position is that of its frame; but until the window manager has framed a
    // window it has just shown, Qt knows no frame and takes the position for the window's own:
    // the frame then goes around that.
    const bool known = framed(frameOf(window));
    const QPoint inside = known ? QPoint() : QPoint(margins.left(), margins.top());
    const QRect frame(window->pos() - inside, window->size().grownBy(margins));
    const QRect area = screenArea(window, frame.center());
    if (!area.isValid())
        return;
    const QPoint corner = placeInside(frame, area, avoid);
    if (corner != frame.topLeft())
        window->move(corner + inside);
}

QSize roomOnScreen(const QWidget* window) {
    const QRect area = screenArea(window, window->frameGeometry().center());
    return area.isValid() ? area.size().shrunkBy(estimatedFrame(window)) : QSize();
}

QPoint placeInside(const QRect& window, const QRect& area, const QRect& avoid) {
    const QSize size = window.size();
    const auto inside = [&](QPoint corner) {
        corner.setX(std::max(std::min(corner.x(), area.right() + 1 - size.width()), area.left()));
        corner.setY(std::max(std::min(corner.y(), area.bottom() + 1 - size.height()), area.top()));
        return corner;
    };
    const QPoint start = inside(window.topLeft());
    if (!QRect(start, size).intersects(avoid))
        return start;
    // Beside it to the left, right, top or bottom, moved along one axis only: where the area
    // has room beside it on a side, that place lies wholly inside and off it.
    const QPoint beside[] = {
        inside({avoid.left() - size.width(), start.y()}), inside({avoid.right() + 1, start.y()}),
        inside({start.x(), avoid.top() - size.height()}), inside({start.x(), avoid.bottom() + 1})};
    QPoint best = start;
    for (const QPoint& place : beside) {
        if (!QRect(place, size).intersects(avoid) &&
            (best == start || (place - start).manhattanLength() < (best - start).manhattanLength()))
            best = place;
    }
    return best;
}

ScrollingContent::ScrollingContent(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // Room beside the content shows the window's own background, as before it scrolled.
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    setWidget(content);
}

QSize ScrollingContent::sizeHint() const {
    return widget() ? widget()->size() : QScrollArea::sizeHint();
}

void ScrollingContent::resizeEvent(QResizeEvent* event) {
    chooseScrollBars();
    QScrollArea::resizeEvent(event);
}

bool ScrollingContent::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::Resize)
        chooseScrollBars();
    return QScrollArea::eventFilter(watched, event);
}

QSize ScrollingContent::barSizes() const {
    // As the area lays them out: each bar as thick as it asks to be.
    return {verticalScrollBar()->sizeHint().width(), horizontalScrollBar()->sizeHint().height()};
}

void ScrollingContent::chooseScrollBars() {
    // Qt measures the content against the view as the bars it shows already leave it, so a
    // content that fits exactly can keep both bars it showed at a smaller size: measure
    // against the whole area (maximumViewportSize() too leaves out a bar that is on). A bar on
    // one side takes room from the other.
    const QSize room = contentsRect().size();
    const QSize need = widget() ? widget()->size() : QSize();
    const QSize bars = barSizes();
    const bool wide = need.width() > room.width(), tall = need.height() > room.height();
    const bool across = wide || (tall && need.width() > room.width() - bars.width());
    const bool down = tall || (wide && need.height() > room.height() - bars.height());
    setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(down ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

Qt::WindowFlags ownedWindowFlags(Qt::WindowFlags buttons) {
    // On X11 Qt marks dialog and tool windows as belonging to their parent's window, never plain
    // ones. Without hints a dialog would get a dialog's buttons: give it a plain window's.
    if (!buttons)
        buttons = Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                  Qt::WindowCloseButtonHint;
    return Qt::Dialog | buttons;
}

} // namespace platform
