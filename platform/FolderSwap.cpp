// A fresh folder beside another, and swapping it into that one's place: renameat2 with
// RENAME_EXCHANGE, or entry by entry where the file system cannot swap names. Each such folder
// is locked while in use, and the sweep removes those whose process died.
#include "platform/FolderSwap.h"

#include "platform/EndingSignals.h"
#include "platform/SafeSave.h"
#include "platform/save/Placement.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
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

// The names in `folder` (not below it); with `filesOnly`, those of entries that are no folder (a
// link to one is a file here). False, with the reason, when the folder cannot be read.
bool namesIn(const fs::path& folder, bool filesOnly, std::vector<fs::path>& names,
             std::string* why) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto type = it->symlink_status(ec).type();
        if (!ec && !(filesOnly && type == fs::file_type::directory))
            names.push_back(it->path().filename());
    }
    if (ec)
        tell(why, ec.message());
    return !ec;
}

// Renames `name` in `from` to the same name in `to`; false with the error in `error`.
bool moveEntry(const fs::path& name, const fs::path& from, const fs::path& to, int& error) {
    if (::rename((from / name).c_str(), (to / name).c_str()) == 0)
        return true;
    error = errno;
    return false;
}

// Moves the entries named, in order, up to the first that cannot move (its error in `error`);
// the number moved.
std::size_t moveEntries(const std::vector<fs::path>& names, const fs::path& from,
                        const fs::path& to, int& error) {
    std::size_t moved = 0;
    while (moved < names.size() && moveEntry(names[moved], from, to, error))
        ++moved;
    return moved;
}

// The lock of a folder in use is an flock on a descriptor open on the folder itself: the kernel
// drops it when the process ends, however it ends, and a sweep that takes it without waiting
// knows that nobody uses the folder. CLOEXEC keeps it from the programs we start.
constexpr int kFolderOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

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

// The folder a hidden name made from hiddenNamePattern lies in.
fs::path folderOf(const fs::path& hidden) {
    return hidden.has_parent_path() ? hidden.parent_path() : fs::path(".");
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
// lock, now on the folder in `folder`'s place, is given up.
bool exchangeNames(const fs::path& folder, const fs::path& fresh) {
    const int old = lockUnderName(folder);
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        if (old >= 0)
            ::close(old);
        errno = error;
        return false;
    }
    holdFolder(fresh, old);
    return true;
}

// True for a name that makeFolderBeside gives with `prefix` (".NAME."): six letters or digits
// follow, as mkdtemp chooses them.
bool isHiddenFolderName(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9');
                       });
}

// The names in the folder open as `folder`, "." and ".." left out; false with errno when it
// cannot be read.
bool namesInOpen(int folder, std::vector<std::string>& names) {
    const int listing = ::dup(folder); // closedir closes the descriptor it is given
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (dir == nullptr) {
        const int error = errno;
        if (listing >= 0)
            ::close(listing);
        errno = error;
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0;
}

// Removes everything in the folder open as `folder`. Each entry is looked at and removed
// through the folder's descriptor, never through a path: a link goes as a link, and a name
// changed meanwhile into one cannot lead the removal out of the folder. False, with the last
// error in `error`, when something stays.
bool removeContents(int folder, int& error) {
    std::vector<std::string> names;
    if (!namesInOpen(folder, names)) {
        error = errno;
        return false;
    }
    bool all = true;
    for (const auto& name : names) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                error = errno;
                all = false;
            }
            continue;
        }
        const bool isFolder = S_ISDIR(info.st_mode);
        if (isFolder) {
            const int inner = ::openat(folder, name.c_str(), kFolderOpen);
            const bool emptied = inner >= 0 && removeContents(inner, error);
            if (inner < 0)
                error = errno;
            else
                ::close(inner);
            if (!emptied) {
                all = false;
                continue;
            }
        }
        if (::unlinkat(folder, name.c_str(), isFolder ? AT_REMOVEDIR : 0) != 0) {
            error = errno;
            all = false;
        }
    }
    return all;
}

} // namespace

fs::path makeFolderBeside(const fs::path& folder, std::string* why) {
    std::string name = hiddenNamePattern(folder);
    // Between mkdtemp and the new folder's own lock, a sweep could take the folder for one left
    // by a process that died. A sweep holds its folder's lock exclusively while it picks the
    // folders to remove; a birth holds it shared until the new folder is locked, so a sweep sees
    // the new folder either not yet made or already locked. Where the folder cannot be locked
    // (not readable, no flock on its file system), neither can a sweep lock it, and so none
    // runs there.
    const auto beside = folderOf(name);
    const int parent =
        lockedFolder(AT_FDCWD, beside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, LOCK_SH);
    const auto madeIn = [parent] {
        if (parent >= 0)
            ::close(parent);
    };
    if (::mkdtemp(name.data()) == nullptr) {
        const int error = errno;
        madeIn();
        tell(why, std::strerror(error));
        return {};
    }
    // Locked before the permissions change: mkdtemp's leave it readable to its owner.
    holdFolder(name, lockedFolder(AT_FDCWD, name.c_str(), kFolderOpen, LOCK_EX | LOCK_NB));
    madeIn();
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

std::string sweepFoldersBeside(const fs::path& folder) {
    const fs::path pattern = hiddenNamePattern(folder);
    const std::string hidden = pattern.filename().string();
    const std::string prefix = hidden.substr(0, hidden.size() - 6);
    const auto beside = folderOf(pattern);
    const auto unreadable = [&beside](int error) {
        return beside.string() + " cannot be read: " + std::strerror(error);
    };
    const int parent = ::open(beside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return errno == ENOENT ? std::string() : unreadable(errno);
    // Taken without waiting: held, a folder is being made there right now, or another sweep
    // runs; the next one removes what this one would have.
    if (::flock(parent, LOCK_EX | LOCK_NB) != 0) {
        ::close(parent);
        return {};
    }
    struct Doomed {
        std::string name;
        int descriptor;
    };
    std::vector<Doomed> doomed;
    std::string stayed;
    const auto note = [&stayed, &beside](const std::string& name, int error) {
        stayed += (stayed.empty() ? "" : "; ") + (beside / name).string() +
                  " could not be removed: " + std::strerror(error);
    };
    std::vector<std::string> names;
    if (!namesInOpen(parent, names))
        stayed = unreadable(errno);
    for (const auto& name : names) {
        // A link, a file or anything else under such a name was not made by makeFolderBeside,
        // and stays as it is.
        struct stat info {};
        if (!isHiddenFolderName(name, prefix) ||
            ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode))
            continue;
        const int descriptor = lockedFolder(parent, name.c_str(), kFolderOpen, LOCK_EX | LOCK_NB);
        // Held: in use. Gone: removed by its owner meanwhile.
        if (descriptor >= 0)
            doomed.push_back({name, descriptor});
        else if (errno != EWOULDBLOCK && errno != ENOENT)
            note(name, errno);
    }
    // The folders picked stay locked by this sweep while they are removed; new ones may be made
    // meanwhile.
    ::flock(parent, LOCK_UN);
    for (const auto& d : doomed) {
        int error = 0;
        if (!removeContents(d.descriptor, error) ||
            ::unlinkat(parent, d.name.c_str(), AT_REMOVEDIR) != 0)
            note(d.name, error != 0 ? error : errno);
        ::close(d.descriptor);
    }
    ::close(parent);
    return stayed;
}

fs::path swapFolderIn(const fs::path& folder, const fs::path& fresh, std::string* why) {
    if (exchangeNames(folder, fresh))
        return fresh;
    if (!save::cannotSwap(errno)) {
        tell(why, std::strerror(errno));
        return {};
    }
    // The two folders keep their names: some of these file systems (FAT through FUSE) lose a
    // folder's contents when they rename it.
    const auto aside = makeFolderBeside(folder, why);
    if (aside.empty())
        return {};
    std::vector<fs::path> oldNames, newNames;
    if (!namesIn(folder, true, oldNames, why) || !namesIn(fresh, false, newNames, why)) {
        ::rmdir(aside.c_str());
        return {};
    }
    // The moves, and the moves back after a failure, run under the saves' hold: a signal that
    // ends the program waits until the folder holds all the old files or all the new ones.
    EndingSignalHold hold;
    int error = 0;
    const auto movedAside = moveEntries(oldNames, folder, aside, error);
    const auto movedIn =
        movedAside == oldNames.size() ? moveEntries(newNames, fresh, folder, error) : 0;
    if (movedIn == newNames.size() && movedAside == oldNames.size()) {
        ::rmdir(fresh.c_str());
        return aside;
    }
    // Everything goes back, the new entries first so that the old ones find their names free.
    std::string reason = std::strerror(error);
    int backError = 0;
    bool allBack = true;
    for (std::size_t i = 0; i < movedIn; ++i)
        allBack = moveEntry(newNames[i], folder, fresh, backError) && allBack;
    for (std::size_t i = 0; i < movedAside; ++i)
        allBack = moveEntry(oldNames[i], aside, folder, backError) && allBack;
    if (allBack)
        ::rmdir(aside.c_str());
    else
        reason += "; not every file could be moved back (" + std::string(std::strerror(backError)) +
                  "): the old ones left are in " + aside.string();
    tell(why, std::move(reason));
    return {};
}

} // namespace platform
