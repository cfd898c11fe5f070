// The connection to a display's server, shared by the look at whether one answers and the
// reading of how an X server answers this user (DisplayCheck.cpp).
#pragma once

#include "platform/start/DisplayCheck.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace platform {

using Deadline = std::chrono::steady_clock::time_point;

/// Waits for the socket to be ready for `events` until the deadline; false when it passed.
bool waitFor(int fd, short events, Deadline deadline);

/// A socket connected to a server, closed when the object goes; or none, `busy` telling that a
/// server was there with its queue full, `timedOut` that the wait ended before the connection
/// was made or refused, `hostNotFound` that no connection was tried, the host's name not found.
class Connection {
public:
    Connection() = default;
    explicit Connection(int fd) : m_fd(fd) {}
    Connection(Connection&& other) noexcept
        : busy(other.busy), timedOut(other.timedOut), hostNotFound(other.hostNotFound),
          m_fd(std::exchange(other.m_fd, -1)) {}
    Connection& operator=(Connection&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        busy = other.busy;
        timedOut = other.timedOut;
        hostNotFound = other.hostNotFound;
        return *this;
    }
    ~Connection() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }
    /// True when something accepted the connection, or would have but for a full queue.
    bool answered() const { return m_fd >= 0 || busy; }

    bool busy = false;
    bool timedOut = false;
    bool hostNotFound = false; // the host's name gave no address within the wait

private:
    int m_fd = -1;
};

/// The connection to an X display's server, tried where the X library tries it: the local
/// socket (abstract, then in /tmp/.X11-unix), or TCP port 6000 + display on the host.
Connection xConnection(const XDisplayName& name, Deadline deadline);

/// The bytes of an X authority file as the X library reads them (none from a file that cannot
/// be read, or is not named); nothing when the file is too large to judge.
std::optional<std::string> readXAuthorityBytes(const std::filesystem::path& file);

/// The connection setup the X library would send on the connected socket `fd` to the display
/// `name`, with the cookie it would pick from `authority` (an authority file's bytes). Where the
/// server's answer to that cannot be judged (nothing to pick from, no peer to pick by, a cookie
/// protocol we do not speak), `judged` is false and the setup goes without a cookie.
std::string xSetupRequest(int fd, const XDisplayName& name,
                          const std::optional<std::string>& authority, bool& judged);

// The setup is sent most significant byte first, so the server answers in that order too, as
// an X authority file is written.

/// The 16-bit number at `at`, most significant byte first.
inline std::uint16_t readBE16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                      static_cast<unsigned char>(bytes[at + 1]));
}

/// The 32-bit number at `at`, most significant byte first.
inline std::uint32_t readBE32(std::string_view bytes, std::size_t at) {
    return std::uint32_t{readBE16(bytes, at)} << 16 | readBE16(bytes, at + 2);
}

/// Appends the `size` low bytes of `value`, most significant first.
inline void appendBE(std::string& bytes, std::uint32_t value, int size) {
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
        bytes += static_cast<char>(value >> shift & 0xFF);
}

/// Sends all of `bytes`; false when the server closed the connection or the deadline passed.
bool sendAll(int fd, std::string_view bytes, Deadline deadline);

enum class Received { All, Ended, TimedOut };

/// Appends `count` bytes from the socket to `bytes`: Ended when the server closed the
/// connection (or reset it) first.
Received receive(int fd, std::size_t count, std::string& bytes, Deadline deadline);

} // namespace platform
