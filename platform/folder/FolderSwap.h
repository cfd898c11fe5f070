// Filling a folder apart and putting it in the place of another only once it is complete: a
// fresh folder beside the one it replaces, and the swap of the two. What a swap that died left
// behind is swept in FolderSweep.h.
#pragma once

#include "platform/folder/FolderLock.h"

#include <filesystem>
#include <functional>
#include <string>

namespace platform {

/// Makes a new folder beside `folder` (in its parent folder, so on its file system) under a
/// hidden name of its own (".NAME.XXXXXX"), with `folder`'s permission bits when that exists.
/// It is made and marked Fresh (its mark, naming it, the only thing in it) under its passing
/// name (".NAME~.XXXXXX"), locked, and only then given its name, so that it never lies unmarked
/// under a name a sweep passes by; ending signals wait until it stands. The lock keeps any
/// sweep off until this process lets go: it goes with the process however it ends, when
/// releaseFolder is called for it, or once the folder is removed. Where another process holds
/// the lock of the record beside it, `wait` is asked first (waitForRecordOf). Returns its path,
/// or an empty path with the reason in *why (when given; empty when the wait was given up).
std::filesystem::path makeFolderBeside(const std::filesystem::path& folder, std::string* why,
                                       const LockWait& wait = {});

/// Waits while another process holds the lock of the record of the folders made beside
/// `folder`, asking `wait` between tries (awaitRecord), before anything changes: 0 once it is
/// free (or there is no record, or no `wait`); else the error, with the reason in *why (when
/// given): empty where the wait was given up (ECANCELED).
int waitForRecordOf(const std::filesystem::path& folder, std::string* why, const LockWait& wait);

/// Puts the folder `fresh`, which lies beside `folder`, in `folder`'s place; the sub-folders of
/// `folder` end in the new one either way. Where the file system can swap two names this is one
/// step, after which the sub-folders move back from the old folder, now under `fresh`'s name, to
/// the new one; that old folder (marked Retired, whose sub-folders a sweep moves on should the
/// process die) is returned with its files and whatever sub-folder could not come. Elsewhere,
/// and where a sub-folder is a mount point (which cannot move), the two folders keep their
/// names and the entries move one by one: the files and links of `folder` into a new hidden
/// folder beside it, whose path is returned, then the entries of `fresh` into `folder`, whose
/// sub-folders stay; a failure moves everything back. All of it runs under the ending signals'
/// hold, so that an ending signal waits until it is done. The caller retires the returned folder
/// (retireFolder), then calls releaseFolder on it: the folder is locked as makeFolderBeside's are
/// until then (where the names were swapped, from before the old folder took the hidden name),
/// while `fresh`'s lock is given up. On failure the path is empty, with the reason in *why (when
/// given), and both folders are as they were; old files that could not be moved back go to a kept
/// folder that no sweep takes (keepEntries), and the reason says where they are. Where another
/// process holds the lock of `folder`, `wait` is asked (without one, the lock is waited for), and
/// so it is for the lock of the record beside it; a wait given up makes the reason empty. Refused
/// before anything moves, the reason naming it: `folder` that is itself a mount point, a file in it
/// that is one, and anything under the mark's name in it that is no mark of ours.
std::filesystem::path swapFolderIn(const std::filesystem::path& folder,
                                   const std::filesystem::path& fresh, std::string* why,
                                   const LockWait& wait = {});

} // namespace platform
