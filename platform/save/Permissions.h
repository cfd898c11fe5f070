// What a new file takes over from the file it replaces (owner, group, mode, ACL, extended
// attributes), and the files that cannot be replaced at all.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace platform::save {

/// Why the existing regular file `destination` (`info` its status) cannot be replaced by
/// renaming a new file over it: an immutable or append-only file, or a file of another user in
/// a folder that lets only owners remove their files (sticky bit). Empty when it can.
std::string replacementRefusal(const std::string& destination, const struct stat& info);

/// Why no file can be put in place in the folder of `destination`: the folder takes new names
/// but lets none be removed or renamed over (append-only). Empty when it can (or that cannot be
/// told).
std::string folderRefusal(const std::filesystem::path& destination);

/// Who may do what with a file: its access ACL in plain terms, each set of bits rwx (0 to 7).
/// A file without an ACL has only the owner's, group's and others' bits of its mode.
struct Access {
    mode_t owner = 0, group = 0, other = 0;
    std::optional<mode_t> mask;                   // present where there are named entries
    std::vector<std::pair<uid_t, mode_t>> users;  // named users
    std::vector<std::pair<gid_t, mode_t>> groups; // named groups
    mode_t special = 0;                           // set-user-ID, set-group-ID, sticky

    bool operator==(const Access&) const = default;
};

/// The Access of a file with mode `mode` and no ACL.
Access accessOfMode(mode_t mode);

/// The mode that goes with `access`: on a file with named entries the group bits are the mask.
mode_t modeOf(const Access& access);

/// The Access that an access ACL in its extended-attribute form (the value of
/// "system.posix_acl_access") describes, with the `special` bits of the file's mode; nothing
/// where the bytes are not such an ACL.
std::optional<Access> accessOfAcl(std::string_view attribute, mode_t special);

/// `access` (its rwx bits only) as the value of "system.posix_acl_access", the entries in the
/// order the system keeps them.
std::string aclOf(const Access& access);

/// How a new file stands beside the old one it replaces, as far as permissions go.
struct Replacement {
    uid_t oldOwner = 0;
    gid_t oldGroup = 0;
    uid_t owner = 0;               // the new file's owner: the old one, or the saver
    gid_t group = 0;               // the new file's group
    std::span<const gid_t> groups; // every group of the saver
    bool privileged = false;       // the saver is the superuser
    bool namedEntries = true;      // the file system holds ACLs with named entries
};

/// The permissions the new file gets, given the old file's `old`. With the old owner and
/// group, the old ones (the set-user-ID and set-group-ID bits only for the superuser, as for a
/// file written in place). Otherwise nobody gains: the new owner keeps what the old file gave
/// them; the old owner, and the old group's members, keep theirs through named entries where
/// the file system has them, else every class is narrowed to what each user who may land in it
/// had before.
Access finalAccess(const Access& old, const Replacement& change);

/// Gives the new file `fd` the owner and group of `old` (the status of `destination`) where
/// the process may, then the permissions finalAccess decides, in one step through the
/// descriptor, then the old file's other extended attributes. The new file must grant nobody
/// anything yet (made with mode 0). Empty, or why the permissions could not be given; a file
/// system that holds no modes or ACLs passes where the old file has no ACL and the new file
/// grants nobody more than it should. What could not be narrowed or copied is added to
/// *warning.
std::string takeOverPermissions(const std::string& destination, const struct stat& old, int fd,
                                std::string* warning);

} // namespace platform::save
