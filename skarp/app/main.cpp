// Skarp: the texture atlas tool. Opens the editor, runs the start-up and then the window's
// event loop.
#include "platform/qt/DialogLook.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/QtPlatform.h"
#include "platform/settings/ProgramFolder.h"
#include "skarp/app/frmMain.h"
#include "skarp/app/skarp_icons.h"

#include <clocale>

int main(int argc, char** argv) {
    platform::GuardedApplication app(argc, argv);
    platform::useDialogLook();
    QApplication::setApplicationName(QStringLiteral("Skarp"));
    QApplication::setWindowIcon(skarp::skarpIcon());
    platform::setProgramHomeVariable("SKARP_HOME");
    platform::setUserProgramFolderName("Skarp");
    // Numbers in text are always written and read with ".".
    std::setlocale(LC_NUMERIC, "C");
    platform::QtPlatform ui(QStringLiteral("Pitchwright"));
    platform::ScopedPlatform scope(ui);
    return app.run([&] {
        skarp::frmMain window;
        ui.setOwner(&window);
        window.show();
        if (!window.Main())
            return 0;
        return QApplication::exec();
    });
}
