// The locks of the folders this process uses: an flock on a descriptor open on the folder itself,
// the table of those this process holds until it lets them go, and what a wait for a lock that
// another process holds does.
#pragma once

#include <filesystem>
#include <functional>

namespace platform {

/// flock on `descriptor`, resumed when a signal interrupts the wait; 0, or -1 with errno.
int lockFolder(int descriptor, int operation);

/// A descriptor open on the folder `path` (relative to `at`; not a link) holding its lock through
/// `operation` (LOCK_SH or LOCK_EX, perhaps with LOCK_NB), or -1 with errno.
int lockedFolder(int at, const char* path, int operation);

/// True when the name `path` (not followed when a link) is the folder open as `descriptor`.
bool isNamed(int descriptor, const std::filesystem::path& path);

/// True when `name` in the folder open as `at` (not followed when a link) is the file or folder
/// open as `descriptor`.
bool isNamedAt(int descriptor, int at, const char* name);

/// Notes `descriptor`, which holds the lock of the folder `path`, as held by this process until
/// released; whatever lock was noted under that name before is given up, and so are those of
/// folders no longer under their name.
void holdFolder(const std::filesystem::path& path, int descriptor);

/// Gives up this process's lock on `folder` (made by makeFolderBeside or returned by
/// swapFolderIn): to be called once it is removed, or is to be swept should its removal have
/// failed. A path that holds no lock of ours is ignored.
void releaseFolder(const std::filesystem::path& folder);

/// What a wait for a lock another process holds does next.
enum class LockWaitStep {
    TryAgain, // the lock is tried again (the wait has paused meanwhile)
    GiveUp,   // the wait is given up
    Block,    // the lock is waited for in the system until it is free: only ending the program
              // ends that wait
};

/// What a creation does while another process holds the lock of `locked` (the folder it is to
/// replace, or the record of its folders): called with `again` false at once and true at each
/// later round. It is asked, and a blocking wait made, outside the ending signals' hold, so an
/// ending signal ends the wait.
using LockWait = std::function<LockWaitStep(const std::filesystem::path& locked, bool again)>;

} // namespace platform
