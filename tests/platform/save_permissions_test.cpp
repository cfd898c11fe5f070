// The permissions a saved file takes over from the file it replaces: worked out from the old
// file's ACL, owner, group and the saver, given to the new file without a moment of wider
// access, and on file systems that hold no modes or ACLs.
#include "platform/SafeSave.h"
#include "platform/save/Permissions.h"
#include "tests/common/test_support.h"
#include "tests/platform/permission_calls.h"

#include <acl/libacl.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <map>
#include <sstream>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using platform::saveFileContents;
using platform::save::Access;
using platform::save::Replacement;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

/// The bits of "rwx", "r-x", ...
mode_t bitsOf(const std::string& text) {
    return (text[0] == 'r' ? 4 : 0) | (text[1] == 'w' ? 2 : 0) | (text[2] == 'x' ? 1 : 0);
}

std::string textOfBits(mode_t bits) {
    return {bits & 4 ? 'r' : '-', bits & 2 ? 'w' : '-', bits & 1 ? 'x' : '-'};
}

/// The Access that an ACL in short text with numeric ids ("u::rw-,u:3000:rwx,g::r--,m::rw-,
/// o::---") gives, with the `special` bits.
Access accessOfText(const std::string& text, mode_t special) {
    Access access;
    access.special = special;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(',', at), text.size());
        const std::string entry = text.substr(at, end - at);
        at = end + 1;
        const std::size_t colon = entry.find(':', 2);
        const std::string id = entry.substr(2, colon - 2);
        const mode_t bits = bitsOf(entry.substr(colon + 1));
        if (entry[0] == 'u' && id.empty())
            access.owner = bits;
        else if (entry[0] == 'u')
            access.users.emplace_back(std::stoul(id), bits);
        else if (entry[0] == 'g' && id.empty())
            access.group = bits;
        else if (entry[0] == 'g')
            access.groups.emplace_back(std::stoul(id), bits);
        else if (entry[0] == 'm')
            access.mask = bits;
        else
            access.other = bits;
    }
    return access;
}

/// An Access as short text with numeric ids, in the order getfacl prints.
std::string textOf(const Access& access) {
    std::string text = "u::" + textOfBits(access.owner);
    auto users = access.users;
    auto groups = access.groups;
    std::sort(users.begin(), users.end());
    std::sort(groups.begin(), groups.end());
    for (const auto& [user, bits] : users)
        text += ",u:" + std::to_string(user) + ":" + textOfBits(bits);
    text += ",g::" + textOfBits(access.group);
    for (const auto& [group, bits] : groups)
        text += ",g:" + std::to_string(group) + ":" + textOfBits(bits);
    if (access.mask)
        text += ",m::" + textOfBits(*access.mask);
    return text + ",o::" + textOfBits(access.other);
}

std::string textOf(acl_t acl) {
    char* text =
        acl ? ::acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS) : nullptr;
    std::string result = text ? text : "";
    ::acl_free(text);
    ::acl_free(acl);
    return result;
}

/// The access ACL of a file as short text with numeric ids, its mode's where it has none.
std::string aclTextOf(const fs::path& path) {
    acl_t acl = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (!acl) {
        struct stat info {};
        acl = ::stat(path.c_str(), &info) == 0 ? ::acl_from_mode(info.st_mode) : nullptr;
    }
    return textOf(acl);
}

bool setAcl(const fs::path& path, const char* text) {
    acl_t acl = ::acl_from_text(text);
    const bool set = acl && ::acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl) == 0;
    ::acl_free(acl);
    return set;
}

struct stat statusOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

/// In a child process: acts as `user` with group `group` and the supplementary `groups`.
void become(uid_t user, gid_t group, const std::vector<gid_t>& groups) {
    if (user == 0)
        return;
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(group) != 0 ||
        ::setuid(user) != 0)
        std::_Exit(9);
}

constexpr uid_t kNobody = 65534;
constexpr uid_t kOwner = 1234;
constexpr gid_t kTeam = 4321;

} // namespace

// What each user may do with the new file, from the old file's entries, owner (1000) and group
// (100), and who saves it.
TEST(SavePermissions, NobodyGainsAndTheSaverAndTheOldOwnerAndGroupKeepTheirAccess) {
    const gid_t ownersGroups[] = {100}, othersGroups[] = {2000}, inNamedGroup[] = {2000, 500},
                inOldGroup[] = {2000, 100}, outsideOldGroup[] = {1000}, root[] = {0};
    // Old owner, old group; new owner, new group; the saver's groups; superuser.
    const Replacement owner{1000, 100, 1000, 100, ownersGroups, false};
    const Replacement other{1000, 100, 2000, 2000, othersGroups, false};
    const Replacement namedGroupMember{1000, 100, 2000, 2000, inNamedGroup, false};
    const Replacement groupMember{1000, 100, 2000, 100, inOldGroup, false};
    const Replacement groupMemberElsewhere{1000, 100, 2000, 2000, inOldGroup, false};
    const Replacement ownerOutsideGroup{1000, 100, 1000, 1000, outsideOldGroup, false};
    const Replacement superuser{1000, 100, 1000, 100, root, true};
    const Replacement superuserRefused{1000, 100, 0, 0, root, true};
    const struct {
        const char* name;
        const char* old;
        mode_t special;
        const Replacement& change;
        bool namedEntries;
        const char* want;
        mode_t wantMode;
    } cases[] = {
        {"owner and group kept: the ACL as it was", "u::rw-,u:3000:rwx,g::r--,m::rw-,o::---", 0,
         owner, true, "u::rw-,u:3000:rwx,g::r--,m::rw-,o::---", 0660},
        {"a user the ACL names saves", "u::rw-,u:2000:rw-,g::r--,m::rw-,o::---", 0, other, true,
         "u::rw-,u:1000:rw-,g::---,g:100:r--,m::rw-,o::---", 0660},
        {"a member of a group the ACL names saves", "u::rw-,g::r--,g:500:rw-,m::rw-,o::---", 0,
         namedGroupMember, true, "u::rw-,u:1000:rw-,g::---,g:100:r--,g:500:rw-,m::rw-,o::---",
         0660},
        {"the old mask holds in every named entry; the old owner's own named entry is made anew",
         "u::r--,u:1000:rwx,u:2000:rw-,u:3000:rwx,g::r--,g:100:-w-,m::rw-,o::---", 0, other, true,
         "u::rw-,u:1000:r--,u:3000:rw-,g::---,g:100:rw-,m::rw-,o::---", 0660},
        {"a group member whom the owner granted less keeps write", "u::r--,g::rw-,o::---", 0,
         groupMember, true, "u::rw-,u:1000:r--,g::rw-,m::rw-,o::---", 0660},
        {"the same without ACLs: the group narrowed to the old owner's", "u::r--,g::rw-,o::---", 0,
         groupMember, false, "u::rw-,g::r--,o::---", 0640},
        {"another user's file that others may write", "u::rw-,g::r--,o::rw-", 0, other, true,
         "u::rw-,u:1000:rw-,g::r--,g:100:r--,m::rw-,o::rw-", 0666},
        {"the same without ACLs: old owner and old group fall among the others",
         "u::rw-,g::r--,o::rw-", 0, other, false, "u::rw-,g::r--,o::r--", 0644},
        {"without ACLs a new group whose members were among the others gains nothing",
         "u::rw-,g::rw-,o::r--", 0, groupMemberElsewhere, false, "u::rw-,g::r--,o::r--", 0644},
        {"a file everyone may write needs no named entries", "u::rw-,g::rw-,o::rw-", 0, other, true,
         "u::rw-,g::rw-,o::rw-", 0666},
        {"the owner saves but cannot keep the group", "u::rw-,g::rw-,o::r--", 0, ownerOutsideGroup,
         true, "u::rw-,g::r--,g:100:rw-,m::rw-,o::r--", 0664},
        {"the same without ACLs: the others narrowed to the old group's", "u::rw-,g::r--,o::rw-", 0,
         ownerOutsideGroup, false, "u::rw-,g::r--,o::r--", 0644},
        {"the superuser keeps the set-user-ID and set-group-ID bits", "u::rwx,g::r-x,o::r-x", 06000,
         superuser, true, "u::rwx,g::r-x,o::r-x", 06755},
        {"anyone else drops them, the owner too, and keeps the sticky bit", "u::rwx,g::r-x,o::r-x",
         07000, owner, true, "u::rwx,g::r-x,o::r-x", 01755},
        {"the superuser who cannot keep the owner drops them", "u::rwx,g::rwx,o::r-x", 06000,
         superuserRefused, true, "u::r-x,u:1000:rwx,g::r-x,g:100:rwx,m::rwx,o::r-x", 0575},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Replacement change = c.change;
        change.namedEntries = c.namedEntries;
        const Access made = platform::save::finalAccess(accessOfText(c.old, c.special), change);
        EXPECT_EQ(textOf(made), c.want);
        EXPECT_EQ(platform::save::modeOf(made), c.wantMode)
            << std::oct << platform::save::modeOf(made);
    }
}

// The ACL as the system keeps it, in its extended attribute: what libacl sets is read back,
// and what is written libacl reads back (a minimal ACL as the file's mode).
TEST(SavePermissions, ReadsAndWritesTheAclAsTheSystemKeepsIt) {
    TempDir dir;
    const fs::path file = dir / "acl.png";
    writeFile(file, "acl");
    const char* const texts[] = {
        "u::rw-,u:0:r--,u:65534:rwx,g::r--,g:100:-w-,g:4321:--x,m::rwx,o::r--",
        "u::---,g::---,g:7:rw-,m::r--,o::rwx",
        "u::rwx,u:1000:---,g::r-x,m::r-x,o::---",
        "u::rw-,g::r--,o::---",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        if (!setAcl(file, text))
            GTEST_SKIP() << "no ACLs on this file system";
        char value[256];
        const ssize_t size =
            ::getxattr(file.c_str(), "system.posix_acl_access", value, sizeof value);
        if (size >= 0) {
            const auto access = platform::save::accessOfAcl(std::string_view(value, size), 0);
            ASSERT_TRUE(access);
            EXPECT_EQ(textOf(*access), text);
        }
        ASSERT_EQ(::chmod(file.c_str(), 0), 0);
        ::removexattr(file.c_str(), "system.posix_acl_access");
        // Named entries given in any order come out in the system's.
        Access access = accessOfText(text, 0);
        std::reverse(access.users.begin(), access.users.end());
        std::reverse(access.groups.begin(), access.groups.end());
        const std::string acl = platform::save::aclOf(access);
        EXPECT_EQ(::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
            << std::strerror(errno);
        EXPECT_EQ(aclTextOf(file), text);
    }

    const struct {
        const char* name;
        std::string bytes;
    } bad[] = {
        {"empty", ""},
        {"version 1", std::string("\1\0\0\0\1\0\6\0\xff\xff\xff\xff", 12)},
        {"a short entry", std::string("\2\0\0\0\1\0\6\0\xff\xff\xff", 11)},
        {"an unknown tag", std::string("\2\0\0\0\x40\0\6\0\xff\xff\xff\xff", 12)},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(platform::save::accessOfAcl(c.bytes, 0));
    }
}

// The new file takes the old one's extended attributes, of any size and empty ones too, the
// trusted ones where the superuser saves; not those that the system's list (/etc/xattr.conf)
// keeps to their file.
TEST(SavePermissions, CarriesOverTheAttributesThatGoWithTheContents) {
    TempDir dir;
    const fs::path file = dir / "tagged.png";
    writeFile(file, "old");
    const std::string large(2000, 'v'); // more than one block of ext4 would refuse
    if (::setxattr(file.c_str(), "user.origin", "by hand", 7, 0) != 0)
        GTEST_SKIP() << "no user attributes on this file system";
    ASSERT_EQ(::setxattr(file.c_str(), "user.large", large.data(), large.size(), 0), 0);
    ASSERT_EQ(::setxattr(file.c_str(), "user.empty", "", 0, 0), 0);
    ASSERT_EQ(::setxattr(file.c_str(), "user.Beagle.index", "stale", 5, 0), 0);
    const bool trusted =
        ::geteuid() == 0 && ::setxattr(file.c_str(), "trusted.note", "root's", 6, 0) == 0;
    std::ifstream conf("/etc/xattr.conf");
    std::ostringstream rules;
    rules << conf.rdbuf();
    const bool beagleKept = conf && rules.str().find("user.Beagle.*") == std::string::npos;

    ASSERT_EQ(saveFileContents(file, "new"), "");
    EXPECT_EQ(readFile(file), "new");
    const auto valueOf = [&](const char* name) {
        std::string value(8192, '\0');
        const ssize_t size = ::getxattr(file.c_str(), name, value.data(), value.size());
        return size < 0 ? "none" : value.substr(0, size);
    };
    EXPECT_EQ(valueOf("user.origin"), "by hand");
    EXPECT_EQ(valueOf("user.large"), large);
    EXPECT_EQ(valueOf("user.empty"), "");
    EXPECT_EQ(valueOf("user.Beagle.index"), beagleKept ? "stale" : "none");
    if (trusted) {
        EXPECT_EQ(valueOf("trusted.note"), "root's");
    }
}

// A file that had no ACL keeps none where the folder's default ACL gave the new file one:
// only the mode stands, as before.
TEST(SavePermissions, TheFoldersDefaultAclDoesNotStayOnTheNewFile) {
    TempDir dir;
    const fs::path file = dir / "plain.png";
    writeFile(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    acl_t defaults = ::acl_from_text("u::rwx,u:65534:rwx,g::rwx,m::rwx,o::rwx");
    ASSERT_TRUE(defaults);
    const bool set = ::acl_set_file(dir.path().c_str(), ACL_TYPE_DEFAULT, defaults) == 0;
    ::acl_free(defaults);
    if (!set)
        GTEST_SKIP() << "no default ACLs on this file system";

    ASSERT_EQ(saveFileContents(file, "new"), "");
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(aclTextOf(file), "u::rw-,g::r--,o::---");
    EXPECT_EQ(::acl_extended_file(file.c_str()), 0);
}

// Users whom the old file lets write it (through a named entry, a named group or its group)
// save it as themselves, twice: the new file is theirs, keeps their access and the old
// owner's and old group's, and grants nobody more than before.
TEST(SavePermissions, UsersTheFileLetsWriteSaveItAgainAndAgain) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    // The old owner is 1234; the saver, as any but the superuser, is in group 65534 and maybe
    // in group 4321 as well.
    const struct {
        const char* name;
        mode_t mode;
        const char* acl; // set over the mode where given
        gid_t group;
        uid_t saver;
        bool inTeam;
        const char* want;
        uid_t wantOwner;
        gid_t wantGroup;
        mode_t wantMode;
    } cases[] = {
        {"a named user", 0640, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::---", kOwner, kNobody, false,
         "u::rw-,u:1234:rw-,g::---,g:1234:r--,m::rw-,o::---", kNobody, kNobody, 0660},
        {"a named group", 0640, "u::rw-,g::r--,g:4321:rw-,m::rw-,o::---", kOwner, kNobody, true,
         "u::rw-,u:1234:rw-,g::---,g:1234:r--,g:4321:rw-,m::rw-,o::---", kNobody, kNobody, 0660},
        {"a member of the group the owner granted less", 0460, nullptr, kTeam, kNobody, true,
         "u::rw-,u:1234:r--,g::rw-,m::rw-,o::---", kNobody, kTeam, 0660},
        {"the superuser, who keeps the set-user-ID and set-group-ID bits", 06750, nullptr, kTeam, 0,
         false, "u::rwx,g::r-x,o::---", kOwner, kTeam, 06750},
        {"a member of the group, who drops them", 06770, nullptr, kTeam, kNobody, true,
         "u::rwx,u:1234:rwx,g::rwx,m::rwx,o::---", kNobody, kTeam, 0770},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "shared.png";
        writeFile(file, "old");
        ASSERT_EQ(::chown(file.c_str(), kOwner, c.group), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        if (c.acl && !setAcl(file, c.acl))
            GTEST_SKIP() << "no ACLs on this file system";
        const auto saveTwice = [&] {
            become(c.saver, kNobody, c.inTeam ? std::vector<gid_t>{kTeam} : std::vector<gid_t>{});
            std::fprintf(stderr, "[%s]", saveFileContents(file, "first").c_str());
            std::fprintf(stderr, "[%s]", saveFileContents(file, "second").c_str());
            std::_Exit(0);
        };
        EXPECT_EXIT(saveTwice(), testing::ExitedWithCode(0), "^\\[\\]\\[\\]$");
        EXPECT_EQ(readFile(file), "second");
        EXPECT_EQ(aclTextOf(file), c.want);
        const struct stat info = statusOf(file);
        EXPECT_EQ(info.st_uid, c.wantOwner);
        EXPECT_EQ(info.st_gid, c.wantGroup);
        EXPECT_EQ(info.st_mode & 07777, c.wantMode) << std::oct << (info.st_mode & 07777);
        fs::remove(file);
    }
}

namespace {

/// What each entry of a moment grants once the mask is applied, by whom it concerns: "user
/// N" (the owner or a named user), "group N" (the owning or a named group) or "others".
std::map<std::string, int> grants(const permissioncalls::Moment& moment) {
    std::map<std::string, std::string> entries;
    std::string mask = "rwx";
    std::size_t at = 0;
    while (at < moment.acl.size()) {
        const std::size_t end = std::min(moment.acl.find(',', at), moment.acl.size());
        const std::string entry = moment.acl.substr(at, end - at);
        at = end + 1;
        const std::size_t colon = entry.find(':', 2);
        const std::string who = entry.substr(0, colon), bits = entry.substr(colon + 1);
        if (who == "m:")
            mask = bits;
        else if (who == "u:")
            entries["user " + std::to_string(moment.owner)] = bits;
        else if (who == "g:")
            entries["group " + std::to_string(moment.group)] += bits;
        else if (who == "o:")
            entries["others"] = bits;
        else
            entries[(who[0] == 'u' ? "user " : "group ") + who.substr(2)] += bits;
    }
    std::map<std::string, int> result;
    for (const auto& [who, bits] : entries) {
        const bool masked = who != "others" && who != "user " + std::to_string(moment.owner);
        for (const char bit : bits) {
            const char* letter = std::strchr("rwx", bit);
            if (bit != '-' && letter && (!masked || mask.find(bit) != std::string::npos))
                result[who] |= 4 >> (letter - "rwx");
        }
    }
    return result;
}

/// The first moment at which someone could do more with the new file than it grants at the
/// end, described; empty when there is none.
std::string widerMoment(const std::vector<permissioncalls::Moment>& moments,
                        const permissioncalls::Moment& end) {
    const std::map<std::string, int> last = grants(end);
    for (const auto& moment : moments) {
        for (const auto& [who, bits] : grants(moment)) {
            const auto final = last.find(who);
            if (bits & ~(final == last.end() ? 0 : final->second))
                return moment.acl + " (owner " + std::to_string(moment.owner) + ", group " +
                       std::to_string(moment.group) + ") grants " + who +
                       " more than the end: " + end.acl;
        }
    }
    return {};
}

} // namespace

// From the moment it exists until it is complete, the new file grants nobody more than it
// does at the end: its owner is changed while it grants nothing, and its ACL and mode are set
// in one step.
TEST(SavePermissions, TheNewFileIsNeverWiderThanAtTheEnd) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const struct {
        const char* name;
        mode_t mode;
        const char* acl;
        uid_t saver;
    } cases[] = {
        {"the superuser saves a file its owner may only read", 0440, nullptr, 0},
        {"another user saves a file that others may write", 0646, nullptr, kNobody},
        {"a user the ACL names saves", 0640, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::---", kNobody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "watched.oif";
        writeFile(file, "old");
        ASSERT_EQ(::chown(file.c_str(), kOwner, kOwner), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        if (c.acl && !setAcl(file, c.acl))
            GTEST_SKIP() << "no ACLs on this file system";
        ::setxattr(file.c_str(), "user.origin", "by hand", 7, 0);
        const auto saveWatched = [&] {
            become(c.saver, kNobody, {});
            permissioncalls::startWatching();
            const std::string error = saveFileContents(file, "new");
            const auto moments = permissioncalls::stopWatching();
            struct stat info {};
            ::stat(file.c_str(), &info);
            const permissioncalls::Moment end{info.st_uid, info.st_gid, aclTextOf(file)};
            // Every change reaches the new file through its descriptor: its hidden name could
            // meanwhile lead to another file.
            const auto byName = std::count_if(moments.begin(), moments.end(),
                                              [](const auto& moment) { return moment.byName; });
            std::fprintf(stderr, "[%s][%zu moments][%s][%zd by name]", error.c_str(),
                         moments.size(), widerMoment(moments, end).c_str(), byName);
            std::_Exit(0);
        };
        EXPECT_EXIT(saveWatched(), testing::ExitedWithCode(0),
                    "^\\[\\]\\[[1-9][0-9]* moments\\]\\[\\]\\[0 by name\\]$");
        EXPECT_EQ(readFile(file), "new");
        fs::remove(file);
    }
}

// Where the file system holds no modes and no ACLs (as FAT through FUSE, whose chmod answers
// ENOSYS, EPERM or ENOTSUP), a file without an ACL is replaced all the same; one with an ACL,
// which the new file could not keep, is refused and stays.
TEST(SavePermissions, AFileSystemWithoutModesReplacesFilesWithoutAnAcl) {
    TempDir dir;
    const fs::path file = dir / "o.png";
    for (const int code : {ENOSYS, EPERM, EOPNOTSUPP}) {
        SCOPED_TRACE(std::strerror(code));
        writeFile(file, "old");
        ::chmod(file.c_str(), 0600);
        std::vector<std::string> warnings;
        platform::setSaveWarningHook([&](const std::string& w) { warnings.push_back(w); });
        permissioncalls::refusePermissions(code, true);
        const std::string error = saveFileContents(file, "new");
        permissioncalls::refusePermissions(0, false);
        platform::setSaveWarningHook({});
        EXPECT_EQ(error, "");
        EXPECT_EQ(readFile(file), "new");
        // The file system kept the mode the file was made with, which grants less.
        EXPECT_EQ(warnings,
                  std::vector<std::string>{"the new file " + file.string() +
                                           " has mode 0000, not 0600: " + std::strerror(code)});
        fs::remove(file);
    }

    writeFile(file, "old");
    ::chmod(file.c_str(), 0640);
    if (!setAcl(file, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::---"))
        GTEST_SKIP() << "no ACLs on this file system";
    permissioncalls::refusePermissions(ENOSYS, true);
    const std::string error = saveFileContents(file, "new");
    permissioncalls::refusePermissions(0, false);
    EXPECT_EQ(error, "cannot give the new file the ACL of " + file.string() + ": " +
                         std::strerror(EOPNOTSUPP));
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(testsupport::folderNames(dir.path()), std::vector<std::string>{"o.png"});
}

// Where the file system holds modes but no ACLs, another user's save narrows the mode instead
// of naming the old owner and group, and keeps the saver's write access.
TEST(SavePermissions, AFileSystemWithoutAclsNarrowsTheMode) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as other users";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const struct {
        const char* name;
        mode_t mode;
        gid_t group;
        bool inTeam;
        gid_t wantGroup;
        mode_t wantMode;
    } cases[] = {
        {"old owner and old group fall among the others", 0646, kOwner, false, kNobody, 0644},
        {"the group narrowed to what the old owner had", 0460, kTeam, true, kTeam, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "shared.oif";
        writeFile(file, "old");
        ASSERT_EQ(::chown(file.c_str(), kOwner, c.group), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        const auto saveTwice = [&] {
            become(kNobody, kNobody, c.inTeam ? std::vector<gid_t>{kTeam} : std::vector<gid_t>{});
            permissioncalls::refusePermissions(0, true);
            std::fprintf(stderr, "[%s]", saveFileContents(file, "first").c_str());
            std::fprintf(stderr, "[%s]", saveFileContents(file, "second").c_str());
            std::_Exit(0);
        };
        EXPECT_EXIT(saveTwice(), testing::ExitedWithCode(0), "^\\[\\]\\[\\]$");
        EXPECT_EQ(readFile(file), "second");
        const struct stat info = statusOf(file);
        EXPECT_EQ(info.st_uid, kNobody);
        EXPECT_EQ(info.st_gid, c.wantGroup);
        EXPECT_EQ(info.st_mode & 07777, c.wantMode) << std::oct << (info.st_mode & 07777);
        EXPECT_EQ(::acl_extended_file(file.c_str()), 0);
        fs::remove(file);
    }
}
