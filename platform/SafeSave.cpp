// Safe replacement of file contents: write beside and rename for regular files, in place for
// pipes and devices, always through to the file a link names; sets of files put in place all
// or none; temporary files removed however the program ends, short of SIGKILL.
#include "platform/SafeSave.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <random>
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

// The signals whose default action ends the program while a save may be under way: an
// interrupt, a termination request, a closed terminal, and a file grown past its size limit.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

sigset_t cleanupSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kCleanupSignals)
        sigaddset(&set, sig);
    return set;
}

/// Holds back the cleanup signals in this thread while alive: steps that rename files must
/// finish (or be undone) before a signal may remove what they work on.
class SignalsHeld {
public:
    SignalsHeld() {
        const sigset_t set = cleanupSignals();
        ::pthread_sigmask(SIG_BLOCK, &set, &m_before);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t m_before;
};

/// The temporary files of this process that are neither in place nor removed yet. Entries are
/// added and dropped under a lock; the signal handler walks them without a lock and without
/// allocating: blocks of entries are only ever appended, and an entry's name is published and
/// withdrawn through one atomic pointer. Each entry carries the process that made it, so a
/// child forked meanwhile never removes its parent's files.
class Temporaries {
public:
    /// Registers a temporary file; the entry's number.
    int add(const std::string& path) {
        std::lock_guard lock(m_mutex);
        if (m_free.empty())
            grow();
        const int index = m_free.back();
        m_free.pop_back();
        Entry& entry = *m_entries[static_cast<std::size_t>(index)];
        if (entry.capacity < path.size() + 1) {
            delete[] entry.buffer;
            entry.capacity = path.size() + 1;
            entry.buffer = new char[entry.capacity];
        }
        std::memcpy(entry.buffer, path.c_str(), path.size() + 1);
        entry.owner.store(::getpid(), std::memory_order_relaxed);
        entry.path.store(entry.buffer, std::memory_order_release);
        return index;
    }

    /// Forgets an entry: its file was put in place, removed, or is the caller's to handle now.
    void drop(int index) {
        if (index < 0)
            return;
        std::lock_guard lock(m_mutex);
        m_entries[static_cast<std::size_t>(index)]->path.store(nullptr, std::memory_order_release);
        m_free.push_back(index);
    }

    /// Removes every registered file of this process. Async-signal-safe.
    void removeFiles() {
        const pid_t self = ::getpid();
        for (Block* block = &m_first; block; block = block->next.load(std::memory_order_acquire)) {
            for (Entry& entry : block->entries) {
                const char* path = entry.path.load(std::memory_order_acquire);
                if (path && entry.owner.load(std::memory_order_relaxed) == self)
                    ::unlink(path);
            }
        }
    }

private:
    struct Entry {
        std::atomic<const char*> path{nullptr}; // null: free
        std::atomic<pid_t> owner{0};
        char* buffer = nullptr; // owned; reused by later entries while large enough
        std::size_t capacity = 0;
    };
    static constexpr int kBlockEntries = 256;
    struct Block {
        Entry entries[kBlockEntries];
        std::atomic<Block*> next{nullptr};
    };

    void grow() {
        Block* block = &m_first;
        if (!m_entries.empty()) {
            block = new Block;
            m_last->next.store(block, std::memory_order_release);
        }
        m_last = block;
        for (int i = kBlockEntries - 1; i >= 0; --i)
            m_free.push_back(static_cast<int>(m_entries.size()) + i);
        for (Entry& entry : block->entries)
            m_entries.push_back(&entry);
    }

    std::mutex m_mutex;
    Block m_first;
    Block* m_last = &m_first;
    std::vector<Entry*> m_entries; // by number
    std::vector<int> m_free;
};

std::atomic<Temporaries*> g_temporaries{nullptr};

extern "C" void removeTemporariesOnSignal(int sig) {
    const int saved = errno;
    if (Temporaries* temporaries = g_temporaries.load(std::memory_order_acquire))
        temporaries->removeFiles();
    // Then end as the signal would have without us: it is blocked while this handler runs and
    // strikes with its default action as soon as the handler returns.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    errno = saved;
}

extern "C" void removeTemporariesAtExit() {
    if (Temporaries* temporaries = g_temporaries.load(std::memory_order_acquire))
        temporaries->removeFiles();
}

/// The process's list, made on first use together with the handlers that empty it. A signal
/// the program ignores or handles itself is left to it.
Temporaries& temporaries() {
    static Temporaries* const list = [] {
        // Never destroyed: files of objects that outlive the static destructors stay listed.
        auto* made = new Temporaries;
        g_temporaries.store(made, std::memory_order_release);
        std::atexit(removeTemporariesAtExit);
        for (const int sig : kCleanupSignals) {
            struct sigaction current {};
            if (::sigaction(sig, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
                current.sa_handler != SIG_DFL)
                continue;
            struct sigaction handler {};
            handler.sa_handler = removeTemporariesOnSignal;
            handler.sa_mask = cleanupSignals();
            ::sigaction(sig, &handler, nullptr);
        }
        return made;
    }();
    return *list;
}

std::atomic<Placement> g_firstPlacement{Placement::Exchange};

/// True for the answers of a file system that cannot swap two names (rather than of a swap
/// that failed for another reason).
bool cannotSwap(int code) {
    return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == ENOTSUP;
}

/// Makes a new file under a hidden name beside `destination` (hiddenNamePattern's, its X's
/// made random), with the permissions `mode` less what the process's umask (or the folder's
/// default ACL) takes away: the open descriptor with the name in `name`, or -1 with errno set.
int makeHiddenFile(const fs::path& destination, mode_t mode, std::string& name) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string pattern = hiddenNamePattern(destination);
    // A name taken meanwhile is tried again with other letters, as mkstemp does.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = pattern;
        for (std::size_t i = name.size() - 6; i < name.size(); ++i)
            name[i] = kLetters[random() % (sizeof kLetters - 1)];
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

/// Makes an empty private file under a new hidden name beside `destination`; 0 with its path
/// in `name`, or the system error.
int reserveHiddenName(const fs::path& destination, std::string& name) {
    const int fd = makeHiddenFile(destination, 0600, name);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

/// Renames a closed temporary file over `destination`, keeping the old entry there (a regular
/// file, or a link when `links` is true) under a hidden name given back in `kept`: swapped,
/// linked aside or renamed aside, as the file system allows from `first` on. Nothing is kept
/// for a destination that did not exist, nor where only renaming aside would do and
/// `renameAside` is false (the old entry is then simply replaced). 0, or the error with the
/// temporary file still there; `kept` is then empty, unless the old entry was renamed aside
/// and could not be put back, in which case it names where it is. Whether anything stood at
/// the destination goes to *existed (when given).
int placeKeeping(const fs::path& temporary, const fs::path& destination, bool links,
                 Placement first, bool renameAside, fs::path& kept, bool* existed = nullptr) {
    kept.clear();
    struct stat old {};
    const bool exists = ::lstat(destination.c_str(), &old) == 0;
    if (existed)
        *existed = exists;
    const bool keepable = exists && (S_ISREG(old.st_mode) || (links && S_ISLNK(old.st_mode)));
    if (!keepable)
        return std::rename(temporary.c_str(), destination.c_str()) == 0 ? 0 : errno;
    if (first == Placement::Exchange) {
        // One step: the old entry takes the temporary name as the new file takes its own.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(),
                        RENAME_EXCHANGE) == 0) {
            kept = temporary;
            return 0;
        }
        if (!cannotSwap(errno))
            return errno;
    }
    std::string aside;
    if (first != Placement::RenameAside) {
        // A second name keeps the old file while the new one is renamed over the first.
        if (const int code = reserveHiddenName(destination, aside); code != 0)
            return code;
        ::unlink(aside.c_str());
        if (::linkat(AT_FDCWD, destination.c_str(), AT_FDCWD, aside.c_str(), 0) == 0) {
            if (std::rename(temporary.c_str(), destination.c_str()) != 0) {
                const int code = errno;
                ::unlink(aside.c_str());
                return code;
            }
            kept = aside;
            return 0;
        }
        // No hard links here (or none for this file): rename aside instead.
    }
    if (!renameAside)
        return std::rename(temporary.c_str(), destination.c_str()) == 0 ? 0 : errno;
    // The old file leaves its name for a hidden one (the target is missing until the new file
    // arrives), and returns there if the new one cannot.
    if (const int code = reserveHiddenName(destination, aside); code != 0)
        return code;
    if (std::rename(destination.c_str(), aside.c_str()) != 0) {
        const int code = errno;
        ::unlink(aside.c_str());
        return code;
    }
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) {
        const int code = errno;
        if (std::rename(aside.c_str(), destination.c_str()) != 0)
            kept = aside;
        return code;
    }
    kept = aside;
    return 0;
}

/// The text added to a failure's reason for an old file left under its hidden name.
std::string keptNotice(const fs::path& destination, const fs::path& kept) {
    return "; the old " + destination.string() + " could not be put back and is now " +
           kept.string();
}

} // namespace

void setFirstPlacement(Placement first) {
    g_firstPlacement.store(first);
}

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

std::string hiddenNamePattern(const fs::path& target) {
    // "." before and ".XXXXXX" after must fit in a name of at most NAME_MAX bytes.
    constexpr std::size_t kRoom = NAME_MAX - 8;
    std::string name = target.filename().string();
    if (name.size() > kRoom) {
        std::size_t cut = kRoom;
        // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    const std::string folder = target.parent_path().string();
    return (folder.empty() ? std::string() : folder + "/") + "." + name + ".XXXXXX";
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
    temporaries().drop(m_slot);
    m_slot = -1;
    m_open = false;
}

bool SafeSaveFile::open(const fs::path& target, std::string* error, LinkHandling links) {
    abandon();
    m_links = links;
    m_failure = 0;
    m_refusedFolder.clear();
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
        m_open = true;
        return true;
    }

    // Beside the target, so the rename stays on one file system; hidden, and unique, so two
    // saves never meet and no existing file is touched. Where no such file can be made the
    // save is refused: writing the target in place could leave half a file.
    Temporaries& list = temporaries();
    std::string name;
    int fd = -1;
    int code = 0;
    {
        // Listed as soon as it exists, so no signal can leave it behind. A new file gets the
        // permissions any new file gets here; one that replaces a file starts private and
        // takes that file's below.
        SignalsHeld held;
        fd = makeHiddenFile(m_destination, exists && !link ? 0600 : 0666, name);
        if (fd >= 0)
            m_slot = list.add(name);
        else
            code = errno;
    }
    if (fd < 0) {
        std::error_code ec;
        m_refusedFolder =
            m_destination.has_parent_path() ? m_destination.parent_path() : fs::current_path(ec);
        if (m_refusedFolder.empty())
            m_refusedFolder = ".";
        setError(error, code);
        return false;
    }
    m_temporary = name;
    // Give it the old file's mode and owner. Changing the owner needs privileges a normal user
    // lacks, and a user can only hand a file to a group of theirs; either failure keeps our
    // own.
    if (exists && !link) {
        if (::fchown(fd, info.st_uid, info.st_gid) != 0)
            (void)!::fchown(fd, static_cast<uid_t>(-1), info.st_gid);
        // After fchown, which clears the set-user and set-group bits.
        ::fchmod(fd, info.st_mode & 07777);
    }
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        code = errno;
        ::close(fd);
        abandon();
        setError(error, code);
        return false;
    }
    m_open = true;
    return true;
}

int SafeSaveFile::finish() {
    if (!m_file)
        return m_failure != 0 ? m_failure : m_open ? 0 : EBADF;
    int code = 0;
    if (std::fflush(m_file) != 0 || std::ferror(m_file))
        code = errno ? errno : EIO;
    if (std::fclose(m_file) != 0 && code == 0)
        code = errno;
    m_file = nullptr;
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

bool SafeSaveFile::commit(std::string* error, fs::path* replaced) {
    if (replaced)
        replaced->clear();
    int code = finish();
    if (code == 0 && !m_temporary.empty()) {
        SignalsHeld held;
        if (replaced) {
            // Kept only where that needs no moment without the target: never renamed aside.
            fs::path kept;
            code = placeKeeping(m_temporary, m_destination, m_links == LinkHandling::Replace,
                                g_firstPlacement.load(), false, kept);
            if (code == 0)
                *replaced = kept;
        } else if (std::rename(m_temporary.c_str(), m_destination.c_str()) != 0) {
            code = errno;
        }
        if (code == 0) {
            m_temporary.clear();
            temporaries().drop(m_slot);
            m_slot = -1;
        }
    }
    if (code != 0) {
        abandon();
        setError(error, code);
        return false;
    }
    m_open = false;
    return true;
}

SafeSaveSet::SafeSaveSet() = default;

SafeSaveSet::~SafeSaveSet() = default;

std::string SafeSaveSet::identity(const SafeSaveFile& file) {
    // What stood at the destination when the file was opened.
    if (file.m_existed)
        return "inode " + std::to_string(file.m_device) + ":" + std::to_string(file.m_inode);
    const fs::path& destination = file.m_destination;
    // Not there yet: where it would be made. Most sets write into one or a few folders, each
    // resolved once.
    const std::string folder = destination.parent_path().string();
    auto found = m_folders.find(folder);
    if (found == m_folders.end()) {
        std::error_code ec;
        const fs::path absolute =
            fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder), ec);
        const fs::path resolved = fs::weakly_canonical(absolute, ec);
        found =
            m_folders.emplace(folder, (ec ? absolute.lexically_normal() : resolved).string()).first;
    }
    return "path " + found->second + "/" + destination.filename().string();
}

std::FILE* SafeSaveSet::add(const fs::path& target, std::string* error, LinkHandling links) {
    auto file = std::make_unique<SafeSaveFile>();
    if (!file->open(target, error, links))
        return nullptr;
    std::FILE* stream = file->file();
    return take(std::move(file), error) ? stream : nullptr;
}

bool SafeSaveSet::take(std::unique_ptr<SafeSaveFile> file, std::string* error, SameTarget same,
                       std::size_t* index) {
    const auto [found, added] = m_identities.emplace(identity(*file), m_files.size());
    if (!added && same == SameTarget::Refuse) {
        if (error)
            *error = "the same file is named twice";
        return false;
    }
    if (added)
        m_files.push_back(std::move(file));
    else
        m_files[found->second] = std::move(file);
    if (index)
        *index = found->second;
    return true;
}

bool SafeSaveSet::closeLast(std::string* error) {
    return m_files.empty() || m_files.back()->close(error);
}

void SafeSaveSet::abandon() {
    m_files.clear();
    m_identities.clear();
    m_folders.clear();
}

bool SafeSaveSet::commit(std::string* error, std::size_t* failed) {
    const auto fail = [&](std::size_t index, const std::string& reason) {
        abandon();
        if (error)
            *error = reason;
        if (failed)
            *failed = index;
        return false;
    };
    // Every file complete first: a write that failed anywhere stops the set before any target
    // changes.
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (const int code = m_files[i]->finish(); code != 0)
            return fail(i, systemError(code));
    }
    // From here the renames run to their end, or are undone, before a signal may strike; the
    // temporary files are this function's to place or remove.
    SignalsHeld held;
    for (const auto& file : m_files) {
        temporaries().drop(file->m_slot);
        file->m_slot = -1;
    }
    struct Placed {
        fs::path destination;
        fs::path kept; // the old entry, under its hidden name
        bool existed = false;
    };
    std::vector<Placed> placed;
    placed.reserve(m_files.size());
    const Placement first = g_firstPlacement.load();
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        SafeSaveFile& file = *m_files[i];
        // Written in place: the bytes are there already, and cannot be taken back.
        if (file.m_temporary.empty())
            continue;
        Placed done;
        done.destination = file.m_destination;
        const int code =
            placeKeeping(file.m_temporary, done.destination, file.m_links == LinkHandling::Replace,
                         first, true, done.kept, &done.existed);
        if (code != 0) {
            std::string reason = systemError(code);
            if (!done.kept.empty())
                reason += keptNotice(done.destination, done.kept);
            // Back as they were, latest first: each old entry over its new file, each file
            // that was new removed.
            for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
                if (!it->kept.empty()) {
                    if (std::rename(it->kept.c_str(), it->destination.c_str()) != 0)
                        reason += keptNotice(it->destination, it->kept);
                } else if (!it->existed) {
                    ::unlink(it->destination.c_str());
                }
            }
            return fail(i, reason);
        }
        file.m_temporary.clear();
        placed.push_back(std::move(done));
    }
    for (const auto& p : placed) {
        if (!p.kept.empty())
            ::unlink(p.kept.c_str());
    }
    m_files.clear();
    m_identities.clear();
    m_folders.clear();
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
        // Each closed once written: a set of many files holds one stream at a time.
        if (!out || !error.empty() || !set.closeLast(&error)) {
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
