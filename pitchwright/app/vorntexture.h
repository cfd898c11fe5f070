// vorntexture: the "Texture Manager": slot pictures, their import through pixvat, and the
// slots' predefined texture-coordinate points.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace platform {
class ScrollingContent;
} // namespace platform

namespace stadium {
struct TextureSlot;
struct UVPoint;
} // namespace stadium

namespace pitchwright {

class PictureBox;
class vorn;

/// A window of its own with a fixed border and no minimise or maximise button, sized around the
/// picture, that belongs to the OIF Editor which opens it, so window managers keep it in front
/// of the editor. It never grows past its screen: a picture too large for it scrolls. Points live
/// in the main window's project; pictures in the working folder as TAG.png. Closing it deletes it.
class vorntexture final : public QWidget {
    Q_OBJECT
public:
    /// A hidden window belonging to `owner` (the OIF Editor).
    vorntexture(vorn& main, QWidget* owner);

    /// Selects tag t of the list (0 to 38), which shows it.
    void selectTag(int t);
    /// Shows the selected tag again: its points and its picture.
    void showTag();
    /// Selects the tag the caption names ("Texture Manager - [name] - tag"), or the first tag
    /// when it names none of the list.
    void selectCaptionedTag();

    QComboBox* texturebox() const { return m_texturebox; }
    PictureBox* picture() const { return m_picture; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPoint();
    void setPointControlsEnabled(bool on);
    void import();
    void add();
    void pick(Qt::MouseButton button, QPoint at);
    void layOut();
    /// Runs a picture step with a loader that keeps the loaded picture, then shows the result.
    template <class Step>
    void showPictureFrom(Step step);
    stadium::TextureSlot* selectedSlot();
    stadium::UVPoint* selectedPoint();

    vorn& m_main;
    bool m_filling = false;
    QComboBox* m_texturebox;
    QPushButton* m_importtex;
    QComboBox* m_texturepartbox;
    QPushButton* m_addtexturepart;
    QPushButton* m_deltexturepart;
    QLineEdit* m_texturepartchange;
    QLineEdit* m_uvbox[2];
    QLabel* m_mylabel[5];
    PictureBox* m_picture;
    platform::ScrollingContent* m_pictureArea; // scrolls the picture on a screen too small
    QStatusBar* m_statusBar;
    QLabel* m_panels[3];
};

} // namespace pitchwright
