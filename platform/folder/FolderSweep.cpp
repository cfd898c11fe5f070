// The sweep beside a folder, the retiring of a folder put out of its place, and the kept folder.
// Everything after a mark is read works through the descriptor it was read from.
#include "platform/folder/FolderSweep.h"

#include "platform/InputFile.h"
#include "platform/save/HiddenNames.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The local time as YYYYMMDD-HHMMSS.
std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// keepEntries for the folder open as `from` (shown as `shown`): each entry moves through that
// descriptor.
fs::path keepEntriesAt(int from, const fs::path& shown, const std::vector<std::string>& names,
                       const fs::path& folder, std::string* why) {
    const std::string base =
        holderOf(folder) / (folder.filename().string() + "-kept-" + timeStamp());
    fs::path kept;
    int error = EEXIST;
    for (int attempt = 1; attempt < 100 && error == EEXIST; ++attempt) {
        kept = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        error = ::mkdir(kept.c_str(), 0700) == 0 ? 0 : errno;
    }
    const Descriptor keptFolder(error == 0 ? ::open(kept.c_str(), kFolderOpen) : -1);
    if (error == 0 && keptFolder.get() < 0) {
        error = errno;
        ::rmdir(kept.c_str());
    }
    if (error != 0) {
        tell(why, kept.string() + " could not be made: " + std::strerror(error));
        return {};
    }
    // The kept files may be read by whoever could read them where they were.
    struct stat info {};
    if (::fstat(from, &info) == 0)
        ::fchmod(keptFolder.get(), info.st_mode & 07777);
    std::string stayed;
    std::size_t moved = 0;
    for (const auto& name : names) {
        // One by one: some file systems (FAT through FUSE) lose what a folder holds when the
        // folder itself is renamed.
        if (::renameat(from, name.c_str(), keptFolder.get(), name.c_str()) == 0)
            ++moved;
        else
            addClause(stayed, (shown / name).string() + " could not be moved into " +
                                  kept.string() + " (" + std::strerror(errno) + ")");
    }
    tell(why, std::move(stayed));
    if (moved == 0 && !names.empty()) {
        ::rmdir(kept.c_str());
        return {};
    }
    return kept;
}

// retireFolder for the folder `name` in the folder open as `holder`, open as `retired` and
// shown as `old`.
std::string retireOpenFolder(int holder, const std::string& name, int retired, const fs::path& old,
                             const fs::path& folder) {
    std::vector<std::string> names;
    if (!namesInFolder(retired, names))
        return old.string() + " could not be read: " + std::strerror(errno);
    struct stat oldInfo {};
    ::fstat(retired, &oldInfo);
    // The folder the sub-folders belong in; one removed meanwhile is made again.
    int place = ::open(folder.c_str(), kFolderOpen);
    if (place < 0 && errno == ENOENT && ::mkdir(folder.c_str(), oldInfo.st_mode & 07777) == 0)
        place = ::open(folder.c_str(), kFolderOpen);
    const int placeError = errno;
    const Descriptor placeFolder(place);
    std::string said, notMoved;
    std::vector<std::string> kept;
    int error = 0;
    bool all = true;
    for (const auto& entry : names) {
        if (entry == kFolderMarkName)
            continue;
        int entryError = 0;
        const EntryKind kind = lookAt(retired, entry.c_str(), entryError);
        if (kind == EntryKind::Gone)
            continue;
        if (kind == EntryKind::Unknown) {
            error = entryError;
            all = false;
        } else if (kind == EntryKind::MountPoint) {
            addClause(said, (old / entry).string() +
                                " is the mount point of another file system and stays where it is");
            all = false;
        } else if (kind == EntryKind::Folder) {
            // A rename of a folder fails onto a file or a folder with something in it.
            const int moveError = place < 0 ? placeError
                                  : ::renameat(retired, entry.c_str(), place, entry.c_str()) == 0
                                      ? 0
                                      : errno;
            if (moveError != 0) {
                notMoved +=
                    (notMoved.empty() ? "" : ", ") + entry + " (" + std::strerror(moveError) + ")";
                kept.push_back(entry);
            }
        } else if (::unlinkat(retired, entry.c_str(), 0) != 0 && errno != ENOENT) {
            error = errno;
            all = false;
        }
    }
    if (!kept.empty()) {
        std::string keptWhy;
        const auto keptIn = keepEntriesAt(retired, old, kept, folder, &keptWhy);
        const bool one = kept.size() == 1;
        addClause(said, (one ? "the sub-folder " : "the sub-folders ") + notMoved +
                            " could not be moved into " + folder.string() +
                            (keptIn.empty() ? ""
                                            : (one ? "; it is kept in " : "; they are kept in ") +
                                                  keptIn.string()));
        // What could not go there either stays in `old`, which keeps its mark for the next
        // sweep to try again: a sub-folder is never removed.
        if (!keptWhy.empty()) {
            addClause(said, keptWhy);
            all = false;
        }
    }
    // The mark goes last: a folder that keeps anything keeps it, and the next sweep goes on.
    if (all)
        error = removeEmptiedFolder(holder, name, retired);
    if (error != 0)
        addClause(said, cannotRemove(old, error));
    return said;
}

// Takes off a mark left in `folder` itself (in the folder open as `holder`): one that a
// creation that died left there before or after it swapped the names. It marks no folder that a
// sweep takes, but a copy of the folder would carry it.
void takeStrayMark(int holder, const fs::path& folder) {
    const Descriptor opened(::openat(holder, folder.filename().c_str(), kFolderOpen));
    if (opened.get() >= 0 && readMark(opened.get()))
        unmarkFolder(opened.get());
}

// Removes the folder `name` in the folder open as `holder`, open as `folder`, under a transit
// name: only when it holds nothing, or nothing but a mark that names its inode (one a process
// that ended while making or taking away a folder of ours left).
std::string removeTransitFolder(int holder, const std::string& name, int folder,
                                const fs::path& shown) {
    std::vector<std::string> names;
    if (!namesInFolder(folder, names) || names.size() > 1 ||
        (names.size() == 1 && names[0] != kFolderMarkName))
        return {};
    struct stat info {};
    if (!names.empty()) {
        const auto mark = readMark(folder);
        if (!mark || ::fstat(folder, &info) != 0 || mark->inode != info.st_ino ||
            !unmarkFolder(folder))
            return {};
    }
    if (!isNamedAt(folder, holder, name.c_str()))
        return {};
    return ::unlinkat(holder, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT
               ? std::string()
               : cannotRemove(shown, errno);
}

// What the folder `name`, open as `folder`, is to a sweep: InUse when a running process holds
// its lock, else what its mark says of it. The lock is kept while `folder` is open.
FolderMark claimFolder(int folder, const std::string& name) {
    if (lockFolder(folder, LOCK_EX | LOCK_NB) != 0)
        return FolderMark::InUse;
    return folderMark(folder, name);
}

// The sweep of one name beside the folder, in the folder open as `holder`.
std::string sweepOne(int holder, const std::string& name, const fs::path& beside,
                     const fs::path& folder, bool transit) {
    // A link, a file or anything else under such a name was not made by a replacement, nor is a
    // folder mounted there.
    int error = 0;
    if (lookAt(holder, name.c_str(), error) != EntryKind::Folder)
        return {};
    // One that cannot be opened cannot show a mark either: whoever made it, it is not told of.
    const Descriptor opened(::openat(holder, name.c_str(), kFolderOpen));
    if (!opened.valid() || isMountRootBeside(opened.get(), holder))
        return {};
    // Held: in use by a running process. A folder without a mark that names it was made by
    // someone else, whatever its name (or copied from one of ours): it is never ours to take.
    const FolderMark mark = claimFolder(opened.get(), name);
    if (mark == FolderMark::InUse)
        return {};
    if (transit)
        return removeTransitFolder(holder, name, opened.get(), beside / name);
    if (mark == FolderMark::Retired)
        return retireOpenFolder(holder, name, opened.get(), beside / name, folder);
    if (mark != FolderMark::Fresh)
        return {};
    return removeOpenFolder(holder, name, opened.get(), beside / name);
}

} // namespace

fs::path keepEntries(const fs::path& from, const std::vector<std::string>& names,
                     const fs::path& folder, std::string* why) {
    const Descriptor opened(::open(from.c_str(), kFolderOpen));
    if (opened.get() < 0) {
        tell(why, from.string() + " could not be read: " + std::strerror(errno));
        return {};
    }
    return keepEntriesAt(opened.get(), from, names, folder, why);
}

std::string retireFolder(const fs::path& old, const fs::path& folder) {
    const Descriptor holder(::open(holderOf(old).c_str(), kHolderOpen));
    const Descriptor retired(
        holder.get() < 0 ? -1 : ::openat(holder.get(), old.filename().c_str(), kFolderOpen));
    if (retired.get() < 0)
        return errno == ENOENT ? std::string()
                               : old.string() + " could not be read: " + std::strerror(errno);
    return retireOpenFolder(holder.get(), old.filename(), retired.get(), old, folder);
}

std::string sweepFoldersBeside(const fs::path& folder) {
    const FolderTurn turn(folder, false);
    return sweepFoldersBeside(turn);
}

std::string sweepFoldersBeside(const FolderTurn& turn) {
    const auto& folder = turn.folder();
    const auto beside = holderOf(folder);
    const Descriptor holder(::open(beside.c_str(), kHolderOpen));
    if (holder.get() < 0)
        return errno == ENOENT ? std::string()
                               : beside.string() + " cannot be read: " + std::strerror(errno);
    // Without the turn nothing is swept: another process replaces the folder right now, and
    // sweeps before it does.
    if (!turn.held())
        return {};
    std::string stayed;
    try {
        takeStrayMark(holder.get(), folder);
        std::vector<std::string> names;
        if (!namesInFolder(holder.get(), names))
            stayed = beside.string() + " cannot be read: " + std::strerror(errno);
        const auto transitOf = beside / (folder.filename().string() + "~");
        for (const auto& name : names) {
            const bool hidden = save::isHiddenNameOf(name, folder);
            if (!hidden && !save::isHiddenNameOf(name, transitOf))
                continue;
            if (const auto said = sweepOne(holder.get(), name, beside, folder, !hidden);
                !said.empty())
                addClause(stayed, said);
        }
    } catch (const std::bad_alloc&) {
        // What stays keeps its mark for the next sweep.
        stayed = beside.string() + ": the sweep stopped: " + std::strerror(ENOMEM);
    }
    return stayed;
}

} // namespace platform
