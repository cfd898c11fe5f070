// The new-project dialog.
#include "pitchwright/app/vornnewproj.h"

#include "pitchwright/app/ansiText.h"
#include "platform/Platform.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <array>
#include <string>
#include <vector>

namespace pitchwright {

namespace {

// The base list: entry 0 "None [No template]", then the game's 29 stadiums in table order.
std::vector<std::string> baseEntries() {
    static const int kArchives[] = {1,  3,  5,  8,  9,  12, 13, 15, 17, 20, 21, 23, 25, 28, 30,
                                    31, 33, 36, 39, 43, 45, 47, 49, 50, 52, 53, 55, 56, 58};
    std::vector<std::string> entries{"None [No template]"};
    for (std::size_t k = 0; k < std::size(kArchives); ++k)
        entries.push_back("Stadium " + std::to_string(k + 1) + " - stad" +
                          std::to_string(kArchives[k]) + ".big");
    return entries;
}

} // namespace

bool vornnewproj::refusedEntry(int entry) {
    static constexpr std::array<int, 6> kRefused{4, 19, 24, 25, 26, 27};
    for (const int refused : kRefused)
        if (entry == refused)
            return true;
    return false;
}

vornnewproj::vornnewproj(CreateNew createnew, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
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
    for (const auto& entry : baseEntries())
        m_stadiumbased->addItem(fromAnsi(entry));
    m_stadiumbased->setCurrentIndex(0);

    connect(m_okbut, &QPushButton::clicked, this, &vornnewproj::okbutClick);
    // Cancel and the close box unload the dialog and do nothing else.
    connect(m_cancelbut, &QPushButton::clicked, this, &QDialog::reject);

    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void vornnewproj::okbutClick() {
    const int k = m_stadiumbased->currentIndex();
    if (refusedEntry(k)) {
        platform::current().messageBox(
            "Pitchwright",
            "This stadium cannot be chosen as base, as it is not supported by Brindle.   \r\n\r\n"
            "Please choose another one.",
            platform::Icon::Exclamation, platform::Buttons::Ok);
        return;
    }
    const std::string name = toAnsi(m_projectbox->text());
    // The dialog disappears first; its modal showing ends once the project exists.
    hide();
    if (m_createnew)
        m_createnew(k, name);
    accept();
}

} // namespace pitchwright
