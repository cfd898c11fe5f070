// Pitchwright: the start-up window, then the main window's event loop.
#include "pitchwright/app/CortonaViewer.h"
#include "pitchwright/app/stadiumsplash.h"
#include "pitchwright/app/vorn.h"
#include "platform/qt/DialogLook.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/QtPlatform.h"
#include "platform/settings/ProgramFolder.h"
#include "stadium/ProjectCreation.h"

#include <QGuiApplication>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    platform::GuardedApplication app(argc, argv);
    // A platform plugin can start without a screen (linuxfb without a frame buffer); Qt then
    // aborts at the first window. Say so in one line instead, as a start without a window
    // system is told.
    if (!QGuiApplication::primaryScreen()) {
        const std::string program = argc > 0 && argv[0] && *argv[0]
                                        ? std::filesystem::path(argv[0]).filename().string()
                                        : std::string("pitchwright");
        std::fprintf(stderr, "%s: cannot open windows (the platform plugin \"%s\" has no screen)\n",
                     program.c_str(), qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    platform::useDialogLook();
    // Numbers in text are written and read with "." whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("VORN Pitchwright"));
    // The program ends only through the quit question or the start-up's download answer.
    QApplication::setQuitOnLastWindowClosed(false);

    platform::QtPlatform ui;
    platform::ScopedPlatform scope(ui);
    // The program folder is a step of the start of its own: on a mount that no longer answers
    // it would hold the start, and the line names it, not the display.
    const auto folder = platform::programFolder();
    const std::string what = "the program folder" + (folder.empty() ? "" : " " + folder.string());
    app.runStartStep(what, folder, [] {
        // An installed copy keeps each user's settings and working files in a folder of the
        // user's own, made with the shipped settings on the first start.
        if (const auto why = platform::prepareProgramFolder(platform::executableFolder());
            !why.empty())
            std::fprintf(stderr, "Warning: %s\n", why.c_str());
        // Working files of new projects whose creation was killed before it finished; nothing
        // to ask about at start, and what cannot go stays for the next start.
        if (const auto stayed = stadium::sweepWorkingFolders(); !stayed.empty())
            std::fprintf(stderr, "Warning: %s\n", stayed.c_str());
    });

    return app.run([&] {
        std::unique_ptr<pitchwright::vorn> mainWindow;
        const auto endProgram = [](int code) { QCoreApplication::exit(code); };
        pitchwright::stadiumsplash splash(
            [&]() {
                if (!mainWindow) {
                    mainWindow = std::make_unique<pitchwright::vorn>();
                    mainWindow->setPreviewSystem(
                        std::make_unique<pitchwright::VornPreviews>(*mainWindow));
                    ui.setOwner(mainWindow.get());
                }
                return mainWindow.get();
            },
            endProgram);
        splash.show();
        return QApplication::exec();
    });
}
