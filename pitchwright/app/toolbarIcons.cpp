// Simple line pictures in the style of the classic 16-colour toolbar images.
#include "pitchwright/app/toolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace pitchwright {

namespace {

// Draws a sheet of paper whose top-right corner is cut 3 units in, going clockwise from the
// top-left; it fills with the given brush and outlines with the painter's current pen.
void page(QPainter& p, const QRectF& r, const QColor& fill = Qt::white) {
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 3, r.top());
    path.lineTo(r.right(), r.top() + 3);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setBrush(fill);
    p.drawPath(path);
}

// Draws one picture in a 16 x 16 unit space, with the pen reset to dark ink first; an unknown key
// draws nothing, so the picture stays transparent.
void draw(QPainter& p, const QString& key) {
    const QColor ink(40, 40, 40);
    p.setPen(QPen(ink, 1.0));
    if (key == QLatin1String("New")) {
        // Coordinates ending in .5 put one-unit lines on pixel centres, so at scale 1 the
        // antialiased edges stay sharp.
        page(p, QRectF(3.5, 1.5, 9, 13));
    } else if (key == QLatin1String("Open")) {
        p.setBrush(QColor(235, 200, 90));
        p.drawRect(QRectF(1.5, 4.5, 12, 9));
        p.setBrush(QColor(250, 225, 130));
        const QPointF flap[] = {{1.5, 13.5}, {4.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}};
        p.drawPolygon(flap, 4);
    } else if (key == QLatin1String("Save")) {
        p.setBrush(QColor(60, 90, 170));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
    } else if (key == QLatin1String("Cut")) {
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(5, 2), QPointF(10, 10));
        p.drawLine(QPointF(11, 2), QPointF(6, 10));
        p.drawEllipse(QRectF(2.5, 10.5, 4, 4));
        p.drawEllipse(QRectF(9.5, 10.5, 4, 4));
    } else if (key == QLatin1String("Copy")) {
        page(p, QRectF(1.5, 1.5, 8, 10));
        // The second sheet is drawn last, so it lies over the first and hides part of it.
        page(p, QRectF(6.5, 4.5, 8, 10));
    } else if (key == QLatin1String("Paste")) {
        p.setBrush(QColor(190, 140, 80));
        p.drawRect(QRectF(1.5, 2.5, 10, 12));
        p.setBrush(QColor(220, 220, 220));
        p.drawRect(QRectF(4.5, 1.5, 4, 3));
        page(p, QRectF(7.5, 6.5, 7, 8));
    } else if (key == QLatin1String("Delete")) {
        // A thicker red pen with round caps replaces the ink pen for the cross alone.
        p.setPen(QPen(QColor(200, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    } else if (key == QLatin1String("Properties")) {
        page(p, QRectF(2.5, 1.5, 11, 13));
        for (int y = 5; y <= 11; y += 3) {
            p.drawLine(QPointF(5, y + 0.5), QPointF(7, y + 0.5));
            p.drawLine(QPointF(8, y + 0.5), QPointF(11, y + 0.5));
        }
    } else if (key == QLatin1String("Help")) {
        p.setBrush(QColor(60, 110, 200));
        // The disc is drawn without an outline, then the pen becomes white for the "?".
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(11);
        p.setFont(font);
        p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
    }
}

} // namespace

// Draws the same picture at 16 x 16 and at 32 x 32, the second with the painter scaled by 2, so
// QIcon can pick the sharper one on high-density screens.
QIcon toolbarIcon(const QString& key) {
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(16 * scale, 16 * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        draw(painter, key);
        // The painter is ended before the pixmap is added, so the drawing is finished when the
        // icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPixmap programPicture(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    p.setPen(QPen(QColor(20, 60, 20), 0.8));
    p.setBrush(QColor(40, 150, 60));
    p.drawRoundedRect(QRectF(0.5, 3.5, 15, 9), 1.5, 1.5);
    p.setPen(QPen(Qt::white, 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(8, 3.5), QPointF(8, 12.5));
    p.drawEllipse(QPointF(8, 8), 2, 2);
    p.drawRect(QRectF(0.5, 6, 2, 4));
    p.drawRect(QRectF(13.5, 6, 2, 4));
    p.end();
    return pixmap;
}

QIcon programIcon() {
    QIcon icon;
    // Five sizes, so the icon need not scale one picture up or down.
    for (const int size : {16, 32, 48, 64, 128})
        icon.addPixmap(programPicture(size));
    return icon;
}

} // namespace pitchwright
