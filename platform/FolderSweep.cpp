// The mark of a folder made to replace another, the turn to replace one, removal through
// descriptors that follows no link and enters no mount point, the kept folder, and the sweep of
// what a replacement that died left behind.
#include "platform/FolderSweep.h"

#include "platform/save/HiddenNames.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr int kFolderOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// What a mark file holds: a line nobody types by hand, and the kind of folder it marks.
constexpr std::string_view kFreshText = "folder swap 1: fresh\n";
constexpr std::string_view kRetiredText = "folder swap 1: retired\n";

void tell(std::string* why, std::string text) {
    if (why)
        *why = std::move(text);
}

// Appends one clause to a line of clauses.
void add(std::string& line, const std::string& clause) {
    line += (line.empty() ? "" : "; ") + clause;
}

// The folder that holds `folder`, where its hidden folders lie (hiddenNamePattern keeps the
// folder part of a path as it is).
fs::path holderOf(const fs::path& folder) {
    return folder.has_parent_path() ? folder.parent_path() : fs::path(".");
}

// flock, resumed when a signal interrupts the wait.
int lockFolder(int descriptor, int operation) {
    int result;
    while ((result = ::flock(descriptor, operation)) != 0 && errno == EINTR) {
    }
    return result;
}

// Removes everything in the folder open as `folder` (at `where`), its mark (when `keepMark`)
// excepted. Each entry is looked at and removed through the folder's descriptor, never through
// a path: a link goes as a link, and a name changed meanwhile into one cannot lead the removal
// out of the folder. Mount points stay, noted in `mounts`; the last error is in `error`. True
// when nothing but the mark is left.
bool removeContents(int folder, const fs::path& where, bool keepMark, int& error,
                    std::vector<fs::path>& mounts) {
    std::vector<std::string> names;
    if (!namesInFolder(folder, names)) {
        error = errno;
        return false;
    }
    bool all = true;
    for (const auto& name : names) {
        if (keepMark && name == kFolderMarkName)
            continue;
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                error = errno;
                all = false;
            }
            continue;
        }
        // Whatever is mounted here belongs to another file system, and so do its files.
        if (isMountPoint(folder, name.c_str())) {
            mounts.push_back(where / name);
            all = false;
            continue;
        }
        const bool isFolder = S_ISDIR(info.st_mode);
        if (isFolder) {
            const int inner = ::openat(folder, name.c_str(), kFolderOpen);
            const bool emptied =
                inner >= 0 && removeContents(inner, where / name, false, error, mounts);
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

// The line that tells what of `folder` stayed: the mount points left, and the last error.
std::string stayedLine(const fs::path& folder, int error, const std::vector<fs::path>& mounts) {
    std::string line;
    for (const auto& mount : mounts)
        add(line, mount.string() + " is the mount point of another file system and stays");
    if (error != 0)
        add(line, folder.string() + " could not be removed: " + std::strerror(error));
    return line;
}

// Removes the folder `name` in the folder open as `holder` (at `where`), open as `folder`: its
// contents, then its mark, then itself. Empty text, or a line saying what stayed.
std::string removeOpenFolder(int holder, const std::string& name, int folder,
                             const fs::path& where) {
    int error = 0;
    std::vector<fs::path> mounts;
    if (removeContents(folder, where, true, error, mounts) &&
        (::unlinkat(folder, kFolderMarkName, 0) == 0 || errno == ENOENT) &&
        ::unlinkat(holder, name.c_str(), AT_REMOVEDIR) == 0)
        return {};
    if (mounts.empty() && error == 0)
        error = errno;
    return stayedLine(where, error, mounts);
}

// The local time as YYYYMMDD-HHMMSS.
std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

} // namespace

bool markFolder(int folder, FolderMark mark) {
    if (mark == FolderMark::None)
        return ::unlinkat(folder, kFolderMarkName, 0) == 0 || errno == ENOENT;
    const std::string_view text = mark == FolderMark::Fresh ? kFreshText : kRetiredText;
    const int file = ::openat(folder, kFolderMarkName,
                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    const bool written =
        ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error = errno;
    // Synced so that after a power loss the folder is still known for ours; a file system that
    // cannot sync keeps what it can.
    ::fsync(file);
    ::close(file);
    ::fsync(folder);
    errno = error;
    return written;
}

FolderMark folderMark(int folder) {
    // O_NONBLOCK: a pipe under that name answers at once instead of waiting for a writer.
    const int file =
        ::openat(folder, kFolderMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return FolderMark::None;
    struct stat info {};
    char text[64];
    ssize_t got = -1;
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_size < static_cast<off_t>(sizeof text))
        got = ::read(file, text, sizeof text);
    ::close(file);
    const std::string_view read(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    return read == kFreshText     ? FolderMark::Fresh
           : read == kRetiredText ? FolderMark::Retired
                                  : FolderMark::None;
}

bool namesInFolder(int folder, std::vector<std::string>& names) {
    const int listing = ::dup(folder); // closedir closes the descriptor it is given
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (dir == nullptr) {
        const int error = errno;
        if (listing >= 0)
            ::close(listing);
        errno = error;
        return false;
    }
    // The copy shares the original's position: start from the first entry whoever read before.
    ::rewinddir(dir);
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

bool isMountPoint(int at, const char* name) {
    struct statx info {};
    struct stat holder {};
    if (::statx(at, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &info) != 0 ||
        ::fstat(at, &holder) != 0)
        return false;
    // The attribute also finds a bind mount of the same file system; kernels before 5.8 do not
    // give it, and the device tells another file system apart there.
    if ((info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
        return true;
    return makedev(info.stx_dev_major, info.stx_dev_minor) != holder.st_dev;
}

std::string removeFolder(const fs::path& folder) {
    const auto holderPath = holderOf(folder);
    const std::string name = folder.filename();
    const int holder = ::open(holderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (holder < 0)
        return errno == ENOENT ? std::string()
                               : folder.string() + " could not be removed: " + std::strerror(errno);
    std::string said;
    if (isMountPoint(holder, name.c_str())) {
        said = stayedLine(folder, 0, {folder});
    } else if (const int opened = ::openat(holder, name.c_str(), kFolderOpen); opened >= 0) {
        said = removeOpenFolder(holder, name, opened, folder);
        ::close(opened);
    } else if (errno != ENOENT) {
        said = folder.string() + " could not be removed: " + std::strerror(errno);
    }
    ::close(holder);
    return said;
}

fs::path keepEntries(const fs::path& from, const std::vector<std::string>& names,
                     const fs::path& folder, std::string* why) {
    const std::string base =
        holderOf(folder) / (folder.filename().string() + "-kept-" + timeStamp());
    fs::path kept;
    int error = EEXIST;
    for (int attempt = 1; attempt < 100 && error == EEXIST; ++attempt) {
        kept = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        error = ::mkdir(kept.c_str(), 0700) == 0 ? 0 : errno;
    }
    if (error != 0) {
        tell(why, kept.string() + " could not be made: " + std::strerror(error));
        return {};
    }
    // The kept files may be read by whoever could read them where they were.
    struct stat info {};
    if (::stat(from.c_str(), &info) == 0)
        ::chmod(kept.c_str(), info.st_mode & 07777);
    std::string stayed;
    std::size_t moved = 0;
    for (const auto& name : names) {
        // One by one, and by path: some file systems (FAT through FUSE) lose what a folder
        // holds when the folder itself is renamed.
        if (::rename((from / name).c_str(), (kept / name).c_str()) == 0)
            ++moved;
        else
            add(stayed, (from / name).string() + " could not be moved into " + kept.string() +
                            " (" + std::strerror(errno) + ")");
    }
    tell(why, std::move(stayed));
    if (moved == 0 && !names.empty()) {
        ::rmdir(kept.c_str());
        return {};
    }
    return kept;
}

std::string retireFolder(const fs::path& old, const fs::path& folder) {
    const int retired = ::open(old.c_str(), kFolderOpen);
    if (retired < 0)
        return errno == ENOENT ? std::string()
                               : old.string() + " could not be read: " + std::strerror(errno);
    std::vector<std::string> names;
    if (!namesInFolder(retired, names)) {
        const int error = errno;
        ::close(retired);
        return old.string() + " could not be read: " + std::strerror(error);
    }
    struct stat oldInfo {};
    ::fstat(retired, &oldInfo);
    // The folder the sub-folders belong in; one removed meanwhile is made again.
    int place = ::open(folder.c_str(), kFolderOpen);
    if (place < 0 && errno == ENOENT && ::mkdir(folder.c_str(), oldInfo.st_mode & 07777) == 0)
        place = ::open(folder.c_str(), kFolderOpen);
    const int placeError = errno;
    std::string said, notMoved;
    std::vector<std::string> kept;
    int error = 0;
    bool all = true;
    for (const auto& name : names) {
        if (name == kFolderMarkName)
            continue;
        struct stat info {};
        if (::fstatat(retired, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                error = errno;
                all = false;
            }
            continue;
        }
        if (isMountPoint(retired, name.c_str())) {
            add(said, (old / name).string() + " is the mount point of another file system and "
                                              "stays where it is");
            all = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            // A rename of a folder fails onto a file or a folder with something in it.
            const int moveError = place < 0 ? placeError
                                  : ::renameat(retired, name.c_str(), place, name.c_str()) == 0
                                      ? 0
                                      : errno;
            if (moveError != 0) {
                notMoved +=
                    (notMoved.empty() ? "" : ", ") + name + " (" + std::strerror(moveError) + ")";
                kept.push_back(name);
            }
        } else if (::unlinkat(retired, name.c_str(), 0) != 0) {
            error = errno;
            all = false;
        }
    }
    if (place >= 0)
        ::close(place);
    if (!kept.empty()) {
        std::string keptWhy;
        const auto keptIn = keepEntries(old, kept, folder, &keptWhy);
        const bool one = kept.size() == 1;
        add(said, (one ? "the sub-folder " : "the sub-folders ") + notMoved +
                      " could not be moved into " + folder.string() +
                      (keptIn.empty()
                           ? ""
                           : (one ? "; it is kept in " : "; they are kept in ") + keptIn.string()));
        // What could not go there either stays in `old`, which keeps its mark for the next
        // sweep to try again: a sub-folder is never removed.
        if (!keptWhy.empty()) {
            add(said, keptWhy);
            all = false;
        }
    }
    // The mark goes last: a folder that keeps anything keeps it, and the next sweep goes on.
    if (all && (!markFolder(retired, FolderMark::None) || ::rmdir(old.c_str()) != 0))
        error = errno;
    ::close(retired);
    if (error != 0)
        add(said, old.string() + " could not be removed: " + std::strerror(error));
    return said;
}

FolderTurn::FolderTurn(const fs::path& folder, bool wait) : m_folder(folder) {
    const auto holder = holderOf(folder);
    const int descriptor = ::open(holder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    // A lock on the folder that holds them all: it works where the hidden folders come and go,
    // on FAT through FUSE too, and CLOEXEC keeps it from the programs a creation starts.
    if (lockFolder(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        m_busy = errno == EWOULDBLOCK;
        ::close(descriptor);
        return;
    }
    m_descriptor = descriptor;
}

FolderTurn::~FolderTurn() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::string sweepFoldersBeside(const fs::path& folder) {
    const FolderTurn turn(folder, false);
    return sweepFoldersBeside(turn);
}

std::string sweepFoldersBeside(const FolderTurn& turn) {
    const auto& folder = turn.folder();
    const auto beside = holderOf(folder);
    const int holder = ::open(beside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (holder < 0)
        return errno == ENOENT ? std::string()
                               : beside.string() + " cannot be read: " + std::strerror(errno);
    // Without the turn nothing is swept: another process replaces the folder right now, and
    // sweeps before it does.
    if (!turn.held()) {
        ::close(holder);
        return {};
    }
    std::string stayed;
    std::vector<std::string> names;
    if (!namesInFolder(holder, names))
        stayed = beside.string() + " cannot be read: " + std::strerror(errno);
    for (const auto& name : names) {
        // A link, a file or anything else under such a name was not made by a replacement, nor
        // is a folder mounted there.
        struct stat info {};
        if (!save::isHiddenNameOf(name, folder) ||
            ::fstatat(holder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode) || isMountPoint(holder, name.c_str()))
            continue;
        const int descriptor = ::openat(holder, name.c_str(), kFolderOpen);
        if (descriptor < 0) {
            if (errno != ENOENT)
                add(stayed,
                    (beside / name).string() + " could not be removed: " + std::strerror(errno));
            continue;
        }
        // Held: in use by a running process. A folder without the mark was made by someone
        // else, whatever its name: it is never ours to take.
        const FolderMark mark = lockFolder(descriptor, LOCK_EX | LOCK_NB) == 0
                                    ? folderMark(descriptor)
                                    : FolderMark::None;
        std::string said;
        if (mark == FolderMark::Fresh)
            said = removeOpenFolder(holder, name, descriptor, beside / name);
        else if (mark == FolderMark::Retired)
            said = retireFolder(beside / name, folder);
        if (!said.empty())
            add(stayed, said);
        ::close(descriptor);
    }
    ::close(holder);
    return stayed;
}

} // namespace platform
