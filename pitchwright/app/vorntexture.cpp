// The Texture Manager: tags, slot pictures, Import, and the slots' predefined points.
#include "pitchwright/app/vorntexture.h"

#include "pitchwright/app/PictureBox.h"
#include "pitchwright/app/ansiText.h"
#include "pitchwright/app/boxText.h"
#include "pitchwright/app/keyFilter.h"
#include "pitchwright/app/twips.h"
#include "pitchwright/app/vorn.h"
#include "pitchwright/app/vornoifform.h"
#include "pitchwright/model/OIFEditorOps.h"
#include "pitchwright/model/TextureOps.h"
#include "platform/Platform.h"
#include "platform/qt/DialogLook.h"
#include "platform/qt/PictureFile.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/settings/ProgramFolder.h"
#include "stadium/NumberOps.h"
#include "stadium/mdlCommonDialog.h"
#include "stadium/usedCount.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>

namespace pitchwright {

namespace {

// The V box's bottom in pixels (2760 + 285 twips): the window never gets shorter than this
// plus 1000 twips, so the box stays above the status bar.
constexpr int kVBoxBottomPixels = (2760 + 285) / 15;

// The layout rule gives the window's outer size, a tool-window frame around the client area
// (11535 x 8565 twips around 11445 x 8205). The window manager draws its own frame around the
// client area: the window itself takes the outer size less that frame.
constexpr int kFrameWidthTwips = 11535 - 11445;
constexpr int kFrameHeightTwips = 8565 - 8205;

void place(QWidget* control, int left, int top, int width = 0, int height = 0) {
    const QSize own = control->sizeHint();
    control->setGeometry(twipsToPixels(left), twipsToPixels(top),
                         width ? twipsToPixels(width) : own.width(),
                         height ? twipsToPixels(height) : own.height());
}

} // namespace

vorntexture::vorntexture(vorn& main, QWidget* owner)
    // A window of the OIF Editor's, of dialog type: window managers keep it in front of the
    // editor that opens it (on X11 it is transient for the editor's window) and hand the focus
    // back to it when its Import dialog closes, which some do not do for a tool window. A
    // workspace child could never come in front of the editor, itself a window of the main
    // window's.
    : QWidget(owner, platform::ownedWindowFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                Qt::WindowCloseButtonHint)),
      m_main(main) {
    setObjectName(QStringLiteral("vorntexture"));
    setWindowTitle(QStringLiteral("Texture Manager"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setMouseTracking(true);

    const auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    m_texturebox = new QComboBox(this);
    named(m_texturebox, "texturebox")->setAccessibleName(QStringLiteral("Texture"));
    for (const auto& tag : OIFEditorOps::editorTags())
        m_texturebox->addItem(QString::fromStdString(tag));
    m_texturebox->setCurrentIndex(-1);
    place(m_texturebox, 120, 360, 3135);
    m_importtex = new QPushButton(QStringLiteral("Import"), this);
    place(named(m_importtex, "importtex"), 2640, 720, 615, 255);
    m_texturepartbox = new QComboBox(this);
    named(m_texturepartbox, "texturepartbox")
        ->setAccessibleName(QStringLiteral("Predefined UV Coordinates"));
    place(m_texturepartbox, 120, 1320, 3135);
    m_addtexturepart = new QPushButton(QStringLiteral("Add"), this);
    place(named(m_addtexturepart, "addtexturepart"), 2040, 1680, 615, 255);
    m_deltexturepart = new QPushButton(QStringLiteral("Delete"), this);
    place(named(m_deltexturepart, "deltexturepart"), 2640, 1680, 615, 255);
    m_deltexturepart->setEnabled(false);
    m_texturepartchange = new QLineEdit(this);
    place(named(m_texturepartchange, "texturepartchange"), 720, 2040, 2535, 285);
    for (int i = 0; i < 2; ++i) {
        m_uvbox[i] = new QLineEdit(this);
        m_uvbox[i]->setObjectName(QStringLiteral("uvbox_") + QString::number(i));
        place(m_uvbox[i], 720, i == 0 ? 2400 : 2760, 2535, 285);
        installNumericKeyFilter(m_uvbox[i]);
    }
    m_picture = new PictureBox;
    m_picture->setObjectName(QStringLiteral("Picture1"));
    m_picture->setAccessibleName(QStringLiteral("Picture"));
    m_pictureArea = new platform::ScrollingContent(m_picture, this);
    m_pictureArea->setObjectName(QStringLiteral("picturearea"));
    m_pictureArea->move(twipsToPixels(3480), twipsToPixels(120));

    const struct {
        const char* caption;
        int left, top, width;
        QWidget* buddy;
        bool bold;
    } labels[5] = {
        {"Texture", 120, 120, 3135, m_texturebox, true},
        {"Predefined UV Coordinates", 120, 1080, 3135, m_texturepartbox, true},
        {"Name", 120, 2040, 0, m_texturepartchange, false},
        {"U", 480, 2400, 0, m_uvbox[0], false},
        {"V", 480, 2760, 0, m_uvbox[1], false},
    };
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(QString::fromLatin1(labels[i].caption), this);
        label->setObjectName(QStringLiteral("mylabel_") + QString::number(i));
        if (labels[i].bold) {
            label->setFont(platform::derivedFont(label->font(), true));
        }
        label->setBuddy(labels[i].buddy);
        label->adjustSize();
        label->move(twipsToPixels(labels[i].left), twipsToPixels(labels[i].top));
        m_mylabel[i] = label;
    }

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar->setSizeGripEnabled(false);
    for (int n = 0; n < 3; ++n) {
        m_panels[n] = new QLabel(m_statusBar);
        m_panels[n]->setObjectName(QStringLiteral("panel_") + QString::number(n + 1));
        m_statusBar->addWidget(m_panels[n], 1);
    }

    platform::growToCaptions(this);

    connect(m_texturebox, &QComboBox::currentIndexChanged, this, [this] { showTag(); });
    connect(m_importtex, &QPushButton::clicked, this, [this] { import(); });
    connect(m_texturepartbox, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            showPoint();
    });
    connect(m_addtexturepart, &QPushButton::clicked, this, [this] { add(); });
    connect(m_texturepartchange, &QLineEdit::textChanged, this, [this](const QString& text) {
        stadium::UVPoint* point = m_filling ? nullptr : selectedPoint();
        if (!point)
            return;
        point->name = toAnsi(text);
        m_texturepartbox->setItemText(m_texturepartbox->currentIndex(), text);
    });
    for (int i = 0; i < 2; ++i) {
        connect(m_uvbox[i], &QLineEdit::textChanged, this, [this, i](const QString& text) {
            stadium::UVPoint* point = m_filling ? nullptr : selectedPoint();
            if (!point)
                return;
            (i == 0 ? point->u : point->v) = OIFEditorOps::boxValue(toAnsi(text));
        });
    }
    connect(m_picture, &PictureBox::pressed, this,
            [this](Qt::MouseButton button, QPoint at) { pick(button, at); });
    connect(m_picture, &PictureBox::moved, this, [this](QPoint at) {
        m_panels[2]->setText(QString::fromStdString(TextureOps::pointerText(at.x(), at.y())));
    });
    connect(m_picture, &PictureBox::pictureChanged, this, [this] { layOut(); });
    connect(this, &QWidget::windowTitleChanged, this, [this] { layOut(); });

    setPointControlsEnabled(false);
    layOut();
}

void vorntexture::mouseMoveEvent(QMouseEvent* event) {
    m_panels[2]->clear();
    QWidget::mouseMoveEvent(event);
}

void vorntexture::resizeEvent(QResizeEvent* event) {
    const int height = m_statusBar->sizeHint().height();
    m_statusBar->setGeometry(0, this->height() - height, width(), height);
    QWidget::resizeEvent(event);
}

stadium::TextureSlot* vorntexture::selectedSlot() {
    const int t = m_texturebox->currentIndex();
    auto& textureSlots = m_main.project().textures;
    if (t < 0 || static_cast<std::size_t>(t) >= textureSlots.size())
        return nullptr;
    return &textureSlots[static_cast<std::size_t>(t)];
}

stadium::UVPoint* vorntexture::selectedPoint() {
    stadium::TextureSlot* slot = selectedSlot();
    const int p = m_texturepartbox->currentIndex();
    if (!slot || p < 0 ||
        static_cast<std::size_t>(p) >=
            stadium::usedCount(slot->uvPointCount, slot->uvPoints.size()))
        return nullptr;
    return &slot->uvPoints[static_cast<std::size_t>(p)];
}

void vorntexture::selectTag(int t) {
    if (m_texturebox->currentIndex() == t)
        showTag();
    else
        m_texturebox->setCurrentIndex(t);
}

void vorntexture::selectCaptionedTag() {
    selectTag(static_cast<int>(OIFEditorOps::managerCaptionTag(toAnsi(windowTitle()))));
}

void vorntexture::setPointControlsEnabled(bool on) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_texturepartchange, m_uvbox[0], m_uvbox[1], m_mylabel[2],
                                         m_mylabel[3], m_mylabel[4], m_texturepartbox})
        control->setEnabled(on);
}

template <class Step>
void vorntexture::showPictureFrom(Step step) {
    QPixmap loaded;
    const TextureOps::PictureLoader load =
        [&loaded](const std::filesystem::path& file) -> std::optional<TextureOps::PictureSize> {
        const QImage image = platform::readPictureFile(file);
        if (image.isNull())
            return std::nullopt;
        loaded = QPixmap::fromImage(image);
        return TextureOps::PictureSize{image.width(), image.height()};
    };
    const TextureOps::PictureResult result = step(load);
    if (!result.keepShown)
        m_picture->setPicture(result.picture ? loaded : QPixmap());
    if (!result.error.empty())
        platform::current().messageBox("Pitchwright", result.error, platform::Icon::Exclamation,
                                       platform::Buttons::Ok);
}

void vorntexture::showTag() {
    const int t = m_texturebox->currentIndex();
    m_filling = true;
    m_texturepartbox->clear();
    if (const stadium::TextureSlot* slot = selectedSlot()) {
        const std::size_t count = stadium::usedCount(slot->uvPointCount, slot->uvPoints.size());
        for (std::size_t p = 0; p < count; ++p)
            m_texturepartbox->addItem(fromAnsi(slot->uvPoints[p].name));
    }
    m_filling = false;
    if (m_texturepartbox->count() > 0) {
        m_filling = true;
        m_texturepartbox->setCurrentIndex(0);
        m_filling = false;
        showPoint();
    } else {
        setPointControlsEnabled(false);
    }
    if (t < 0)
        return;
    const std::string tag = toAnsi(m_texturebox->itemText(t));
    showPictureFrom([&tag](const TextureOps::PictureLoader& load) {
        return TextureOps::showSlot(platform::programFolder(), tag, load);
    });
}

void vorntexture::showPoint() {
    const stadium::UVPoint* point = selectedPoint();
    if (!point) {
        setPointControlsEnabled(false);
        return;
    }
    setPointControlsEnabled(true);
    m_filling = true;
    showInBox(m_texturepartchange, fromAnsi(point->name));
    showInBox(m_uvbox[0], QString::fromStdString(stadium::NumberOps::floatText(point->u)));
    showInBox(m_uvbox[1], QString::fromStdString(stadium::NumberOps::floatText(point->v)));
    m_filling = false;
}

void vorntexture::import() {
    const int t = m_texturebox->currentIndex();
    if (t < 0)
        return;
    stadium::mdlCommonDialog::OpenArgs args;
    args.filter = "All supported images|*.png;*.jpg;*.gif;*.bmp|Portable Network Graphics "
                  "(*.png)|*.png|JPEG Compliant (*.jpg)|*.jpg|Graphics Interchange "
                  "(*.gif)|*.gif|Windows Bitmap (*.bmp)|*.bmp";
    args.title = "Import texture...";
    stadium::mdlCommonDialog::ShowOpen(args);
    if (args.fileName.empty())
        return;
    const std::string tag = toAnsi(m_texturebox->itemText(t));
    const std::filesystem::path file = args.fileName;
    showPictureFrom([&tag, &file](const TextureOps::PictureLoader& load) {
        return TextureOps::importPicture(platform::programFolder(), tag, file, load);
    });
}

void vorntexture::add() {
    stadium::TextureSlot* slot = selectedSlot();
    if (!slot)
        return;
    const std::size_t count = stadium::usedCount(slot->uvPointCount, slot->uvPoints.size());
    if (count >= 32767)
        return;
    slot->uvPoints.resize(count);
    slot->uvPoints.push_back({"[New Item]", 0.0f, 0.0f});
    slot->uvPointCount = static_cast<std::int16_t>(count + 1);
    showTag();
    m_texturepartbox->setCurrentIndex(m_texturepartbox->count() - 1);
    m_main.oifEditor()->oifparttexture_Change();
}

void vorntexture::pick(Qt::MouseButton button, QPoint at) {
    stadium::UVPoint* point = button == Qt::LeftButton ? selectedPoint() : nullptr;
    if (!point)
        return;
    const int width = m_picture->width(), height = m_picture->height();
    point->u = TextureOps::pickedValue(at.x(), width);
    point->v = TextureOps::pickedValue(at.y(), height);
    // Each box then shows its value and the point holds what the box reads back. The box's
    // change reaction stores it only when the text changes, so a pick that shows the same
    // text again (the same column clicked twice) stores it here.
    const auto show = [this](QLineEdit* box, const std::optional<std::string>& text, float& to) {
        if (!text)
            return;
        showInBox(box, QString::fromStdString(*text));
        to = OIFEditorOps::boxValue(toAnsi(box->text()));
    };
    show(m_uvbox[0], TextureOps::pickedBoxText(at.x(), width), point->u);
    show(m_uvbox[1], TextureOps::pickedBoxText(at.y(), height), point->v);
}

void vorntexture::layOut() {
    const QSize picture = m_picture->size();
    const auto size =
        TextureOps::windowSizeTwips(picture.width(), picture.height(), kVBoxBottomPixels);
    // A caption that the title bar cannot show whole widens the window, as it widens every
    // window of a fixed size: the OIF Editor names the part and its tag in it.
    QSize whole(std::max(twipsToPixels(size.width - kFrameWidthTwips),
                         platform::titleBarWidth(windowTitle())),
                twipsToPixels(size.height - kFrameHeightTwips));
    // No larger than the screen: what does not fit of the picture scrolls. A scroll bar takes
    // room across the picture, which the window gives where the screen has it.
    const QSize room = platform::roomOnScreen(this);
    QSize bars(0, 0);
    if (room.isValid()) {
        const QSize bar = m_pictureArea->barSizes();
        for (int pass = 0; pass < 2; ++pass) {
            if (!bars.height() && whole.width() + bars.width() > room.width())
                bars.setHeight(bar.height());
            if (!bars.width() && whole.height() + bars.height() > room.height())
                bars.setWidth(bar.width());
        }
    }
    const QSize wanted = whole + bars;
    const QSize shown = room.isValid() ? wanted.boundedTo(room) : wanted;
    // The client area of the rule holds a 512 x 512 picture with the controls and the status
    // bar around it: what it has besides the picture stays theirs.
    const QSize around(twipsToPixels(11445) - 512, twipsToPixels(8205) - 512);
    m_pictureArea->resize((picture + bars).boundedTo(shown - around).expandedTo(QSize(0, 0)));
    setFixedSize(shown);
    m_main.placeTextureManager();
}

} // namespace pitchwright
