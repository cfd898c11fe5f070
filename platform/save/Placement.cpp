// Putting complete files in place: each old entry kept by the strongest way the file system
// allows (its names swapped, a second name, renamed aside, or simply renamed over), every
// folder synced once the names changed; any failure before that takes every target back.
#include "platform/save/Placement.h"

#include "platform/save/HiddenNames.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace platform::save {

namespace fs = std::filesystem;

namespace {

/// What a way of placing answers where the file system refuses it: the next way is tried.
constexpr int kRefused = -1;

int renameTo(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

/// True when the target may replace what `name` holds now: no file is expected, or it is the
/// expected one, unchanged.
bool isExpected(const Target& target, const std::string& name) {
    if (!target.expected)
        return true;
    struct stat info {};
    return ::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           stampOf(info) == *target.expected;
}

/// Marks the target as having met another file than the one expected; the error placement
/// ends with.
int changedTarget(Target& target) {
    target.changed = true;
    return ESTALE;
}

// The ways of placing. Each renames the new file over its destination and says where the old
// entry is kept: 0, or the error with the new file still under its hidden name (`kept` then
// stays empty, unless the old entry was moved and could not return), or kRefused where the file
// system offers no such way. A file expected at the destination is looked at again once the
// old entry is kept, as another program may put a file there at any moment: only what the
// swap, the second name or the hidden name holds afterwards tells for sure what was replaced.

/// One step: the old entry takes the new file's hidden name as the new file takes its own.
int placeBySwap(Target& target) {
    if (::renameat2(AT_FDCWD, target.temporary.c_str(), AT_FDCWD, target.destination.c_str(),
                    RENAME_EXCHANGE) != 0)
        return cannotSwap(errno) ? kRefused : errno;
    target.kept.set(Kept::At::Temporary, target.temporary);
    if (!isExpected(target, target.kept.path)) {
        // Swapped back: the other file returns to its name, ours to the hidden one.
        if (::renameat2(AT_FDCWD, target.temporary.c_str(), AT_FDCWD, target.destination.c_str(),
                        RENAME_EXCHANGE) == 0)
            target.kept.clear();
        return changedTarget(target);
    }
    return 0;
}

/// A second, hidden name keeps the old file while the new one is renamed over the first. The
/// link itself claims a free hidden name, so nothing is left where links are refused.
int placeByLinkAside(Target& target) {
    const int code = claimHiddenName(target.aside, [&](const char* name) {
        return ::link(target.destination.c_str(), name) == 0 ? 0 : errno;
    });
    // No hard links here (or none for this file).
    if (code != 0)
        return kRefused;
    if (!isExpected(target, target.aside)) {
        ::unlink(target.aside.c_str());
        return changedTarget(target);
    }
    if (const int failed = renameTo(target.temporary, target.destination); failed != 0) {
        ::unlink(target.aside.c_str());
        return failed;
    }
    target.kept.set(Kept::At::Aside, target.aside);
    return 0;
}

/// The old file leaves its name for a hidden one (the target is missing until the new file
/// arrives), and returns there if the new one cannot. The hidden name is claimed with an empty
/// file first, which the rename replaces.
int placeByRenameAside(Target& target) {
    if (const int code = claimWithEmptyFile(target.aside); code != 0)
        return code;
    if (const int code = renameTo(target.destination, target.aside); code != 0) {
        if (::unlink(target.aside.c_str()) != 0)
            target.placeholderFailure = errno;
        return code;
    }
    if (!isExpected(target, target.aside)) {
        if (renameTo(target.aside, target.destination) != 0)
            target.kept.set(Kept::At::Aside, target.aside);
        return changedTarget(target);
    }
    if (const int code = renameTo(target.temporary, target.destination); code != 0) {
        if (renameTo(target.aside, target.destination) != 0)
            target.kept.set(Kept::At::Aside, target.aside);
        return code;
    }
    target.kept.set(Kept::At::Aside, target.aside);
    return 0;
}

/// Nothing keeps what stands at the destination: the new file replaces it for good.
int placeByRenameOver(Target& target) {
    return renameTo(target.temporary, target.destination);
}

/// Where no file is expected: the new file takes a free name and never replaces what another
/// program puts there meanwhile. In one step where the file system can; else through a second
/// name, which cannot replace either; else (no hard links) by a rename right after the look.
int placeWhereNoneStands(Target& target) {
    if (target.existed)
        return changedTarget(target);
    if (::renameat2(AT_FDCWD, target.temporary.c_str(), AT_FDCWD, target.destination.c_str(),
                    RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EEXIST)
        return changedTarget(target);
    if (!cannotSwap(errno))
        return errno;
    if (::link(target.temporary.c_str(), target.destination.c_str()) == 0) {
        ::unlink(target.temporary.c_str());
        return 0;
    }
    if (errno == EEXIST)
        return changedTarget(target);
    return placeByRenameOver(target);
}

/// Puts one target in place by the strongest way `first` and the file system allow.
int placeOne(Target& target, Placement first, bool renameAside) {
    target.kept.clear();
    struct stat old {};
    target.existed = ::lstat(target.destination.c_str(), &old) == 0;
    if (target.expected == FileStamp{})
        return placeWhereNoneStands(target);
    if (!isExpected(target, target.destination))
        return changedTarget(target);
    const bool keepable =
        target.existed && (S_ISREG(old.st_mode) || (target.replaceLink && S_ISLNK(old.st_mode)));
    if (!keepable)
        return placeByRenameOver(target);
    if (first == Placement::Exchange) {
        if (const int code = placeBySwap(target); code != kRefused)
            return code;
    }
    if (first != Placement::RenameAside) {
        if (const int code = placeByLinkAside(target); code != kRefused)
            return code;
    }
    if (renameAside)
        return placeByRenameAside(target);
    const int code = placeByRenameOver(target);
    target.lost = code == 0;
    return code;
}

/// Takes a placed target back: the old entry over the new file, or the new file removed where
/// there was none. False when the old entry stays under its hidden name.
bool putBack(Target& target) {
    if (target.lost)
        return false;
    if (target.kept) {
        if (::rename(target.kept.path.c_str(), target.destination.c_str()) != 0)
            return false;
        target.kept.clear();
    } else if (!target.existed) {
        ::unlink(target.destination.c_str());
    }
    return true;
}

std::atomic<Placement> g_firstPlacement{Placement::Exchange};

} // namespace

Target::Target(std::string temporaryName, std::string destinationName, bool replaceLinks)
    : temporary(std::move(temporaryName)), destination(std::move(destinationName)),
      replaceLink(replaceLinks), aside(hiddenNamePattern(destination)) {
    const fs::path parent = fs::path(destination).parent_path();
    folder = parent.empty() ? std::string(".") : parent.string();
    kept.path.reserve(std::max(temporary.size(), aside.size()));
}

Placed placeAll(std::span<Target* const> targets, Placement first, bool renameAside) {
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
    std::size_t placed = 0;
    for (; placed < targets.size(); ++placed) {
        if (const int code = placeOne(*targets[placed], first, renameAside); code != 0) {
            outcome.code = code;
            outcome.failed = placed;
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
        while (placed > 0)
            putBack(*targets[--placed]);
        const std::string* ignored = nullptr;
        syncFolders(folders, &ignored);
    }
    return outcome;
}

Placement firstPlacement() {
    return g_firstPlacement.load();
}

bool cannotSwap(int code) {
    return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == ENOTSUP;
}

FileStamp stampOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
            static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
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
