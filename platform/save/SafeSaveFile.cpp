// One file saved the safe way: checked and opened beside its target (or in place for pipes and
// devices), written, and put in place as a set of one by the commit sequence.
#include "platform/SafeSave.h"
#include "platform/process/EndingSignals.h"
#include "platform/save/Commit.h"
#include "platform/save/HiddenNames.h"
#include "platform/save/Permissions.h"
#include "platform/save/Registry.h"
#include "platform/save/Syncs.h"
#include "platform/save/Warnings.h"
#include "platform/save/WriteBehind.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;
using save::systemError;

namespace {

void setError(std::string* error, int code) {
    if (error)
        *error = systemError(code);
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

SafeSaveFile::SafeSaveFile() = default;

SafeSaveFile::~SafeSaveFile() {
    abandon();
}

void SafeSaveFile::abandon() {
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    m_synced = false;
    if (!m_temporary.empty() && ::unlink(m_temporary.c_str()) != 0 && errno != ENOENT)
        saveWarning("the unfinished new contents of " + m_destination.string() + " stay in " +
                    m_temporary.string() + ": " + systemError(errno));
    m_temporary.clear();
    save::forgetTemporary(m_slot);
    m_slot = -1;
    m_open = false;
}

bool SafeSaveFile::open(const fs::path& target, std::string* error, LinkHandling links) {
    abandon();
    m_writeBehind.reset();
    m_links = links;
    m_failure = 0;
    m_names = 0;
    m_warning.clear();
    m_refusedFolder.clear();
    m_checkExpected = false;
    m_changed = false;
    m_requested = target;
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
    m_existed = exists;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    // Only a link that is to be replaced is seen here: one that is followed was resolved above.
    const bool link = exists && S_ISLNK(info.st_mode);
    if (exists && S_ISDIR(info.st_mode)) {
        setError(error, EISDIR);
        return false;
    }
    // Refused before anything is written, with the reason: the rename at the end could never
    // replace it.
    if (exists && S_ISREG(info.st_mode)) {
        if (const std::string why = save::replacementRefusal(m_destination, info); !why.empty()) {
            if (error)
                *error = why;
            return false;
        }
    }
    // A file we may not write stays refused, as writing it directly would be; renaming over
    // it would otherwise succeed wherever the folder is writable.
    if (exists && !link && ::access(m_destination.c_str(), W_OK) != 0) {
        setError(error, errno);
        return false;
    }
    if (exists && !link && !S_ISREG(info.st_mode)) {
        // A pipe, device or socket: its reader or driver expects the bytes themselves, and
        // renaming would replace the node with a plain file. A pipe that no process reads
        // would block the open for ever: asked without waiting, the system says so at once.
        const int fd = ::open(m_destination.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int code = errno;
            if (error)
                *error = code == ENXIO && S_ISFIFO(info.st_mode) ? "no process reads the pipe"
                                                                 : systemError(code);
            return false;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        m_file = ::fdopen(fd, "wb");
        if (!m_file) {
            setError(error, errno);
            ::close(fd);
            return false;
        }
        m_open = true;
        return true;
    }
    if (exists && !link)
        m_names = info.st_nlink;

    // A folder that takes new names but lets none be removed or renamed over (append-only)
    // would keep the hidden file for good: refused before anything is written.
    if (const std::string why = save::folderRefusal(m_destination); !why.empty()) {
        if (error)
            *error = why;
        return false;
    }

    // Beside the target, so the rename stays on one file system; hidden, and unique, so two
    // saves never meet and no existing file is touched. Where no such file can be made the
    // save is refused: writing the target in place could leave half a file.
    std::string name;
    int fd = -1;
    int code = 0;
    {
        // Listed as soon as it exists, so no signal can leave it behind. A new file gets the
        // permissions any new file gets here; one that replaces a file starts granting nobody
        // anything (the open descriptor writes it all the same) and takes that file's below,
        // so that it is never wider than they are.
        EndingSignalHold held;
        fd = save::makeHiddenFile(m_destination, exists && !link ? 0 : 0666, name);
        if (fd >= 0) {
            m_slot = save::registerTemporary(name);
            if (m_slot < 0) {
                code = errno;
                ::close(fd);
                ::unlink(name.c_str());
                fd = -1;
            }
        } else {
            code = errno;
        }
    }
    if (fd < 0) {
        if (code != ENAMETOOLONG) {
            std::error_code ec;
            m_refusedFolder = m_destination.has_parent_path() ? m_destination.parent_path()
                                                              : fs::current_path(ec);
            if (m_refusedFolder.empty())
                m_refusedFolder = ".";
        }
        setError(error, code);
        return false;
    }
    m_temporary = name;
    if (exists && !link) {
        if (std::string why = save::takeOverPermissions(m_destination, info, fd, &m_warning);
            !why.empty()) {
            ::close(fd);
            abandon();
            if (error)
                *error = why;
            return false;
        }
    }
    m_descriptor = fd;
    m_writeBehind = std::make_unique<save::WriteBehind>(save::WriteBehind{fd});
    m_file = save::openWriteBehind(*m_writeBehind);
    if (!m_file) {
        code = errno;
        abandon();
        setError(error, code);
        return false;
    }
    m_open = true;
    return true;
}

int SafeSaveFile::descriptor() const {
    if (!m_file)
        return -1;
    return m_temporary.empty() ? ::fileno(m_file) : m_descriptor;
}

int SafeSaveFile::finish() {
    if (!m_file)
        return m_failure != 0 ? m_failure : m_open ? 0 : EBADF;
    int code = 0;
    if (std::fflush(m_file) != 0 || std::ferror(m_file))
        code = m_writeBehind && m_writeBehind->writeError != 0 ? m_writeBehind->writeError
               : errno != 0                                    ? errno
                                                               : EIO;
    // Synced through the descriptor that was written, never by opening a name again: the
    // saver may not be allowed to open the new file (a write-only mode), and the name is not
    // ours alone.
    if (code == 0 && m_temporary.empty())
        code = save::syncData(::fileno(m_file), save::Synced::InPlace);
    if (std::fclose(m_file) != 0 && code == 0)
        code = errno;
    m_file = nullptr;
    // A sync behind the writes may have heard of a failed write-back, which the system tells
    // each open file once: no later sync of this file hears it again.
    if (code == 0 && m_writeBehind)
        code = m_writeBehind->error;
    if (code == 0 && !m_temporary.empty()) {
        struct stat info {};
        if (save::fileSystemSyncReaches(m_descriptor) && ::fstat(m_descriptor, &info) == 0) {
            m_fileSystem = info.st_dev;
        } else {
            code = save::syncData(m_descriptor);
            m_synced = code == 0;
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }
    m_failure = code;
    return code;
}

bool SafeSaveFile::close(std::string* error) {
    if (const int code = finish(); code != 0) {
        abandon();
        setError(error, code);
        return false;
    }
    return true;
}

std::string SafeSaveFile::linkWarning(unsigned replacedNames) const {
    if (m_names <= replacedNames)
        return {};
    const std::uintmax_t others = m_names - replacedNames;
    return m_destination.string() + ": " + std::to_string(others) +
           (others == 1 ? " other name of this file (a hard link) keeps"
                        : " other names of this file (hard links) keep") +
           " the old contents";
}

bool SafeSaveFile::commit(std::string* error, fs::path* replaced) {
    if (replaced)
        replaced->clear();
    if (const int code = finish(); code != 0) {
        abandon();
        setError(error, code);
        return false;
    }
    // A set of one, whose old file, where names can be neither swapped nor linked, is simply
    // renamed over: the target is never missing for a moment.
    SafeSaveFile* const self[] = {this};
    return save::Commit::run(self, {.renameAside = false, .keepReplaced = replaced != nullptr},
                             error, nullptr, replaced);
}

} // namespace platform
