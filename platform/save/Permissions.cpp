// Owner, group, mode, ACL and extended attributes of a replaced file, carried over to the new
// one through its descriptor; refusals of files that no rename may replace.
#include "platform/save/Permissions.h"

#include "platform/save/Warnings.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <sstream>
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

// An access ACL as an extended attribute: a version (2), then an entry of 8 bytes per
// user, group or class, all little-endian:
//   0  tag    u16  1 owner, 2 named user, 4 owning group, 8 named group, 16 mask, 32 others
//   2  perm   u16  r 4, w 2, x 1
//   4  id     u32  the user or group of a named entry; 0xffffffff for the others
const char* const kAccessAcl = "system.posix_acl_access";
constexpr std::uint32_t kAclVersion = 2;
constexpr std::uint16_t kAclOwner = 0x01, kAclUser = 0x02, kAclGroupOwner = 0x04, kAclGroup = 0x08,
                        kAclMask = 0x10, kAclOther = 0x20;
constexpr std::uint32_t kAclNoId = 0xffffffffu;

std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void appendLittleEndian(std::string& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>(value >> (8 * i) & 0xff);
}

/// What `get(buffer, size)` (a getxattr or listxattr, which tells the size it needs when given
/// none) gives, grown while the attribute grows between the two calls; nothing, with errno set,
/// where it fails.
template <typename Get>
std::optional<std::string> readAttribute(Get get) {
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        // Asked with no room, the call only tells the size again.
        if (size == 0)
            return std::string();
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = get(value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
}

/// The rules of /etc/xattr.conf (what copying tools leave behind: a name pattern, then
/// "permissions" for attributes that carry permissions, set apart, or "skip"), as the patterns
/// of the attributes not to copy. Where the file cannot be read, Debian's own list.
std::vector<std::string> attributesNotCopied() {
    std::string rules;
    if (std::ifstream conf("/etc/xattr.conf"); conf) {
        std::ostringstream text;
        text << conf.rdbuf();
        rules = text.str();
    } else {
        rules = "system.nfs4_acl permissions\nsystem.nfs4acl permissions\n"
                "system.posix_acl_access permissions\nsystem.posix_acl_default permissions\n"
                "trusted.SGI_* skip\nxfsroot.* skip\nuser.Beagle.* skip\nsecurity.evm skip\n"
                "afs.* skip\n";
    }
    std::vector<std::string> patterns;
    std::istringstream lines(rules);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string pattern, action;
        if (words >> pattern >> action && (action == "permissions" || action == "skip"))
            patterns.push_back(pattern);
    }
    return patterns;
}

/// True where the extended attribute `name` goes with a file's contents: not an ACL (set
/// apart, whatever the rules say) nor an attribute the rules keep to their file.
bool copiedAttribute(const char* name) {
    static const std::vector<std::string> notCopied = attributesNotCopied();
    if (std::string_view(name).starts_with("system.posix_acl_"))
        return false;
    return std::none_of(notCopied.begin(), notCopied.end(), [name](const std::string& pattern) {
        return ::fnmatch(pattern.c_str(), name, 0) == 0;
    });
}

/// Copies every extended attribute of `source` that goes with its contents (see
/// copiedAttribute) onto the file open as `fd`. Empty, or the first failure.
std::string copyAttributes(const std::string& source, int fd) {
    const std::optional<std::string> names = readAttribute(
        [&](char* buffer, std::size_t size) { return ::llistxattr(source.c_str(), buffer, size); });
    if (!names)
        return errno == ENOTSUP || errno == ENOSYS ? std::string() : systemError(errno);
    std::string failure;
    for (std::size_t at = 0; at < names->size();) {
        const char* name = names->data() + at;
        at += std::char_traits<char>::length(name) + 1;
        if (!copiedAttribute(name))
            continue;
        const std::optional<std::string> value = readAttribute([&](char* buffer, std::size_t size) {
            return ::lgetxattr(source.c_str(), name, buffer, size);
        });
        if (!value || ::fsetxattr(fd, name, value->data(), value->size(), 0) != 0) {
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

std::optional<Access> accessOfAcl(std::string_view attribute, mode_t special) {
    if (attribute.size() < 4 || (attribute.size() - 4) % 8 != 0 ||
        littleEndian(attribute, 0, 4) != kAclVersion)
        return std::nullopt;
    Access access;
    access.special = special & 07000;
    for (std::size_t at = 4; at < attribute.size(); at += 8) {
        const std::uint32_t tag = littleEndian(attribute, at, 2);
        const mode_t bits = littleEndian(attribute, at + 2, 2) & 7;
        const std::uint32_t id = littleEndian(attribute, at + 4, 4);
        switch (tag) {
        case kAclOwner:
            access.owner = bits;
            break;
        case kAclUser:
            access.users.emplace_back(id, bits);
            break;
        case kAclGroupOwner:
            access.group = bits;
            break;
        case kAclGroup:
            access.groups.emplace_back(id, bits);
            break;
        case kAclMask:
            access.mask = bits;
            break;
        case kAclOther:
            access.other = bits;
            break;
        default:
            return std::nullopt;
        }
    }
    return access;
}

std::string aclOf(const Access& access) {
    std::string bytes;
    appendLittleEndian(bytes, kAclVersion, 4);
    const auto add = [&bytes](std::uint16_t tag, std::uint32_t id, mode_t bits) {
        appendLittleEndian(bytes, tag, 2);
        appendLittleEndian(bytes, bits & 7, 2);
        appendLittleEndian(bytes, id, 4);
    };
    // The system takes the entries only in its own order: owner, named users by id, owning
    // group, named groups by id, mask, others.
    auto users = access.users;
    auto groups = access.groups;
    std::sort(users.begin(), users.end());
    std::sort(groups.begin(), groups.end());
    add(kAclOwner, kAclNoId, access.owner);
    for (const auto& [user, bits] : users)
        add(kAclUser, user, bits);
    add(kAclGroupOwner, kAclNoId, access.group);
    for (const auto& [group, bits] : groups)
        add(kAclGroup, group, bits);
    if (access.mask)
        add(kAclMask, kAclNoId, *access.mask);
    add(kAclOther, kAclNoId, access.other);
    return bytes;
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

    // A file system that holds ACLs answers for a file without one (its mode says it all) that
    // it has no such attribute.
    Access before = accessOfMode(old.st_mode);
    bool acls = false;
    if (const std::optional<std::string> acl = readAttribute([&](char* buffer, std::size_t size) {
            return ::getxattr(destination.c_str(), kAccessAcl, buffer, size);
        })) {
        const std::optional<Access> access = accessOfAcl(*acl, old.st_mode);
        if (!access)
            return "cannot read the ACL of " + destination + ": " + systemError(EINVAL);
        before = *access;
        acls = true;
    } else if (errno == ENODATA) {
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
        const std::string acl = aclOf(wanted);
        if (::fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0) != 0)
            aclFailure = errno;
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
        // Bytes that are no ACL count as one that grants more than the mode.
        if (const std::optional<std::string> now =
                readAttribute([fd](char* buffer, std::size_t size) {
                    return ::fgetxattr(fd, kAccessAcl, buffer, size);
                })) {
            const std::optional<Access> access = accessOfAcl(*now, 0);
            if (!access || access->mask || !access->users.empty() || !access->groups.empty())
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
