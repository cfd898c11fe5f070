// One interval timer bounds the start's steps, restarted at each. Its signal's handler finds the
// step under way in one atomic pointer to a step prepared beforehand, so it only writes and ends
// (or starts the program again), as a signal handler may. A thread of the bound's own, started
// at the first step bounded by its silence, watches such steps (by the display's answers to
// questions of its own, and by the time the waiting thread has run), and passes the others at
// their bound too, for a waiting thread held where no signal reaches it.
#include "platform/start/StartBound.h"

#include "platform/process/EndingSignals.h"
#include "platform/settings/ProgramFolder.h"
#include "platform/start/DisplayWatch.h"
#include "platform/start/StartWindows.h"
#include "platform/start/ThreadWait.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/time.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

/// A step as the handler needs it: the line with its end, and the environment of a start again
/// (none: the program ends).
struct Step {
    std::string line;
    std::vector<std::string> environment;
    std::vector<char*> envp;
    bool restart = false;
    std::string withoutStartAgain; // a start again's line where the program cannot start again
    bool watched = false;          // bounded by its silence, by the watching thread
    std::shared_ptr<DisplayWatch> display; // whose answers tell the silence
    std::string elsewhere; // the line of a display that answers while the thread is held
    FileLine heldOnFile;   // the line of a thread held on a file, where the step has its own
    std::chrono::milliseconds bound{};
    Clock::time_point entered;
};

/// The thread that watches the steps, started at the first step bounded by its silence.
struct Watcher {
    std::atomic<bool> stop{false};
    bool unavailable = false; // no thread to be had
    std::thread thread;
    int wake = -1; // written when a step is entered, or the watch is to stop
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
    pid_t waiting = 0;                        // the thread that armed the bound
    // The waiting thread's processor time: it does not grow while the thread waits unanswered.
    // It needs no /proc (a sandbox may hide it).
    std::optional<clockid_t> runTime;
    FileLine heldOnFile; // the line of a thread held on a file
    Watcher watcher;
};

// Never destroyed: the handler and the watching thread may still look at it while the program
// ends.
Bound& g_bound = *new Bound;
std::atomic<const Step*> g_step{nullptr};
// How often the watching thread looks at the waiting one, and asks the display.
constexpr auto kWatchInterval = std::chrono::milliseconds(100);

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

/// Tells the step's line (or `line`) and ends the program, or starts it again unless told not to.
[[noreturn]] void passBound(const Step* step, const std::string* line = nullptr,
                            bool startAgain = true) {
    if (!line)
        line = &step->line;
    writeAll(g_bound.err, line->data(), line->size());
    if (step->restart && startAgain && !g_bound.executable.empty()) {
        // The new start writes where this one was started to write, with the signals it had.
        ::dup2(g_bound.err, STDERR_FILENO);
        ::sigprocmask(SIG_SETMASK, &g_bound.mask, nullptr);
        ::execve(g_bound.executable.c_str(), g_bound.argv.data(), step->envp.data());
    }
    ::_exit(1);
}

void onBoundPassed(int) {
    const Step* step = g_step.load();
    // A watched step is the watching thread's; the signal is one of the step before.
    if (!step || step->watched || !g_step.compare_exchange_strong(step, nullptr))
        return;
    passBound(step);
}

/// The time the waiting thread has run, in nanoseconds; nothing where the system does not tell.
std::optional<std::uint64_t> readActivity() {
    timespec time{};
    if (!g_bound.runTime || ::clock_gettime(*g_bound.runTime, &time) != 0)
        return std::nullopt;
    return std::uint64_t(time.tv_sec) * 1000000000u + std::uint64_t(time.tv_nsec);
}

/// Waits until `until` at most for a step to be entered or the watch to stop.
void waitForWake(std::optional<Clock::time_point> until) {
    pollfd waiting{g_bound.watcher.wake, POLLIN, 0};
    int timeout = -1;
    if (until)
        timeout = static_cast<int>(
            std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(*until - Clock::now())
                       .count()) +
            1);
    (void)::poll(&waiting, 1, timeout);
}

/// The watch of one step bounded by its silence, kept from one look to the next.
struct Look {
    const Step* step = nullptr;
    std::optional<std::uint64_t> last; // the waiting thread's time run
    Clock::time_point quietSince;
};

/// What a look at a watched step finds.
enum class Verdict {
    Goes,   // the step goes on, or is over
    Silent, // what the step waits on has left a question unanswered its bound: its line
    Held    // the program's thread has waited the bound without being woken: what holds it
};

/// Looks at the display of a watched step: Silent when a question to it has gone unanswered
/// for the step's bound. The step is ended here when the display has taken a window.
Verdict lookAtDisplay(const Step* step, DisplayWatch& display, Clock::time_point now) {
    using State = WatchConnection::State;
    const auto silentSince = [&](Clock::time_point asked) {
        return now - std::max(asked, step->entered) >= step->bound;
    };
    WatchConnection& own = display.own();
    if (own.state() != State::Unavailable)
        own.poll(now + kWatchInterval, kWatchInterval, g_bound.watcher.wake, step->bound);
    if (display.windows().anyTaken()) {
        const Step* expected = step;
        g_step.compare_exchange_strong(expected, nullptr);
        own.close();
        return Verdict::Goes;
    }
    // The program's own connection is the display as the program meets it.
    const auto program = display.lookAtProgram();
    if (program.out && silentSince(*program.out))
        return Verdict::Silent;
    if (own.state() == State::Asking && silentSince(own.askedAt())) {
        // A connection of the watch's own that the display leaves unanswered while it answers
        // the program's questions meanwhile (a forwarder that passes one connection) tells
        // nothing of the display: the watch goes on without it.
        if (program.answered && *program.answered > own.askedAt())
            own.close();
        else
            return Verdict::Silent;
    }
    return Verdict::Goes;
}

/// Looks once at a watched step.
Verdict silent(const Step* step, Look& look) {
    const auto now = Clock::now();
    DisplayWatch* display = step->display.get();
    // Where nothing tells the time the thread has run, it is quiet from the step's first look on:
    // the whole step is bounded.
    const auto activity = readActivity();
    if (look.step != step || activity != look.last) {
        look.step = step;
        look.last = activity;
        look.quietSince = now;
    }
    if (display) {
        if (const auto verdict = lookAtDisplay(step, *display, now); verdict != Verdict::Goes)
            return verdict;
        if (g_step.load() != step)
            return Verdict::Goes;
    }
    return now - look.quietSince < step->bound ? Verdict::Goes : Verdict::Held;
}

/// The line of a step whose thread has waited its bound without being woken since `quietSince`:
/// the file it is held on, where the system names one (of the waiting thread, or of another it
/// waits on); else, where the display has answered a question asked meanwhile, it is not the
/// display that holds it; else the step's own.
std::string heldLine(const Step* step, Clock::time_point quietSince) {
    const FileLine& fileLine = step->heldOnFile ? step->heldOnFile : g_bound.heldOnFile;
    if (fileLine) {
        auto file = fileAThreadWaitsOn(g_bound.waiting);
        if (!file)
            file = fileAnotherThreadWaitsOn({g_bound.waiting, ::gettid()}, kWatchInterval);
        if (file)
            return fileLine(*file) + '\n';
    }
    if (DisplayWatch* display = step->display.get()) {
        const WatchConnection& own = display->own();
        const auto answered = own.answeredQuestionAskedAt();
        if (!step->elsewhere.empty() && own.state() != WatchConnection::State::Unavailable &&
            answered && *answered > quietSince)
            return step->elsewhere + '\n';
    }
    return step->line;
}

/// Passes a watched step that starts again at its bound. A thread held by a mount that no longer
/// answers then (on a file, or on a socket there) would hold the new start for good, as a process
/// starts another program only once its other threads have ended, and such a thread never ends
/// before the mount answers: the program ends instead, naming what holds it.
void startAgainAtBound(const Step* step) {
    const auto bound = step->entered + step->bound;
    if (Clock::now() < bound) {
        waitForWake(bound);
        return;
    }
    std::string line;
    if (const auto held = pathHeldThatDoesNotAnswer({::gettid()}, kWatchInterval))
        line = (g_bound.heldOnFile ? g_bound.heldOnFile(*held) : step->withoutStartAgain) + '\n';
    if (!g_step.compare_exchange_strong(step, nullptr))
        return;
    if (!line.empty())
        passBound(step, &line, false);
    // Started again from this thread: the others end with the old program.
    passBound(step);
}

/// Passes each step at its bound: a watched one once it has been silent that long.
void watch() {
    // The timer's signal stays with the waiting thread.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    Watcher& watcher = g_bound.watcher;
    Look look;
    while (!watcher.stop.load()) {
        std::uint64_t woken = 0;
        (void)!::read(watcher.wake, &woken, sizeof woken);
        const Step* step = g_step.load();
        if (!step) {
            waitForWake(std::nullopt);
            continue;
        }
        if (step->watched && step->restart) {
            startAgainAtBound(step);
            continue;
        }
        if (!step->watched) {
            // A start again the timer bounds (entered before this thread ran) is the timer's
            // alone: the new program would meet its signal, still to come or waiting.
            const auto bound = step->entered + step->bound;
            if (!step->restart && Clock::now() >= bound &&
                g_step.compare_exchange_strong(step, nullptr))
                passBound(step);
            waitForWake(step->restart ? std::nullopt : std::optional(bound));
            continue;
        }
        DisplayWatch* display = step->display.get();
        const bool asked = display && display->own().state() != WatchConnection::State::Unavailable;
        const Verdict verdict = silent(step, look);
        if (verdict == Verdict::Held) {
            // What holds the thread, where the system tells it; a thread woken meanwhile (the
            // look at other threads takes a while) goes on.
            const std::string held = heldLine(step, look.quietSince);
            if (readActivity() == look.last && g_step.compare_exchange_strong(step, nullptr))
                passBound(step, &held);
        } else if (verdict == Verdict::Silent && g_step.compare_exchange_strong(step, nullptr)) {
            passBound(step);
        }
        // The display's look waited its while; the waiting thread's is looked at each while.
        if (!asked)
            waitForWake(Clock::now() + kWatchInterval);
    }
}

/// True when the watching thread runs, started now if it was not yet.
bool watching() {
    Watcher& watcher = g_bound.watcher;
    if (watcher.thread.joinable())
        return true;
    if (watcher.unavailable)
        return false;
    if (watcher.wake < 0)
        watcher.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (watcher.wake < 0) {
        watcher.unavailable = true;
        return false;
    }
    watcher.stop = false;
    try {
        watcher.thread = startThread(watch);
    } catch (const std::system_error&) {
        watcher.unavailable = true;
        return false;
    }
    return true;
}

void wakeWatcher() {
    if (g_bound.watcher.wake >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(g_bound.watcher.wake, &one, sizeof one);
    }
}

void stopWatching() {
    Watcher& watcher = g_bound.watcher;
    if (watcher.thread.joinable()) {
        watcher.stop = true;
        wakeWatcher();
        watcher.thread.join();
    }
    if (watcher.wake >= 0)
        ::close(watcher.wake);
    watcher.wake = -1;
    watcher.unavailable = false;
    // The display's connections of the steps watched are over with them.
    for (const auto& step : g_bound.steps) {
        if (step->display)
            step->display->own().close();
    }
}

/// Sets the timer to pass after `bound` (at least a millisecond), or stops it.
void setTimer(std::optional<std::chrono::milliseconds> bound) {
    itimerval timer{};
    if (bound) {
        const auto ms = bound->count() > 0 ? bound->count() : 1;
        timer.it_value.tv_sec = static_cast<time_t>(ms / 1000);
        timer.it_value.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
    }
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

void enter(std::unique_ptr<Step> step, std::chrono::milliseconds bound) {
    if (!g_bound.armed)
        return;
    step->line += '\n';
    for (auto& variable : step->environment)
        step->envp.push_back(variable.data());
    step->envp.push_back(nullptr);
    step->bound = bound;
    step->entered = Clock::now();
    const Step* entered = step.get();
    g_bound.steps.push_back(std::move(step));
    if (entered->watched) {
        // The timer of the step before stops first: its signal passes over a watched step.
        setTimer(std::nullopt);
        g_step.store(entered);
        wakeWatcher();
        return;
    }
    // The timer is set after the step stands: the handler never meets one half made. Each step
    // has the whole bound from its own start.
    g_step.store(entered);
    setTimer(bound);
    wakeWatcher();
}

} // namespace

void armStartBound(int argc, char** argv, FileLine heldOnFile) {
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
    g_bound.executable = executablePath().string();

    struct sigaction action {};
    action.sa_handler = onBoundPassed;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, &g_bound.previous);
    // A parent may have started the program with the signal blocked.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &alarm, &g_bound.mask);
    g_bound.waiting = ::gettid();
    clockid_t runTime{};
    g_bound.runTime.reset();
    if (::pthread_getcpuclockid(::pthread_self(), &runTime) == 0)
        g_bound.runTime = runTime;
    g_bound.heldOnFile = std::move(heldOnFile);
    g_bound.armed = true;
}

void enterStartStep(const std::string& line, std::chrono::milliseconds bound) {
    auto step = std::make_unique<Step>();
    step->line = line;
    enter(std::move(step), bound);
}

void enterStartStepBoundingSilence(const std::string& line, std::chrono::milliseconds bound,
                                   FileLine heldOnFile) {
    auto step = std::make_unique<Step>();
    step->line = line;
    step->heldOnFile = std::move(heldOnFile);
    // Without a thread of the bound's own the whole step is bounded, by the timer.
    step->watched = g_bound.armed && watching();
    enter(std::move(step), bound);
}

void enterDisplayStep(const std::string& line, const std::string& elsewhere,
                      std::shared_ptr<DisplayWatch> display, std::chrono::milliseconds bound) {
    auto step = std::make_unique<Step>();
    step->line = line;
    step->elsewhere = elsewhere;
    step->watched = g_bound.armed && watching();
    step->display = std::move(display);
    enter(std::move(step), bound);
}

void passStartBound(const std::string& line) {
    if (!g_bound.armed) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::_Exit(1);
    }
    // Neither the timer's signal nor the watching thread passes a step meanwhile.
    setTimer(std::nullopt);
    g_step.store(nullptr);
    Step last;
    last.line = line + '\n';
    passBound(&last);
}

void enterStartStepOrStartAgain(const std::string& line,
                                const std::vector<std::string>& environment,
                                const std::string& withoutStartAgain,
                                std::chrono::milliseconds bound) {
    auto step = std::make_unique<Step>();
    step->line = line;
    step->environment = environment;
    step->restart = true;
    step->withoutStartAgain = withoutStartAgain.empty() ? line : withoutStartAgain;
    // Watched where the bound's own thread runs already: a thread held by a mount that no
    // longer answers would hold a start again for good.
    step->watched = g_bound.armed && g_bound.watcher.thread.joinable();
    enter(std::move(step), bound);
}

void endStartBound() {
    if (!g_bound.armed)
        return;
    sigset_t alarm, before;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::pthread_sigmask(SIG_BLOCK, &alarm, &before);
    setTimer(std::nullopt);
    g_step.store(nullptr);
    stopWatching();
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
