// Why no window system started, in one line: each plugin Qt tried and its cause, the display
// when our own look at it finds the fault there.
#include "platform/qt/StartWatch.h"

#include "platform/start/DisplayCheck.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace platform::qtstart {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string oneLine(std::string line) {
    std::replace_if(
        line.begin(), line.end(),
        [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }, '?');
    return line;
}


namespace {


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
        shorter->display != name.display)
        return display;
    return display.substr(0, dot);
}

/// Why the X plugin did not start when the display is at fault, by how the display's server
/// answers this user; nothing when it lets the user in.
std::optional<std::string> xDisplayCause(const StartWatch& watch, const std::string& display,
                                         const XDisplayName& name) {
    const XDisplayCheck check = checkXDisplay(name, watch.authorityFile);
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
    if (watch.qtDisplay)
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
        const std::string display = watch.qtDisplay.value_or(watch.display);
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

} // namespace

/// The one line that ends a start without a window system: each plugin's cause, in the order
/// Qt tried them, and the plugins there are when a plugin is at fault.
/// `pending`, when given, is the cause of the plugin Qt is still trying, should the start's bound
/// pass there.
std::string startFailure(const StartWatch& watch, const QString& fatal,
                         std::optional<Cause> pending) {
    std::vector<PluginTry> tries = watch.tries;
    if (tries.empty() && !pending)
        tries.push_back({"xcb", true});
    std::vector<Cause> causes;
    for (const auto& plugin : tries) {
        Cause cause = causeOf(plugin, watch);
        if (std::none_of(causes.begin(), causes.end(),
                         [&](const Cause& c) { return c.text == cause.text; }))
            causes.push_back(std::move(cause));
    }
    if (pending)
        causes.push_back(std::move(*pending));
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

} // namespace platform::qtstart
