// File helpers of Quorl's core: reading a whole file, and replacing a file only once its new
// content is completely written.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorl {

/// Reads a regular file completely; false when it is missing, not a regular file or unreadable.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes);

/// Writes a new file beside the target and renames it over the target on Commit, so a failed
/// write never leaves half a file where the old one stood.
class ReplacingFile {
public:
    explicit ReplacingFile(std::filesystem::path target);
    /// Removes the temporary file when Commit did not complete.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    /// Creates the temporary file; false when the folder cannot take it.
    bool Open();
    /// Appends bytes; false once any write has failed.
    bool Write(std::string_view bytes);
    /// Closes the temporary file and renames it over the target; false on any failure.
    bool Commit();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    std::FILE* m_file = nullptr;
    bool m_failed = false;
};

} // namespace quorl
