// A picture box: a picture drawn at its top-left corner, sized to the picture, that reports
// the pointer; the Edit menu's commands treat it as a picture box.
#pragma once

#include <QLabel>
#include <QPixmap>

namespace pitchwright {

/// Shows one picture at its natural size (0 x 0 without one). The dynamic property
/// "pictureBox" marks it, and any other picture-box label, for the Edit menu's commands.
class PictureBox final : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    /// The picture shown; null when none.
    QPixmap picture() const { return m_picture; }
    /// Loads the picture (a null one empties the box) and resizes the box to it; emits
    /// pictureChanged.
    void setPicture(const QPixmap& picture);
    /// Shows another picture (a null one shows none) at the top-left corner, as the Edit
    /// menu's Paste and Cut do: the box keeps its size, so what measures against the box (the
    /// Texture Manager's picks) keeps measuring against the picture loaded last.
    void showPicture(const QPixmap& picture);

signals:
    void pictureChanged();
    void pressed(Qt::MouseButton button, QPoint at);
    void moved(QPoint at);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPixmap m_picture;
};

} // namespace pitchwright
