// The record a program folder keeps of the folders its creations make beside a folder: what ties
// such a folder to the process that made it, where a copy of the folder cannot follow.
#pragma once

#include "platform/folder/FolderLock.h"
#include "platform/folder/FolderRecordText.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The name of the record kept beside the folder named `base` (".BASE-folders").
std::string recordNameFor(std::string_view base);

/// The name of the record that notes the hidden folder `name` (".BASE.XXXXXX" or its passing name
/// ".BASE~.XXXXXX"); empty when the name has neither shape.
std::string recordNameOf(std::string_view name);

/// Reads the record `recordName` in the folder open as `parent` as a stream (RecordReader),
/// keeping of the folders noted, the names told and the entries the folders held only those
/// `keepNoted`, `keepTold` and `keepHeld` keep (all without them), so that a record grown by a
/// fault costs the memory of the folders there and what they hold: an empty record where there
/// is none; false with errno when something that is no regular file lies there (EEXIST) or it
/// cannot be read (ENOMEM where what is kept does not fit).
bool readRecord(int parent, const std::string& recordName, FolderRecord& record,
                const NotedKeep& keepNoted = {}, const RecordKeep& keepTold = {},
                const HeldKeep& keepHeld = {});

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

/// Notes the folder `name` under `token` in its record in the folder open as `parent`, written
/// and synced before this returns (the record is made when missing). 0, or the error.
int noteFolder(int parent, std::string_view name, std::string_view token);

/// Notes that the folder `name` made under `token` is gone; when the record noted nothing else
/// of a folder there it is removed where this process noted the folder, and emptied in place
/// where a sweep takes a dead creation's (so that the folder's is the only inode number freed).
/// 0, or the error.
int forgetFolder(int parent, std::string_view name, std::string_view token);

/// Notes in the record that the folder `name`, noted under `token`, holds `entries` (by name,
/// size and check sum) and nothing else but its mark, written and synced before this returns:
/// where no birth time tells the folder from a copy of it, a sweep takes it only while it holds
/// nothing that is not noted so. 0 (also for no entries), or the error.
int noteContents(int parent, std::string_view name, std::string_view token,
                 const NotedContents& entries);

/// Notes in the record `recordName` that the hidden folders `names` were named as left as they
/// are, in one change.
int noteTold(int parent, const std::string& recordName, const std::vector<std::string>& names);

/// The token under which this process noted the folder `name` and has not yet forgotten it, or
/// empty: a folder of its own that lost its mark (FAT through FUSE loses what a folder holds
/// when it renames it) is still forgotten by its token.
std::string ownTokenOf(std::string_view name);

/// Writes the record `recordName` anew with what it says now of the folders `keepNoted` keeps,
/// the told names `keepTold` keeps and the entries held that `keepHeld` keeps, replacing the old
/// one whole; empties it in place when that is nothing (an empty record says what none does), or
/// with `removeEmpty` removes it then. 0, or the error (the old record then stays as it was).
int rewriteRecord(int parent, const std::string& recordName, const NotedKeep& keepNoted,
                  const RecordKeep& keepTold, const HeldKeep& keepHeld, bool removeEmpty);

} // namespace platform
