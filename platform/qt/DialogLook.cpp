// The dialog font and the text derived from it, captions that make their controls grow, the
// click area of check boxes and radio buttons, and where text boxes show a text set in them.
#include "platform/qt/DialogLook.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace platform {

namespace {

// Wine's faces are not in the font configuration's folders; they are loaded from here.
const char* const kWineFontFolder = "/usr/share/wine/fonts/";
const char* const kWineFaces[] = {"ms_sans_serif.ttf", "tahoma.ttf", "tahomabd.ttf"};

bool familyInstalled(const char* family) {
    return QFontDatabase::families().contains(QString::fromLatin1(family));
}

// The application's style, but a check box or radio button takes a click on all of its
// rectangle, not only on its box and caption.
class WholeControlClicks final : public QProxyStyle {
public:
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override {
        if (element == SE_CheckBoxClickRect || element == SE_RadioButtonClickRect)
            return option->rect;
        return QProxyStyle::subElementRect(element, option, widget);
    }
};

// Puts the cursor of a text box at the start of every text the program sets, so the box shows
// the text's beginning rather than its end. A text set programmatically leaves the box
// unmodified, which typed text does not. Boxes that complete typed text (file dialogs) and
// the boxes inside spin boxes keep Qt's own behaviour.
class TextBoxStart final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = event->type() == QEvent::Polish ? qobject_cast<QLineEdit*>(watched) : nullptr;
        if (box)
            watch(box);
        return false;
    }

private:
    static void showStart(QLineEdit* box) {
        if (!box->isModified())
            box->setCursorPosition(0);
    }
    static void watch(QLineEdit* box) {
        if (box->completer() || qobject_cast<QAbstractSpinBox*>(box->parentWidget()) ||
            box->property(kWatched).toBool())
            return;
        box->setProperty(kWatched, true);
        showStart(box);
        QObject::connect(box, &QLineEdit::textChanged, box, [box] { showStart(box); });
    }
    static constexpr const char* kWatched = "pw_showsStart";
};

bool layoutHolds(QLayout* layout, const QWidget* w) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w || (item->layout() && layoutHolds(item->layout(), w)))
            return true;
    }
    return false;
}

bool placedByLayout(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    return parent && parent->layout() && layoutHolds(parent->layout(), w);
}

// The width a push button needs for its caption: the text beside its icon, in the contents
// area that the style leaves inside the button's frame.
int pushButtonWidth(QPushButton* button) {
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    const QRect contents =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
    int text =
        button->fontMetrics().horizontalAdvance(QString(button->text()).remove(QLatin1Char('&')));
    if (!button->icon().isNull())
        text += button->iconSize().width() + 4;
    return text + button->width() - contents.width();
}

int captionWidth(QWidget* w) {
    if (auto* push = qobject_cast<QPushButton*>(w))
        return push->text().isEmpty() ? 0 : pushButtonWidth(push);
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
        return w->sizeHint().width();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->wordWrap() || label->text().isEmpty() ? 0 : label->sizeHint().width();
    if (auto* box = qobject_cast<QGroupBox*>(w))
        return box->title().isEmpty() ? 0 : box->minimumSizeHint().width();
    return 0;
}

} // namespace

bool useDialogLook() {
    for (const char* face : kWineFaces) {
        const QString path = QString::fromLatin1(kWineFontFolder) + QString::fromLatin1(face);
        if (QFile::exists(path))
            QFontDatabase::addApplicationFont(path);
    }
    const bool installed = familyInstalled(kDialogFamily);
    QFont font(QString::fromLatin1(installed ? kDialogFamily : "Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    QApplication::setFont(font);
    QApplication::setStyle(new WholeControlClicks);
    qApp->installEventFilter(new TextBoxStart(qApp));
    return installed;
}

QFont derivedFont(const QFont& base, bool bold, double pointSize) {
    QFont font = base;
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    font.setBold(bold);
    // The bitmap face has one weight and one size: other text takes the outline face.
    if ((bold || font.pointSizeF() != base.pointSizeF()) &&
        !QFontDatabase::isScalable(QFontInfo(base).family()) && familyInstalled(kOutlineFamily)) {
        font.setFamily(QString::fromLatin1(kOutlineFamily));
        // At dialog sizes the outline face is drawn on whole pixels, crisp as the bitmap face
        // beside it; smoothed, its bold strokes would fade to grey.
        if (font.pointSizeF() <= 10) {
            font.setStyleStrategy(QFont::NoAntialias);
            font.setHintingPreference(QFont::PreferFullHinting);
        }
    }
    return font;
}

int titleBarWidth(const QString& title) {
    // Window managers draw titles in the desktop's sans-serif, bold, commonly at 8 points, and
    // put an icon and up to three buttons beside it: 16 pixels each, 24 with their gaps and
    // padding, and 32 more for the label's padding and the frame.
    QFont font(QStringLiteral("Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    constexpr int kIconAndButtons = 4 * 24 + 32;
    return QFontMetrics(font).horizontalAdvance(title) + kIconAndButtons;
}

void growToCaptions(QWidget* window) {
    if (window->isWindow() && !window->windowTitle().isEmpty()) {
        const int needed = titleBarWidth(window->windowTitle());
        // A window of fixed size widens; one sized by its layout gets a row of that width
        // (its layout may fix its size to what the layout needs); any other grows.
        QLayout* layout = window->layout();
        if (window->minimumWidth() == window->maximumWidth()) {
            if (needed > window->width())
                window->setFixedWidth(needed);
        } else if (layout) {
            const QMargins margins = layout->contentsMargins();
            auto* room = new QSpacerItem(needed - margins.left() - margins.right(), 0);
            if (auto* grid = qobject_cast<QGridLayout*>(layout))
                grid->addItem(room, grid->rowCount(), 0, 1, grid->columnCount());
            else
                layout->addItem(room);
        } else if (needed > window->width()) {
            window->resize(needed, window->height());
        }
    }
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || placedByLayout(w))
            continue;
        const int needed = captionWidth(w);
        if (needed > w->width())
            w->resize(needed, w->height());
    }
}

} // namespace platform
