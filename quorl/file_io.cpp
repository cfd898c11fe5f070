// File helpers of Quorl's core.
#include "quorl/file_io.h"

#include <cerrno>
#include <system_error>

namespace quorl {

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes) {
    // Only regular files: a device or a folder has no meaningful length and may never end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.assign(static_cast<std::size_t>(size), '\0');
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // A file that shrank since its size was taken is read as far as it goes.
    bytes.resize(got);
    return !failed;
}

ReplacingFile::ReplacingFile(std::filesystem::path target) : m_target(std::move(target)) {}

ReplacingFile::~ReplacingFile() {
    if (m_file)
        std::fclose(m_file);
    if (!m_temp.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_temp, ec);
    }
}

bool ReplacingFile::Open() {
    if (m_target.empty() || m_target.filename().empty())
        return false;
    // "x" creates exclusively, so an existing file of the same name is never touched.
    for (int attempt = 0; attempt < 100 && !m_file; ++attempt) {
        auto temp = m_target;
        temp += ".quorl" + std::to_string(attempt) + ".tmp";
        m_file = std::fopen(temp.c_str(), "wbx");
        if (m_file)
            m_temp = temp;
        else if (errno != EEXIST)
            break;
    }
    return m_file != nullptr;
}

bool ReplacingFile::Write(std::string_view bytes) {
    if (!m_file || m_failed)
        return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        m_failed = true;
    return !m_failed;
}

bool ReplacingFile::Commit() {
    if (!m_file)
        return false;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (m_failed || !closed)
        return false;
    std::error_code ec;
    std::filesystem::rename(m_temp, m_target, ec);
    if (ec)
        return false;
    m_temp.clear();
    return true;
}

} // namespace quorl
