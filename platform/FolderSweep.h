// What the folders that replace another leave behind, and the sweep that clears it: the mark of
// such a folder, the turn that those who replace one folder take, removal that stays on its own
// file system, and the kept folder that no sweep takes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

/// What the mark of a folder says it is.
enum class FolderMark {
    None,    // no mark: whoever made it, nothing here removes it
    Fresh,   // made beside a folder to be filled and put in its place, or to take its files
    Retired, // the folder that was just put out of its place: its sub-folders belong there
};

/// The name of the file that marks a folder; a folder swap leaves it where it lies.
inline constexpr const char* kFolderMarkName = ".folder-swap";

/// Marks the folder open as `folder` as one of ours (Fresh or Retired; None removes the mark).
/// The mark is written whole and synced, with the folder, before this returns. False with errno.
bool markFolder(int folder, FolderMark mark);

/// The mark of the folder open as `folder`: None unless its mark file is a regular file holding
/// exactly what markFolder writes.
FolderMark folderMark(int folder);

/// The names in the folder open as `folder`, "." and ".." left out, appended to `names`; false
/// with errno when it cannot be read.
bool namesInFolder(int folder, std::vector<std::string>& names);

/// True when `name` in the folder open as `at` (not followed when a link) is the root of another
/// mount: another file system, or a bind mount of the same one.
bool isMountPoint(int at, const char* name);

/// Removes `folder` with everything in it. No link is followed and no mount point entered: what
/// lies on another file system stays, and so does the way to it. A marked folder loses its mark
/// last, so that whatever stays is still taken by the next sweep. Empty text, or one line saying
/// what stayed and why.
std::string removeFolder(const std::filesystem::path& folder);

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
/// move goes to a kept folder (keepEntries); what stays anywhere is told. Empty text, or one line
/// naming where what could not come into `folder` is.
std::string retireFolder(const std::filesystem::path& old, const std::filesystem::path& folder);

/// The turn to replace `folder` or to sweep beside it: a lock on the folder that holds it (and
/// the hidden folders beside it), which the system drops when the process ends, however it ends.
/// One process at a time has it, so that two folders are never put in one place at once.
class FolderTurn {
public:
    /// Takes the turn, waiting for whoever has it when `wait`; held() says whether it was had.
    FolderTurn(const std::filesystem::path& folder, bool wait);
    ~FolderTurn();
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;
    /// False when another process has the turn (not waited for), or the folder that holds
    /// `folder` cannot be read or locked; nobody can have the turn there then.
    bool held() const { return m_descriptor >= 0; }
    /// True when the turn was not had because another process has it.
    bool busy() const { return m_busy; }
    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    int m_descriptor = -1;
    bool m_busy = false;
};

/// Clears what replacements of `folder` that ended without finishing left beside it, taking the
/// turn without waiting (when another process has it, nothing is done: its own sweep comes).
/// Only folders with a hidden name beside `folder` that carry a mark and whose lock is free are
/// taken: a Fresh one is removed, a Retired one's sub-folders move into `folder` and the rest of
/// it goes (retireFolder). Folders without a mark, links, files and anything in use stay. The
/// removal follows no link and enters no mount point. Returns an empty text, or one line saying
/// what stayed and why.
std::string sweepFoldersBeside(const std::filesystem::path& folder);

/// The same under a turn this process holds; nothing is done when it is not held.
std::string sweepFoldersBeside(const FolderTurn& turn);

} // namespace platform
