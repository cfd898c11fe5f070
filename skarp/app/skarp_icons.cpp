// Skarp's pictures: simple shapes on a small grid, scaled for each pixmap size.
#include "skarp/app/skarp_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
#include <cmath>
#include <functional>

namespace skarp {

namespace {

const QColor kInk(30, 30, 30);

/// An icon from a drawing on a grid of `grid` units, at each of the pixel sizes.
QIcon drawnIcon(double grid, std::initializer_list<int> sizes,
                const std::function<void(QPainter&)>& draw) {
    QIcon icon;
    for (const int size : sizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / grid, size / grid);
        draw(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

/// A filled arrowhead with its tip at `tip`, pointing along `degrees` (counter-clockwise from
/// the right, as QPainterPath gives angles).
void arrowhead(QPainter& p, QPointF tip, double degrees, const QColor& colour) {
    const double a = qDegreesToRadians(degrees);
    const QPointF along(std::cos(a), -std::sin(a));
    const QPointF across(-along.y(), along.x());
    const QPointF base = tip - along * 4.5;
    const QPointF corners[3] = {tip, base + across * 3, base - across * 3};
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(corners, 3);
}

/// A turn around the vertical axis: the axis, and a flat ellipse round it ending in an arrow.
void turn(QPainter& p) {
    const QColor arrow(30, 130, 60);
    p.setPen(QPen(kInk, 1.0, Qt::DashLine));
    p.drawLine(QPointF(10, 1.5), QPointF(10, 18.5));
    QPainterPath path;
    const QRectF ellipse(2, 6.5, 16, 7);
    path.arcMoveTo(ellipse, 60);
    path.arcTo(ellipse, 60, 260);
    p.setPen(QPen(arrow, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // The head runs on from the arc's end along its last direction.
    const double end = qDegreesToRadians(path.angleAtPercent(1));
    const QPointF along(std::cos(end), -std::sin(end));
    arrowhead(p, path.pointAtPercent(1) + along * 3.5, path.angleAtPercent(1), arrow);
}

void objectView(QPainter& p) {
    // A cube seen from above one corner, lit from the top left.
    p.setPen(QPen(kInk, 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF top[4] = {{10, 2}, {17.5, 6}, {10, 10}, {2.5, 6}};
    const QPointF left[4] = {{2.5, 6}, {10, 10}, {10, 18.5}, {2.5, 14.5}};
    const QPointF right[4] = {{10, 10}, {17.5, 6}, {17.5, 14.5}, {10, 18.5}};
    p.setBrush(QColor(170, 200, 245));
    p.drawPolygon(top, 4);
    p.setBrush(QColor(80, 120, 200));
    p.drawPolygon(left, 4);
    p.setBrush(QColor(40, 70, 150));
    p.drawPolygon(right, 4);
}

void cameraView(QPainter& p) {
    // A film camera: body, two reels and the lens hood.
    p.setPen(QPen(kInk, 0.9));
    p.setBrush(QColor(90, 90, 100));
    p.drawEllipse(QPointF(5, 5), 3, 3);
    p.drawEllipse(QPointF(11, 5), 3, 3);
    p.setBrush(QColor(60, 60, 70));
    p.drawRoundedRect(QRectF(1.5, 8.5, 12, 8), 1.2, 1.2);
    const QPointF hood[4] = {{13.5, 11}, {18.5, 8.5}, {18.5, 16.5}, {13.5, 14}};
    p.setBrush(QColor(120, 120, 130));
    p.drawPolygon(hood, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 60, 50));
    p.drawEllipse(QPointF(4, 11), 1, 1);
}

void zoom(QPainter& p) {
    // A magnifying glass with a plus in its lens.
    p.setPen(QPen(QColor(110, 70, 30), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12.5, 12.5), QPointF(17.5, 17.5));
    p.setPen(QPen(kInk, 1.4));
    p.setBrush(QColor(205, 230, 250));
    p.drawEllipse(QPointF(8, 8), 6, 6);
    p.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 8), QPointF(11, 8));
    p.drawLine(QPointF(8, 5), QPointF(8, 11));
}

void pan(QPainter& p) {
    // Arrows to all four sides.
    const QColor arrow(170, 40, 40);
    p.setPen(QPen(arrow, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 10), QPointF(16, 10));
    p.drawLine(QPointF(10, 4), QPointF(10, 16));
    arrowhead(p, QPointF(19, 10), 0, arrow);
    arrowhead(p, QPointF(10, 1), 90, arrow);
    arrowhead(p, QPointF(1, 10), 180, arrow);
    arrowhead(p, QPointF(10, 19), 270, arrow);
}

} // namespace

// An atlas sheet with three textures laid out on it and a resize handle, on a 16-unit grid.
void atlasSheet(QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 60), 0.7));
    p.setBrush(QColor(245, 245, 245));
    p.drawRect(QRectF(0.5, 0.5, 15, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 50, 50));
    p.drawRect(QRectF(1.5, 1.5, 13, 5.5));
    p.setBrush(QColor(50, 90, 200));
    p.drawRect(QRectF(1.5, 8, 6, 6.5));
    p.setBrush(QColor(40, 160, 70));
    p.drawRect(QRectF(8.5, 8, 6, 6.5));
    p.setPen(QPen(Qt::black, 0.5));
    p.setBrush(QColor(193, 202, 253));
    p.drawRect(QRectF(12.5, 12.5, 3, 3));
}

QIcon skarpIcon() {
    return drawnIcon(16, {16, 32, 48, 64, 128}, atlasSheet);
}

QPixmap skarpPicture(int size) {
    return drawnIcon(16, {size}, atlasSheet).pixmap(size, size);
}

QIcon viewToolIcon(ViewPicture picture) {
    return drawnIcon(20, {20, 40}, [picture](QPainter& p) {
        switch (picture) {
        case ViewPicture::ObjectView:
            objectView(p);
            break;
        case ViewPicture::CameraView:
            cameraView(p);
            break;
        case ViewPicture::RotateHorizontal:
            turn(p);
            break;
        case ViewPicture::RotateVertical:
            // The same turn about the horizontal axis.
            p.translate(20, 0);
            p.rotate(90);
            turn(p);
            break;
        case ViewPicture::Zoom:
            zoom(p);
            break;
        case ViewPicture::Pan:
            pan(p);
            break;
        }
    });
}

} // namespace skarp
