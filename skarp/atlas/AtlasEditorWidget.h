// The atlas editor's controls over one AtlasEditor model: size list, texture list, Map/Unmap,
// Reset, Check Bounds, the three options and the atlas area with its boxes and handles. Skarp's
// frmMain and Pitchwright's stadium importer place it and add their own buttons.
#pragma once

#include "skarp/AtlasEditor.h"

#include <QEvent>
#include <QWidget>
#include <array>
#include <filesystem>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTreeWidget;

namespace skarp {

class AtlasArea;
class AtlasBoxWidget;
class AtlasCanvas;
class AtlasHandleWidget;

/// The editor's client area: 696 x 544 pixels, the controls left of the atlas at their twip
/// positions divided by 15. Right of them a scrolling view shows the atlas area `picBg` with a
/// margin of kMargin pixels on every side, and grows to take in every mapped box and its
/// handles wherever they lie, so that boxes past the atlas edge stay visible and reachable.
/// Host windows put their buttons on it (Skarp's below the options, at y 424 and further
/// down).
class AtlasEditorWidget final : public QWidget {
    Q_OBJECT
public:
    AtlasEditorWidget(const AtlasVariant& variant, AtlasTable& table, QWidget* parent = nullptr);
    ~AtlasEditorWidget() override;

    AtlasEditor& editor() { return m_editor; }
    const AtlasVariant& variant() const { return m_editor.variant(); }

    /// Fills the list, the boxes and the handles from the texture table.
    void DoLoad();
    /// Repaints the empty atlas (checkerboard and mark) and the frame around it.
    void DrawBackground();
    /// Chooses an entry of the atlas-size list (0 "512x512", 1 "256x512") as a user would.
    void selectTexsize(int index);
    /// The bounds check; with showErr the "Check Bounds" message boxes.
    bool CheckBounds(bool showErr);
    /// Writes the atlas bitmap and stores the rectangles; false (after a message naming the
    /// path) when it could not be written. The screen is as before either way.
    bool GenTexture(const std::filesystem::path& filename);

    /// Mirrors the model into the controls (after changes made to the model directly).
    void sync();
    /// Left edge of the atlas view in the widget, pixels.
    static constexpr int kViewLeft = 152;
    /// Space between the atlas and the edges of the view, pixels.
    static constexpr int kMargin = 16;
    /// The scrolling view of the atlas.
    QScrollArea* atlasView() const { return m_view; }

signals:
    /// Importer variant: the text of the host's second status panel while a box is dragged.
    void dragStatusChanged(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class PointerSurface;
    friend class AtlasArea;
    friend class AtlasBoxWidget;
    friend class AtlasCanvas;
    friend class AtlasHandleWidget;

    void cboTexsize_Click();
    void listClicked();
    void afterButton();
    /// Pointer capture: the pressed box or handle keeps every move and the release, also when
    /// it is hidden, until the last button goes up.
    void capture(QWidget* control, QMouseEvent* event);
    void capturedMove(QMouseEvent* event);
    void capturedRelease(QMouseEvent* event);
    void forward(QWidget* control, QEvent::Type type, QMouseEvent* event);
    QRect pixelRect(double left, double top, double width, double height) const;
    /// Sizes the canvas to the atlas with its margin, every mapped box and shown handle and the
    /// part of it in view, and places the atlas, boxes and handles on it. What shows keeps its
    /// place in the view as the canvas grows or shrinks; while the pointer is held the canvas
    /// only grows, so nothing moves under it.
    void placeCanvas();

    AtlasEditor m_editor;
    QLabel* m_lblSize = nullptr;
    QComboBox* m_cboTexsize = nullptr;
    QTreeWidget* m_lvTex = nullptr;
    QPushButton *m_cmdMap = nullptr, *m_cmdReset = nullptr, *m_cmdCheckBounds = nullptr;
    QCheckBox *m_chkSnapToEdge = nullptr, *m_chkSnapToTex = nullptr, *m_chkAutoselect = nullptr;
    QScrollArea* m_view = nullptr;
    AtlasCanvas* m_canvas = nullptr;
    AtlasArea* m_picBg = nullptr;
    /// Where the atlas's top-left corner lies on the canvas.
    QPoint m_origin{kMargin, kMargin};
    std::vector<AtlasBoxWidget*> m_boxes;
    std::array<AtlasHandleWidget*, 8> m_handles{};
    QWidget* m_captured = nullptr;
    QString m_status;
    bool m_syncing = false;
};

} // namespace skarp
