// The stand-ins of permission_calls.h: fchown, fchmod, chmod, fsetxattr and setxattr.
#include "tests/platform/permission_calls.h"

#include <acl/libacl.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace permissioncalls {
namespace {

std::atomic<bool> g_watching{false};
// The errno a refused mode change fails with; 0 lets every mode change through.
std::atomic<int> g_modeRefusal{0};
std::atomic<bool> g_aclRefusal{false};
// Guards g_moments, which any thread making one of these calls may append to.
std::mutex g_lock;
std::vector<Moment> g_moments;

bool hidden(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return (slash ? slash + 1 : path)[0] == '.';
}

/// The path a descriptor is open on, or "" where the system does not say.
std::string pathOf(int fd) {
    // The link name fits any descriptor number; readlink does not end the text, so one byte is
    // kept spare and the string is built from the count it returns.
    char link[64], path[4096] = "";
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t got = ::readlink(link, path, sizeof path - 1);
    return got > 0 ? std::string(path, static_cast<std::size_t>(got)) : std::string();
}

// Takes the ACL and frees it; where the file gives none, one is built from the mode, so a file
// with only its mode still yields text such as "u::rw-,g::r--,o::---".
void noteMoment(const struct stat& info, acl_t acl, bool byName) {
    Moment moment{info.st_uid, info.st_gid, {}, byName};
    if (!acl)
        acl = ::acl_from_mode(info.st_mode);
    if (char* text = acl ? ::acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS)
                         : nullptr) {
        moment.acl = text;
        ::acl_free(text);
    }
    ::acl_free(acl);
    // The lock is held only for the append, not for the stat and ACL calls before it.
    const std::lock_guard<std::mutex> lock(g_lock);
    g_moments.push_back(moment);
}

void noteFile(const char* path) {
    struct stat info {};
    // Whether watching is on is checked first, so no stat runs while nothing is noted.
    if (!g_watching.load() || !hidden(path) || ::stat(path, &info) != 0)
        return;
    noteMoment(info, ::acl_get_file(path, ACL_TYPE_ACCESS), true);
}

void noteDescriptor(int fd) {
    if (!g_watching.load())
        return;
    struct stat info {};
    // The descriptor's path is looked up only while watching, since it takes a readlink.
    if (!hidden(pathOf(fd).c_str()) || ::fstat(fd, &info) != 0)
        return;
    noteMoment(info, ::acl_get_fd(fd), false);
}

/// True, with errno set, where changing the mode (`attribute` null) or the ACL of `path` is
/// to fail as on a file system without them.
bool refused(const char* path, const char* attribute = nullptr) {
    // With an attribute, only names starting with "system.posix_acl_" (17 characters) are refused,
    // and only while ACL refusal is on; any other attribute passes. Without one, only a nonzero
    // mode error refuses.
    if (attribute ? !g_aclRefusal.load() || std::strncmp(attribute, "system.posix_acl_", 17) != 0
                  : g_modeRefusal.load() == 0)
        return false;
    if (!hidden(path))
        return false;
    errno = attribute ? EOPNOTSUPP : g_modeRefusal.load();
    return true;
}

/// True while some call on a descriptor may be refused, so that its path is worth looking up.
bool refusing() {
    return g_modeRefusal.load() != 0 || g_aclRefusal.load();
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
const auto realFchown = real<int (*)(int, uid_t, gid_t)>("fchown");
const auto realFchmod = real<int (*)(int, mode_t)>("fchmod");
const auto realChmod = real<int (*)(const char*, mode_t)>("chmod");
const auto realFsetxattr = real<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
const auto realSetxattr =
    real<int (*)(const char*, const char*, const void*, size_t, int)>("setxattr");

/// Calls `call` and notes the file as it stands after it, keeping the call's errno.
template <typename Call, typename Note>
int noted(Call call, Note note) {
    // The errno is taken right after the call, since the stat and ACL calls in `note` may change
    // it.
    const int result = call();
    const int code = errno;
    note();
    errno = code;
    return result;
}

} // namespace

void startWatching() {
    const std::lock_guard<std::mutex> lock(g_lock);
    g_moments.clear();
    g_watching.store(true);
}

// Noting stops before the lock is taken; the vector is moved out, and startWatching clears it
// before it is used again.
std::vector<Moment> stopWatching() {
    g_watching.store(false);
    const std::lock_guard<std::mutex> lock(g_lock);
    return std::move(g_moments);
}

void refusePermissions(int modeError, bool acls) {
    g_modeRefusal.store(modeError);
    g_aclRefusal.store(acls);
}

} // namespace permissioncalls

using namespace permissioncalls;

extern "C" {

// An owner change is never refused, only noted.
int fchown(int fd, uid_t owner, gid_t group) {
    return noted([&] { return realFchown(fd, owner, group); }, [&] { noteDescriptor(fd); });
}

int fchmod(int fd, mode_t mode) {
    // The refusal check comes before the real call, so a refused change leaves the file as it was
    // and is not noted.
    if (refusing() && refused(pathOf(fd).c_str()))
        return -1;
    return noted([&] { return realFchmod(fd, mode); }, [&] { noteDescriptor(fd); });
}

// A path call needs no readlink, so it asks refused directly.
int chmod(const char* path, mode_t mode) {
    if (refused(path))
        return -1;
    return noted([&] { return realChmod(path, mode); }, [&] { noteFile(path); });
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    if (refusing() && refused(pathOf(fd).c_str(), name))
        return -1;
    return noted([&] { return realFsetxattr(fd, name, value, size, flags); },
                 [&] { noteDescriptor(fd); });
}

int setxattr(const char* path, const char* name, const void* value, size_t size, int flags) {
    if (refused(path, name))
        return -1;
    return noted([&] { return realSetxattr(path, name, value, size, flags); },
                 [&] { noteFile(path); });
}

} // extern "C"
