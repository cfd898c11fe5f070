// The preview's 3D view control on OpenGL's fixed pipeline.
#include "skarp/app/XDXView.h"

#include "platform/Platform.h"
#include "skarp/app/skarp_icons.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_1_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QToolButton>

namespace skarp {

namespace {

// Pixel height of the toolbar strip; placeLabel centres the label inside it.
constexpr int kToolbarHeight = 25; // 375 twips
// Mouse positions are turned into twips for the view state, e.g. x = 10 pixels gives 150.
constexpr float kTwips = 15;

// A bit mask: Shift 1, Ctrl 2, Alt 4, so Shift+Alt gives 5.
int shiftOf(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
           (m & Qt::AltModifier ? 4 : 0);
}

// Makes one checkable 25 by 25 icon button at x = left. NoFocus keeps a click from taking the
// keyboard focus away from the view.
QToolButton* option(QWidget* parent, const char* name, const char* tip, ViewPicture picture,
                    int left, bool on) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromLatin1(tip));
    b->setAccessibleName(QString::fromLatin1(tip));
    // The picture only; the text stays for what reads the button out.
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setText(QString::fromLatin1(tip));
    b->setIcon(viewToolIcon(picture));
    b->setIconSize(QSize(20, 20));
    b->setCheckable(true);
    b->setChecked(on);
    b->setGeometry(left, 0, 25, 25);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// The toolbar is a child widget over the GL surface, filled with a dark blue window colour. The
// view buttons sit in a 61-pixel group at x 0; the four tool buttons sit in a group starting at x
// 60.
XDXView::XDXView(QWidget* parent) : QOpenGLWidget(parent) {
    setObjectName(QStringLiteral("XDXView"));
    m_picToolbar = new QWidget(this);
    m_picToolbar->setObjectName(QStringLiteral("picToolbar"));
    m_picToolbar->setAutoFillBackground(true);
    QPalette blue = m_picToolbar->palette();
    blue.setColor(QPalette::Window, QColor(35, 67, 114));
    m_picToolbar->setPalette(blue);
    auto* main = new QWidget(m_picToolbar);
    main->setObjectName(QStringLiteral("picToolbarViewMain"));
    main->setGeometry(0, 0, 61, 25);
    m_optWorldView = option(main, "optWorldView", "Object View", ViewPicture::ObjectView, 0, true);
    m_optCameraView =
        option(main, "optCameraView", "Camera View", ViewPicture::CameraView, 25, false);
    // The button group is exclusive, and a click writes id 0 or 1 straight into the state's view
    // mode.
    auto* views = new QButtonGroup(this);
    views->addButton(m_optWorldView, 0);
    views->addButton(m_optCameraView, 1);
    connect(views, &QButtonGroup::idClicked, this, [this](int id) { m_state.viewMode = id; });
    auto* modes = new QWidget(m_picToolbar);
    modes->setObjectName(QStringLiteral("picToolbarViewMode"));
    modes->setGeometry(60, 0, 113, 25);
    // Tool ids go straight into m_state.tool: 1 rotate horizontal, 2 rotate vertical, 3 zoom, 4
    // pan.
    auto* tools = new QButtonGroup(this);
    tools->addButton(
        option(modes, "optRotate", "Rotate Horizontal", ViewPicture::RotateHorizontal, 0, true), 1);
    tools->addButton(
        option(modes, "optRotateV", "Rotate Vertical", ViewPicture::RotateVertical, 25, false), 2);
    tools->addButton(option(modes, "optZoom", "Zoom", ViewPicture::Zoom, 50, false), 3);
    tools->addButton(option(modes, "optPan", "Pan", ViewPicture::Pan, 75, false), 4);
    connect(tools, &QButtonGroup::idClicked, this, [this](int id) { m_state.tool = id; });
    // The filters let eventFilter see Shift with the left button on these two buttons.
    m_optWorldView->installEventFilter(this);
    m_optCameraView->installEventFilter(this);
    m_lblView = new QLabel(QStringLiteral("3D View"), m_picToolbar);
    m_lblView->setObjectName(QStringLiteral("lblView"));
    QFont font(QStringLiteral("Arial"), 9, QFont::Bold);
    m_lblView->setFont(font);
    QPalette white = m_lblView->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_lblView->setPalette(white);
    resize(320, 240);
}

XDXView::~XDXView() {
    // The texture is deleted only if one was made and the context still exists, and only while
    // that context is current.
    if (m_textureId != 0 && context()) {
        makeCurrent();
        auto* f = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_1_1>(context());
        if (f)
            f->glDeleteTextures(1, &m_textureId);
        doneCurrent();
    }
}

QString XDXView::ViewDescription() const {
    return m_lblView->text();
}
void XDXView::setViewDescription(const QString& text) {
    m_lblView->setText(text);
    placeLabel();
}
bool XDXView::HideToolbar() const {
    // isVisibleTo(this) reports the toolbar's own hidden flag, so the answer does not depend on
    // whether the view itself is shown yet.
    return !m_picToolbar->isVisibleTo(this);
}
void XDXView::setHideToolbar(bool hide) {
    m_picToolbar->setVisible(!hide);
}

void XDXView::setViewMode(std::int32_t mode) {
    m_state.viewMode = mode;
    // Any other mode is stored without changing which button is checked.
    if (mode == 0)
        m_optWorldView->setChecked(true);
    else if (mode == 1)
        m_optCameraView->setChecked(true);
}

void XDXView::placeLabel() {
    m_lblView->adjustSize();
    // The label is centred vertically, with a right margin equal to the top one; a 15-pixel label
    // gives a margin of 5.
    const int margin = (kToolbarHeight - m_lblView->height()) / 2;
    m_lblView->move(m_picToolbar->width() - m_lblView->width() - margin, margin);
}

void XDXView::resizeEvent(QResizeEvent* event) {
    // The strip is stretched to the full width on each resize, then the label is put back at its
    // right end.
    m_picToolbar->setGeometry(0, 0, width(), kToolbarHeight);
    placeLabel();
    QOpenGLWidget::resizeEvent(event);
}

void XDXView::tellNoDevice() {
    platform::current().messageBox("Skarp", "Could not initalize Direct3D", platform::Icon::None,
                                   platform::Buttons::Ok);
}

bool XDXView::Initialise() {
    // The context exists once the widget has been shown and initialised.
    for (int k = 0; k < 10 && !m_glReady; ++k)
        QApplication::processEvents();
    if (!m_glReady || !context() || !context()->isValid() ||
        !QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_1_1>(context())) {
        tellNoDevice();
        return false;
    }
    makeCurrent();
    const auto* renderer = reinterpret_cast<const char*>(
        QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_1_1>(context())->glGetString(
            GL_RENDERER));
    const QString name = QString::fromLatin1(renderer ? renderer : "");
    // A case-insensitive match on the renderer name; any one of the four words marks the context
    // as software.
    const bool software = name.contains(QStringLiteral("llvmpipe"), Qt::CaseInsensitive) ||
                          name.contains(QStringLiteral("softpipe"), Qt::CaseInsensitive) ||
                          name.contains(QStringLiteral("software"), Qt::CaseInsensitive) ||
                          name.contains(QStringLiteral("swrast"), Qt::CaseInsensitive);
    DeviceString = software ? QStringLiteral("SW") : QStringLiteral("HAL Hardware VP");
    doneCurrent();
    // The view and world are reset and the projection set from the current size before
    // m_initialised lets paintGL draw.
    ResetViewMatrix();
    m_state.setProjection(width(), height());
    m_state.resetWorld();
    m_initialised = true;
    return true;
}

void XDXView::setScene(const std::vector<stadium::OIFVertex>& vertices,
                       const std::vector<std::uint32_t>& triangles, const QImage& texture) {
    m_vertices = vertices;
    m_triangles = triangles;
    // Each 0xAARRGGBB colour becomes four RGBA bytes, e.g. 0x80FF0000 gives 255, 0, 0, 128.
    m_colours.resize(vertices.size() * 4);
    for (std::size_t k = 0; k < vertices.size(); ++k) {
        const std::uint32_t c = vertices[k].colour;
        m_colours[4 * k] = static_cast<std::uint8_t>(c >> 16);
        m_colours[4 * k + 1] = static_cast<std::uint8_t>(c >> 8);
        m_colours[4 * k + 2] = static_cast<std::uint8_t>(c);
        m_colours[4 * k + 3] = static_cast<std::uint8_t>(c >> 24);
    }
    // RGBA8888 matches the GL_RGBA, GL_UNSIGNED_BYTE upload. The upload waits for the next paint
    // because it needs the current context.
    m_texture = texture.convertToFormat(QImage::Format_RGBA8888);
    m_textureDirty = true;
}

void XDXView::initializeGL() {
    // This only records that a context exists; Initialise waits for this flag.
    m_glReady = true;
}

void XDXView::resizeGL(int, int) {}

void XDXView::paintGL() {
    auto* f =
        context() ? QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_1_1>(context()) : nullptr;
    if (!f)
        return;
    // Clear colour 0x00C1CAFD: red 193, green 202, blue 253.
    f->glClearColor(193 / 255.0f, 202 / 255.0f, 253 / 255.0f, 0);
    f->glClearDepth(1.0);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Until Initialise has run, each frame is only cleared.
    if (!m_initialised)
        return;
    // The texture is uploaded once per setScene; its name is made on the first upload and reused
    // afterwards.
    if (m_textureDirty) {
        if (m_textureId == 0)
            f->glGenTextures(1, &m_textureId);
        f->glBindTexture(GL_TEXTURE_2D, m_textureId);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // With a null image the texture name is still bound and set up, but gets no pixels.
        if (!m_texture.isNull())
            f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_texture.width(), m_texture.height(), 0,
                            GL_RGBA, GL_UNSIGNED_BYTE, m_texture.constBits());
        m_textureDirty = false;
    }
    f->glEnable(GL_DEPTH_TEST);
    f->glDisable(GL_CULL_FACE);
    f->glDisable(GL_LIGHTING);
    f->glShadeModel(GL_SMOOTH);
    f->glEnable(GL_BLEND);
    f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Direct3D's projection maps depth to 0..1, OpenGL's to -1..1: z' = 2z - w.
    const D3DXMATRIX depth{{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, {0, 0, -1, 1}}}};
    const D3DXMATRIX projection = D3DXMatrixMultiply(m_state.projection, depth);
    // World before view, in row-vector order.
    const D3DXMATRIX modelView = D3DXMatrixMultiply(m_state.world, m_state.view);
    // Row-vector matrices read column by column are the column-vector matrices OpenGL wants.
    f->glMatrixMode(GL_PROJECTION);
    f->glLoadMatrixf(&projection.m[0][0]);
    f->glMatrixMode(GL_MODELVIEW);
    f->glLoadMatrixf(&modelView.m[0][0]);
    // The matrices are loaded even when there is nothing to draw.
    if (m_vertices.empty() || m_triangles.empty())
        return;
    f->glEnable(GL_TEXTURE_2D);
    f->glBindTexture(GL_TEXTURE_2D, m_textureId);
    f->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    f->glEnableClientState(GL_VERTEX_ARRAY);
    f->glEnableClientState(GL_COLOR_ARRAY);
    f->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Position and texture coordinates are read from the interleaved vertices with their struct
    // stride; colours come from the packed array, where stride 0 means tightly packed.
    f->glVertexPointer(3, GL_FLOAT, sizeof(stadium::OIFVertex), &m_vertices[0].x);
    f->glColorPointer(4, GL_UNSIGNED_BYTE, 0, m_colours.data());
    f->glTexCoordPointer(2, GL_FLOAT, sizeof(stadium::OIFVertex), &m_vertices[0].u);
    // The count is cut down to whole triangles, e.g. 10 indices draw 9.
    const auto count = static_cast<GLsizei>(m_triangles.size() / 3 * 3);
    f->glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, m_triangles.data());
    f->glDisableClientState(GL_VERTEX_ARRAY);
    f->glDisableClientState(GL_COLOR_ARRAY);
    f->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    f->glDisable(GL_TEXTURE_2D);
}

void XDXView::mousePressEvent(QMouseEvent* event) {
    // Any button other than the left one counts as 2.
    const int button = event->button() == Qt::LeftButton ? 1 : 2;
    m_state.mouseDown(button, shiftOf(event->modifiers()), float(event->position().x()) * kTwips,
                      float(event->position().y()) * kTwips);
}

void XDXView::mouseMoveEvent(QMouseEvent* event) {
    m_state.mouseMove(float(event->position().x()) * kTwips, float(event->position().y()) * kTwips);
}

void XDXView::mouseReleaseEvent(QMouseEvent*) {
    m_state.mouseUp();
}

bool XDXView::eventFilter(QObject* watched, QEvent* event) {
    // Shift with the left button on the view buttons resets the camera or the object.
    const bool shiftLeft = [&] {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseMove)
            return false;
        auto* m = static_cast<QMouseEvent*>(event);
        return (m->buttons() & Qt::LeftButton) && (m->modifiers() & Qt::ShiftModifier);
    }();
    // Shift held with the left button while moving over the camera button resets the view; a
    // Shift+left press on the object button resets the world.
    if (shiftLeft && watched == m_optCameraView && event->type() == QEvent::MouseMove)
        m_state.ResetViewMatrix();
    if (shiftLeft && watched == m_optWorldView && event->type() == QEvent::MouseButtonPress)
        m_state.resetWorld();
    // The event is passed on, so the buttons still receive it.
    return QOpenGLWidget::eventFilter(watched, event);
}

} // namespace skarp
