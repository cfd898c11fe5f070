// One interval timer bounds the start's steps. Its signal's handler finds the step under way in
// one atomic pointer to a step prepared beforehand, so it only writes and ends (or starts the
// program again), as a signal handler may.
#include "platform/start/StartBound.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/time.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

/// A step as the handler needs it: the line with its end, and the environment of a start again
/// (none: the program ends).
struct Step {
    std::string line;
    std::vector<std::string> environment;
    std::vector<char*> envp;
    bool restart = false;
};

struct Bound {
    bool armed = false;
    int err = -1;
    std::string executable;
    std::vector<std::string> args;
    std::vector<char*> argv;
    sigset_t mask{};              // the arming thread's signal mask, given back to a start again
    struct sigaction previous {}; // SIGALRM as the program had it
    std::vector<std::unique_ptr<Step>> steps; // every step prepared: the handler may still see one
};

Bound g_bound;
std::atomic<const Step*> g_step{nullptr};

void writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void onBoundPassed(int) {
    const Step* step = g_step.exchange(nullptr);
    if (!step)
        return;
    writeAll(g_bound.err, step->line.data(), step->line.size());
    if (step->restart && !g_bound.executable.empty()) {
        // The new start writes where this one was started to write, with the signals it had.
        ::dup2(g_bound.err, STDERR_FILENO);
        ::sigprocmask(SIG_SETMASK, &g_bound.mask, nullptr);
        ::execve(g_bound.executable.c_str(), g_bound.argv.data(), step->envp.data());
    }
    ::_exit(1);
}

void setTimer(std::chrono::milliseconds bound) {
    itimerval timer{};
    const auto ms = bound.count() > 0 ? bound.count() : 1;
    timer.it_value.tv_sec = static_cast<time_t>(ms / 1000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

void enter(std::unique_ptr<Step> step, std::chrono::milliseconds bound) {
    if (!g_bound.armed)
        return;
    step->line += '\n';
    for (auto& variable : step->environment)
        step->envp.push_back(variable.data());
    step->envp.push_back(nullptr);
    // The timer is set after the step stands: the handler never meets one half made.
    g_step.store(step.get());
    g_bound.steps.push_back(std::move(step));
    setTimer(bound);
}

} // namespace

void armStartBound(int argc, char** argv) {
    if (g_bound.armed)
        endStartBound();
    g_bound.err = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    g_bound.args.clear();
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        g_bound.args.emplace_back(argv[i]);
    g_bound.argv.clear();
    for (auto& arg : g_bound.args)
        g_bound.argv.push_back(arg.data());
    g_bound.argv.push_back(nullptr);
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    g_bound.executable = length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "";

    struct sigaction action {};
    action.sa_handler = onBoundPassed;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, &g_bound.previous);
    // A parent may have started the program with the signal blocked.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &alarm, &g_bound.mask);
    g_bound.armed = true;
}

void enterStartStep(const std::string& line, std::chrono::milliseconds bound) {
    auto step = std::make_unique<Step>();
    step->line = line;
    enter(std::move(step), bound);
}

void enterStartStepOrStartAgain(const std::string& line,
                                const std::vector<std::string>& environment,
                                std::chrono::milliseconds bound) {
    auto step = std::make_unique<Step>();
    step->line = line;
    step->environment = environment;
    step->restart = true;
    enter(std::move(step), bound);
}

void endStartBound() {
    if (!g_bound.armed)
        return;
    sigset_t alarm, before;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::pthread_sigmask(SIG_BLOCK, &alarm, &before);
    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    g_step.store(nullptr);
    // A signal of the timer's last moment, still waiting, is taken here rather than by the
    // program's own disposition.
    const timespec none{};
    while (::sigtimedwait(&alarm, nullptr, &none) == SIGALRM) {
    }
    ::sigaction(SIGALRM, &g_bound.previous, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (g_bound.err >= 0)
        ::close(g_bound.err);
    g_bound.err = -1;
    g_bound.armed = false;
}

int startErrorDescriptor() {
    return g_bound.armed ? g_bound.err : -1;
}

std::vector<std::string> environmentWith(const char* name, const char* value) {
    std::vector<std::string> environment;
    const std::string prefix = std::string(name) + "=";
    for (char** variable = environ; variable && *variable; ++variable) {
        if (std::strncmp(*variable, prefix.c_str(), prefix.size()) != 0)
            environment.emplace_back(*variable);
    }
    if (value)
        environment.push_back(prefix + value);
    return environment;
}

} // namespace platform
