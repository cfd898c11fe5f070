// The holder of a flock lock, from the lock table the system keeps in /proc/locks.
#include "platform/folder/LockHolder.h"

#include "platform/process/EndingSignals.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The blank-separated words of one line.
std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const auto start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos)
            break;
        const auto end = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

template <class Number>
bool numberOf(std::string_view text, Number& value, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// The file of a lock, "MAJOR:MINOR:INODE" with the device numbers in hexadecimal.
bool sameFile(std::string_view file, unsigned major, unsigned minor, unsigned long long inode) {
    const auto first = file.find(':');
    const auto second = first == std::string_view::npos ? first : file.find(':', first + 1);
    if (second == std::string_view::npos)
        return false;
    unsigned fileMajor = 0, fileMinor = 0;
    unsigned long long fileInode = 0;
    return numberOf(file.substr(0, first), fileMajor, 16) &&
           numberOf(file.substr(first + 1, second - first - 1), fileMinor, 16) &&
           numberOf(file.substr(second + 1), fileInode) && fileMajor == major &&
           fileMinor == minor && fileInode == inode;
}

const char* const kSystemTable = "/proc/locks";

// The file read as the lock table. Lookups run on threads of their own that may still run as
// the program ends: the name is guarded, and never destroyed.
std::mutex g_tableMutex;

std::filesystem::path& tableName() {
    static auto* name = new std::filesystem::path(kSystemTable);
    return *name;
}

std::filesystem::path lockTable() {
    const std::lock_guard lock(g_tableMutex);
    return tableName();
}

// The text of a file made as it is read (the lock table, a process's fdinfo), read whole in
// pieces through a descriptor; empty where it cannot be opened.
std::string readMadeText(const char* path, int at = AT_FDCWD) {
    std::string text;
    const int file = ::openat(at, path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return text;
    char piece[4096];
    for (;;) {
        const auto got = ::read(file, piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(piece, static_cast<std::size_t>(got));
    }
    ::close(file);
    return text;
}

// Of the words of a line of the lock table ("1: FLOCK  ADVISORY  WRITE 4711 fe:00:247066 0
// EOF": number, kind, mode, access, process, file, range), true when it is a flock lock held on
// the file of that device and inode; a process waiting for the lock has "->" after the number.
bool isFlockOn(const std::vector<std::string_view>& words, unsigned major, unsigned minor,
               unsigned long long inode) {
    return words.size() >= 6 && words[1] == "FLOCK" && sameFile(words[5], major, minor, inode);
}

// Whether a process holds a lock now, as far as this process can look.
enum class Holding { Yes, No, Unknown };

// True when the process `pid` is alive: there, and not a zombie (which holds no file open any
// more). A process whose state cannot be read is taken as alive while the system knows it.
bool alive(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    const std::string stat = readMadeText(("/proc/" + std::to_string(pid) + "/stat").c_str());
    // "PID (NAME) STATE ...": the name may hold anything, so the state follows its last ")".
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

// Whether the process `pid` holds a flock lock on the file `file` now: what the system tells of
// one of its descriptors (/proc/PID/fdinfo/N, with a "lock:" line for each lock held through the
// open file it is) names such a lock on that file. Only that is read, so that no file system is
// asked about the files open. The lock table names the process that took the lock, which may
// have ended while a process it handed the descriptor to (`flock FILE COMMAND`, a program gone
// into the background) holds it. Unknown where its descriptors may not be looked at (another
// user's process).
Holding holdsNow(pid_t pid, const struct stat& file) {
    const int descriptors = ::open(("/proc/" + std::to_string(pid) + "/fdinfo").c_str(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptors < 0)
        return errno == EACCES || errno == EPERM ? Holding::Unknown : Holding::No;
    DIR* listing = ::fdopendir(descriptors);
    if (!listing) {
        ::close(descriptors);
        return Holding::Unknown;
    }
    constexpr std::string_view kLock = "lock:";
    bool holds = false;
    while (const dirent* entry = holds ? nullptr : ::readdir(listing)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string info = readMadeText(entry->d_name, descriptors);
        for (std::string_view rest = info; !rest.empty() && !holds;) {
            const auto end = rest.find('\n');
            const auto line = rest.substr(0, end);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            holds = line.substr(0, kLock.size()) == kLock &&
                    isFlockOn(wordsOf(line.substr(kLock.size())), major(file.st_dev),
                              minor(file.st_dev), file.st_ino);
        }
    }
    ::closedir(listing);
    return holds ? Holding::Yes : Holding::No;
}

// A process that holds a flock lock on the file `file` now (holdsNow), among those this
// process can look at; the lowest id where several share it.
std::optional<pid_t> holderNow(const struct stat& file) {
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return std::nullopt;
    std::optional<pid_t> holder;
    while (const dirent* entry = ::readdir(processes)) {
        pid_t pid = 0;
        if (numberOf(std::string_view(entry->d_name), pid) && pid > 0 &&
            (!holder || pid < *holder) && holdsNow(pid, file) == Holding::Yes)
            holder = pid;
    }
    ::closedir(processes);
    return holder;
}

} // namespace

void readLockTableFrom(const std::filesystem::path& table) {
    const std::lock_guard lock(g_tableMutex);
    tableName() = table.empty() ? std::filesystem::path(kSystemTable) : table;
}

std::optional<pid_t> lockHolderIn(std::string_view table, unsigned major, unsigned minor,
                                  unsigned long long inode) {
    while (!table.empty()) {
        const auto end = table.find('\n');
        const auto words = wordsOf(table.substr(0, end));
        table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
        pid_t pid = 0;
        if (isFlockOn(words, major, minor, inode) && numberOf(words[4], pid) && pid > 0)
            return pid;
    }
    return std::nullopt;
}

std::optional<pid_t> lockHolder(int descriptor) {
    struct stat file {};
    if (::fstat(descriptor, &file) != 0)
        return std::nullopt;
    const auto table = lockTable();
    const auto named = lockHolderIn(readMadeText(table.c_str()), major(file.st_dev),
                                    minor(file.st_dev), file.st_ino);
    // The system's table names the process that took the lock: it is named only while it
    // holds the lock still, else one that does now (or none). Where its descriptors may not be
    // looked at (another user's: root's backup tool, an administrator's `flock FILE COMMAND`),
    // it is named while it is alive, as the table names it. A table given in place of the
    // system's is taken as it says.
    if (!named || table != kSystemTable)
        return named;
    switch (holdsNow(*named, file)) {
    case Holding::Yes:
        return named;
    case Holding::Unknown:
        if (alive(*named))
            return named;
        break;
    case Holding::No:
        break;
    }
    return holderNow(file);
}

std::optional<pid_t> lockHolder(const std::filesystem::path& path) {
    // Opened only to name the file: closing such a descriptor lets go of no lock on it.
    const int descriptor = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    const auto holder = lockHolder(descriptor);
    ::close(descriptor);
    return holder;
}

struct HolderLookup::State {
    std::filesystem::path locked;
    std::chrono::steady_clock::time_point deadline;
    std::mutex mutex;
    std::condition_variable told;
    std::optional<pid_t> holder;
    bool done = false;

    void tell(std::optional<pid_t> found) {
        {
            const std::lock_guard lock(mutex);
            holder = found;
            done = true;
        }
        told.notify_all();
    }
};

// The lookups not yet begun, in the order asked, and whether a thread runs them.
struct HolderLookup::Queue {
    std::mutex mutex;
    std::deque<std::shared_ptr<State>> waiting;
    bool running = false;
};

HolderLookup::Queue& HolderLookup::queue() {
    // Never destroyed: its thread may still run as the program ends.
    static auto* lookups = new Queue;
    return *lookups;
}

void HolderLookup::runLookups() {
    // Named, so that a look at the process's threads tells it.
    ::pthread_setname_np(::pthread_self(), "lock-holder");
    auto& lookups = queue();
    for (;;) {
        std::shared_ptr<State> next;
        {
            const std::lock_guard lock(lookups.mutex);
            if (lookups.waiting.empty()) {
                lookups.running = false;
                return;
            }
            next = std::move(lookups.waiting.front());
            lookups.waiting.pop_front();
        }
        // One no longer waited for is not looked up at all.
        next->tell(std::chrono::steady_clock::now() > next->deadline ? std::nullopt
                                                                     : lockHolder(next->locked));
    }
}

HolderLookup::HolderLookup(const std::filesystem::path& locked, std::chrono::milliseconds bound)
    : m_state(std::make_shared<State>()), m_deadline(std::chrono::steady_clock::now() + bound) {
    m_state->locked = locked;
    m_state->deadline = m_deadline;
    auto& lookups = queue();
    const std::lock_guard lock(lookups.mutex);
    // Those past their bounds behind one that does not return are dropped: what waits grows
    // with the lookups still waited for, not with every one ever asked.
    std::erase_if(lookups.waiting, [](const std::shared_ptr<State>& waiting) {
        if (waiting->deadline >= std::chrono::steady_clock::now())
            return false;
        waiting->tell(std::nullopt);
        return true;
    });
    lookups.waiting.push_back(m_state);
    if (lookups.running)
        return;
    try {
        startThread(runLookups).detach();
        lookups.running = true;
    } catch (const std::system_error&) {
        // No thread to be had: the holder goes unnamed.
        lookups.waiting.pop_back();
        m_state->done = true;
    }
}

std::optional<pid_t> HolderLookup::holder() const {
    if (pastDeadline())
        return std::nullopt;
    const std::lock_guard lock(m_state->mutex);
    return m_state->holder;
}

bool HolderLookup::over() const {
    if (pastDeadline())
        return true;
    const std::lock_guard lock(m_state->mutex);
    return m_state->done;
}

std::optional<pid_t> HolderLookup::awaitHolder() const {
    std::unique_lock lock(m_state->mutex);
    m_state->told.wait_until(lock, m_deadline, [this] { return m_state->done; });
    lock.unlock();
    return holder();
}

} // namespace platform
