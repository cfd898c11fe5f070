// "ASCII Filter Settings".
#include "quorl/AsciiFilterSettingsDialog.h"

#include "platform/qt/DialogLook.h"
#include "quorl/dialog_units.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace quorl {

namespace {

// Lays out the filter's settings window and carries its values in and out. The constructor places
// one check box per table row, a digits-only accuracy box, and OK and Cancel buttons. SetValues
// and CheckedFlags map between the int flag bits and the boxes through the table's flag column, so
// row order and bit order differ. Run builds the dialog on the stack, seeds it, runs it modally
// and writes back only on OK.
struct Box {
    const char* id;
    const char* text;
    int flag;
    int top;
};

// In the order of the window, top to bottom.
constexpr Box kBoxes[5] = {{"1100", "Export vertexes", 1, 10},
                           {"1101", "Export texture placements", 4, 20},
                           {"1102", "Export textures", 2, 30},
                           {"1103", "Export texture order", 8, 40},
                           {"1105", "Export texture shading", 16, 50}};

} // namespace

AsciiFilterSettingsDialog::AsciiFilterSettingsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AsciiFilterSettingsDialog"));
    setWindowTitle(QStringLiteral("ASCII Filter Settings"));
    setFixedSize(dialogUnits(137, 114).size());
    auto* group = new QGroupBox(QStringLiteral("Export settings"), this);
    group->setGeometry(dialogUnits(1, 0, 134, 89));
    for (int i = 0; i < 5; ++i) {
        // Boxes are created in table order, so Qt's default tab order runs top to bottom with
        // them.
        m_boxes[i] = new QCheckBox(QString::fromLatin1(kBoxes[i].text), this);
        m_boxes[i]->setObjectName(QString::fromLatin1(kBoxes[i].id));
        m_boxes[i]->setGeometry(dialogUnits(10, kBoxes[i].top, 100, 10));
    }
    auto* label = new QLabel(QStringLiteral("Export accuracy:"), this);
    label->setGeometry(dialogUnits(10, 65, 60, 10));
    m_accuracy = new QLineEdit(this);
    m_accuracy->setObjectName(QStringLiteral("1104"));
    m_accuracy->setGeometry(dialogUnits(75, 65, 30, 12));
    m_accuracy->setAlignment(Qt::AlignRight);
    // The pattern admits only digits and also the empty text, so no sign or decimal point ever
    // reaches AccuracyText.
    m_accuracy->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    m_accuracy->setAccessibleName(QStringLiteral("Export accuracy:"));
    label->setBuddy(m_accuracy);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(dialogUnits(5, 93, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(dialogUnits(80, 93, 50, 14));
    // With Cancel never taking the default role, Enter in the accuracy box presses OK.
    cancel->setAutoDefault(false);
    platform::growToCaptions(this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void AsciiFilterSettingsDialog::SetValues(int flags, const std::string& accuracyText) {
    for (int i = 0; i < 5; ++i)
        m_boxes[i]->setChecked((flags & kBoxes[i].flag) != 0);
    m_accuracy->setText(QString::fromStdString(accuracyText));
}

int AsciiFilterSettingsDialog::CheckedFlags() const {
    int flags = 0;
    for (int i = 0; i < 5; ++i) {
        // For example, checking the first and third rows gives 1|2 = 3.
        if (m_boxes[i]->isChecked())
            flags |= kBoxes[i].flag;
    }
    return flags;
}

std::string AsciiFilterSettingsDialog::AccuracyText() const {
    return m_accuracy->text().toStdString();
}

bool AsciiFilterSettingsDialog::Run(int& flags, std::string& accuracyText, QWidget* owner) {
    // Owned by the window that asked: it opens centred on it and stays in front of it. That
    // window, not the active one: just after another dialog closed no window may be active.
    AsciiFilterSettingsDialog dialog(owner);
    dialog.SetValues(flags, accuracyText);
    // On Cancel or closing the window, both out-parameters keep the caller's values.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    flags = dialog.CheckedFlags();
    accuracyText = dialog.AccuracyText();
    return true;
}

} // namespace quorl
