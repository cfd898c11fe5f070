// X and Wayland display names and a plain connection to their servers' sockets (nothing of the
// window system's protocol is spoken).
#include "platform/DisplayCheck.h"

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr unsigned kXTcpPort = 6000;
// A host that drops the connection attempt would hold the program for minutes.
constexpr int kConnectWaitMs = 3000;

/// A whole decimal number, digits only.
bool readNumber(std::string_view text, unsigned& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

/// Connects a fresh non-blocking socket to the address and waits for the outcome.
bool connects(int family, const sockaddr* address, socklen_t length) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answered = ::connect(fd, address, length) == 0;
    if (!answered && errno == EAGAIN) {
        // A local socket whose queue is full: a server is there, only busy.
        answered = true;
    } else if (!answered && errno == EINPROGRESS) {
        pollfd waiting{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        answered = ::poll(&waiting, 1, kConnectWaitMs) == 1 &&
                   ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    ::close(fd);
    return answered;
}

/// A local socket by path; in Linux's abstract namespace (no file) when `abstract`.
bool unixAnswers(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t start = abstract ? 1 : 0;
    // The name with its terminating zero (a file) or after the leading zero (abstract).
    if (path.empty() || start + path.size() + (abstract ? 0 : 1) > sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + start, path.data(), path.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + start + path.size());
    return connects(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
}

bool tcpAnswers(std::string host, unsigned port) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    bool answered = false;
    for (const addrinfo* a = found; a && !answered; a = a->ai_next)
        answered = connects(a->ai_family, a->ai_addr, a->ai_addrlen);
    ::freeaddrinfo(found);
    return answered;
}

} // namespace

std::optional<XDisplayName> parseXDisplayName(std::string_view name) {
    XDisplayName parts;
    if (name.empty())
        return std::nullopt;
    if (name.front() == '/') {
        // The socket's path, followed by ".screen" when the whole text names no file.
        std::string path(name);
        std::error_code error;
        const auto dot = path.rfind('.');
        if (!std::filesystem::exists(path, error) && dot != std::string::npos &&
            path.find('/', dot) == std::string::npos &&
            readNumber(std::string_view(path).substr(dot + 1), parts.screen))
            path.resize(dot);
        parts.socketPath = path;
        return parts;
    }
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
        parts.protocol = name.substr(0, slash);
        name.remove_prefix(slash + 1);
    }
    // The last colon: an IPv6 host has colons of its own.
    const auto colon = name.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    parts.host = name.substr(0, colon);
    const std::string_view numbers = name.substr(colon + 1);
    const auto dot = numbers.find('.');
    if (!readNumber(numbers.substr(0, dot), parts.display))
        return std::nullopt;
    if (dot != std::string_view::npos && !readNumber(numbers.substr(dot + 1), parts.screen))
        return std::nullopt;
    return parts;
}

bool xServerAnswers(const XDisplayName& name) {
    if (!name.socketPath.empty())
        return unixAnswers(name.socketPath, false);
    const unsigned long port = kXTcpPort + static_cast<unsigned long>(name.display);
    const bool portExists = port <= 0xFFFF;
    if (!name.host.empty() && name.host != "unix" && name.protocol != "unix")
        return portExists && tcpAnswers(name.host, static_cast<unsigned>(port));
    if (!name.protocol.empty() && name.protocol != "unix")
        return false;
    const std::string file = "/tmp/.X11-unix/X" + std::to_string(name.display);
    if (unixAnswers(file, true) || unixAnswers(file, false))
        return true;
    // Without a host or protocol the X library tries this machine's TCP port last.
    return name.protocol.empty() && name.host.empty() && portExists &&
           tcpAnswers("localhost", static_cast<unsigned>(port));
}

bool waylandServerAnswers(std::string_view name, std::string_view runtimeFolder) {
    if (!name.empty() && name.front() == '/')
        return unixAnswers(std::string(name), false);
    if (name.empty() || runtimeFolder.empty())
        return false;
    return unixAnswers(std::string(runtimeFolder) + "/" + std::string(name), false);
}

} // namespace platform
