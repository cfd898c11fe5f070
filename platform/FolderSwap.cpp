// A fresh folder beside another, and swapping it into that one's place: renameat2 with
// RENAME_EXCHANGE, or entry by entry where the file system cannot swap names. Each such folder
// is marked and locked while in use, so that a sweep takes only those whose process died.
#include "platform/FolderSwap.h"

#include "platform/EndingSignals.h"
#include "platform/FolderSweep.h"
#include "platform/SafeSave.h"
#include "platform/save/Placement.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

void tell(std::string* why, std::string text) {
    if (why)
        *why = std::move(text);
}

// Renames `name` in `from` to the same name in `to`; false with the error in `error`.
bool moveEntry(const std::string& name, const fs::path& from, const fs::path& to, int& error) {
    if (::rename((from / name).c_str(), (to / name).c_str()) == 0)
        return true;
    error = errno;
    return false;
}

// Moves the entries named, in order, up to the first that cannot move (its error in `error`);
// the number moved.
std::size_t moveEntries(const std::vector<std::string>& names, const fs::path& from,
                        const fs::path& to, int& error) {
    std::size_t moved = 0;
    while (moved < names.size() && moveEntry(names[moved], from, to, error))
        ++moved;
    return moved;
}

// The lock of a folder in use is an flock on a descriptor open on the folder itself: the kernel
// drops it when the process ends, however it ends, and a sweep that takes it without waiting
// knows that nobody uses the folder. CLOEXEC keeps it from the programs we start. The folder
// is opened so too wherever it is only read.
constexpr int kFolderOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The entries of `folder` (not below it) but its mark; with `filesOnly`, those that are no
// folder (a link to one is a file here). False, with the reason, when the folder cannot be read.
bool entriesOf(const fs::path& folder, bool filesOnly, std::vector<std::string>& names,
               std::string* why) {
    const int opened = ::open(folder.c_str(), kFolderOpen);
    std::vector<std::string> all;
    if (opened < 0 || !namesInFolder(opened, all)) {
        tell(why, std::strerror(errno));
        if (opened >= 0)
            ::close(opened);
        return false;
    }
    for (auto& name : all) {
        struct stat info {};
        if (name != kFolderMarkName &&
            !(filesOnly && ::fstatat(opened, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
              S_ISDIR(info.st_mode)))
            names.push_back(std::move(name));
    }
    ::close(opened);
    return true;
}

// The folders this process made beside others and still uses, each with the descriptor that
// holds its lock.
struct HeldFolder {
    fs::path path;
    int descriptor;
};
std::mutex g_heldMutex;
std::vector<HeldFolder> g_held;

// True when the name `path` (not followed when a link) is the folder open as `descriptor`.
bool isNamed(int descriptor, const fs::path& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(descriptor, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Gives up the locks of folders that are no longer under their name: removed, or now in the
// place of the folder they were made beside. The caller holds g_heldMutex.
void dropLapsedLocks() {
    std::erase_if(g_held, [](const HeldFolder& held) {
        if (isNamed(held.descriptor, held.path))
            return false;
        ::close(held.descriptor);
        return true;
    });
}

// Notes `descriptor`, which holds the lock of the folder `path`, as held until released;
// whatever lock was noted under that name before is given up.
void holdFolder(const fs::path& path, int descriptor) {
    std::lock_guard lock(g_heldMutex);
    std::erase_if(g_held, [&path](const HeldFolder& held) {
        if (held.path != path)
            return false;
        ::close(held.descriptor);
        return true;
    });
    dropLapsedLocks();
    if (descriptor >= 0)
        g_held.push_back({path, descriptor});
}

// A descriptor open on `path` (a folder, not a link) holding its lock through `operation`
// (LOCK_SH or LOCK_EX, perhaps with LOCK_NB), or -1.
int lockedFolder(int at, const char* path, int flags, int operation) {
    const int descriptor = ::openat(at, path, flags);
    if (descriptor < 0)
        return -1;
    int locked;
    while ((locked = ::flock(descriptor, operation)) != 0 && errno == EINTR) {
    }
    if (locked == 0)
        return descriptor;
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return -1;
}

// A descriptor holding the lock of the folder `folder` names now: waited for, as another
// creation holds it only while it swaps that folder away, and taken again when the name changed
// meanwhile. -1 when it cannot be had.
int lockUnderName(const fs::path& folder) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int descriptor = lockedFolder(AT_FDCWD, folder.c_str(), kFolderOpen, LOCK_EX);
        if (descriptor < 0 || isNamed(descriptor, folder))
            return descriptor;
        ::close(descriptor);
    }
    return -1;
}

// Swaps the names of `fresh` and `folder` in one step; false with errno as the exchange left it.
// The old folder is locked before it takes the hidden name, so that no sweep takes it for one
// left by a creation that died, and its lock is held under that name from then on; fresh's
// lock, now on the folder in `folder`'s place, is given up. The old folder is marked Retired
// first, so that a sweep after a crash knows its sub-folders belong in `folder`; fresh's mark,
// which comes into `folder`, goes.
bool exchangeNames(const fs::path& folder, const fs::path& fresh) {
    const int old = lockUnderName(folder);
    if (old >= 0)
        markFolder(old, FolderMark::Retired);
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        if (old >= 0) {
            markFolder(old, FolderMark::None);
            ::close(old);
        }
        errno = error;
        return false;
    }
    holdFolder(fresh, old);
    ::unlink((folder / kFolderMarkName).c_str());
    return true;
}

// Moves the sub-folders of `old` (not links to folders) into `folder`, by path; those that
// cannot move stay, for retireFolder to tell.
void moveFoldersBack(const fs::path& old, const fs::path& folder) {
    const int opened = ::open(old.c_str(), kFolderOpen);
    std::vector<std::string> names;
    if (opened < 0 || !namesInFolder(opened, names))
        names.clear();
    int error = 0;
    for (const auto& name : names) {
        struct stat info {};
        if (::fstatat(opened, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode))
            moveEntry(name, old, folder, error);
    }
    if (opened >= 0)
        ::close(opened);
}

// Takes the mark off `folder`, so that no sweep takes it for one of ours.
void unmark(const fs::path& folder) {
    if (const int opened = ::open(folder.c_str(), kFolderOpen); opened >= 0) {
        markFolder(opened, FolderMark::None);
        ::close(opened);
    }
}

// The mount points among the entries of `folder`, as "sub-folders" and "others"; false when the
// folder cannot be read.
bool mountPointsIn(const fs::path& folder, std::vector<std::string>& folders,
                   std::vector<std::string>& others) {
    const int opened = ::open(folder.c_str(), kFolderOpen);
    std::vector<std::string> names;
    const bool read = opened >= 0 && namesInFolder(opened, names);
    for (const auto& name : names) {
        struct stat info {};
        if (isMountPoint(opened, name.c_str()))
            (::fstatat(opened, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(info.st_mode)
                 ? folders
                 : others)
                .push_back(name);
    }
    if (opened >= 0)
        ::close(opened);
    return read;
}

} // namespace

fs::path makeFolderBeside(const fs::path& folder, std::string* why) {
    std::string name = hiddenNamePattern(folder);
    if (::mkdtemp(name.data()) == nullptr) {
        tell(why, std::strerror(errno));
        return {};
    }
    // Locked before it is marked, and waited for: a sweep that met the folder before its mark
    // holds the lock only while it sees that the mark is missing, and leaves the folder. Once
    // the mark is there, the lock keeps any sweep off until this process lets go.
    const int descriptor = lockedFolder(AT_FDCWD, name.c_str(), kFolderOpen, LOCK_EX);
    if (descriptor < 0 || !markFolder(descriptor, FolderMark::Fresh)) {
        const int error = errno;
        if (descriptor >= 0) {
            markFolder(descriptor, FolderMark::None);
            ::close(descriptor);
        }
        ::rmdir(name.c_str());
        tell(why, std::strerror(error));
        return {};
    }
    holdFolder(name, descriptor);
    // mkdtemp makes the folder for its owner alone; the folder it is to replace says what the
    // others may do. A file system without permission bits refuses, and keeps its own.
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        ::chmod(name.c_str(), info.st_mode & 07777);
    return name;
}

void releaseFolder(const fs::path& folder) {
    holdFolder(folder, -1);
}

fs::path swapFolderIn(const fs::path& folder, const fs::path& fresh, std::string* why) {
    // A mount point cannot be renamed: a sub-folder that is one keeps its place in `folder`,
    // which the one-by-one move leaves where it is; any other is refused before anything moves.
    std::vector<std::string> mountedFolders, mountedOthers;
    mountPointsIn(folder, mountedFolders, mountedOthers);
    if (!mountedOthers.empty()) {
        tell(why, (folder / mountedOthers.front()).string() +
                      " is the mount point of another file system and cannot be moved");
        return {};
    }
    if (mountedFolders.empty()) {
        // The sub-folders come back under the same hold as the swap: an ending signal waits
        // until they are in the new folder.
        EndingSignalHold hold;
        if (exchangeNames(folder, fresh)) {
            moveFoldersBack(fresh, folder);
            return fresh;
        }
        if (!save::cannotSwap(errno)) {
            tell(why, std::strerror(errno));
            return {};
        }
    }
    // The two folders keep their names: some of these file systems (FAT through FUSE) lose a
    // folder's contents when they rename it.
    const auto aside = makeFolderBeside(folder, why);
    if (aside.empty())
        return {};
    const auto removeAside = [&aside] {
        unmark(aside);
        ::rmdir(aside.c_str());
    };
    std::vector<std::string> oldNames, newNames;
    if (!entriesOf(folder, true, oldNames, why) || !entriesOf(fresh, false, newNames, why)) {
        removeAside();
        return {};
    }
    // The moves, and the moves back after a failure, run under the ending signals' hold: a signal
    // that ends the program waits until the folder holds all the old files or all the new ones.
    EndingSignalHold hold;
    int error = 0;
    const auto movedAside = moveEntries(oldNames, folder, aside, error);
    const auto movedIn =
        movedAside == oldNames.size() ? moveEntries(newNames, fresh, folder, error) : 0;
    if (movedIn == newNames.size() && movedAside == oldNames.size()) {
        // Fresh's mark stayed behind and goes with it; one in `folder` was left there by a swap
        // that died before it could remove it, and goes too.
        ::unlink((fresh / kFolderMarkName).c_str());
        ::rmdir(fresh.c_str());
        ::unlink((folder / kFolderMarkName).c_str());
        return aside;
    }
    // Everything goes back, the new entries first so that the old ones find their names free.
    std::string reason = std::strerror(error);
    int backError = 0;
    for (std::size_t i = 0; i < movedIn; ++i)
        moveEntry(newNames[i], folder, fresh, backError);
    std::vector<std::string> left;
    for (std::size_t i = 0; i < movedAside; ++i) {
        if (!moveEntry(oldNames[i], aside, folder, backError))
            left.push_back(oldNames[i]);
    }
    if (left.empty()) {
        removeAside();
        tell(why, std::move(reason));
        return {};
    }
    // The old files that could not return are the user's: they go where no sweep looks, and
    // the reason says where. What cannot go there either stays in the hidden folder, which
    // loses its mark so that no sweep takes it.
    std::string stayed;
    const auto kept = keepEntries(aside, left, folder, &stayed);
    reason += "; not every file could be moved back (" + std::string(std::strerror(backError)) +
              "): the old ones left are in ";
    if (stayed.empty()) {
        removeAside();
        reason += kept.string();
    } else {
        unmark(aside);
        releaseFolder(aside);
        reason += kept.empty() ? aside.string() : kept.string() + " and " + aside.string();
    }
    tell(why, std::move(reason));
    return {};
}

} // namespace platform
