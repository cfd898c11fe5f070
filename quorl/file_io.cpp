// File helpers of Quorl's core.
#include "quorl/file_io.h"

#include "platform/settings/InputFile.h"
#include "quorl/QuorlOutput.h"

#include <cerrno>
#include <cstring>

namespace quorl {

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::uintmax_t maxBytes,
                   bool* tooLarge) {
    std::string error;
    const bool ok = platform::readInputFile(path, bytes, &error, maxBytes);
    // tooLarge is set only when the read failed and the error reports the size limit; a successful
    // read clears it.
    if (tooLarge)
        *tooLarge = !ok && platform::isTooLarge(error);
    return ok;
}

ReplacingFile::ReplacingFile(std::filesystem::path target) : m_target(std::move(target)) {}

bool ReplacingFile::Open() {
    // Error text from an earlier attempt is dropped so Error() reflects this open.
    m_error.clear();
    return m_out.open(m_target, &m_error);
}

bool ReplacingFile::Write(std::string_view bytes) {
    // After the first failure every further write is refused, and Commit then abandons the output.
    if (!m_out.file() || m_failed)
        return false;
    // errno is cleared so a value left by an earlier call is not reported; EIO is reported when
    // fwrite sets none.
    errno = 0;
    // An empty write succeeds without touching the file.
    if (!bytes.empty() &&
        std::fwrite(bytes.data(), 1, bytes.size(), m_out.file()) != bytes.size()) {
        m_failed = true;
        m_error = std::strerror(errno ? errno : EIO);
    }
    return !m_failed;
}

bool ReplacingFile::Commit() {
    // A failed write abandons the pending output instead of committing it.
    if (m_failed) {
        m_out.abandon();
        return false;
    }
    return m_out.commit(&m_error);
}

std::string WritingError(const std::string& path, const std::string& reason) {
    std::string text = FormatMessage("Error writing %s", path.c_str());
    // An empty reason leaves just "Error writing" and the path.
    if (!reason.empty())
        text += ": " + reason;
    return text;
}

bool ReadFileReported(const QuorlOutput& out, const std::string& path, std::string& bytes,
                      std::uintmax_t maxBytes) {
    bool tooLarge = false;
    if (ReadWholeFile(path, bytes, maxBytes, &tooLarge))
        return true;
    // Read failures are reported at level 1, with a separate message for a file over maxBytes.
    out.Output(
        FormatMessage(tooLarge ? "%s is too large to import" : "Error opening %s", path.c_str()),
        1);
    return false;
}

std::string SameFileRefusal(const std::string& input, const std::string& output) {
    // An empty result means the paths are different files and the caller may proceed.
    if (!platform::sameFile(input, output))
        return {};
    return FormatMessage("Error! The input and the output are the same file (%s). Nothing written",
                         output.c_str());
}

bool SaveFileReported(const QuorlOutput& out, const std::string& path, std::string_view bytes,
                      const char* openFormat) {
    ReplacingFile file(path);
    if (!file.Open()) {
        char message[kMessageSize];
        // openFormat must hold one %s, which receives the path.
        std::snprintf(message, sizeof message, openFormat, path.c_str());
        out.Output(message, 1);
        return false;
    }
    // Write and commit failures share one message carrying the reason ReplacingFile recorded.
    if (!file.Write(bytes) || !file.Commit()) {
        out.Output(WritingError(path, file.Error()), 1);
        return false;
    }
    return true;
}

} // namespace quorl
