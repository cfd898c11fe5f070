// The locks of the folders this process uses: an flock on a descriptor open on the folder itself,
// which the kernel drops when the process ends, however it ends, so that a sweep that takes it
// without waiting knows nobody uses it.
#include "platform/folder/FolderLock.h"

#include "platform/folder/FolderFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

// The folders this process made beside others and still uses, each with the descriptor that
// holds its lock.
struct HeldFolder {
    fs::path path;
    int descriptor;
};
std::mutex g_heldMutex;
std::vector<HeldFolder> g_held;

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

} // namespace

int lockFolder(int descriptor, int operation) {
    int result;
    while ((result = ::flock(descriptor, operation)) != 0 && errno == EINTR) {
    }
    return result;
}

int lockedFolder(int at, const char* path, int operation) {
    const int descriptor = ::openat(at, path, kFolderOpen);
    if (descriptor < 0)
        return -1;
    if (lockFolder(descriptor, operation) == 0)
        return descriptor;
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return -1;
}

bool isNamedAt(int descriptor, int at, const char* name) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(descriptor, &opened) == 0 &&
           ::fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

bool isNamed(int descriptor, const fs::path& path) {
    return isNamedAt(descriptor, AT_FDCWD, path.c_str());
}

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

void releaseFolder(const fs::path& folder) {
    holdFolder(folder, -1);
}

} // namespace platform
