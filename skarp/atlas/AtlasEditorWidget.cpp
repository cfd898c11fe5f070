// The atlas editor's controls: every rule lives in AtlasEditor; these widgets turn pointer,
// key and focus events into its handlers and mirror its state after each one.
#include "skarp/atlas/AtlasEditorWidget.h"

#include "platform/qt/QtPlatform.h"
#include "skarp/atlas/AtlasPainter.h"
#include "skarp/atlas_numbers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>

namespace skarp {

namespace {

int vbButton(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return kLeftButton;
    case Qt::RightButton:
        return kRightButton;
    case Qt::MiddleButton:
        return kMiddleButton;
    default:
        return 0;
    }
}

int vbShift(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? kShiftMask : 0) |
           (modifiers & Qt::ControlModifier ? kCtrlMask : 0) |
           (modifiers & Qt::AltModifier ? kAltMask : 0);
}

int vbKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Left:
        return kKeyLeft;
    case Qt::Key_Up:
        return kKeyUp;
    case Qt::Key_Right:
        return kKeyRight;
    case Qt::Key_Down:
        return kKeyDown;
    default:
        return 0;
    }
}

/// The list's small images: a red warning triangle (not mapped), a blue triangle (mapped).
QIcon triangleIcon(const QColor& colour, bool warning) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour.darker(150), 1));
    painter.setBrush(colour);
    const QPointF corners[3] = {{8, 1.5}, {15, 14.5}, {1, 14.5}};
    painter.drawPolygon(corners, 3);
    if (warning) {
        painter.setPen(QPen(Qt::white, 2));
        painter.drawLine(QPointF(8, 6), QPointF(8, 10));
        painter.drawPoint(QPointF(8, 12.5));
    }
    return QIcon(pixmap);
}

/// Pixel values kept within what a widget's geometry can hold.
int clampPixels(double value) {
    return static_cast<int>(std::clamp<std::int32_t>(roundLong(value), -1000000, 1000000));
}

} // namespace

/// A surface under the boxes and handles: while one of them holds the pointer, the surface
/// receives the moves and the release (and a press) and passes them on to it.
class PointerSurface : public QWidget {
public:
    PointerSurface(AtlasEditorWidget& owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
        setMouseTracking(true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (m_owner.m_captured)
            m_owner.forward(m_owner.m_captured, QEvent::MouseButtonPress, event);
    }
    void mouseMoveEvent(QMouseEvent* event) override { m_owner.capturedMove(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { m_owner.capturedRelease(event); }

    AtlasEditorWidget& m_owner;
};

/// picBg: the atlas area. Paints the checkerboard and the mark.
class AtlasArea final : public PointerSurface {
public:
    AtlasArea(AtlasEditorWidget& owner, QWidget* canvas) : PointerSurface(owner, canvas) {
        setObjectName(QStringLiteral("picBg"));
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AtlasEditor& e = m_owner.m_editor;
        const AtlasVariant& v = e.variant();
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xF0, 0xF0, 0xF0));
        // Square cells of the atlas height / 50, both corners of each cell filled; the later
        // cell covers the shared edge.
        const double s = roundLong(e.atlasHeight() / 50);
        for (int c = 0; c < v.checkerCells; ++c)
            for (int r = 0; r < v.checkerCells; ++r) {
                const QPoint from(clampPixels(c * s / v.unitsPerPixelX),
                                  clampPixels(r * s / v.unitsPerPixelY));
                const QPoint to(clampPixels((c + 1) * s / v.unitsPerPixelX),
                                clampPixels((r + 1) * s / v.unitsPerPixelY));
                painter.fillRect(QRect(from, to),
                                 (c + r) % 2 ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xEE, 0xEE, 0xEE));
            }
        if (*v.markText) {
            painter.setFont(atlasFont());
            painter.setPen(QColor(0xCC, 0xCC, 0xCC));
            const QPointF at((e.atlasWidth() - v.markFromRight) / v.unitsPerPixelX,
                             v.markTop / v.unitsPerPixelY);
            painter.drawText(QRectF(at, QSizeF(width(), height())),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                             QString::fromUtf8(v.markText));
        }
    }
};

/// The canvas in the atlas view: the atlas area, the boxes and the handles lie on it, the boxes
/// and handles wherever they are, also beyond the atlas. Paints the frame around the atlas.
class AtlasCanvas final : public PointerSurface {
public:
    explicit AtlasCanvas(AtlasEditorWidget& owner) : PointerSurface(owner, nullptr) {
        setObjectName(QStringLiteral("atlasCanvas"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A one-pixel black frame just outside the atlas area.
        QPainter painter(this);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(
            QRect(m_owner.m_origin - QPoint(1, 1), QSize(m_owner.m_editor.atlasPixelWidth() + 1,
                                                         AtlasEditor::kAtlasPixelHeight + 1)));
    }
};

/// picTex(i): a texture box. Shows its picture stretched over the whole box and, when it is
/// the selected texture, a black frame along its inner edge.
class AtlasBoxWidget final : public QWidget {
public:
    AtlasBoxWidget(AtlasEditorWidget& owner, int index)
        : QWidget(owner.m_canvas), m_owner(owner), m_index(index) {
        setObjectName(QStringLiteral("picTex_%1").arg(index));
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(platform::shownText(
            owner.m_editor.table().atlasTextures[static_cast<std::size_t>(index - 1)].Name));
        hide();
    }
    int index() const { return m_index; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AtlasEditor& e = m_owner.m_editor;
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xE0, 0xE0, 0xE0));
        const auto& picture =
            e.table().atlasTextures[static_cast<std::size_t>(m_index - 1)].Picture;
        if (picture) {
            const QImage image = pictureImage(*picture);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            if (!image.isNull())
                painter.drawImage(rect(), image);
        }
        if (e.selectedItem() == m_index) {
            painter.setPen(Qt::black);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRect(0, 0, width() - 1, height() - 1));
        }
    }
    void mousePressEvent(QMouseEvent* event) override { m_owner.capture(this, event); }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = vbKey(event->key());
        if (!key) {
            QWidget::keyPressEvent(event);
            return;
        }
        m_owner.m_editor.picTex_KeyDown(m_index, key, vbShift(event->modifiers()));
        m_owner.sync();
    }
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    AtlasEditorWidget& m_owner;
    int m_index;
};

/// picHandle(h): a resize handle in its background colour with a black frame.
class AtlasHandleWidget final : public QWidget {
public:
    AtlasHandleWidget(AtlasEditorWidget& owner, int index)
        : QWidget(owner.m_canvas), m_owner(owner), m_index(index) {
        setObjectName(QStringLiteral("picHandle_%1").arg(index));
        // A handle never keeps the focus: a press passes it to the selected box instead.
        setFocusPolicy(Qt::NoFocus);
        static const Qt::CursorShape shapes[8] = {
            Qt::SizeFDiagCursor, Qt::SizeVerCursor,   Qt::SizeBDiagCursor, Qt::SizeHorCursor,
            Qt::SizeHorCursor,   Qt::SizeBDiagCursor, Qt::SizeVerCursor,   Qt::SizeFDiagCursor};
        setCursor(shapes[index - 1]);
        hide();
    }
    int index() const { return m_index; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(193, 202, 253));
        painter.setPen(Qt::black);
        painter.drawRect(QRect(0, 0, width() - 1, height() - 1));
    }
    void mousePressEvent(QMouseEvent* event) override {
        const int selected = m_owner.m_editor.selectedItem();
        if (selected >= 1 && selected <= static_cast<int>(m_owner.m_boxes.size()) &&
            m_owner.m_boxes[static_cast<std::size_t>(selected - 1)]->isVisible())
            m_owner.m_boxes[static_cast<std::size_t>(selected - 1)]->setFocus(Qt::MouseFocusReason);
        m_owner.capture(this, event);
    }

private:
    AtlasEditorWidget& m_owner;
    int m_index;
};

AtlasEditorWidget::AtlasEditorWidget(const AtlasVariant& variant, AtlasTable& table,
                                     QWidget* parent)
    : QWidget(parent), m_editor(variant, table) {
    setFixedSize(kViewLeft + 2 * kMargin + 512, 2 * kMargin + AtlasEditor::kAtlasPixelHeight);

    m_lblSize = new QLabel(QStringLiteral("Size: "), this);
    m_lblSize->setObjectName(QStringLiteral("lblSize"));
    m_lblSize->setGeometry(4, 8, 32, 17);
    m_cboTexsize = new QComboBox(this);
    m_cboTexsize->setObjectName(QStringLiteral("cboTexsize"));
    m_cboTexsize->addItems({QStringLiteral("512x512"), QStringLiteral("256x512")});
    m_cboTexsize->setGeometry(36, 4, 113, 21);
    m_lblSize->setBuddy(m_cboTexsize);
    m_cboTexsize->setAccessibleName(QStringLiteral("Size:"));

    m_lvTex = new QTreeWidget(this);
    m_lvTex->setObjectName(QStringLiteral("lvTex"));
    m_lvTex->setGeometry(4, 32, 145, 225);
    m_lvTex->setColumnCount(1);
    m_lvTex->setHeaderLabels({QStringLiteral("Texture")});
    m_lvTex->setRootIsDecorated(false);
    m_lvTex->setIconSize(QSize(16, 16));
    m_lvTex->setAccessibleName(QStringLiteral("Texture"));

    const auto button = [this](const char* name, const char* text, QRect geometry) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(geometry);
        b->setAutoDefault(false);
        return b;
    };
    m_cmdMap = button("cmdMap", "&Map/Unmap", QRect(4, 260, 81, 25));
    m_cmdReset = button("cmdReset", "&Reset", QRect(88, 260, 61, 25));
    m_cmdCheckBounds = button("cmdCheckBounds", "&Check Bounds", QRect(4, 292, 145, 25));
    const auto check = [this](const char* name, const char* text, int top) {
        auto* c = new QCheckBox(QString::fromUtf8(text), this);
        c->setObjectName(QString::fromLatin1(name));
        // As wide as the space left of the atlas view allows.
        c->setGeometry(8, top, kViewLeft - 8, 21);
        c->setChecked(true);
        return c;
    };
    m_chkSnapToEdge = check("chkSnapToEdge", "Snap to &Edges", 328);
    m_chkSnapToTex = check("chkSnapToTex", "Snap to Other &Textures", 352);
    m_chkAutoselect = check("chkAutoselect", "Auto&select", 376);

    m_view = new QScrollArea(this);
    m_view->setObjectName(QStringLiteral("atlasView"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setBackgroundRole(QPalette::Window);
    m_view->viewport()->setBackgroundRole(QPalette::Window);
    m_view->setGeometry(kViewLeft, 0, width() - kViewLeft, height());
    m_canvas = new AtlasCanvas(*this);
    m_picBg = new AtlasArea(*this, m_canvas);
    m_view->setWidget(m_canvas);
    for (int h = 1; h <= 8; ++h)
        m_handles[static_cast<std::size_t>(h - 1)] = new AtlasHandleWidget(*this, h);

    connect(m_cboTexsize, &QComboBox::currentIndexChanged, this,
            &AtlasEditorWidget::cboTexsize_Click);
    connect(m_lvTex, &QTreeWidget::itemClicked, this, &AtlasEditorWidget::listClicked);
    connect(m_lvTex, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_syncing)
            listClicked();
    });
    // A pointer click delivers the release first (Ctrl: map or reset all), then the click.
    m_cmdMap->installEventFilter(this);
    m_cmdReset->installEventFilter(this);
    connect(m_cmdMap, &QPushButton::clicked, this, [this] {
        m_editor.cmdMap_Click();
        afterButton();
    });
    connect(m_cmdReset, &QPushButton::clicked, this, [this] {
        m_editor.cmdReset_Click();
        afterButton();
    });
    connect(m_cmdCheckBounds, &QPushButton::clicked, this, [this] { CheckBounds(true); });
    connect(m_chkSnapToEdge, &QCheckBox::toggled, this,
            [this](bool on) { m_editor.snapToEdge = on; });
    connect(m_chkSnapToTex, &QCheckBox::toggled, this,
            [this](bool on) { m_editor.snapToTex = on; });
    connect(m_chkAutoselect, &QCheckBox::toggled, this,
            [this](bool on) { m_editor.autoselect = on; });
    placeCanvas();
}

AtlasEditorWidget::~AtlasEditorWidget() = default;

void AtlasEditorWidget::DoLoad() {
    if (m_captured)
        m_canvas->releaseMouse();
    m_captured = nullptr;
    for (auto* box : m_boxes)
        delete box;
    m_boxes.clear();
    m_editor.DoLoad();
    {
        const QSignalBlocker block(m_lvTex);
        m_lvTex->clear();
        for (int i = 1; i <= m_editor.count(); ++i) {
            auto* item = new QTreeWidgetItem(m_lvTex);
            item->setText(
                0, platform::shownText(
                       m_editor.table().atlasTextures[static_cast<std::size_t>(i - 1)].Name));
            m_boxes.push_back(new AtlasBoxWidget(*this, i));
        }
    }
    sync();
    window()->setEnabled(true);
    if (variant().focusAfterLoad) {
        window()->activateWindow();
        m_lvTex->setFocus(Qt::OtherFocusReason);
    }
}

void AtlasEditorWidget::DrawBackground() {
    m_picBg->update();
    m_canvas->update();
}

void AtlasEditorWidget::selectTexsize(int index) {
    if (m_cboTexsize->currentIndex() == index)
        cboTexsize_Click();
    else
        m_cboTexsize->setCurrentIndex(index);
}

void AtlasEditorWidget::cboTexsize_Click() {
    const int before = m_editor.atlasPixelWidth();
    m_editor.cboTexsize_Click(m_cboTexsize->currentIndex());
    const int delta = m_editor.atlasPixelWidth() - before;
    if (delta != 0) {
        // The window keeps its right margin: it narrows or widens with the atlas.
        setFixedWidth(width() + delta);
        QWidget* w = window();
        if (w != this) {
            if (w->minimumWidth() == w->maximumWidth())
                w->setFixedWidth(w->width() + delta);
            else
                w->resize(w->width() + delta, w->height());
        }
    }
    DrawBackground();
    sync();
}

bool AtlasEditorWidget::CheckBounds(bool showErr) {
    return m_editor.CheckBounds(showErr);
}

bool AtlasEditorWidget::GenTexture(const std::filesystem::path& filename) {
    const bool written = m_editor.GenTexture(filename, paintAtlasDrawing);
    DrawBackground();
    sync();
    return written;
}

void AtlasEditorWidget::listClicked() {
    const int row = m_lvTex->indexOfTopLevelItem(m_lvTex->currentItem());
    if (row < 0)
        return;
    m_editor.lvTex_ItemClick(row + 1);
    sync();
}

void AtlasEditorWidget::afterButton() {
    m_lvTex->setFocus(Qt::OtherFocusReason);
    sync();
}

bool AtlasEditorWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == m_cmdMap || watched == m_cmdReset)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int button = vbButton(mouse->button());
        const int shift = vbShift(mouse->modifiers());
        const double x = mouse->position().x() * variant().unitsPerPixelX;
        const double y = mouse->position().y() * variant().unitsPerPixelY;
        if (watched == m_cmdMap)
            m_editor.cmdMap_MouseUp(button, shift, x, y);
        else
            m_editor.cmdReset_MouseUp(button, shift, x, y);
        sync();
        // The button handles its release (and emits its click) before the list takes the
        // focus: a button that loses the focus while pressed drops the click.
        static_cast<QObject*>(watched)->event(event);
        afterButton();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AtlasEditorWidget::capture(QWidget* control, QMouseEvent* event) {
    if (!m_captured) {
        m_captured = control;
        m_canvas->grabMouse();
    }
    forward(control, QEvent::MouseButtonPress, event);
}

void AtlasEditorWidget::capturedMove(QMouseEvent* event) {
    if (m_captured)
        forward(m_captured, QEvent::MouseMove, event);
}

void AtlasEditorWidget::capturedRelease(QMouseEvent* event) {
    if (!m_captured)
        return;
    QWidget* control = m_captured;
    if (event->buttons() == Qt::NoButton) {
        m_captured = nullptr;
        m_canvas->releaseMouse();
    }
    forward(control, QEvent::MouseButtonRelease, event);
}

void AtlasEditorWidget::forward(QWidget* control, QEvent::Type type, QMouseEvent* event) {
    // The event's position in the control's own coordinates, whoever received it: the
    // control's geometry stays valid while it is hidden.
    const QPointF at = event->globalPosition() - QPointF(control->mapToGlobal(QPoint(0, 0)));
    const double x = at.x() * variant().unitsPerPixelX;
    const double y = at.y() * variant().unitsPerPixelY;
    const int button = vbButton(event->button());
    const int shift = vbShift(event->modifiers());
    // Moves carry the buttons held; Qt's left, right and middle bits are the same 1, 2 and 4.
    const int held = static_cast<int>(event->buttons().toInt() & 7);
    if (auto* box = dynamic_cast<AtlasBoxWidget*>(control)) {
        const int i = box->index();
        if (type == QEvent::MouseButtonPress)
            m_editor.picTex_MouseDown(i, button, shift, x, y);
        else if (type == QEvent::MouseMove)
            m_editor.picTex_MouseMove(i, held, shift, x, y);
        else
            m_editor.picTex_MouseUp(i, button, shift, x, y);
    } else if (auto* handle = dynamic_cast<AtlasHandleWidget*>(control)) {
        const int h = handle->index();
        if (type == QEvent::MouseButtonPress)
            m_editor.picHandle_MouseDown(h, button, shift, x, y);
        else if (type == QEvent::MouseMove)
            m_editor.picHandle_MouseMove(h, held, shift, x, y);
        else
            m_editor.picHandle_MouseUp(h, button, shift, x, y);
    }
    sync();
}

QRect AtlasEditorWidget::pixelRect(double left, double top, double width, double height) const {
    const double ux = variant().unitsPerPixelX, uy = variant().unitsPerPixelY;
    return QRect(clampPixels(left / ux), clampPixels(top / uy), clampPixels(width / ux),
                 clampPixels(height / uy));
}

void AtlasEditorWidget::placeCanvas() {
    const QRect atlas(0, 0, m_editor.atlasPixelWidth(), AtlasEditor::kAtlasPixelHeight);
    const QMargins margin(kMargin, kMargin, kMargin, kMargin);
    std::vector<QRect> boxes, handles;
    for (int i = 1; i <= static_cast<int>(m_boxes.size()); ++i) {
        const AtlasBox& b = m_editor.box(i);
        boxes.push_back(pixelRect(b.left, b.top, b.width, b.height));
    }
    for (int h = 1; h <= 8; ++h) {
        const AtlasHandle& handle = m_editor.handle(h);
        handles.push_back(
            pixelRect(handle.left, handle.top, m_editor.handleWidth(), m_editor.handleHeight()));
    }
    QScrollBar* across = m_view->horizontalScrollBar();
    QScrollBar* down = m_view->verticalScrollBar();
    // Where the atlas shows in the view now; it stays there.
    const QPoint shown = m_origin - QPoint(across->value(), down->value());
    const QRect canvas(-m_origin, m_canvas->size());
    // What the canvas must hold, in pixels from the atlas's top-left corner: the atlas, each
    // mapped box and each shown handle, and the margin around the atlas.
    QRect held = atlas;
    for (int i = 1; i <= static_cast<int>(boxes.size()); ++i)
        if (m_editor.box(i).visible)
            held |= boxes[static_cast<std::size_t>(i - 1)];
    for (int h = 1; h <= 8; ++h)
        if (m_editor.handle(h).visible)
            held |= handles[static_cast<std::size_t>(h - 1)];
    if (m_captured) {
        // The pressed box or handle follows the pointer over what the view shows: the canvas
        // keeps all of it and everything it had until the button goes up.
        held |= canvas;
        held |= QRect(-shown, m_view->viewport()->size());
    }
    const QRect wanted = held | atlas.marginsAdded(margin);
    const QSize area = m_view->size();
    const int barHeight = across->sizeHint().height(), barWidth = down->sizeHint().width();
    // The canvas also keeps the part of it that stays in view with the scroll bars that will
    // show, so that neither growing nor shrinking moves what the user sees (a box dropped back
    // from far outside would otherwise leap with the view as the room it left is given up).
    // A scroll bar covers the margin beside it. Where only that margin asks for the room, the
    // canvas gives it up, so that one scroll bar does not bring the other.
    const auto bounded = [&](bool wide, bool tall) {
        QRect r = wanted;
        if (wide)
            r.setBottom(std::max(held.bottom(), wanted.bottom() - barHeight));
        if (tall)
            r.setRight(std::max(held.right(), wanted.right() - barWidth));
        const QSize view = area - QSize(tall ? barWidth : 0, wide ? barHeight : 0);
        return r | (canvas & QRect(-shown, view));
    };
    QRect bounds = bounded(false, false);
    bool wide = bounds.width() > area.width(), tall = bounds.height() > area.height();
    bounds = bounded(wide, tall);
    // Each bar can bring the other; two more rounds settle which ones show.
    for (int round = 0; round < 2; ++round) {
        wide = bounds.width() > area.width() - (tall ? barWidth : 0);
        tall = bounds.height() > area.height() - (wide ? barHeight : 0);
        bounds = bounded(wide, tall);
    }
    m_origin = -bounds.topLeft();
    m_canvas->resize(bounds.size());
    m_picBg->setGeometry(atlas.translated(m_origin));
    for (std::size_t k = 0; k < boxes.size(); ++k)
        m_boxes[k]->setGeometry(boxes[k].translated(m_origin));
    for (std::size_t k = 0; k < handles.size(); ++k)
        m_handles[k]->setGeometry(handles[k].translated(m_origin));
    across->setValue(m_origin.x() - shown.x());
    down->setValue(m_origin.y() - shown.y());
    m_canvas->update();
}

void AtlasEditorWidget::sync() {
    m_syncing = true;
    placeCanvas();
    for (int i = 1; i <= static_cast<int>(m_boxes.size()); ++i) {
        AtlasBoxWidget* w = m_boxes[static_cast<std::size_t>(i - 1)];
        w->setVisible(m_editor.box(i).visible);
        w->update();
    }
    for (const int i : m_editor.stacking())
        m_boxes[static_cast<std::size_t>(i - 1)]->raise();
    for (int h = 1; h <= 8; ++h) {
        AtlasHandleWidget* w = m_handles[static_cast<std::size_t>(h - 1)];
        w->setVisible(m_editor.handle(h).visible);
        w->raise();
    }
    static const QIcon notMapped = triangleIcon(QColor(220, 30, 30), true);
    static const QIcon mapped = triangleIcon(QColor(30, 60, 220), false);
    {
        const QSignalBlocker block(m_lvTex);
        for (int i = 1; i <= m_editor.count() && i <= m_lvTex->topLevelItemCount(); ++i)
            m_lvTex->topLevelItem(i - 1)->setIcon(0,
                                                  m_editor.listImage(i) == 2 ? mapped : notMapped);
        const int selected = m_editor.selectedItem();
        if (selected >= 1 && selected <= m_lvTex->topLevelItemCount())
            m_lvTex->setCurrentItem(m_lvTex->topLevelItem(selected - 1));
    }
    if (variant().dragStatus) {
        const QString status = platform::toQt(m_editor.statusText());
        if (status != m_status) {
            m_status = status;
            emit dragStatusChanged(status);
        }
    }
    m_syncing = false;
}

void AtlasEditorWidget::resizeEvent(QResizeEvent*) {
    m_view->setGeometry(kViewLeft, 0, width() - kViewLeft, height());
}

} // namespace skarp
