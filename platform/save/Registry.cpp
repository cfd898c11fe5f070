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
        Block& block = blockOf(index);
        const int slot = index % kBlockEntries;
        m_free = block.nextFree[slot];
        // exit() on another thread may be removing the files; until it is done, no entry may
        // change under it.
        while (m_walking.load())
            ::sched_yield();
        std::memcpy(block.path[slot], path.c_str(), path.size() + 1);
        block.owner[slot].store(::getpid());
        block.live[slot].store(true);
        return index;
    }

    void drop(int index) {
        if (index < 0)
            return;
        std::lock_guard lock(m_mutex);
        Block& block = blockOf(index);
        const int slot = index % kBlockEntries;
        block.live[slot].store(false);
        block.nextFree[slot] = m_free;
        m_free = index;
    }

    /// Removes every listed file of this process. Async-signal-safe.
    void removeFiles() {
        m_walking.store(true);
        const pid_t self = ::getpid();
        for (Block* block = &m_first; block; block = block->next.load()) {
            for (int slot = 0; slot < kBlockEntries; ++slot) {
                if (block->live[slot].load() && block->owner[slot].load() == self)
                    ::unlink(block->path[slot]);
            }
        }
        // At exit the program may still save in a static destructor.
        m_walking.store(false);
    }

private:
    static constexpr int kBlockEntries = 32;
    /// The entries' flags side by side and their paths apart: the paths' pages are first
    /// touched when a path is written, so making the list costs one page, not one per entry.
    struct Block {
        std::atomic<bool> live[kBlockEntries] = {};
        std::atomic<pid_t> owner[kBlockEntries] = {};
        int nextFree[kBlockEntries] = {}; // under the lock
        char path[kBlockEntries][PATH_MAX];
        std::atomic<Block*> next{nullptr};
    };

    Block& blockOf(int index) { return *m_blocks[static_cast<std::size_t>(index / kBlockEntries)]; }

    void grow() {
        Block* block = &m_first;
        if (!m_blocks.empty()) {
            block = new Block;
            m_blocks.back()->next.store(block);
        }
        const int base = static_cast<int>(m_blocks.size()) * kBlockEntries;
        m_blocks.push_back(block);
        for (int i = kBlockEntries - 1; i >= 0; --i) {
            block->nextFree[i] = m_free;
            m_free = base + i;
        }
    }

    std::mutex m_mutex;
    std::vector<Block*> m_blocks; // by number
    int m_free = -1;              // first free entry, linked through nextFree
    std::atomic<bool> m_walking{false};
    Block m_first;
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
