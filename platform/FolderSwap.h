// Filling a folder apart and putting it in the place of another only once it is complete: a
// fresh folder beside the one it replaces, and the swap of the two.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

/// Makes a new empty folder beside `folder` (in its parent folder, so on its file system) under
/// a hidden name of its own (".NAME.XXXXXX"), with `folder`'s permission bits when that exists.
/// Returns its path, or an empty path with the reason in *why (when given).
std::filesystem::path makeFolderBeside(const std::filesystem::path& folder, std::string* why);

/// Puts the folder `fresh`, which lies beside `folder`, in `folder`'s place. Where the file system
/// can swap two names this is one step, and the path returned (`fresh`'s) holds all that
/// `folder` held. Elsewhere the two folders keep their names and the entries move one by one:
/// the files and links of `folder` into a new hidden folder beside it, whose path is returned,
/// then the entries of `fresh` into `folder`, whose sub-folders stay; a failure moves
/// everything back.
/// The caller removes what the returned path holds. On failure the path is empty, with the
/// reason in *why (when given), and both folders are as they were (unless something could not
/// be moved back, which the reason says with where the old files are).
std::filesystem::path swapFolderIn(const std::filesystem::path& folder,
                                   const std::filesystem::path& fresh, std::string* why);

} // namespace platform
