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

/// Puts the folder `fresh`, which lies beside `folder`, under `folder`'s name. Where the file
/// system can swap two names this is one step; elsewhere `folder` is first renamed to a hidden
/// name beside it, and renamed back when `fresh` cannot take its place. Returns the path that
/// now holds what `folder` held, for the caller to remove; or an empty path with the reason in
/// *why (when given), both folders then being as they were (unless `folder` could not be put
/// back, which the reason says with the name that holds it).
std::filesystem::path swapFolderIn(const std::filesystem::path& folder,
                                   const std::filesystem::path& fresh, std::string* why);

} // namespace platform
