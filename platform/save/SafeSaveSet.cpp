// Several files saved as one: each written complete beside its target, then all synced, placed
// and their folders synced together, or none placed.
#include "platform/SafeSave.h"
#include "platform/save/Placement.h"
#include "platform/save/Registry.h"

#include <map>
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
    const auto fail = [&](std::size_t index, const std::string& reason) {
        abandon();
        if (error)
            *error = reason;
        if (failed)
            *failed = index;
        return false;
    };
    // Every file complete first: a write that failed anywhere stops the set before any target
    // changes.
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        const bool open = m_files[i]->m_file != nullptr;
        if (const int code = m_files[i]->finish(); code != 0)
            return fail(i, systemError(code));
        if (open)
            keepDescriptor(*m_files[i]);
    }
    // Everything the placement needs is made now: from its first rename to the set standing
    // nothing is allocated. Files written in place have their bytes there already.
    std::vector<save::Target> targets;
    std::vector<std::size_t> numbers; // each target's file
    targets.reserve(m_files.size());
    numbers.reserve(m_files.size());
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        const SafeSaveFile& file = *m_files[i];
        if (file.m_temporary.empty())
            continue;
        targets.emplace_back(file.m_temporary.string(), file.m_destination.string(),
                             file.m_links == LinkHandling::Replace);
        targets.back().descriptor = file.m_descriptor;
        numbers.push_back(i);
    }
    // The new data on disk before any name changes: file by file for a few files, else one
    // sync of each file system, through the descriptors kept (files on file systems such a
    // sync does not reach were synced one by one as they were closed).
    std::vector<int> descriptors;
    std::vector<std::size_t> owners; // each descriptor's file
    std::size_t toSync = 0;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        const SafeSaveFile& file = *m_files[i];
        if (file.m_synced || file.m_temporary.empty())
            continue;
        ++toSync;
        if (file.m_descriptor >= 0) {
            descriptors.push_back(file.m_descriptor);
            owners.push_back(i);
        }
    }
    std::size_t unsynced = 0;
    int synced = 0;
    if (descriptors.size() == toSync && toSync <= save::kFilesSyncedAlone) {
        for (; unsynced < descriptors.size(); ++unsynced) {
            if ((synced = save::syncData(descriptors[unsynced])) != 0)
                break;
        }
    } else {
        synced = save::syncFileSystems(descriptors, unsynced);
    }
    if (synced != 0)
        return fail(owners[unsynced], systemError(synced));
    std::vector<save::Target*> list;
    list.reserve(targets.size());
    for (save::Target& target : targets)
        list.push_back(&target);
    save::Placed placed;
    {
        // The hidden names leave the clean-up list before any signal may act again: after a
        // failure an old file may lie under one of them.
        save::PlacementHold hold;
        placed = save::placeAll(list, save::firstPlacement(), true, true);
        for (std::size_t t = 0; t < targets.size(); ++t) {
            SafeSaveFile& file = *m_files[numbers[t]];
            // Placed, or (after a failure) an old file left under its temporary name: either
            // way no longer a file to remove.
            if (placed.code == 0 || targets[t].kept == targets[t].temporary.c_str())
                file.m_temporary.clear();
            save::forgetTemporary(file.m_slot);
            file.m_slot = -1;
        }
    }
    if (placed.code != 0) {
        std::string reason = systemError(placed.code);
        for (const save::Target& target : targets) {
            reason += save::notPutBack(target);
            save::warnLeftover(target);
        }
        return fail(numbers[placed.failed], reason);
    }
    save::warnUnsynced(placed);

    // The names each replaced file had in the set: the others keep its old contents.
    std::map<std::pair<std::uintmax_t, std::uintmax_t>, unsigned> inSet;
    for (const auto& file : m_files) {
        if (file->m_names > 1)
            ++inSet[{file->m_device, file->m_inode}];
    }
    for (const save::Target& target : targets)
        save::warnLeftover(target);
    for (const auto& file : m_files) {
        if (file->m_names > 1) {
            if (const std::string warning =
                    file->linkWarning(inSet[{file->m_device, file->m_inode}]);
                !warning.empty())
                saveWarning(warning);
        }
        if (!file->m_warning.empty())
            saveWarning(file->m_warning);
    }
    abandon();
    return true;
}

} // namespace platform
