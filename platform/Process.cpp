// Child processes on POSIX through posix_spawn; the program's own children only.
#include "platform/Process.h"

#include "platform/ProgramFolder.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// Children started and not reaped yet. A pid stays ours until waitpid has collected it, so
// signalling a pid from this set can never hit an unrelated process.
std::mutex g_mutex;
std::set<pid_t> g_children;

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

std::optional<std::int64_t> spawnProcess(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments) {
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
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, resolved->c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return std::nullopt;
    std::lock_guard lock(g_mutex);
    g_children.insert(pid);
    return pid;
}

bool childRunning(std::int64_t id) {
    const auto pid = static_cast<pid_t>(id);
    std::lock_guard lock(g_mutex);
    if (!g_children.count(pid))
        return false;
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == 0)
        return true;
    g_children.erase(pid);
    return false;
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
        ::waitpid(pid, &status, 0);
        g_children.erase(pid);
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
