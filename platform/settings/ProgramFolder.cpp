// Program folder lookup: the executable's folder, a folder of the user's own for an installed
// copy, or an override from the environment.
#include "platform/settings/ProgramFolder.h"

#include "platform/SafeSave.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {
const char* g_homeVariable = "PITCHWRIGHT_HOME";
const char* g_userFolderName = "Pitchwright";
// The programs standInShippedProgram put in place of shipped ones, by name.
std::mutex g_standInsMutex;
std::map<std::string, std::filesystem::path> g_standIns;

std::filesystem::path overriddenFolder() {
    if (const char* home = std::getenv(g_homeVariable); home && *home)
        return std::filesystem::path(home);
    return {};
}
} // namespace

std::filesystem::path executableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path(ec);
    return exe.parent_path();
}

bool installedAt(const std::filesystem::path& folder) {
    // The mark, not whether the folder is writable: root can write to /usr/lib and must still
    // keep its files out of it.
    std::error_code ec;
    return std::filesystem::is_regular_file(folder / kInstalledMark, ec);
}

std::filesystem::path userProgramFolder() {
    // As the XDG base directory rules have it: a relative XDG_DATA_HOME is not used.
    if (const char* data = std::getenv("XDG_DATA_HOME");
        data && *data && std::filesystem::path(data).is_absolute())
        return std::filesystem::path(data) / g_userFolderName;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / g_userFolderName;
    // Started without HOME (by a service, or env -i): the account's own home.
    if (const passwd* account = ::getpwuid(::geteuid());
        account && account->pw_dir && *account->pw_dir)
        return std::filesystem::path(account->pw_dir) / ".local" / "share" / g_userFolderName;
    return {};
}

std::filesystem::path programFolderFor(const std::filesystem::path& exeFolder) {
    if (auto home = overriddenFolder(); !home.empty())
        return home;
    // An installed copy's user without a folder of its own has none: the install is shared.
    if (installedAt(exeFolder))
        return userProgramFolder();
    return exeFolder;
}

std::filesystem::path programFolder() {
    return programFolderFor(executableFolder());
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::filesystem::path shippedProgram(std::string_view name) {
    {
        std::lock_guard lock(g_standInsMutex);
        if (const auto it = g_standIns.find(std::string(name)); it != g_standIns.end())
            return it->second;
    }
    return executableFolder() / name;
}

void standInShippedProgram(std::string_view name, const std::filesystem::path& program) {
    std::lock_guard lock(g_standInsMutex);
    if (program.empty())
        g_standIns.erase(std::string(name));
    else
        g_standIns[std::string(name)] = program;
}

std::filesystem::path shippedPath(const std::filesystem::path& relative) {
    if (const auto home = programFolder(); !home.empty()) {
        std::error_code ec;
        if (auto own = home / relative; std::filesystem::exists(own, ec))
            return own;
    }
    return executableFolder() / relative;
}

std::string prepareProgramFolder(const std::filesystem::path& exeFolder) {
    namespace fs = std::filesystem;
    if (!overriddenFolder().empty() || !installedAt(exeFolder))
        return {};
    const auto folder = userProgramFolder();
    if (folder.empty())
        return kNoUserProgramFolder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        return "the program folder " + folder.string() + " cannot be made (" +
               (ec ? ec.message() : std::string("it is not a folder")) + ")";
    // Anything at config.ini, a dangling link included, is the user's. The copy is written
    // under a fresh hidden name and put in place only where the name is free by then: an
    // interrupted first start leaves no half config.ini, nothing lying in the folder is written
    // through, and a second start at once keeps the first one's.
    if (const auto why = placeFileCopy(exeFolder / "config.ini", folder / "config.ini");
        !why.empty())
        return "the shipped settings cannot be copied into " + folder.string() + " (" + why + ")";
    return {};
}

void setProgramHomeVariable(const char* name) {
    g_homeVariable = name;
}

void setUserProgramFolderName(const char* name) {
    g_userFolderName = name;
}

} // namespace platform
