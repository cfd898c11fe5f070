// The ending signals' handlers and the process-wide hold that defers them, the clean-up they run
// before the program ends, and the start of the program's own threads.
#include "platform/process/EndingSignals.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// All are below 32, so the one that claims the process fits in a byte.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,   SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

sigset_t endingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kEndingSignals)
        sigaddset(&set, sig);
    return set;
}

sigset_t currentMask() {
    sigset_t mask;
    sigemptyset(&mask);
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return mask;
}

// What the program was started with that its started programs and threads depend on, taken
// once on its main thread before main: the signal mask (a parent's choice, kept across exec),
// and SIGCHLD set back to its default. A parent that ignores SIGCHLD (or asks for no defunct
// children) passes that on across exec too, and then the system reaps our children the moment
// they end, so no started program's exit status could ever be known.
sigset_t takeStartState() {
    struct sigaction child {};
    if (::sigaction(SIGCHLD, nullptr, &child) == 0 &&
        (child.sa_handler == SIG_IGN || (child.sa_flags & SA_NOCLDWAIT))) {
        const bool handled = (child.sa_flags & SA_SIGINFO) ||
                             (child.sa_handler != SIG_IGN && child.sa_handler != SIG_DFL);
        if (handled) {
            child.sa_flags &= ~SA_NOCLDWAIT;
        } else {
            child.sa_handler = SIG_DFL;
            child.sa_flags = 0;
            sigemptyset(&child.sa_mask);
        }
        ::sigaction(SIGCHLD, &child, nullptr);
    }
    return currentMask();
}

const sigset_t g_startMask = takeStartState();

std::atomic<void (*)()> g_cleanup{nullptr};

// The process's holds and the signal that claimed it, in one word: the low byte holds the
// claiming signal (0: none yet), the rest the number of holds under way. One word, so that a
// claim and the start of a hold are ordered once for all threads: either the hold sees the
// claim and does not start, or the claim sees the hold and leaves the end to the last hold.
// Whoever brings the word to "claimed, no holds" ends the process, and that happens once: the
// handler whose claim finds no hold, or the last hold to go after a claim.
std::atomic<unsigned> g_state{0};
constexpr unsigned kClaimBits = 0xffu;
constexpr unsigned kOneHold = 0x100u;

int claimOf(unsigned state) {
    return static_cast<int>(state & kClaimBits);
}

unsigned holdsOf(unsigned state) {
    return state / kOneHold;
}

static_assert(sizeof(g_state) == sizeof(unsigned) && std::atomic<unsigned>::is_always_lock_free);

/// Waits until g_state may no longer be `seen` (woken by wakeStateWaiters, or after a tenth of a
/// second at most), without using the processor meanwhile.
void waitForStateChange(unsigned seen) {
    const timespec tick{0, 100'000'000};
    ::syscall(SYS_futex, reinterpret_cast<unsigned*>(&g_state), FUTEX_WAIT_PRIVATE, seen, &tick,
              nullptr, 0);
}

/// Wakes every waitForStateChange. Async-signal-safe.
void wakeStateWaiters() {
    ::syscall(SYS_futex, reinterpret_cast<unsigned*>(&g_state), FUTEX_WAKE_PRIVATE, INT_MAX,
              nullptr, nullptr, 0);
}

// The holds of this thread: only the outermost counts, so an inner one never waits for a claim
// that its own outer hold keeps from ending the process.
thread_local int t_holds = 0;
// The thread's signal mask before its outermost hold, while one is under way.
thread_local const sigset_t* t_maskBeforeHolds = nullptr;

void cleanUp() {
    if (void (*const cleanup)() = g_cleanup.load())
        cleanup();
}

/// For a thread that may not go on because a signal claimed the process: the one that ends it
/// needs nothing from this thread. Async-signal-safe.
[[noreturn]] void waitForTheEnd() {
    for (;;)
        ::pause();
}

/// Runs the clean-up and ends the process by `sig`'s default action, from a handler or from a
/// thread that blocks `sig`. Async-signal-safe.
[[noreturn]] void endBy(int sig) {
    cleanUp();
    // Our handler is only ever installed over the default action, so that is what the program
    // asked for. Sent to this thread and let in here, the signal acts at once whatever the
    // other threads block; sent to the process, it could wait for ever where all of them do.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    ::raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    // Reached only where another thread gave the signal a handler or ignored it meanwhile.
    ::_exit(128 + sig);
}

/// Lets this thread's outermost hold go. The last hold to go ends the process by the signal
/// that claimed it meanwhile, or wakes an exit() that waits for the holds.
void letHoldGo() {
    const unsigned before = g_state.fetch_sub(kOneHold);
    if (holdsOf(before) != 1)
        return;
    if (claimOf(before) != 0)
        endBy(claimOf(before));
    wakeStateWaiters();
}

std::atomic<void (*)()> g_beforeClaim{nullptr};

extern "C" void onEndingSignal(int sig) {
    const int saved = errno;
    unsigned state = g_state.load();
    if (void (*const hook)() = g_beforeClaim.load())
        hook();
    // Claimed by compare-and-swap: a hold that started since the state was read makes it fail
    // and be read again, so the claim never overwrites a hold it has not seen.
    do {
        // A second signal: the first one ends the process.
        if (claimOf(state) != 0) {
            errno = saved;
            return;
        }
    } while (!g_state.compare_exchange_weak(state, state | static_cast<unsigned>(sig)));
    if (holdsOf(state) == 0)
        endBy(sig);
    // An exit() waiting for the holds waits for the end now.
    wakeStateWaiters();
    // The last hold ends the process once its files stand.
    errno = saved;
}

extern "C" void forgetHoldsInChild() {
    // A child has only the thread that forked: the holds of the others are not its own, nor is
    // a signal that claimed the parent.
    g_state.store(t_holds > 0 ? kOneHold : 0);
}

extern "C" void onExit() {
    // exit() inside a hold of this very thread: that hold never goes, and waiting for it would
    // keep the process for ever, deaf to every ending signal. It is let go here, as its end
    // would be: a signal that claimed the process meanwhile ends it, and one that waits on this
    // thread is let in by the mask from before the hold.
    if (t_holds > 0) {
        t_holds = 0;
        letHoldGo();
        if (const sigset_t* mask = t_maskBeforeHolds)
            ::pthread_sigmask(SIG_SETMASK, mask, nullptr);
        t_maskBeforeHolds = nullptr;
    }
    // exit() on another thread while a hold is under way: what it places is let finish first.
    // Once a signal claimed the process, it ends the process by that signal instead.
    for (;;) {
        const unsigned state = g_state.load();
        if (claimOf(state) != 0)
            waitForTheEnd();
        if (holdsOf(state) == 0)
            break;
        waitForStateChange(state);
    }
    cleanUp();
}

/// The handlers of the ending signals, the clean-up at exit() and the reset in a forked child,
/// installed once. A signal the program ignores or handles itself is left to it.
void installOnce() {
    static const bool installed = [] {
        std::atexit(onExit);
        ::pthread_atfork(nullptr, nullptr, forgetHoldsInChild);
        for (const int sig : kEndingSignals) {
            struct sigaction current {};
            if (::sigaction(sig, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
                current.sa_handler != SIG_DFL)
                continue;
            struct sigaction handler {};
            handler.sa_handler = onEndingSignal;
            handler.sa_mask = endingSignalSet();
            // A thread whose signal is only noted goes on with what it was waiting for.
            handler.sa_flags = SA_RESTART;
            ::sigaction(sig, &handler, nullptr);
        }
        return true;
    }();
    (void)installed;
}

/// Passes each signal that waits on the calling thread because the thread blocks it to the
/// whole process, so that it is not lost when the thread ends.
void passOnPendingSignals() {
    sigset_t blocked, pending;
    if (::pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0 || ::sigpending(&pending) != 0)
        return;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&blocked, sig) != 1 || sigismember(&pending, sig) != 1)
            continue;
        // Taken from this thread (or from the process, where it waits for a thread that lets
        // it in: sent again, it waits there as before) and sent to the process.
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        const struct timespec now {};
        if (::sigtimedwait(&one, nullptr, &now) == sig)
            ::kill(::getpid(), sig);
    }
}

} // namespace

std::span<const int> endingSignals() {
    return kEndingSignals;
}

void setEndingCleanup(void (*cleanup)()) {
    installOnce();
    g_cleanup.store(cleanup);
}

const sigset_t& startSignalMask() {
    return g_startMask;
}

void setBeforeClaimHook(void (*hook)()) {
    g_beforeClaim.store(hook);
}

std::thread startThread(std::function<void()> work) {
    // Started with every signal blocked, so that none lands on it before it has taken the
    // program's mask, whatever the starting thread blocks (a hold, a thread that leaves signals
    // to another one); one sent meanwhile waits on it and acts then.
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        std::thread thread([work = std::move(work)] {
            ::pthread_sigmask(SIG_SETMASK, &g_startMask, nullptr);
            work();
            // Whatever the work blocked and was sent to this thread alone would go with it.
            passOnPendingSignals();
        });
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return thread;
    } catch (...) {
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        throw;
    }
}

EndingSignalHold::EndingSignalHold() {
    if (t_holds++ > 0)
        return;
    // The handlers come first: a signal before them would end the program and leave what the
    // hold is there to finish.
    installOnce();
    // Blocked here as well, so that the signals land on another thread or wait in the kernel
    // rather than interrupt the renames.
    const sigset_t set = endingSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &m_before);
    t_maskBeforeHolds = &m_before;
    unsigned state = g_state.load();
    do {
        if (claimOf(state) != 0)
            waitForTheEnd();
    } while (!g_state.compare_exchange_weak(state, state + kOneHold));
}

EndingSignalHold::~EndingSignalHold() {
    // None left: exit() inside this hold let it go already.
    if (t_holds == 0)
        return;
    if (--t_holds > 0)
        return;
    t_maskBeforeHolds = nullptr;
    letHoldGo();
    ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
}

} // namespace platform
