// The new-project dialog.
#include "pitchwright/app/vornnewproj.h"

#include "pitchwright/app/ansiText.h"
#include "platform/Platform.h"
#include "platform/qt/WindowPlacement.h"
#include "stadium/ProjectCreation.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <string>
#include <vector>

namespace pitchwright {

// A linear search over six fixed entry indices. Any index not in the table returns false: entry 19
// is refused, entry 18 is accepted.
bool vornnewproj::refusedEntry(int entry) {
    static constexpr std::array<int, 6> kRefused{4, 19, 24, 25, 26, 27};
    for (const int refused : kRefused)
        if (entry == refused)
            return true;
    return false;
}

// The member initialisers create every child widget with the dialog as parent, so the dialog owns
// them. The callback is moved in and may be empty.
vornnewproj::vornnewproj(CreateNew createnew, QWidget* parent)
    : QDialog(parent, platform::ownedWindowFlags(Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                                 Qt::MSWindowsFixedSizeDialogHint)),
      m_createnew(std::move(createnew)), m_projectbox(new QLineEdit(this)),
      m_stadiumbased(new QComboBox(this)), m_okbut(new QPushButton(QStringLiteral("&Ok"), this)),
      m_cancelbut(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("vornnewproj"));
    setWindowTitle(QStringLiteral("Open existing project..."));
    setModal(true);

    auto* nameLabel = new QLabel(QStringLiteral("Project name:"), this);
    nameLabel->setObjectName(QStringLiteral("mylabel_0"));
    nameLabel->setBuddy(m_projectbox);
    auto* baseLabel = new QLabel(QStringLiteral("Based on:"), this);
    baseLabel->setObjectName(QStringLiteral("mylabel_1"));
    baseLabel->setBuddy(m_stadiumbased);
    m_projectbox->setObjectName(QStringLiteral("projectbox"));
    m_projectbox->setAccessibleName(QStringLiteral("Project name:"));
    m_stadiumbased->setObjectName(QStringLiteral("stadiumbased"));
    m_stadiumbased->setAccessibleName(QStringLiteral("Based on:"));
    m_stadiumbased->setEditable(false);
    m_okbut->setObjectName(QStringLiteral("okbut"));
    m_okbut->setDefault(true);
    m_cancelbut->setObjectName(QStringLiteral("cancelbut"));

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* fields = new QGridLayout;
    fields->addWidget(nameLabel, 0, 0);
    fields->addWidget(m_projectbox, 0, 1);
    fields->addWidget(baseLabel, 1, 0);
    fields->addWidget(m_stadiumbased, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okbut);
    buttons->addWidget(m_cancelbut);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(line);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Load: "Project1" and the first base entry.
    m_projectbox->setText(QStringLiteral("Project1"));
    // Positions in this combo box are the indices handed to the callback and checked by
    // refusedEntry, so the order of stadiumListTexts decides what each index means.
    for (const auto& entry : stadium::stadiumListTexts())
        m_stadiumbased->addItem(fromAnsi(entry));
    m_stadiumbased->setCurrentIndex(0);

    connect(m_okbut, &QPushButton::clicked, this, &vornnewproj::okbutClick);
    // Cancel and the close box unload the dialog and do nothing else.
    connect(m_cancelbut, &QPushButton::clicked, this, &QDialog::reject);

    // Centred with no reference window passed.
    platform::centreOn(this, nullptr);
}

void vornnewproj::okbutClick() {
    const int k = m_stadiumbased->currentIndex();
    // A refused base only shows the message. The dialog stays open with its fields as they were,
    // so the user can pick another entry and press OK again.
    if (refusedEntry(k)) {
        platform::current().messageBox(
            "Pitchwright",
            "This stadium cannot be chosen as base, as it is not supported by Brindle.   \r\n\r\n"
            "Please choose another one.",
            platform::Icon::Exclamation, platform::Buttons::Ok);
        return;
    }
    // The name is read and converted with toAnsi before the dialog hides.
    const std::string name = toAnsi(m_projectbox->text());
    // The dialog disappears first; its modal showing ends once the project exists.
    hide();
    // With no callback, OK only closes the dialog.
    if (m_createnew)
        m_createnew(k, name);
    // accept() runs only after the callback has returned. So the exec() in the caller, and with it
    // the dialog object, lasts through the whole project creation.
    accept();
}

} // namespace pitchwright
