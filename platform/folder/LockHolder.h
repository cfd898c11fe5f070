// Which process holds a whole-file lock (flock) on a file, as the system's lock table tells it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace platform {

/// The process that holds a flock lock on the file open as `descriptor` (any lock on the same
/// file, through whichever descriptor); nullopt when none does or it cannot be known: the lock
/// table cannot be read, or the holder lies outside this process's view of process ids.
std::optional<pid_t> lockHolder(int descriptor);

/// The same for the file or folder at `path` (a link is followed); nullopt when it cannot be
/// opened.
std::optional<pid_t> lockHolder(const std::filesystem::path& path);

/// Reads the lock table from the file at `table` (text in the form of /proc/locks) in place of
/// the system's, for every lookup from now on; an empty path goes back to /proc/locks. For
/// tests, whose waits would otherwise depend on how many locks the whole machine holds.
void readLockTableFrom(const std::filesystem::path& table);

/// The same read from `table`, text in the form of /proc/locks, for the file of that device
/// (major and minor number) and inode. Waiters ("->") hold nothing; an id of 0 or below is
/// not known.
std::optional<pid_t> lockHolderIn(std::string_view table, unsigned major, unsigned minor,
                                  unsigned long long inode);

} // namespace platform
