// The window frame the screenshot tools draw: a classic raised frame with a title bar, the same
// on every run, so the pictures need no window manager.
#include "tests/tools/window_picture.h"

#include "platform/qt/DialogLook.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <qdrawutil.h>

namespace windowpicture {

namespace {

// The frame's width around the window and the title bar's height, with one pixel between the
// bar and the window's content.
constexpr int kEdge = 4;
constexpr int kBar = 18;
constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 14;

const QColor kFace(212, 208, 200);
const QColor kBarColour(10, 36, 106);

QPalette framePalette() {
    QPalette palette;
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Midlight, kFace);
    palette.setColor(QPalette::Button, kFace);
    palette.setColor(QPalette::Mid, QColor(128, 128, 128));
    palette.setColor(QPalette::Dark, QColor(128, 128, 128));
    palette.setColor(QPalette::Shadow, QColor(64, 64, 64));
    return palette;
}

enum class Box { Minimise, Maximise, Close };

void drawBox(QPainter& p, const QRect& r, Box box) {
    const QPalette palette = framePalette();
    const QBrush face(kFace);
    qDrawWinButton(&p, r, palette, false, &face);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPoint c = r.center();
    switch (box) {
    case Box::Minimise:
        p.fillRect(c.x() - 4, c.y() + 2, 6, 2, Qt::black);
        break;
    case Box::Maximise:
        p.setPen(Qt::black);
        p.drawRect(c.x() - 4, c.y() - 4, 8, 7);
        p.drawLine(c.x() - 4, c.y() - 3, c.x() + 4, c.y() - 3);
        break;
    case Box::Close:
        p.setPen(QPen(Qt::black, 1));
        for (int d = 0; d < 2; ++d) {
            p.drawLine(c.x() - 4 + d, c.y() - 3, c.x() + 2 + d, c.y() + 3);
            p.drawLine(c.x() + 2 + d, c.y() - 3, c.x() - 4 + d, c.y() + 3);
        }
        break;
    }
    p.restore();
}

// The buttons the title bar shows, from the left: as the flags ask when they name any, else
// those a window manager gives a window of that kind (a dialog gets the close box alone).
QList<Box> titleBoxes(const QWidget& window) {
    const Qt::WindowFlags flags = window.windowFlags();
    const bool named = flags & (Qt::CustomizeWindowHint | Qt::WindowMinMaxButtonsHint);
    const bool dialog = window.windowType() == Qt::Dialog;
    QList<Box> boxes;
    if (named ? bool(flags & Qt::WindowMinimizeButtonHint) : !dialog)
        boxes.append(Box::Minimise);
    if (named ? bool(flags & Qt::WindowMaximizeButtonHint) : !dialog)
        boxes.append(Box::Maximise);
    boxes.append(Box::Close);
    return boxes;
}

void drawFrame(QPainter& p, const QWidget& window, const QRect& frame) {
    const QBrush face(kFace);
    qDrawWinPanel(&p, frame, framePalette(), false, &face);
    const QRect bar(0, -(kBar + 1), window.width(), kBar);
    p.fillRect(bar, kBarColour);

    int textLeft = bar.left() + 3;
    const QIcon icon = window.windowIcon();
    if (!icon.isNull()) {
        p.drawPixmap(bar.left() + 2, bar.top() + 1, icon.pixmap(16, 16));
        textLeft += 18;
    }
    const QList<Box> boxes = titleBoxes(window);
    int right = bar.right() - 1;
    int textRight = right;
    for (int i = static_cast<int>(boxes.size()) - 1; i >= 0; --i) {
        const QRect r(right - kButtonWidth + 1, bar.top() + 2, kButtonWidth, kButtonHeight);
        drawBox(p, r, boxes[i]);
        // The close box stands apart from the other two.
        right = r.left() - (boxes[i] == Box::Close ? 2 : 0) - 1;
        textRight = r.left() - 3;
    }
    const QFont font = platform::derivedFont(QApplication::font(), true);
    p.setFont(font);
    p.setPen(Qt::white);
    const QRect text(textLeft, bar.top(), std::max(0, textRight - textLeft), bar.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(window.windowTitle(), Qt::ElideRight, text.width()));
}

} // namespace

QImage framed(QWidget& window, const QList<QWidget*>& above) {
    const QImage content = window.grab().toImage();
    const QRect frame(-kEdge, -(kEdge + kBar + 1), window.width() + 2 * kEdge,
                      window.height() + 2 * kEdge + kBar + 1);
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    QRect bounds = frame;
    for (QWidget* widget : above) {
        if (widget && widget->isVisible())
            bounds |= QRect(widget->mapToGlobal(QPoint(0, 0)) - origin, widget->size());
    }
    QImage picture(bounds.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.translate(-bounds.topLeft());
    drawFrame(p, window, frame);
    p.drawImage(0, 0, content);
    for (QWidget* widget : above) {
        if (widget && widget->isVisible())
            p.drawImage(widget->mapToGlobal(QPoint(0, 0)) - origin, widget->grab().toImage());
    }
    p.end();
    return picture;
}

bool save(const QImage& picture, const QString& path) {
    const QImage indexed = picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    return indexed.save(path, "PNG", 9);
}

} // namespace windowpicture
