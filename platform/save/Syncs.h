// Making what a save wrote durable: the syncs of new files, of files written in place, of
// whole file systems and of folders, with the one rule for which of their answers fail a save.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace platform::save {

/// What a sync is asked to put on disk; it decides which answers are no error.
enum class Synced {
    NewFile,   // a new file's data: every error fails the save
    InPlace,   // a pipe or device written in place: one that cannot be synced is no error
    WriteBack, // the start of a new file's write-back: a file system that cannot is no error
    Folder,    // a folder's entries, or its file system's: one that cannot be synced is no error
};

/// The error that a sync of `what` answering `code` (0 or an errno value) means for the save:
/// 0 where there was nothing to wait for, else `code`.
int syncFailure(Synced what, int code);

/// Syncs the data written through `fd` (a new file's, or one written in place); 0 or the
/// error, after syncFailure.
int syncData(int fd, Synced what = Synced::NewFile);

/// Starts the disk's write-back of `count` bytes of `fd` from `offset`, without waiting; 0 or
/// the error, after syncFailure.
int startWriteBack(int fd, long long offset, long long count);

/// Lets the system drop the cached pages of the regular file at `path`, a file about to be
/// replaced: they cost nothing to keep on disk, the file reads back from there if it is needed
/// after all, and their memory serves the new contents instead of memory the system must first
/// find. A link, anything but a regular file and every failure are left alone.
void releaseCachedPages(const std::string& path);

/// True when one sync of a whole file system (syncfs) is known to put the data of every file
/// written there on disk: the local disk file systems. FUSE file systems, to which the kernel
/// does not pass that sync on, network and unknown ones are synced file by file.
bool fileSystemSyncReaches(int fd);

/// Syncs the file systems that `descriptors` lie on, each once; 0 or the first error with the
/// number of the descriptor it concerns in `failed`.
int syncFileSystems(std::span<const int> descriptors, std::size_t& failed);

/// Up to this many new files of a set are synced one by one; more share one sync of each file
/// system they lie on, where that sync reaches their data. Measured with drovik on ext4: the
/// two cost the same for 2 to 4 files of 20 KB, a file system sync is 12 % cheaper for 8 and
/// 20 % for 16, and half as dear for 5,000 tiny files.
constexpr std::size_t kFilesSyncedAlone = 4;

/// A folder whose entries changed, and a new file in it that is still open (or -1).
struct Folder {
    const std::string* path;
    int descriptor;
};

/// Syncs every folder in `folders`; 0, or the first error with its folder in *failed. A
/// folder the saver may write but not read (a drop box) cannot be opened for its sync: its
/// file system is synced through the new file instead, where one is open.
int syncFolders(std::span<const Folder> folders, const std::string** failed);

} // namespace platform::save
