// What the save tests share: the ways of keeping old files, each forced in turn.
#pragma once

#include "platform/SafeSave.h"

#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace savetests {

/// In a child process: acts as user and group 65534 from here on.
inline void becomeNobody() {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        std::_Exit(9);
}

/// Sets or clears an inode flag (FS_APPEND_FL, FS_IMMUTABLE_FL); false where the file system
/// or the process cannot.
inline bool setInodeFlag(const std::filesystem::path& path, int flag, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | flag : flags & ~flag;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return done;
}

/// Sets start from a weaker way of keeping old files while alive, as on a file system that
/// refuses the stronger ones.
class FirstPlacement {
public:
    explicit FirstPlacement(platform::Placement first) { platform::setFirstPlacement(first); }
    ~FirstPlacement() { platform::setFirstPlacement(platform::Placement::Exchange); }
    FirstPlacement(const FirstPlacement&) = delete;
    FirstPlacement& operator=(const FirstPlacement&) = delete;
};

inline const struct {
    const char* name;
    platform::Placement first;
} kPlacements[] = {
    {"names swapped", platform::Placement::Exchange},
    {"no swap: old files linked aside", platform::Placement::LinkAside},
    {"no swap, no links: old files renamed aside", platform::Placement::RenameAside}};

} // namespace savetests
