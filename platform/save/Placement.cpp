// Putting complete files in place: their data synced first, each old entry kept by the
// strongest way the file system allows, every folder synced once the names changed, the kept
// entries removed last; any failure before that takes every target back.
#include "platform/save/Placement.h"

#include "platform/save/Registry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>

namespace platform::save {

namespace fs = std::filesystem;

namespace {

/// Gives the last six characters of `name` (a hiddenNamePattern) new random letters, without
/// allocating.
void fillRandomLetters(std::string& name) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<std::uint64_t> counter{0};
    // splitmix64 over the time, the process and a counter: unpredictable enough for names that
    // are claimed with O_EXCL anyway.
    std::uint64_t x =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 32) ^
        (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
        x += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        name[i] = kLetters[z % (sizeof kLetters - 1)];
    }
}

/// Claims a new hidden name in `name` (its letters made anew) by making an empty private file
/// there; 0, or the error.
int claimHiddenName(std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        fillRandomLetters(name);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int renameTo(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

FileStamp stampOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

/// True when the target may replace what `name` holds now: no file is expected, or it is the
/// expected one, unchanged.
bool isExpected(const Target& target, const char* name) {
    if (!target.expected)
        return true;
    struct stat info {};
    return ::lstat(name, &info) == 0 && S_ISREG(info.st_mode) && stampOf(info) == *target.expected;
}

/// Marks the target as having met another file than the one expected; the error placement
/// ends with.
int changedTarget(Target& target) {
    target.changed = true;
    return ESTALE;
}

/// Renames the target's new file over its destination, keeping the old entry there (a regular
/// file, or a link when the target replaces links) as `first` allows. 0, or the error with the
/// new file still under its hidden name; `kept` then stays null, unless the old entry was
/// renamed aside and could not return.
int placeOne(Target& target, Placement first, bool renameAside) {
    target.kept = nullptr;
    struct stat old {};
    target.existed = ::lstat(target.destination.c_str(), &old) == 0;
    // A file expected at the destination is looked at here and again once it is kept aside:
    // another program may put a file there at any moment, and only what the swap or the second
    // name holds afterwards tells for sure what was replaced.
    if (!isExpected(target, target.destination.c_str()))
        return changedTarget(target);
    const bool keepable =
        target.existed && (S_ISREG(old.st_mode) || (target.replaceLink && S_ISLNK(old.st_mode)));
    if (!keepable)
        return renameTo(target.temporary, target.destination);
    if (first == Placement::Exchange) {
        // One step: the old entry takes the hidden name as the new file takes its own.
        if (::renameat2(AT_FDCWD, target.temporary.c_str(), AT_FDCWD, target.destination.c_str(),
                        RENAME_EXCHANGE) == 0) {
            target.kept = target.temporary.c_str();
            if (!isExpected(target, target.kept)) {
                // Swapped back: the other file returns to its name, ours to the hidden one.
                if (::renameat2(AT_FDCWD, target.temporary.c_str(), AT_FDCWD,
                                target.destination.c_str(), RENAME_EXCHANGE) == 0)
                    target.kept = nullptr;
                return changedTarget(target);
            }
            return 0;
        }
        if (!cannotSwap(errno))
            return errno;
    }
    if (first != Placement::RenameAside) {
        // A second name keeps the old file while the new one is renamed over the first. The
        // link itself claims a free hidden name, so nothing is left where links are refused.
        int code = EEXIST;
        for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
            fillRandomLetters(target.aside);
            code = ::link(target.destination.c_str(), target.aside.c_str()) == 0 ? 0 : errno;
        }
        if (code == 0) {
            if (!isExpected(target, target.aside.c_str())) {
                ::unlink(target.aside.c_str());
                return changedTarget(target);
            }
            if (const int failed = renameTo(target.temporary, target.destination); failed != 0) {
                ::unlink(target.aside.c_str());
                return failed;
            }
            target.kept = target.aside.c_str();
            return 0;
        }
        // No hard links here (or none for this file): rename aside instead.
    }
    if (!renameAside) {
        // Nothing can keep the old file: the new one replaces it for good.
        const int code = renameTo(target.temporary, target.destination);
        target.lost = code == 0;
        return code;
    }
    // The old file leaves its name for a hidden one (the target is missing until the new file
    // arrives), and returns there if the new one cannot. The hidden name is claimed with an
    // empty file first, which the rename replaces.
    if (const int code = claimHiddenName(target.aside); code != 0)
        return code;
    if (const int code = renameTo(target.destination, target.aside); code != 0) {
        if (::unlink(target.aside.c_str()) != 0)
            target.placeholderFailure = errno;
        return code;
    }
    if (!isExpected(target, target.aside.c_str())) {
        if (renameTo(target.aside, target.destination) != 0)
            target.kept = target.aside.c_str();
        return changedTarget(target);
    }
    if (const int code = renameTo(target.temporary, target.destination); code != 0) {
        if (renameTo(target.aside, target.destination) != 0)
            target.kept = target.aside.c_str();
        return code;
    }
    target.kept = target.aside.c_str();
    return 0;
}

/// Takes a placed target back: the old entry over the new file, or the new file removed where
/// there was none. False when the old entry stays under its hidden name.
bool putBack(Target& target) {
    if (target.lost)
        return false;
    if (target.kept) {
        if (::rename(target.kept, target.destination.c_str()) != 0)
            return false;
        target.kept = nullptr;
    } else if (!target.existed) {
        ::unlink(target.destination.c_str());
    }
    return true;
}

std::atomic<Placement> g_firstPlacement{Placement::Exchange};

} // namespace

std::string notPutBack(const Target& target) {
    if (!target.kept)
        return {};
    return "; the old " + target.destination + " could not be put back and is now " + target.kept;
}

void warnLeftover(const Target& target) {
    if (target.removeFailure != 0)
        saveWarning("the old contents of " + target.destination + " stay in " + target.kept + ": " +
                    systemError(target.removeFailure));
    if (target.placeholderFailure != 0)
        saveWarning("an empty file of the save of " + target.destination + " stays in " +
                    target.aside + ": " + systemError(target.placeholderFailure));
}

void warnUnsynced(const Placed& placed) {
    if (placed.unsyncedFolder)
        saveWarning("the folder " + *placed.unsyncedFolder +
                    " could not be synced, so its new names may not survive a power loss: " +
                    systemError(placed.unsyncedCode));
}

Placement firstPlacement() {
    return g_firstPlacement.load();
}

std::string systemError(int code) {
    return std::strerror(code);
}

bool cannotSwap(int code) {
    return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == ENOTSUP;
}

Target::Target(std::string temporaryName, std::string destinationName, bool replaceLinks)
    : temporary(std::move(temporaryName)), destination(std::move(destinationName)),
      replaceLink(replaceLinks), aside(hiddenNamePattern(destination)) {
    const fs::path parent = fs::path(destination).parent_path();
    folder = parent.empty() ? std::string(".") : parent.string();
}

Placed placeAll(std::span<Target* const> targets, Placement first, bool renameAside,
                bool removeKept) {
    // The folders to sync, each once, found before anything changes, each with a new file in
    // it that is still open.
    std::vector<Folder> folders;
    {
        std::unordered_map<std::string_view, std::size_t> seen;
        for (const Target* target : targets) {
            const auto [at, added] = seen.emplace(target->folder, folders.size());
            if (added)
                folders.push_back({&target->folder, target->descriptor});
            else if (folders[at->second].descriptor < 0)
                folders[at->second].descriptor = target->descriptor;
        }
    }
    Placed outcome;
    PlacementHold hold;
    std::size_t placed = 0;
    for (; placed < targets.size(); ++placed) {
        if (const int code = placeOne(*targets[placed], first, renameAside); code != 0) {
            outcome.code = code;
            outcome.failed = placed;
            outcome.putBack = targets[placed]->kept == nullptr;
            break;
        }
    }
    if (outcome.code == 0) {
        const std::string* folder = nullptr;
        if (const int code = syncFolders(folders, &folder); code != 0) {
            // Where an old file is gone for good, the new set is the only one left: taking
            // back the others would leave it mixed, and the save was done with the rename.
            if (std::any_of(targets.begin(), targets.end(),
                            [](const Target* t) { return t->lost; })) {
                outcome.unsyncedFolder = folder;
                outcome.unsyncedCode = code;
            } else {
                outcome.code = code;
                outcome.failed = 0;
            }
        }
    }
    if (outcome.code != 0) {
        // Back as they were, latest first, and that made durable as far as it goes.
        while (placed > 0) {
            if (!putBack(*targets[--placed]))
                outcome.putBack = false;
        }
        const std::string* ignored = nullptr;
        syncFolders(folders, &ignored);
        return outcome;
    }
    if (removeKept) {
        for (Target* target : targets) {
            if (target->kept && ::unlink(target->kept) != 0)
                target->removeFailure = errno;
        }
    }
    return outcome;
}

int makeHiddenFile(const std::string& destination, mode_t mode, std::string& name) {
    name = hiddenNamePattern(destination);
    for (int attempt = 0; attempt < 100; ++attempt) {
        fillRandomLetters(name);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace platform::save

namespace platform {

FileStamp fileStamp(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? save::stampOf(info) : FileStamp{};
}

FileStamp fileStamp(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? save::stampOf(info) : FileStamp{};
}

void setFirstPlacement(Placement first) {
    save::g_firstPlacement.store(first);
}

} // namespace platform
