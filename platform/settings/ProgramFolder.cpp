// Program folder lookup: the executable's folder, a folder of the user's own for an installed
// copy, or an override from the environment.
#include "platform/settings/ProgramFolder.h"

#include "platform/SafeSave.h"

#include <atomic>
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
// The link that names the running executable; another only in tests.
std::mutex g_executableMutex;
std::filesystem::path g_executableLink = "/proc/self/exe";

std::filesystem::path overriddenFolder() {
    // Made absolute now: the programs we start run in a folder of their own choosing, and the
    // paths of the program folder's files that they are given must name the same files there.
    if (const char* home = std::getenv(g_homeVariable); home && *home) {
        std::error_code ec;
        auto absolute = std::filesystem::absolute(home, ec);
        return ec ? std::filesystem::path(home) : absolute;
    }
    return {};
}

bool absolutePath(const char* text) {
    return text && *text && std::filesystem::path(text).is_absolute();
}

std::optional<std::string> systemAccountHome() {
    const passwd* account = ::getpwuid(::geteuid());
    if (!account)
        return std::nullopt;
    return std::string(account->pw_dir ? account->pw_dir : "");
}

// Where the account's home folder is asked; another only in tests.
std::atomic<AccountHomeLookup> g_accountHome{systemAccountHome};
} // namespace

std::filesystem::path executablePath() {
    std::filesystem::path link;
    {
        std::lock_guard lock(g_executableMutex);
        link = g_executableLink;
    }
    // Without it there is no executable's folder at all: the current folder is never taken in
    // its place, or a drovik or xdg-open lying there would be run as the shipped one.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink(link, ec);
    if (ec || !exe.is_absolute())
        return {};
    return exe;
}

std::filesystem::path executableFolder() {
    return executablePath().parent_path();
}

void readExecutableThrough(const std::filesystem::path& link) {
    std::lock_guard lock(g_executableMutex);
    g_executableLink = link.empty() ? std::filesystem::path("/proc/self/exe") : link;
}

std::filesystem::path userHomeFolder() {
    // A relative HOME would name a folder of wherever the program was started from.
    if (const char* home = std::getenv("HOME"); absolutePath(home))
        return home;
    // Started without HOME (by a service, or env -i): the account's own home.
    if (const auto account = g_accountHome.load()(); account && absolutePath(account->c_str()))
        return *account;
    return {};
}

void lookUpAccountHomeThrough(AccountHomeLookup lookup) {
    g_accountHome.store(lookup ? lookup : systemAccountHome);
}

std::filesystem::path userBaseFolder(const char* variable, const std::filesystem::path& underHome) {
    // As the XDG base directory rules have it: a relative value is not used.
    if (const char* base = std::getenv(variable); absolutePath(base))
        return base;
    const auto home = userHomeFolder();
    return home.empty() ? home : home / underHome;
}

void dropRelativeUserFolders() {
    // The rules say a relative value is not used; libraries that read these variables
    // themselves (the window library's settings and file dialogs, font and shader caches) would
    // take it as a folder of wherever the program was started from.
    for (const char* variable :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        if (const char* value = std::getenv(variable); value && !absolutePath(value))
            ::unsetenv(variable);
    }
    // A missing HOME too (a start by a service, a launcher, env -i): the window library would
    // take the root folder for the home folder, its settings and a file dialog's state then
    // written to /.config, or lost where that cannot be written.
    if (const char* home = std::getenv("HOME"); !absolutePath(home)) {
        if (const auto own = userHomeFolder(); !own.empty())
            ::setenv("HOME", own.c_str(), 1);
        else
            ::unsetenv("HOME");
    }
}

bool installedAt(const std::filesystem::path& folder) {
    // An empty folder would look for the mark in the current folder.
    if (folder.empty())
        return false;
    // The mark, not whether the folder is writable: root can write to /usr/lib and must still
    // keep its files out of it.
    std::error_code ec;
    return std::filesystem::is_regular_file(folder / kInstalledMark, ec);
}

std::filesystem::path userProgramFolder() {
    const auto data = userBaseFolder("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
    return data.empty() ? data : data / g_userFolderName;
}

std::filesystem::path programFolderFor(const std::filesystem::path& exeFolder) {
    if (auto home = overriddenFolder(); !home.empty())
        return home;
    // An installed copy's user without a folder of its own has none: the install is shared.
    if (installedAt(exeFolder))
        return userProgramFolder();
    return exeFolder;
}

const char* noProgramFolderReason() {
    return overriddenFolder().empty() && executableFolder().empty()
               ? kNoProgramFolderWithoutExecutable
               : kNoUserProgramFolder;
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
    const auto folder = executableFolder();
    return folder.empty() ? folder : folder / name;
}

void standInShippedProgram(std::string_view name, const std::filesystem::path& program) {
    std::lock_guard lock(g_standInsMutex);
    if (program.empty())
        g_standIns.erase(std::string(name));
    else
        g_standIns[std::string(name)] = program;
}

std::filesystem::path shippedPath(const std::filesystem::path& relative) {
    const auto home = programFolder();
    if (!home.empty()) {
        std::error_code ec;
        if (auto own = home / relative; std::filesystem::exists(own, ec))
            return own;
    }
    if (const auto beside = executableFolder(); !beside.empty())
        return beside / relative;
    return home.empty() ? home : home / relative;
}

std::string prepareProgramFolder(const std::filesystem::path& exeFolder) {
    namespace fs = std::filesystem;
    if (!overriddenFolder().empty())
        return {};
    if (exeFolder.empty())
        return kNoProgramFolderWithoutExecutable;
    if (!installedAt(exeFolder))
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
