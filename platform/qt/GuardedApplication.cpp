// Event delivery that turns an escaping exception into a message and a failure exit, and a start
// without a window system into one line naming the cause and status 1.
#include "platform/qt/GuardedApplication.h"

#include "platform/start/DisplayCheck.h"
#include "platform/Platform.h"

#include <QRegularExpression>
#include <algorithm>
#include <cctype>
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
/// answer, the X plugin's connection would wait for it without end; where the host's name is
/// not found, the plugin would look it up again for as long as the name service takes. The
/// display's name is then hidden while Qt starts (DISPLAY unset, or the name after -display
/// replaced by one that names no display), so that the plugin fails at once, and put back should
/// another plugin start.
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
    std::string display;                 // the X display as the program was started with it
    bool displayArgument = false;        // named after -display, not by DISPLAY
    bool displayHidden = false;          // DISPLAY is unset while Qt starts
    char* hiddenArgument = nullptr;      // the name after -display, replaced while Qt starts
    bool xConnectFailed = false;         // the X plugin said it could not connect to the display
    std::optional<XDisplayCheck> xCheck; // our own look at the display, made before Qt's
    std::string sessionManager;          // SESSION_MANAGER, unset while Qt starts when not empty
    int realStderr = -1;                 // standard error while what is written to it is kept aside
    int kept = -1;                       // where it is kept meanwhile
};

StartWatch* g_start = nullptr;
// What stands after -display while the display's name is hidden from Qt: a name without a
// display number, which the X library refuses at once (an empty one would send it to DISPLAY).
char g_noName[] = ":";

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

/// What Qt reads from the program's arguments before a window system plugin starts, read as Qt
/// 6 reads them. QGuiApplication first takes the options it knows with their values (a "--"
/// spelling too), among them "-platform LIST", and "-geometry", "-title" and "-icon" when the
/// plugin list asked for so far starts with the X plugin; the X plugin then takes "-display
/// NAME" or "--display NAME" from what is left (and "-name" and "-visual" with their values),
/// the last one counting. Qt knows no "-display=NAME", nor an option's name cut short.
struct QtArguments {
    std::string platform; // the plugin list asked for: -platform, else QT_QPA_PLATFORM
    int display = -1;     // where in argv the X display's name is; -1: none given
};

QtArguments qtArguments(int argc, char** argv) {
    QtArguments read;
    read.platform = environment("QT_QPA_PLATFORM");
    const bool waylandSession =
        std::getenv("WAYLAND_DISPLAY") || environment("XDG_SESSION_TYPE") == "wayland";
    const auto option = [](const char* arg) {
        std::string_view name = arg;
        return name.starts_with("--") ? name.substr(1) : name;
    };
    std::vector<int> left;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i])
            continue;
        if (argv[i][0] != '-') {
            left.push_back(i);
            continue;
        }
        // Qt's own default is its X plugin, after the Wayland one in a Wayland session.
        const bool xFirst =
            read.platform.empty() ? !waylandSession : read.platform.starts_with("xcb");
        const std::string_view name = option(argv[i]);
        if (name == "-platform") {
            if (++i < argc)
                read.platform = argv[i];
        } else if (name == "-platformpluginpath" || name == "-platformtheme" ||
                   name == "-qwindowgeometry" || name == "-qwindowtitle" ||
                   name == "-qwindowicon" ||
                   (xFirst && (name == "-geometry" || name == "-title" || name == "-icon"))) {
            ++i;
        } else {
            left.push_back(i);
        }
    }
    for (std::size_t k = 0; k + 1 < left.size(); ++k) {
        const std::string_view name = option(argv[left[k]]);
        if (name == "-display")
            read.display = left[k + 1];
        if (name == "-display" || name == "-name" || name == "-visual")
            ++k;
    }
    return read;
}

/// True when Qt may try its X plugin: no platform is asked for (by -platform or
/// QT_QPA_PLATFORM), or the list asked for names it.
bool mayTryX(const QtArguments& arguments) {
    if (arguments.platform.empty())
        return true;
    // "name:options;name:options..."
    std::string_view list = arguments.platform;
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
    case XAnswer::HostNotFound:
        return "the host " + name.host + " of the display " + display + " cannot be found";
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
        if (display.empty() && !watch.displayArgument)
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

/// A local socket's path as a D-Bus address value: bytes other than letters, digits and "_-/."
/// escaped as %XX.
std::string busAddressValue(const std::string& path) {
    std::string value;
    for (const char c : path) {
        if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_-/.", c)) {
            value += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02x", static_cast<unsigned char>(c));
            value += escaped;
        }
    }
    return value;
}

/// Qt's X plugin talks to the session manager while the application object is made, and to the
/// session bus when the first window opens (for accessibility); their libraries wait for an
/// answer without end (the session manager's), or for 25 seconds a call, after a connection
/// that waits without end where the socket's queue is full. One that says nothing within our
/// wait is kept from Qt: SESSION_MANAGER is unset while Qt starts, and the session bus's address
/// made one that fails at once, for the rest of the program (Qt looks it up when it first
/// needs it), so the programs this one starts do not wait there either.
void avoidSilentSessionServices(StartWatch& watch) {
    const std::string manager = environment("SESSION_MANAGER");
    if (!manager.empty() && checkSessionManager(manager) == SessionAnswer::Silent &&
        ::unsetenv("SESSION_MANAGER") == 0)
        watch.sessionManager = manager;
    // Without an address the D-Bus library takes the bus in XDG_RUNTIME_DIR.
    std::string bus = environment("DBUS_SESSION_BUS_ADDRESS");
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (bus.empty() && !runtime.empty())
        bus = "unix:path=" + busAddressValue(runtime + "/bus");
    if (!bus.empty() && checkSessionBus(bus) == SessionAnswer::Silent)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

} // namespace

int& GuardedApplication::watchStart(int& argc, char** argv) {
    static StartWatch watch;
    watch.program = argc > 0 && argv[0] && *argv[0]
                        ? std::filesystem::path(argv[0]).filename().string()
                        : std::string("program");
    g_start = &watch;
    const QtArguments arguments = qtArguments(argc, argv);
    watch.displayArgument = arguments.display >= 0;
    watch.display = watch.displayArgument ? argv[arguments.display] : environment("DISPLAY");
    // One connection to the display, the way Qt's X plugin is about to connect: it tells the
    // cause should the plugin fail.
    if (mayTryX(arguments)) {
        if (const auto name = parseXDisplayName(watch.display)) {
            watch.xCheck = checkXDisplay(*name, xAuthorityFile());
            const XAnswer answer = watch.xCheck->answer;
            if (answer == XAnswer::RefusesAuthorization || answer == XAnswer::Closes ||
                answer == XAnswer::NoScreen)
                keepStderr(watch);
            // Without a display name the X plugin fails at once instead of waiting for a
            // server that said nothing in all our wait, or for the name service. The program
            // has no other thread of its own yet; a lookup left running has read the
            // environment long before.
            if (answer == XAnswer::Silent || answer == XAnswer::HostNotFound) {
                if (watch.displayArgument) {
                    watch.hiddenArgument = std::exchange(argv[arguments.display], g_noName);
                } else if (::unsetenv("DISPLAY") == 0) {
                    watch.displayHidden = true;
                }
            }
            // Where Qt's X plugin may start, it goes on to the session's services.
            if (answer == XAnswer::Admits || answer == XAnswer::Unknown)
                avoidSilentSessionServices(watch);
        }
    }
    watch.previous = qInstallMessageHandler(duringStart);
    return argc;
}

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(watchStart(argc, argv), argv) {
    // Another plugin started: the programs this one starts get the display and the session
    // manager as they were given, and the program its arguments, where the X plugin did not take
    // them.
    if (g_start->displayHidden)
        ::setenv("DISPLAY", g_start->display.c_str(), 1);
    if (!g_start->sessionManager.empty())
        ::setenv("SESSION_MANAGER", g_start->sessionManager.c_str(), 1);
    if (g_start->hiddenArgument) {
        for (int i = 0; i < argc; ++i) {
            if (argv[i] == g_noName)
                argv[i] = g_start->hiddenArgument;
        }
    }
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
