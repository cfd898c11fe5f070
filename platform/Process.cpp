// Child processes on POSIX through posix_spawn; the program's own children only.
#include "platform/Process.h"

#include "platform/ProgramFolder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// Children started and not reaped yet. A pid stays ours until waitpid has collected it, so
// signalling a pid from this set can never hit an unrelated process. The tables are never
// destroyed: a watcher (see watch) may wake while the program ends.
std::mutex& g_mutex = *new std::mutex;
std::set<pid_t>& g_children = *new std::set<pid_t>;

// The error streams of ErrorKept children (our end of a pipe, read without blocking) with what
// came through them so far, and how such children ended until the caller takes it.
struct KeptStream {
    int fd = -1;
    std::string text;
};
std::map<pid_t, KeptStream>& g_kept = *new std::map<pid_t, KeptStream>;
std::map<pid_t, ChildEnd>& g_ended = *new std::map<pid_t, ChildEnd>;
constexpr std::size_t kMaxKeptText = 64u << 10;

// Reads what is waiting in a kept stream, keeping its last kMaxKeptText bytes.
void drain(KeptStream& kept) {
    char buffer[4096];
    for (;;) {
        const auto n = ::read(kept.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        kept.text.append(buffer, static_cast<std::size_t>(n));
        if (kept.text.size() > 2 * kMaxKeptText)
            kept.text.erase(0, kept.text.size() - kMaxKeptText);
    }
    if (kept.text.size() > kMaxKeptText)
        kept.text.erase(0, kept.text.size() - kMaxKeptText);
}

// A child has been reaped with this wait status, or is gone without one (g_mutex held): it is
// ours no more, and for an ErrorKept child its end is recorded (an unknown end as neither an
// exit status nor a signal).
void reaped(pid_t pid, std::optional<int> status) {
    g_children.erase(pid);
    const auto kept = g_kept.find(pid);
    if (kept == g_kept.end())
        return;
    drain(kept->second);
    ::close(kept->second.fd);
    ChildEnd end;
    if (status && WIFEXITED(*status))
        end.exitStatus = WEXITSTATUS(*status);
    else if (status && WIFSIGNALED(*status))
        end.signal = WTERMSIG(*status);
    end.errorText = std::move(kept->second.text);
    g_kept.erase(kept);
    g_ended[pid] = std::move(end);
}

// Reaps the child as soon as it ends, whether or not anyone looks at it again: a program
// started and left to itself (a browser, a tool from a menu, a helper whose line connection
// is dropped) would otherwise stay a defunct process until we end. The wait leaves the child
// unreaped (WNOWAIT), so its pid cannot be given to a new child before the tables here have
// let it go under the lock.
void watch(pid_t pid) {
    // The watcher takes no signals: one meant for the program goes to a thread that acts on it.
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        std::thread([pid] {
            siginfo_t info{};
            int rc;
            do
                rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
            while (rc != 0 && errno == EINTR);
            if (rc != 0)
                return; // reaped already, by childRunning or terminateChild
            std::lock_guard lock(g_mutex);
            if (!g_children.count(pid))
                return;
            int status = 0;
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            // 0: the pid was reaped and given to a newer child meanwhile, which has its own
            // watcher.
            if (r != 0)
                reaped(pid, r == pid ? std::optional(status) : std::nullopt);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child is still reaped whenever childRunning looks at it.
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::optional<std::filesystem::path> findProgram(const std::filesystem::path& program) {
    if (program.empty())
        return std::nullopt;
    if (program.has_parent_path())
        return isExecutableFile(program) ? std::optional(program) : std::nullopt;
    std::vector<std::filesystem::path> folders{executableFolder()};
    std::error_code ec;
    folders.push_back(std::filesystem::current_path(ec));
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const auto item = rest.substr(0, colon);
            if (!item.empty())
                folders.emplace_back(std::string(item));
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const auto& folder : folders) {
        if (folder.empty())
            continue;
        auto candidate = folder / program;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

namespace {

// Starts the program with the given file actions; the pid, or nullopt. keptFd, when given, is
// our end of the child's error stream, kept for takeChildEnd.
std::optional<pid_t> spawnWith(const std::filesystem::path& program,
                               const std::vector<std::string>& arguments,
                               const std::filesystem::path& workingFolder,
                               posix_spawn_file_actions_t* actions, int keptFd = -1) {
    const auto resolved = findProgram(program);
    if (!resolved)
        return std::nullopt;
    std::vector<std::string> argvStrings;
    argvStrings.push_back(program.string());
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : argvStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // A started program gets its own process group, so a terminal's Ctrl+C meant for us
    // does not reach it and closing it never signals anything of ours.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    // A relative program path means the same program after the child has changed folder.
    std::error_code ec;
    const auto absoluteProgram = std::filesystem::absolute(*resolved, ec);
    int rc = 0;
    if (!workingFolder.empty())
        rc = posix_spawn_file_actions_addchdir_np(actions, workingFolder.c_str());
    pid_t pid = 0;
    if (rc == 0)
        rc = posix_spawn(&pid, (ec ? *resolved : absoluteProgram).c_str(), actions, &attr,
                         argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return std::nullopt;
    std::lock_guard lock(g_mutex);
    g_children.insert(pid);
    g_ended.erase(pid);
    if (keptFd >= 0)
        g_kept[pid] = KeptStream{keptFd, {}};
    watch(pid);
    return pid;
}

} // namespace

std::optional<std::int64_t> spawnProcess(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments,
                                         const std::filesystem::path& workingFolder,
                                         ChildStreams streams) {
    // The error stream of an ErrorKept child is a pipe whose read end never blocks us.
    int errorPipe[2] = {-1, -1};
    if (streams == ChildStreams::ErrorKept) {
        if (::pipe2(errorPipe, O_CLOEXEC) != 0)
            return std::nullopt;
        ::fcntl(errorPipe[0], F_SETFL, ::fcntl(errorPipe[0], F_GETFL) | O_NONBLOCK);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams != ChildStreams::Inherited) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (streams == ChildStreams::ErrorKept)
            posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
        else
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    const auto pid = spawnWith(program, arguments, workingFolder, &actions, errorPipe[0]);
    posix_spawn_file_actions_destroy(&actions);
    if (errorPipe[1] >= 0)
        ::close(errorPipe[1]);
    if (!pid) {
        if (errorPipe[0] >= 0)
            ::close(errorPipe[0]);
        return std::nullopt;
    }
    return *pid;
}

LineChild::~LineChild() {
    if (m_fd >= 0)
        ::close(m_fd);
}

LineChild::LineChild(LineChild&& other) noexcept
    : m_pid(other.m_pid), m_fd(other.m_fd), m_closed(other.m_closed),
      m_pending(std::move(other.m_pending)) {
    other.m_fd = -1;
}

LineChild& LineChild::operator=(LineChild&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_pid = other.m_pid;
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
    const auto pid = spawnWith(program, arguments, workingFolder, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (!pid) {
        ::close(fds[0]);
        return std::nullopt;
    }
    LineChild child;
    child.m_pid = *pid;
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

bool childRunning(std::int64_t id) {
    const auto pid = static_cast<pid_t>(id);
    std::lock_guard lock(g_mutex);
    if (!g_children.count(pid))
        return false;
    // A kept error stream is read on every look, so that a chatty child never blocks on it.
    if (const auto kept = g_kept.find(pid); kept != g_kept.end())
        drain(kept->second);
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == 0)
        return true;
    reaped(pid, r == pid ? std::optional(status) : std::nullopt);
    return false;
}

std::optional<ChildEnd> takeChildEnd(std::int64_t id) {
    std::lock_guard lock(g_mutex);
    const auto ended = g_ended.find(static_cast<pid_t>(id));
    if (ended == g_ended.end())
        return std::nullopt;
    ChildEnd end = std::move(ended->second);
    g_ended.erase(ended);
    return end;
}

void terminateChild(std::int64_t id) {
    const auto pid = static_cast<pid_t>(id);
    if (!childRunning(pid))
        return;
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!childRunning(pid))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::lock_guard lock(g_mutex);
    if (g_children.count(pid)) {
        ::kill(pid, SIGKILL);
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, 0);
        reaped(pid, r == pid ? std::optional(status) : std::nullopt);
    }
}

std::vector<std::string> splitCommandLine(std::string_view commandLine) {
    std::vector<std::string> parts;
    std::string current;
    bool inQuotes = false;
    bool haveToken = false;
    for (const char c : commandLine) {
        if (c == '"') {
            inQuotes = !inQuotes;
            haveToken = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (haveToken)
                parts.push_back(std::move(current));
            current.clear();
            haveToken = false;
        } else {
            current.push_back(c);
            haveToken = true;
        }
    }
    if (haveToken)
        parts.push_back(std::move(current));
    return parts;
}

} // namespace platform
