// Program folder lookup: the executable's folder, a folder of the user's own for an installed
// copy, or an override from the environment.
#include "platform/settings/ProgramFolder.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {
const char* g_homeVariable = "PITCHWRIGHT_HOME";
const char* g_userFolderName = "Pitchwright";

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
    if (installedAt(exeFolder)) {
        if (auto own = userProgramFolder(); !own.empty())
            return own;
    }
    return exeFolder;
}

std::filesystem::path programFolder() {
    return programFolderFor(executableFolder());
}

std::filesystem::path shippedPath(const std::filesystem::path& relative) {
    std::error_code ec;
    auto own = programFolder() / relative;
    if (std::filesystem::exists(own, ec))
        return own;
    return executableFolder() / relative;
}

std::string prepareProgramFolder(const std::filesystem::path& exeFolder) {
    namespace fs = std::filesystem;
    if (!overriddenFolder().empty() || !installedAt(exeFolder))
        return {};
    const auto folder = userProgramFolder();
    if (folder.empty())
        return "no program folder of the user's own (no XDG_DATA_HOME, no HOME and no home folder "
               "of "
               "the account)";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        return "the program folder " + folder.string() + " cannot be made (" +
               (ec ? ec.message() : std::string("it is not a folder")) + ")";
    const auto config = folder / "config.ini";
    // Anything at the name, a dangling link included, is the user's: copying would write
    // wherever it points.
    if (fs::exists(fs::symlink_status(config, ec)))
        return {};
    // Copied beside its place and linked in without replacing, so an interrupted first start
    // leaves no half config.ini and a second one starting at once keeps the first one's.
    const auto part = folder / ".config.ini.part";
    fs::copy_file(exeFolder / "config.ini", part, fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        fs::create_hard_link(part, config, ec);
        // File systems without links get the plain rename.
        if (ec && !fs::exists(fs::symlink_status(config, ec)))
            fs::rename(part, config, ec);
    }
    std::error_code ignored;
    fs::remove(part, ignored);
    if (ec && !fs::exists(fs::symlink_status(config, ignored)))
        return "the shipped settings cannot be copied into " + folder.string() + " (" +
               ec.message() + ")";
    return {};
}

void setProgramHomeVariable(const char* name) {
    g_homeVariable = name;
}

void setUserProgramFolderName(const char* name) {
    g_userFolderName = name;
}

} // namespace platform
