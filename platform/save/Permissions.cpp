// Owner, group, mode, ACL and extended attributes of a replaced file, carried over to the new
// one through libacl and libattr; refusals of files that no rename may replace.
#include "platform/save/Permissions.h"

#include "platform/save/Placement.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace platform::save {

namespace {

/// True when the process is a member of `group` (its effective or a supplementary group).
bool inGroup(gid_t group) {
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<std::size_t>(i)] == group)
            return true;
    }
    return false;
}

} // namespace

std::string replacementRefusal(const std::string& destination, const struct stat& info) {
    struct statx flags {};
    if (::statx(AT_FDCWD, destination.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &flags) ==
        0) {
        if (flags.stx_attributes_mask & flags.stx_attributes & STATX_ATTR_IMMUTABLE)
            return systemError(EPERM) + " (the file is immutable)";
        if (flags.stx_attributes_mask & flags.stx_attributes & STATX_ATTR_APPEND)
            return systemError(EPERM) + " (the file is append-only)";
    }
    // In a sticky folder only the file's owner, the folder's owner and the superuser may
    // remove or replace a file.
    const uid_t self = ::geteuid();
    if (self == 0 || info.st_uid == self)
        return {};
    const std::filesystem::path parent = std::filesystem::path(destination).parent_path();
    struct stat folder {};
    if (::stat(parent.empty() ? "." : parent.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
        folder.st_uid != self)
        return systemError(EPERM) +
               " (the folder lets only the owner replace a file, and it is another user's)";
    return {};
}

mode_t narrowedMode(mode_t mode, bool ownerKept, bool groupKept, mode_t saverBits) {
    mode_t user = (mode >> 6) & 7, group = (mode >> 3) & 7, other = mode & 7;
    mode_t special = mode & 07000;
    if (!ownerKept) {
        // The saver becomes the owner; the old owner falls into the group or the others.
        user &= saverBits;
        group &= (mode >> 6) & 7;
        other &= (mode >> 6) & 7;
        special &= ~mode_t(S_ISUID);
    }
    if (!groupKept) {
        // The saver's group members had the others' rights, or the old group's; the old
        // group's members fall into the others.
        const mode_t oldGroup = (mode >> 3) & 7, oldOther = mode & 7;
        group &= oldOther & oldGroup;
        other &= oldGroup;
        special &= ~mode_t(S_ISGID);
    }
    return special | (user << 6) | (group << 3) | other;
}

std::string takeOverPermissions(const std::string& destination, const struct stat& old,
                                const std::string& temporary, int fd, std::string* warning) {
    // Changing the owner needs privileges a normal user lacks, and a user can only hand a file
    // to a group of theirs.
    bool ownerKept = ::fchown(fd, old.st_uid, old.st_gid) == 0;
    bool groupKept = ownerKept;
    if (!ownerKept)
        groupKept = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    struct stat made {};
    if (::fstat(fd, &made) == 0) {
        ownerKept = made.st_uid == old.st_uid;
        groupKept = made.st_gid == old.st_gid;
    }
    // Mode and ACL together, after fchown (which clears the set-user and set-group bits). On a
    // file with an ACL the group bits are its mask.
    if (::perm_copy_file(destination.c_str(), temporary.c_str(), nullptr) != 0)
        return "cannot give the new file the ACL of " + destination + ": " + systemError(errno);
    if (!ownerKept || !groupKept) {
        const mode_t mode = old.st_mode & 07777;
        const mode_t saverBits = inGroup(old.st_gid) ? (mode >> 3) & 7 : mode & 7;
        // fchmod on a file with an ACL sets its owner, mask and other entries: the named
        // entries stay within the narrowed mask.
        ::fchmod(fd, narrowedMode(mode, ownerKept, groupKept, saverBits));
    }
    // Every other extended attribute (libattr skips the ACL's, copied above, and those
    // /etc/xattr.conf says are not to be copied).
    if (::attr_copy_file(destination.c_str(), temporary.c_str(), nullptr, nullptr) != 0 &&
        warning) {
        if (!warning->empty())
            *warning += "; ";
        *warning += "the extended attributes of " + destination +
                    " could not all be copied: " + systemError(errno);
    }
    return {};
}

} // namespace platform::save
