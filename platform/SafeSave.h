// Replacing a file's contents so that a failed save never leaves half a file, while links,
// devices and pipes stay what they are.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

/// The file a path finally names: symbolic links followed one by one (relative ones against
/// their own folder), as far as they go; the path itself when it is no link. A chain longer
/// than the system's limit gives an empty path.
std::filesystem::path finalTarget(const std::filesystem::path& path);

/// Replaces the contents of `target` with `bytes` the safe way: links resolved to the final
/// target; a regular file (or none) written beside it and renamed over it, keeping mode and owner;
/// a target that exists and is not a regular file (FIFO, device) written in place; a directory
/// refused. Returns an empty string on success, else the reason (system error text).
std::string saveFileContents(const std::filesystem::path& target, std::string_view bytes);

/// Streaming form: open() picks the same destination; write through file(); commit() completes
/// (rename, or close for in-place); destruction without commit() removes the temporary file.
class SafeSaveFile {
public:
    SafeSaveFile() = default;
    /// Closes an open file; a temporary file that was not committed is removed.
    ~SafeSaveFile();
    SafeSaveFile(const SafeSaveFile&) = delete;
    SafeSaveFile& operator=(const SafeSaveFile&) = delete;

    /// Opens the destination for `target`; false with the reason in *error (when given).
    bool open(const std::filesystem::path& target, std::string* error);
    /// The stream to write to; null before a successful open() and after commit().
    std::FILE* file() { return m_file; }
    /// Checks every write and the close, then renames the temporary file over the target;
    /// false with the reason in *error (when given), and the target is left as it was.
    /// With `replaced` given, a regular file that was replaced is not deleted but swapped in
    /// the same step to the temporary file's name, given back there (empty when nothing was
    /// kept: no old file, or a system that cannot swap); the caller then owns that file.
    bool commit(std::string* error, std::filesystem::path* replaced = nullptr);
    /// Closes and forgets what was written (the temporary file is removed); the target is
    /// unchanged unless it is written in place.
    void abandon();
    /// Where the bytes finally land (the link's target for a link).
    const std::filesystem::path& destination() const { return m_destination; }

private:
    std::FILE* m_file = nullptr;
    std::filesystem::path m_destination;
    std::filesystem::path m_temporary; // empty when writing in place
};

} // namespace platform
