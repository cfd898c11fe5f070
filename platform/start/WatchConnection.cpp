// The watch's questions to the X display, in the protocol's own bytes, most significant byte
// first as the setup asks for: the connection setup, then one question at a time, each a few
// requests sent together and answered once the reply to the last of them has come (replies come
// in the order of the requests).
#include "platform/start/WatchConnection.h"

#include "platform/start/DisplayConnection.h"
#include "platform/start/StartWindows.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// The requests asked (their major opcodes).
constexpr char kGetWindowAttributes = 3;
constexpr char kQueryTree = 15;
constexpr char kInternAtom = 16;
constexpr char kGetProperty = 20;
constexpr char kGetInputFocus = 43;
// A reply and an extension's event carry their further length; the rest are 32 bytes.
constexpr unsigned char kReply = 1;
constexpr unsigned char kError = 0;
constexpr unsigned char kGenericEvent = 35;
// Windows looked at in one question at most: a program's start shows one or two.
constexpr std::size_t kWindowsAsked = 16;
// The answers asked for are a few dozen bytes; a server that says it sends more is not listened
// to further.
constexpr std::size_t kLargestAnswer = 1 << 20;

/// A request's head: its opcode, the byte beside it, and its length in four-byte units.
std::string head(char opcode, char data, std::uint16_t words) {
    std::string bytes = {opcode, data};
    appendBE(bytes, words, 2);
    return bytes;
}

} // namespace

WatchConnection::WatchConnection(XDisplayName name, const std::filesystem::path& authorityFile,
                                 StartWindows& windows)
    : m_name(std::move(name)), m_authority(readXAuthorityBytes(authorityFile)), m_windows(windows) {
}

WatchConnection::~WatchConnection() {
    close();
}

void WatchConnection::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_state = State::Unavailable;
}

bool WatchConnection::connect(Clock::time_point deadline) {
    Connection connection = xConnection(m_name, deadline);
    if (connection.timedOut)
        return true; // asked, and not answered: the question stays out, to be asked again
    if (connection.fd() < 0)
        return false;
    bool judged = true;
    const std::string setup = xSetupRequest(connection.fd(), m_name, m_authority, judged);
    if (!sendAll(connection.fd(), setup, deadline))
        return false;
    // The connection is kept: a Connection closes its socket as it goes.
    m_fd = ::fcntl(connection.fd(), F_DUPFD_CLOEXEC, 0);
    return m_fd >= 0;
}

void WatchConnection::send(std::string request, Asked what, std::uint32_t window) {
    m_request += request;
    m_awaited.push_back({++m_sent, what, window});
}

bool WatchConnection::ask() {
    m_request.clear();
    m_awaited.clear();
    if (m_wmState == 0) {
        // The name created where it is not yet.
        std::string intern =
            head(kInternAtom, 0, static_cast<std::uint16_t>(2 + (kWmStateAtom.size() + 3) / 4));
        appendBE(intern, static_cast<std::uint32_t>(kWmStateAtom.size()), 2);
        intern.append(2, '\0');
        intern += kWmStateAtom;
        intern.append((4 - kWmStateAtom.size() % 4) % 4, '\0');
        send(std::move(intern), Asked::Atom);
    }
    for (const std::uint32_t window : m_windows.showing(kWindowsAsked)) {
        std::string attributes = head(kGetWindowAttributes, 0, 2);
        appendBE(attributes, window, 4);
        send(std::move(attributes), Asked::MapState, window);
        std::string tree = head(kQueryTree, 0, 2);
        appendBE(tree, window, 4);
        send(std::move(tree), Asked::Parent, window);
        if (m_wmState == 0)
            continue;
        // Of any type, and none of its value: the reply's type is None where there is none.
        std::string property = head(kGetProperty, 0, 6);
        for (const std::uint32_t value : {window, m_wmState, 0u, 0u, 0u})
            appendBE(property, value, 4);
        send(std::move(property), Asked::WindowState, window);
    }
    if (m_awaited.empty())
        send(head(kGetInputFocus, 0, 1), Asked::Nothing);
    return sendAll(m_fd, m_request, Clock::now() + std::chrono::seconds(1));
}

void WatchConnection::answerOf(const std::string& packet, std::size_t size) {
    const std::uint16_t sequence = readBE16(packet, 2);
    const auto awaited = std::find_if(m_awaited.begin(), m_awaited.end(),
                                      [&](const Awaited& a) { return a.sequence == sequence; });
    if (awaited == m_awaited.end())
        return;
    // An error (a window that is gone, or not yet made) tells nothing taken.
    if (static_cast<unsigned char>(packet[0]) == kReply) {
        bool taken = false;
        switch (awaited->what) {
        case Asked::Atom:
            m_wmState = readBE32(packet, 8);
            break;
        case Asked::MapState: // unmapped, unviewable (mapped within one that is not), viewable
            taken = size > 26 && packet[26] != 0;
            break;
        case Asked::WindowState: // the window manager's state for it: normal, iconic
            taken = readBE32(packet, 8) != 0;
            break;
        case Asked::Parent: // a window manager's frame (which may be left unmapped), not the root
            taken = readBE32(packet, 12) != readBE32(packet, 8);
            break;
        case Asked::Nothing:
            break;
        }
        if (taken)
            m_windows.taken(awaited->window);
    }
    if (sequence == m_sent) {
        m_awaited.clear();
        m_state = State::Answered;
        m_answeredAt = Clock::now();
        m_answeredAsk = m_askedAt;
    }
}

bool WatchConnection::take() {
    if (!m_setUp) {
        // The setup's reply: its status (1: let in), then its further length in four-byte units.
        if (m_read.size() < 8)
            return true;
        if (m_read[0] != 1)
            return false;
        const std::size_t size = 8 + std::size_t{readBE16(m_read, 6)} * 4;
        if (m_read.size() < size)
            return true;
        m_read.erase(0, size);
        m_setUp = true;
        m_state = State::Answered;
        m_answeredAt = Clock::now();
        m_answeredAsk = m_askedAt;
    }
    while (m_read.size() >= 32) {
        const auto type = static_cast<unsigned char>(m_read[0]);
        const std::size_t size = type == kReply || (type & 0x7F) == kGenericEvent
                                     ? 32 + std::size_t{readBE32(m_read, 4)} * 4
                                     : 32;
        if (size > kLargestAnswer)
            return false;
        if (m_read.size() < size)
            break;
        if (type == kReply || type == kError)
            answerOf(m_read, size);
        m_read.erase(0, size);
    }
    return true;
}

WatchConnection::State WatchConnection::poll(Clock::time_point until,
                                             std::chrono::milliseconds pause, int wake,
                                             std::chrono::milliseconds bound) {
    if (m_state == State::Unavailable)
        return m_state;
    const auto now = Clock::now();
    if (m_fd < 0) {
        // The connection and its setup are the first question; a connection not made within
        // the bound leaves it out, asked again.
        if (m_state == State::Answered)
            m_askedAt = now;
        m_state = State::Asking;
        if (!connect(std::max(until, m_askedAt + bound))) {
            close();
            return m_state;
        }
        if (m_fd < 0)
            return m_state;
    } else if (m_state == State::Answered && now >= m_answeredAt + pause) {
        m_askedAt = now;
        m_state = State::Asking;
        if (!ask()) {
            close();
            return m_state;
        }
    }
    const auto waitUntil =
        m_state == State::Answered ? std::min(until, m_answeredAt + pause) : until;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(waitUntil - Clock::now()).count();
    pollfd waiting[2] = {{m_fd, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(waiting, wake >= 0 ? 2 : 1, static_cast<int>(std::max<long long>(left, 0) + 1)) <=
            0 ||
        waiting[0].revents == 0)
        return m_state;
    for (;;) {
        char buffer[4096];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            m_read.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        close(); // the display closed our connection
        return m_state;
    }
    if (!take())
        close();
    return m_state;
}

} // namespace platform
