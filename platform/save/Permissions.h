// What a new file takes over from the file it replaces (owner, group, mode, ACL, extended
// attributes), and the files that cannot be replaced at all.
#pragma once

#include <string>
#include <sys/stat.h>

namespace platform::save {

/// Why the existing regular file `destination` (`info` its status) cannot be replaced by
/// renaming a new file over it: an immutable or append-only file, or a file of another user in
/// a folder that lets only owners remove their files (sticky bit). Empty when it can.
std::string replacementRefusal(const std::string& destination, const struct stat& info);

/// Gives the new file `temporary` (open as `fd`) the owner and group of `old` (the status of
/// `destination`) where the process may, then its mode and ACL, then its other extended
/// attributes. Where the owner or group cannot be kept, the mode is narrowed so that nobody
/// is granted more than the old file granted them. Empty, or the reason the ACL could not be
/// copied; an extended attribute that could not be copied is added to *warning.
std::string takeOverPermissions(const std::string& destination, const struct stat& old,
                                const std::string& temporary, int fd, std::string* warning);

/// The mode a file gets whose old mode was `mode` when its owner (`ownerKept` false) or group
/// (`groupKept` false) changes to the saver's: every class narrowed to what each user who may
/// land in it had before (`saverBits`: the rwx the saver had as group or other member).
mode_t narrowedMode(mode_t mode, bool ownerKept, bool groupKept, mode_t saverBits);

} // namespace platform::save
