// Several files saved as one: each written complete beside its target, then put in place together
// by the commit sequence, or none of them.
#include "platform/SafeSave.h"
#include "platform/save/Commit.h"
#include "platform/save/Syncs.h"
#include "platform/save/Warnings.h"

#include <unistd.h>
#include <utility>

namespace platform {

namespace fs = std::filesystem;
using save::systemError;

SafeSaveSet::SafeSaveSet() = default;

SafeSaveSet::~SafeSaveSet() = default;

std::string SafeSaveSet::identity(const fs::path& path) {
    // Most sets write into one or a few folders, each resolved once.
    const std::string folder = path.parent_path().string();
    auto found = m_folders.find(folder);
    if (found == m_folders.end()) {
        std::error_code ec;
        const fs::path absolute =
            fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder), ec);
        const fs::path resolved = fs::weakly_canonical(absolute, ec);
        found =
            m_folders.emplace(folder, (ec ? absolute.lexically_normal() : resolved).string()).first;
    }
    return found->second + "/" + path.filename().string();
}

void SafeSaveSet::keepDescriptor(SafeSaveFile& file) {
    if (file.m_descriptor < 0)
        return;
    std::size_t& onFileSystem = m_kept[file.m_fileSystem];
    if (m_keptCount >= save::kFilesSyncedAlone && onFileSystem > 0) {
        ::close(file.m_descriptor);
        file.m_descriptor = -1;
        return;
    }
    ++onFileSystem;
    ++m_keptCount;
}

void SafeSaveSet::dropDescriptor(SafeSaveFile& file) {
    if (file.m_descriptor < 0 || file.m_file)
        return;
    --m_kept[file.m_fileSystem];
    --m_keptCount;
}

std::FILE* SafeSaveSet::add(const fs::path& target, std::string* error, LinkHandling links) {
    auto file = std::make_unique<SafeSaveFile>();
    if (!file->open(target, error, links))
        return nullptr;
    std::FILE* stream = file->file();
    return take(std::move(file), error) ? stream : nullptr;
}

bool SafeSaveSet::take(std::unique_ptr<SafeSaveFile> file, std::string* error, SameTarget same,
                       std::size_t* index) {
    // One name is one target; two hard links of one file are two (each gets its own new
    // file). Two names that symbolic links lead to one file are that file named twice.
    const auto [found, added] = m_identities.emplace(identity(file->m_destination), m_files.size());
    std::string requested =
        file->m_links == LinkHandling::Follow ? identity(file->m_requested) : std::string();
    if (!added && (same == SameTarget::Refuse || requested != m_requested[found->second])) {
        if (error)
            *error = "the same file is named twice";
        return false;
    }
    // A stream already closed kept its descriptor for the sync; an open one is counted once
    // closed. The file replaced goes first, so its file system keeps a descriptor.
    if (!added)
        dropDescriptor(*m_files[found->second]);
    if (!file->m_file)
        keepDescriptor(*file);
    if (added) {
        m_files.push_back(std::move(file));
        m_requested.push_back(std::move(requested));
    } else {
        m_files[found->second] = std::move(file);
    }
    if (index)
        *index = found->second;
    return true;
}

bool SafeSaveSet::closeLast(std::string* error) {
    if (m_files.empty() || !m_files.back()->m_file)
        return true;
    if (!m_files.back()->close(error))
        return false;
    keepDescriptor(*m_files.back());
    return true;
}

void SafeSaveSet::abandon() {
    m_files.clear();
    m_requested.clear();
    m_identities.clear();
    m_folders.clear();
    m_kept.clear();
    m_keptCount = 0;
}

bool SafeSaveSet::commit(std::string* error, std::size_t* failed) {
    // Every file complete first: a write that failed anywhere stops the set before any target
    // changes.
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        const bool open = m_files[i]->m_file != nullptr;
        if (const int code = m_files[i]->finish(); code != 0) {
            abandon();
            if (error)
                *error = systemError(code);
            if (failed)
                *failed = i;
            return false;
        }
        if (open)
            keepDescriptor(*m_files[i]);
    }
    std::vector<SafeSaveFile*> files;
    files.reserve(m_files.size());
    for (const auto& file : m_files)
        files.push_back(file.get());
    const bool done = save::Commit::run(files, {}, error, failed, nullptr);
    abandon();
    return done;
}

} // namespace platform
