// The about box.
#include "pitchwright/app/vornabout.h"

#include "pitchwright/model/dialogOps.h"
#include "platform/Platform.h"
#include "platform/qt/DialogLook.h"
#include "platform/qt/WindowPlacement.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pitchwright {

// Labels, line and buttons are all created with the dialog as parent, so the dialog owns and
// deletes them. The fixed-size constraint on the layout keeps the window at the size its contents
// ask for, and the window flags leave close as the only title-bar button.
vornabout::vornabout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("vornabout"));
    setWindowTitle(QStringLiteral("About ") + QStringLiteral("VORN Pitchwright"));
    setWindowFlags(platform::ownedWindowFlags(Qt::MSWindowsFixedSizeDialogHint |
                                              Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
    // Each label gets an object name so it can be looked up by name. The helper returns the new
    // label so that calls can go straight into addWidget.
    const auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    QLabel* title = label("lblTitle", "VORN Pitchwright (1.2)");
    // The title is bold at one and a half times the label's own point size, so a 9 pt default
    // becomes 13.5 pt.
    title->setFont(platform::derivedFont(title->font(), true, title->font().pointSizeF() * 1.5));
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line2"));
    line->setFrameShape(QFrame::HLine);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* sysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(label("Label1", "This product is developed by:"));
    layout->addWidget(label("lblDescription", "Tomas Verhaal - stadium editor"));
    layout->addWidget(label("Label2", "Ines Marrow - textures and previews"));
    layout->addWidget(label("Label3", "Piet Oldenkamp - models and tools"));
    layout->addWidget(line);
    layout->addWidget(label("Label5", "VAVU Ostrel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(sysInfo);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    platform::growToCaptions(this);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // StartSysInfo is static, so the lambda captures nothing. Passing the dialog as context object
    // ties the connection to the dialog's lifetime.
    connect(sysInfo, &QPushButton::clicked, this, [] { StartSysInfo(); });
}

// Falls back to the message box both when no start command is known and when starting it fails.
// The about box itself is left open either way.
void vornabout::StartSysInfo() {
    const auto start = dialogOps::systemInfoStart();
    if (start && menuOps::startProgram(*start, false))
        return;
    platform::current().messageBox("VORN Pitchwright",
                                   "System Information Is Unavailable At This Time",
                                   platform::Icon::None, platform::Buttons::Ok);
}

} // namespace pitchwright
