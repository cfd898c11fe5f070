// Event delivery that turns an escaping exception into a message and a failure exit, and a start
// without a display into one line and status 1.
#include "platform/qt/GuardedApplication.h"

#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr const char* kOutOfMemory = "Out of memory";

/// The message on standard error first (it needs no memory of its own), then in a message box
/// through the installed platform, which may itself fail when memory is short.
void tell(const char* reason) {
    std::fprintf(stderr, "%s. The program ends.\n", reason);
    std::fflush(stderr);
    try {
        const std::string title = QCoreApplication::applicationName().toStdString();
        current().messageBox(title, std::string(reason) + ". The program ends.", Icon::Critical,
                             Buttons::Ok);
    } catch (...) {
    }
}

/// Qt's messages while the window system starts, held back: when it cannot start, Qt's own
/// lines (a plugin that "could not be loaded", advice to reinstall the program) would mislead,
/// and one line of ours takes their place; when it starts, they are passed on as they came.
struct StartWatch {
    struct Held {
        QtMsgType type;
        std::string file, function, category;
        int line;
        QString text;
    };
    std::string program;
    QtMessageHandler previous = nullptr;
    std::mutex lock;
    std::vector<Held> held;
};

StartWatch* g_start = nullptr;

void passOn(StartWatch& watch) {
    for (const auto& m : watch.held) {
        const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                         m.function.empty() ? nullptr : m.function.c_str(),
                                         m.category.empty() ? nullptr : m.category.c_str());
        watch.previous(m.type, context, m.text);
    }
    watch.held.clear();
}

void duringStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    StartWatch& watch = *g_start;
    const std::lock_guard<std::mutex> guard(watch.lock);
    // Qt ends the program (an abort and a core dump) when no window system plugin starts:
    // on X11 and Wayland, when there is no display or it refuses the connection.
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        const QByteArray display = qgetenv("DISPLAY");
        const std::string reason =
            display.isEmpty() ? std::string("DISPLAY is not set")
                              : "the display " + display.toStdString() + " refuses the connection";
        std::fprintf(stderr,
                     "%s: no display to open windows on (%s); start it from a desktop session, "
                     "or with ssh -X\n",
                     watch.program.c_str(), reason.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (type == QtFatalMsg) {
        passOn(watch);
        watch.previous(type, context, text);
        return;
    }
    watch.held.push_back({type, context.file ? context.file : "",
                          context.function ? context.function : "",
                          context.category ? context.category : "", context.line, text});
}

} // namespace

int& GuardedApplication::watchStart(int& argc, char** argv) {
    static StartWatch watch;
    watch.program = argc > 0 && argv[0] && *argv[0]
                        ? std::filesystem::path(argv[0]).filename().string()
                        : std::string("program");
    g_start = &watch;
    watch.previous = qInstallMessageHandler(duringStart);
    return argc;
}

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(watchStart(argc, argv), argv) {
    qInstallMessageHandler(g_start->previous);
    const std::lock_guard<std::mutex> guard(g_start->lock);
    passOn(*g_start);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        fail(kOutOfMemory);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    return false;
}

void GuardedApplication::fail(const char* reason) {
    // One report: the message box's own events come back through here.
    if (!m_failed) {
        m_failed = true;
        tell(reason);
    }
    QCoreApplication::exit(1);
}

int GuardedApplication::run(const std::function<int()>& body) {
    int status = 1;
    try {
        status = body();
    } catch (const std::bad_alloc&) {
        fail(kOutOfMemory);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    return m_failed ? 1 : status;
}

} // namespace platform
