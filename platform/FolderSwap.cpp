// A fresh folder beside another, and swapping it into that one's place: renameat2 with
// RENAME_EXCHANGE, or entry by entry where the file system cannot swap names.
#include "platform/FolderSwap.h"

#include "platform/SafeSave.h"
#include "platform/save/Placement.h"
#include "platform/save/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

void tell(std::string* why, std::string text) {
    if (why)
        *why = std::move(text);
}

// The names in `folder` (not below it); with `filesOnly`, those of entries that are no folder (a
// link to one is a file here). False, with the reason, when the folder cannot be read.
bool namesIn(const fs::path& folder, bool filesOnly, std::vector<fs::path>& names,
             std::string* why) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto type = it->symlink_status(ec).type();
        if (!ec && !(filesOnly && type == fs::file_type::directory))
            names.push_back(it->path().filename());
    }
    if (ec)
        tell(why, ec.message());
    return !ec;
}

// Renames `name` in `from` to the same name in `to`; false with the error in `error`.
bool moveEntry(const fs::path& name, const fs::path& from, const fs::path& to, int& error) {
    if (::rename((from / name).c_str(), (to / name).c_str()) == 0)
        return true;
    error = errno;
    return false;
}

// Moves the entries named, in order, up to the first that cannot move (its error in `error`);
// the number moved.
std::size_t moveEntries(const std::vector<fs::path>& names, const fs::path& from,
                        const fs::path& to, int& error) {
    std::size_t moved = 0;
    while (moved < names.size() && moveEntry(names[moved], from, to, error))
        ++moved;
    return moved;
}

} // namespace

fs::path makeFolderBeside(const fs::path& folder, std::string* why) {
    std::string name = hiddenNamePattern(folder);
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
    if (!save::cannotSwap(errno)) {
        tell(why, std::strerror(errno));
        return {};
    }
    // The two folders keep their names: some of these file systems (FAT through FUSE) lose a
    // folder's contents when they rename it.
    const auto aside = makeFolderBeside(folder, why);
    if (aside.empty())
        return {};
    std::vector<fs::path> oldNames, newNames;
    if (!namesIn(folder, true, oldNames, why) || !namesIn(fresh, false, newNames, why)) {
        ::rmdir(aside.c_str());
        return {};
    }
    // The moves, and the moves back after a failure, run under the saves' hold: a signal that
    // ends the program waits until the folder holds all the old files or all the new ones.
    save::PlacementHold hold;
    int error = 0;
    const auto movedAside = moveEntries(oldNames, folder, aside, error);
    const auto movedIn =
        movedAside == oldNames.size() ? moveEntries(newNames, fresh, folder, error) : 0;
    if (movedIn == newNames.size() && movedAside == oldNames.size()) {
        ::rmdir(fresh.c_str());
        return aside;
    }
    // Everything goes back, the new entries first so that the old ones find their names free.
    std::string reason = std::strerror(error);
    int backError = 0;
    bool allBack = true;
    for (std::size_t i = 0; i < movedIn; ++i)
        allBack = moveEntry(newNames[i], folder, fresh, backError) && allBack;
    for (std::size_t i = 0; i < movedAside; ++i)
        allBack = moveEntry(oldNames[i], aside, folder, backError) && allBack;
    if (allBack)
        ::rmdir(aside.c_str());
    else
        reason += "; not every file could be moved back (" + std::string(std::strerror(backError)) +
                  "): the old ones left are in " + aside.string();
    tell(why, std::move(reason));
    return {};
}

} // namespace platform
