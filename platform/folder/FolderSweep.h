// The sweep of what the replacements of a folder that ended without finishing left beside it,
// the retiring of a folder put out of its place, and the kept folder that no sweep takes.
#pragma once

#include "platform/folder/FolderTurn.h"

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

/// Moves the entries named (in the folder `from`) into a new folder beside `folder` named
/// "NAME-kept-YYYYMMDD-HHMMSS", where NAME is `folder`'s name: a visible name that no sweep
/// takes. Returns that folder's path, or an empty path when it cannot be made or nothing could
/// move into it (it is not left then). Entries that cannot move stay where they are; *why (when
/// given) names them and says why, and is empty when all moved.
std::filesystem::path keepEntries(const std::filesystem::path& from,
                                  const std::vector<std::string>& names,
                                  const std::filesystem::path& folder, std::string* why);

/// Retires `old`, the folder that was in `folder`'s place: its sub-folders move into `folder`
/// (made when missing), its files and links go, and then `old` itself. A sub-folder that cannot
/// move goes to a kept folder (keepEntries); what stays anywhere is told. Everything after `old`
/// is opened works through that descriptor. Empty text, or one line naming where what could not
/// come into `folder` is.
std::string retireFolder(const std::filesystem::path& old, const std::filesystem::path& folder);

/// Clears what replacements of `folder` that ended without finishing left beside it, taking the
/// turn without waiting (when another process has it, nothing is done: its own sweep comes).
/// Only folders with a hidden name beside `folder` whose mark names them (their name and inode:
/// a copy's mark does not) and whose lock is free are taken: a Fresh one is removed, a Retired
/// one's sub-folders move into `folder` and the rest of it goes (retireFolder), each through the
/// descriptor its mark was read from. A folder under the passing name of such a folder (".NAME~."
/// and the letters) goes only while it holds nothing but its own mark. Folders without such a
/// mark, links, files and anything in use stay. A mark left in `folder` itself is taken off. The
/// removal follows no link and enters no mount point. Returns an empty text, or one line saying
/// what stayed and why.
std::string sweepFoldersBeside(const std::filesystem::path& folder);

/// The same under a turn this process holds; nothing is done when it is not held. Without
/// `nameLeft` the folders left as they are are not named (nor noted as named): for a sweep
/// whose line nobody reads, so that the next start names them.
std::string sweepFoldersBeside(const FolderTurn& turn, bool nameLeft = true);

} // namespace platform
