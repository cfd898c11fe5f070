// Stand-ins for the X side of the tests: the bytes of an X authority file, the replies an X
// server gives to a connection setup, a listener that answers each setup with one of them, one
// that never answers, and a relay to a real server that answers late or stops answering.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

struct XAuthorityRecord {
    std::uint16_t family;
    std::string address, number, name, data;
};

inline void appendBE16(std::string& bytes, std::size_t value) {
    bytes += static_cast<char>(value >> 8 & 0xFF);
    bytes += static_cast<char>(value & 0xFF);
}

/// An X authority file's bytes: per record a big-endian family, then address, display number,
/// protocol name and cookie, each after its big-endian length.
inline std::string xAuthorityBytes(const std::vector<XAuthorityRecord>& records) {
    std::string bytes;
    for (const auto& r : records) {
        appendBE16(bytes, r.family);
        for (const std::string* field : {&r.address, &r.number, &r.name, &r.data}) {
            appendBE16(bytes, field->size());
            bytes += *field;
        }
    }
    return bytes;
}

/// A record for every display of every host (family 65535, no address or number).
inline XAuthorityRecord anyDisplayCookie(std::string cookie) {
    return {65535, "", "", "MIT-MAGIC-COOKIE-1", std::move(cookie)};
}

/// The setup reply of a server that refuses the client with `reason` (status 0), most
/// significant byte first.
inline std::string xSetupFailure(std::string_view reason) {
    std::string reply = {0, static_cast<char>(reason.size())};
    appendBE16(reply, 11);
    appendBE16(reply, 0);
    appendBE16(reply, (reason.size() + 3) / 4);
    reply += reason;
    reply.append((4 - reason.size() % 4) % 4, '\0');
    return reply;
}

/// The setup reply of a server that asks for a further exchange (status 2).
inline std::string xSetupAuthenticate(std::string_view reason) {
    std::string reply = {2, 0, 0, 0, 0, 0};
    appendBE16(reply, (reason.size() + 3) / 4);
    reply += reason;
    reply.append((4 - reason.size() % 4) % 4, '\0');
    return reply;
}

/// The start of a successful setup reply (status 1) for a server with `screens` screens: the
/// fixed fields, zero but for the count of screens 28 bytes in.
inline std::string xSetupSuccess(unsigned screens) {
    std::string reply = {1, 0, 0, 11, 0, 0, 0, 8};
    reply.append(32, '\0');
    reply[28] = static_cast<char>(screens);
    return reply;
}

/// Reads `count` more bytes from `fd` into `bytes`, waiting two seconds at most for each.
inline bool readBytes(int fd, std::size_t count, std::string& bytes) {
    for (char c = 0; count > 0; --count) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 2000) != 1 || ::read(fd, &c, 1) != 1)
            return false;
        bytes += c;
    }
    return true;
}

/// A listening socket served by a thread of its own: `serve` gets each connection accepted and
/// says whether to keep it open, which it then stays until the loop goes. Declared as the last
/// member of the stand-in that owns it, so that its thread stops before the rest goes.
class AcceptLoop {
public:
    AcceptLoop() = default;
    ~AcceptLoop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (const int client : m_held)
            ::close(client);
        if (fd >= 0)
            ::close(fd);
    }
    AcceptLoop(const AcceptLoop&) = delete;
    AcceptLoop& operator=(const AcceptLoop&) = delete;
    template <typename Serve>
    void start(Serve serve) {
        m_thread = std::thread([this, serve] {
            pollfd waiting{fd, POLLIN, 0};
            while (!m_stop) {
                if (::poll(&waiting, 1, 100) != 1)
                    continue;
                const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                if (serve(client))
                    m_held.push_back(client);
                else
                    ::close(client);
            }
        });
    }
    int fd = -1; ///< the listening socket, made by the owner

private:
    std::atomic<bool> m_stop{false};
    std::vector<int> m_held;
    std::thread m_thread;
};

/// A TCP server on this machine, in the X servers' port range, that reads each connection's
/// setup request, answers it with `reply` and closes the connection; with an empty reply it
/// closes each connection as soon as it accepts it. With `holdOpen` it keeps each connection
/// open after its reply (none when empty) for as long as it lives, as a server that stopped
/// answering does. display() names it as an X display.
class XServerStandIn {
public:
    explicit XServerStandIn(std::string reply, bool holdOpen = false)
        : m_reply(std::move(reply)), m_holdOpen(holdOpen) {
        m_loop.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_loop.fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_loop.fd, 8) != 0 ||
            ::getsockname(m_loop.fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        const unsigned port = ntohs(address.sin_port);
        if (port >= 6000)
            m_display = "127.0.0.1:" + std::to_string(port - 6000);
        m_loop.start([this](int client) {
            if (!m_reply.empty() || m_holdOpen)
                answer(client);
            return m_holdOpen;
        });
    }
    XServerStandIn(const XServerStandIn&) = delete;
    XServerStandIn& operator=(const XServerStandIn&) = delete;
    const std::string& display() const { return m_display; }
    /// The last setup request read whole.
    std::string request() const {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_request;
    }

private:
    void answer(int client) {
        // The request: 12 bytes, the lengths of the cookie's name and data at 6 and 8, then
        // both padded to four bytes. Read whole, so that closing sends the reply, not a reset.
        std::string request;
        if (!readBytes(client, 12, request))
            return;
        const auto length = [&](std::size_t at) {
            const std::size_t n = static_cast<unsigned char>(request[at]) << 8 |
                                  static_cast<unsigned char>(request[at + 1]);
            return (n + 3) / 4 * 4;
        };
        if (!readBytes(client, length(6) + length(8), request))
            return;
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_request = request;
        }
        (void)::write(client, m_reply.data(), m_reply.size());
    }

    std::string m_reply;
    bool m_holdOpen = false;
    std::string m_display;
    mutable std::mutex m_lock;
    std::string m_request;
    AcceptLoop m_loop;
};

/// A socket that listens and never accepts, as a hung X server's does: at a path, under the
/// abstract name of an X display's local socket, or on a TCP port of this machine. The system
/// queues a client's connection and its setup request, which then waits for a reply that never
/// comes. fill() fills the queue: a further attempt then finds no place (a local socket says
/// so at once; TCP drops the attempt without a word). display() names it as an X display;
/// empty when it could not listen.
class SilentXServer {
public:
    enum class Where { Path, Abstract, Tcp };

    /// `path` is where a Path server's socket goes.
    explicit SilentXServer(Where where, const std::filesystem::path& path = {}) : m_where(where) {
        if (where == Where::Tcp) {
            m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof address;
            if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                ::listen(m_fd, kBacklog) == 0 &&
                ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
                ntohs(address.sin_port) >= 6000)
                m_display = "127.0.0.1:" + std::to_string(ntohs(address.sin_port) - 6000);
            return;
        }
        if (where == Where::Path) {
            m_address = path.string();
            if (listenAt(false))
                m_display = m_address;
            return;
        }
        // A display number high enough to be free, as X names its local socket; the file of
        // that name is tried after the abstract one, so it must not be there either.
        for (unsigned number = 64000; number < 64100 && m_display.empty(); ++number) {
            m_address = "/tmp/.X11-unix/X" + std::to_string(number);
            std::error_code error;
            if (!std::filesystem::exists(m_address, error) && listenAt(true))
                m_display.assign(":").append(std::to_string(number));
        }
    }
    ~SilentXServer() {
        for (const int client : m_clients)
            ::close(client);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentXServer(const SilentXServer&) = delete;
    SilentXServer& operator=(const SilentXServer&) = delete;
    const std::string& display() const { return m_display; }

    /// Connects clients of its own until the queue is full: for TCP, until a connection is not
    /// made within a second, its attempt dropped.
    void fill() {
        for (int i = 0; i < 1000; ++i) {
            const int client = ::socket(m_where == Where::Tcp ? AF_INET : AF_UNIX,
                                        SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (client < 0)
                return;
            m_clients.push_back(client);
            sockaddr_storage address{};
            socklen_t size = sizeof address;
            if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
                ::connect(client, reinterpret_cast<sockaddr*>(&address), size) == 0)
                continue;
            if (errno != EINPROGRESS)
                return;
            pollfd waiting{client, POLLOUT, 0};
            if (::poll(&waiting, 1, 1000) != 1)
                return;
        }
    }

private:
    static constexpr int kBacklog = 64;

    bool listenAt(bool abstract) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t start = abstract ? 1 : 0;
        if (start + m_address.size() >= sizeof address.sun_path)
            return false;
        m_address.copy(address.sun_path + start, m_address.size());
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + start +
                                                 m_address.size() + (abstract ? 0 : 1));
        if (m_fd < 0)
            m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
               ::listen(m_fd, kBacklog) == 0;
    }

    Where m_where;
    std::string m_address;
    std::string m_display;
    int m_fd = -1;
    std::vector<int> m_clients;
};

/// A relay to an X server of this machine (its display number), under the abstract name of a
/// free display's local socket: what the server sends reaches the client `delay` late, all of it
/// in flight at once, as over a slow link (a client that waits for each answer meets the delay
/// at each); `silence` says from which request of a client nothing more passes either way on
/// any connection, as from a display that stops answering then. `others` says what the
/// connections after the first meet.
/// display() names it; empty when it could not listen.
class XRelay {
public:
    enum class Others {
        Pass,      // relayed as the first
        Full,      // refused, as by a server at its client limit but for one slot
        Unknown,   // refused for their cookie, as by an authorization that works once
        Unanswered // taken and never answered, as by a forwarder that passes one connection
    };

    enum class Silence {
        Never,
        AtMap,              // a client's first request to map a window: once the application object
                            // is made, as its first window is shown
        AtWindowStateLookUp // the first connection's second look-up of WM_STATE's atom (the
                            // window library looks it up with its others while it starts)
    };

    XRelay(unsigned target, std::chrono::milliseconds delay, Silence silence,
           Others others = Others::Pass)
        : m_target("/tmp/.X11-unix/X" + std::to_string(target)), m_delay(delay), m_silence(silence),
          m_others(others) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (unsigned number = 64100; number < 64200 && m_display.empty(); ++number) {
            std::string name = "/tmp/.X11-unix/X";
            name += std::to_string(number);
            std::error_code error;
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const auto size =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (!std::filesystem::exists(name, error) &&
                ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                ::listen(m_fd, 16) == 0)
                m_display = std::to_string(number);
        }
        if (!m_display.empty())
            m_display.insert(m_display.begin(), ':');
        if (!m_display.empty())
            m_thread = std::thread([this] { run(); });
    }
    ~XRelay() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (const auto& pair : m_pairs) {
            ::close(pair.client);
            ::close(pair.server);
        }
        for (const int held : m_held)
            ::close(held);
        ::close(m_fd);
    }
    XRelay(const XRelay&) = delete;
    XRelay& operator=(const XRelay&) = delete;
    const std::string& display() const { return m_display; }

private:
    using Clock = std::chrono::steady_clock;
    struct Pair {
        int client = -1, server = -1;
        std::string requests; // from the client, not yet passed on whole
        std::deque<std::pair<Clock::time_point, std::string>> replies;
        bool setup = false, little = true, closed = false;
        bool first = false;         // the first connection accepted
        int windowStateLookUps = 0; // its look-ups of WM_STATE's atom passed
    };

    static void sendAll(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    /// The bytes of the whole requests at the start of the pair's buffer that may pass: the
    /// connection setup, then each request by its length (a big request's in its second word).
    std::size_t passing(Pair& pair) const {
        const std::string& b = pair.requests;
        const auto word = [&](std::size_t at, std::size_t size) {
            std::size_t value = 0;
            for (std::size_t i = 0; i < size; ++i)
                value |= std::size_t{static_cast<unsigned char>(
                             b[at + (pair.little ? i : size - 1 - i)])}
                         << (8 * i);
            return value;
        };
        std::size_t at = 0;
        for (;;) {
            const std::size_t left = b.size() - at;
            if (!pair.setup) {
                if (left < 12)
                    return at;
                pair.little = b[at] == 'l';
                const std::size_t need =
                    12 + (word(at + 6, 2) + 3) / 4 * 4 + (word(at + 8, 2) + 3) / 4 * 4;
                if (left < need)
                    return at;
                pair.setup = true;
                at += need;
                continue;
            }
            if (left < 4)
                return at;
            std::size_t length = word(at + 2, 2);
            if (length == 0) {
                if (left < 8)
                    return at;
                length = word(at + 4, 4);
            }
            if (left < length * 4)
                return at;
            if (stopsAt(pair, b, at)) {
                m_stopped = true;
                return at;
            }
            at += length * 4;
        }
    }

    /// True when the whole request at `at` is the one from which nothing passes.
    bool stopsAt(Pair& pair, const std::string& b, std::size_t at) const {
        if (m_silence == Silence::AtMap)
            return b[at] == 8;
        // InternAtom: the name's length at 4, the name at 8.
        if (m_silence != Silence::AtWindowStateLookUp || !pair.first || b[at] != 16 ||
            b.size() < at + 16)
            return false;
        const std::size_t length = static_cast<unsigned char>(b[at + (pair.little ? 4 : 5)]) |
                                   static_cast<unsigned char>(b[at + (pair.little ? 5 : 4)]) << 8;
        return b.compare(at + 8, length, "WM_STATE") == 0 && length == 8 &&
               ++pair.windowStateLookUps == 2;
    }

    void run() {
        while (!m_stop) {
            std::vector<pollfd> fds = {{m_fd, POLLIN, 0}};
            for (const auto& pair : m_pairs) {
                fds.push_back({pair.client, POLLIN, 0});
                fds.push_back({pair.server, POLLIN, 0});
            }
            int wait = 50;
            const auto now = Clock::now();
            for (const auto& pair : m_pairs) {
                if (!pair.replies.empty())
                    wait = std::min<int>(
                        wait, static_cast<int>(std::max<long long>(
                                  0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                         pair.replies.front().first - now)
                                         .count())));
            }
            ::poll(fds.data(), fds.size(), wait);
            for (std::size_t i = 0; i < m_pairs.size(); ++i) {
                Pair& pair = m_pairs[i];
                char buffer[65536];
                if (fds[1 + 2 * i].revents & (POLLIN | POLLHUP)) {
                    const ssize_t got = ::recv(pair.client, buffer, sizeof buffer, 0);
                    pair.closed = got <= 0;
                    if (got > 0 && !m_stopped) {
                        pair.requests.append(buffer, static_cast<std::size_t>(got));
                        const std::size_t whole =
                            m_silence != Silence::Never ? passing(pair) : pair.requests.size();
                        sendAll(pair.server, std::string_view(pair.requests).substr(0, whole));
                        pair.requests.erase(0, whole);
                    }
                }
                if (fds[2 + 2 * i].revents & (POLLIN | POLLHUP)) {
                    const ssize_t got = ::recv(pair.server, buffer, sizeof buffer, 0);
                    pair.closed = pair.closed || got <= 0;
                    if (got > 0 && !m_stopped)
                        pair.replies.emplace_back(
                            Clock::now() + m_delay,
                            std::string(buffer, static_cast<std::size_t>(got)));
                }
                while (!pair.replies.empty() && pair.replies.front().first <= Clock::now()) {
                    sendAll(pair.client, pair.replies.front().second);
                    pair.replies.pop_front();
                }
            }
            for (auto pair = m_pairs.begin(); pair != m_pairs.end();) {
                if (!pair->closed) {
                    ++pair;
                    continue;
                }
                ::close(pair->client);
                ::close(pair->server);
                pair = m_pairs.erase(pair);
            }
            if (fds[0].revents & POLLIN) {
                Pair pair;
                pair.client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                pair.first = m_accepted == 0;
                if (pair.client >= 0 && m_accepted++ > 0 && m_others != Others::Pass) {
                    turnAway(pair.client);
                    continue;
                }
                pair.server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                m_target.copy(address.sun_path, sizeof address.sun_path - 1);
                if (pair.client >= 0 &&
                    ::connect(pair.server, reinterpret_cast<sockaddr*>(&address), sizeof address) ==
                        0) {
                    m_pairs.push_back(std::move(pair));
                } else {
                    ::close(pair.client);
                    ::close(pair.server);
                }
            }
        }
    }

    /// A connection after the first, as `others` says: a refusal is sent once the setup request
    /// has come (the client reads it, then the end), in the byte order the client asked for.
    void turnAway(int client) {
        m_held.push_back(client);
        if (m_others == Others::Unanswered)
            return;
        std::string request;
        if (!readBytes(client, 12, request))
            return;
        const bool little = request[0] == 'l';
        const auto length = [&](std::size_t at) {
            const std::size_t n = static_cast<unsigned char>(request[at + (little ? 1 : 0)]) << 8 |
                                  static_cast<unsigned char>(request[at + (little ? 0 : 1)]);
            return (n + 3) / 4 * 4;
        };
        if (!readBytes(client, length(6) + length(8), request))
            return;
        std::string reply =
            xSetupFailure(m_others == Others::Full ? "Maximum number of clients reached"
                                                   : "Invalid MIT-MAGIC-COOKIE-1 key");
        if (little) // the 16-bit fields of the refusal: its versions and its length
            for (const std::size_t at : {2, 4, 6})
                std::swap(reply[at], reply[at + 1]);
        sendAll(client, reply);
        ::shutdown(client, SHUT_WR);
    }

    std::string m_target;
    std::chrono::milliseconds m_delay;
    Silence m_silence;
    Others m_others;
    unsigned m_accepted = 0;
    std::vector<int> m_held;        // connections turned away, closed when the relay goes
    mutable bool m_stopped = false; // silent at a map: nothing passes on any connection
    std::string m_display;
    int m_fd = -1;
    std::vector<Pair> m_pairs; // the relay's thread's alone while it runs
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace testsupport
