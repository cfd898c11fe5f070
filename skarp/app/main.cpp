// Skarp: the texture atlas tool. Opens the editor, runs the start-up and then the window's
// event loop.
#include "platform/qt/DialogLook.h"
#include "platform/qt/QtPlatform.h"
#include "skarp/app/frmMain.h"
#include "skarp/app/skarp_icons.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::useDialogLook();
    QApplication::setApplicationName(QStringLiteral("Skarp"));
    QApplication::setWindowIcon(skarp::skarpIcon());
    // Numbers in text are always written and read with ".".
    std::setlocale(LC_NUMERIC, "C");
    platform::QtPlatform ui(QStringLiteral("Pitchwright"));
    platform::ScopedPlatform scope(ui);
    skarp::frmMain window;
    ui.setOwner(&window);
    window.show();
    if (!window.Main())
        return 0;
    return app.exec();
}
