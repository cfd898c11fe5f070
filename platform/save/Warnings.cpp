// The warning hook of the saves and the texts they tell through it.
#include "platform/save/Warnings.h"

#include "platform/SafeSave.h"
#include "platform/save/Placement.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// The mutex guards only the setting and the copying of the hook; the hook itself always runs
// outside it.
std::mutex g_hookMutex;
std::function<void(const std::string&)> g_warningHook;

} // namespace

void setSaveWarningHook(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(g_hookMutex);
    g_warningHook = std::move(hook);
}

// The hook is copied under the lock and called after the lock is released. A hook that sets a new
// hook, or that takes long, therefore neither deadlocks on the non-recursive mutex nor holds up
// other threads' warnings.
void saveWarning(const std::string& warning) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_warningHook;
    }
    // With no hook set, or an empty one set, the text goes to stderr as "Warning: " followed by
    // the warning.
    if (hook)
        hook(warning);
    else
        std::fprintf(stderr, "Warning: %s\n", warning.c_str());
}

} // namespace platform

namespace platform::save {

std::string systemError(int code) {
    return std::strerror(code);
}

// The text starts with "; " so that it can be appended straight to a reason that is already
// worded.
std::string notPutBack(const Target& target) {
    if (!target.kept)
        return {};
    return "; the old " + target.destination + " could not be put back and is now " +
           target.kept.path;
}

// Each of the three failures is checked on its own, so one call may tell up to three warnings; a
// code of 0 means that part was removed.
void warnLeftover(const Target& target) {
    if (target.keptRemoveFailure != 0)
        saveWarning("the old contents of " + target.destination + " stay in " + target.kept.path +
                    ": " + systemError(target.keptRemoveFailure));
    if (target.newRemoveFailure != 0)
        saveWarning("the unfinished new contents of " + target.destination + " stay in " +
                    target.temporary + ": " + systemError(target.newRemoveFailure));
    if (target.placeholderFailure != 0)
        saveWarning("an empty file of the save of " + target.destination + " stays in " +
                    target.aside + ": " + systemError(target.placeholderFailure));
}

// A null unsyncedFolder means every folder was synced, and nothing is told.
void warnUnsynced(const Placed& placed) {
    if (placed.unsyncedFolder)
        saveWarning("the folder " + *placed.unsyncedFolder +
                    " could not be synced, so its new names may not survive a power loss: " +
                    systemError(placed.unsyncedCode));
}

} // namespace platform::save
