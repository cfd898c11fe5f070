// Removal through descriptors that follows no link and enters no mount point, in memory that
// grows with a folder's depth at most, and the last steps that take a folder of ours away so
// that no moment leaves it unmarked under a name a sweep passes by.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

/// The names in the folder open as `folder`, "." and ".." left out, appended to `names`; false
/// with errno when it cannot be read.
bool namesInFolder(int folder, std::vector<std::string>& names);

/// True when `name` in the folder open as `at` (not followed when a link) is the root of another
/// mount: another file system, or a bind mount of the same one.
bool isMountPoint(int at, const char* name);

/// True when the folder open as `descriptor` is the root of a mount, or lies on another file
/// system than the folder open as `parent`: what was opened is looked at, whatever its name led
/// to (also true when it cannot be looked at).
bool isMountRootBeside(int descriptor, int parent);

/// Renames `from` to `to` in the folder open as `parent`, never over anything there (where the
/// file system cannot refuse to replace, `to` is looked at first); 0, or the error.
int renameWithin(int parent, const char* from, const char* to);

/// What an entry of a folder being emptied is, looked at without following it.
enum class EntryKind {
    Gone,       // no longer there
    Folder,     // a folder on the same file system
    Other,      // a file, a link or anything else that is no folder
    MountPoint, // the root of another mount, which stays with whatever lies on it
    Unknown,    // cannot be looked at (the error is given)
};

/// Looks at `name` in the folder open as `folder`; for Unknown the error is in `error`.
EntryKind lookAt(int folder, const char* name, int& error);

/// The line that says `path` is a mount point that stays.
std::string mountPointStays(const std::filesystem::path& path);

/// Looks at `name` in the folder open as `folder` for a walk that empties it: what stays of its
/// own accord is dealt with here (an entry that cannot be looked at sets `error` and clears
/// `all`; a mount point adds its line, with the path `shown` makes only then, to `said` and
/// clears `all`). The kind is returned; the caller deals with a Folder and an Other.
EntryKind lookAtEntry(int folder, const std::string& name,
                      const std::function<std::filesystem::path()>& shown, std::string& said,
                      int& error, bool& all);

/// Appends one clause to a line of clauses ("; " between them).
void addClause(std::string& line, const std::string& clause);

/// Removes everything in the folder open as `folder`, shown as `shown`, but its mark when
/// `keepMark`. Each entry is looked at and removed through the descriptor of the folder that
/// holds it, never through a path: a link goes as a link, and a name changed meanwhile into one
/// cannot lead the removal out of the folder. No mount point is entered, nor a folder that moved
/// out from under the removal. At most two descriptors are open at once and no path is kept per
/// level; the path of an entry is made only to tell of it. True when nothing (but the mark) is
/// left; otherwise the clauses saying what stayed and why are added to `said`. A lack of memory
/// or of descriptors stops it with its clause, never with an exception.
bool emptyFolder(int folder, const std::filesystem::path& shown, bool keepMark, std::string& said);

/// The name under which the folder named `name` (a hidden name ".NAME.XXXXXX") is taken away:
/// ".NAME~.XXXXXX", the same letters, a shape that a sweep takes only while the folder holds
/// nothing but its own mark. Empty when `name` has no such shape.
std::string passingNameOf(const std::string& name);

/// Takes away `name` in the folder open as `parent`, the folder open as `folder`, which holds
/// nothing but perhaps its mark: it is first put under its passing name, then loses its mark,
/// then goes, so that a process that ends at any of these steps leaves nothing that the next
/// sweep passes by. Ending signals wait until it is done. Nothing is done when the name is no
/// longer that folder's. 0 when it is gone, else the error (the folder then keeps its mark
/// under its name, or lies unmarked and empty under its passing name).
int removeEmptiedFolder(int parent, const std::string& name, int folder);

/// The line that says `folder` could not be removed, and why.
std::string cannotRemove(const std::filesystem::path& folder, int error);

/// Removes `name` in the folder open as `parent`, open as `folder` and shown as `shown`: what it
/// holds but its mark (emptyFolder), then itself (removeEmptiedFolder). Empty text, or one line
/// saying what stayed and why.
std::string removeOpenFolder(int parent, const std::string& name, int folder,
                             const std::filesystem::path& shown);

/// Removes `folder` with everything in it (emptyFolder), then itself (removeEmptiedFolder); only
/// a folder whose mark names it (Fresh or Retired, read through the descriptor that is then
/// emptied). A marked folder loses its mark last, so that whatever stays is still taken by the
/// next sweep. Empty text, or one line saying what stayed and why.
std::string removeFolder(const std::filesystem::path& folder);

} // namespace platform
