// The sweep beside a folder, the retiring of a folder put out of its place, and the kept folder.
// Everything after a mark is read works through the descriptor it was read from.
#include "platform/folder/FolderSweep.h"

#include "platform/folder/FolderFiles.h"
#include "platform/folder/FolderLock.h"
#include "platform/folder/FolderMark.h"
#include "platform/folder/FolderRecord.h"
#include "platform/folder/FolderRemoval.h"
#include "platform/save/HiddenNames.h"
#include "platform/settings/Descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The local time as YYYYMMDD-HHMMSS.
std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// keepEntries for the folder open as `from` (shown as `shown`): each entry moves through that
// descriptor.
fs::path keepEntriesAt(int from, const fs::path& shown, const std::vector<std::string>& names,
                       const fs::path& folder, std::string* why) {
    const std::string base =
        parentOf(folder) / (folder.filename().string() + "-kept-" + timeStamp());
    fs::path kept;
    int error = EEXIST;
    for (int attempt = 1; attempt < 100 && error == EEXIST; ++attempt) {
        kept = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        error = ::mkdir(kept.c_str(), 0700) == 0 ? 0 : errno;
    }
    const Descriptor keptFolder(error == 0 ? ::open(kept.c_str(), kFolderOpen) : -1);
    if (error == 0 && keptFolder.get() < 0) {
        error = errno;
        ::rmdir(kept.c_str());
    }
    if (error != 0) {
        tell(why, kept.string() + " could not be made: " + std::strerror(error));
        return {};
    }
    // The kept files may be read by whoever could read them where they were.
    struct stat info {};
    if (::fstat(from, &info) == 0)
        ::fchmod(keptFolder.get(), info.st_mode & 07777);
    std::string stayed;
    std::size_t moved = 0;
    for (const auto& name : names) {
        // One by one: some file systems (FAT through FUSE) lose what a folder holds when the
        // folder itself is renamed.
        if (::renameat(from, name.c_str(), keptFolder.get(), name.c_str()) == 0)
            ++moved;
        else
            addClause(stayed, (shown / name).string() + " could not be moved into " +
                                  kept.string() + " (" + std::strerror(errno) + ")");
    }
    tell(why, std::move(stayed));
    if (moved == 0 && !names.empty()) {
        ::rmdir(kept.c_str());
        return {};
    }
    return kept;
}

// retireFolder for the folder `name` in the folder open as `parent`, open as `retired` and
// shown as `old`.
std::string retireOpenFolder(int parent, const std::string& name, int retired, const fs::path& old,
                             const fs::path& folder) {
    std::vector<std::string> names;
    if (!namesInFolder(retired, names))
        return old.string() + " could not be read: " + std::strerror(errno);
    struct stat oldInfo {};
    ::fstat(retired, &oldInfo);
    // The folder the sub-folders belong in; one removed meanwhile is made again.
    int place = ::open(folder.c_str(), kFolderOpen);
    if (place < 0 && errno == ENOENT && ::mkdir(folder.c_str(), oldInfo.st_mode & 07777) == 0)
        place = ::open(folder.c_str(), kFolderOpen);
    const int placeError = errno;
    const Descriptor placeFolder(place);
    std::string said, notMoved;
    std::vector<std::string> kept;
    int error = 0;
    bool all = true;
    for (const auto& entry : names) {
        if (entry == kFolderMarkName)
            continue;
        const EntryKind kind = lookAtEntry(
            retired, entry, [&] { return old / entry; }, said, error, all);
        if (kind == EntryKind::Folder) {
            // A rename of a folder fails onto a file or a folder with something in it.
            const int moveError = place < 0 ? placeError
                                  : ::renameat(retired, entry.c_str(), place, entry.c_str()) == 0
                                      ? 0
                                      : errno;
            if (moveError != 0) {
                notMoved +=
                    (notMoved.empty() ? "" : ", ") + entry + " (" + std::strerror(moveError) + ")";
                kept.push_back(entry);
            }
        } else if (kind == EntryKind::Other && ::unlinkat(retired, entry.c_str(), 0) != 0 &&
                   errno != ENOENT) {
            error = errno;
            all = false;
        }
    }
    if (!kept.empty()) {
        std::string keptWhy;
        const auto keptIn = keepEntriesAt(retired, old, kept, folder, &keptWhy);
        const bool one = kept.size() == 1;
        addClause(said, (one ? "the sub-folder " : "the sub-folders ") + notMoved +
                            " could not be moved into " + folder.string() +
                            (keptIn.empty() ? ""
                                            : (one ? "; it is kept in " : "; they are kept in ") +
                                                  keptIn.string()));
        // What could not go there either stays in `old`, which keeps its mark for the next
        // sweep to try again: a sub-folder is never removed.
        if (!keptWhy.empty()) {
            addClause(said, keptWhy);
            all = false;
        }
    }
    // The mark goes last: a folder that keeps anything keeps it, and the next sweep goes on.
    if (all)
        error = removeEmptiedFolder(parent, name, retired);
    if (error != 0)
        addClause(said, cannotRemove(old, error));
    return said;
}

// Takes off a mark left in `folder` itself (in the folder open as `parent`): one that a
// creation that died left there before or after it swapped the names, or while writing it. It
// marks no folder that a sweep takes, but a copy of the folder would carry it.
void takeStrayMark(int parent, const fs::path& folder) {
    const Descriptor opened(::openat(parent, folder.filename().c_str(), kFolderOpen));
    if (opened.get() >= 0 && lookAtMark(opened.get()).ours)
        unmarkFolder(opened.get());
}

// What a sweep does with one folder beside the working folder.
enum class Verdict {
    Taken,    // ours, and taken (or told of where something of it stayed)
    Running,  // in use by a running process
    Unknown,  // not shown to be what a creation that ended left: left as it is, and named
    Unproven, // what a creation that ended left, where no birth time tells it from a copy, but not
              // shown to hold only what the creation wrote: left as it is, and named so
};

// Removes the folder `name` in the folder open as `parent`, open as `folder`, under a passing
// name (that of the hidden name `hidden`) or under `hidden` itself: only while it holds nothing,
// or nothing but a mark file of a folder that the record notes under `hidden` with the token the
// mark begins with (the mark whole, or the beginning of one that a creation that ended while
// writing it left, the empty file too).
Verdict removeMarkedAtMost(int parent, const std::string& name, int folder,
                           const std::string& hidden, const FolderRecord& record,
                           const fs::path& shown, std::string& said) {
    std::vector<std::string> names;
    if (!namesInFolder(folder, names) || names.size() > 1 ||
        (names.size() == 1 && names[0] != kFolderMarkName))
        return Verdict::Unknown;
    if (!names.empty()) {
        const MarkFile found = lookAtMark(folder);
        const std::string birth = folderBirth(folder);
        const auto tokens = record.tokensOf(hidden);
        const bool ours = std::any_of(tokens.begin(), tokens.end(), [&](const std::string& token) {
            return isMarkBeginning(found.text, token, hidden, birth);
        });
        // Only a regular file is read, so text read (or an empty file) is one.
        const bool regular = found.ours || !found.text.empty();
        if (!regular || !ours || (::unlinkat(folder, kFolderMarkName, 0) != 0 && errno != ENOENT))
            return Verdict::Unknown;
    }
    if (!isNamedAt(folder, parent, name.c_str()))
        return Verdict::Unknown;
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        addClause(said, cannotRemove(shown, errno));
    return Verdict::Taken;
}

// Removes the folder `name` in the folder open as `parent`, open as `folder`, that holds nothing
// at all while the record notes it: one that a file system that loses a folder's contents when
// it renames it (FAT through FUSE) left unmarked when its creation ended just after the rename.
Verdict removeUnmarkedFolder(int parent, const std::string& name, int folder,
                             const FolderRecord& record, const fs::path& shown, std::string& said) {
    std::vector<std::string> names;
    if (!record.notes(name) || !namesInFolder(folder, names) || !names.empty() ||
        !isNamedAt(folder, parent, name.c_str()))
        return Verdict::Unknown;
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        addClause(said, cannotRemove(shown, errno));
    return Verdict::Taken;
}

// True when the entry `name` in the folder open as `folder` is one that `contents` notes: a
// regular file of the size and with the check sum of its bytes noted. Where no sum was noted
// (a note from before sums were), a file of that size may be one the user edited in place.
bool isNotedFile(int folder, const std::string& name, std::uint64_t size,
                 const NotedContents& contents) {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> read;
    for (auto at = contents.lower_bound(NotedFile{name, 0, std::nullopt});
         at != contents.end() && at->name == name; ++at) {
        if (at->size != size || !at->sum)
            continue;
        if (!read)
            read = fileSum(folder, name.c_str(), size);
        if (read && read->first == size && read->second == *at->sum)
            return true;
    }
    return false;
}

// True when the folder open as `folder` holds nothing but its mark and what its record notes it
// held (`contents`: files by name, size and check sum), and with `foldersMove` sub-folders, which
// a retired folder's sweep moves into the working folder and never removes. Anything else may be
// the user's: a file put into a copy of the folder, or a file of that name that is another, or
// the same edited in place.
bool holdsOnlyNoted(int folder, const NotedContents* contents, bool foldersMove) {
    std::vector<std::string> names;
    if (!namesInFolder(folder, names))
        return false;
    return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
        struct stat info {};
        if (name == kFolderMarkName)
            return true;
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISDIR(info.st_mode))
            return foldersMove;
        return contents && S_ISREG(info.st_mode) &&
               isNotedFile(folder, name, static_cast<std::uint64_t>(info.st_size), *contents);
    });
}

// The sweep of one name beside the folder, in the folder open as `parent`. A folder is taken
// only when its name, its mark and a live entry of the record agree; `said` gets what stayed of
// a folder that was taken.
Verdict sweepOne(int parent, const std::string& name, const fs::path& beside,
                 const fs::path& folder, bool passing, const FolderRecord& record,
                 std::string& said) {
    // One that cannot be opened cannot show a mark either; nor is a folder mounted there ours.
    const Descriptor opened(::openat(parent, name.c_str(), kFolderOpen));
    if (!opened.valid() || isMountRootBeside(opened.get(), parent))
        return Verdict::Unknown;
    // Held: in use by a running process, whatever its mark says.
    if (lockFolder(opened.get(), LOCK_EX | LOCK_NB) != 0)
        return Verdict::Running;
    const fs::path shown = beside / name;
    if (passing) {
        std::string hidden = ".";
        hidden += folder.filename().string();
        hidden += name.substr(name.size() - save::kHiddenLetters - 1);
        return removeMarkedAtMost(parent, name, opened.get(), hidden, record, shown, said);
    }
    const auto mark = lookAtMark(opened.get());
    if (!mark.exists)
        return removeUnmarkedFolder(parent, name, opened.get(), record, shown, said);
    MarkText read;
    const FolderMark kind = folderMark(opened.get(), name, record, &read);
    // Where the mark notes no birth time (the file system keeps none: FAT through FUSE), nothing
    // tells the folder from a copy of it put back under its name; it is taken only while it
    // holds nothing but what its creation noted it was to hold.
    if (kind != FolderMark::None && read.birth.empty() &&
        !holdsOnlyNoted(opened.get(), record.contentsOf(read.token), kind == FolderMark::Retired))
        return Verdict::Unproven;
    if (kind == FolderMark::Retired)
        addClause(said, retireOpenFolder(parent, name, opened.get(), shown, folder));
    else if (kind == FolderMark::Fresh)
        addClause(said, removeOpenFolder(parent, name, opened.get(), shown));
    // Marked again after its rename (FAT through FUSE loses what a folder holds when it renames
    // it), and ended before that mark was written whole: nothing of the user's can be in it.
    else if (!mark.mark && record.notes(name))
        return removeMarkedAtMost(parent, name, opened.get(), name, record, shown, said);
    else
        return Verdict::Unknown;
    return Verdict::Taken;
}

// The line that names the hidden folders `names` beside the working folder (in `beside`) that a
// sweep left as they are: with `unproven`, the folders of creations that ended (or copies of
// them) that may hold the user's files; else folders nothing shows a creation left.
std::string leftAsTheyAre(const fs::path& beside, const std::vector<std::string>& names,
                          bool unproven) {
    const bool one = names.size() == 1;
    std::string line = "left as it is: ";
    for (std::size_t i = 0; i < names.size(); ++i)
        line += (i == 0 ? "" : ", ") + (beside / names[i]).string();
    if (!unproven)
        return line + " (nothing shows that a new project's creation left " +
               (one ? "it)" : "them)");
    return line +
           (one ? " (the folder of a new project whose creation ended before it was done: the "
                  "file system keeps no birth times, and nothing shows that it holds only what "
                  "the creation wrote. Once nothing in it is yours, you may remove it)"
                : " (the folders of new projects whose creations ended before they were done: "
                  "the file system keeps no birth times, and nothing shows that they hold only "
                  "what the creations wrote. Once nothing in them is yours, you may remove them)");
}

} // namespace

fs::path keepEntries(const fs::path& from, const std::vector<std::string>& names,
                     const fs::path& folder, std::string* why) {
    const Descriptor opened(::open(from.c_str(), kFolderOpen));
    if (opened.get() < 0) {
        tell(why, from.string() + " could not be read: " + std::strerror(errno));
        return {};
    }
    return keepEntriesAt(opened.get(), from, names, folder, why);
}

std::string retireFolder(const fs::path& old, const fs::path& folder) {
    const Descriptor parent(::open(parentOf(old).c_str(), kParentOpen));
    const Descriptor retired(
        parent.get() < 0 ? -1 : ::openat(parent.get(), old.filename().c_str(), kFolderOpen));
    if (retired.get() < 0)
        return errno == ENOENT ? std::string()
                               : old.string() + " could not be read: " + std::strerror(errno);
    return retireOpenFolder(parent.get(), old.filename(), retired.get(), old, folder);
}

std::string sweepFoldersBeside(const fs::path& folder) {
    const FolderTurn turn(folder, false);
    return sweepFoldersBeside(turn);
}

std::string sweepFoldersBeside(const FolderTurn& turn, bool nameLeft) {
    const auto& folder = turn.folder();
    const auto beside = parentOf(folder);
    const Descriptor parent(::open(beside.c_str(), kParentOpen));
    if (parent.get() < 0)
        return errno == ENOENT ? std::string()
                               : beside.string() + " cannot be read: " + std::strerror(errno);
    // Without the turn nothing is swept: another process replaces the folder right now, and
    // sweeps before it does.
    if (!turn.held())
        return {};
    std::string stayed;
    try {
        takeStrayMark(parent.get(), folder);
        const std::string recordName = recordNameFor(folder.filename().string());
        const fs::path recordPath = beside / recordName;
        std::vector<std::string> names;
        if (!namesInFolder(parent.get(), names))
            addClause(stayed, beside.string() + " cannot be read: " + std::strerror(errno));
        const auto passingOf = beside / (folder.filename().string() + "~");
        // Of the record, what it says of the folders here is all that counts (of each, the line
        // its mark names, and the notes of the entries it holds): a record grown by a fault
        // costs the memory of those.
        const std::unordered_set<std::string> here(names.begin(), names.end());
        const auto isHere = [&here](const std::string& name) { return here.count(name) > 0; };
        // What goes wrong with the record is said once; the steps after it leave it as it is.
        FolderRecord record;
        int recordError = readRecord(parent.get(), recordName, record, linesThatCount(parent.get()),
                                     isHere, filesThatCount(parent.get()))
                              ? 0
                              : errno;
        if (recordError != 0)
            addClause(stayed, recordTrouble(parent.get(), recordPath, recordError, false));
        std::vector<std::string> unknown, unproven;
        std::unordered_set<std::string> present;
        bool tookAny = false;
        for (const auto& name : names) {
            const bool hidden = save::isHiddenNameOf(name, folder);
            const bool passing = !hidden && save::isHiddenNameOf(name, passingOf);
            // A link, a file or anything else under such a name was not made by a creation.
            int error = 0;
            if ((!hidden && !passing) ||
                lookAt(parent.get(), name.c_str(), error) != EntryKind::Folder)
                continue;
            std::string said;
            const Verdict verdict =
                sweepOne(parent.get(), name, beside, folder, passing, record, said);
            if (!said.empty())
                addClause(stayed, said);
            if ((verdict == Verdict::Unknown || verdict == Verdict::Unproven) &&
                !record.toldOf(name))
                (verdict == Verdict::Unknown ? unknown : unproven).push_back(name);
            tookAny = tookAny || verdict == Verdict::Taken;
            if (verdict != Verdict::Taken ||
                ::faccessat(parent.get(), name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
                present.insert(name);
        }
        // Each folder left as it is is named once: the record notes that it was.
        int changeError = 0;
        if (nameLeft && (!unknown.empty() || !unproven.empty())) {
            std::sort(unknown.begin(), unknown.end());
            std::sort(unproven.begin(), unproven.end());
            std::vector<std::string> told = unknown;
            told.insert(told.end(), unproven.begin(), unproven.end());
            if (recordError == 0)
                changeError = noteTold(parent.get(), recordName, told);
            if (!unproven.empty())
                addClause(stayed, leftAsTheyAre(beside, unproven, true));
            if (!unknown.empty())
                addClause(stayed, leftAsTheyAre(beside, unknown, false));
        }
        // Entries of folders no longer there (a creation that ended before it made its folder,
        // or after it took it away) go, and so do the told names of folders gone. A record that
        // notes nothing any more stays, emptied, where this sweep took a folder, so that the
        // folders' are the only inode numbers it frees; a sweep that takes none removes it.
        // Of the folders still there, the lines their marks name stay.
        const auto there = [&present](const std::string& name) { return present.count(name) > 0; };
        if (recordError == 0 && changeError == 0)
            changeError = rewriteRecord(parent.get(), recordName, linesThatCount(parent.get()),
                                        there, filesThatCount(parent.get()), !tookAny);
        // A record that cannot be kept up to date is named: what it notes stays noted.
        if (changeError != 0 && changeError != ENOENT)
            addClause(stayed, recordTrouble(parent.get(), recordPath, changeError, true));
    } catch (const std::bad_alloc&) {
        // What stays keeps its mark for the next sweep.
        stayed = beside.string() + ": the sweep stopped: " + std::strerror(ENOMEM);
    }
    return stayed;
}

} // namespace platform
