// Child processes on POSIX through posix_spawn, the program's own children only, watched
// together by one thread through their process descriptors.
#include "platform/process/Process.h"

#include "platform/process/EndingSignals.h"
#include "platform/process/Spawn.h"
#include "platform/settings/ProgramFolder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// A started child that has not been reaped yet. Only the watcher, childRunning and
// terminateChild reap, each under g_mutex and through the child's own record, so while a record
// is here its process is ours and nobody else's, whatever its pid.
struct Child {
    pid_t pid = 0;
    int descriptor = -1; // the process descriptor; -1 where none could be had (looked at on a tick)
    int kept = -1;       // our end of an ErrorKept child's error stream, read without blocking
    bool endKept = false;  // how it ended is recorded for takeChildEnd (ErrorKept, EndKept)
    bool keptOpen = false; // the kept stream may bring more (its writers have not all closed it)
    std::string text;      // what came through the kept stream so far
};

// The system's calls for process descriptors, by number: the C library's header of them lacks
// C linkage for C++ here.
int openProcessDescriptor(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
}

int signalThroughDescriptor(int descriptor, int sig) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, descriptor, sig, nullptr, 0u));
}

// The tables are never destroyed: the watcher may wake while the program ends.
std::mutex& g_mutex = *new std::mutex;
std::map<std::int64_t, Child>& g_children = *new std::map<std::int64_t, Child>;
// How ErrorKept and EndKept children ended, until the caller takes it.
std::map<std::int64_t, ChildEnd>& g_ended = *new std::map<std::int64_t, ChildEnd>;
// How often each process id was handed out as a child's: an id is the pid the first time, and
// carries the count above the pid's 32 bits after that, so that no id is ever given twice and
// one kept after its child ended can never name the process that got the pid next.
std::unordered_map<pid_t, std::uint32_t>& g_handedOut =
    *new std::unordered_map<pid_t, std::uint32_t>;
// A program that starts others raises its soft limit of open descriptors to the hard one as it
// starts, as system services do: each running child costs a process descriptor, and one started
// hidden a kept error stream too, so under the usual soft limit of 1,024 barely 500 could run at
// once. The programs it starts inherit the raised limit (posix_spawn cannot set another one).
// That is harmless for what we start: our own tools open a handful of files, and only a program
// that opens more than 1,024 and hands them to select() (which cannot take descriptors above
// that) would mind; such a program sets its limit itself.
[[maybe_unused]] const bool g_descriptorLimitRaised = [] {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return false;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}();
// The watcher's wake-up: written when a child is added.
int g_wake = -1;
bool g_watching = false;
constexpr std::size_t kMaxKeptText = 64u << 10;
// How often children without a process descriptor are looked at.
constexpr int kTickMs = 100;

// Reads what is waiting in a kept stream, keeping its last kMaxKeptText bytes; notes when its
// writers have all closed it.
void drain(Child& child) {
    char buffer[4096];
    while (child.keptOpen) {
        const auto n = ::read(child.kept, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (n < 0 && errno != EAGAIN))
            child.keptOpen = false;
        if (n <= 0)
            break;
        child.text.append(buffer, static_cast<std::size_t>(n));
        if (child.text.size() > 2 * kMaxKeptText)
            child.text.erase(0, child.text.size() - kMaxKeptText);
    }
    if (child.text.size() > kMaxKeptText)
        child.text.erase(0, child.text.size() - kMaxKeptText);
}

// Reaps the child if it has ended (`wait`: waits for it to end), g_mutex held; true when it is
// ours no more. Its record goes, and for an ErrorKept or EndKept child its end is recorded (an end
// that cannot be known as neither an exit status nor a signal: someone else reaped it).
bool reapIfEnded(std::map<std::int64_t, Child>::iterator it, bool wait) {
    Child& child = it->second;
    siginfo_t info{};
    const int flags = WEXITED | (wait ? 0 : WNOHANG);
    int rc;
    int error = 0;
    for (;;) {
        rc = child.descriptor >= 0
                 ? ::waitid(P_PIDFD, static_cast<id_t>(child.descriptor), &info, flags)
                 : ::waitid(P_PID, static_cast<id_t>(child.pid), &info, flags);
        error = rc == 0 ? 0 : errno;
        if (error == EINTR)
            continue;
        // A system that gives process descriptors but cannot wait through them (before Linux
        // 5.4) refuses P_PIDFD: the child is waited for by its pid from now on, as one without
        // a descriptor is, which names it alone while it is not reaped.
        if (error != 0 && error != ECHILD && child.descriptor >= 0) {
            ::close(child.descriptor);
            child.descriptor = -1;
            continue;
        }
        break;
    }
    // Only "no such child" means it is gone; any other error tells nothing of its end, and it is
    // looked at again later.
    if (error != 0 && error != ECHILD)
        return false;
    if (rc == 0 && info.si_pid == 0)
        return false; // runs
    if (child.kept >= 0) {
        drain(child);
        ::close(child.kept);
    }
    if (child.endKept) {
        ChildEnd end;
        if (rc == 0 && info.si_code == CLD_EXITED)
            end.exitStatus = info.si_status;
        else if (rc == 0 && (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED))
            end.signal = info.si_status;
        end.errorText = std::move(child.text);
        g_ended[it->first] = std::move(end);
    }
    if (child.descriptor >= 0)
        ::close(child.descriptor);
    g_children.erase(it);
    return true;
}

// The watcher's look on a tick (g_mutex held): at the children without a process descriptor,
// or with `every` at all of them, their kept streams read first, where poll could not tell
// which had anything to say.
void lookAtChildren(bool every) {
    for (auto it = g_children.begin(); it != g_children.end();) {
        const auto next = std::next(it);
        if (every)
            drain(it->second);
        if (every || it->second.descriptor < 0)
            reapIfEnded(it, false);
        it = next;
    }
}

// The one thread that watches every started program: it reaps each as soon as it ends, whether
// or not anyone looks at it again (a program started and left to itself, as a browser, a tool
// from a menu or a helper whose line connection is dropped, would otherwise stay a defunct
// process until we end), and reads the kept error streams as they fill, so that a chatty child
// never blocks on one. It waits on the children's process descriptors all at once.
void watchChildren() {
    std::vector<pollfd> waits;
    std::vector<std::int64_t> ids;
    for (;;) {
        bool tick = false;
        waits.assign(1, pollfd{g_wake, POLLIN, 0});
        ids.assign(1, 0);
        {
            std::lock_guard lock(g_mutex);
            for (const auto& [id, child] : g_children) {
                if (child.descriptor >= 0) {
                    waits.push_back({child.descriptor, POLLIN, 0});
                    ids.push_back(id);
                } else {
                    tick = true;
                }
                if (child.keptOpen) {
                    waits.push_back({child.kept, POLLIN, 0});
                    ids.push_back(id);
                }
            }
        }
        if (::poll(waits.data(), waits.size(), tick ? kTickMs : -1) < 0 && errno != EINTR) {
            // No poll to be had (more descriptors than the limit now allows, no memory): every
            // child is looked at once a tick, and the tick is waited out first rather than the
            // poll tried again at once, which would keep a processor busy.
            std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
            std::lock_guard lock(g_mutex);
            lookAtChildren(true);
            continue;
        }
        std::lock_guard lock(g_mutex);
        if (waits[0].revents != 0) {
            std::uint64_t added = 0;
            while (::read(g_wake, &added, sizeof added) < 0 && errno == EINTR) {
            }
        }
        for (std::size_t i = 1; i < waits.size(); ++i) {
            if (waits[i].revents == 0)
                continue;
            const auto it = g_children.find(ids[i]);
            if (it == g_children.end())
                continue; // reaped meanwhile
            if (waits[i].fd == it->second.kept)
                drain(it->second);
            else
                reapIfEnded(it, false);
        }
        if (tick)
            lookAtChildren(false);
    }
}

// A forked child has none of our children, and no watcher: the thread did not come along.
extern "C" void lockChildren() {
    g_mutex.lock();
}
extern "C" void unlockChildren() {
    g_mutex.unlock();
}

extern "C" void forgetChildren() {
    for (const auto& [id, child] : g_children) {
        if (child.descriptor >= 0)
            ::close(child.descriptor);
        if (child.kept >= 0)
            ::close(child.kept);
    }
    g_children.clear();
    g_ended.clear();
    if (g_wake >= 0)
        ::close(g_wake);
    g_wake = -1;
    g_watching = false;
    g_mutex.unlock();
}

// Tells the watcher of a child just added (g_mutex held), starting it first where none runs.
// Without a watcher (no thread to be had) a child is still reaped whenever childRunning looks.
void watch() {
    static const bool forks = ::pthread_atfork(lockChildren, unlockChildren, forgetChildren) == 0;
    (void)forks;
    if (g_wake < 0)
        g_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (g_wake < 0)
        return;
    if (!g_watching) {
        try {
            startThread(watchChildren).detach();
            g_watching = true;
        } catch (const std::system_error&) {
            return;
        }
    }
    const std::uint64_t one = 1;
    while (::write(g_wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

} // namespace

namespace {

// The error number of this thread's last failed start; 0 after one that succeeded, -1 for one
// refused for a reason of ours, in t_startReason.
thread_local int t_startError = 0;
thread_local const char* t_startReason = "";

} // namespace

std::optional<std::int64_t> spawnWith(const std::filesystem::path& program,
                                      const std::vector<std::string>& arguments,
                                      const std::filesystem::path& workingFolder,
                                      posix_spawn_file_actions_t* actions, int keptFd,
                                      bool keepEnd) {
    const auto resolved = findProgram(program);
    if (!resolved) {
        std::error_code ec;
        if (program.has_parent_path() && program.is_relative()) {
            t_startError = -1;
            t_startReason = "it is named by a relative path, which is not taken from the current "
                            "folder";
        } else if (program.empty() && executableFolder().empty()) {
            // What a shipped program is without an executable's folder (shippedProgram).
            t_startError = -1;
            t_startReason = kNoExecutableFolder;
        } else {
            // A program named by its path that is there cannot be run by this user.
            t_startError =
                program.has_parent_path() && std::filesystem::exists(program, ec) ? EACCES : ENOENT;
        }
        return std::nullopt;
    }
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
    // It starts with the signal mask we were started with, not with what the starting thread
    // blocks at the moment.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &startSignalMask());
    // Never in our current folder, and with a PATH of absolute folders only: a program that
    // starts helpers by name (xdg-open starts which, run-mailcap, a browser) or loads files of
    // its current folder takes none that lie where the user happened to start us.
    auto environmentStrings = childEnvironment();
    std::vector<char*> environment;
    for (auto& s : environmentStrings)
        environment.push_back(s.data());
    environment.push_back(nullptr);
    const auto folder = workingFolder.empty() ? defaultWorkingFolder() : workingFolder;
    int rc = posix_spawn_file_actions_addchdir_np(actions, folder.c_str());
    pid_t pid = 0;
    if (rc == 0)
        rc = posix_spawn(&pid, resolved->c_str(), actions, &attr, argv.data(), environment.data());
    posix_spawnattr_destroy(&attr);
    t_startError = rc;
    if (rc != 0)
        return std::nullopt;
    // Nobody reaps the child but us, so the pid names it until we do. A system without process
    // descriptors (or none left to open) has it looked at on the watcher's ticks.
    Child child;
    child.pid = pid;
    child.descriptor = openProcessDescriptor(pid);
    child.kept = keptFd;
    child.keptOpen = keptFd >= 0;
    child.endKept = keepEnd || keptFd >= 0;
    std::lock_guard lock(g_mutex);
    const std::int64_t id =
        static_cast<std::int64_t>(pid) | static_cast<std::int64_t>(g_handedOut[pid]++) << 32;
    g_children.emplace(id, std::move(child));
    watch();
    return id;
}

std::optional<std::int64_t> spawnProcess(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments,
                                         const std::filesystem::path& workingFolder,
                                         ChildStreams streams) {
    // The error stream of an ErrorKept child is a pipe whose read end never blocks us.
    int errorPipe[2] = {-1, -1};
    if (streams == ChildStreams::ErrorKept) {
        if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
            t_startError = errno;
            return std::nullopt;
        }
        ::fcntl(errorPipe[0], F_SETFL, ::fcntl(errorPipe[0], F_GETFL) | O_NONBLOCK);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams != ChildStreams::Inherited && streams != ChildStreams::EndKept) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (streams == ChildStreams::ErrorKept)
            posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
        else
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    const auto id = spawnWith(program, arguments, workingFolder, &actions, errorPipe[0],
                              streams == ChildStreams::EndKept);
    posix_spawn_file_actions_destroy(&actions);
    if (errorPipe[1] >= 0)
        ::close(errorPipe[1]);
    if (!id && errorPipe[0] >= 0)
        ::close(errorPipe[0]);
    return id;
}

std::string lastStartError() {
    if (t_startError < 0)
        return t_startReason;
    return t_startError == 0 ? std::string() : std::strerror(t_startError);
}

bool childRunning(std::int64_t id) {
    std::lock_guard lock(g_mutex);
    const auto it = g_children.find(id);
    if (it == g_children.end())
        return false;
    // Looked at now rather than left to the watcher, so that a child that has ended is told so
    // at once.
    drain(it->second);
    return !reapIfEnded(it, false);
}

std::optional<ChildEnd> takeChildEnd(std::int64_t id) {
    std::lock_guard lock(g_mutex);
    const auto ended = g_ended.find(id);
    if (ended == g_ended.end())
        return std::nullopt;
    ChildEnd end = std::move(ended->second);
    g_ended.erase(ended);
    return end;
}

namespace {

// Sends `sig` to a child that is ours still (g_mutex held): through its process descriptor, or
// by its pid, which no other process can have while the child is not reaped.
void signalChild(const Child& child, int sig) {
    if (child.descriptor >= 0)
        signalThroughDescriptor(child.descriptor, sig);
    else
        ::kill(child.pid, sig);
}

} // namespace

void terminateChild(std::int64_t id) {
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_children.find(id);
        if (it == g_children.end() || reapIfEnded(it, false))
            return;
        signalChild(it->second, SIGTERM);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!childRunning(id))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::lock_guard lock(g_mutex);
    if (const auto it = g_children.find(id); it != g_children.end()) {
        signalChild(it->second, SIGKILL);
        reapIfEnded(it, true);
    }
}

} // namespace platform
