// The system tells the call a thread is held in, with its arguments, in /proc/self/task/ID/syscall
// ("NUMBER ARG1 ... ARG6 STACK PC", or "running"). A path is read from the thread's own memory,
// as the call was given it; a descriptor is named by its link in /proc/self/fd.
#include "platform/start/ThreadWait.h"

#include "platform/process/EndingSignals.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

/// Where a system call names the file it works on.
enum class Names { Nothing, Path, PathAt, Descriptor };

/// The argument that names the file: the path (Path: the first; PathAt: the second, after the
/// folder's descriptor) or the descriptor (the first).
Names namesOf(long call) {
    switch (call) {
#ifdef SYS_open
    case SYS_open:
#endif
#ifdef SYS_stat
    case SYS_stat:
#endif
#ifdef SYS_lstat
    case SYS_lstat:
#endif
#ifdef SYS_access
    case SYS_access:
#endif
#ifdef SYS_readlink
    case SYS_readlink:
#endif
#ifdef SYS_mkdir
    case SYS_mkdir:
#endif
#ifdef SYS_unlink
    case SYS_unlink:
#endif
    case SYS_truncate:
    case SYS_chdir:
    case SYS_statfs:
        return Names::Path;
    case SYS_openat:
    case SYS_newfstatat:
    case SYS_statx:
    case SYS_faccessat:
#ifdef SYS_faccessat2
    case SYS_faccessat2:
#endif
#ifdef SYS_openat2
    case SYS_openat2:
#endif
    case SYS_readlinkat:
    case SYS_mkdirat:
    case SYS_unlinkat:
        return Names::PathAt;
    case SYS_read:
    case SYS_write:
    case SYS_pread64:
    case SYS_pwrite64:
    case SYS_readv:
    case SYS_writev:
    case SYS_fstat:
    case SYS_fstatfs:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_getdents64:
    case SYS_flock:
    case SYS_ftruncate:
    case SYS_fchdir:
        return Names::Descriptor;
    default:
        return Names::Nothing;
    }
}

/// What a link in /proc/self names; nothing where it is no file ("socket:[1]", "pipe:[2]").
std::optional<std::string> linkOf(const std::string& link) {
    std::array<char, 4096> target{};
    const ssize_t size = ::readlink(link.c_str(), target.data(), target.size() - 1);
    if (size <= 0 || target[0] != '/')
        return std::nullopt;
    return std::string(target.data(), static_cast<std::size_t>(size));
}

/// The text at `address` in this process's memory, up to its end; nothing where it cannot be
/// read.
std::optional<std::string> textAt(std::uintptr_t address) {
    std::array<char, 4096> text{};
    // Read a page at a time: the text may end just before memory that cannot be read.
    std::size_t got = 0;
    while (got < text.size() - 1) {
        const std::size_t page = 4096 - (address + got) % 4096;
        iovec local{text.data() + got, std::min(page, text.size() - 1 - got)};
        iovec remote{reinterpret_cast<void*>(address + got), local.iov_len};
        const ssize_t read = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
        if (read <= 0)
            break;
        const std::string_view part(text.data() + got, static_cast<std::size_t>(read));
        got += static_cast<std::size_t>(read);
        if (part.find('\0') != std::string_view::npos)
            break;
    }
    if (got == 0 || text[0] == '\0')
        return std::nullopt;
    return std::string(text.data());
}

/// How much the thread has run ("TIME_ON_CPU_NS WAIT_NS TIMES_RUN"); empty where the system
/// does not tell.
std::string runsOf(pid_t thread) {
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/schedstat");
    std::string runs;
    std::getline(file, runs);
    return runs;
}

/// The threads of this process but `except`, by id.
std::vector<pid_t> threadsBut(std::initializer_list<pid_t> except) {
    std::vector<pid_t> threads;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            char* end = nullptr;
            const auto thread = static_cast<pid_t>(std::strtol(entry->d_name, &end, 10));
            if (thread > 0 && *end == '\0' &&
                std::find(except.begin(), except.end(), thread) == except.end())
                threads.push_back(thread);
        }
        ::closedir(tasks);
    }
    return threads;
}

/// The path of the local socket a thread is held connecting to (a socket on a mount that no
/// longer answers holds the call looking it up); nothing for any other call, or an abstract name.
std::optional<std::string> socketAThreadConnectsTo(pid_t thread) {
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long call = -1;
    std::string descriptor, address;
    if (!(file >> call >> descriptor >> address) || call != SYS_connect)
        return std::nullopt;
    const auto at = static_cast<std::uintptr_t>(std::strtoull(address.c_str(), nullptr, 16));
    sa_family_t family = 0;
    iovec local{&family, sizeof family};
    iovec remote{reinterpret_cast<void*>(at), sizeof family};
    if (::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) != sizeof family ||
        family != AF_UNIX)
        return std::nullopt;
    auto path = textAt(at + offsetof(sockaddr_un, sun_path));
    if (!path || path->front() != '/')
        return std::nullopt;
    return path;
}

/// True when a look at `path` answers within `wait`. The look is made on a thread of its own,
/// left behind where the path does not answer; where no thread can be had, it answers.
bool answersLook(const std::string& path, std::chrono::milliseconds wait) {
    struct Look {
        std::mutex lock;
        std::condition_variable done;
        bool answered = false;
    };
    const auto look = std::make_shared<Look>();
    try {
        startThread([look, path] {
            struct stat info {};
            (void)::lstat(path.c_str(), &info);
            const std::lock_guard<std::mutex> guard(look->lock);
            look->answered = true;
            look->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return true;
    }
    std::unique_lock<std::mutex> guard(look->lock);
    return look->done.wait_for(guard, wait, [&] { return look->answered; });
}

// The path a thread other than `except` stays held on for `look` without running, as pathOf
// names it, where held (given the path) agrees: each thread is looked at twice, `look` apart.
template <class PathOf, class Held>
std::optional<std::string> pathAThreadStaysOn(std::initializer_list<pid_t> except,
                                              std::chrono::milliseconds look, PathOf pathOf,
                                              Held stillHeld) {
    struct Seen {
        pid_t thread;
        std::string path, runs;
    };
    std::vector<Seen> seen;
    for (const pid_t thread : threadsBut(except)) {
        if (auto path = pathOf(thread))
            seen.push_back({thread, std::move(*path), runsOf(thread)});
    }
    if (seen.empty())
        return std::nullopt;
    // A thread that reads a file that answers is in the same call a moment at most.
    std::this_thread::sleep_for(look);
    for (const auto& s : seen) {
        if (!s.runs.empty() && runsOf(s.thread) == s.runs && pathOf(s.thread) == s.path &&
            stillHeld(s.path))
            return s.path;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> pathHeldThatDoesNotAnswer(std::initializer_list<pid_t> except,
                                                     std::chrono::milliseconds look) {
    return pathAThreadStaysOn(
        except, look,
        [](pid_t thread) {
            auto path = fileAThreadWaitsOn(thread);
            return path ? path : socketAThreadConnectsTo(thread);
        },
        [look](const std::string& path) { return !answersLook(path, look); });
}

std::optional<std::string> fileAnotherThreadWaitsOn(std::initializer_list<pid_t> except,
                                                    std::chrono::milliseconds look) {
    return pathAThreadStaysOn(except, look, fileAThreadWaitsOn,
                              [](const std::string&) { return true; });
}

std::optional<std::string> fileAThreadWaitsOn(pid_t thread) {
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    std::istringstream words(line);
    long call = -1;
    std::array<std::uintptr_t, 2> args{};
    if (!(words >> call) || call < 0)
        return std::nullopt;
    for (auto& arg : args) {
        std::string word;
        if (!(words >> word))
            return std::nullopt;
        arg = static_cast<std::uintptr_t>(std::strtoull(word.c_str(), nullptr, 16));
    }
    const Names names = namesOf(call);
    if (names == Names::Descriptor)
        return linkOf("/proc/self/fd/" + std::to_string(static_cast<int>(args[0])));
    if (names == Names::Nothing)
        return std::nullopt;
    auto path = textAt(args[names == Names::Path ? 0 : 1]);
    if (!path || path->front() == '/')
        return path;
    // A relative path: from the folder the call was given, or the current one.
    const int folder = names == Names::PathAt ? static_cast<int>(args[0]) : AT_FDCWD;
    const auto base = linkOf(folder == AT_FDCWD ? std::string("/proc/self/cwd")
                                                : "/proc/self/fd/" + std::to_string(folder));
    if (!base)
        return path;
    return *base + (base->back() == '/' ? "" : "/") + *path;
}

namespace {

/// True when `path` is `folder` or lies in it, lexically.
bool within(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    (void)rest;
    return end == folder.end();
}

std::filesystem::path normal(const std::filesystem::path& path) {
    auto normalised = path.lexically_normal();
    // "/a/b/" and "/a/b" are one folder.
    if (normalised.has_relative_path() && normalised.filename().empty())
        normalised = normalised.parent_path();
    return normalised;
}

} // namespace

std::vector<FolderLink> linksIn(const std::filesystem::path& folder) {
    std::vector<FolderLink> links;
    DIR* entries = ::opendir(folder.c_str());
    if (!entries)
        return links;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN))
            continue;
        const auto link = folder / name;
        std::array<char, 4096> target{};
        const ssize_t size = ::readlink(link.c_str(), target.data(), target.size() - 1);
        if (size <= 0)
            continue;
        const std::filesystem::path to(std::string(target.data(), static_cast<std::size_t>(size)));
        links.push_back({normal(link), normal(to.is_absolute() ? to : folder / to)});
    }
    ::closedir(entries);
    return links;
}

std::optional<FolderLink> linkTo(const std::filesystem::path& file,
                                 const std::filesystem::path& folder,
                                 const std::vector<FolderLink>& links) {
    const auto path = normal(file), in = normal(folder);
    // The link itself, or what lies past it as the call named it.
    for (const auto& link : links) {
        if (within(path, link.link))
            return link;
    }
    if (within(path, in))
        return std::nullopt;
    // Where it leads, or beside that: a folder's work there (its record, the hidden folders of
    // a creation) is reached through it too.
    for (const auto& link : links) {
        if (within(path, link.target) ||
            (link.target.has_relative_path() && path.parent_path() == link.target.parent_path()))
            return link;
    }
    // On the way to the folder, or else to where a link leads.
    if (within(in, path))
        return std::nullopt;
    for (const auto& link : links) {
        if (within(link.target, path))
            return link;
    }
    return std::nullopt;
}

bool onTheWay(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto a = normal(path), b = normal(folder);
    return within(a, b) || within(b, a);
}

} // namespace platform
