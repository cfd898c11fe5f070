// Regular-file input and the same-file check shared by every reader of the programs.
#include "platform/InputFile.h"

#include "platform/SafeSave.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

bool fail(std::string* error, int code, std::string& bytes) {
    bytes.clear();
    if (error)
        *error = std::strerror(code);
    return false;
}

int notRegularError(mode_t mode) {
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}

} // namespace

bool isInputFile(const fs::path& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool readInputFile(const fs::path& path, std::string& bytes, std::string* error,
                   std::uintmax_t maxBytes) {
    bytes.clear();
    if (path.empty())
        return fail(error, ENOENT, bytes);
    // Test before opening: opening a FIFO for reading waits for a writer, and opening some
    // devices has effects of its own.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return fail(error, errno, bytes);
    if (!S_ISREG(info.st_mode))
        return fail(error, notRegularError(info.st_mode), bytes);
    // Non-blocking, and checked again on the open descriptor, in case the name was swapped for
    // something else between the two steps.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(error, errno, bytes);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int code = S_ISREG(info.st_mode) ? errno : notRegularError(info.st_mode);
        ::close(fd);
        return fail(error, code, bytes);
    }
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > maxBytes || size > bytes.max_size()) {
        ::close(fd);
        return fail(error, EFBIG, bytes);
    }
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            return fail(error, code, bytes);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return true;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    if (a.empty() || b.empty())
        return false;
    struct stat infoA {};
    struct stat infoB {};
    const bool hasA = ::stat(a.c_str(), &infoA) == 0;
    const bool hasB = ::stat(b.c_str(), &infoB) == 0;
    if (hasA && hasB)
        return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
    if (hasA != hasB)
        return false;
    // Neither exists yet: compare where they would be made (a dangling link resolves to its
    // target as far as the folders exist).
    const auto whereMade = [](const fs::path& path) {
        const fs::path target = finalTarget(path);
        std::error_code ec;
        const fs::path absolute = fs::absolute(target.empty() ? path : target, ec);
        const fs::path resolved = fs::weakly_canonical(absolute, ec);
        return ec ? absolute.lexically_normal() : resolved;
    };
    return whereMade(a) == whereMade(b);
}

} // namespace platform
