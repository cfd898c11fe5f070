// The RAV Convertor dialog's paths and its call of the RhinoScript writer.
#include "pitchwright/app/rhinoravconv.h"

#include "pitchwright/app/boxText.h"
#include "pitchwright/app/twips.h"
#include "pitchwright/model/dialogOps.h"
#include "pitchwright/model/menuOps.h"
#include "platform/Platform.h"
#include "platform/qt/DocumentViewer.h"
#include "platform/qt/WindowPlacement.h"
#include "stadium/RhinoScript.h"
#include "stadium/mdlCommonDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pitchwright {

// Builds a fixed-size modal dialog of three path rows and a button bar, with "&Ok" off at first;
// from then on only checkboxes() decides whether "&Ok" can be pressed.
rhinoravconv::rhinoravconv(QWidget* parent)
    : QDialog(parent, platform::ownedWindowFlags(Qt::MSWindowsFixedSizeDialogHint |
                                                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint)) {
    setObjectName("rhinoravconv");
    setWindowTitle("Rhino Tools | RAV Convertor");
    setModal(true);
    // The size is given in twips and turned into pixels by twipsToPixels, and setFixedSize keeps
    // the user from resizing the dialog.
    setFixedSize(twipsToPixels(5040), twipsToPixels(2850));
    platform::centreOn(this, nullptr);

    auto* grid = new QGridLayout;
    // The boxes take their text only from their "..." buttons; the buttons carry the focus.
    const auto row = [&](int at, const char* caption, const char* boxName, const char* butName,
                         const char* accessible) {
        auto* label = new QLabel(caption, this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(boxName);
        edit->setEnabled(false);
        // The accessible name is the caption without its last character, the colon, so "Texture
        // Path:" becomes "Texture Path".
        edit->setAccessibleName(QString(caption).chopped(1));
        label->setBuddy(edit);
        auto* button = new QPushButton("...", this);
        button->setObjectName(butName);
        button->setAccessibleName(accessible);
        // With auto-default off here and on the bar's buttons, a "..." button does not become the
        // Enter key's target just because it has the focus.
        button->setAutoDefault(false);
        grid->addWidget(label, at * 2, 0, 1, 2);
        grid->addWidget(edit, at * 2 + 1, 0);
        grid->addWidget(button, at * 2 + 1, 1);
        // The box is kept as a member for reading its text later; the button is only needed by the
        // caller to connect its click, and the dialog owns both as their parent.
        return std::pair{edit, button};
    };
    QPushButton *ravbut, *texbut, *rhinobut;
    std::tie(m_ravbox, ravbut) =
        row(0, "RAV Exported Text:", "ravbox", "ravbut", "Browse RAV Exported Text");
    std::tie(m_texbox, texbut) = row(1, "Texture Path:", "texbox", "texbut", "Browse Texture Path");
    std::tie(m_rhinobox, rhinobut) =
        row(2, "Export Rhinoscript:", "rhinobox", "rhinobut", "Browse Export Rhinoscript");

    auto* helpbut = new QPushButton("&Help", this);
    helpbut->setObjectName("helpbut");
    m_okbut = new QPushButton("&Ok", this);
    m_okbut->setObjectName("okbut");
    // Starts disabled because all three boxes start empty; checkboxes() turns it on.
    m_okbut->setEnabled(false);
    auto* cancelbut = new QPushButton("Cancel", this);
    cancelbut->setObjectName("cancelbut");
    for (QPushButton* b : {helpbut, m_okbut, cancelbut})
        b->setAutoDefault(false);
    auto* bar = new QHBoxLayout;
    bar->addWidget(helpbut);
    bar->addStretch();
    bar->addWidget(m_okbut);
    bar->addWidget(cancelbut);
    // The stretch between the grid and the bar keeps the buttons at the bottom of the fixed-size
    // dialog.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(bar);

    connect(ravbut, &QPushButton::clicked, this, &rhinoravconv::ravbutClicked);
    connect(texbut, &QPushButton::clicked, this, &rhinoravconv::texbutClicked);
    connect(rhinobut, &QPushButton::clicked, this, &rhinoravconv::rhinobutClicked);
    connect(m_okbut, &QPushButton::clicked, this, &rhinoravconv::okbutClicked);
    connect(cancelbut, &QPushButton::clicked, this, &QDialog::reject);
    // Help opens the ravconvertor.html topic and leaves the dialog as it is.
    connect(helpbut, &QPushButton::clicked, this,
            [this] { platform::showDocument(this, menuOps::helpTopicView("ravconvertor.html")); });
}

// Enables "&Ok" only when none of the three boxes is empty; it is run after every browse, whatever
// the user answered, so the button always matches the boxes.
void rhinoravconv::checkboxes() {
    m_okbut->setEnabled(!m_ravbox->text().isEmpty() && !m_texbox->text().isEmpty() &&
                        !m_rhinobox->text().isEmpty());
}

// Asks for an existing .txt file, starting in the user files folder; if the user cancels, the box
// keeps the path it had.
void rhinoravconv::ravbutClicked() {
    stadium::mdlCommonDialog::OpenArgs args;
    args.title = "Export RAV Text file...";
    args.filter = "RAV Exported Text (*.txt)|*.txt";
    args.defaultExtension = "txt";
    args.initialFolder = dialogOps::userFilesFolder().string();
    args.fileMustExist = true;
    args.hideReadOnly = true;
    if (stadium::mdlCommonDialog::ShowOpen(args))
        showInBox(m_ravbox, QString::fromStdString(args.fileName));
    // Runs whether or not a file was chosen, so a cancelled browse leaves "&Ok" as the boxes
    // allow.
    checkboxes();
}

void rhinoravconv::texbutClicked() {
    // An empty answer means no folder was chosen, and the box keeps its text.
    std::string folder = stadium::mdlCommonDialog::BrowseForFolder(-1, "Select texture path...");
    if (!folder.empty()) {
        // The folder is shown with a trailing '/': "/data/tex" becomes "/data/tex/", while
        // "/data/tex/" stays as it is.
        if (folder.back() != '/')
            folder += '/';
        showInBox(m_texbox, QString::fromStdString(folder));
    }
    checkboxes();
}

// A save dialog, so the file need not exist yet; overwritePrompt asks before an existing file is
// chosen.
void rhinoravconv::rhinobutClicked() {
    stadium::mdlCommonDialog::SaveArgs args;
    args.title = "Save RhinoScipt...";
    args.filter = "RhinoScript (*.txt)|*.txt";
    args.defaultExtension = "txt";
    args.initialFolder = dialogOps::userFilesFolder().string();
    args.overwritePrompt = true;
    if (stadium::mdlCommonDialog::ShowSave(args))
        showInBox(m_rhinobox, QString::fromStdString(args.fileName));
    checkboxes();
}

void rhinoravconv::okbutClicked() {
    // All three paths are checked again here; if any is empty, a message is shown and the dialog
    // stays open.
    if (m_ravbox->text().isEmpty() || m_texbox->text().isEmpty() || m_rhinobox->text().isEmpty()) {
        platform::current().messageBox("VORN Pitchwright",
                                       "Please choose the RAV Text file to import, the textures "
                                       "path and the RhinoScript output file name.   ",
                                       platform::Icon::None, platform::Buttons::Ok);
        return;
    }
    // A refused input keeps the dialog open so another file can be chosen.
    // Paths are the file system's UTF-8 bytes, not the code page of names in files.
    if (stadium::RhinoScript::makescript(m_ravbox->text().toStdString(),
                                         m_rhinobox->text().toStdString(),
                                         m_texbox->text().toStdString()))
        accept();
}

} // namespace pitchwright
