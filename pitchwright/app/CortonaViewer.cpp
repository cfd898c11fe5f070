// The preview view windows and the preview system that places, fills and reloads them.
#include "pitchwright/app/CortonaViewer.h"

#include "pitchwright/app/VRMLView.h"
#include "pitchwright/app/twips.h"
#include "pitchwright/app/vorn.h"
#include "pitchwright/app/vornselectobj.h"
#include "pitchwright/model/menuOps.h"
#include "platform/qt/OpenGLViews.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QWheelEvent>
#include <functional>

namespace pitchwright {

namespace {

const char* const kViewNames[4] = {"Top", "Right", "Back", "Perspective"};
const char* const kWindowNames[4] = {"topView", "rightView", "backView", "perspectiveView"};

// The key codes of the Windows keyboard that the tool strip reports.
int windowsKeyCode(const QKeyEvent* event) {
    const int key = event->key();
    switch (key) {
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    default:
        break;
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key; // the same codes as the Windows virtual keys
    return key & 0xFF;
}

// The tool strip: a picture box (a picture drawn at its top-left corner, taken and given by
// the Edit menu's commands) that takes the keyboard focus and the keys and reports wheel
// notches.
class ToolStrip final : public QLabel {
public:
    ToolStrip() {
        setProperty("pictureBox", true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    std::function<void()> onFocusIn, onFocusOut;
    std::function<void(int)> onKey, onWheel;

protected:
    void focusInEvent(QFocusEvent* event) override {
        QLabel::focusInEvent(event);
        if (onFocusIn)
            onFocusIn();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLabel::focusOutEvent(event);
        // Another program's window or a menu taking the keys does not move the focus between
        // the views.
        if (event->reason() != Qt::ActiveWindowFocusReason &&
            event->reason() != Qt::PopupFocusReason && onFocusOut)
            onFocusOut();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (onKey)
            onKey(windowsKeyCode(event));
        event->accept();
    }
    void wheelEvent(QWheelEvent* event) override {
        m_remainder += event->angleDelta().y();
        const int notches = m_remainder / 120;
        m_remainder -= notches * 120;
        if (notches != 0 && onWheel)
            onWheel(notches);
        event->accept();
    }

private:
    int m_remainder = 0;
};

} // namespace

// ---- CortonaViewer --------------------------------------------------------------------------

QColor CortonaViewer::activeColour() {
    return QColor(0, 0, 128);
}

QColor CortonaViewer::inactiveColour() {
    return QColor(128, 128, 128);
}

CortonaViewer::CortonaViewer(VornPreviews& owner, const QString& objectName,
                             const QString& viewName)
    : m_owner(&owner), m_content(new QWidget), m_frame(new QFrame(m_content)),
      m_label(new QLabel(m_frame)), m_strip(new ToolStrip), m_zoomout(new QPushButton),
      m_zoomin(new QPushButton) {
    if (platform::openGLViewsWork()) {
        m_view = new VRMLView(m_content);
        m_viewPlace = m_view;
    } else {
        // An OpenGL view in a window of such a platform ends the program when it is drawn:
        // the window says why its view is missing instead, and works on without it.
        m_openGLNote = new QLabel(
            QStringLiteral("The 3D previews need OpenGL, which the platform %1 does not offer")
                .arg(QGuiApplication::platformName()),
            m_content);
        m_openGLNote->setObjectName(QStringLiteral("Cortona1"));
        m_openGLNote->setAlignment(Qt::AlignCenter);
        m_openGLNote->setWordWrap(true);
        m_openGLNote->setMargin(twipsToPixels(120));
        m_openGLNote->installEventFilter(this);
        m_viewPlace = m_openGLNote;
    }
    setObjectName(objectName);
    setWindowTitle(viewName);
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_content->setObjectName(QStringLiteral("content"));

    m_strip->setParent(m_content);
    m_strip->setObjectName(QStringLiteral("Picture1"));
    m_strip->setAccessibleName(viewName + QStringLiteral(" view controls"));
    m_strip->setFocusPolicy(Qt::StrongFocus);
    m_strip->setAutoFillBackground(true);
    QPalette stripColours = m_strip->palette();
    stripColours.setColor(QPalette::Window, QColor(192, 192, 192));
    m_strip->setPalette(stripColours);

    for (auto [button, name, caption, tip] : {std::tuple{m_zoomout, "zoomout", "-", "Zoom out"},
                                              std::tuple{m_zoomin, "zoomin", "+", "Zoom in"}}) {
        button->setParent(m_strip);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QString::fromLatin1(caption));
        button->setAccessibleName(QString::fromLatin1(tip));
        button->setToolTip(QString::fromLatin1(tip));
        // A click keeps the keys in the tool strip; Tab still reaches the button.
        button->setFocusPolicy(Qt::TabFocus);
        button->resize(twipsToPixels(255), twipsToPixels(255));
    }

    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_frame->setAutoFillBackground(true);
    m_frame->resize(twipsToPixels(1095), twipsToPixels(255));
    m_label->setObjectName(QStringLiteral("Label"));
    m_label->resize(m_frame->size());
    m_label->setText(viewName);
    m_label->installEventFilter(this);
    setTitleActive(false);

    auto* strip = static_cast<ToolStrip*>(m_strip);
    strip->onFocusIn = [this] { gotFocus(); };
    strip->onFocusOut = [this] { lostFocus(); };
    strip->onKey = [this](int code) { keyDown(code); };
    strip->onWheel = [this](int notches) { wheel(notches); };
    connect(m_zoomin, &QPushButton::clicked, this, [this] { zoomClick(1); });
    connect(m_zoomout, &QPushButton::clicked, this, [this] { zoomClick(-1); });
    if (m_view) {
        connect(m_view, &VRMLView::focusIn, this, [this] { gotFocus(); });
        connect(m_view, &VRMLView::focusOut, this, [this] { lostFocus(); });
        connect(m_view, &VRMLView::clicked, this, [this] { m_strip->setFocus(); });
        connect(m_view, &VRMLView::wheel, this, [this](int notches) { wheel(notches); });
        connect(m_view, &VRMLView::mouseDown, this,
                [this](int button, int, float x, float y) { viewMouseDown(button, x, y); });
        connect(m_view, &VRMLView::mouseMove, this,
                [this](int buttons, int, float x, float y) { viewMouseMove(buttons, x, y); });
        connect(m_view, &VRMLView::mouseUp, this,
                [this](int button, int, float, float) { viewMouseUp(button); });
    }

    m_frame->raise();
    setWidget(m_content);
    resize(twipsToPixels(6715), twipsToPixels(4750));
    layOut();
}

void CortonaViewer::layOut() {
    // The viewer sits under the title frame and fills the rest; the tool strip spans the top
    // with the zoom buttons at its right end.
    const int w = m_content->width();
    const int h = m_content->height();
    const int top = m_frame->y() + m_frame->height();
    m_viewPlace->setGeometry(0, top, w, std::max(0, h - top));
    m_strip->setGeometry(0, 0, w, twipsToPixels(255));
    m_zoomout->move(m_strip->width() - m_zoomout->width(), 0);
    m_zoomin->move(m_zoomout->x() - m_zoomin->width(), 0);
}

bool CortonaViewer::eventFilter(QObject* watched, QEvent* event) {
    // A click on the view name (or the note in the view's place) gives the keys to the tool
    // strip.
    if ((watched == m_label || (m_openGLNote && watched == m_openGLNote)) &&
        event->type() == QEvent::MouseButtonRelease)
        m_strip->setFocus();
    return QMdiSubWindow::eventFilter(watched, event);
}

void CortonaViewer::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    layOut();
}

void CortonaViewer::closeEvent(QCloseEvent* event) {
    // A view is hidden, not destroyed: the view setup shows it again.
    event->ignore();
    hide();
}

QString CortonaViewer::sceneAddress() const {
    return m_view ? m_view->sceneAddress() : m_sceneAddress;
}

void CortonaViewer::setSceneAddress(const QString& address) {
    if (m_view)
        m_view->setSceneAddress(address);
    else
        m_sceneAddress = address;
}

void CortonaViewer::setTitleActive(bool on) {
    m_titleActive = on;
    QPalette colours = m_frame->palette();
    colours.setColor(QPalette::Window, on ? activeColour() : inactiveColour());
    colours.setColor(QPalette::WindowText, Qt::white);
    m_frame->setPalette(colours);
    m_label->setPalette(colours);
}

void CortonaViewer::gotFocus() {
    // One view has the focus at a time: a zoom button takes no keyboard focus, so the view
    // that had it is told here.
    if (m_owner)
        m_owner->titleActivated(this);
    setTitleActive(true);
}

void CortonaViewer::lostFocus() {
    setTitleActive(false);
}

void CortonaViewer::wheel(int delta) {
    // Whichever window reports the notches, the focused view zooms.
    const int k = m_owner ? m_owner->focusedView() : -1;
    if (k < 0)
        return;
    VRMLOps::CameraControl::zoom(m_owner->camera(k), delta, VRMLOps::zoomAmount());
    m_owner->cameraChanged(k);
}

void CortonaViewer::zoomClick(int delta) {
    gotFocus();
    wheel(delta);
    m_strip->setFocus();
}

void CortonaViewer::keyDown(int keyCode) {
    const int k = m_owner ? m_owner->focusedView() : -1;
    if (k < 0)
        return;
    VRMLOps::CameraControl::key(m_owner->camera(k), keyCode);
    m_owner->cameraChanged(k);
}

void CortonaViewer::viewMouseDown(int button, float x, float y) {
    m_drag.mouseDown(button, x, y);
}

void CortonaViewer::viewMouseMove(int buttons, float x, float y) {
    const int k = m_owner ? m_owner->focusedView() : -1;
    if (k < 0)
        return;
    if (m_drag.mouseMove(m_owner->camera(k), buttons, x, y))
        m_owner->cameraChanged(k);
}

void CortonaViewer::viewMouseUp(int button) {
    m_drag.mouseUp(button);
}

// ---- VornPreviews ---------------------------------------------------------------------------

VornPreviews::VornPreviews(vorn& window) : m_window(window) {
    // The views draw with OpenGL. A window that gets its first OpenGL child once it is on
    // screen has its native window made anew, and a window manager places the new one afresh:
    // the main window left its place on the first project. Made here, hidden, before the main
    // window is first shown, the views let it be made for OpenGL from the start.
    for (int k = 0; k < 4; ++k)
        viewer(k);
}

VornPreviews::~VornPreviews() {
    // The windows live on in the workspace a little longer than their owner.
    for (auto& v : m_viewers) {
        if (v)
            v->detach();
    }
}

CortonaViewer* VornPreviews::viewer(int slot) {
    auto& v = m_viewers[static_cast<std::size_t>(slot)];
    if (!v) {
        v = new CortonaViewer(*this, QString::fromLatin1(kWindowNames[slot]),
                              QString::fromLatin1(kViewNames[slot]));
        m_window.addChildWindow(v);
    }
    return v;
}

void VornPreviews::titleActivated(const CortonaViewer* active) {
    for (auto& v : m_viewers) {
        if (v && v != active && v->titleActive())
            v->lostFocus();
    }
}

int VornPreviews::focusedView() const {
    for (int k = 0; k < 4; ++k) {
        const auto& v = m_viewers[static_cast<std::size_t>(k)];
        if (v && v->titleActive())
            return k;
    }
    return -1;
}

stadium::Viewpoint& VornPreviews::camera(int slot) {
    return m_window.state().previewViews[static_cast<std::size_t>(slot)];
}

void VornPreviews::cameraChanged(int slot) {
    VRMLOps::rewriteView(m_window.project().oif, camera(slot), *this);
}

int VornPreviews::slotOf(std::string_view viewName) const {
    for (int k = 0; k < 4; ++k) {
        if (viewName == kViewNames[k])
            return k;
    }
    return -1;
}

void VornPreviews::refreshPreviews(const stadium::OIFFile& model,
                                   const stadium::SceneSettings& scene,
                                   const PreviewViews& cameras) {
    VRMLOps::refreshPreviews(model, scene, cameras, *this, m_window.state().previewsEnabled);
}

void VornPreviews::refreshPreviewParts() {
    VRMLOps::refreshPreviewParts(m_window.project().oif, m_window.state().previewViews, *this,
                                 m_window.state().previewsEnabled);
}

void VornPreviews::setPerspectiveTextures(bool textured) {
    // A view not made yet takes the setting when the views are laid out.
    if (!m_viewers[3])
        return;
    VRMLView* view = m_viewers[3]->Cortona1();
    if (!view || view->texturesEnabled() == textured)
        return;
    view->setTexturesEnabled(textured);
    view->update();
}

void VornPreviews::showViews() {
    const bool textured = menuOps::settingOn("Previews", "PerspectiveTex");
    for (int k = 0; k < 4; ++k) {
        CortonaViewer* v = viewer(k);
        if (VRMLView* view = v->Cortona1())
            view->setTexturesEnabled(k == 3 && textured);
        v->setSceneAddress(QString::fromStdString(VRMLOps::viewFileAddress(kViewNames[k])));
        v->Label()->setText(QString::fromLatin1(kViewNames[k]));
    }
    CortonaViewer* top = viewer(0);
    CortonaViewer* right = viewer(1);
    CortonaViewer* back = viewer(2);
    CortonaViewer* perspective = viewer(3);
    const int width = twipsToPixels(6715);
    const int height = twipsToPixels(4750);
    const int left = twipsToPixels(1850);
    top->setGeometry(left, 0, width, height);
    back->setGeometry(left, top->y() + top->height(), width, height);
    perspective->setGeometry(top->x() + top->width(), 0, width, height);
    right->setGeometry(back->x() + back->width(), perspective->y() + perspective->height(), width,
                       height);
    for (CortonaViewer* v : {top, back, perspective, right})
        v->show();
}

bool VornPreviews::partSelected(std::size_t i) const {
    const QListWidget* box = m_window.selectObj()->objectbox();
    const QListWidgetItem* entry =
        i < static_cast<std::size_t>(box->count()) ? box->item(static_cast<int>(i)) : nullptr;
    return entry && entry->isSelected();
}

std::optional<std::string> VornPreviews::sceneAddress(std::string_view viewName) {
    const int k = slotOf(viewName);
    if (k < 0)
        return std::nullopt;
    return viewer(k)->sceneAddress().toStdString();
}

void VornPreviews::setSceneAddress(std::string_view viewName, const std::string& address) {
    const int k = slotOf(viewName);
    if (k >= 0)
        viewer(k)->setSceneAddress(QString::fromStdString(address));
}

} // namespace pitchwright
