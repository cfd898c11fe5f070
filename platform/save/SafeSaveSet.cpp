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

std::string SafeSaveSet::identity(const SafeSaveFile& file) {
    // One name is one target; two hard links of one file are two (each gets its own new file).
    // Most sets write into one or a few folders, each resolved once.
    const fs::path& destination = file.m_destination;
    const std::string folder = destination.parent_path().string();
    auto found = m_folders.find(folder);
    if (found == m_folders.end()) {
        std::error_code ec;
        const fs::path absolute =
            fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder), ec);
        const fs::path resolved = fs::weakly_canonical(absolute, ec);
        found =
            m_folders.emplace(folder, (ec ? absolute.lexically_normal() : resolved).string()).first;
    }
    return found->second + "/" + destination.filename().string();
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
    const auto [found, added] = m_identities.emplace(identity(*file), m_files.size());
    if (!added && same == SameTarget::Refuse) {
        if (error)
            *error = "the same file is named twice";
        return false;
    }
    if (added)
        m_files.push_back(std::move(file));
    else
        m_files[found->second] = std::move(file);
    if (index)
        *index = found->second;
    return true;
}

bool SafeSaveSet::closeLast(std::string* error) {
    return m_files.empty() || m_files.back()->close(error);
}

void SafeSaveSet::abandon() {
    m_files.clear();
    m_identities.clear();
    m_folders.clear();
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
        if (const int code = m_files[i]->finish(); code != 0)
            return fail(i, systemError(code));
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
        numbers.push_back(i);
    }
    std::vector<save::Target*> list;
    list.reserve(targets.size());
    for (save::Target& target : targets)
        list.push_back(&target);
    std::size_t unsynced = 0;
    if (const int code = save::syncData(list, unsynced); code != 0)
        return fail(numbers[unsynced], systemError(code));
    const save::Placed placed = save::placeAll(list, save::firstPlacement(), true, true);

    for (std::size_t t = 0; t < targets.size(); ++t) {
        SafeSaveFile& file = *m_files[numbers[t]];
        // Placed, or (after a failure) an old file left under its temporary name: either way
        // no longer a file to remove.
        if (placed.code == 0 || (targets[t].kept && file.m_temporary == targets[t].kept))
            file.m_temporary.clear();
        save::forgetTemporary(file.m_slot);
        file.m_slot = -1;
    }
    if (placed.code != 0) {
        std::string reason = systemError(placed.code);
        for (const save::Target& target : targets)
            reason += save::notPutBack(target);
        return fail(numbers[placed.failed], reason);
    }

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
    m_files.clear();
    m_identities.clear();
    m_folders.clear();
    return true;
}

} // namespace platform
