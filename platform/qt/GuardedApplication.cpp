// Event delivery that turns an escaping exception into a message and a failure exit, and a start
// without a window system into one line naming the cause and status 1.
#include "platform/qt/GuardedApplication.h"

#include "platform/DisplayCheck.h"
#include "platform/Platform.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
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

/// A window system plugin Qt tried while starting, as its messages tell.
struct PluginTry {
    std::string name;
    bool found; // false: no plugin of that name; true: found, but it did not start
};

/// Qt's messages while the window system starts, held back: when it cannot start, Qt's own
/// lines (a plugin that "could not be loaded", advice to reinstall the program) would mislead,
/// and one line of ours, naming the cause they and our own checks show, takes their place;
/// when it starts, they are passed on as they came. Where our own look at the X display finds
/// that its server turns this user away, the X library would write the server's words to
/// standard error itself ("Invalid MIT-MAGIC-COOKIE-1 key"): standard error is then kept
/// aside while Qt starts, and passed on likewise. Where it finds that the server does not
/// answer, the X plugin's connection would wait for it without end: DISPLAY is then hidden
/// while Qt starts, so that the plugin fails at once, and put back should another plugin start.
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
    std::vector<PluginTry> tries;
    std::string display;                 // DISPLAY as the program was started with it
    bool displayHidden = false;          // DISPLAY is unset while Qt starts
    bool xConnectFailed = false;         // the X plugin said it could not connect to the display
    std::optional<XDisplayCheck> xCheck; // our own look at DISPLAY, made before Qt's
    int realStderr = -1;                 // standard error while what is written to it is kept aside
    int kept = -1;                       // where it is kept meanwhile
};

StartWatch* g_start = nullptr;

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

void passOn(StartWatch& watch) {
    for (const auto& m : watch.held) {
        const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                         m.function.empty() ? nullptr : m.function.c_str(),
                                         m.category.empty() ? nullptr : m.category.c_str());
        watch.previous(m.type, context, m.text);
    }
    watch.held.clear();
}

/// Notes what a message of Qt's says about the plugins it tries.
void notePluginTry(StartWatch& watch, const QString& text) {
    static const QRegularExpression notFound(
        QStringLiteral(R"re(Could not find the Qt platform plugin "([^"]*)")re"));
    static const QRegularExpression notStarted(
        QStringLiteral(R"re(Could not load the Qt platform plugin "([^"]*)")re"));
    if (const auto match = notFound.match(text); match.hasMatch())
        watch.tries.push_back({match.captured(1).toStdString(), false});
    else if (const auto started = notStarted.match(text); started.hasMatch())
        watch.tries.push_back({started.captured(1).toStdString(), true});
    else if (text.contains(QLatin1String("could not connect to display"), Qt::CaseInsensitive))
        watch.xConnectFailed = true;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

/// True when Qt may try its X plugin: no platform is asked for (by -platform or
/// QT_QPA_PLATFORM), or the list asked for names it.
bool mayTryX(int argc, char** argv) {
    std::string asked = environment("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] && argv[i + 1] &&
            (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0))
            asked = argv[i + 1];
    }
    if (asked.empty())
        return true;
    // "name:options;name:options..."
    std::string_view list = asked;
    while (!list.empty()) {
        const std::string_view entry = list.substr(0, list.find(';'));
        if (entry.substr(0, entry.find(':')) == "xcb")
            return true;
        list.remove_prefix(std::min(list.size(), entry.size() + 1));
    }
    return false;
}

struct Cause {
    std::string text;
    bool display; // the display is at fault, not the plugin
};

Cause pluginCause(const PluginTry& plugin) {
    if (!plugin.found)
        return {"there is no platform plugin \"" + plugin.name + "\"", false};
    return {"the platform plugin \"" + plugin.name + "\" cannot be loaded", false};
}

/// The display name without the screen number it ends with, if any (":0.5" gives ":0").
std::string withoutScreen(const std::string& display, const XDisplayName& name) {
    const auto dot = display.rfind('.');
    if (dot == std::string::npos)
        return display;
    const auto shorter = parseXDisplayName(std::string_view(display).substr(0, dot));
    if (!shorter || shorter->protocol != name.protocol || shorter->host != name.host ||
        shorter->display != name.display || shorter->socketPath != name.socketPath)
        return display;
    return display.substr(0, dot);
}

/// Why the X plugin did not start when the display is at fault, by how the display's server
/// answers this user; nothing when it lets the user in.
std::optional<std::string> xDisplayCause(const StartWatch& watch, const std::string& display,
                                         const XDisplayName& name) {
    const XDisplayCheck check =
        watch.xCheck ? *watch.xCheck : checkXDisplay(name, xAuthorityFile());
    switch (check.answer) {
    case XAnswer::Nothing:
        return "the display " + display + " refuses the connection";
    case XAnswer::RefusesAuthorization:
        return "the display " + display + " refuses this user's authorization (check XAUTHORITY)";
    case XAnswer::Closes:
        return "the display " + display + " closed the connection" +
               (check.reason.empty() ? "" : ", saying \"" + check.reason + "\"");
    case XAnswer::NoScreen:
        return "the display " + withoutScreen(display, name) + " has no screen " +
               std::to_string(name.screen);
    case XAnswer::Silent:
        return "the display " + display + " does not answer";
    case XAnswer::Admits:
    case XAnswer::Unknown:
        break;
    }
    // The plugin says the server turned it away though it let us in (or we could not tell).
    if (watch.xConnectFailed)
        return "the display " + display + " refuses the connection";
    return std::nullopt;
}

/// Why one plugin did not start: for the X and Wayland plugins, the display when our own
/// look at it finds the fault there.
Cause causeOf(const PluginTry& plugin, const StartWatch& watch) {
    if (plugin.name.starts_with("wayland")) {
        // Wayland's plugins fall back to this name, as its own library does.
        const std::string display = environment("WAYLAND_DISPLAY");
        if (!waylandServerAnswers(display.empty() ? "wayland-0" : display,
                                  environment("XDG_RUNTIME_DIR")))
            return {display.empty() ? "WAYLAND_DISPLAY is not set"
                                    : "the Wayland display " + display + " does not answer",
                    true};
        return pluginCause(plugin);
    }
    if (plugin.name == "xcb" && plugin.found) {
        const std::string& display = watch.display;
        if (display.empty())
            return {"DISPLAY is not set", true};
        const auto name = parseXDisplayName(display);
        if (!name)
            return {"the display name \"" + display + "\" is not valid", true};
        if (auto cause = xDisplayCause(watch, display, *name))
            return {std::move(*cause), true};
    }
    return pluginCause(plugin);
}

/// The one line that ends a start without a window system: each plugin's cause, in the order
/// Qt tried them, and the plugins there are when a plugin is at fault.
std::string startFailure(const StartWatch& watch, const QString& fatal) {
    std::vector<PluginTry> tries = watch.tries;
    if (tries.empty())
        tries.push_back({"xcb", true});
    std::vector<Cause> causes;
    for (const auto& plugin : tries) {
        Cause cause = causeOf(plugin, watch);
        if (std::none_of(causes.begin(), causes.end(),
                         [&](const Cause& c) { return c.text == cause.text; }))
            causes.push_back(std::move(cause));
    }
    std::string reasons;
    bool display = false;
    bool plugin = false;
    for (std::size_t i = 0; i < causes.size(); ++i) {
        if (i > 0)
            reasons += i + 1 == causes.size() ? ", and " : ", ";
        reasons += causes[i].text;
        (causes[i].display ? display : plugin) = true;
    }
    std::string line = watch.program + ": ";
    if (!plugin) {
        line += "no display to open windows on (" + reasons + ")";
    } else {
        line += "cannot open windows (" + reasons + ")";
        static const QRegularExpression available(
            QStringLiteral(R"re(Available platform plugins are: ([^\n]*[^\s.]))re"));
        if (const auto match = available.match(fatal); match.hasMatch())
            line += "; available platform plugins: " + match.captured(1).toStdString();
    }
    if (display)
        line += "; start it from a desktop session, or with ssh -X";
    return line;
}

void duringStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    StartWatch& watch = *g_start;
    const std::lock_guard<std::mutex> guard(watch.lock);
    // Qt ends the program (an abort and a core dump) when no window system plugin starts.
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        std::string line = startFailure(watch, text);
        // The names come from the environment: the line stays one line whatever they hold.
        std::replace_if(
            line.begin(), line.end(),
            [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }, '?');
        // What the X library wrote meanwhile is the server's own words for the cause named.
        releaseStderr(watch, false);
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (type == QtFatalMsg) {
        releaseStderr(watch, true);
        passOn(watch);
        watch.previous(type, context, text);
        return;
    }
    notePluginTry(watch, text);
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
    watch.display = environment("DISPLAY");
    // One connection to the display, the way Qt's X plugin is about to connect: it tells the
    // cause should the plugin fail.
    if (mayTryX(argc, argv)) {
        if (const auto name = parseXDisplayName(watch.display)) {
            watch.xCheck = checkXDisplay(*name, xAuthorityFile());
            const XAnswer answer = watch.xCheck->answer;
            if (answer == XAnswer::RefusesAuthorization || answer == XAnswer::Closes ||
                answer == XAnswer::NoScreen)
                keepStderr(watch);
            // Without a display name the X plugin fails at once instead of waiting for a
            // server that said nothing in all our wait. The program has no other thread yet.
            if (answer == XAnswer::Silent && ::unsetenv("DISPLAY") == 0)
                watch.displayHidden = true;
        }
    }
    watch.previous = qInstallMessageHandler(duringStart);
    return argc;
}

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(watchStart(argc, argv), argv) {
    // Another plugin started: the programs this one starts get the display as it was given.
    if (g_start->displayHidden)
        ::setenv("DISPLAY", g_start->display.c_str(), 1);
    qInstallMessageHandler(g_start->previous);
    const std::lock_guard<std::mutex> guard(g_start->lock);
    releaseStderr(*g_start, true);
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
