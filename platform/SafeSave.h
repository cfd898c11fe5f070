// Replacing a file's contents so that a failed save never leaves half a file, while links,
// devices and pipes stay what they are.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

/// What a save does with a symbolic link at the target's path: write through it to the file it
/// finally names, or replace the link itself with the new file (as when unpacking into a folder,
/// where nothing may land outside it).
enum class LinkHandling { Follow, Replace };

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
    bool open(const std::filesystem::path& target, std::string* error,
              LinkHandling links = LinkHandling::Follow);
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
    friend class SafeSaveSet;
    /// Checks every write and closes the stream; 0 or the system error.
    int finish();
    /// Puts the closed temporary file in place. With `kept` given, an old entry that is a
    /// regular file (or, when links are replaced, a link) is swapped to the temporary name and
    /// given back there; empty when nothing was kept. 0 or the system error.
    int place(std::filesystem::path* kept);

    std::FILE* m_file = nullptr;
    std::filesystem::path m_destination;
    std::filesystem::path m_temporary; // empty when writing in place
    LinkHandling m_links = LinkHandling::Follow;
};

/// Several files replaced as one: each is written complete beside its target through its own
/// SafeSaveFile, and commit() puts either all of them in place or none. An old file is swapped
/// out, not deleted, so that a later failure can swap the earlier ones back; what was kept is
/// removed once every target holds its new bytes. A pipe or device among the targets is
/// written in place, as SafeSaveFile does, and cannot be taken back.
class SafeSaveSet {
public:
    SafeSaveSet() = default;
    /// Forgets whatever was not committed (the temporary files are removed).
    ~SafeSaveSet() = default;
    SafeSaveSet(const SafeSaveSet&) = delete;
    SafeSaveSet& operator=(const SafeSaveSet&) = delete;

    /// Opens the destination of one more target; the stream to write it through, or null with
    /// the reason in *error (when given). Two targets that name one file are refused.
    std::FILE* add(const std::filesystem::path& target, std::string* error,
                   LinkHandling links = LinkHandling::Follow);
    /// Checks every write and close, then puts every file in place. False with the reason in
    /// *error and the number of the target it concerns (0-based, in the order added) in
    /// *failed (each when given); every target is then as it was before.
    bool commit(std::string* error, std::size_t* failed = nullptr);
    /// Forgets everything written; no target changes (but those written in place).
    void abandon();

private:
    std::vector<std::unique_ptr<SafeSaveFile>> m_files;
};

/// One file of a set: its target and its complete contents.
struct FileContents {
    std::filesystem::path target;
    std::string_view bytes;
};

/// Replaces the contents of every target together, through a SafeSaveSet: empty on success,
/// else the reason, with the number of the file it concerns in *failed (when given); every
/// target is then as it was.
std::string saveFileSetContents(std::span<const FileContents> files, std::size_t* failed = nullptr);

} // namespace platform
