// Display names of the X and Wayland window systems, and whether a server answers on one: what
// the window programs check to say why no window system started.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// An X display name, "[protocol/][host]:display[.screen]", or the path of the server's socket.
struct XDisplayName {
    std::string protocol; // "tcp", "unix", ...; empty when not given
    std::string host;     // empty for this machine's local socket
    unsigned display = 0;
    unsigned screen = 0;
    std::string socketPath; // set instead of the rest when the name is a path
};

/// The parts of an X display name; nothing when the text is not one (no colon, no display
/// number, a screen that is not a number).
std::optional<XDisplayName> parseXDisplayName(std::string_view name);

/// True when something accepts a connection where that X display's server listens: the local
/// socket (abstract, then in /tmp/.X11-unix), or TCP port 6000 + display on the host. Waits a few
/// seconds at most for a remote host.
bool xServerAnswers(const XDisplayName& name);

/// True when something accepts a connection on a Wayland display's socket: `name` as
/// WAYLAND_DISPLAY gives it, an absolute path or a name in `runtimeFolder` (XDG_RUNTIME_DIR;
/// without it a relative name has no socket).
bool waylandServerAnswers(std::string_view name, std::string_view runtimeFolder);

} // namespace platform
