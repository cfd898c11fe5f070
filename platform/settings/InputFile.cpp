// Regular-file input and the same-file check shared by every reader of the programs.
#include "platform/settings/InputFile.h"

#include "platform/Platform.h"
#include "platform/SafeSave.h"
#include "platform/settings/Descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

/// Stores the reason of a failed open; -1 as openInputFile returns it.
int fail(std::string* error, int code) {
    if (error)
        *error = std::strerror(code);
    return -1;
}

int notRegularError(mode_t mode) {
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}

} // namespace

bool isInputFile(const fs::path& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int openInputFile(const fs::path& path, std::uintmax_t* size, std::string* error,
                  std::uintmax_t maxBytes) {
    if (size)
        *size = 0;
    if (path.empty())
        return fail(error, ENOENT);
    // Test before opening: opening a FIFO for reading waits for a writer, and opening some
    // devices has effects of its own.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return fail(error, errno);
    if (!S_ISREG(info.st_mode))
        return fail(error, notRegularError(info.st_mode));
    // Non-blocking, and checked again on the open descriptor, in case the name was swapped for
    // something else between the two steps.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(error, errno);
    int code = 0;
    if (::fstat(fd, &info) != 0)
        code = errno;
    else if (!S_ISREG(info.st_mode))
        code = notRegularError(info.st_mode);
    else if (static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        code = EFBIG;
    // A regular file now: reads may block as usual (on a slow or network file system).
    else if (const int flags = ::fcntl(fd, F_GETFL);
             flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        code = errno;
    if (code != 0) {
        ::close(fd);
        return fail(error, code);
    }
    if (size)
        *size = static_cast<std::uintmax_t>(info.st_size);
    return fd;
}

std::FILE* openInputStream(const fs::path& path, std::uintmax_t* size, std::string* error,
                           std::uintmax_t maxBytes) {
    const int fd = openInputFile(path, size, error, maxBytes);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        const int code = errno;
        ::close(fd);
        if (size)
            *size = 0;
        fail(error, code);
    }
    return file;
}

/// The lock of one file: a descriptor that holds the flock, shared by the process's holders.
struct InputLock::Held {
    ~Held() {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    pid_t owner = 0; // a child made by fork inherits the table, not the lock
    bool exclusive = false;
};

namespace {

/// The locks this process holds, by file: a second reader of a locked file in the same process
/// shares the lock instead of waiting for itself.
std::vector<std::weak_ptr<InputLock::Held>>& heldLocks() {
    static std::vector<std::weak_ptr<InputLock::Held>> locks;
    return locks;
}

std::mutex& heldLocksMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<InputLock::Held> heldLock(const struct stat& info) {
    const std::lock_guard<std::mutex> guard(heldLocksMutex());
    auto& locks = heldLocks();
    std::erase_if(locks, [](const auto& lock) { return lock.expired(); });
    for (const auto& lock : locks) {
        auto held = lock.lock();
        if (held && held->device == info.st_dev && held->inode == info.st_ino &&
            held->owner == ::getpid())
            return held;
    }
    return nullptr;
}

} // namespace

bool InputLock::exclusive() const {
    return m_held && m_held->exclusive;
}

int InputLock::fd() const {
    return m_held ? m_held->fd : -1;
}

bool InputLock::locks(const fs::path& path) const {
    struct stat info {};
    return m_held && !path.empty() && ::stat(path.c_str(), &info) == 0 &&
           info.st_dev == m_held->device && info.st_ino == m_held->inode;
}

namespace {

/// How often a waiting command looks at the lock again, in milliseconds.
constexpr int kLockPollMs = 50;

/// Takes the lock on an open file; 0, or the system error that stopped it. Polled rather than
/// waited for in the kernel, so that a window keeps painting what it said about the wait.
int takeLock(int fd, LockMode mode, bool& told, const std::function<void()>& waiting) {
    const int operation = (mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    while (::flock(fd, operation) != 0) {
        const int code = errno;
        if (code == EINTR)
            continue;
        if (code != EWOULDBLOCK)
            return code;
        if (!told) {
            told = true;
            if (waiting)
                waiting();
        }
        current().pumpEvents();
        current().sleepMs(kLockPollMs);
    }
    return 0;
}

} // namespace

int openLockedInputFile(const fs::path& path, std::uintmax_t* size, InputLock& lock,
                        std::string* error, std::uintmax_t maxBytes, LockMode mode,
                        const std::function<void()>& waiting) {
    lock.release();
    bool told = false; // the wait is announced once, however often the file was replaced
    for (;;) {
        const int fd = openInputFile(path, size, error, maxBytes);
        if (fd < 0)
            return -1;
        struct stat held {};
        if (::fstat(fd, &held) != 0) {
            const int code = errno;
            ::close(fd);
            return fail(error, code);
        }
        if (auto shared = heldLock(held)) {
            // Our own shared lock would keep an exclusive one waiting for ever.
            if (mode == LockMode::Exclusive && !shared->exclusive) {
                ::close(fd);
                return fail(error, EDEADLK);
            }
            lock.m_held = std::move(shared);
            return fd;
        }
        const int code = takeLock(fd, mode, told, waiting);
        // Locks are advisory: a file system that has none is read without one.
        const bool locked = code == 0;
        if (!locked && code != ENOLCK && code != EOPNOTSUPP && code != EINVAL) {
            ::close(fd);
            return fail(error, code);
        }
        struct stat named {};
        if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 ||
            named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
            // The holder of the lock replaced the file (or it went): what the path names now
            // is the file to read, and someone else may hold its lock again.
            ::close(fd);
            continue;
        }
        if (static_cast<std::uintmax_t>(held.st_size) > maxBytes) {
            ::close(fd);
            return fail(error, EFBIG);
        }
        if (size)
            *size = static_cast<std::uintmax_t>(held.st_size);
        if (locked) {
            // The lock lives with the open file, as long as one descriptor of it is open.
            auto entry = std::make_shared<InputLock::Held>();
            entry->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (entry->fd < 0) {
                const int dupError = errno;
                ::close(fd);
                return fail(error, dupError);
            }
            entry->device = held.st_dev;
            entry->inode = held.st_ino;
            entry->owner = ::getpid();
            entry->exclusive = mode == LockMode::Exclusive;
            const std::lock_guard<std::mutex> guard(heldLocksMutex());
            heldLocks().push_back(entry);
            lock.m_held = std::move(entry);
        }
        return fd;
    }
}

bool readOpenInput(int fd, std::uintmax_t size, std::string& bytes, std::string* error) {
    bytes.clear();
    if (size > bytes.max_size()) {
        fail(error, EFBIG);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fail(error, errno);
            bytes.clear();
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return true;
}

bool readInputFile(const fs::path& path, std::string& bytes, std::string* error,
                   std::uintmax_t maxBytes) {
    bytes.clear();
    std::uintmax_t size = 0;
    const int fd = openInputFile(path, &size, error, maxBytes);
    if (fd < 0)
        return false;
    const bool ok = readOpenInput(fd, size, bytes, error);
    ::close(fd);
    return ok;
}

bool isTooLarge(const std::string& error) {
    return error == std::strerror(EFBIG);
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
