// Placing top-level windows on the screen and in front of the window they belong to.
#include "platform/qt/WindowPlacement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace platform {

namespace {

QMargins frameOf(const QWidget* w) {
    const QRect frame = w->frameGeometry(), inner = w->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// The window's frame margins; before the window manager has framed it, those of the window
// it belongs to (the same manager draws both).
QMargins estimatedFrame(const QWidget* window) {
    QMargins margins = frameOf(window);
    if (margins.isNull()) {
        for (const QWidget* owner = window->parentWidget(); owner; owner = owner->parentWidget()) {
            if (owner->isWindow() && owner->isVisible()) {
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
    const QSize frame = window->size().grownBy(estimatedFrame(window));
    QPoint centre;
    if (owner && owner->isVisible()) {
        centre = owner->frameGeometry().center();
    } else {
        const QRect area = screenArea(window, window->frameGeometry().center());
        centre = area.isValid() ? area.center() : QPoint();
    }
    placeFrame(window, centre - QPoint(frame.width() / 2, frame.height() / 2));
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
