// Registry stand-in over a profile file.
#include "platform/RegistryStandIn.h"

#include "platform/IniFile.h"

#include <cstdlib>

namespace platform {

std::filesystem::path registryFile() {
    std::filesystem::path base;
    // An empty variable counts as unset; with neither HOME nor XDG_CONFIG_HOME the file sits under
    // the current folder.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = ".";
    return base / "Pitchwright" / "registry.ini";
}

std::string readRegistryValue(std::string_view fullPath) {
    // Only the first backslash splits: "HIVE\a\b" reads key "a\b" in section "HIVE".
    const auto slash = fullPath.find('\\');
    // A path with no backslash gives empty text, as a missing value does.
    if (slash == std::string_view::npos)
        return {};
    return readIniString(fullPath.substr(0, slash), fullPath.substr(slash + 1), registryFile());
}

} // namespace platform
