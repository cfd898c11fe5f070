// The ways of putting complete files in place while keeping the old ones, taking them back,
// and the stamps that tell whether the file at a name is still the one expected.
#pragma once

#include "platform/SafeSave.h"
#include "platform/save/Syncs.h"

#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>

namespace platform::save {

/// Where a target's old entry is while its new file has the name: nowhere (there was none, or
/// nothing could keep it), under the new file's hidden name (the two names swapped), or under
/// a hidden name of its own (a second name, or renamed aside).
struct Kept {
    enum class At { Nowhere, Temporary, Aside };
    At at = At::Nowhere;
    std::string path; // where it is, while `at` is not Nowhere

    /// Notes the old entry at `where` (`name` its path), without allocating once the path's
    /// room is reserved.
    void set(At where, const std::string& name) { at = where, path.assign(name); }
    void clear() { at = At::Nowhere, path.clear(); }
    explicit operator bool() const { return at != At::Nowhere; }
    bool operator==(const Kept&) const = default;
};

/// One complete file waiting beside its target. Everything a placement needs is made here
/// beforehand, so that nothing is allocated between the first name that changes and the set
/// standing (or being back).
struct Target {
    /// Prepares the names; `temporary` holds the complete new file.
    Target(std::string temporary, std::string destination, bool replaceLink);

    std::string temporary;   // the new file's hidden name
    std::string destination; // the name it takes
    std::string folder;      // the folder both lie in ("." for a bare name)
    bool replaceLink;        // a link at the destination is replaced (and kept), not a file
    std::string aside;       // hiddenNamePattern(destination); its last six letters made anew

    std::optional<FileStamp> expected; // the only file the destination may be, when given

    // The new file, still open, or -1: where its folder cannot be opened for a sync, the file
    // system is synced through it.
    int descriptor = -1;

    // What placement did.
    bool existed = false; // something stood at the destination
    Kept kept;            // where the old entry is now
    bool changed = false; // the destination was not `expected`: left or put back as it was
    bool lost = false;    // the old file was renamed over, with nothing kept: it cannot come back
    int placeholderFailure = 0; // the error of removing an empty file claimed at `aside`
    // What the save's end did: the error of removing the kept old entry once the set stood, or
    // the new file once it was back; 0 if it went.
    int keptRemoveFailure = 0;
    int newRemoveFailure = 0;
};

/// How a placement ends.
struct Placed {
    int code = 0;           // 0: every target stands; else the error
    std::size_t failed = 0; // the target it concerns
    // The set stands, but this folder could not be synced (the error in unsyncedCode): an old
    // file was renamed over without a copy kept, so the save was done already.
    const std::string* unsyncedFolder = nullptr;
    int unsyncedCode = 0;
};

/// Puts every target in place, keeping each old entry as `first` allows (Exchange, LinkAside or
/// RenameAside, the next where the file system refuses one; RenameAside only when
/// `renameAside`, else the old entry is simply renamed over), then syncs every folder that
/// changed. A failure anywhere puts every target back as it was; once an old file was replaced
/// with no copy kept, that can no longer be, and a failed folder sync is only reported in
/// `unsyncedFolder`. The caller holds an EndingSignalHold; nothing here allocates.
Placed placeAll(std::span<Target* const> targets, Placement first, bool renameAside);

/// The first way of keeping old files that placements try (setFirstPlacement's).
Placement firstPlacement();

/// True for the answers of a file system that cannot swap two names (RENAME_EXCHANGE), rather
/// than of a swap that failed for another reason.
bool cannotSwap(int code);

/// The stamp of a file's status.
FileStamp stampOf(const struct stat& info);

} // namespace platform::save
