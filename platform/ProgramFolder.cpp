// Program folder lookup: the executable's folder, or an override from the environment.
#include "platform/ProgramFolder.h"

#include <cstdlib>
#include <string>

namespace platform {

namespace {
// The default name; setProgramHomeVariable stores the caller's pointer rather than a copy, so any
// name passed there must stay valid for as long as programFolder may run.
const char* g_homeVariable = "PITCHWRIGHT_HOME";
}

std::filesystem::path executableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Where the link cannot be read, the current folder stands in; should that fail too, the
    // result is an empty path.
    if (ec)
        return std::filesystem::current_path(ec);
    return exe.parent_path();
}

std::filesystem::path programFolder() {
    // A variable that is set but empty counts as unset.
    if (const char* home = std::getenv(g_homeVariable); home && *home)
        return std::filesystem::path(home);
    return executableFolder();
}

std::filesystem::path shippedPath(const std::filesystem::path& relative) {
    std::error_code ec;
    auto own = programFolder() / relative;
    // An error while checking counts as absent, so the executable's copy is returned.
    if (std::filesystem::exists(own, ec))
        return own;
    return executableFolder() / relative;
}

void setProgramHomeVariable(const char* name) {
    g_homeVariable = name;
}

} // namespace platform
