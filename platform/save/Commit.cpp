// The one commit sequence: targets, data sync, placement under the hold with the folder syncs,
// the clean-up list and the removals settled there, then the warnings.
#include "platform/save/Commit.h"

#include "platform/SafeSave.h"
#include "platform/process/EndingSignals.h"
#include "platform/save/Placement.h"
#include "platform/save/Registry.h"
#include "platform/save/Warnings.h"

#include <cerrno>
#include <map>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform::save {

namespace fs = std::filesystem;

int Commit::syncNewData(std::span<SafeSaveFile* const> files, std::size_t& failed) {
    // File by file for a few files, else one sync of each file system, through the descriptors
    // kept; files on file systems that such a sync does not reach were synced one by one as
    // they were closed.
    std::vector<int> descriptors;
    std::vector<std::size_t> owners; // each descriptor's file
    std::size_t toSync = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const SafeSaveFile& file = *files[i];
        if (file.m_synced || file.m_temporary.empty())
            continue;
        ++toSync;
        if (file.m_descriptor >= 0) {
            descriptors.push_back(file.m_descriptor);
            owners.push_back(i);
        }
    }
    if (descriptors.size() == toSync && toSync <= kFilesSyncedAlone) {
        for (std::size_t k = 0; k < descriptors.size(); ++k) {
            if (const int code = syncData(descriptors[k]); code != 0) {
                failed = owners[k];
                return code;
            }
        }
        return 0;
    }
    std::size_t at = 0;
    const int code = syncFileSystems(descriptors, at);
    if (code != 0)
        failed = owners[at];
    return code;
}

void Commit::settle(Target& target, SafeSaveFile& file, bool stands, bool keepReplaced) {
    // A hidden name leaves the clean-up list only once nothing of the save's is left there to
    // remove: the new file placed or removed, or an old file that must stay.
    if (stands) {
        if (target.kept && !keepReplaced && ::unlink(target.kept.path.c_str()) != 0)
            target.keptRemoveFailure = errno;
    } else if (target.kept.at != Kept::At::Temporary) {
        // Back as it was: the new file goes, where it still lies under its hidden name. (An old
        // file that could not return and lies there now stays.)
        if (::unlink(target.temporary.c_str()) != 0 && errno != ENOENT)
            target.newRemoveFailure = errno;
    }
    forgetTemporary(file.m_slot);
    file.m_slot = -1;
    file.m_temporary.clear();
}

void Commit::tellWarnings(std::span<SafeSaveFile* const> files) {
    // The names each replaced file had among the files: the others keep its old contents.
    std::map<std::pair<std::uintmax_t, std::uintmax_t>, unsigned> named;
    for (const SafeSaveFile* file : files) {
        if (file->m_names > 1)
            ++named[{file->m_device, file->m_inode}];
    }
    for (const SafeSaveFile* file : files) {
        if (file->m_names > 1) {
            if (const std::string warning =
                    file->linkWarning(named[{file->m_device, file->m_inode}]);
                !warning.empty())
                saveWarning(warning);
        }
        if (!file->m_warning.empty())
            saveWarning(file->m_warning);
    }
}

bool Commit::run(std::span<SafeSaveFile* const> files, Ways ways, std::string* error,
                 std::size_t* failed, fs::path* replaced) {
    if (replaced)
        replaced->clear();
    const auto finish = [&] {
        for (SafeSaveFile* file : files)
            file->abandon();
    };
    const auto fail = [&](std::size_t index, const std::string& reason) {
        finish();
        if (error)
            *error = reason;
        if (failed)
            *failed = index;
        return false;
    };

    // Everything the placement needs is made now: from its first rename to the files standing
    // nothing is allocated. Files written in place have their bytes there already.
    std::vector<Target> targets;
    std::vector<std::size_t> numbers; // each target's file
    targets.reserve(files.size());
    numbers.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SafeSaveFile& file = *files[i];
        file.m_changed = false;
        if (file.m_temporary.empty())
            continue;
        Target& target =
            targets.emplace_back(file.m_temporary.string(), file.m_destination.string(),
                                 file.m_links == LinkHandling::Replace);
        target.descriptor = file.m_descriptor;
        if (file.m_checkExpected)
            target.expected = file.m_expected;
        numbers.push_back(i);
    }
    std::vector<Target*> list;
    list.reserve(targets.size());
    for (Target& target : targets)
        list.push_back(&target);

    // The new data on disk before any name changes.
    std::size_t unsynced = 0;
    if (const int code = syncNewData(files, unsynced); code != 0)
        return fail(unsynced, systemError(code));

    Placed placed;
    {
        // No ending signal acts from the first name that changes until every hidden file is
        // placed, removed, or forgotten because it holds an old file that must stay.
        EndingSignalHold hold;
        placed = placeAll(list, firstPlacement(), ways.renameAside);
        for (std::size_t t = 0; t < targets.size(); ++t)
            settle(targets[t], *files[numbers[t]], placed.code == 0, ways.keepReplaced);
    }
    for (std::size_t t = 0; t < targets.size(); ++t)
        files[numbers[t]]->m_changed = targets[t].changed;

    if (placed.code != 0) {
        const Target& met = targets[placed.failed];
        std::string reason = met.changed
                                 ? "another program changed " + met.destination + " meanwhile"
                                 : systemError(placed.code);
        for (const Target& target : targets) {
            reason += notPutBack(target);
            warnLeftover(target);
        }
        return fail(numbers[placed.failed], reason);
    }
    if (replaced && ways.keepReplaced) {
        for (const Target& target : targets) {
            if (target.kept)
                *replaced = target.kept.path;
        }
    }
    warnUnsynced(placed);
    for (const Target& target : targets)
        warnLeftover(target);
    tellWarnings(files);
    finish();
    return true;
}

} // namespace platform::save
