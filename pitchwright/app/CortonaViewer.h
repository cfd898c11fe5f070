// CortonaViewer: one preview view window (Top, Right, Back or Perspective) with its title
// frame, tool strip, zoom buttons and VRML view (or, without OpenGL, a note in its place); and
// VornPreviews, the four of them as the main window drives them.
#pragma once

#include "pitchwright/app/PreviewSystem.h"
#include "pitchwright/model/VRMLOps.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <array>

class QFrame;
class QLabel;
class QPushButton;

namespace pitchwright {

class VRMLView;
class VornPreviews;
class vorn;

/// A workspace child showing one view file. The camera commands (wheel, "+" and "-", keys in
/// the tool strip, left-button drag on the view) act on the focused view through the owner.
/// Where the platform cannot show OpenGL views, a note "The 3D previews need OpenGL, which the
/// platform NAME does not offer" (object name "Cortona1") stands in the view's place.
class CortonaViewer final : public QMdiSubWindow {
    Q_OBJECT
public:
    /// objectName is "topView" etc., the window title the view name.
    CortonaViewer(VornPreviews& owner, const QString& objectName, const QString& viewName);

    QFrame* Frame1() const { return m_frame; }
    QLabel* Label() const { return m_label; }
    QWidget* Picture1() const { return m_strip; }
    QPushButton* zoomout() const { return m_zoomout; }
    QPushButton* zoomin() const { return m_zoomin; }
    /// The VRML view; null where the platform cannot show OpenGL views.
    VRMLView* Cortona1() const { return m_view; }
    /// The address of the scene the view shows, kept without a view too: "None" unloads, a
    /// file address loads it again.
    QString sceneAddress() const;
    void setSceneAddress(const QString& address);

    /// True while the title frame shows the active colour: this view has the focus.
    bool titleActive() const { return m_titleActive; }
    /// The title frame's colours: active and inactive title bar.
    static QColor activeColour();
    static QColor inactiveColour();

    /// Forgets the owner: the camera commands do nothing from then on.
    void detach() { m_owner = nullptr; }

    // The handlers of the window's events.
    void gotFocus();
    void lostFocus();
    void wheel(int delta);
    void zoomClick(int delta);
    void keyDown(int keyCode);
    void viewMouseDown(int button, float x, float y);
    void viewMouseMove(int buttons, float x, float y);
    void viewMouseUp(int button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void layOut();
    void setTitleActive(bool on);

    VornPreviews* m_owner; // null once the owner is gone
    QWidget* m_content;
    QFrame* m_frame;
    QLabel* m_label;
    QWidget* m_strip;
    QPushButton* m_zoomout;
    QPushButton* m_zoomin;
    VRMLView* m_view = nullptr;     // null without OpenGL
    QLabel* m_openGLNote = nullptr; // null with OpenGL
    QWidget* m_viewPlace;           // whichever of the two there is
    QString m_sceneAddress;         // the address while there is no view
    bool m_titleActive = false;
    VRMLOps::CameraControl m_drag;
};

/// The preview system of the main window: the four view windows, made hidden with the system
/// (install it before the main window is first shown), and the file writer's view of them.
class VornPreviews final : public PreviewSystem, public VRMLOps::ViewHost {
public:
    explicit VornPreviews(vorn& window);
    ~VornPreviews() override;

    void refreshPreviews(const stadium::OIFFile& model, const stadium::SceneSettings& scene,
                         const PreviewViews& cameras) override;
    void refreshPreviewParts() override;
    void showViews() override;
    void setPerspectiveTextures(bool textured) override;

    bool partSelected(std::size_t i) const override;
    std::optional<std::string> sceneAddress(std::string_view viewName) override;
    void setSceneAddress(std::string_view viewName, const std::string& address) override;

    /// The window of slot 0 Top, 1 Right, 2 Back, 3 Perspective.
    CortonaViewer* viewer(int slot);
    /// The slot of the first view (Top, Right, Back, Perspective) whose title shows the focus;
    /// -1 when none does.
    int focusedView() const;
    /// A view's title shows the focus: the others show theirs lost.
    void titleActivated(const CortonaViewer* active);
    /// The camera of a slot.
    stadium::Viewpoint& camera(int slot);
    /// Rewrites and reloads one slot's view after its camera changed.
    void cameraChanged(int slot);

private:
    int slotOf(std::string_view viewName) const;
    vorn& m_window;
    std::array<QPointer<CortonaViewer>, 4> m_viewers;
};

} // namespace pitchwright
