// The record of a creation's folders: appended to line by line and synced, read as a stream, and
// written anew (or emptied) once the folders it notes are gone. Each change holds the record's
// own lock for as long as it writes, so changes from two processes never mix. Its text is
// FolderRecordText's.
#include "platform/folder/FolderRecord.h"

#include "platform/folder/FolderFiles.h"
#include "platform/folder/FolderLock.h"
#include "platform/folder/FolderMark.h"
#include "platform/folder/FolderRemoval.h"
#include "platform/folder/LockHolder.h"
#include "platform/save/HiddenNames.h"
#include "platform/settings/Descriptor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace platform {

namespace {

// A record notes a few folders at a time; one grown by a fault is still read whole, in pieces
// of this size, so that no folder it notes is passed by.
constexpr std::size_t kReadPiece = 1 << 16;
// The record's lock is held only while a line is written; a process that keeps it longer
// (someone else's flock) makes the change fail after these tries rather than wait: a creation
// that can wait has waited for it before (awaitRecord), and a sweep is not held up.
constexpr int kLockTries = 200;
constexpr auto kLockPause = std::chrono::milliseconds(10);
constexpr const char* kRecordSuffix = "-folders";
constexpr const char* kNewRecordEnd = ".new";

// A descriptor open for appending on the record, holding its lock, and still the record under
// its name (one written anew meanwhile is opened again). -1 with errno.
int lockedRecord(int parent, const std::string& recordName, bool create, bool& made) {
    made = false;
    for (int round = 0; round < 8; ++round) {
        struct stat info {};
        const bool exists = ::fstatat(parent, recordName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && !S_ISREG(info.st_mode)) {
            errno = EEXIST;
            return -1;
        }
        bool madeNow = false;
        Descriptor file(openRegularFileAt(parent, recordName.c_str(),
                                          O_RDWR | O_APPEND | (create ? O_CREAT : 0), nullptr,
                                          &madeNow));
        if (!file.valid()) {
            // A record made or taken away between the look and the open: look again.
            if ((errno == EEXIST && !exists) || (errno == ENOENT && exists))
                continue;
            return -1;
        }
        made = made || madeNow;
        int locked = -1;
        for (int attempt = 0; attempt < kLockTries && locked != 0; ++attempt) {
            locked = lockFolder(file.get(), LOCK_EX | LOCK_NB);
            if (locked != 0 && errno != EWOULDBLOCK)
                return -1;
            if (locked != 0)
                std::this_thread::sleep_for(kLockPause);
        }
        if (locked != 0) {
            errno = EWOULDBLOCK;
            return -1;
        }
        if (isNamedAt(file.get(), parent, recordName.c_str()))
            return file.release();
    }
    errno = EAGAIN;
    return -1;
}

// Appends `line` to the record, after a line end where a torn line was left; synced, with the
// folder that holds it when the record is new. 0, or the error.
int appendLine(int parent, const std::string& recordName, const std::string& line) {
    if (recordName.empty())
        return EINVAL;
    bool made = false;
    const Descriptor file(lockedRecord(parent, recordName, true, made));
    if (!file.valid())
        return errno;
    std::string text;
    struct stat info {};
    char last = '\n';
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0 &&
        ::pread(file.get(), &last, 1, info.st_size - 1) == 1 && last != '\n')
        text.push_back('\n');
    text.append(line);
    if (::write(file.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return errno == 0 ? EIO : errno;
    if (::fsync(file.get()) != 0 && errno != EINVAL && errno != EROFS)
        return errno;
    if (made)
        ::fsync(parent);
    return 0;
}

// The tokens this process noted, with the names noted under them: a folder of its own creation
// that goes takes the record with it when nothing else is noted; a dead creation's folder taken
// by a sweep leaves it.
std::mutex ownTokensMutex;
std::map<std::string, std::string>& ownTokens() {
    static std::map<std::string, std::string> tokens;
    return tokens;
}
bool forgetOwnToken(std::string_view token) {
    const std::lock_guard lock(ownTokensMutex);
    return ownTokens().erase(std::string(token)) > 0;
}

// Empties the record open as `file` in place, synced: it stays, so that the only inode number
// freed as a dead creation's last folder goes is that folder's. 0, or the error.
int emptyRecord(int file) {
    struct stat info {};
    if (::fstat(file, &info) == 0 && info.st_size == 0)
        return 0;
    if (::ftruncate(file, 0) != 0)
        return errno;
    if (::fsync(file) != 0 && errno != EINVAL && errno != EROFS)
        return errno;
    return 0;
}

// Takes away the record `recordName` beside its folder, open and locked as `file`, that notes
// nothing any more: removed, or with `keep` emptied in place (emptyRecord). 0, or the error.
int dropRecord(int parent, const std::string& recordName, int file, bool keep) {
    if (keep)
        return emptyRecord(file);
    return ::unlinkat(parent, recordName.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
}

// Reads the record open as `file` from its start as a stream (RecordReader), keeping what
// `keepNoted`, `keepTold` and `keepHeld` keep; false with errno.
bool readOpenRecord(int file, FolderRecord& record, const NotedKeep& keepNoted,
                    const RecordKeep& keepTold, const HeldKeep& keepHeld) {
    try {
        RecordReader reader(keepNoted, keepTold, keepHeld);
        std::vector<char> piece(kReadPiece);
        for (bool again = true; again;) {
            for (off_t at = 0;;) {
                const auto n = ::pread(file, piece.data(), piece.size(), at);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return false;
                if (n == 0)
                    break;
                reader.read(std::string_view(piece.data(), static_cast<std::size_t>(n)));
                at += n;
            }
            again = reader.endPass();
        }
        record = reader.finish();
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    return true;
}

// Keeps no entry a folder held: for reads that ask only which folders are noted.
bool nothingHeld(const std::string&, const std::string&) {
    return false;
}

// Keeps the names of the folders that lie in the folder open as `parent`; every name where it
// cannot be read.
RecordKeep namesThere(int parent) {
    std::vector<std::string> names;
    if (!namesInFolder(parent, names))
        return {};
    const auto there = std::make_shared<std::unordered_set<std::string>>(
        std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
    return [there](const std::string& name) { return there->count(name) > 0; };
}

} // namespace

std::string recordNameFor(std::string_view base) {
    std::string name(".");
    name.append(base);
    name.append(kRecordSuffix);
    return name;
}

std::string recordNameOf(std::string_view name) {
    const std::size_t tail = save::kHiddenLetters + 1;
    if (name.size() < tail + 2 || name[0] != '.' || name[name.size() - tail] != '.')
        return {};
    auto base = name.substr(1, name.size() - tail - 1);
    if (base.size() > 1 && base.back() == '~')
        base.remove_suffix(1);
    return recordNameFor(base);
}

bool readRecord(int parent, const std::string& recordName, FolderRecord& record,
                const NotedKeep& keepNoted, const RecordKeep& keepTold, const HeldKeep& keepHeld) {
    record = {};
    const Descriptor file(openRegularFileAt(parent, recordName.c_str(), O_RDONLY));
    if (!file.valid())
        return errno == ENOENT;
    return readOpenRecord(file.get(), record, keepNoted, keepTold, keepHeld);
}

std::string recordTrouble(int parent, const std::filesystem::path& record, int error,
                          bool writing) {
    struct stat info {};
    const std::string name = record.filename();
    if (error == EEXIST && ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(info.st_mode)) {
        const char* what = S_ISFIFO(info.st_mode)   ? "a pipe"
                           : S_ISDIR(info.st_mode)  ? "a folder"
                           : S_ISLNK(info.st_mode)  ? "a link"
                           : S_ISSOCK(info.st_mode) ? "a socket"
                                                    : "a device";
        return record.string() +
               " is in the way: the name is kept for the record of a new project's folders, and "
               "this is " +
               what;
    }
    if (error == EWOULDBLOCK) {
        // Not waited for past a few seconds: a long lock table never holds the sweep up.
        const auto holder = HolderLookup(record).awaitHolder();
        return record.string() + " is locked by another program" +
               (holder ? " (process " + std::to_string(*holder) + ")" : std::string());
    }
    return record.string() + (writing ? " cannot be written: " : " cannot be read: ") +
           std::strerror(error);
}

int awaitRecord(int parent, const std::string& recordName, const std::filesystem::path& record,
                const LockWait& wait) {
    bool again = false;
    bool block = false;
    while (wait) {
        // Opened only to be locked: closing it lets go of the lock at once.
        const Descriptor file(openRegularFileAt(parent, recordName.c_str(), O_RDONLY));
        if (!file.valid())
            return errno == ENOENT ? 0 : errno;
        if (lockFolder(file.get(), block ? LOCK_EX : LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno != EWOULDBLOCK)
            return errno;
        const LockWaitStep step = wait(record, again);
        if (step == LockWaitStep::GiveUp)
            return ECANCELED;
        block = step == LockWaitStep::Block;
        again = true;
    }
    return 0;
}

int noteFolder(int parent, std::string_view name, std::string_view token) {
    if (!isFolderName(name) || !isToken(token))
        return EINVAL;
    try {
        const std::lock_guard lock(ownTokensMutex);
        ownTokens().emplace(token, name);
    } catch (const std::bad_alloc&) {
        // Not known as this process's own: its record is emptied rather than removed.
    }
    return appendLine(parent, recordNameOf(name), notedLine(token, name));
}

int forgetFolder(int parent, std::string_view name, std::string_view token) {
    if (!isToken(token))
        return EINVAL;
    const std::string recordName = recordNameOf(name);
    // The last folder noted gone, and nothing told: the record goes with this process's own
    // folder, and is emptied in place when a sweep takes a dead creation's.
    const bool own = forgetOwnToken(token);
    bool made = false;
    {
        const Descriptor file(lockedRecord(parent, recordName, false, made));
        FolderRecord record;
        if (!file.valid())
            return errno == ENOENT ? 0 : errno;
        // Only what the record says of folders there counts (of each, the line its mark names):
        // the other lines are what the next sweep drops, and a record grown by a fault is not
        // held in memory.
        const auto counted = linesThatCount(parent);
        const auto keep = [&](std::string_view noted, const std::string& folder) {
            return (noted == token && folder == name) || !counted || counted(noted, folder);
        };
        if (readOpenRecord(file.get(), record, keep, namesThere(parent), nothingHeld) &&
            record.told().empty() &&
            std::all_of(record.live().begin(), record.live().end(),
                        [&](const RecordEntry& entry) { return entry.token == token; }))
            return dropRecord(parent, recordName, file.get(), !own);
    }
    return appendLine(parent, recordName, goneLine(token));
}

int noteContents(int parent, std::string_view name, std::string_view token,
                 const NotedContents& entries) {
    if (!isFolderName(name) || !isToken(token))
        return EINVAL;
    std::string lines;
    for (const auto& entry : entries) {
        if (!isFolderName(entry.name))
            return EINVAL;
        lines += heldLine(token, entry);
    }
    return lines.empty() ? 0 : appendLine(parent, recordNameOf(name), lines);
}

int noteTold(int parent, const std::string& recordName, const std::vector<std::string>& names) {
    std::string lines;
    for (const auto& name : names) {
        if (!isFolderName(name))
            return EINVAL;
        lines += toldLine(name);
    }
    return lines.empty() ? 0 : appendLine(parent, recordName, lines);
}

std::string ownTokenOf(std::string_view name) {
    const std::lock_guard lock(ownTokensMutex);
    for (const auto& [token, noted] : ownTokens())
        if (noted == name)
            return token;
    return {};
}

int rewriteRecord(int parent, const std::string& recordName, const NotedKeep& keepNoted,
                  const RecordKeep& keepTold, const HeldKeep& keepHeld, bool removeEmpty) {
    bool made = false;
    const Descriptor old(lockedRecord(parent, recordName, false, made));
    if (!old.valid())
        return errno == ENOENT ? 0 : errno;
    // Read again under the lock: what was noted since the caller read it is kept. Compacted to
    // what it still says: the lines of folders gone, and of folders gone again, go, however
    // long the record grew, and are never held in memory; so do the notes of what a folder held
    // that decide nothing any more.
    FolderRecord record;
    if (!readOpenRecord(old.get(), record, keepNoted, keepTold, keepHeld))
        return errno;
    const std::string text = recordText(record);
    if (text.empty())
        return dropRecord(parent, recordName, old.get(), !removeEmpty);
    struct stat info {};
    if (::fstat(old.get(), &info) == 0 && static_cast<std::size_t>(info.st_size) == text.size() &&
        record.lines == record.lineCount())
        return 0;
    // Written whole beside it and synced, then put in its place: a crash leaves the old record
    // or the new one, never a part of either. Rewritten in place, a torn write would leave the
    // new text's start over the old text's rest, lines mixed from both.
    const std::string fresh = recordName + kNewRecordEnd;
    ::unlinkat(parent, fresh.c_str(), 0);
    const Descriptor file(::openat(parent, fresh.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid())
        return errno;
    int error = 0;
    if (::write(file.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        error = errno == 0 ? EIO : errno;
    else if (::fsync(file.get()) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    else if (::renameat(parent, fresh.c_str(), parent, recordName.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(parent, fresh.c_str(), 0);
        return error;
    }
    ::fsync(parent);
    return 0;
}

} // namespace platform
