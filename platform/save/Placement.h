// The ways of putting complete files in place while keeping the old ones, taking them back,
// and making the outcome durable: the one routine behind single saves and sets.
#pragma once

#include "platform/SafeSave.h"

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
};

/// Syncs the data of the new files before any of them takes a name: each file on its own for
/// a few, else once per file system they lie on. 0, or the error with the number of the target
/// it concerns in `failed`.
int syncData(std::span<Target* const> targets, std::size_t& failed);

/// How a placement ends.
struct Placed {
    int code = 0;           // 0: every target stands; else the error
    std::size_t failed = 0; // the target it concerns
    bool putBack = true;    // false when an old entry could not be put back (kept names it)
};

/// Puts every target in place under one PlacementHold, keeping each old entry as `first`
/// allows (Exchange, LinkAside or RenameAside, the next where the file system refuses one;
/// RenameAside only when `renameAside`, else the old entry is simply replaced), then syncs
/// every folder that changed. A failure anywhere puts every target back as it was. Once the
/// set stands, the kept entries are removed (when `removeKept`, else left to the caller).
Placed placeAll(std::span<Target* const> targets, Placement first, bool renameAside,
                bool removeKept);

/// The text added to a failed placement's reason for a target whose old entry could not
/// return and stays under its hidden name; empty when nothing stays.
std::string notPutBack(const Target& target);

/// Tells the warning hook, when removing the target's kept old entry failed, where its old
/// contents stay and why.
void warnLeftover(const Target& target);

/// The first way of keeping old files that placements try (setFirstPlacement's).
Placement firstPlacement();

/// Makes a new file under a hidden name beside `destination` (hiddenNamePattern's, its X's
/// made random), with the permissions `mode` less what the umask (or the folder's default ACL)
/// takes away: the open descriptor with the name in `name`, or -1 with errno set.
int makeHiddenFile(const std::string& destination, mode_t mode, std::string& name);

/// Text of a system error number.
std::string systemError(int code);

} // namespace platform::save
