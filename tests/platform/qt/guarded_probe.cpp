// A window program in miniature for the tests of the guarded application: memory runs out in
// an event handler ("handler") or while the program starts ("start"), or it starts on the window
// system its environment and arguments name, shows a window and says "started PLATFORM,
// DISPLAY=VALUE", then ", arguments ..." with the arguments after the first that Qt left
// ("window system"); with PW_PROBE_RUN_SECONDS set, it says so only after running its event loop
// that long, and with PW_PROBE_TELL=NAME it adds ", NAME=VALUE" of that variable. With
// PW_PROBE_TICK_FILE=FILE it makes that file before any window, and runs its event loop without
// end meanwhile, a timer waking it ten times a second, as a program waits on its first window.
// With PW_PROBE_ROUND_TRIPS=N it asks its X display N questions, each after the last one's answer,
// before its window, as a program whose start makes many requests over a slow link; with
// PW_PROBE_LOOK=FILE it looks at that file (stat) before its window, with PW_PROBE_OPEN=FILE
// it opens it for reading, and with PW_PROBE_OPEN_ON_THREAD=FILE a thread of its own opens it
// while the program's thread waits for that thread. With PW_PROBE_HIDE_PROC=1 it starts in a
// mount namespace of its own with an empty /proc, as some sandboxes have it (it says "cannot hide
// /proc" and ends with status 2 where it may not). With PW_PROBE_WAIT_AFTER_SHOW=SECONDS its
// thread sleeps that long once its window is asked for, before its event loop. With
// PW_PROBE_IDLE_REQUESTS=1 it adds ", idle requests N, idle timers M": the requests its X
// connection sent, and the timers that woke it (those of QTimer objects), while it ran its event
// loop a while more after the rest, nothing asked of it.
// Message boxes are echoed to standard output as TITLE|ICON|TEXT. With "user files" it says
// "made with HOME=VALUE XDG_CONFIG_HOME=VALUE", as the application object saw them while it was
// made, writes a setting as Pitchwright's importer does and closes a file dialog, which keeps its
// state, then says "config=FOLDER", "data=FOLDER" and "cache=FOLDER", where the window library
// puts them. With PW_PROBE_ACCOUNT_HOME=FOLDER that is the account's home folder.
#include "platform/Platform.h"
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/QtPlatform.h"
#include "platform/settings/ProgramFolder.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

class EchoPlatform final : public platform::SilentPlatform {
public:
    platform::Answer messageBox(std::string_view title, std::string_view text, platform::Icon icon,
                                platform::Buttons buttons) override {
        std::printf("%.*s|%s|%.*s\n", static_cast<int>(title.size()), title.data(),
                    platform::iconName(icon), static_cast<int>(text.size()), text.data());
        std::fflush(stdout);
        return SilentPlatform::messageBox(title, text, icon, buttons);
    }
};

// The user's folders as the application object sees them while it is made.
std::string g_seenWhileMade;

void noteUserFolders() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
        const char* value = std::getenv(name);
        g_seenWhileMade += std::string(g_seenWhileMade.empty() ? "" : " ") + name + "=" +
                           (value ? value : "(unset)");
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(noteUserFolders)

/// Hides /proc from this process with an empty file system over it, in a mount namespace of its
/// own; false where that may not be done.
bool hideProc() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

/// Counts the timers of QTimer objects that go off.
class TimerCount : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Timer && qobject_cast<QTimer*>(receiver))
            ++count;
        return false;
    }
};

/// What the program does while its event loop runs a second with nothing to do: ", idle
/// requests N, idle timers M".
std::string idle(xcb_connection_t* x) {
    TimerCount timers;
    QCoreApplication::instance()->installEventFilter(&timers);
    const unsigned before = xcb_get_input_focus(x).sequence;
    xcb_discard_reply(x, before);
    QTimer::singleShot(1000, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    const unsigned after = xcb_get_input_focus(x).sequence;
    xcb_discard_reply(x, after);
    QCoreApplication::instance()->removeEventFilter(&timers);
    return ", idle requests " + std::to_string(after - before - 1) + ", idle timers " +
           std::to_string(timers.count);
}

int main(int argc, char** argv) {
    const std::string where = argc > 1 ? argv[1] : "";
    if (std::getenv("PW_PROBE_HIDE_PROC") && !hideProc()) {
        std::puts("cannot hide /proc");
        return 2;
    }
    if (where != "window system")
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (std::getenv("PW_PROBE_ACCOUNT_HOME"))
        platform::lookUpAccountHomeThrough(
            []() -> std::optional<std::string> { return std::getenv("PW_PROBE_ACCOUNT_HOME"); });
    platform::GuardedApplication app(argc, argv);
    if (where == "window system") {
        if (const char* file = std::getenv("PW_PROBE_TICK_FILE")) {
            QTimer tick;
            tick.start(100);
            if (FILE* made = std::fopen(file, "w"))
                std::fclose(made);
            return QCoreApplication::exec();
        }
        auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
        if (const char* trips = std::getenv("PW_PROBE_ROUND_TRIPS"); trips && x11) {
            for (int i = std::atoi(trips); i > 0; --i)
                std::free(xcb_get_input_focus_reply(
                    x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
        }
        if (const char* file = std::getenv("PW_PROBE_LOOK")) {
            struct stat info {};
            (void)::stat(file, &info);
        }
        if (const char* file = std::getenv("PW_PROBE_OPEN")) {
            if (FILE* opened = std::fopen(file, "r"))
                std::fclose(opened);
        }
        if (const char* file = std::getenv("PW_PROBE_OPEN_ON_THREAD")) {
            std::thread([file] {
                if (FILE* opened = std::fopen(file, "r"))
                    std::fclose(opened);
            }).join();
        }
        // The first window is where Qt's X plugin first talks to the session bus.
        QWidget window;
        window.show();
        if (const char* seconds = std::getenv("PW_PROBE_WAIT_AFTER_SHOW")) {
            if (x11)
                xcb_flush(x11->connection());
            ::sleep(static_cast<unsigned>(std::atoi(seconds)));
        }
        if (const char* seconds = std::getenv("PW_PROBE_RUN_SECONDS")) {
            QTimer::singleShot(std::atoi(seconds) * 1000, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        const char* display = std::getenv("DISPLAY");
        std::string left;
        for (int i = 2; i < argc; ++i)
            left += std::string(left.empty() ? ", arguments " : " ") + argv[i];
        if (const char* name = std::getenv("PW_PROBE_TELL")) {
            const char* value = std::getenv(name);
            left += std::string(", ") + name + "=" + (value ? value : "");
        }
        if (std::getenv("PW_PROBE_IDLE_REQUESTS") && x11)
            left += idle(x11->connection());
        std::printf("started %s, DISPLAY=%s%s\n", qPrintable(QGuiApplication::platformName()),
                    display ? display : "", left.c_str());
        return 0;
    }
    if (where == "user files") {
        std::printf("made with %s\n", g_seenWhileMade.c_str());
        platform::QtPlatform settings;
        settings.settingSet("VORN Pitchwright", "Settings", "FlipU", "1");
        {
            QFileDialog dialog;
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.show();
        }
        for (const auto& [name, location] :
             {std::pair{"config", QStandardPaths::GenericConfigLocation},
              std::pair{"data", QStandardPaths::GenericDataLocation},
              std::pair{"cache", QStandardPaths::GenericCacheLocation}})
            std::printf("%s=%s\n", name, qPrintable(QStandardPaths::writableLocation(location)));
        return 0;
    }
    QCoreApplication::setApplicationName(QStringLiteral("Probe"));
    EchoPlatform ui;
    platform::ScopedPlatform scope(ui);
    return app.run([&] {
        if (where == "start")
            throw std::bad_alloc();
        QTimer::singleShot(0, [] { throw std::bad_alloc(); });
        // Not reached when the failure ends the loop.
        QTimer::singleShot(5000, [] { QCoreApplication::exit(0); });
        return QCoreApplication::exec();
    });
}
