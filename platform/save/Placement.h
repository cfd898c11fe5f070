// The ways of putting complete files in place while keeping the old ones, taking them back,
// and making the outcome durable: the one routine behind single saves and sets.
#pragma once

#include "platform/SafeSave.h"
#include "platform/save/Syncs.h"

#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::save {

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

    const FileStamp* expected = nullptr; // the only file the destination may be, when given

    // What placement did.
    bool existed = false;       // something stood at the destination
    const char* kept = nullptr; // where the old entry now is: temporary or aside; null if none
    int removeFailure = 0;      // the error of removing what was kept, 0 if it went
    bool changed = false;       // the destination was not `expected`: left or put back as it was
    bool lost = false; // the old file was renamed over, with nothing kept: it cannot come back
    int placeholderFailure = 0; // the error of removing an empty file claimed at `aside`

    // The new file, still open, or -1: where its folder cannot be opened for a sync, the file
    // system is synced through it.
    int descriptor = -1;
};

/// How a placement ends.
struct Placed {
    int code = 0;           // 0: every target stands; else the error
    std::size_t failed = 0; // the target it concerns
    bool putBack = true;    // false when an old entry could not be put back (kept names it)
    // The set stands, but this folder could not be synced (the error in unsyncedCode): an old
    // file was renamed over without a copy kept, so the save was done already.
    const std::string* unsyncedFolder = nullptr;
    int unsyncedCode = 0;
};

/// Puts every target in place under one PlacementHold, keeping each old entry as `first`
/// allows (Exchange, LinkAside or RenameAside, the next where the file system refuses one;
/// RenameAside only when `renameAside`, else the old entry is simply replaced), then syncs
/// every folder that changed. A failure anywhere puts every target back as it was; once an old
/// file was replaced with no copy kept, that can no longer be, and a failed folder sync is only
/// reported in `unsyncedFolder`. Once the set stands, the kept entries are removed (when
/// `removeKept`, else left to the caller).
Placed placeAll(std::span<Target* const> targets, Placement first, bool renameAside,
                bool removeKept);

/// The text added to a failed placement's reason for a target whose old entry could not
/// return and stays under its hidden name; empty when nothing stays.
std::string notPutBack(const Target& target);

/// Tells the warning hook what a placement left beside the target: its kept old entry that
/// could not be removed (where its old contents stay, and why), an empty file it claimed and
/// could not remove.
void warnLeftover(const Target& target);

/// Tells the warning hook that the folder of a save that stands could not be synced.
void warnUnsynced(const Placed& placed);

/// The first way of keeping old files that placements try (setFirstPlacement's).
Placement firstPlacement();

/// Makes a new file under a hidden name beside `destination` (hiddenNamePattern's, its X's
/// made random), with the permissions `mode` less what the umask (or the folder's default ACL)
/// takes away: the open descriptor with the name in `name`, or -1 with errno set.
int makeHiddenFile(const std::string& destination, mode_t mode, std::string& name);

/// Text of a system error number.
std::string systemError(int code);

/// True for the answers of a file system that cannot swap two names (RENAME_EXCHANGE), rather
/// than of a swap that failed for another reason.
bool cannotSwap(int code);

} // namespace platform::save
