// The clean-up registry: hidden files listed so that a handler can remove them without locks
// or allocation, the handlers of every signal whose default action ends the program, and the
// process-wide hold that defers those signals while a set is put in place.
#include "platform/save/Registry.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace platform::save {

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

/// The hidden files of this process that are neither in place nor removed yet. An entry holds
/// its path in place (never freed, never moved), so a handler that reads it meets no freed
/// memory. Blocks of entries are only appended. An entry is written only while free, under a
/// PlacementHold, and while no walk is under way: the walk that ends the process on a signal
/// comes when no hold is under way and none can start, and the one at exit() sets `walking`
/// before it reads any entry while a writer waits for it to be clear, so no walk reads an
/// entry while its path is rewritten. Each entry carries the process that made it, so a child
/// forked meanwhile never removes its parent's files.
class Temporaries {
public:
    int add(const std::string& path) {
        if (path.size() >= PATH_MAX) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::lock_guard lock(m_mutex);
        if (m_free < 0)
            grow();
        const int index = m_free;
        Entry& entry = at(index);
        m_free = entry.nextFree;
        // exit() on another thread may be removing the files; until it is done, no entry may
        // change under it.
        while (m_walking.load())
            ::sched_yield();
        std::memcpy(entry.path, path.c_str(), path.size() + 1);
        entry.owner.store(::getpid());
        entry.live.store(true);
        return index;
    }

    void drop(int index) {
        if (index < 0)
            return;
        std::lock_guard lock(m_mutex);
        Entry& entry = at(index);
        entry.live.store(false);
        entry.nextFree = m_free;
        m_free = index;
    }

    /// Removes every listed file of this process. Async-signal-safe.
    void removeFiles() {
        m_walking.store(true);
        const pid_t self = ::getpid();
        for (Block* block = &m_first; block; block = block->next.load()) {
            for (Entry& entry : block->entries) {
                if (entry.live.load() && entry.owner.load() == self)
                    ::unlink(entry.path);
            }
        }
        // At exit the program may still save in a static destructor.
        m_walking.store(false);
    }

private:
    struct Entry {
        std::atomic<bool> live{false};
        std::atomic<pid_t> owner{0};
        int nextFree = -1; // under the lock
        char path[PATH_MAX];
    };
    static constexpr int kBlockEntries = 32;
    struct Block {
        Entry entries[kBlockEntries];
        std::atomic<Block*> next{nullptr};
    };

    Entry& at(int index) {
        return m_blocks[static_cast<std::size_t>(index / kBlockEntries)]
            ->entries[index % kBlockEntries];
    }

    void grow() {
        Block* block = &m_first;
        if (!m_blocks.empty()) {
            block = new Block;
            m_blocks.back()->next.store(block);
        }
        const int base = static_cast<int>(m_blocks.size()) * kBlockEntries;
        m_blocks.push_back(block);
        for (int i = kBlockEntries - 1; i >= 0; --i) {
            block->entries[i].nextFree = m_free;
            m_free = base + i;
        }
    }

    std::mutex m_mutex;
    Block m_first;
    std::vector<Block*> m_blocks; // by number
    int m_free = -1;              // first free entry, linked through nextFree
    std::atomic<bool> m_walking{false};
};

std::atomic<Temporaries*> g_temporaries{nullptr};

// The process's placements and the signal that claimed it, in one word: the low byte holds the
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

// The holds of this thread: only the outermost counts, so an inner one never waits for a
// claim that its own outer hold keeps from ending the process.
thread_local int t_holds = 0;

void removeListed() {
    if (Temporaries* temporaries = g_temporaries.load())
        temporaries->removeFiles();
}

/// For a thread that may not go on because a signal claimed the process: the one that ends it
/// needs nothing from this thread. Async-signal-safe.
[[noreturn]] void waitForTheEnd() {
    for (;;)
        ::pause();
}

/// Removes the listed files and ends the process by `sig`'s default action, from a handler or
/// from a thread that blocks `sig`. Async-signal-safe.
[[noreturn]] void endBy(int sig) {
    removeListed();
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
    // The last hold ends the process once its files stand.
    errno = saved;
}

extern "C" void forgetPlacementsInChild() {
    // A child has only the thread that forked: the holds of the others are not its own, nor is
    // a signal that claimed the parent.
    g_state.store(t_holds > 0 ? kOneHold : 0);
}

extern "C" void onExit() {
    // exit() on another thread while a set is placed: the set is let finish first. Once a
    // signal claimed the process, it ends the process by that signal instead.
    for (;;) {
        const unsigned state = g_state.load();
        if (claimOf(state) != 0)
            waitForTheEnd();
        if (holdsOf(state) == 0)
            break;
        ::sched_yield();
    }
    removeListed();
}

/// The process's list, made on first use together with the handlers that empty it. A signal
/// the program ignores or handles itself is left to it.
Temporaries& temporaries() {
    static Temporaries* const list = [] {
        // Never destroyed: files of objects that outlive the static destructors stay listed.
        auto* made = new Temporaries;
        g_temporaries.store(made);
        std::atexit(onExit);
        ::pthread_atfork(nullptr, nullptr, forgetPlacementsInChild);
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
        return made;
    }();
    return *list;
}

} // namespace

void setBeforeClaimHook(void (*hook)()) {
    g_beforeClaim.store(hook);
}

std::span<const int> endingSignals() {
    return kEndingSignals;
}

void letEndingSignalsIn() {
    sigset_t ours;
    sigemptyset(&ours);
    for (const int sig : kEndingSignals) {
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
            current.sa_handler == onEndingSignal)
            sigaddset(&ours, sig);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &ours, nullptr);
}

void passOnPendingSignals() {
    sigset_t blocked, pending;
    if (::pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0 || ::sigpending(&pending) != 0)
        return;
    for (const int sig : kEndingSignals) {
        if (!sigismember(&blocked, sig) || !sigismember(&pending, sig))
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

int registerTemporary(const std::string& path) {
    PlacementHold hold;
    return temporaries().add(path);
}

void forgetTemporary(int entry) {
    if (entry >= 0)
        temporaries().drop(entry);
}

PlacementHold::PlacementHold() {
    if (t_holds++ > 0)
        return;
    // The handlers come first: a signal before them would end the program and leave what the
    // first hold makes.
    temporaries();
    // Blocked here as well, so that the signals land on another thread or wait in the kernel
    // rather than interrupt the renames.
    const sigset_t set = endingSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &m_before);
    unsigned state = g_state.load();
    do {
        if (claimOf(state) != 0)
            waitForTheEnd();
    } while (!g_state.compare_exchange_weak(state, state + kOneHold));
}

PlacementHold::~PlacementHold() {
    if (--t_holds > 0)
        return;
    const unsigned before = g_state.fetch_sub(kOneHold);
    if (holdsOf(before) == 1 && claimOf(before) != 0)
        endBy(claimOf(before));
    ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
}

} // namespace platform::save
