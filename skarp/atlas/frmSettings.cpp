// The atlas settings window.
#include "skarp/atlas/frmSettings.h"

#include "platform/qt/DialogLook.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/WindowPlacement.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace skarp {

// Holds references to the variant and the program's settings, so both must outlive the dialog; it
// builds every control at a fixed position, connects the signals and only then runs Form_Load, so
// loading the values can already reach chkMerge_Click.
frmSettings::frmSettings(const AtlasVariant& variant, AtlasSettings& variables, QWidget* owner)
    : QDialog(owner, platform::ownedWindowFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                Qt::WindowCloseButtonHint |
                                                Qt::MSWindowsFixedSizeDialogHint)),
      m_variant(variant), m_variables(variables) {
    setObjectName(QString::fromLatin1(variant.settingsName));
    setWindowTitle(QString::fromUtf8(variant.settingsCaption));
    // Client area 4770 x 2790 twips; every position below is the twip position / 15.
    setFixedSize(318, 186);

    // Each group box is 309 by 69 at x 4; the check boxes and the text box are its children, so
    // their positions are relative to the box, not to the window.
    const auto frame = [this](const char* name, const char* caption, int top) {
        auto* f = new QGroupBox(QString::fromUtf8(caption), this);
        f->setObjectName(QString::fromLatin1(name));
        f->setGeometry(4, top, 309, 69);
        return f;
    };
    // A check box placed at x 12 inside the given group box; the width is passed in so the merge
    // box can leave room for the text box beside it.
    const auto check = [](QGroupBox* parent, const char* name, const char* caption, int top,
                          int width) {
        auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
        c->setObjectName(QString::fromLatin1(name));
        c->setGeometry(12, top, width, 19);
        return c;
    };
    m_fraUV = frame("fraUV", "UV Mapping", 4);
    m_chkFlipU = check(m_fraUV, "chkFlipU", "Flip U", 20, 290);
    m_chkFlipV = check(m_fraUV, "chkFlipV", "Flip V (required for Rhino models)", 40, 290);
    m_fraOther = frame("fraOther", "Optimized Model", 80);
    m_chkShade = check(m_fraOther, "chkShade", "Shade Model using a Distance Filter", 20, 290);
    // Only 166 wide, so it ends before the distance box that starts at x 180 on the same row.
    m_chkMerge = check(m_fraOther, "chkMerge", "Merge Vertices within (meters):", 40, 166);
    m_txtMergeDist = new QLineEdit(m_fraOther);
    m_txtMergeDist->setObjectName(QStringLiteral("txtMergeDist"));
    m_txtMergeDist->setGeometry(180, 38, 45, 19);
    m_txtMergeDist->setAccessibleName(QStringLiteral("Merge Vertices within (meters):"));
    // The dialog watches this box so that eventFilter can normalise its text whenever it loses the
    // focus.
    m_txtMergeDist->installEventFilter(this);

    m_cmdOK = new QPushButton(QStringLiteral("OK"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setGeometry(152, 156, 77, 25);
    m_cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdCancel->setGeometry(236, 156, 77, 25);
    // No button reacts to Enter; Esc presses Cancel (the dialog's own reject).
    for (QPushButton* b : {m_cmdOK, m_cmdCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    platform::growToCaptions(this);
    // The Tab cycle starts at OK, the control that Form_Load focuses.
    setTabOrder(m_cmdOK, m_cmdCancel);
    setTabOrder(m_cmdCancel, m_chkFlipU);
    setTabOrder(m_chkFlipU, m_chkFlipV);
    setTabOrder(m_chkFlipV, m_chkShade);
    setTabOrder(m_chkShade, m_chkMerge);
    setTabOrder(m_chkMerge, m_txtMergeDist);

    // toggled fires only when the state changes, which is why Form_Load also calls chkMerge_Click
    // directly.
    connect(m_chkMerge, &QCheckBox::toggled, this, &frmSettings::chkMerge_Click);
    connect(m_cmdOK, &QPushButton::clicked, this, &frmSettings::cmdOK_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    Form_Load();
}

bool frmSettings::showSettings(const AtlasVariant& variant, AtlasSettings& variables,
                               QWidget* owner) {
    // The window lives on the stack for the modal loop only; OK reaches accept() through
    // cmdOK_Click, while Cancel, Esc and the close box reject, which stores nothing.
    frmSettings window(variant, variables, owner);
    return window.exec() == QDialog::Accepted;
}

void frmSettings::Form_Load() {
    // Only the value 1 shows as checked; any other stored value shows unchecked, and OK then
    // writes 0 back.
    m_chkFlipU->setChecked(m_variables.FlipU == 1);
    m_chkFlipV->setChecked(m_variables.FlipV == 1);
    m_chkShade->setChecked(m_variables.Shade == 1);
    m_chkMerge->setChecked(m_variables.Merge == 1);
    m_txtMergeDist->setText(platform::toQt(mergeDistText(m_variables.MergeDist)));
    // Needed because setChecked above leaves an unchanged box silent, so the distance box's
    // enabled state would otherwise not follow the loaded Merge value.
    chkMerge_Click();
    m_cmdOK->setFocus(Qt::OtherFocusReason);
}

void frmSettings::chkMerge_Click() {
    m_txtMergeDist->setEnabled(m_chkMerge->isChecked());
}

void frmSettings::txtMergeDist_LostFocus() {
    m_txtMergeDist->setText(
        platform::toQt(normaliseMergeDist(platform::fromQt(m_txtMergeDist->text()))));
}

bool frmSettings::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_txtMergeDist && event->type() == QEvent::FocusOut)
        txtMergeDist_LostFocus();
    // The focus-out is still passed to the base handler, so the filter never swallows an event.
    return QDialog::eventFilter(watched, event);
}

void frmSettings::cmdOK_Click() {
    // The box has lost the focus before OK can be pressed, so its text is a number already;
    // normalising again keeps it so whatever way OK was reached.
    txtMergeDist_LostFocus();
    const std::string distance = platform::fromQt(m_txtMergeDist->text());
    // Works on a copy, so the program's variables change only after storeAtlasSettings has been
    // called with the new values and the normalised text.
    AtlasSettings values = m_variables;
    values.FlipU = m_chkFlipU->isChecked() ? 1 : 0;
    values.FlipV = m_chkFlipV->isChecked() ? 1 : 0;
    values.Shade = m_chkShade->isChecked() ? 1 : 0;
    values.Merge = m_chkMerge->isChecked() ? 1 : 0;
    values.MergeDist = mergeDistValue(distance);
    storeAtlasSettings(m_variant.programTitle, values, distance);
    m_variables = values;
    accept();
}

} // namespace skarp
