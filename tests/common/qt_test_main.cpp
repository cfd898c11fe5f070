// main() of the window tests: a QApplication (offscreen) around GoogleTest.
#include "platform/qt/DialogLook.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string_view>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    // Listing the tests (CTest does it before a run) needs no window system, and its output
    // must hold nothing but the list.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--gtest_list_tests")) {
            ::testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    }
    // A test that asks for the X display runs again under a virtual X server of its own.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("xcb") &&
        !qEnvironmentVariableIsSet("PW_UNDER_XVFB")) {
        ::setenv("PW_UNDER_XVFB", "1", 1);
        std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
        args.insert(args.end(), argv, argv + argc);
        args.push_back(nullptr);
        ::execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return 1;
    }
    // Qt keeps the file dialogs' history, folder and column layout in QtProject.conf of the
    // user's configuration folder, and the programs keep their settings and registry there:
    // each run of a test program gets an empty one of its own, so no run reads the user's
    // files, writes into them, or depends on what an earlier or a parallel run left.
    QTemporaryDir config(QDir::tempPath() + QStringLiteral("/pwtest-config-XXXXXX"));
    if (!config.isValid()) {
        std::fprintf(stderr, "cannot make a configuration folder: %s\n",
                     qPrintable(config.errorString()));
        return 1;
    }
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()).constData(), 1);
    // Offscreen unless a test asks for a real display (the OpenGL views run under xvfb-run).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The windows are tested in the font the programs use.
    platform::useDialogLook();
    // Numbers in text are always written and read with "." whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
