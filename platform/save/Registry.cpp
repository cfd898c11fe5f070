// The clean-up registry: hidden files listed so that the end of the program, by a signal or by
// exit(), can remove them without locks or allocation.
#include "platform/save/Registry.h"

#include "platform/process/EndingSignals.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace platform::save {

namespace {

/// The hidden files of this process that are neither in place nor removed yet. An entry holds
/// its path in place (never freed, never moved), so a handler that reads it meets no freed
/// memory. Blocks of entries are only appended. An entry is written only while free, under an
/// EndingSignalHold, and while no walk is under way: the walk that ends the process on a signal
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

void removeListed() {
    if (Temporaries* temporaries = g_temporaries.load())
        temporaries->removeFiles();
}

/// The process's list, made on first use; from then on the end of the program removes the
/// files it lists.
Temporaries& temporaries() {
    static Temporaries* const list = [] {
        // Never destroyed: files of objects that outlive the static destructors stay listed.
        auto* made = new Temporaries;
        g_temporaries.store(made);
        setEndingCleanup(removeListed);
        return made;
    }();
    return *list;
}

} // namespace

int registerTemporary(const std::string& path) {
    // The list (and with it the clean-up) comes first: a signal before it would end the
    // program and leave the file the caller's hold is making.
    Temporaries& list = temporaries();
    EndingSignalHold hold;
    return list.add(path);
}

void forgetTemporary(int entry) {
    if (entry >= 0)
        temporaries().drop(entry);
}

} // namespace platform::save
