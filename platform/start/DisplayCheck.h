// Display names of the X and Wayland window systems, whether a server answers on one and how an
// X server answers this user, and the X authority files that hold the user's cookies: what the
// window programs check to say why no window system started.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct addrinfo;

namespace platform {

/// An X display name, "[protocol/][host]:display[.screen]".
struct XDisplayName {
    std::string protocol; // "tcp", "unix", ...; empty when not given
    std::string host;     // empty for this machine's local socket
    unsigned display = 0;
    unsigned screen = 0;
};

/// The parts of an X display name; nothing when the text is not one (no colon, no display
/// number, a screen that is not a number), as for the path of a server's socket, which the X
/// library does not take.
std::optional<XDisplayName> parseXDisplayName(std::string_view name);

/// How long a look at a display waits in all for its host's name to be looked up, its server to
/// take the connection and to answer the connection setup. A display forwarded over ssh answers
/// from the far end, so the wait is generous; a hung server, a host that drops the connection
/// attempt, or a name service that does not answer, is given up on after it.
constexpr std::chrono::milliseconds kXAnswerWait{10000};

/// True when something accepts a connection where that X display's server listens: the local
/// socket (abstract, then in /tmp/.X11-unix), or TCP port 6000 + display on the host; a local
/// socket whose queue stays full counts. Waits kXAnswerWait at most.
bool xServerAnswers(const XDisplayName& name);

/// One record of an X authority file (.Xauthority): the cookie that lets this user in to a
/// display, or to every display of a host.
struct XAuthority {
    std::uint16_t family = 0; // kXFamilyLocal, kXFamilyWild or an address family of the X protocol
    std::string address;      // the host's address bytes; its name for a local entry
    std::string number;       // the display number as decimal text; empty: every display
    std::string name;         // the authorization protocol, "MIT-MAGIC-COOKIE-1"
    std::string data;         // the cookie
};

constexpr std::uint16_t kXFamilyInternet = 0;
constexpr std::uint16_t kXFamilyInternet6 = 6;
constexpr std::uint16_t kXFamilyLocal = 256;
constexpr std::uint16_t kXFamilyWild = 65535;

/// The records of an X authority file's bytes, in order. Reading stops at the first record
/// that does not fit in the bytes left, as the X library's reader stops, so a truncated or
/// corrupt file gives the whole records before the fault.
std::vector<XAuthority> readXAuthority(std::string_view bytes);

/// The X authority file the X library reads: XAUTHORITY, else .Xauthority in HOME; empty when
/// neither variable is set.
std::filesystem::path xAuthorityFile();

/// What a look at an X authority file, read whole as the X library reads it, found.
enum class XAuthorityLook {
    Read,       // read to its end, or nothing to read there (missing, not ours to read)
    NotRegular, // a pipe, a device, a folder: the X library would wait on it, or read for ever
    TooSlow     // not read within the wait: a mount that no longer answers, a file far too large
};

/// Looks at the X authority file as the X library will read it, in a process of its own: a file
/// on a mount whose server no longer answers holds that process in the kernel, never the
/// caller, who waits `wait` at most; that process ends with the thread that calls, whatever ends
/// it. Where no process can be had, the look is made here.
XAuthorityLook lookAtXAuthority(const std::filesystem::path& file, std::chrono::milliseconds wait);

/// The record the X library sends to a display, as it picks one: the first that matches the
/// host (its family and address, or a wildcard) and the display number (or every display),
/// "XDM-AUTHORIZATION-1" before "MIT-MAGIC-COOKIE-1"; records of other protocols are passed
/// over. Nothing when none matches.
std::optional<XAuthority> pickXAuthority(const std::vector<XAuthority>& records,
                                         std::uint16_t family, std::string_view address,
                                         std::string_view number);

/// How an X display's server answers this user's connection.
enum class XAnswer {
    Admits,               // the connection setup succeeded
    Nothing,              // nothing accepts a connection there
    RefusesAuthorization, // the server turned away the cookie sent, or the lack of one
    Closes,               // the server closed the connection, or refused it for another reason
    NoScreen,             // the setup succeeded, but the display has no screen of that number
    HostNotFound,         // the host's name gave no address within the wait: nothing was tried
    Silent, // nothing within the wait: the connection neither taken nor refused, or no reply
    Unknown // an answer we cannot judge: a cookie protocol we do not speak
};

/// The server's answer, with its own words for a refusal and its number of screens.
struct XDisplayCheck {
    XAnswer answer = XAnswer::Unknown;
    std::string reason;   // the server's reason for a refusal, when it gave one
    unsigned screens = 0; // the screens of a display that admits the connection
};

/// Connects to an X display where the X library would, sends the connection setup with the
/// cookie the library would send from `authorityFile` (an empty path: none), and reads the
/// server's answer, waiting `wait` at most in all, the lookup of the host's name included (a
/// lookup still going then is left to end on its own thread). Where the cookie cannot be judged (a
/// cookie protocol we do not speak), the setup goes without one and only whether the server
/// answers at all is told (Nothing, Silent or Unknown).
XDisplayCheck checkXDisplay(const XDisplayName& name, const std::filesystem::path& authorityFile,
                            std::chrono::milliseconds wait = kXAnswerWait);

/// True when something accepts a connection on a Wayland display's socket: `name` as
/// WAYLAND_DISPLAY gives it, an absolute path or a name in `runtimeFolder` (XDG_RUNTIME_DIR;
/// without it a relative name has no socket).
bool waylandServerAnswers(std::string_view name, std::string_view runtimeFolder);

/// For tests: the function that looks a host's addresses up in place of getaddrinfo (null: that
/// one again), as a name service that answers slowly would.
using HostLookup = int (*)(const char* host, const char* service, const ::addrinfo* hints,
                           ::addrinfo** found);
void setHostLookup(HostLookup lookup);

} // namespace platform
