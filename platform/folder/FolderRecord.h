// The record a program folder keeps of the folders its creations make beside a folder: what ties
// such a folder to the process that made it, where a copy of the folder cannot follow.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// One folder a creation made and has not yet taken away: the random token its mark repeats and
/// the hidden name it was made for.
struct RecordEntry {
    std::string token;
    std::string name;
};

/// What a record says: the folders still noted, and the hidden names that a sweep has already
/// named as left as they are.
struct FolderRecord {
    std::vector<RecordEntry> live;
    std::vector<std::string> told;
    std::size_t lines = 0; // whole lines read, those that say nothing any more included

    /// True when a live entry has this token and this name.
    bool owns(std::string_view token, std::string_view name) const;
    /// True when a live entry names `name`.
    bool notes(std::string_view name) const;
    /// True when `name` was named as left as it is.
    bool toldOf(std::string_view name) const;
};

/// The name of the record kept beside the folder named `base` (".BASE-folders").
std::string recordNameFor(std::string_view base);

/// The name of the record that notes the hidden folder `name` (".BASE.XXXXXX" or its passing name
/// ".BASE~.XXXXXX"); empty when the name has neither shape.
std::string recordNameOf(std::string_view name);

/// Reads a record's text: one line per change, "+ TOKEN NAME" when a folder is noted, "- TOKEN"
/// when it is gone, "! NAME" when a sweep named it. A line torn by a crash, or anything else that
/// does not read as one of these, says nothing.
FolderRecord parseRecord(std::string_view text);

/// Reads the record `recordName` in the folder open as `parent`: an empty record where there is
/// none; false with errno when something that is no regular file lies there or it cannot be read.
bool readRecord(int parent, const std::string& recordName, FolderRecord& record);

/// A new random token of 32 hexadecimal digits.
std::string newToken();

/// Notes the folder `name` under `token` in its record in the folder open as `parent`, written
/// and synced before this returns (the record is made when missing). 0, or the error.
int noteFolder(int parent, std::string_view name, std::string_view token);

/// Notes that the folder `name` made under `token` is gone; when the record noted nothing else
/// it is removed where this process noted the folder, and emptied in place where a sweep takes
/// a dead creation's (so that the folder's is the only inode number freed). 0, or the error.
int forgetFolder(int parent, std::string_view name, std::string_view token);

/// Notes in the record `recordName` that the hidden folder `name` was named as left as it is.
int noteTold(int parent, const std::string& recordName, std::string_view name);

/// Writes the record `recordName` anew with the live entries and told names it holds now that
/// `keepEntry` and `keepTold` keep, replacing the old one whole; empties it in place when that is
/// nothing (an empty record says what none does), or with `removeEmpty` removes it then. 0, or
/// the error (the old record then stays as it was).
int rewriteRecord(int parent, const std::string& recordName,
                  const std::function<bool(const RecordEntry&)>& keepEntry,
                  const std::function<bool(const std::string&)>& keepTold, bool removeEmpty);

} // namespace platform
