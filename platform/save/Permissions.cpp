// Owner, group, mode, ACL and extended attributes of a replaced file, carried over to the new
// one through its descriptor; refusals of files that no rename may replace.
#include "platform/save/Permissions.h"

#include "platform/save/Warnings.h"

#include <acl/libacl.h>
#include <algorithm>
#include <attr/libattr.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::save {

namespace {

/// Every group of the process: its effective group and its supplementary groups.
std::vector<gid_t> processGroups() {
    std::vector<gid_t> groups{::getegid()};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> more(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, more.data());
        if (got > 0)
            groups.insert(groups.end(), more.begin(), more.begin() + got);
    }
    return groups;
}

bool member(std::span<const gid_t> groups, gid_t group) {
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

/// The bits a group-class entry grants once the mask is applied.
mode_t effective(const Access& access, mode_t bits) {
    return access.mask ? bits & *access.mask : bits;
}

/// What `user`, a member of `groups`, may do with a file of `owner` and `group` whose access
/// is `access`. The system checks each group entry that matches on its own; one who may read
/// through one and write through another does both, so their rights are the union.
mode_t rightsOf(const Access& access, uid_t owner, gid_t group, uid_t user,
                std::span<const gid_t> groups) {
    if (user == owner)
        return access.owner;
    for (const auto& [named, bits] : access.users) {
        if (named == user)
            return effective(access, bits);
    }
    bool matched = false;
    mode_t bits = 0;
    if (member(groups, group)) {
        matched = true;
        bits |= effective(access, access.group);
    }
    for (const auto& [named, namedBits] : access.groups) {
        if (member(groups, named)) {
            matched = true;
            bits |= effective(access, namedBits);
        }
    }
    // A user in a group that an entry names gets that entry's rights, never the others'.
    return matched ? bits : access.other;
}

/// True for errors by which a file system says it cannot hold a mode or an ACL at all (FAT
/// through FUSE answers chmod with ENOSYS or EPERM, many bridges with ENOTSUP).
bool cannotHold(int code) {
    return code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP || code == EPERM;
}

void addWarning(std::string* warning, const std::string& text) {
    if (!warning)
        return;
    if (!warning->empty())
        *warning += "; ";
    *warning += text;
}

std::string octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

/// Copies every extended attribute of `source` that libattr's rules let pass (not the ACLs,
/// set apart, nor those /etc/xattr.conf keeps to their file) onto the file open as `fd`.
/// Empty, or the first failure.
std::string copyAttributes(const std::string& source, int fd) {
    std::vector<char> names;
    ssize_t size = 0;
    do {
        size = ::llistxattr(source.c_str(), nullptr, 0);
        if (size <= 0)
            break;
        names.resize(static_cast<std::size_t>(size));
        size = ::llistxattr(source.c_str(), names.data(), names.size());
    } while (size < 0 && errno == ERANGE);
    if (size < 0)
        return errno == ENOTSUP || errno == ENOSYS ? std::string() : systemError(errno);
    std::string failure;
    std::vector<char> value;
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        const char* name = names.data() + at;
        at += std::char_traits<char>::length(name) + 1;
        if (!::attr_copy_check_permissions(name, nullptr))
            continue;
        ssize_t length = 0;
        do {
            length = ::lgetxattr(source.c_str(), name, nullptr, 0);
            if (length < 0)
                break;
            value.resize(static_cast<std::size_t>(length) + 1);
            length = ::lgetxattr(source.c_str(), name, value.data(), value.size());
        } while (length < 0 && errno == ERANGE);
        if (length < 0 || ::fsetxattr(fd, name, value.data(), length, 0) != 0) {
            if (failure.empty())
                failure = std::string(name) + ": " + systemError(errno);
        }
    }
    return failure;
}

/// The inode attributes (immutable, append-only, …) that `path` is known to have: of a link
/// itself, or (`followLink`) of what it finally names; none where they cannot be told.
std::uint64_t attributesOf(const char* path, bool followLink) {
    struct statx info {};
    if (::statx(AT_FDCWD, path, followLink ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) !=
        0)
        return 0;
    return info.stx_attributes_mask & info.stx_attributes;
}

} // namespace

std::string folderRefusal(const std::filesystem::path& destination) {
    const std::filesystem::path parent = destination.parent_path();
    if (attributesOf(parent.empty() ? "." : parent.c_str(), true) & STATX_ATTR_APPEND)
        return systemError(EPERM) + " (the folder is append-only: no file in it can be replaced)";
    return {};
}

std::string replacementRefusal(const std::string& destination, const struct stat& info) {
    const std::uint64_t flags = attributesOf(destination.c_str(), false);
    if (flags & STATX_ATTR_IMMUTABLE)
        return systemError(EPERM) + " (the file is immutable)";
    if (flags & STATX_ATTR_APPEND)
        return systemError(EPERM) + " (the file is append-only)";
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

Access accessOfMode(mode_t mode) {
    Access access;
    access.owner = (mode >> 6) & 7;
    access.group = (mode >> 3) & 7;
    access.other = mode & 7;
    access.special = mode & 07000;
    return access;
}

mode_t modeOf(const Access& access) {
    return access.special | access.owner << 6 | (access.mask ? *access.mask : access.group) << 3 |
           access.other;
}

Access accessOfAcl(acl_t acl, mode_t special) {
    Access access;
    access.special = special & 07000;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        acl_permset_t set;
        if (::acl_get_tag_type(entry, &tag) != 0 || ::acl_get_permset(entry, &set) != 0)
            continue;
        const mode_t bits = (::acl_get_perm(set, ACL_READ) == 1 ? 4 : 0) |
                            (::acl_get_perm(set, ACL_WRITE) == 1 ? 2 : 0) |
                            (::acl_get_perm(set, ACL_EXECUTE) == 1 ? 1 : 0);
        if (tag == ACL_USER || tag == ACL_GROUP) {
            void* id = ::acl_get_qualifier(entry);
            if (!id)
                continue;
            if (tag == ACL_USER)
                access.users.emplace_back(*static_cast<uid_t*>(id), bits);
            else
                access.groups.emplace_back(*static_cast<gid_t*>(id), bits);
            ::acl_free(id);
        } else if (tag == ACL_USER_OBJ) {
            access.owner = bits;
        } else if (tag == ACL_GROUP_OBJ) {
            access.group = bits;
        } else if (tag == ACL_MASK) {
            access.mask = bits;
        } else if (tag == ACL_OTHER) {
            access.other = bits;
        }
    }
    return access;
}

acl_t aclOf(const Access& access) {
    acl_t acl = ::acl_init(static_cast<int>(5 + access.users.size() + access.groups.size()));
    if (!acl)
        return nullptr;
    const auto add = [&acl](acl_tag_t tag, const void* id, mode_t bits) {
        acl_entry_t entry;
        acl_permset_t set;
        if (::acl_create_entry(&acl, &entry) != 0 || ::acl_set_tag_type(entry, tag) != 0 ||
            (id && ::acl_set_qualifier(entry, id) != 0) || ::acl_get_permset(entry, &set) != 0 ||
            ::acl_clear_perms(set) != 0)
            return false;
        if (((bits & 4) && ::acl_add_perm(set, ACL_READ) != 0) ||
            ((bits & 2) && ::acl_add_perm(set, ACL_WRITE) != 0) ||
            ((bits & 1) && ::acl_add_perm(set, ACL_EXECUTE) != 0))
            return false;
        return ::acl_set_permset(entry, set) == 0;
    };
    bool made = add(ACL_USER_OBJ, nullptr, access.owner) &&
                add(ACL_GROUP_OBJ, nullptr, access.group) && add(ACL_OTHER, nullptr, access.other);
    for (const auto& [user, bits] : access.users)
        made = made && add(ACL_USER, &user, bits);
    for (const auto& [group, bits] : access.groups)
        made = made && add(ACL_GROUP, &group, bits);
    if (access.mask)
        made = made && add(ACL_MASK, nullptr, *access.mask);
    if (!made) {
        const int code = errno;
        ::acl_free(acl);
        errno = code;
        return nullptr;
    }
    return acl;
}

Access finalAccess(const Access& old, const Replacement& change) {
    const bool ownerKept = change.owner == change.oldOwner;
    const bool groupKept = change.group == change.oldGroup;
    Access made;
    if (ownerKept && groupKept)
        made = old;
    // The set-user-ID and set-group-ID bits stay only where the superuser keeps owner and group,
    // as they would if the file were written in place: the system clears them for anyone else.
    made.special =
        change.privileged && ownerKept && groupKept ? old.special : old.special & S_ISVTX;
    if (ownerKept && groupKept)
        return made;

    // The named entries take the old mask in, so that the mask worked out anew widens nobody.
    // A named entry for the new owner gives way to the owner's own; one for the old owner would
    // now count, and is made anew below.
    made.owner = ownerKept
                     ? old.owner
                     : rightsOf(old, change.oldOwner, change.oldGroup, change.owner, change.groups);
    for (const auto& [user, bits] : old.users) {
        if (ownerKept || (user != change.owner && user != change.oldOwner))
            made.users.emplace_back(user, effective(old, bits));
    }
    for (const auto& [group, bits] : old.groups)
        made.groups.emplace_back(group, effective(old, bits));
    made.other = old.other;

    const mode_t oldGroup = effective(old, old.group);
    if (groupKept) {
        made.group = oldGroup;
    } else {
        // Any member of the new group may have been one of the others, or in the old group or
        // a named one: the new group gets only what every one of those had.
        made.group = old.other & oldGroup;
        for (const auto& [group, bits] : made.groups)
            made.group &= bits;
        // The old group's members keep theirs. Without an entry of their own they would fall
        // among the others, or into the named groups they are in.
        const auto named =
            std::find_if(made.groups.begin(), made.groups.end(),
                         [&](const auto& entry) { return entry.first == change.oldGroup; });
        if (named != made.groups.end()) {
            named->second |= oldGroup;
        } else {
            const bool covered =
                made.other == oldGroup &&
                std::all_of(made.groups.begin(), made.groups.end(), [&](const auto& entry) {
                    return (entry.second & oldGroup) == oldGroup;
                });
            if (!covered && change.namedEntries)
                made.groups.emplace_back(change.oldGroup, oldGroup);
            else if (!covered)
                made.other &= oldGroup;
        }
    }
    if (!ownerKept) {
        // The old owner keeps theirs. Without an entry of their own they would land among the
        // others or in any group; that is the same only where every one of those grants it.
        const mode_t theirs = old.owner;
        const bool covered = made.other == theirs && made.group == theirs &&
                             std::all_of(made.groups.begin(), made.groups.end(),
                                         [&](const auto& entry) { return entry.second == theirs; });
        if (!covered && change.namedEntries) {
            made.users.emplace_back(change.oldOwner, theirs);
        } else if (!covered) {
            made.group &= theirs;
            made.other &= theirs;
        }
    }
    std::sort(made.users.begin(), made.users.end());
    std::sort(made.groups.begin(), made.groups.end());
    if (!made.users.empty() || !made.groups.empty()) {
        mode_t mask = made.group;
        for (const auto& entry : made.users)
            mask |= entry.second;
        for (const auto& entry : made.groups)
            mask |= entry.second;
        made.mask = mask;
    }
    return made;
}

std::string takeOverPermissions(const std::string& destination, const struct stat& old, int fd,
                                std::string* warning) {
    // Changing the owner needs privileges a normal user lacks, and a user can only hand a file
    // to a group of theirs: the status says which was kept. The file grants nobody anything
    // yet, so the old owner gets no moment with access the final permissions deny them.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return "cannot read the new file for " + destination + ": " + systemError(errno);

    Access before = accessOfMode(old.st_mode);
    bool acls = false;
    if (acl_t acl = ::acl_get_file(destination.c_str(), ACL_TYPE_ACCESS)) {
        before = accessOfAcl(acl, old.st_mode);
        ::acl_free(acl);
        acls = true;
    } else if (errno != ENOTSUP && errno != ENOSYS) {
        return "cannot read the ACL of " + destination + ": " + systemError(errno);
    }
    const std::vector<gid_t> groups = processGroups();
    Replacement change{old.st_uid, old.st_gid,       made.st_uid, made.st_gid,
                       groups,     ::geteuid() == 0, acls};
    Access wanted = finalAccess(before, change);

    // The whole ACL in one step, which also replaces any ACL the folder's default gave the
    // file and sets the mode's permission bits; the special bits after it.
    int aclFailure = 0;
    if (acls) {
        acl_t acl = aclOf(wanted);
        if (!acl || ::acl_set_fd(fd, acl) != 0)
            aclFailure = errno;
        ::acl_free(acl);
        if (aclFailure != 0 && (before.mask || !cannotHold(aclFailure)))
            return "cannot give the new file the ACL of " + destination + ": " +
                   systemError(aclFailure);
        if (aclFailure != 0) {
            // No ACLs here: the mode alone, narrowed where named entries would have kept
            // someone's access.
            change.namedEntries = false;
            wanted = finalAccess(before, change);
        }
    }
    const mode_t mode = modeOf(wanted);
    if ((!acls || aclFailure != 0 || wanted.special != 0) && ::fchmod(fd, mode) != 0) {
        const int code = errno;
        struct stat now {};
        if (!cannotHold(code) || ::fstat(fd, &now) != 0)
            return "cannot give the new file the mode of " + destination + ": " + systemError(code);
        // A file system that holds no modes shows one for every file; it may stand where it
        // grants nobody more than the mode wanted.
        const mode_t shown = now.st_mode & 07777;
        if (shown & ~mode)
            return "cannot give the new file the mode of " + destination + ": " +
                   systemError(code) + " (it would have mode " + octal(shown) + ", not " +
                   octal(mode) + ")";
        if (shown != mode)
            addWarning(warning, "the new file " + destination + " has mode " + octal(shown) +
                                    ", not " + octal(mode) + ": " + systemError(code));
    }
    if (aclFailure != 0) {
        // Nor may an ACL from the folder's default stay that the file system would not replace.
        if (acl_t now = ::acl_get_fd(fd)) {
            const bool extended = ::acl_equiv_mode(now, nullptr) == 1;
            ::acl_free(now);
            if (extended)
                return "cannot give the new file the ACL of " + destination + ": " +
                       systemError(aclFailure);
        }
    }

    if (const std::string failure = copyAttributes(destination, fd); !failure.empty())
        addWarning(warning, "the extended attributes of " + destination +
                                " could not all be copied: " + failure);
    return {};
}

} // namespace platform::save
