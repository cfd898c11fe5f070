// The mark that says a folder beside another was made by a replacement of that one: with the lock
// that says such a folder is in use (FolderLock.h), what a sweep looks at before it takes a folder.
#pragma once

#include "platform/folder/FolderRecord.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

/// What a folder beside another is to a sweep, by its mark and its lock.
enum class FolderMark {
    None,    // no mark that names it: whoever made it, nothing here removes it
    Fresh,   // made beside a folder to be filled and put in its place, or to take its files
    Retired, // the folder that was just put out of its place: its sub-folders belong there
};

/// The name of the file that marks a folder; a folder swap leaves it where it lies.
inline constexpr const char* kFolderMarkName = ".folder-swap";

/// What a mark file says: the kind of folder, the name of the one folder it belongs to, the
/// token of that folder's entry in the record beside it and the folder's birth time (empty where
/// the file system keeps none). A mark of an earlier form carries no token (and the first form
/// no name either), nor does one written before marks noted a birth time carry that.
struct MarkText {
    FolderMark kind = FolderMark::None;
    std::string name;
    std::string token;
    std::string birth;
};

/// What lies under the mark's name in a folder.
struct MarkFile {
    bool exists = false;
    bool ours = false; // a regular file holding a mark of any form, or nothing at all
    std::optional<MarkText> mark;
    std::string text; // what a regular file there holds (at most a mark's length)
};

/// Looks at the mark's name in the folder open as `folder`: a regular file there is read,
/// opened so that a pipe or device under that name cannot block or be touched.
MarkFile lookAtMark(int folder);

/// The birth time of the folder open as `folder` as a mark notes it ("SECONDS.NANOSECONDS"),
/// or empty where its file system keeps none (FAT through FUSE).
std::string folderBirth(int folder);

/// True when `text` is the beginning of a mark (of either kind) for `token` and `name` in a
/// folder born at `birth` (folderBirth), or of one that notes no birth time: what a creation
/// that ended while writing it leaves, the empty file too.
bool isMarkBeginning(std::string_view text, std::string_view token, std::string_view name,
                     std::string_view birth);

/// The beginning of the token a mark of the present form gives, whole (32 digits) or torn (what a
/// creation that ended while writing it left, the empty file too: fewer digits, or none);
/// nullopt when `text` is no beginning of such a mark.
std::optional<std::string> markTokenBeginning(std::string_view text);

/// The most tokens a read keeps of the lines naming one folder whose mark is torn or missing.
inline constexpr std::size_t kTornMarkTokens = 16;

/// Which "+ TOKEN NAME" lines of a record can say anything of the folders that lie in the folder
/// open as `parent` now (or under their passing names), as a read keeps them (NotedKeep). A
/// folder has one mark, so of the lines naming a folder there only those with the token its mark
/// names count. A folder whose mark is torn or missing is taken only while it holds nothing else,
/// by any line that names it with a token its mark begins with: then the lines of the first
/// kTornMarkTokens such tokens count, else none. What a read keeps grows with the folders there,
/// not with the record. Every line counts where `parent` cannot be read (an empty function).
NotedKeep linesThatCount(int parent);

/// Which "= TOKEN SIZE:SUM NAME" lines of a record can say anything of the folders that lie in
/// the folder open as `parent` now, as a read keeps them (HeldKeep): those of an entry that lies
/// in the folder its token is noted under. A sweep takes a folder only while every entry in it
/// is one its creation noted, so a note of an entry that is not there decides nothing; what a
/// read keeps grows with what those folders hold, not with the record. Every line counts where
/// `parent` cannot be read (an empty function). `parent` stays open while the function is used.
HeldKeep filesThatCount(int parent);

/// Marks the folder open as `folder` as Fresh or Retired: the mark names `name`, the name the
/// folder lies (or is about to lie) under beside the folder it replaces, `token`, that of the
/// folder's entry in the record beside it (noteFolder), and the folder's birth time where its
/// file system keeps one, neither of which a copy of the folder has. It is written whole and
/// synced, with the folder, before this returns. It is never opened in a way that can block, and a
/// file already under the mark's name is replaced only when it is a mark of ours or empty. False
/// with errno (EEXIST when something else is there).
bool markFolder(int folder, FolderMark kind, std::string_view name, std::string_view token);

/// Takes the mark off the folder open as `folder`: only a regular file that holds a mark (of
/// any form) or nothing goes. True when no such file is left there; false with errno.
bool unmarkFolder(int folder);

/// The mark file of the folder open as `folder`, when it is a regular file holding a mark of
/// any form.
std::optional<MarkText> readMark(int folder);

/// What the mark of the folder open as `folder`, found under `name`, makes of it: Fresh or
/// Retired when the mark names `name` and a token that a live entry of `record` gives that name,
/// and notes no birth time or the folder's own, else None (no mark, a mark of another folder or
/// of an earlier form, a copy's). The lock is not looked at. The mark read goes to *read (when
/// given).
FolderMark folderMark(int folder, std::string_view name, const FolderRecord& record,
                      MarkText* read = nullptr);

} // namespace platform
