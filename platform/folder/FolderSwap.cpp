// A fresh folder beside another, and swapping it into that one's place: renameat2 with
// RENAME_EXCHANGE, or entry by entry where the file system cannot swap names. Each such folder
// is marked and locked while in use, so that a sweep takes only those whose process died.
#include "platform/folder/FolderSwap.h"

#include "platform/SafeSave.h"
#include "platform/folder/FolderFiles.h"
#include "platform/folder/FolderLock.h"
#include "platform/folder/FolderMark.h"
#include "platform/folder/FolderRecord.h"
#include "platform/folder/FolderRemoval.h"
#include "platform/folder/FolderSweep.h"
#include "platform/process/EndingSignals.h"
#include "platform/save/HiddenNames.h"
#include "platform/save/Placement.h"
#include "platform/settings/Descriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Renames `name` in `from` to the same name in `to`; false with the error in `error`.
bool moveEntry(const std::string& name, const fs::path& from, const fs::path& to, int& error) {
    if (::rename((from / name).c_str(), (to / name).c_str()) == 0)
        return true;
    error = errno;
    return false;
}

// Moves the entries named, in order, up to the first that cannot move (its error in `error`);
// the number moved.
std::size_t moveEntries(const std::vector<std::string>& names, const fs::path& from,
                        const fs::path& to, int& error) {
    std::size_t moved = 0;
    while (moved < names.size() && moveEntry(names[moved], from, to, error))
        ++moved;
    return moved;
}

// The entries of `folder` (not below it) but its mark; with `filesOnly`, those that are no
// folder (a link to one is a file here). False, with the reason, when the folder cannot be read.
bool entriesOf(const fs::path& folder, bool filesOnly, std::vector<std::string>& names,
               std::string* why) {
    const Descriptor opened(::open(folder.c_str(), kFolderOpen));
    std::vector<std::string> all;
    if (opened.get() < 0 || !namesInFolder(opened.get(), all)) {
        tell(why, std::strerror(errno));
        return false;
    }
    for (auto& name : all) {
        struct stat info {};
        if (name != kFolderMarkName &&
            !(filesOnly && ::fstatat(opened.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
              S_ISDIR(info.st_mode)))
            names.push_back(std::move(name));
    }
    return true;
}

// A descriptor holding the lock of the folder `folder` names now, taken again when the name
// changed meanwhile. While another process holds it (another creation swapping that folder
// away, or any program that locked it), `wait` is asked between tries: GiveUp gives up
// (ECANCELED), Block waits in flock. Without a wait it is waited for. -1 with errno when it
// cannot be had.
int lockUnderName(const fs::path& folder, const LockWait& wait) {
    bool waiting = false;
    bool block = !wait;
    for (int attempt = 0; attempt < 8;) {
        const int descriptor =
            lockedFolder(AT_FDCWD, folder.c_str(), block ? LOCK_EX : LOCK_EX | LOCK_NB);
        if (descriptor < 0 && errno == EWOULDBLOCK) {
            const LockWaitStep step = wait(folder, waiting);
            if (step == LockWaitStep::GiveUp) {
                errno = ECANCELED;
                return -1;
            }
            block = step == LockWaitStep::Block;
            waiting = true;
            continue;
        }
        if (descriptor < 0 || isNamed(descriptor, folder))
            return descriptor;
        ::close(descriptor);
        ++attempt;
    }
    errno = EAGAIN;
    return -1;
}

// Takes the mark off the folder open as `opened` (a mark of ours only), so that no sweep takes
// it, nor a copy of it, and its entry off the record in the folder open as `parent`. False with
// errno (EEXIST: something that is no mark of ours is under the mark's name).
bool disown(int parent, int opened, const std::string& name) {
    const auto mark = readMark(opened);
    if (!unmarkFolder(opened))
        return false;
    if (mark && !mark->token.empty())
        forgetFolder(parent, mark->name.empty() ? name : mark->name, mark->token);
    return true;
}

// The same for `folder`, by path.
bool unmark(const fs::path& folder) {
    const Descriptor parent(::open(parentOf(folder).c_str(), kParentOpen));
    const Descriptor opened(
        parent.get() < 0 ? -1 : ::openat(parent.get(), folder.filename().c_str(), kFolderOpen));
    return opened.get() >= 0 && disown(parent.get(), opened.get(), folder.filename());
}

// Takes away `folder`, which holds nothing but its mark (removeEmptiedFolder), and gives up its
// lock.
void dropFolder(const fs::path& folder) {
    const Descriptor parent(::open(parentOf(folder).c_str(), kParentOpen));
    const Descriptor opened(
        parent.get() < 0 ? -1 : ::openat(parent.get(), folder.filename().c_str(), kFolderOpen));
    if (opened.get() >= 0)
        removeEmptiedFolder(parent.get(), folder.filename(), opened.get());
    releaseFolder(folder);
}

// Notes in the record, in the folder open as `parent`, what the folder open as `opened` (noted
// as `name` under `token`) is to hold: the entries `names` of the folder open as `from`, by name,
// size and the check sum of their bytes, its sub-folders and mark left out. Only where the
// folder's file system keeps no birth time, which elsewhere tells the folder from a copy of it:
// there a sweep takes the folder only while it holds nothing else, each file with the bytes
// noted, so that an edit in place that keeps a file's size is told too. The sums are taken
// here, once the creation has written the files and before anything moves, while the folder is
// still its own (hidden and locked). An entry whose bytes cannot be read (a link, a file that
// cannot be opened) is noted without a sum, and a record that cannot note them leaves them
// unnoted: a sweep then names such a folder rather than take it.
void noteHeld(int parent, int opened, const std::string& name, const std::string& token, int from,
              const std::vector<std::string>& names) {
    if (token.empty() || !folderBirth(opened).empty())
        return;
    try {
        NotedContents held;
        for (const auto& entry : names) {
            struct stat info {};
            if (entry == kFolderMarkName ||
                ::fstatat(from, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                S_ISDIR(info.st_mode))
                continue;
            NotedFile file{entry, static_cast<std::uint64_t>(info.st_size), std::nullopt};
            if (const auto read =
                    S_ISREG(info.st_mode) ? fileSum(from, entry.c_str()) : std::nullopt) {
                file.size = read->first;
                file.sum = read->second;
            }
            held.insert(std::move(file));
        }
        noteContents(parent, name, token, held);
    } catch (const std::bad_alloc&) {
        // Unnoted: the folder is named rather than taken.
    }
}

// The same for the folder `folder`, by path: what it holds now, or with `from` (and `names`)
// the entries named there.
void noteHeld(const fs::path& folder, const fs::path& from, const std::vector<std::string>* names) {
    const Descriptor parent(::open(parentOf(folder).c_str(), kParentOpen));
    const Descriptor opened(
        parent.get() < 0 ? -1 : ::openat(parent.get(), folder.filename().c_str(), kFolderOpen));
    const Descriptor source(opened.get() < 0 ? -1 : ::open(from.c_str(), kFolderOpen));
    std::vector<std::string> all;
    if (source.get() < 0 || (!names && !namesInFolder(source.get(), all)))
        return;
    const std::string name = folder.filename();
    if (const auto mark = readMark(opened.get()); mark && mark->name == name)
        noteHeld(parent.get(), opened.get(), name, mark->token, source.get(), names ? *names : all);
}

// Swaps the names of `fresh` and `folder` in one step; 0, or the error as the exchange left it
// (where the record could not note the old folder, *why says why).
// The old folder is locked before it takes the hidden name, so that no sweep takes it for one
// left by a creation that died, and its lock is held under that name from then on; fresh's
// lock, now on the folder in `folder`'s place, is given up. The old folder is marked Retired
// first, naming the name it is to take, so that a sweep after a crash knows its sub-folders
// belong in `folder`; fresh's mark, which comes into `folder`, goes.
int exchangeNames(const fs::path& folder, const fs::path& fresh, int old, std::string* why) {
    const Descriptor parent(::open(parentOf(folder).c_str(), kParentOpen));
    const std::string freshName = fresh.filename();
    const std::string token = newToken();
    // Noted in the record before the mark names it: a sweep takes it by the two together.
    if (parent.get() < 0)
        return errno;
    if (const int noted = noteFolder(parent.get(), freshName, token); noted != 0) {
        tell(why,
             recordTrouble(parent.get(), parentOf(folder) / recordNameOf(freshName), noted, true));
        return noted;
    }
    std::vector<std::string> held;
    if (namesInFolder(old, held))
        noteHeld(parent.get(), old, freshName, token, old, held);
    if (!markFolder(old, FolderMark::Retired, freshName, token)) {
        const int error = errno;
        forgetFolder(parent.get(), freshName, token);
        return error;
    }
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        unmarkFolder(old);
        forgetFolder(parent.get(), freshName, token);
        return error;
    }
    holdFolder(fresh, ::fcntl(old, F_DUPFD_CLOEXEC, 0));
    unmark(folder);
    return 0;
}

// Moves the sub-folders of `old` (not links to folders) into `folder`, by path; those that
// cannot move stay, for retireFolder to tell.
void moveFoldersBack(const fs::path& old, const fs::path& folder) {
    const Descriptor opened(::open(old.c_str(), kFolderOpen));
    std::vector<std::string> names;
    if (opened.get() < 0 || !namesInFolder(opened.get(), names))
        names.clear();
    int error = 0;
    for (const auto& name : names) {
        struct stat info {};
        if (::fstatat(opened.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode))
            moveEntry(name, old, folder, error);
    }
}

// The mount points among the entries of `folder`, as "sub-folders" and "others"; false when the
// folder cannot be read.
bool mountPointsIn(const fs::path& folder, std::vector<std::string>& folders,
                   std::vector<std::string>& others) {
    const Descriptor opened(::open(folder.c_str(), kFolderOpen));
    std::vector<std::string> names;
    const bool read = opened.get() >= 0 && namesInFolder(opened.get(), names);
    for (const auto& name : names) {
        if (!isMountPoint(opened.get(), name.c_str()))
            continue;
        struct stat info {};
        (::fstatat(opened.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISDIR(info.st_mode)
             ? folders
             : others)
            .push_back(name);
    }
    return read;
}

// Why `folder` cannot be replaced before anything moves, or empty: it is a mount point itself,
// a file in it is one, or something that is no mark of ours lies under the mark's name in it
// (a mark of ours left there goes). The mounted sub-folders are noted in `mountedFolders`.
std::string refusal(const fs::path& folder, std::vector<std::string>& mountedFolders) {
    const Descriptor parent(::open(parentOf(folder).c_str(), kParentOpen));
    if (parent.get() >= 0 && isMountPoint(parent.get(), folder.filename().c_str())) {
        const std::string shown = folder.string();
        return shown + " is the mount point of another file system and cannot be replaced; to " +
               "keep the working files there, mount it elsewhere and make " + shown +
               " a link to a folder in it";
    }
    std::vector<std::string> mountedOthers;
    mountPointsIn(folder, mountedFolders, mountedOthers);
    // A mount point cannot be renamed: a sub-folder that is one keeps its place in `folder`,
    // which the one-by-one move leaves where it is; any other is refused.
    if (!mountedOthers.empty())
        return (folder / mountedOthers.front()).string() +
               " is the mount point of another file system and cannot be moved";
    if (!unmark(folder) && errno == EEXIST)
        return (folder / kFolderMarkName).string() +
               " is in the way: the name is kept for the mark of a new project, and this is none";
    return {};
}

} // namespace

int waitForRecordOf(const fs::path& folder, std::string* why, const LockWait& wait) {
    const auto beside = parentOf(folder);
    const Descriptor parent(::open(beside.c_str(), kParentOpen));
    if (parent.get() < 0)
        return 0;
    const std::string recordName = recordNameFor(folder.filename().string());
    const int error = awaitRecord(parent.get(), recordName, beside / recordName, wait);
    if (error != 0)
        tell(why, error == ECANCELED
                      ? std::string()
                      : recordTrouble(parent.get(), beside / recordName, error, true));
    return error;
}

fs::path makeFolderBeside(const fs::path& folder, std::string* why, const LockWait& wait) {
    const auto beside = parentOf(folder);
    const Descriptor parent(::open(beside.c_str(), kParentOpen));
    if (parent.get() < 0) {
        tell(why, std::strerror(errno));
        return {};
    }
    // Waited for outside the ending signals' hold: ending the program ends the wait.
    if (waitForRecordOf(folder, why, wait) != 0)
        return {};
    // The folder is made under its passing name, where a sweep takes it only while it holds
    // nothing but its own mark; it takes its hidden name once marked. An ending signal waits
    // until it stands (or is gone); a SIGKILL at any step leaves nothing that a sweep passes by.
    EndingSignalHold hold;
    int error = EEXIST;
    for (int attempt = 0; attempt < save::kHiddenNameTries && (error == EEXIST || error == ENOENT);
         ++attempt) {
        std::string name = hiddenNamePattern(folder);
        save::fillRandomLetters(name);
        const std::string finalName = fs::path(name).filename();
        const std::string passingName = passingNameOf(finalName);
        const std::string token = newToken();
        // Noted in the record, synced, before the folder is made: a sweep takes a folder only by
        // its mark and a live entry together, which a copy of the folder does not carry.
        if (const int noted = noteFolder(parent.get(), finalName, token); noted != 0) {
            tell(why, recordTrouble(parent.get(), beside / recordNameOf(finalName), noted, true));
            return {};
        }
        if (::mkdirat(parent.get(), passingName.c_str(), 0700) != 0) {
            error = errno;
            forgetFolder(parent.get(), finalName, token);
            continue;
        }
        // Locked before it is marked, and waited for: a sweep that met the folder meanwhile
        // holds the lock only while it looks, and may have taken it while empty (ENOENT: made
        // anew). Once the mark is there, the lock keeps any sweep off until this process lets go.
        const int descriptor = lockedFolder(parent.get(), passingName.c_str(), LOCK_EX);
        if (descriptor < 0) {
            error = errno;
            ::unlinkat(parent.get(), passingName.c_str(), AT_REMOVEDIR);
            forgetFolder(parent.get(), finalName, token);
            continue;
        }
        const int failed = markFolder(descriptor, FolderMark::Fresh, finalName, token)
                               ? renameWithin(parent.get(), passingName.c_str(), finalName.c_str())
                               : errno;
        if (failed != 0) {
            error = failed;
            if (isNamedAt(descriptor, parent.get(), passingName.c_str()) &&
                unmarkFolder(descriptor))
                ::unlinkat(parent.get(), passingName.c_str(), AT_REMOVEDIR);
            forgetFolder(parent.get(), finalName, token);
            ::close(descriptor);
            continue;
        }
        // Some file systems (FAT through FUSE) lose what a folder holds when they rename it; an
        // empty folder with a live entry is taken by a sweep meanwhile.
        if (const auto mark = readMark(descriptor); !mark || mark->token != token)
            markFolder(descriptor, FolderMark::Fresh, finalName, token);
        // Synced so that after a power loss the folder lies under the name its mark gives.
        ::fsync(parent.get());
        holdFolder(beside / finalName, descriptor);
        // mkdir made the folder for its owner alone; the folder it is to replace says what the
        // others may do. A file system without permission bits refuses, and keeps its own.
        struct stat info {};
        if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            ::fchmod(descriptor, info.st_mode & 07777);
        return beside / finalName;
    }
    tell(why, std::strerror(error));
    return {};
}

fs::path swapFolderIn(const fs::path& folder, const fs::path& fresh, std::string* why,
                      const LockWait& wait) {
    // Another program's lock on the record of the folders made here is waited for as one on
    // `folder` is, before anything changes.
    if (waitForRecordOf(folder, why, wait) != 0)
        return {};
    std::vector<std::string> mountedFolders;
    if (auto refused = refusal(folder, mountedFolders); !refused.empty()) {
        tell(why, std::move(refused));
        return {};
    }
    // Complete now: what it holds is noted before anything moves, so that after an end at any
    // step a sweep knows it holds nothing of the user's.
    noteHeld(fresh, fresh, nullptr);
    if (mountedFolders.empty()) {
        // The old folder is locked before it takes the hidden name, so that no sweep takes it
        // for one left by a creation that died; it is waited for outside the hold, so that an
        // ending signal ends a wait for another process.
        const Descriptor old(lockUnderName(folder, wait));
        if (!old.valid()) {
            tell(why, errno == ECANCELED ? std::string() : std::string(std::strerror(errno)));
            return {};
        }
        // The sub-folders come back under the same hold as the swap: an ending signal waits
        // until they are in the new folder.
        EndingSignalHold hold;
        std::string noteWhy;
        const int error = exchangeNames(folder, fresh, old.get(), &noteWhy);
        if (error == 0) {
            moveFoldersBack(fresh, folder);
            return fresh;
        }
        if (!save::cannotSwap(error) || !noteWhy.empty()) {
            tell(why, noteWhy.empty() ? std::string(std::strerror(error)) : noteWhy);
            return {};
        }
    }
    // The two folders keep their names: some of these file systems (FAT through FUSE) lose a
    // folder's contents when they rename it.
    const auto aside = makeFolderBeside(folder, why, wait);
    if (aside.empty())
        return {};
    std::vector<std::string> oldNames, newNames;
    if (!entriesOf(folder, true, oldNames, why) || !entriesOf(fresh, false, newNames, why)) {
        dropFolder(aside);
        return {};
    }
    noteHeld(aside, folder, &oldNames);
    // The moves, and the moves back after a failure, run under the ending signals' hold: a signal
    // that ends the program waits until the folder holds all the old files or all the new ones.
    EndingSignalHold hold;
    int error = 0;
    const auto movedAside = moveEntries(oldNames, folder, aside, error);
    const auto movedIn =
        movedAside == oldNames.size() ? moveEntries(newNames, fresh, folder, error) : 0;
    if (movedIn == newNames.size() && movedAside == oldNames.size()) {
        // Fresh holds nothing but its mark now, and goes.
        dropFolder(fresh);
        return aside;
    }
    // Everything goes back, the new entries first so that the old ones find their names free.
    std::string reason = std::strerror(error);
    int backError = 0;
    for (std::size_t i = 0; i < movedIn; ++i)
        moveEntry(newNames[i], folder, fresh, backError);
    std::vector<std::string> left;
    for (std::size_t i = 0; i < movedAside; ++i) {
        if (!moveEntry(oldNames[i], aside, folder, backError))
            left.push_back(oldNames[i]);
    }
    if (left.empty()) {
        dropFolder(aside);
        tell(why, std::move(reason));
        return {};
    }
    // The old files that could not return are the user's: they go where no sweep looks, and
    // the reason says where. What cannot go there either stays in the hidden folder, which
    // loses its mark so that no sweep takes it.
    std::string stayed;
    const auto kept = keepEntries(aside, left, folder, &stayed);
    reason += "; not every file could be moved back (" + std::string(std::strerror(backError)) +
              "): the old ones left are in ";
    if (stayed.empty()) {
        dropFolder(aside);
        reason += kept.string();
    } else {
        unmark(aside);
        releaseFolder(aside);
        reason += kept.empty() ? aside.string() : kept.string() + " and " + aside.string();
    }
    tell(why, std::move(reason));
    return {};
}

} // namespace platform
