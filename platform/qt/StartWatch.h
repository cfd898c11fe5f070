// What the start of a window program watches while Qt looks for a window system, shared by the
// application object (GuardedApplication.cpp) and the wording of why none started
// (StartFailure.cpp).
#pragma once

#include <QString>
#include <QtGlobal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::qtstart {

/// A window system plugin Qt tried while starting, as its messages tell.
struct PluginTry {
    std::string name;
    bool found; // false: no plugin of that name; true: found, but it did not start
};

/// The start as it goes. Qt's messages are held back meanwhile: when no window system starts,
/// Qt's own lines (a plugin that "could not be loaded", advice to reinstall the program) would
/// mislead, and one line of ours, naming the cause they and our own look show, takes their
/// place; when it starts, they are passed on as they came. Standard error is kept aside too,
/// where the X library writes a server's refusal in its own words ("Invalid MIT-MAGIC-COOKIE-1
/// key"), and passed on likewise.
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
    int* argc = nullptr;
    char** argv = nullptr;
    std::string display;                   // the X display the lines name before Qt names one
    std::optional<std::string> qtDisplay;  // the display Qt's X plugin could not connect to
    std::vector<const char*> displayNames; // what follows -display or --display in argv
    std::filesystem::path authorityFile;   // the X authority file the X library would read
    bool windowSystem = false;             // a window system has started
    int realStderr = -1; // standard error while what is written to it is kept aside
    int kept = -1;       // where it is kept meanwhile
};

/// Why a plugin did not start.
struct Cause {
    std::string text;
    bool display; // the display is at fault, not the plugin
};

/// An environment variable's value; empty when it is not set.
std::string environment(const char* name);

/// A line as it is written: the names in it come from the environment, so it stays one line
/// whatever they hold.
std::string oneLine(std::string line);

/// The one line that ends a start without a window system: each plugin's cause, in the order
/// Qt tried them, and the plugins there are when a plugin is at fault.
/// `pending`, when given, is the cause of the plugin Qt is still trying, should the start's bound
/// pass there.
std::string startFailure(const StartWatch& watch, const QString& fatal,
                         std::optional<Cause> pending = std::nullopt);

} // namespace platform::qtstart
