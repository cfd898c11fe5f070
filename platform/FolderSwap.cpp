// A fresh folder beside another, and swapping it into that one's place: renameat2 with
// RENAME_EXCHANGE, or two renames where the file system cannot swap names.
#include "platform/FolderSwap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

void tell(std::string* why, std::string text) {
    if (why)
        *why = std::move(text);
}

// The answers of a file system that cannot swap two names, rather than of a swap that failed
// for another reason.
bool cannotSwap(int code) {
    return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == ENOTSUP;
}

} // namespace

fs::path makeFolderBeside(const fs::path& folder, std::string* why) {
    const auto parent = folder.has_parent_path() ? folder.parent_path() : fs::path(".");
    std::string leaf = ".";
    leaf += folder.filename().string();
    leaf += ".XXXXXX";
    std::string name = (parent / leaf).string();
    if (::mkdtemp(name.data()) == nullptr) {
        tell(why, std::strerror(errno));
        return {};
    }
    // mkdtemp makes the folder for its owner alone; the folder it is to replace says what the
    // others may do. A file system without permission bits refuses, and keeps its own.
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        ::chmod(name.c_str(), info.st_mode & 07777);
    return name;
}

fs::path swapFolderIn(const fs::path& folder, const fs::path& fresh, std::string* why) {
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0)
        return fresh;
    if (!cannotSwap(errno)) {
        tell(why, std::strerror(errno));
        return {};
    }
    // An empty folder of a unique name, which a rename of a folder may replace: the old folder
    // takes its name, and `folder` is free for the fresh one.
    const auto aside = makeFolderBeside(folder, why);
    if (aside.empty())
        return {};
    if (::rename(folder.c_str(), aside.c_str()) != 0) {
        tell(why, std::strerror(errno));
        ::rmdir(aside.c_str());
        return {};
    }
    if (::rename(fresh.c_str(), folder.c_str()) == 0)
        return aside;
    std::string reason = std::strerror(errno);
    if (::rename(aside.c_str(), folder.c_str()) != 0)
        reason += "; it could not be put back (" + std::string(std::strerror(errno)) +
                  ") and is now " + aside.string();
    tell(why, std::move(reason));
    return {};
}

} // namespace platform
