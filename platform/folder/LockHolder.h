// Which process holds a whole-file lock (flock) on a file, as the system's lock table tells it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace platform {

/// The process that holds a flock lock on the file open as `descriptor` (any lock on the same
/// file, through whichever descriptor); nullopt when none does or it cannot be known: the lock
/// table cannot be read, or the holder lies outside this process's view of process ids. The
/// system's table names the process that took the lock; where that one no longer holds it (it
/// ended, and a process it handed the lock to holds it, as `flock FILE COMMAND` does), a process
/// that has the file open and holds the lock through it is named, or none. Where what the
/// table's process holds cannot be looked at (another user's process), it is named while it is
/// alive.
std::optional<pid_t> lockHolder(int descriptor);

/// The same for the file or folder at `path` (a link is followed); nullopt when it cannot be
/// opened.
std::optional<pid_t> lockHolder(const std::filesystem::path& path);

/// The process that holds the lock on the file or folder at `locked` (lockHolder), looked up on
/// a thread from the moment it is made: the system's lock table may be long (a lookup of many
/// seconds), and the caller goes on meanwhile. Past `bound` the lookup is no longer waited for.
/// One lookup runs at a time, each in turn on one thread ("lock-holder") that ends once none is
/// left: one that never returns (a lock table that never opens) holds up those after it, which
/// are then past their bounds, rather than leave a thread behind for each.
class HolderLookup {
public:
    explicit HolderLookup(const std::filesystem::path& locked,
                          std::chrono::milliseconds bound = std::chrono::seconds(5));
    /// The holder, once known in time; nullopt before, when not known, or past the bound.
    std::optional<pid_t> holder() const;
    /// True once the lookup has told what it could, or is no longer waited for.
    bool over() const;
    /// Waits until the lookup is over, and gives holder().
    std::optional<pid_t> awaitHolder() const;

private:
    struct State;
    struct Queue;
    static Queue& queue();
    static void runLookups();
    bool pastDeadline() const { return std::chrono::steady_clock::now() > m_deadline; }

    std::shared_ptr<State> m_state;
    std::chrono::steady_clock::time_point m_deadline;
};

/// Reads the lock table from the file at `table` (text in the form of /proc/locks) in place of
/// the system's, for every lookup from now on, the process it names taken as the holder; an
/// empty path goes back to /proc/locks. For tests, whose waits would otherwise depend on how many
/// locks and processes the whole machine has.
void readLockTableFrom(const std::filesystem::path& table);

/// The same read from `table`, text in the form of /proc/locks, for the file of that device
/// (major and minor number) and inode. Waiters ("->") hold nothing; an id of 0 or below is
/// not known.
std::optional<pid_t> lockHolderIn(std::string_view table, unsigned major, unsigned minor,
                                  unsigned long long inode);

} // namespace platform
