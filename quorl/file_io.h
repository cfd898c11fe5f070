// File helpers of Quorl's core: reading a whole file, and replacing a file's contents only
// once they are completely written.
#pragma once

#include "platform/SafeSave.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorl {

class QuorlOutput;

/// The largest text file imported (ASCII and DesignWorkshop texts): a documented cap far above
/// the text of any RAV file, so a huge file is refused before it fills the memory.
constexpr std::uintmax_t kMaxTextFileSize = 256u << 20;

/// Reads a regular file completely; false when it is missing, not a regular file, unreadable
/// or larger than maxBytes (then with *tooLarge set, when given).
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes,
                   std::uintmax_t maxBytes = UINTMAX_MAX, bool* tooLarge = nullptr);

/// Replaces a file's contents once they are completely written (platform::SafeSaveFile): a
/// failed write never leaves half a file, links stay links and pipes are fed in place.
class ReplacingFile {
public:
    explicit ReplacingFile(std::filesystem::path target);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    /// Opens the destination; false when it cannot be written (a folder, no rights).
    bool Open();
    /// Appends bytes; false once any write has failed.
    bool Write(std::string_view bytes);
    /// Completes the save; false on any failure, the target then left as it was.
    bool Commit();
    /// Why the last step failed (the system's text); empty when none did.
    const std::string& Error() const { return m_error; }

private:
    std::filesystem::path m_target;
    platform::SafeSaveFile m_out;
    bool m_failed = false;
    std::string m_error;
};

/// "Error writing PATH", followed by ": REASON" when the reason is known.
std::string WritingError(const std::string& path, const std::string& reason);

/// Reads a file for an import; when it cannot be read, outputs "Error opening %s" (flag 1)
/// through the component, or "%s is too large to import" past maxBytes, and returns false.
bool ReadFileReported(const QuorlOutput& out, const std::string& path, std::string& bytes,
                      std::uintmax_t maxBytes);

/// The refusal of a command that would write the file it reads (same file by
/// platform::sameFile), naming `output`; empty when the two are different files.
std::string SameFileRefusal(const std::string& input, const std::string& output);

/// Replaces a file with the bytes; outputs openFormat (one %s for the path, flag 1) when the
/// file cannot be created and "Error writing %s" with the reason when writing fails, and
/// returns false then.
bool SaveFileReported(const QuorlOutput& out, const std::string& path, std::string_view bytes,
                      const char* openFormat);

} // namespace quorl
