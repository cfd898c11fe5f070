// shellshot: a picture of Pitchwright's main window with a project open, for the README.
//   shellshot OUT.png [MODEL.oif]
// Runs offscreen with a program folder of its own; message boxes get their first button.
#include "pitchwright/app/vorn.h"
#include "pitchwright/model/OIFFile.h"
#include "tests/platform/ScriptedPlatform.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: shellshot OUT.png [MODEL.oif]\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "shellshot: no temporary folder\n");
        return 1;
    }
    ::setenv("PITCHWRIGHT_HOME", home.path().toLocal8Bit().constData(), 1);
    platform::ScriptedPlatform ui;
    ui.lenient = true;
    platform::ScopedPlatform scope(ui);

    pitchwright::vorn window;
    window.resize(960, 680);
    window.createnew(0, "Project1");
    if (argc == 3) {
        window.project().oif = pitchwright::readOifFile(argv[2]);
        window.refreshPartsInterface(window.project().oif);
    }
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "shellshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
