// Opening the small files that lie in the folders of a replacement.
#include "platform/folder/FolderFiles.h"

#include "platform/folder/FolderRecordText.h"
#include "platform/settings/Descriptor.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace platform {

int openRegularFileAt(int folder, const char* name, int flags, struct stat* opened, bool* made) {
    if (made)
        *made = false;
    struct stat info {};
    // Looked at without following a link, so a pipe or device under the name is refused before any
    // open could block on it.
    const bool exists = ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        errno = EEXIST;
        return -1;
    }
    // A failed look other than ENOENT keeps its own errno; ENOENT is returned as it is unless
    // O_CREAT asks for a new file.
    if (!exists && (errno != ENOENT || !(flags & O_CREAT)))
        return -1;
    // The caller's O_CREAT and O_EXCL are put back only when nothing lay there, so a file that
    // appears meanwhile makes openat fail with EEXIST.
    int how = (flags & ~(O_CREAT | O_EXCL)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (!exists)
        how |= O_CREAT | O_EXCL;
    const int fd = ::openat(folder, name, how, 0600);
    if (fd < 0)
        return -1;
    // Checked again through the descriptor, since the name may have changed between fstatat and
    // openat.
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

std::optional<std::pair<std::uint64_t, std::uint64_t>> fileSum(int folder, const char* name,
                                                               std::uint64_t most) {
    const Descriptor file(openRegularFileAt(folder, name, O_RDONLY));
    if (!file.valid())
        return std::nullopt;
    std::vector<char> piece(1 << 16);
    std::uint64_t size = 0, sum = 0;
    for (;;) {
        const auto got = ::read(file.get(), piece.data(), piece.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return std::make_pair(size, sum);
        size += static_cast<std::uint64_t>(got);
        // Checked before summing: with most 100, a first 65536-byte read already returns nullopt.
        if (size > most)
            return std::nullopt;
        sum = sumOfBytes(sum, piece.data(), static_cast<std::size_t>(got));
    }
}

} // namespace platform
