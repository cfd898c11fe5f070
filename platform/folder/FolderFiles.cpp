// Opening the small files that lie in the folders of a replacement.
#include "platform/folder/FolderFiles.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

int openRegularFileAt(int folder, const char* name, int flags, struct stat* opened, bool* made) {
    if (made)
        *made = false;
    struct stat info {};
    const bool exists = ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        errno = EEXIST;
        return -1;
    }
    if (!exists && (errno != ENOENT || !(flags & O_CREAT)))
        return -1;
    int how = (flags & ~(O_CREAT | O_EXCL)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (!exists)
        how |= O_CREAT | O_EXCL;
    const int fd = ::openat(folder, name, how, 0600);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    if (opened)
        *opened = info;
    if (made)
        *made = !exists;
    return fd;
}

} // namespace platform
