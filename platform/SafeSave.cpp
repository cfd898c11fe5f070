// Safe replacement of file contents: write beside and rename for regular files, in place for
// pipes and devices, always through to the file a link names.
#include "platform/SafeSave.h"

#include "platform/InputFile.h"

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

bool SafeSaveFile::open(const fs::path& target, std::string* error, LinkHandling links) {
    abandon();
    m_links = links;
    if (target.empty()) {
        setError(error, ENOENT);
        return false;
    }
    m_destination = links == LinkHandling::Follow ? finalTarget(target) : target;
    if (m_destination.empty()) {
        setError(error, ELOOP);
        return false;
    }
    struct stat info {};
    const bool exists = ::lstat(m_destination.c_str(), &info) == 0;
    // Only a link that is to be replaced is seen here: one that is followed was resolved above.
    const bool link = exists && S_ISLNK(info.st_mode);
    if (exists && S_ISDIR(info.st_mode)) {
        setError(error, EISDIR);
        return false;
    }
    // A file we may not write stays refused, as writing it directly would be; renaming over
    // it would otherwise succeed wherever the folder is writable.
    if (exists && !link && ::access(m_destination.c_str(), W_OK) != 0) {
        setError(error, errno);
        return false;
    }
    if (exists && !link && !S_ISREG(info.st_mode)) {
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
    // file would get (also in place of a link, whose own mode means nothing). Changing the
    // owner needs privileges a normal user lacks, and a user can only hand a file to a group
    // of theirs; either failure keeps our own.
    if (exists && !link) {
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

int SafeSaveFile::finish() {
    if (!m_file)
        return EBADF;
    int code = 0;
    if (std::fflush(m_file) != 0 || std::ferror(m_file))
        code = errno ? errno : EIO;
    if (std::fclose(m_file) != 0 && code == 0)
        code = errno;
    m_file = nullptr;
    return code;
}

int SafeSaveFile::place(fs::path* kept) {
    if (kept)
        kept->clear();
    // Written in place: the bytes are there already.
    if (m_temporary.empty())
        return 0;
    struct stat old {};
    const bool keepable =
        kept && ::lstat(m_destination.c_str(), &old) == 0 &&
        (S_ISREG(old.st_mode) || (m_links == LinkHandling::Replace && S_ISLNK(old.st_mode)));
    if (keepable) {
        // Swapping keeps the old entry whole under the temporary name, in one step as renaming
        // would be.
        if (::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_destination.c_str(),
                        RENAME_EXCHANGE) == 0) {
            *kept = m_temporary;
            m_temporary.clear();
            return 0;
        }
        // A file system that cannot swap: a second name for the old entry keeps it instead.
        const fs::path second = m_temporary.string() + ".old";
        if (::linkat(AT_FDCWD, m_destination.c_str(), AT_FDCWD, second.c_str(), 0) == 0) {
            if (std::rename(m_temporary.c_str(), m_destination.c_str()) != 0) {
                const int code = errno;
                ::unlink(second.c_str());
                return code;
            }
            *kept = second;
            m_temporary.clear();
            return 0;
        }
        // Neither: the old entry is replaced as usual, and nothing is kept.
    }
    if (std::rename(m_temporary.c_str(), m_destination.c_str()) != 0)
        return errno;
    m_temporary.clear();
    return 0;
}

bool SafeSaveFile::commit(std::string* error, fs::path* replaced) {
    if (replaced)
        replaced->clear();
    int code = finish();
    if (code == 0)
        code = place(replaced);
    if (code != 0) {
        abandon();
        setError(error, code);
        return false;
    }
    return true;
}

namespace {

/// True when two destinations are one directory entry, or would be made as one.
bool sameDestination(const fs::path& a, const fs::path& b) {
    struct stat infoA {};
    struct stat infoB {};
    const bool hasA = ::lstat(a.c_str(), &infoA) == 0;
    const bool hasB = ::lstat(b.c_str(), &infoB) == 0;
    if (hasA && hasB)
        return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
    return !hasA && !hasB && sameFile(a, b);
}

} // namespace

std::FILE* SafeSaveSet::add(const fs::path& target, std::string* error, LinkHandling links) {
    auto file = std::make_unique<SafeSaveFile>();
    if (!file->open(target, error, links))
        return nullptr;
    for (const auto& other : m_files) {
        if (sameDestination(other->destination(), file->destination())) {
            if (error)
                *error = "the same file is named twice";
            return nullptr;
        }
    }
    m_files.push_back(std::move(file));
    return m_files.back()->file();
}

void SafeSaveSet::abandon() {
    m_files.clear();
}

bool SafeSaveSet::commit(std::string* error, std::size_t* failed) {
    const auto fail = [&](std::size_t index, int code) {
        abandon();
        setError(error, code);
        if (failed)
            *failed = index;
        return false;
    };
    // Every file complete first: a write that failed anywhere stops the set before any target
    // changes.
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (const int code = m_files[i]->finish(); code != 0)
            return fail(i, code);
    }
    struct Placed {
        fs::path destination;
        fs::path kept;
        bool existed;
    };
    std::vector<Placed> placed;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        SafeSaveFile& file = *m_files[i];
        struct stat before {};
        Placed done{file.destination(), {}, ::lstat(file.destination().c_str(), &before) == 0};
        const bool inPlace = file.m_temporary.empty();
        if (const int code = file.place(&done.kept); code != 0) {
            // Back as they were, latest first: each old entry over its new file, each file
            // that was new removed.
            for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
                if (!it->kept.empty())
                    std::rename(it->kept.c_str(), it->destination.c_str());
                else if (!it->existed)
                    ::unlink(it->destination.c_str());
            }
            return fail(i, code);
        }
        if (!inPlace)
            placed.push_back(std::move(done));
    }
    for (const auto& p : placed) {
        if (!p.kept.empty())
            ::unlink(p.kept.c_str());
    }
    m_files.clear();
    return true;
}

std::string saveFileSetContents(std::span<const FileContents> files, std::size_t* failed) {
    SafeSaveSet set;
    std::string error;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::FILE* out = set.add(files[i].target, &error);
        errno = 0;
        if (out && !files[i].bytes.empty() &&
            std::fwrite(files[i].bytes.data(), 1, files[i].bytes.size(), out) !=
                files[i].bytes.size())
            error = systemError(errno ? errno : EIO);
        if (!out || !error.empty()) {
            if (failed)
                *failed = i;
            return error;
        }
    }
    if (!set.commit(&error, failed))
        return error;
    return {};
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
