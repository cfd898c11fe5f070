// The picture box.
#include "pitchwright/app/PictureBox.h"

#include <QMouseEvent>

namespace pitchwright {

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
    setProperty("pictureBox", true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // The box starts at 0 x 0 because it has no picture yet; only setPicture gives it a size.
    setFixedSize(0, 0);
}

void PictureBox::setPicture(const QPixmap& picture) {
    m_picture = picture;
    setPixmap(picture);
    // A null picture shrinks the box back to 0 x 0. Any other picture sizes the box to that
    // picture, and showPicture later leaves that size unchanged.
    setFixedSize(picture.isNull() ? QSize(0, 0) : picture.size());
    emit pictureChanged();
}

void PictureBox::showPicture(const QPixmap& picture) {
    m_picture = picture;
    setPixmap(picture);
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    // The box takes the focus before it emits pressed, so anything that handles the press already
    // finds the box focused.
    setFocus(Qt::MouseFocusReason);
    emit pressed(event->button(), event->position().toPoint());
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    emit moved(event->position().toPoint());
}

} // namespace pitchwright
