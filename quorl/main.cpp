// Quorl: converts VAVU 2001 RAV stadium files and lays out FSH textures. Runs the main dialog
// until it closes.
#include "platform/qt/DialogLook.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/QtPlatform.h"
#include "quorl/QuorlDialog.h"

#include <clocale>

int main(int argc, char** argv) {
    platform::GuardedApplication app(argc, argv);
    platform::useDialogLook();
    QApplication::setApplicationName(QStringLiteral("Quorl"));
    QApplication::setApplicationVersion(QStringLiteral("0.4.1.21"));
    QApplication::setOrganizationName(QStringLiteral("Pellworth"));
    // Numbers in text are always written and read with ".".
    std::setlocale(LC_NUMERIC, "C");
    platform::QtPlatform ui(QStringLiteral("Quorl"));
    platform::ScopedPlatform scope(ui);
    return app.run([&] {
        quorl::QuorlDialog dialog;
        ui.setOwner(&dialog);
        dialog.exec();
        return 0;
    });
}
