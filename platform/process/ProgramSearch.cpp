// Where started programs come from and what they find around them: the search along PATH's
// absolute folders, the PATH and working folder they get, and the desktop's opener of addresses.
#include "platform/process/Process.h"
#include "platform/process/Spawn.h"
#include "platform/settings/ProgramFolder.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern char** environ;

namespace platform {

std::vector<std::filesystem::path> programSearchFolders() {
    std::vector<std::filesystem::path> folders;
    // Along PATH as a shell goes, but for its empty and relative entries: they stand for the
    // current folder, where whatever the user started from (a downloaded folder, a shared one)
    // would be run in the user's name. "~/bin" is one of them: no shell expands it here.
    const auto take = [&folders](std::string_view list) {
        while (!list.empty()) {
            const auto colon = list.find(':');
            const std::filesystem::path folder(std::string(list.substr(0, colon)));
            if (folder.is_absolute())
                folders.push_back(folder);
            if (colon == std::string_view::npos)
                break;
            list.remove_prefix(colon + 1);
        }
    };
    if (const char* path = std::getenv("PATH"))
        take(path);
    // Without one, the system's standard folders, as the C library searches them where PATH is
    // unset. A started program is never given an empty PATH: to a shell that is the current
    // folder again, and some shells search it where PATH is unset.
    if (folders.empty()) {
        std::string standard(::confstr(_CS_PATH, nullptr, 0), '\0');
        if (!standard.empty() && ::confstr(_CS_PATH, standard.data(), standard.size()) > 0)
            take(standard.c_str());
    }
    if (folders.empty())
        folders = {"/usr/bin", "/bin"};
    return folders;
}

std::optional<std::filesystem::path> findProgram(const std::filesystem::path& program) {
    if (program.empty())
        return std::nullopt;
    if (program.has_parent_path())
        return program.is_absolute() && isExecutableFile(program) ? std::optional(program)
                                                                  : std::nullopt;
    if (auto own = shippedProgram(program.string()); own.is_absolute() && isExecutableFile(own))
        return own;
    for (const auto& folder : programSearchFolders()) {
        if (isExecutableFile(folder / program))
            return folder / program;
    }
    return std::nullopt;
}

std::filesystem::path defaultWorkingFolder() {
    // Where a desktop starts the programs of its menus. The folder is entered before the
    // program runs, so one this user cannot enter would fail the start.
    std::error_code ec;
    if (const auto home = userHomeFolder(); !home.empty() &&
                                            std::filesystem::is_directory(home, ec) &&
                                            ::access(home.c_str(), X_OK) == 0)
        return home;
    return "/";
}

std::vector<std::string> childEnvironment() {
    std::string path = "PATH=";
    for (const auto& folder : programSearchFolders()) {
        if (path.size() > 5)
            path += ':';
        path += folder.string();
    }
    std::vector<std::string> environment;
    for (char** variable = environ; variable && *variable; ++variable) {
        if (std::strncmp(*variable, "PATH=", 5) != 0)
            environment.emplace_back(*variable);
    }
    environment.push_back(std::move(path));
    return environment;
}

std::optional<std::int64_t> openAddress(std::string_view address) {
    // The desktop's own choice of browser. Where it finds none it says so only by its status
    // (and on the terminal), so the caller is given how it ended.
    return spawnProcess(kDesktopOpener, {std::string(address)}, {}, ChildStreams::EndKept);
}

} // namespace platform
