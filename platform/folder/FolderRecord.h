// The record a program folder keeps of the folders its creations make beside a folder: what ties
// such a folder to the process that made it, where a copy of the folder cannot follow.
#pragma once

#include "platform/folder/FolderLock.h"

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

/// One folder a creation made and has not yet taken away: the random token its mark repeats and
/// the hidden name it was made for.
struct RecordEntry {
    std::string token;
    std::string name;
};

/// What a record says: the folders still noted, and the hidden names that a sweep has already
/// named as left as they are. Names and tokens are looked up through hashed indexes, so a record
/// of many lines is read and asked in time that grows with its size.
class FolderRecord {
public:
    FolderRecord() = default;
    /// A record that notes these entries and nothing else.
    FolderRecord(std::initializer_list<RecordEntry> entries);

    /// Notes `entry` as live; an entry noted already is noted once.
    void addLive(RecordEntry entry);
    /// Notes `name` as named as left as it is; a name noted already is noted once.
    void addTold(std::string name);

    const std::vector<RecordEntry>& live() const { return m_live; }
    const std::vector<std::string>& told() const { return m_told; }
    /// True when a live entry has this token and this name.
    bool owns(std::string_view token, std::string_view name) const;
    /// True when a live entry names `name`.
    bool notes(std::string_view name) const;
    /// The tokens of the live entries that name `name`, in the order they were noted.
    std::vector<std::string> tokensOf(std::string_view name) const;
    /// True when `name` was named as left as it is.
    bool toldOf(std::string_view name) const;

    std::size_t lines = 0; // whole lines read, those that say nothing any more included

private:
    std::vector<RecordEntry> m_live;
    std::vector<std::string> m_told;
    // Name -> positions in m_live; the told names.
    std::unordered_map<std::string, std::vector<std::size_t>> m_byName;
    std::unordered_set<std::string> m_toldNames;
};

/// The name of the record kept beside the folder named `base` (".BASE-folders").
std::string recordNameFor(std::string_view base);

/// The name of the record that notes the hidden folder `name` (".BASE.XXXXXX" or its passing name
/// ".BASE~.XXXXXX"); empty when the name has neither shape.
std::string recordNameOf(std::string_view name);

/// Reads a record's text: one line per change, "+ TOKEN NAME" when a folder is noted, "- TOKEN"
/// when it is gone, "! NAME" when a sweep named it. A line torn by a crash, or anything else that
/// does not read as one of these, says nothing. In one pass, whatever the order of the lines.
FolderRecord parseRecord(std::string_view text);

/// Reads the record `recordName` in the folder open as `parent`, whole, in pieces: an empty
/// record where there is none; false with errno when something that is no regular file lies
/// there (EEXIST) or it cannot be read (ENOMEM where it does not fit in memory). Of the names
/// told, only those `keepTold` keeps are kept (all without it), so that a record grown by a
/// fault costs the memory of what is asked of it.
bool readRecord(int parent, const std::string& recordName, FolderRecord& record,
                const std::function<bool(const std::string&)>& keepTold = {});

/// Why the record `record` (a path; in the folder open as `parent`) cannot be read or, with
/// `writing`, written, from the error a call here gave: what lies under its name where that is
/// no file (EEXIST), the program that holds its lock (EWOULDBLOCK), else the system's reason.
std::string recordTrouble(int parent, const std::filesystem::path& record, int error, bool writing);

/// Waits, before anything changes, while another program holds the lock of the record
/// `recordName` in the folder open as `parent` (shown as `record`): `wait` is asked between
/// tries and may give up (ECANCELED) or block in the system's lock, which ending the program
/// ends. 0 at once where there is no record or no `wait`; else 0 once the lock was free.
int awaitRecord(int parent, const std::string& recordName, const std::filesystem::path& record,
                const LockWait& wait);

/// A new random token of 32 hexadecimal digits.
std::string newToken();

/// Notes the folder `name` under `token` in its record in the folder open as `parent`, written
/// and synced before this returns (the record is made when missing). 0, or the error.
int noteFolder(int parent, std::string_view name, std::string_view token);

/// Notes that the folder `name` made under `token` is gone; when the record noted nothing else
/// it is removed where this process noted the folder, and emptied in place where a sweep takes
/// a dead creation's (so that the folder's is the only inode number freed). 0, or the error.
int forgetFolder(int parent, std::string_view name, std::string_view token);

/// Notes in the record `recordName` that the hidden folders `names` were named as left as they
/// are, in one change.
int noteTold(int parent, const std::string& recordName, const std::vector<std::string>& names);

/// The token under which this process noted the folder `name` and has not yet forgotten it, or
/// empty: a folder of its own that lost its mark (FAT through FUSE loses what a folder holds
/// when it renames it) is still forgotten by its token.
std::string ownTokenOf(std::string_view name);

/// Writes the record `recordName` anew with the live entries and told names it holds now that
/// `keepEntry` and `keepTold` keep, replacing the old one whole; empties it in place when that is
/// nothing (an empty record says what none does), or with `removeEmpty` removes it then. 0, or
/// the error (the old record then stays as it was).
int rewriteRecord(int parent, const std::string& recordName,
                  const std::function<bool(const RecordEntry&)>& keepEntry,
                  const std::function<bool(const std::string&)>& keepTold, bool removeEmpty);

} // namespace platform
