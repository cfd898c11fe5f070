// Event delivery that turns an escaping exception into a message and a failure exit, and a start
// without a window system into one line naming the cause and status 1; every step of the start
// that waits on something outside the program is bounded.
#include "platform/qt/GuardedApplication.h"

#include "platform/Platform.h"
#include "platform/qt/DisplayQuestions.h"
#include "platform/qt/StartWatch.h"
#include "platform/settings/ProgramFolder.h"
#include "platform/start/DisplayCheck.h"
#include "platform/start/DisplayWatch.h"
#include "platform/start/StartBound.h"
#include "platform/start/StartWindows.h"
#include "platform/start/ThreadWait.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QWindow>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <netdb.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

using namespace qtstart;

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

StartWatch* g_start = nullptr;

std::string noDisplayLine(const StartWatch& watch, const std::string& reason) {
    return oneLine(watch.program + ": no display to open windows on (" + reason +
                   "); start it from a desktop session, or with ssh -X");
}

/// The line of a start held on the file `file`.
std::string fileLine(const std::string& program, const std::string& file) {
    return oneLine(program + ": the file " + file + " does not answer");
}

/// The line of a start whose display, or other window system, stops answering.
std::string noAnswerLine(const StartWatch& watch, bool x) {
    if (x)
        return noDisplayLine(watch, "the display " + watch.display + " does not answer");
    return oneLine(watch.program + ": cannot open windows (the window system does not answer)");
}

/// Sends what is written to standard error to a file in memory until releaseStderr.
void keepStderr(StartWatch& watch) {
    std::fflush(stderr);
    const int kept = ::memfd_create("stderr", MFD_CLOEXEC);
    if (kept < 0)
        return;
    const int real = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (real < 0 || ::dup2(kept, STDERR_FILENO) < 0) {
        if (real >= 0)
            ::close(real);
        ::close(kept);
        return;
    }
    watch.realStderr = real;
    watch.kept = kept;
}

/// Puts standard error back, writing to it what was kept when `passKept`.
void releaseStderr(StartWatch& watch, bool passKept) {
    if (watch.realStderr < 0)
        return;
    std::fflush(stderr);
    ::dup2(watch.realStderr, STDERR_FILENO);
    ::close(watch.realStderr);
    watch.realStderr = -1;
    if (passKept && ::lseek(watch.kept, 0, SEEK_SET) == 0) {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(watch.kept, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const ssize_t written =
                    ::write(STDERR_FILENO, buffer + at, static_cast<std::size_t>(got - at));
                if (written <= 0)
                    break;
                at += written;
            }
        }
    }
    ::close(watch.kept);
    watch.kept = -1;
}

/// Ends a start that cannot go on with its one line, standard error put back first: what the X
/// library wrote meanwhile is the server's own words for the cause named.
[[noreturn]] void endStart(StartWatch& watch, const std::string& line) {
    releaseStderr(watch, false);
    std::fprintf(stderr, "%s\n", oneLine(line).c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void passOn(StartWatch& watch) {
    for (const auto& m : watch.held) {
        const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                         m.function.empty() ? nullptr : m.function.c_str(),
                                         m.category.empty() ? nullptr : m.category.c_str());
        watch.previous(m.type, context, m.text);
    }
    watch.held.clear();
}

/// Notes what a message of Qt's says about the plugins it tries and the display it met.
void notePluginTry(StartWatch& watch, const QString& text) {
    static const QRegularExpression notFound(
        QStringLiteral(R"re(Could not find the Qt platform plugin "([^"]*)")re"));
    static const QRegularExpression notStarted(
        QStringLiteral(R"re(Could not load the Qt platform plugin "([^"]*)")re"));
    static const QRegularExpression noConnection(
        QStringLiteral(R"re(^could not connect to display (.*)$)re"),
        QRegularExpression::DotMatchesEverythingOption);
    if (const auto match = notFound.match(text); match.hasMatch())
        watch.tries.push_back({match.captured(1).toStdString(), false});
    else if (const auto started = notStarted.match(text); started.hasMatch())
        watch.tries.push_back({started.captured(1).toStdString(), true});
    else if (const auto display = noConnection.match(text); display.hasMatch())
        watch.qtDisplay = display.captured(1).toStdString();
}

/// The last value of an option in the program's arguments, as "-name VALUE" or "--name VALUE";
/// null when none is given. Qt takes the options it knows this way; the names here only tell
/// the start's lines what the window system is about to use.
const char* lastOptionValue(int argc, char** argv, std::string_view name) {
    const char* value = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view arg = argv[i] ? argv[i] : "";
        if (arg.starts_with("--"))
            arg.remove_prefix(1);
        if (arg.size() > 1 && arg.substr(1) == name)
            value = argv[++i];
    }
    return value;
}

/// True when Qt may try its X plugin: no platform is asked for (by -platform or
/// QT_QPA_PLATFORM), or the list asked for ("name:options;name...") names it.
bool mayTryX(int argc, char** argv) {
    const char* asked = lastOptionValue(argc, argv, "platform");
    std::string_view list = asked                            ? asked
                            : std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM")
                                                             : "";
    if (list.empty())
        return true;
    while (!list.empty()) {
        const std::string_view entry = list.substr(0, list.find(';'));
        if (entry.substr(0, entry.find(':')) == "xcb")
            return true;
        list.remove_prefix(std::min(list.size(), entry.size() + 1));
    }
    return false;
}

void duringStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    StartWatch& watch = *g_start;
    const std::lock_guard<std::mutex> guard(watch.lock);
    // Qt ends the program (an abort and a core dump) when no window system plugin starts.
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        // Our own look at the display waits at most its own while, within the step's bound.
        enterStartStep(noDisplayLine(watch, "the display " + watch.display + " does not answer"),
                       kXAnswerWait + kStartStepBound / 10);
        endStart(watch, startFailure(watch, text));
    }
    // A thread that the system does not give (the user's process limit): Qt would wait for it
    // without end.
    static const QRegularExpression noThread(
        QStringLiteral(R"re(^QThread::start: Thread creation error \((.*)\)$)re"));
    if (const auto match = noThread.match(text); match.hasMatch())
        endStart(watch, watch.program + ": cannot open windows (a thread cannot be started: " +
                            match.captured(1).toStdString() + ")");
    if (type == QtFatalMsg) {
        releaseStderr(watch, true);
        passOn(watch);
        watch.previous(type, context, text);
        return;
    }
    const std::size_t tried = watch.tries.size();
    notePluginTry(watch, text);
    // Qt goes on to the next plugin asked for: should that one's display not answer, the line
    // names the plugins tried before it too.
    if (watch.tries.size() > tried && !watch.windowSystem)
        enterStartStepBoundingSilence(oneLine(startFailure(
            watch, {}, Cause{"the display " + watch.display + " does not answer", true})));
    watch.held.push_back({type, context.file ? context.file : "",
                          context.function ? context.function : "",
                          context.category ? context.category : "", context.line, text});
}

/// The X library opens the authorization file itself and reads it to its end, on the thread that
/// connects: a pipe there would hold it without end, a device for ever, and a file on a mount
/// whose server no longer answers holds it in the kernel, where no signal of the bound reaches.
/// The file is looked at first where a hang cannot hold the start; anything there but a regular
/// file that is read in time is told at once.
void checkAuthorityFile(StartWatch& watch) {
    watch.authorityFile = xAuthorityFile();
    if (watch.authorityFile.empty())
        return;
    const std::string file = "the authorization file " + watch.authorityFile.string();
    const std::string tooSlow =
        noDisplayLine(watch, file + " could not be read in time (check XAUTHORITY)");
    // Where the look is made in this process (none other to be had), the step's bound holds it.
    enterStartStep(tooSlow);
    switch (lookAtXAuthority(watch.authorityFile, kXAuthorityLookWait)) {
    case XAuthorityLook::Read:
        return;
    case XAuthorityLook::NotRegular:
        endStart(watch, noDisplayLine(watch, file + " is not a regular file (check XAUTHORITY)"));
    case XAuthorityLook::TooSlow:
        endStart(watch, tooSlow);
    }
}

/// The host of a display named with one is looked up by the X library while it connects; a
/// name service that does not answer is told as such, where the step's bound passes.
void lookUpDisplayHost(const StartWatch& watch) {
    const auto name = parseXDisplayName(watch.display);
    if (!name || name->host.empty() || name->host == "unix" || name->protocol == "unix")
        return;
    enterStartStep(noDisplayLine(watch, "the host " + name->host + " of the display " +
                                            watch.display + " cannot be found"));
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name->host.c_str(), nullptr, &hints, &found) == 0)
        ::freeaddrinfo(found);
}

/// Without an address, the D-Bus library takes the bus in XDG_RUNTIME_DIR, and without one there
/// it would start a bus of its own (for Qt's accessibility bridge), left running after the
/// program, and reaching no screen reader: none is started then. The library takes only a socket
/// of the user's own there (root with another user's XDG_RUNTIME_DIR meets that user's).
void startNoBus() {
    if (!environment("DBUS_SESSION_BUS_ADDRESS").empty())
        return;
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    struct stat info {};
    if (!runtime.empty() && ::stat((runtime + "/bus").c_str(), &info) == 0 &&
        S_ISSOCK(info.st_mode) && info.st_uid == ::getuid())
        return;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

/// Runs in the application object's making once the window system has started, before the
/// session manager is met: the display the X plugin took from the arguments becomes the one
/// the programs we start and the libraries see, and the session manager's step begins.
void afterWindowSystem() {
    if (!g_start)
        return;
    StartWatch& watch = *g_start;
    {
        const std::lock_guard<std::mutex> guard(watch.lock);
        watch.windowSystem = true;
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !watch.displayNames.empty()) {
        // Qt takes the options it reads out of the arguments: the last one taken counts.
        const char* taken = nullptr;
        for (const char* name : watch.displayNames) {
            if (std::find(watch.argv, watch.argv + *watch.argc, name) == watch.argv + *watch.argc)
                taken = name;
        }
        if (taken)
            ::setenv("DISPLAY", taken, 1);
    }
    const std::string manager = environment("SESSION_MANAGER");
    if (!manager.empty()) {
        const std::string silent =
            watch.program + ": the session manager at " + manager + " does not answer";
        enterStartStepOrStartAgain(oneLine(silent + "; starting without session management"),
                                   environmentWith("SESSION_MANAGER", nullptr), oneLine(silent));
    }
}

} // namespace

int& GuardedApplication::watchStart(int& argc, char** argv) {
    // Before the window library reads the user's folders from the environment: its settings
    // and file dialogs' state never go under the current folder.
    dropRelativeUserFolders();
    static StartWatch watch;
    watch.program = argc > 0 && argv[0] && *argv[0]
                        ? std::filesystem::path(argv[0]).filename().string()
                        : std::string("program");
    g_start = &watch;
    watch.argc = &argc;
    watch.argv = argv;
    armStartBound(argc, argv, [program = watch.program](const std::string& file) {
        return fileLine(program, file);
    });
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] &&
            (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0))
            watch.displayNames.push_back(argv[++i]);
    }
    const char* named = lastOptionValue(argc, argv, "display");
    watch.display = named ? named : environment("DISPLAY");
    const bool x = mayTryX(argc, argv);
    if (x) {
        checkAuthorityFile(watch);
        lookUpDisplayHost(watch);
    }
    // A display over a slow link answers each of the start's many requests late: the time
    // without an answer is bounded, not the whole start. Until the window system has started
    // the program waits on nothing else: its thread not woken tells.
    enterStartStepBoundingSilence(noAnswerLine(watch, x));
    startNoBus();
    keepStderr(watch);
    static const bool routine = [] {
        qAddPreRoutine(afterWindowSystem);
        return true;
    }();
    (void)routine;
    watch.previous = qInstallMessageHandler(duringStart);
    return argc;
}

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(watchStart(argc, argv), argv) {
    StartWatch& watch = *g_start;
    // Qt's X plugin talks to the session bus for its accessibility bridge when the first window
    // opens: it does so here, within the start's bound.
    const std::string bus = environment("DBUS_SESSION_BUS_ADDRESS");
    if (bus != "disabled:") {
        const std::string where = bus.empty() ? environment("XDG_RUNTIME_DIR") + "/bus" : bus;
        const std::string silent =
            watch.program + ": the session bus at " + where + " does not answer";
        enterStartStepOrStartAgain(oneLine(silent + "; starting without it (no screen reader)"),
                                   environmentWith("DBUS_SESSION_BUS_ADDRESS", "disabled:"),
                                   oneLine(silent));
    }
    (void)QAccessible::isActive();
    // The first window shows once the window system answers its mapping; a display that stops
    // answering before then would hold the start without end. On X the start is over once the
    // display has taken a window, drawn or not (it waits to be seen on a desktop that is not
    // shown, or started iconic), as the program's own connection tells, or the watch's questions
    // on a connection of its own; the display's answers on either tell its silence, also while
    // timers of the program's own wake it. Elsewhere, the start is over once a window is exposed.
    const bool x = QGuiApplication::platformName() == QLatin1String("xcb");
    m_program = watch.program;
    m_displayLine = noAnswerLine(watch, x);
    // The watch's own connection is made only now, beside the program's own: a server near its
    // limit of clients lets the program in first.
    if (const auto name = parseXDisplayName(watch.display); x && name) {
        m_display = std::make_shared<DisplayWatch>(*name, watch.authorityFile);
        m_elsewhereLine = oneLine(
            m_program + ": the start waits on something that does not answer (the display " +
            watch.display + " answers)");
    }
    // The questions on the program's own connection begin with a look-up of their own, which
    // waits on the display: its step is under way first.
    enterDisplayStep();
    if (m_display) {
        const std::string windowManager =
            oneLine(m_program + ": the window manager of the display " + watch.display +
                    " does not answer");
        m_questions = std::make_unique<DisplayQuestions>(
            m_display, [this] { endStart(); }, [windowManager] { passStartBound(windowManager); },
            kStartStepBound);
    }
    m_firstWindowShown = false;
    qInstallMessageHandler(watch.previous);
    g_start = nullptr;
    const std::lock_guard<std::mutex> guard(watch.lock);
    releaseStderr(watch, true);
    passOn(watch);
}

GuardedApplication::~GuardedApplication() {
    endStart();
}

void GuardedApplication::endStart() {
    m_firstWindowShown = true;
    endStartBound();
    if (m_questions)
        m_questions->stop();
}

void GuardedApplication::enterDisplayStep() {
    platform::enterDisplayStep(m_displayLine, m_elsewhereLine, m_display);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    if (!m_firstWindowShown) {
        const QEvent::Type type = event->type();
        const auto* window = type == QEvent::Expose || type == QEvent::Show || type == QEvent::Hide
                                 ? qobject_cast<const QWindow*>(receiver)
                                 : nullptr;
        if (window && type == QEvent::Expose && window->isExposed()) {
            endStart();
        } else if (window && m_display && window->isTopLevel() && window->handle()) {
            // The window is made by now, and asked to be mapped right after.
            const auto id = static_cast<std::uint32_t>(window->winId());
            if (type == QEvent::Show)
                m_display->windows().shown(id);
            else if (type == QEvent::Hide)
                m_display->windows().hidden(id);
        }
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        fail(kOutOfMemory);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    return false;
}

void GuardedApplication::runStartStep(const std::string& what,
                                      const std::filesystem::path& workFolder,
                                      const std::function<void()>& work) {
    if (m_firstWindowShown) {
        work();
        return;
    }
    std::error_code ec;
    const auto folder = workFolder.empty() ? workFolder : std::filesystem::absolute(workFolder, ec);
    // Bounded by the time the program's thread is not woken, as a thread held by a mount that no
    // longer answers is not: a long piece of work of its own (a large record read) is no hang. A
    // file held on in the folder is the folder's silence; one elsewhere is named, with the
    // folder's link that leads there (a temp/ linked into a mount).
    const std::string line = oneLine(m_program + ": " + what + " does not answer");
    struct Links {
        std::mutex lock;
        std::vector<FolderLink> links;
    };
    const auto links = std::make_shared<Links>();
    enterStartStepBoundingSilence(
        line, kStartStepBound, [program = m_program, folder, line, links](const std::string& file) {
            std::optional<FolderLink> link;
            {
                const std::lock_guard<std::mutex> guard(links->lock);
                if (!folder.empty())
                    link = linkTo(file, folder, links->links);
            }
            if (link) {
                const bool there = std::filesystem::path(file).lexically_normal() == link->target;
                return oneLine(program + ": the file " + file + " does not answer (the link " +
                               link->link.string() + " leads " +
                               (there ? "there" : "to " + link->target.string()) + ")");
            }
            if (!folder.empty() && onTheWay(file, folder))
                return line;
            return fileLine(program, file);
        });
    if (!folder.empty()) {
        auto found = linksIn(folder);
        const std::lock_guard<std::mutex> guard(links->lock);
        links->links = std::move(found);
    }
    work();
    enterDisplayStep();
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
