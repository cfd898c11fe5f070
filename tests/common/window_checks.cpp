// Caption and pointer checks of a window, measured through the widgets' own style.
#include "tests/common/window_checks.h"

#include "platform/qt/DialogLook.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

namespace windowcheck {

namespace {

// A window manager's title bar: the title in the desktop's bold sans-serif beside the window's
// icon and three buttons (minimise, maximise, close; most managers draw all three whatever the
// window allows), with margins. Pixels.
constexpr int kTitleIcon = 24;
constexpr int kTitleButton = 24;
constexpr int kTitleMargins = 24;

// Names a widget for offender lines by its object name, or by its class name when it has none, and
// puts the parent's object name in front when the parent has one: an unnamed push button under a
// parent named "dialog" gives "dialog/QPushButton".
QString nameOf(const QWidget* w) {
    QString name = w->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(w->metaObject()->className());
    if (const QWidget* parent = w->parentWidget(); parent && !parent->objectName().isEmpty())
        name = parent->objectName() + QLatin1Char('/') + name;
    return name;
}

// Text as drawn: "&x" shows x underlined, "&&" one ampersand.
QString withoutMnemonics(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An ampersand is dropped and the character after it is kept whatever it is, so "&&x"
        // becomes "&x" and "a&b" becomes "ab". A trailing ampersand has no character after it and
        // stays as text.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// The pixels a caption takes: the width of its widest line and the height of all its lines.
struct Need {
    int width = 0;
    int height = 0;
};

// Width of the widest line and height of all lines of a caption in a font.
Need textNeed(const QFontMetrics& fm, const QString& text) {
    Need need;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        need.width = std::max(need.width, fm.horizontalAdvance(line));
    // One line takes the font's height and each further line adds the line spacing. Three lines in
    // a font of height 13 with spacing 15 need 13 + 2 * 15 = 43 pixels.
    need.height = fm.height() + static_cast<int>(lines.size() - 1) * fm.lineSpacing();
    return need;
}

// Gathers one text line for each caption that does not fit. check passes silently when both the
// needed width and the needed height are within what the control has; otherwise it records both
// sizes.
class Collector {
public:
    void check(const QWidget* w, const QString& caption, Need need, QSize has) {
        if (need.width <= has.width() && need.height <= has.height())
            return;
        offenders.push_back(QStringLiteral("%1 '%2' needs %3 x %4, has %5 x %6")
                                .arg(nameOf(w), caption)
                                .arg(need.width)
                                .arg(need.height)
                                .arg(has.width())
                                .arg(has.height())
                                .toStdString());
    }
    std::vector<std::string> offenders;
};

void checkTitle(Collector& out, QWidget* window) {
    const Qt::WindowFlags flags = window->windowFlags();
    const Qt::WindowType type = window->windowType();
    // Windows with no title, frameless windows, popups, tooltips and splash screens get no title
    // bar from a window manager, so they are skipped.
    if (window->windowTitle().isEmpty() || (flags & Qt::FramelessWindowHint) || type == Qt::Popup ||
        type == Qt::ToolTip || type == Qt::SplashScreen)
        return;
    // The title bar font is assumed rather than read from the desktop: bold 8-point, resolved
    // through the family name "Sans Serif".
    QFont titleFont(QStringLiteral("Sans Serif"), 8);
    titleFont.setBold(true);
    const QFontMetrics fm(titleFont);
    // Margins, icon and three buttons take 24 + 24 + 3 * 24 = 120 pixels beside the text. A title
    // 200 pixels wide therefore needs a window at least 320 wide.
    const int chrome = kTitleMargins + kTitleIcon + 3 * kTitleButton;
    const Need need = textNeed(fm, window->windowTitle());
    // Only one line of the title font is offered as height. A single-line title can fail only on
    // width, while a title with a line break also fails on height.
    out.check(window, window->windowTitle(), {need.width + chrome, need.height},
              QSize(window->width(), fm.height()));
}

// Asks the sub-window's own style where it puts the title label. The option is filled as for
// painting an active title bar with every sub-control, so the label rectangle already excludes the
// icon and buttons the style places.
void checkSubWindowTitle(Collector& out, QMdiSubWindow* sub) {
    QStyleOptionTitleBar opt;
    opt.initFrom(sub);
    opt.text = sub->windowTitle();
    opt.titleBarFlags = sub->windowFlags();
    // Marked active, so the bar is laid out as it is with focus whatever the sub-window's current
    // state.
    opt.titleBarState = sub->windowState() | Qt::WindowActive;
    opt.subControls = QStyle::SC_All;
    opt.icon = sub->windowIcon();
    const int titleHeight = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub);
    opt.rect = QRect(0, 0, sub->width(), titleHeight);
    const QRect label =
        sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarLabel, sub);
    // The title is measured in the sub-window's own font made bold.
    QFont font = sub->font();
    font.setBold(true);
    out.check(sub, sub->windowTitle(), textNeed(QFontMetrics(font), sub->windowTitle()),
              label.size());
}

void checkButton(Collector& out, QAbstractButton* button) {
    if (button->text().isEmpty())
        return;
    // Icon-only tool buttons draw no text, so their text is not checked.
    if (auto* tool = qobject_cast<QToolButton*>(button);
        tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return;
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    // The contents rectangle is asked for by button kind. Push buttons also pass their default,
    // auto-default and flat features, because the style computes the rectangle from the option it
    // is given.
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton*>(button))
        contents = QStyle::SE_RadioButtonContents;
    else if (auto* push = qobject_cast<QPushButton*>(button)) {
        if (push->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
        if (push->autoDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isFlat())
            opt.features |= QStyleOptionButton::Flat;
    }
    const QRect has = button->style()->subElementRect(contents, &opt, button);
    Need need = textNeed(button->fontMetrics(), withoutMnemonics(button->text()));
    // An icon sits beside the text, so its width plus 4 pixels is added: a 16-pixel icon adds 20.
    if (!button->icon().isNull())
        need.width += button->iconSize().width() + 4;
    // The offender line shows the text with its ampersands, while the measure uses the text as
    // drawn.
    out.check(button, button->text(), need, has.size());
}

void checkLabel(Collector& out, QLabel* label) {
    QString text = label->text();
    // A label that shows a pixmap, or has no text, has no caption to measure.
    if (text.isEmpty() || !label->pixmap().isNull())
        return;
    // Rich text is measured as the plain text a text document makes of it, so markup does not
    // count toward the width.
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    // Ampersands are read as mnemonics only for a label with a buddy; otherwise the text is
    // measured as given.
    if (label->buddy())
        text = withoutMnemonics(text);
    int indent = label->indent();
    // A negative indent means the default: half the width of 'x' when the label has a frame, and
    // none without one. With an 'x' 8 pixels wide and a frame, the text starts 4 pixels in.
    if (indent < 0)
        indent = label->frameWidth() > 0
                     ? label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2
                     : 0;
    // The room left is the contents rectangle less the margin on every side, with the indent also
    // taken off the left.
    const QRect has = label->contentsRect().adjusted(label->margin() + indent, label->margin(),
                                                     -label->margin(), -label->margin());
    const QFontMetrics fm = label->fontMetrics();
    if (label->wordWrap()) {
        // Wrapped text must fit in height, and no single word may be wider than the label.
        Need need;
        for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+"))))
            need.width = std::max(need.width, fm.horizontalAdvance(word));
        // The needed height is the height the label asks for at its current width. It is set
        // against the label's whole height, not the shrunk contents rectangle.
        need.height = label->heightForWidth(label->width());
        out.check(label, text, need, QSize(has.width(), label->height()));
        return;
    }
    out.check(label, text, textNeed(fm, text), has.size());
}

void checkGroupBox(Collector& out, QGroupBox* box) {
    if (box->title().isEmpty())
        return;
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    // A one-pixel frame without a mid line is filled in, so the style can compute the label
    // rectangle from a complete option.
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = box->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    // A checkable box passes its check box sub-control, so the label rectangle comes out as the
    // style lays it out with that box.
    if (box->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box->isFlat())
        opt.features |= QStyleOptionFrame::Flat;
    const QRect label =
        box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
    // The title is drawn from the label's left edge and clipped by the box.
    const QSize has(box->width() - label.left(), label.height());
    out.check(box, box->title(), textNeed(box->fontMetrics(), withoutMnemonics(box->title())), has);
}

void checkTabs(Collector& out, QTabBar* tabs) {
    QStyleOptionTab opt;
    opt.initFrom(tabs);
    // PM_TabBarTabHSpace is the horizontal room the style gives a tab beyond its text. It is added
    // to each text width, so text 60 pixels wide with a space of 24 needs a tab 84 wide.
    const int hframe = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &opt, tabs);
    for (int i = 0; i < tabs->count(); ++i) {
        Need need = textNeed(tabs->fontMetrics(), withoutMnemonics(tabs->tabText(i)));
        need.width += hframe;
        out.check(tabs, tabs->tabText(i), need, tabs->tabRect(i).size());
    }
}

// A widget counts only when it belongs to this window rather than to a child top-level, would be
// visible whenever the window is, and has a non-empty size.
bool shown(const QWidget* w, const QWidget* window) {
    return w->window() == window && w->isVisibleTo(const_cast<QWidget*>(window)) &&
           w->width() > 0 && w->height() > 0;
}

} // namespace

std::vector<std::string> captionsCut(QWidget* window) {
    Collector out;
    // A font family other than the dialog font is reported as its own first line. The remaining
    // checks still run with whatever font was found.
    if (QFontInfo(QApplication::font()).family() != QLatin1String(platform::kDialogFamily))
        out.offenders.push_back(std::string("the windows' font \"") + platform::kDialogFamily +
                                "\" is not installed (Debian package fonts-wine)");
    checkTitle(out, window);
    // Each shown widget is checked by the first kind it matches, in this order: sub-window,
    // button, label, group box, tab bar. Widgets of any other kind are not checked.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!shown(w, window))
            continue;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            checkSubWindowTitle(out, sub);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            checkButton(out, button);
        else if (auto* label = qobject_cast<QLabel*>(w))
            checkLabel(out, label);
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            checkGroupBox(out, box);
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            checkTabs(out, tabs);
    }
    return out.offenders;
}

std::vector<QWidget*> pointerControls(QWidget* window) {
    std::vector<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Widgets of child top-level windows are left out, since a click on this window cannot
        // reach them.
        if (w->window() != window)
            continue;
        // The text line inside a combo or spin box is part of that control.
        if (qobject_cast<QLineEdit*>(w) && (qobject_cast<QComboBox*>(w->parentWidget()) ||
                                            qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
            continue;
        // Only these input kinds count as controls; labels, frames and plain containers are never
        // returned.
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractItemView*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            qobject_cast<QTextEdit*>(w) || qobject_cast<QTabBar*>(w) ||
            qobject_cast<QAbstractSlider*>(w))
            controls.push_back(w);
    }
    return controls;
}

std::vector<std::string> controlsOutOfReach(QWidget* window) {
    std::vector<std::string> offenders;
    for (QWidget* control : pointerControls(window)) {
        if (!shown(control, window) || !control->isEnabled())
            continue;
        // The centre is mapped into window coordinates. A centre outside the window is looked up
        // nowhere, so that control is reported as covered by "nothing of the window".
        const QPoint centre = control->mapTo(window, control->rect().center());
        QWidget* hit = window->rect().contains(centre) ? window->childAt(centre) : nullptr;
        // A control is reached when the widget at its centre is the control itself or one of its
        // own children, such as the text line inside a combo box.
        if (within(hit, control))
            continue;
        offenders.push_back((nameOf(control) + QStringLiteral(" is covered by ") +
                             (hit ? nameOf(hit) : QStringLiteral("nothing of the window")))
                                .toStdString());
    }
    return offenders;
}

namespace {

// Notes the first widget that a mouse press is delivered to.
class PressRecorder : public QObject {
public:
    QWidget* receiver = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Presses to objects that are not widgets are skipped. Only the first widget to get a
        // press is kept, so later deliveries of the same press do not replace it.
        if (event->type() == QEvent::MouseButtonPress && !receiver && watched->isWidgetType())
            receiver = static_cast<QWidget*>(watched);
        // Returning false lets every event through unchanged, so recording does not alter the
        // click.
        return false;
    }
};

} // namespace

QWidget* pointerClick(QWidget* control) {
    QWidget* window = control->window();
    const QPoint centre = control->mapTo(window, control->rect().center());
    QWidget* hit = window->childAt(centre);
    // With no child at the centre, the press goes to the window itself.
    if (!hit)
        hit = window;
    PressRecorder recorder;
    // Filtering on the application catches the press whichever widget receives it. The filter is
    // removed before returning because the recorder lives on this stack frame.
    qApp->installEventFilter(&recorder);
    // The click position is given in the hit widget's own coordinates, mapped back from the window
    // point.
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(window, centre));
    qApp->removeEventFilter(&recorder);
    return recorder.receiver;
}

bool within(const QWidget* widget, const QWidget* control) {
    // A null widget is never within a control.
    return widget && (widget == control || control->isAncestorOf(widget));
}

std::vector<std::string> ownerFaults(QWidget* window, const QWidget* owner) {
    std::vector<std::string> faults;
    const QString name = nameOf(window);
    if (!window->isWindow())
        faults.push_back((name + QStringLiteral(" is no window of its own")).toStdString());
    if (window->parentWidget() != owner)
        faults.push_back(
            (name + QStringLiteral(" has the parent ") +
             (window->parentWidget() ? nameOf(window->parentWidget()) : QStringLiteral("none")) +
             QStringLiteral(", not ") + nameOf(owner))
                .toStdString());
    const Qt::WindowType type = window->windowType();
    // Only dialog and tool windows pass; any other type is reported with its Qt::WindowType value
    // in hexadecimal.
    if (type != Qt::Dialog && type != Qt::Tool)
        faults.push_back((name + QStringLiteral(" is of window type 0x") +
                          QString::number(type, 16) +
                          QStringLiteral(", neither a dialog nor a tool window"))
                             .toStdString());
    // A window that is not visible is reported as not shown, in place of the native-window check.
    if (window->isVisible()) {
        const QWindow* handle = window->windowHandle();
        // A missing native window on either side is reported as the same fault as a transient
        // parent that is not the owner's.
        if (!handle || !owner->windowHandle() || handle->transientParent() != owner->windowHandle())
            faults.push_back(
                (name + QStringLiteral("'s native window does not belong to the owner's"))
                    .toStdString());
    } else {
        faults.push_back((name + QStringLiteral(" is not shown")).toStdString());
    }
    return faults;
}

// Puts each offender on its own line, indented two spaces and preceded by a line break, so the
// result can follow a failure message's first line. It is empty when there are no offenders.
std::string lines(const std::vector<std::string>& offenders) {
    std::string text;
    for (const std::string& line : offenders)
        text += "\n  " + line;
    return text;
}

} // namespace windowcheck
