// A child driven one text line at a time through a socket pair.
#include "platform/process/Process.h"
#include "platform/process/Spawn.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

LineChild::~LineChild() {
    if (m_fd >= 0)
        ::close(m_fd);
}

LineChild::LineChild(LineChild&& other) noexcept
    : m_id(other.m_id), m_fd(other.m_fd), m_closed(other.m_closed),
      m_pending(std::move(other.m_pending)) {
    other.m_fd = -1;
}

LineChild& LineChild::operator=(LineChild&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_id = other.m_id;
        m_fd = other.m_fd;
        m_closed = other.m_closed;
        m_pending = std::move(other.m_pending);
        other.m_fd = -1;
    }
    return *this;
}

std::optional<LineChild> LineChild::start(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments,
                                          const std::filesystem::path& workingFolder) {
    // A socket pair rather than two pipes: send() with MSG_NOSIGNAL reports a child that has
    // gone as an error, where a pipe would end this program with SIGPIPE.
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // Such a child runs hidden: what it prints besides its answers reaches no terminal.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto id = spawnWith(program, arguments, workingFolder, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (!id) {
        ::close(fds[0]);
        return std::nullopt;
    }
    LineChild child;
    child.m_id = *id;
    child.m_fd = fds[0];
    return child;
}

bool LineChild::writeLine(std::string_view line) {
    if (m_fd < 0)
        return false;
    std::string text(line);
    text.push_back('\n');
    std::size_t done = 0;
    while (done < text.size()) {
        const auto n = ::send(m_fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> LineChild::readLine(int timeoutMs) {
    constexpr std::size_t kMaxLine = 16u << 20;
    const auto takeLine = [this]() -> std::optional<std::string> {
        const auto lf = m_pending.find('\n');
        if (lf == std::string::npos)
            return std::nullopt;
        std::string line = m_pending.substr(0, lf);
        m_pending.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    };
    if (auto line = takeLine())
        return line;
    if (m_fd < 0 || m_closed)
        return std::nullopt;
    pollfd p{m_fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0)
        return std::nullopt;
    char buffer[4096];
    const auto n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        m_closed = true;
    else if (n > 0)
        m_pending.append(buffer, static_cast<std::size_t>(n));
    auto line = takeLine();
    // A child that sends endless text without a line end can answer nothing sensible.
    if (!line && m_pending.size() > kMaxLine)
        m_closed = true;
    return line;
}

void LineChild::closeInput() {
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_WR);
}

} // namespace platform
