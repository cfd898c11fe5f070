// What the pieces of a folder replacement share: how they open their folders and the small files
// in them (marks, the record), and how they say why something failed.
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace platform {

/// How the folders of a replacement are opened wherever they are read or locked: never through
/// a link, and kept from the programs we start.
inline constexpr int kFolderOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/// How the folder above the folders of a replacement is opened (it may be a link, as a
/// program folder may be): close-on-exec, to be read, locked or named from.
inline constexpr int kParentOpen = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

/// Sets *why (when given) to `text`.
inline void tell(std::string* why, std::string text) {
    if (why)
        *why = std::move(text);
}

/// The folder above `folder`, where its hidden folders lie ("." for a bare name).
inline std::filesystem::path parentOf(const std::filesystem::path& folder) {
    return folder.has_parent_path() ? folder.parent_path() : std::filesystem::path(".");
}

/// Opens `name` in the folder open as `folder` when it is a regular file. What lies there is
/// looked at before it is opened, so a pipe or a device is never opened at all; the open adds
/// to `flags` that no link is followed, nothing blocks should the name change meanwhile and the
/// descriptor is kept from the programs we start, and what it opened is looked at again. With
/// O_CREAT in `flags` a name under which nothing lies is made exclusively (mode 0600) and
/// *made (when given) says so. Returns the descriptor, still non-blocking, with what it is in
/// *opened (when given); or -1 with errno: ENOENT when nothing lies there (and none was to be
/// made), EEXIST when what lies there is not a regular file or came meanwhile.
int openRegularFileAt(int folder, const char* name, int flags, struct stat* opened = nullptr,
                      bool* made = nullptr);

/// The size and the check sum (sumOfBytes) of the bytes of the regular file `name` in the folder
/// open as `folder`, read whole (opened as openRegularFileAt opens it); nullopt when it is no
/// regular file, cannot be read, or holds more than `most` bytes (the sum is not taken then).
std::optional<std::pair<std::uint64_t, std::uint64_t>> fileSum(int folder, const char* name,
                                                               std::uint64_t most = UINT64_MAX);

} // namespace platform
