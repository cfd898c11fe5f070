// Removal of a folder's contents through descriptors, level by level without recursion, and the
// last steps that take an emptied folder of ours away.
#include "platform/folder/FolderRemoval.h"

#include "platform/folder/FolderFiles.h"
#include "platform/folder/FolderLock.h"
#include "platform/folder/FolderMark.h"
#include "platform/process/EndingSignals.h"
#include "platform/save/Placement.h"
#include "platform/settings/Descriptor.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

// One folder on the way down: its entries as they were read, how far they are done, and its
// identity, so that the way back up is checked to lead where the way down came from.
struct Level {
    std::vector<std::string> names;
    std::size_t next = 0;
    dev_t device = 0;
    ino_t inode = 0;
    bool all = true; // nothing that was meant to go stayed
};

// The path of `name` in the deepest of `levels`, below `shown`: made only to tell of it.
fs::path shownEntry(const fs::path& shown, const std::vector<Level>& levels,
                    const std::string& name) {
    fs::path path = shown;
    for (std::size_t i = 0; i + 1 < levels.size(); ++i)
        path /= levels[i].names[levels[i].next - 1];
    return path / name;
}

// True when what `info` describes is the root of a mount or lies on another device than
// `device`. The attribute also finds a bind mount of the same file system; kernels before 5.8 do
// not give it, and the device tells another file system apart there.
bool rootOfAnotherMount(const struct statx& info, dev_t device) {
    if ((info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
        (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
        return true;
    return makedev(info.stx_dev_major, info.stx_dev_minor) != device;
}

// True when the folder open as `descriptor` is the root of a mount, or lies on another device
// than `device`: what was opened is looked at, whatever its name led to.
bool isMountRoot(int descriptor, dev_t device) {
    struct statx info {};
    return ::statx(descriptor, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &info) != 0 ||
           rootOfAnotherMount(info, device);
}

// The walk of emptyFolder. Besides `top`, only the current folder's descriptor is open (a copy
// of `top` at the first level); the way up is "..", checked against the identity noted on the
// way down. False when something stayed; the last error in `error`, the clauses of mount points
// and of a folder that moved in `said`.
bool walk(int top, const fs::path& shown, bool keepMark, std::string& said, int& error) {
    std::vector<Level> levels(1);
    struct stat info {};
    std::optional<Descriptor> current;
    current.emplace(::fcntl(top, F_DUPFD_CLOEXEC, 0));
    if (!current->valid() || ::fstat(top, &info) != 0 || !namesInFolder(top, levels[0].names)) {
        error = errno;
        return false;
    }
    const dev_t device = info.st_dev;
    levels[0].device = info.st_dev;
    levels[0].inode = info.st_ino;
    for (;;) {
        if (Level& level = levels.back(); level.next < level.names.size()) {
            const std::string& name = level.names[level.next++];
            if (levels.size() == 1 && keepMark && name == kFolderMarkName)
                continue;
            const int at = current->get();
            const EntryKind kind = lookAtEntry(
                at, name, [&] { return shownEntry(shown, levels, name); }, said, error, level.all);
            if (kind == EntryKind::Other) {
                if (::unlinkat(at, name.c_str(), 0) != 0 && errno != ENOENT) {
                    error = errno;
                    level.all = false;
                }
            } else if (kind == EntryKind::Folder) {
                Descriptor inner(::openat(at, name.c_str(), kFolderOpen));
                Level below;
                struct stat innerInfo {};
                if (!inner.valid() || ::fstat(inner.get(), &innerInfo) != 0) {
                    if (errno != ENOENT) {
                        error = errno;
                        level.all = false;
                    }
                } else if (isMountRoot(inner.get(), device)) {
                    addClause(said, mountPointStays(shownEntry(shown, levels, name)));
                    level.all = false;
                } else if (!namesInFolder(inner.get(), below.names)) {
                    error = errno;
                    level.all = false;
                } else {
                    below.device = innerInfo.st_dev;
                    below.inode = innerInfo.st_ino;
                    levels.push_back(std::move(below));
                    current.emplace(inner.release());
                }
            }
            continue;
        }
        if (levels.size() == 1)
            return levels[0].all;
        // This folder is done: back up to the one that holds it, which must be the folder it was
        // entered from, then the folder itself goes when nothing stayed in it.
        const Level done = std::move(levels.back());
        levels.pop_back();
        Level& parent = levels.back();
        Descriptor up(levels.size() == 1 ? ::fcntl(top, F_DUPFD_CLOEXEC, 0)
                                         : ::openat(current->get(), "..", kFolderOpen));
        struct stat upInfo {};
        if (!up.valid() || ::fstat(up.get(), &upInfo) != 0) {
            error = errno;
            return false;
        }
        if (upInfo.st_dev != parent.device || upInfo.st_ino != parent.inode) {
            addClause(said,
                      shown.string() + " could not be removed: a folder in it was moved meanwhile");
            return false;
        }
        current.emplace(up.release());
        const int at = current->get();
        const std::string& doneName = parent.names[parent.next - 1];
        struct stat named {};
        if (!done.all) {
            parent.all = false;
        } else if (::fstatat(at, doneName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                   named.st_dev != done.device || named.st_ino != done.inode) {
            // Another folder took its name meanwhile: that one is not ours to remove.
            parent.all = false;
        } else if (::unlinkat(at, doneName.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            error = errno;
            parent.all = false;
        }
    }
}

} // namespace

int renameWithin(int parent, const char* from, const char* to) {
    if (::renameat2(parent, from, parent, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (!save::cannotSwap(errno))
        return errno;
    // A file system that cannot refuse to replace: the name is looked at first.
    struct stat info {};
    if (::fstatat(parent, to, &info, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(parent, from, parent, to) == 0 ? 0 : errno;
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
    int error = 0;
    try {
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
            errno = 0;
        }
        error = errno;
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    ::closedir(dir);
    errno = error;
    return error == 0;
}

bool isMountRootBeside(int descriptor, int parent) {
    struct stat info {};
    return ::fstat(parent, &info) != 0 || isMountRoot(descriptor, info.st_dev);
}

bool isMountPoint(int at, const char* name) {
    struct statx info {};
    struct stat parent {};
    if (::statx(at, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &info) != 0 ||
        ::fstat(at, &parent) != 0)
        return false;
    return rootOfAnotherMount(info, parent.st_dev);
}

EntryKind lookAt(int folder, const char* name, int& error) {
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return EntryKind::Gone;
        error = errno;
        return EntryKind::Unknown;
    }
    // Whatever is mounted here belongs to another file system, and so do its files.
    if (isMountPoint(folder, name))
        return EntryKind::MountPoint;
    return S_ISDIR(info.st_mode) ? EntryKind::Folder : EntryKind::Other;
}

std::string mountPointStays(const fs::path& path) {
    return path.string() + " is the mount point of another file system and stays";
}

EntryKind lookAtEntry(int folder, const std::string& name, const std::function<fs::path()>& shown,
                      std::string& said, int& error, bool& all) {
    int entryError = 0;
    const EntryKind kind = lookAt(folder, name.c_str(), entryError);
    if (kind == EntryKind::Unknown) {
        error = entryError;
        all = false;
    } else if (kind == EntryKind::MountPoint) {
        addClause(said, mountPointStays(shown()));
        all = false;
    }
    return kind;
}

void addClause(std::string& line, const std::string& clause) {
    line += (line.empty() ? "" : "; ") + clause;
}

bool emptyFolder(int folder, const fs::path& shown, bool keepMark, std::string& said) {
    int error = 0;
    bool all = false;
    try {
        all = walk(folder, shown, keepMark, said, error);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    if (error == 0)
        return all;
    try {
        addClause(said, cannotRemove(shown, error));
    } catch (const std::bad_alloc&) {
        // Nothing more can be said without memory; what stays stays marked for the next sweep.
    }
    return false;
}

std::string passingNameOf(const std::string& name) {
    const auto dot = name.rfind('.');
    if (name.size() < 2 || name[0] != '.' || dot == 0 || dot == std::string::npos ||
        name.size() + 1 > NAME_MAX)
        return {};
    return name.substr(0, dot) + "~" + name.substr(dot);
}

int removeEmptiedFolder(int parent, const std::string& name, int folder) {
    // An ending signal waits until the folder is gone, or back under its name with its mark.
    EndingSignalHold hold;
    if (!isNamedAt(folder, parent, name.c_str()))
        return ENOENT;
    // The token of its line in the record, read before the rename (FAT through FUSE loses what
    // a folder holds when it renames it), or known to this process where it made the folder.
    const auto mark = readMark(folder);
    std::string token = mark ? mark->token : std::string();
    if (token.empty())
        token = ownTokenOf(name);
    const std::string passing = passingNameOf(name);
    bool moved = !passing.empty() && renameWithin(parent, name.c_str(), passing.c_str()) == 0;
    if (moved && !isNamedAt(folder, parent, passing.c_str())) {
        // Another folder came under the name between the look and the rename: it goes back.
        renameWithin(parent, passing.c_str(), name.c_str());
        return ENOENT;
    }
    const char* now = moved ? passing.c_str() : name.c_str();
    if (!unmarkFolder(folder)) {
        const int error = errno;
        // Marked under its own name again, for the next sweep.
        if (moved)
            renameWithin(parent, passing.c_str(), name.c_str());
        return error;
    }
    // Its entry in the record goes before the folder does: a folder under a passing name that
    // holds nothing is taken by a sweep without one.
    if (!token.empty())
        forgetFolder(parent, name, token);
    if (!isNamedAt(folder, parent, now))
        return ENOENT;
    return ::unlinkat(parent, now, AT_REMOVEDIR) == 0 ? 0 : errno;
}

std::string cannotRemove(const fs::path& folder, int error) {
    return folder.string() + " could not be removed: " + std::strerror(error);
}

std::string removeOpenFolder(int parent, const std::string& name, int folder,
                             const fs::path& shown) {
    std::string said;
    if (!emptyFolder(folder, shown, true, said))
        return said;
    if (const int error = removeEmptiedFolder(parent, name, folder); error != 0)
        addClause(said, cannotRemove(shown, error));
    return said;
}

std::string removeFolder(const fs::path& folder) {
    const auto parentPath = parentOf(folder);
    const std::string name = folder.filename();
    Descriptor parent(::open(parentPath.c_str(), kParentOpen));
    if (parent.get() < 0)
        return errno == ENOENT ? std::string() : cannotRemove(folder, errno);
    if (isMountPoint(parent.get(), name.c_str()))
        return mountPointStays(folder);
    Descriptor opened(::openat(parent.get(), name.c_str(), kFolderOpen));
    if (opened.get() < 0)
        return errno == ENOENT ? std::string() : cannotRemove(folder, errno);
    // Of the lines naming the folder, only the one with its mark's token can say it is ours.
    const auto read = readMark(opened.get());
    const std::string token = read ? read->token : std::string();
    FolderRecord record;
    readRecord(
        parent.get(), recordNameOf(name), record,
        [&](std::string_view noted, const std::string& notedName) {
            return !token.empty() && noted == token && notedName == name;
        },
        [](const std::string&) { return false; },
        [](const std::string&, const std::string&) { return false; });
    const FolderMark mark = folderMark(opened.get(), name, record);
    if (mark != FolderMark::Fresh && mark != FolderMark::Retired)
        return folder.string() + " was not removed: it is not the folder marked for it";
    return removeOpenFolder(parent.get(), name, opened.get(), folder);
}

} // namespace platform
