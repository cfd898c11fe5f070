// The texture name dialog.
#include "pitchwright/app/texturename.h"

#include "pitchwright/app/ansiText.h"
#include "pitchwright/model/OIFEditorOps.h"
#include "pitchwright/model/dialogOps.h"
#include "platform/Platform.h"
#include "platform/qt/DialogLook.h"
#include "platform/settings/ProgramFolder.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pitchwright {

// The combo box is made in the member list, before the body runs, so the caption can take it as
// its buddy.
texturename::texturename(QWidget* parent) : QDialog(parent), m_texbox(new QComboBox(this)) {
    setObjectName(QStringLiteral("texturename"));
    setWindowTitle(QStringLiteral("Select texture name..."));
    auto* caption = new QLabel(QStringLiteral("Texture name:"), this);
    caption->setBuddy(m_texbox);
    m_texbox->setObjectName(QStringLiteral("texbox"));
    m_texbox->setEditable(true);
    // NoInsert means a name the user types is used only as the current text and is never added to
    // the list of tags.
    m_texbox->setInsertPolicy(QComboBox::NoInsert);
    for (const auto& tag : OIFEditorOps::editorTags())
        m_texbox->addItem(QString::fromStdString(tag));
    // Set after the tags are added, so the box shows "tp00" whatever the first tag is.
    m_texbox->setEditText(QStringLiteral("tp00"));
    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("okbut"));
    // As the default button, "&Ok" is pressed by Enter, including while typing in the combo box.
    ok->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(caption);
    row->addWidget(m_texbox, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    platform::growToCaptions(this);
    connect(ok, &QPushButton::clicked, this, [this] { okbut_Click(); });
}

void texturename::okbut_Click() {
    // The typed or chosen name is converted with toAnsi and passed, together with the program
    // folder and fromfile, to copyPreviewTexture, which reports success as an empty string.
    const std::string name = toAnsi(m_texbox->currentText());
    const std::string error =
        dialogOps::copyPreviewTexture(platform::programFolder(), fromfile, name);
    if (error.empty()) {
        accept();
        return;
    }
    platform::current().messageBox("Pitchwright", error, platform::Icon::Exclamation,
                                   platform::Buttons::Ok);
    // A missing name or one naming another folder can be corrected; a failed copy ends here.
    if (error != dialogOps::kEnterName && error != dialogOps::kBadName)
        reject();
}

} // namespace pitchwright
