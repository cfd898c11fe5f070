// Brindle's window: two rows of source and target with browse buttons, and a status line.
#include "standins/brindle/BrindleWindow.h"

#include "platform/Platform.h"
#include "platform/qt/QtPlatform.h"
#include "standins/brindle/BrindleCore.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brindle {

namespace {

// One path box with its "..." button, which asks for a file through the platform's dialogs.
QLineEdit* pathRow(QFormLayout* form, const QString& caption, const QString& name, bool save,
                   const char* filter) {
    // The box takes the given object name and its button that name plus "Browse", so both controls
    // can be found by name.
    auto* box = new QLineEdit;
    box->setObjectName(name);
    auto* browse = new QPushButton(QStringLiteral("..."));
    browse->setObjectName(name + QStringLiteral("Browse"));
    // The caption loses its last character and its ampersands: "OIF &target:" gives "Browse for
    // OIF target".
    browse->setAccessibleName(QStringLiteral("Browse for ") + caption.chopped(1).remove('&'));
    auto* row = new QHBoxLayout;
    row->addWidget(box, 1);
    row->addWidget(browse);
    auto* label = new QLabel(caption);
    // With the box as buddy, the caption's mnemonic letter (the one after "&") moves focus to the
    // box.
    label->setBuddy(box);
    form->addRow(label, row);
    // The box is the connection's context, so the handler is dropped with the box; the filter text
    // comes from string literals, which outlive the window.
    QObject::connect(browse, &QPushButton::clicked, box, [box, save, filter] {
        platform::FileRequest request;
        request.filters = platform::splitFilter(filter);
        // Targets ask with a save dialog and sources with an open dialog.
        request.title = save ? "Save As" : "Open";
        const auto answer =
            save ? platform::current().saveFile(request) : platform::current().openFile(request);
        // Only a chosen file changes the box; an empty answer leaves its text as it was.
        if (answer)
            box->setText(platform::toQt(answer->path.string()));
    });
    return box;
}

} // namespace

BrindleWindow::BrindleWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BrindleWindow"));
    setWindowTitle(QStringLiteral("Brindle"));
    // Each filter is caption and pattern pairs joined by bars, the form platform::splitFilter
    // takes.
    const char* oFilter = "Game model (*.o)|*.o|All files (*.*)|*.*";
    const char* oifFilter = "OIF file (*.oif)|*.oif|All files (*.*)|*.*";

    auto* toOif = new QGroupBox(QStringLiteral(".o to OIF"));
    auto* toOifForm = new QFormLayout(toOif);
    m_oSource =
        pathRow(toOifForm, QStringLiteral("&.o file:"), QStringLiteral("txtExpO"), false, oFilter);
    m_oifTarget = pathRow(toOifForm, QStringLiteral("OIF &target:"), QStringLiteral("txtExpOIF"),
                          true, oifFilter);
    auto* toOifButton = new QPushButton(QStringLiteral("&Convert to OIF"));
    toOifButton->setObjectName(QStringLiteral("cmdConvertToOIF"));
    toOifForm->addRow(toOifButton);

    auto* toO = new QGroupBox(QStringLiteral("OIF to .o"));
    auto* toOForm = new QFormLayout(toO);
    m_oifSource = pathRow(toOForm, QStringLiteral("O&IF file:"), QStringLiteral("txtImpOIF"), false,
                          oifFilter);
    m_oTarget =
        pathRow(toOForm, QStringLiteral(".o t&arget:"), QStringLiteral("txtImpO"), true, oFilter);
    auto* toOButton = new QPushButton(QStringLiteral("C&onvert to .o"));
    toOButton->setObjectName(QStringLiteral("cmdConvertToO"));
    toOForm->addRow(toOButton);

    m_status = new QLabel(QStringLiteral("Choose a source and a target."));
    m_status->setObjectName(QStringLiteral("txtExpProgress"));
    m_status->setWordWrap(true);
    // Selectable, so a failure reason can be copied.
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toOif);
    layout->addWidget(toO);
    layout->addWidget(m_status);
    // Each button runs its own direction; the boolean result of convert is dropped here.
    connect(toOifButton, &QPushButton::clicked, this, [this] { convert(true); });
    connect(toOButton, &QPushButton::clicked, this, [this] { convert(false); });
    // Width 520, height just what the layout needs.
    resize(520, sizeHint().height());
}

bool BrindleWindow::convert(bool toOif) {
    // Source and target both come from the group of the chosen direction.
    const auto source = platform::fromQt(toOif ? m_oSource->text() : m_oifSource->text());
    const auto target = platform::fromQt(toOif ? m_oifTarget->text() : m_oTarget->text());
    std::string why;
    // Either empty box stops the run before any file is touched, with a reason worded like the
    // converters' own.
    if (source.empty() || target.empty())
        why = "a source and a target are needed";
    else
        why = toOif ? convertOToOif(source, target) : convertOifToO(source, target);
    // A reason "x" shows as "Conversion failed: x".
    m_status->setText(why.empty() ? QStringLiteral("Conversion finished.")
                                  : QStringLiteral("Conversion failed: ") + platform::toQt(why));
    return why.empty();
}

} // namespace brindle
