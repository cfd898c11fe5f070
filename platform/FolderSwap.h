// Filling a folder apart and putting it in the place of another only once it is complete: a
// fresh folder beside the one it replaces, the swap of the two, and the sweep of fresh folders
// that processes which died left behind.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

/// Makes a new empty folder beside `folder` (in its parent folder, so on its file system) under
/// a hidden name of its own (".NAME.XXXXXX"), with `folder`'s permission bits when that exists.
/// The folder is locked by this process from the moment its name appears, so that
/// sweepFoldersBeside leaves it alone; the lock goes with the process however it ends, when
/// releaseFolder is called for it, or once the folder is removed. Returns its path, or an empty
/// path with the reason in *why (when given).
std::filesystem::path makeFolderBeside(const std::filesystem::path& folder, std::string* why);

/// Gives up this process's lock on `folder` (made by makeFolderBeside or returned by
/// swapFolderIn): to be called once it is removed, or is to be swept should its removal have
/// failed. A path that holds no lock of ours is ignored.
void releaseFolder(const std::filesystem::path& folder);

/// Removes the folders that makeFolderBeside made beside `folder` in processes that ended
/// without removing them: the entries of its parent named as those are (".NAME." and six
/// letters or digits) that are folders, never links, and whose lock nobody holds (a folder in
/// use by a running process, this one included, is left alone). The contents go without any
/// link being followed. What cannot be removed stays. Returns an empty text, or one line saying
/// what stayed and why.
std::string sweepFoldersBeside(const std::filesystem::path& folder);

/// Puts the folder `fresh`, which lies beside `folder`, in `folder`'s place. Where the file system
/// can swap two names this is one step, and the path returned (`fresh`'s) holds all that
/// `folder` held. Elsewhere the two folders keep their names and the entries move one by one:
/// the files and links of `folder` into a new hidden folder beside it, whose path is returned,
/// then the entries of `fresh` into `folder`, whose sub-folders stay; a failure moves
/// everything back.
/// The caller removes what the returned path holds, then calls releaseFolder on it: the folder
/// is locked as makeFolderBeside's are until then (where the names were swapped, from before the
/// old folder took the hidden name), while `fresh`'s lock is given up. On failure the path is
/// empty, with the reason in *why (when given), and both folders are as they were (unless something
/// could not be moved back, which the reason says with where the old files are).
std::filesystem::path swapFolderIn(const std::filesystem::path& folder,
                                   const std::filesystem::path& fresh, std::string* why);

} // namespace platform
