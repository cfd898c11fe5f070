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

// Every signal whose default action ends the program and that a save may meet: an interrupt,
// a termination request, a closed terminal, a quit key, a closed pipe, alarms and profiling
// timers, the user signals, and the CPU and file size limits. All are below 32, so one word
// notes which arrived.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,   SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kEndingSignals)
        sigaddset(&set, sig);
    return set;
}

/// The hidden files of this process that are neither in place nor removed yet. An entry holds
/// its path in place (never freed, never moved), so a handler that reads it meets no freed
/// memory. Blocks of entries are only appended. An entry is written only while free and while
/// no handler walks the list; a handler sets `walking` before it reads any entry, and a writer
/// waits for it to be clear, so no handler reads an entry while its path is rewritten. Each
/// entry carries the process that made it, so a child forked meanwhile never removes its
/// parent's files.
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
        // A handler that is removing the files ends the process; until it is done, no entry may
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
// The number of placements under way in the process, and the ending signals that arrived
// meanwhile (bit n for signal n).
std::atomic<int> g_placing{0};
std::atomic<unsigned> g_deferred{0};

void removeListed() {
    if (Temporaries* temporaries = g_temporaries.load())
        temporaries->removeFiles();
}

extern "C" void onEndingSignal(int sig) {
    const int saved = errno;
    // Noted first, then the placements looked at: either a placement still under way sees the
    // note when it ends, or this handler sees none under way.
    g_deferred.fetch_or(1u << sig);
    if (g_placing.load() > 0) {
        errno = saved;
        return;
    }
    removeListed();
    // Then end as the signal would have without us: it is blocked while this handler runs and
    // strikes with its default action as soon as the handler returns.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    errno = saved;
}

extern "C" void forgetPlacementsInChild() {
    // A child forked while another thread placed files has no such thread.
    g_placing.store(0);
    g_deferred.store(0);
}

extern "C" void onExit() {
    // exit() on another thread while a set is placed: the set is let finish first.
    while (g_placing.load() > 0)
        ::sched_yield();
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
            handler.sa_mask = endingSignals();
            // A thread whose signal is only noted goes on with what it was waiting for.
            handler.sa_flags = SA_RESTART;
            ::sigaction(sig, &handler, nullptr);
        }
        return made;
    }();
    return *list;
}

} // namespace

int registerTemporary(const std::string& path) {
    return temporaries().add(path);
}

void forgetTemporary(int entry) {
    if (entry >= 0)
        temporaries().drop(entry);
}

PlacementHold::PlacementHold() {
    // Blocked here as well, so that the signals land on another thread or wait in the kernel
    // rather than interrupt the renames.
    const sigset_t set = endingSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, &m_before);
    g_placing.fetch_add(1);
}

PlacementHold::~PlacementHold() {
    if (g_placing.fetch_sub(1) == 1) {
        // The last placement is done: what arrived meanwhile strikes now, in this thread.
        const unsigned deferred = g_deferred.exchange(0);
        for (const int sig : kEndingSignals) {
            if (deferred & (1u << sig))
                ::pthread_kill(::pthread_self(), sig);
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
}

} // namespace platform::save
