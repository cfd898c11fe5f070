// Writing the preview views' files (a header followed by the parts file's bytes) so that a camera
// change costs little, and telling a view which of those files this process wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace pitchwright::viewFiles {

/// What the system says of a file's contents: a write changes the modification or status
/// change time (or the size), a replaced file has another inode. Times in nanoseconds.
struct FileStamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified = 0, changed = 0;
    bool operator==(const FileStamp&) const = default;
};

/// The stamp of an open file; nullopt when it cannot be read.
std::optional<FileStamp> fileStamp(int fd);

/// What a view file was made of: its header's length and the stamp of the parts file its body
/// is a copy of.
struct ViewFileOrigin {
    std::size_t headerBytes = 0;
    FileStamp body;
    bool operator==(const ViewFileOrigin&) const = default;
};

/// Writes `target` as every byte of `headerFile` followed by every byte of `partsFile`. The file is
/// replaced in one step once complete, so it is never seen half written; a failure leaves it as it
/// was. The replaced file is kept (hidden, beside it) and overwritten by the next write, so a
/// camera change writes only the header when its length and the parts file stayed the same.
/// False when a file cannot be read or written.
bool writeViewFile(const std::filesystem::path& target, const std::filesystem::path& headerFile,
                   const std::filesystem::path& partsFile);

/// The origin of the open file `fd` when it is a view file this process wrote and nothing has
/// changed it since; nullopt otherwise (another writer, a change, an unknown file).
std::optional<ViewFileOrigin> viewFileOrigin(int fd);

/// Deletes the kept copies of the view files (done at exit as well).
void dropKeptFiles();

} // namespace pitchwright::viewFiles
