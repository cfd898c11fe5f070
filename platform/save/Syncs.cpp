// The syncs of a save and the answers that fail it; the file systems whose one sync reaches
// every file's data.
#include "platform/save/Syncs.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace platform::save {

int syncFailure(Synced what, int code) {
    switch (what) {
    case Synced::NewFile:
        return code;
    case Synced::InPlace:
        // A pipe or a device such as /dev/null keeps nothing to wait for.
        return code == EINVAL || code == ENOTSUP || code == EOPNOTSUPP ? 0 : code;
    case Synced::WriteBack:
        if (code == ESPIPE)
            return 0;
        [[fallthrough]];
    case Synced::Folder:
        // File systems whose folders (or write-back) cannot be synced: nothing to wait for.
        return code == EINVAL || code == EROFS || code == ENOSYS || code == EOPNOTSUPP ||
                       code == ENOTSUP || code == EBADF
                   ? 0
                   : code;
    }
    return code;
}

int syncData(int fd, Synced what) {
    int code = 0;
    do {
        code = ::fdatasync(fd) == 0 ? 0 : errno;
    } while (code == EINTR);
    return syncFailure(what, code);
}

int startWriteBack(int fd, long long offset, long long count) {
    const int code = ::sync_file_range(fd, offset, count, SYNC_FILE_RANGE_WRITE) == 0 ? 0 : errno;
    return syncFailure(Synced::WriteBack, code);
}

void releaseCachedPages(const std::string& path) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
        return;
    // Not blocking on a FIFO swapped in after the look, and never through a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); // dirty pages are only queued for the disk
    ::close(fd);
}

bool fileSystemSyncReaches(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return false;
    // The local disk file systems, whose sync of the whole file system writes every file's
    // data; tmpfs and ramfs keep nothing on disk to wait for.
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0xF2F52010: // f2fs
    case 0x4D44:     // vfat, msdos
    case 0x2011BAB0: // exfat
    case 0x7366746E: // ntfs3
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
        return true;
    default:
        return false;
    }
}

int syncFileSystems(std::span<const int> descriptors, std::size_t& failed) {
    std::vector<dev_t> done;
    for (failed = 0; failed < descriptors.size(); ++failed) {
        struct stat info {};
        if (::fstat(descriptors[failed], &info) != 0)
            return errno;
        if (std::find(done.begin(), done.end(), info.st_dev) != done.end())
            continue;
        done.push_back(info.st_dev);
        if (::syncfs(descriptors[failed]) != 0)
            return syncFailure(Synced::NewFile, errno);
    }
    return 0;
}

namespace {

/// Syncs a folder's entries; 0, or the error (see syncFolders).
int syncFolder(const Folder& folder) {
    const int fd = ::open(folder.path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != EACCES && errno != EPERM)
            return errno;
        if (folder.descriptor < 0)
            return 0;
        return syncFailure(Synced::Folder, ::syncfs(folder.descriptor) == 0 ? 0 : errno);
    }
    const int code = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return syncFailure(Synced::Folder, code);
}

} // namespace

int syncFolders(std::span<const Folder> folders, const std::string** failed) {
    int first = 0;
    for (const Folder& folder : folders) {
        if (const int code = syncFolder(folder); code != 0 && first == 0) {
            first = code;
            *failed = folder.path;
        }
    }
    return first;
}

} // namespace platform::save
