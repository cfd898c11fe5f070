// Quorl's main dialog.
#include "quorl/QuorlDialog.h"

#include "platform/FileRequest.h"
#include "platform/Platform.h"
#include "platform/qt/DialogLook.h"
#include "platform/qt/QtPlatform.h"
#include "quorl/AsciiFilterSettingsDialog.h"
#include "quorl/QuorlCommands.h"
#include "quorl/SelectImagesDialog.h"
#include "quorl/dialog_units.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>

namespace quorl {

namespace {

// Chooses which widget the constructor builds for a ControlSpec. kAbout is the wrapping label on
// the last page, and kGroup is a frame that takes no pointer input.
enum Kind { kStatic, kEdit, kButton, kGroup, kCombo, kRadio, kAbout };

/// One control of the window: id, kind, text, rectangle in dialog units and the page it shows
/// on (-1 on pages 0 to 2, 0 to 3 on that page only).
struct ControlSpec {
    int id;
    Kind kind;
    const char* text;
    int left, top, width, height;
    int page;
};

// Marks a control shown on pages 0 to 2 (the Ravfile row). OnSelchangeTab hides it on page 3.
constexpr int kShared = -1;

// In the window's order, which is also the tab order; the first lies on top.
constexpr ControlSpec kControls[] = {
    {1000, kStatic, "Ravfile", 5, 22, 35, 10, kShared},
    {1020, kEdit, "Ravfile", 42, 20, 135, 12, kShared},
    {1035, kButton, "...", 179, 20, 13, 12, kShared},
    {1001, kStatic, "Textfile", 6, 39, 33, 10, 0},
    {1021, kEdit, "Textfile", 42, 36, 135, 12, 0},
    {1036, kButton, "...", 179, 36, 13, 12, 0},
    {1003, kGroup, "Input / Ouput format", 5, 55, 118, 46, 0},
    {1023, kCombo, "Input / Ouput format", 13, 65, 105, 78, 0},
    {1016, kButton, "Filter options", 13, 81, 55, 15, 0},
    {1050, kButton, "Import to rav", 137, 60, 55, 15, 0},
    {1051, kButton, "Export from rav", 137, 78, 55, 15, 0},
    {1024, kRadio, "Move (in ammount)", 13, 46, 73, 10, 1},
    {1025, kRadio, "Scale (in factor)", 93, 46, 73, 10, 1},
    {1028, kEdit, "X:", 23, 60, 29, 13, 1},
    {1026, kEdit, "Y:", 65, 60, 29, 13, 1},
    {1027, kEdit, "Z:", 107, 60, 29, 13, 1},
    {1052, kButton, "Execute", 141, 57, 45, 15, 1},
    {1005, kStatic, "X:", 13, 62, 9, 10, 1},
    {1007, kStatic, "Y:", 55, 62, 9, 10, 1},
    {1006, kStatic, "Z:", 97, 62, 9, 10, 1},
    {1004, kGroup, "Move / scale ravfile", 7, 36, 184, 40, 1},
    {1010, kGroup, "Q7 texture tools", 7, 76, 184, 40, 1},
    {1053, kButton, "Normalize", 12, 88, 39, 14, 1},
    {1054, kButton, "Shader", 57, 88, 50, 14, 1},
    {1009, kStatic, "darkest Shade in %", 90, 102, 62, 10, 1},
    {1030, kEdit, "darkest Shade in %", 157, 100, 30, 12, 1},
    {1002, kStatic, "Fshfile", 5, 39, 35, 10, 2},
    {1022, kEdit, "Fshfile", 42, 36, 135, 12, 2},
    {1037, kButton, "...", 179, 36, 13, 12, 2},
    {1055, kButton, "Import names to rav", 9, 62, 70, 15, 2},
    {1056, kButton, "Create TPL file", 84, 62, 55, 14, 2},
    {1011, kAbout, "", 5, 22, 185, 91, 3},
};

// The label beside each box, for keyboard users and screen readers.
constexpr std::pair<int, int> kBuddies[] = {{1000, 1020}, {1001, 1021}, {1002, 1022}, {1005, 1028},
                                            {1007, 1026}, {1006, 1027}, {1009, 1030}};

constexpr const char* kAboutText =
    "Quorl\nVersion 0.4\nby Pellworth\n\nQuorl is freeware. It comes without any warranty: use "
    "it at your own risk, and keep copies of the files you convert.\n\nConverts the RAV "
    "stadium files of VAVU 2001 to and from text, DesignWorkshop and Lightwave files, and "
    "lays FSH textures out on TPL pages.";

// Converts through the local 8-bit encoding, so paths typed or chosen in the window reach the file
// code as std::string. toQt below does the reverse for a chosen path.
std::string fromQt(const QString& text) {
    return text.toLocal8Bit().toStdString();
}
QString toQt(const std::string& text) {
    return QString::fromLocal8Bit(text.c_str());
}

} // namespace

// The drawing is in 16 logical units, so every size gives the same layout.
QPixmap quorlPicture(int size) {
    // A pitch with a white outline, halfway line and centre circle, drawn on a 16-unit grid so
    // that every size shows the same picture.
    QPixmap pixmap(size, size);
    pixmap.fill(QColor(0, 128, 0));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps 16 units onto size pixels. For example, size 32 gives factor 2, so the outline
    // rectangle spans pixels 3 to 29.
    painter.scale(size / 16.0, size / 16.0);
    painter.setPen(QPen(Qt::white, 1));
    // The half-unit offsets centre the one-unit pen on a unit cell: the line at 1.5 covers units 1
    // to 2 exactly.
    painter.drawRect(QRectF(1.5, 1.5, 13, 13));
    painter.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
    painter.drawEllipse(QPointF(8, 8), 3.2, 3.2);
    // Painting ends here, so the painter lets go of the pixmap before it is returned.
    painter.end();
    return pixmap;
}

QIcon quorlIcon() {
    QIcon icon;
    // Each size is drawn separately, so Qt picks the nearest one instead of scaling a single
    // picture.
    for (const int size : {16, 32, 48, 64, 128})
        icon.addPixmap(quorlPicture(size));
    return icon;
}

QuorlDialog::QuorlDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("QuorlDialog"));
    setWindowTitle(QStringLiteral("Quorl 0.4 (public beta 2)"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // 198 by 193 dialog units fixes the window to the page frame plus the log below it.
    setFixedSize(dialogUnits(198, 193).size());
    setWindowIcon(quorlIcon());

    // The tab bar and the page frame lie below every page control.
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    // Spans the page area (121 units high); the log starts at 123 beneath it.
    frame->setGeometry(dialogUnits(0, 0, 196, 121));
    m_tab = new QTabBar(this);
    m_tab->setObjectName(QStringLiteral("1015"));
    m_tab->setDrawBase(false);
    m_tab->setUsesScrollButtons(false);
    m_tab->setExpanding(false);
    m_tab->setAccessibleName(QStringLiteral("Pages"));
    m_logEdit = new QPlainTextEdit(this);
    m_logEdit->setObjectName(QStringLiteral("1017"));
    m_logEdit->setGeometry(dialogUnits(1, 123, 196, 69));
    m_logEdit->setReadOnly(true);
    m_logEdit->setAccessibleName(QStringLiteral("Log"));
    m_logEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_logEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tab bar and log are not in kControls. They are registered here so Control() finds them,
    // and OnSelchangeTab never hides them.
    m_controls[1015] = m_tab;
    m_controls[1017] = m_logEdit;

    // Makes the two radios exclusive. Each one is registered under its resource id.
    auto* radios = new QButtonGroup(this);
    // Created last first, so that the window's first control lies on top.
    for (auto it = std::rbegin(kControls); it != std::rend(kControls); ++it) {
        const ControlSpec& c = *it;
        // The table's texts are plain ASCII, so Latin-1 reads them unchanged.
        const QString text = QString::fromLatin1(c.text);
        QWidget* w = nullptr;
        switch (c.kind) {
        case kStatic:
            w = new QLabel(text, this);
            break;
        case kEdit: {
            auto* edit = new QLineEdit(this);
            edit->setAccessibleName(text);
            w = edit;
            break;
        }
        case kButton: {
            auto* button = new QPushButton(text, this);
            // Without auto-default, no button turns into a default that Enter would press. Enter
            // is handled in keyPressEvent instead.
            button->setAutoDefault(false);
            const int id = c.id;
            // Ids 1035 to 1037 are the three browse buttons. Their names are indexed by id - 1035,
            // so 1036 gives "Browse Textfile".
            if (id >= 1035 && id <= 1037) {
                static const char* const names[] = {"Browse Ravfile", "Browse Textfile",
                                                    "Browse Fshfile"};
                button->setAccessibleName(QString::fromLatin1(names[id - 1035]));
                connect(button, &QPushButton::clicked, this, [this, id] { OnBrowse(id); });
            } else if (id == 1016) {
                connect(button, &QPushButton::clicked, this, &QuorlDialog::OnFilterOptions);
            } else {
                // Every other button goes to OnCommandButton, which picks the command by id. For
                // example, 1050 runs ImportToRav.
                connect(button, &QPushButton::clicked, this, [this, id] { OnCommandButton(id); });
            }
            w = button;
            break;
        }
        case kGroup:
            w = new QGroupBox(text, this);
            // A frame only: it lies above the controls it encloses, which take the pointer.
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
            break;
        case kCombo:
            // The table's only combo box is kept in m_filterCombo for the handlers.
            m_filterCombo = new QComboBox(this);
            m_filterCombo->setAccessibleName(QStringLiteral("Filter"));
            w = m_filterCombo;
            break;
        case kRadio: {
            auto* radio = new QRadioButton(text, this);
            radios->addButton(radio, c.id);
            const int id = c.id;
            connect(radio, &QRadioButton::clicked, this, [this, id] { OnMoveScaleRadio(id); });
            w = radio;
            break;
        }
        case kAbout: {
            auto* about = new QLabel(QString::fromLatin1(kAboutText), this);
            about->setWordWrap(true);
            about->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            w = about;
            break;
        }
        }
        // The id becomes the object name, so a control can be found by its resource number.
        w->setObjectName(QString::number(c.id));
        w->setGeometry(dialogUnits(c.left, c.top, c.width, c.height));
        if (c.kind == kCombo)
            w->resize(w->width(), w->sizeHint().height());
        // Control() looks widgets up here by id; every later lookup relies on this map.
        m_controls[c.id] = w;
    }
    // Runs after the loop because Control() must find both the label and its box.
    for (const auto& [label, edit] : kBuddies)
        static_cast<QLabel*>(Control(label))->setBuddy(Control(edit));
    platform::growToCaptions(this);
    // Tab order follows the window's order.
    QWidget* previous = nullptr;
    // Skips controls that take no focus (labels, groups, the About text), so each link joins two
    // focusable widgets. For example, the chain runs 1020, then 1035, then 1021.
    for (const ControlSpec& c : kControls) {
        QWidget* w = Control(c.id);
        if (previous && w->focusPolicy() != Qt::NoFocus)
            setTabOrder(previous, w);
        if (w->focusPolicy() != Qt::NoFocus)
            previous = w;
    }
    // The log and then the tab bar end the chain after the last page control.
    setTabOrder(previous, m_logEdit);
    setTabOrder(m_logEdit, m_tab);

    // Initialisation, in the program's order.
    const OutputCallback log = [this](const char* text, int) { AppendLog(text); };
    // All components share one callback, so messages from reading, writing and tools land in the
    // same log. The error flag is dropped.
    m_rav.SetOutput(log);
    m_fsh.SetOutput(log);
    m_tools.SetOutput(log);
    // Image selection for the TPL layout opens SelectImagesDialog, modal over this window.
    m_tools.SetImagePicker(
        [this](ImageSelection& selection) { return SelectImagesDialog::Run(selection, this); });
    m_asciiFilter.SetSettingsDialog([this](int& flags, std::string& accuracyText) {
        return AsciiFilterSettingsDialog::Run(flags, accuracyText, this);
    });
    // The slot order is also the combo's order. Slot 3 stays null; the handlers check for that.
    m_filters[0] = &m_asciiFilter;
    m_filters[1] = &m_designWorkshopFilter;
    m_filters[2] = &m_lightwaveFilter;
    m_filterCount = 3;
    for (const char* tab : {"Import/Export", "RAV Tools", "FSH Tools", "About"})
        m_tab->addTab(QString::fromLatin1(tab));
    // The tab bar spans the 196-unit page width at its own preferred height.
    m_tab->setGeometry(0, 0, dialogUnits(196, 14).width(), m_tab->sizeHint().height());
    m_filterCombo->clear();
    for (int i = 0; i < m_filterCount; ++i) {
        // The item data holds the filter's slot, which OnFilterOptions, OnBrowse and
        // OnCommandButton read back.
        m_filterCombo->addItem(QString::fromLatin1(m_filters[i]->GetName()), i);
        m_filters[i]->SetOutput(log);
    }
    m_filterCombo->setCurrentIndex(0);
    // Checking the radio from code emits no clicked signal. The handler is therefore called
    // directly to preset the boxes to 0.
    static_cast<QRadioButton*>(Control(1024))->setChecked(true);
    OnMoveScaleRadio(1024);
    // Connected only after the tabs exist, then run once so only page 0's controls are visible at
    // start.
    connect(m_tab, &QTabBar::currentChanged, this, &QuorlDialog::OnSelchangeTab);
    OnSelchangeTab();
    // The components' announcements are dropped: the log starts with the welcome line.
    m_log.Clear();
    AppendLog("Welcome to Quorl 0.4 (second beta release)");
    // The Ravfile box, shared by pages 0 to 2, takes the first focus.
    Control(1020)->setFocus();
}

QuorlDialog::~QuorlDialog() = default;

// Returns nullptr for an id that was never created. Callers here cast and use the result directly,
// so they pass only ids from kControls, 1015 or 1017.
QWidget* QuorlDialog::Control(int id) const {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// Reads a QLineEdit. Every id passed here (1020 to 1022, 1026 to 1028, 1030) is an edit box in the
// table.
std::string QuorlDialog::Text(int id) const {
    return fromQt(static_cast<QLineEdit*>(Control(id))->text());
}

// Nothing is logged for a null text.
void QuorlDialog::AppendLog(const char* text) {
    if (!text)
        return;
    m_log.Append(text);
    // Messages name objects and textures as the files spell them (Windows-1252) beside paths.
    QString shown = platform::displayToQt(m_log.Text());
    // The log keeps CR LF. QPlainTextEdit would show the CR, so it is reduced to LF here.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The whole trimmed log replaces the display each time, so lines dropped by QuorlLog disappear
    // from view too.
    m_logEdit->setPlainText(shown);
    // Scrolls to the end so the newest line is always visible.
    m_logEdit->verticalScrollBar()->setValue(m_logEdit->verticalScrollBar()->maximum());
}

void QuorlDialog::OnSelchangeTab() {
    const int page = m_tab->currentIndex();
    for (const ControlSpec& c : kControls) {
        // Example: on page 3, shared controls are hidden and only 1011 (About) shows. With no
        // current tab (index -1), every table control is hidden.
        const bool shown = c.page == kShared ? page >= 0 && page <= 2 : c.page == page;
        Control(c.id)->setVisible(shown);
    }
}

void QuorlDialog::OnMoveScaleRadio(int id) {
    // Scale presets each box to 1 and move presets it to 0, so executing unchanged boxes leaves
    // every vertex where it is.
    const QString preset = id == 1025 ? QStringLiteral("1") : QStringLiteral("0");
    for (const int box : {1028, 1026, 1027})
        static_cast<QLineEdit*>(Control(box))->setText(preset);
}

void QuorlDialog::OnFilterOptions() {
    const int index = m_filterCombo->currentData().toInt();
    // Slot 3 is null, so the check skips it. Slots 0 to 2 run their filter's own options.
    if (index >= 0 && index < 4 && m_filters[index])
        m_filters[index]->Configure();
}

void QuorlDialog::OnBrowse(int id) {
    std::string title;
    std::string filter;
    int target = 0;
    // The clamp keeps the index inside the four slots. Slot 3 can still be null, hence the checks
    // below.
    ConversionFilter* selected = m_filters[std::clamp(m_filterCombo->currentData().toInt(), 0, 3)];
    switch (id) {
    case 1035:
        title = "Select a Vavu 2001 ravfile for input/output";
        filter = "EA RAV files (*.rav)|*.rav|";
        target = 1020;
        break;
    case 1036:
        title =
            FormatMessage("Select a %s file for input/output", selected ? selected->GetName() : "");
        filter = selected ? selected->GetFileMask() : "";
        target = 1021;
        break;
    case 1037:
        title = "Select a Vavu 2001 fshfile for input";
        filter = "EA FSH files (*.fsh)|*.fsh|";
        target = 1022;
        break;
    default:
        return;
    }
    // "All files" always follows the type's own mask in the same description|pattern form, and the
    // final "||" ends the list.
    filter += "All files|*.*||";
    platform::FileRequest request;
    request.title = title;
    request.filters = platform::splitFilter(filter);
    // The chooser takes names of files that do not exist yet, for an export.
    request.flags = 0;
    const auto answer = platform::current().openFile(request);
    // A cancelled chooser leaves the target box as it was.
    if (answer)
        static_cast<QLineEdit*>(Control(target))->setText(toQt(answer->path.string()));
}

void QuorlDialog::OnCommandButton(int id) {
    const auto* moveRadio = static_cast<QRadioButton*>(Control(1024));
    const auto* scaleRadio = static_cast<QRadioButton*>(Control(1025));
    // With neither radio checked the mode is 0, and MoveScaleRav then does nothing.
    const int mode = moveRadio->isChecked()    ? RavTools::kMove
                     : scaleRadio->isChecked() ? RavTools::kScale
                                               : 0;
    const int index = m_filterCombo->currentData().toInt();
    // An index outside 0 to 3, or the empty slot 3, leaves no filter. The import and export
    // buttons then do nothing and log nothing.
    ConversionFilter* filter = index >= 0 && index < 4 ? m_filters[index] : nullptr;
    // Every box is read up front; each command uses only the ones it needs.
    const std::string ravPath = Text(1020);
    const std::string textPath = Text(1021);
    const std::string fshPath = Text(1022);
    const std::string x = Text(1028);
    const std::string y = Text(1026);
    const std::string z = Text(1027);
    const std::string shade = Text(1030);
    const OutputCallback log = [this](const char* text, int) { AppendLog(text); };
    switch (id) {
    case 1050:
        if (filter)
            ImportToRav(m_rav, *filter, ravPath, textPath, log);
        break;
    case 1051:
        if (filter)
            ExportFromRav(m_rav, *filter, ravPath, textPath, log);
        break;
    case 1052:
        // Results are ignored here because each command and component reports its own messages
        // through the log callback.
        MoveScaleRav(m_rav, m_tools, ravPath, x, y, z, mode);
        break;
    case 1053:
        NormalizeRav(m_rav, m_tools, ravPath);
        break;
    case 1054:
        ShadeRav(m_rav, m_tools, ravPath, shade);
        break;
    case 1055:
        ImportFshNamesToRav(m_rav, m_fsh, m_tools, ravPath, fshPath);
        break;
    case 1056:
        CreateTplFromFsh(m_fsh, m_tools, fshPath);
        break;
    default:
        break;
    }
}

// Enter never reaches QDialog, whose handling would act on a default button. Other keys, Escape
// among them, go to QDialog.
void QuorlDialog::keyPressEvent(QKeyEvent* event) {
    // Enter never closes the window; on a focused button it presses that button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter on a focused non-button, such as an edit box, is swallowed without an effect.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace quorl
