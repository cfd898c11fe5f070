// The connection to a display's server: X on its local socket or over TCP, the host's name
// looked up within the wait, and Wayland on its socket; the sending and receiving of the X
// connection setup on it.
#include "platform/start/DisplayConnection.h"

#include "platform/process/EndingSignals.h"

#include <atomic>
#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

bool waitFor(int fd, short events, Deadline deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd waiting{fd, events, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()) + 1);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

namespace {

constexpr unsigned kXTcpPort = 6000;
// A local socket whose queue is full is tried again this often while the wait lasts.
constexpr auto kBusyRetry = std::chrono::milliseconds(50);

/// Connects a fresh non-blocking socket to the address and waits for the outcome until the
/// deadline.
Connection connectTo(int family, const sockaddr* address, socklen_t length, Deadline deadline) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    Connection connection(fd);
    while (::connect(fd, address, length) != 0) {
        if (errno == EAGAIN) {
            // A local socket whose queue is full: a server is there, busy or hung with clients
            // it never takes. The X library's connection would wait for a place in the queue.
            if (std::chrono::steady_clock::now() + kBusyRetry > deadline) {
                Connection busy;
                busy.busy = true;
                busy.timedOut = true;
                return busy;
            }
            std::this_thread::sleep_for(kBusyRetry);
            continue;
        }
        if (errno != EINPROGRESS)
            return {};
        // A remote host takes the attempt or refuses it; one that drops it without a word would
        // hold the X library's connection for minutes, until the system gives up.
        if (!waitFor(fd, POLLOUT, deadline)) {
            Connection silent;
            silent.timedOut = true;
            return silent;
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            return connection;
        return {};
    }
    return connection;
}

/// A local socket by path; in Linux's abstract namespace (no file) when `abstract`.
Connection unixConnection(const std::string& path, bool abstract, Deadline deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t start = abstract ? 1 : 0;
    // The name with its terminating zero (a file) or after the leading zero (abstract).
    if (path.empty() || start + path.size() + (abstract ? 0 : 1) > sizeof address.sun_path)
        return {};
    std::memcpy(address.sun_path + start, path.data(), path.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + start + path.size());
    return connectTo(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length, deadline);
}

/// A host's addresses, looked up on a thread of its own: a name service that does not answer
/// would hold getaddrinfo for its own timeouts, tried again for each of its servers. The thread
/// shares this record with the caller, who may give up on it at the deadline; whichever goes
/// last frees the addresses.
struct Lookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    addrinfo* found = nullptr; // none when the name gave no address
    ~Lookup() {
        if (found)
            ::freeaddrinfo(found);
    }
};

using Addresses = std::unique_ptr<addrinfo, void (*)(addrinfo*)>;

std::atomic<HostLookup> g_lookup{nullptr};

int hostLookup(const char* host, const char* service, const addrinfo* hints, addrinfo** found) {
    const HostLookup lookup = g_lookup.load();
    return lookup ? lookup(host, service, hints, found)
                  : ::getaddrinfo(host, service, hints, found);
}

/// The addresses of `host` for a stream connection to `port`; none when the name gives none
/// before the deadline. An address written as one is read at once, without a lookup.
Addresses lookUp(const std::string& host, unsigned port, Deadline deadline) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    const std::string service = std::to_string(port);
    Addresses none(nullptr, ::freeaddrinfo);
    addrinfo* found = nullptr;
    hints.ai_flags = AI_NUMERICHOST;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) == 0)
        return Addresses(found, ::freeaddrinfo);
    hints.ai_flags = 0;
    auto lookup = std::make_shared<Lookup>();
    try {
        startThread([lookup, host, service, hints] {
            addrinfo* result = nullptr;
            if (hostLookup(host.c_str(), service.c_str(), &hints, &result) != 0)
                result = nullptr;
            const std::lock_guard<std::mutex> guard(lookup->lock);
            lookup->found = result;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the name service's own timeouts bound the lookup.
        if (hostLookup(host.c_str(), service.c_str(), &hints, &found) != 0)
            return none;
        return Addresses(found, ::freeaddrinfo);
    }
    std::unique_lock<std::mutex> guard(lookup->lock);
    if (!lookup->done.wait_until(guard, deadline, [&] { return lookup->finished; }))
        return none;
    return Addresses(std::exchange(lookup->found, nullptr), ::freeaddrinfo);
}

Connection tcpConnection(std::string host, unsigned port, Deadline deadline) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const Addresses found = lookUp(host, port, deadline);
    Connection connection;
    if (!found) {
        connection.hostNotFound = true;
        return connection;
    }
    // The next address is tried when one refuses; after one that said nothing the wait is over.
    for (const addrinfo* a = found.get(); a && !connection.answered() && !connection.timedOut;
         a = a->ai_next)
        connection = connectTo(a->ai_family, a->ai_addr, a->ai_addrlen, deadline);
    return connection;
}

} // namespace

Connection xConnection(const XDisplayName& name, Deadline deadline) {
    const unsigned long port = kXTcpPort + static_cast<unsigned long>(name.display);
    const bool portExists = port <= 0xFFFF;
    if (!name.host.empty() && name.host != "unix" && name.protocol != "unix")
        return portExists ? tcpConnection(name.host, static_cast<unsigned>(port), deadline)
                          : Connection();
    if (!name.protocol.empty() && name.protocol != "unix")
        return {};
    const std::string file = "/tmp/.X11-unix/X" + std::to_string(name.display);
    if (Connection abstract = unixConnection(file, true, deadline); abstract.answered())
        return abstract;
    if (Connection named = unixConnection(file, false, deadline); named.answered())
        return named;
    // Without a host or protocol the X library tries this machine's TCP port last. A machine
    // without a name for itself has nothing listening there.
    if (name.protocol.empty() && name.host.empty() && portExists) {
        Connection local = tcpConnection("localhost", static_cast<unsigned>(port), deadline);
        local.hostNotFound = false;
        return local;
    }
    return {};
}

bool sendAll(int fd, std::string_view bytes, Deadline deadline) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

Received receive(int fd, std::size_t count, std::string& bytes, Deadline deadline) {
    char buffer[512];
    while (count > 0) {
        const ssize_t got = ::recv(fd, buffer, std::min(count, sizeof buffer), 0);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
            count -= static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLIN, deadline))
                return Received::TimedOut;
        } else {
            return Received::Ended;
        }
    }
    return Received::All;
}

bool xServerAnswers(const XDisplayName& name) {
    return xConnection(name, std::chrono::steady_clock::now() + kXAnswerWait).answered();
}

bool waylandServerAnswers(std::string_view name, std::string_view runtimeFolder) {
    // A local socket connects at once or not at all; a full queue counts as a server there.
    if (!name.empty() && name.front() == '/')
        return unixConnection(std::string(name), false, std::chrono::steady_clock::now())
            .answered();
    if (name.empty() || runtimeFolder.empty())
        return false;
    return unixConnection(std::string(runtimeFolder) + "/" + std::string(name), false,
                          std::chrono::steady_clock::now())
        .answered();
}

void setHostLookup(HostLookup lookup) {
    g_lookup.store(lookup);
}
} // namespace platform
