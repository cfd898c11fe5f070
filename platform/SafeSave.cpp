// Safe replacement of file contents: write beside and rename for regular files, in place for
// pipes and devices, always through to the file a link names.
#include "platform/SafeSave.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string systemError(int code) {
    return std::strerror(code);
}

void setError(std::string* error, int code) {
    if (error)
        *error = systemError(code);
}

mode_t currentUmask() {
    // Read from the process status where the system offers it: setting the mask to read it
    // would briefly change it for every other thread.
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace

fs::path finalTarget(const fs::path& path) {
    fs::path current = path;
    // The same bound the system uses for links in one path lookup.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::error_code ec;
        const fs::path next = fs::read_symlink(current, ec);
        if (ec)
            return current;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return {};
}

SafeSaveFile::~SafeSaveFile() {
    abandon();
}

void SafeSaveFile::abandon() {
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

bool SafeSaveFile::open(const fs::path& target, std::string* error) {
    abandon();
    if (target.empty()) {
        setError(error, ENOENT);
        return false;
    }
    m_destination = finalTarget(target);
    if (m_destination.empty()) {
        setError(error, ELOOP);
        return false;
    }
    struct stat info {};
    const bool exists = ::stat(m_destination.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        setError(error, EISDIR);
        return false;
    }
    // A file we may not write stays refused, as writing it directly would be; renaming over
    // it would otherwise succeed wherever the folder is writable.
    if (exists && ::access(m_destination.c_str(), W_OK) != 0) {
        setError(error, errno);
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        // A pipe, device or socket: its reader or driver expects the bytes themselves, and
        // renaming would replace the node with a plain file.
        m_file = std::fopen(m_destination.c_str(), "wb");
        if (!m_file) {
            setError(error, errno);
            return false;
        }
        return true;
    }

    // Beside the target, so the rename stays on one file system; hidden, and unique, so two
    // saves never meet and no existing file is touched.
    const std::string folder = m_destination.parent_path().string();
    std::string pattern = (folder.empty() ? std::string() : folder + "/") + "." +
                          m_destination.filename().string() + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        setError(error, errno);
        return false;
    }
    // mkstemp makes the file private: give it the old file's mode and owner, or what a new
    // file would get. Changing the owner needs privileges a normal user lacks, and a user can
    // only hand a file to a group of theirs; either failure keeps our own.
    if (exists) {
        if (::fchown(fd, info.st_uid, info.st_gid) != 0)
            (void)!::fchown(fd, static_cast<uid_t>(-1), info.st_gid);
        // After fchown, which clears the set-user and set-group bits.
        ::fchmod(fd, info.st_mode & 07777);
    } else {
        ::fchmod(fd, 0666 & ~currentUmask());
    }
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        const int code = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        setError(error, code);
        return false;
    }
    m_temporary = pattern;
    return true;
}

bool SafeSaveFile::commit(std::string* error, fs::path* replaced) {
    if (replaced)
        replaced->clear();
    if (!m_file) {
        setError(error, EBADF);
        return false;
    }
    int code = 0;
    if (std::fflush(m_file) != 0 || std::ferror(m_file))
        code = errno ? errno : EIO;
    if (std::fclose(m_file) != 0 && code == 0)
        code = errno;
    m_file = nullptr;
    if (code == 0 && !m_temporary.empty()) {
        // Swapping keeps the old file whole under the temporary name, in one step as renaming
        // would be; only a regular file is kept, anything else is replaced as usual.
        struct stat old {};
        if (replaced && ::lstat(m_destination.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
            ::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_destination.c_str(),
                        RENAME_EXCHANGE) == 0) {
            *replaced = m_temporary;
        } else if (std::rename(m_temporary.c_str(), m_destination.c_str()) != 0) {
            code = errno;
        }
    }
    if (code != 0) {
        abandon();
        setError(error, code);
        return false;
    }
    m_temporary.clear();
    return true;
}

std::string saveFileContents(const fs::path& target, std::string_view bytes) {
    SafeSaveFile out;
    std::string error;
    if (!out.open(target, &error))
        return error;
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.file()) != bytes.size()) {
        error = systemError(errno ? errno : EIO);
        return error;
    }
    if (!out.commit(&error))
        return error;
    return {};
}

} // namespace platform
