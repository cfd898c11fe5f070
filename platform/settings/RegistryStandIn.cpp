// Registry stand-in over a profile file, with the values our own stand-ins install.
#include "platform/settings/RegistryStandIn.h"

#include "platform/settings/IniFile.h"
#include "platform/settings/ProgramFolder.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

// Registry paths are compared without regard to case, as Windows does.
bool samePath(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::filesystem::path registryFile() {
    // Found as the program folder is: a relative XDG_CONFIG_HOME or HOME, or none at all, would
    // read the values (and the programs they name) from wherever the program was started.
    const auto base = userBaseFolder("XDG_CONFIG_HOME", ".config");
    return base.empty() ? base : base / "Pitchwright" / "registry.ini";
}

std::string registrySetting(std::string_view fullPath) {
    const auto file = registryFile();
    const auto slash = std::min(fullPath.find('\\'), fullPath.size());
    return (file.empty() ? std::string("registry.ini") : file.string()) + ", section [" +
           std::string(fullPath.substr(0, slash)) + "], key " +
           std::string(fullPath.substr(std::min(slash + 1, fullPath.size())));
}

std::string registryDefault(std::string_view fullPath) {
    // Brindle's installer records its folder; ours is the folder of the brindle stand-in
    // shipped with the programs, built or installed beside the executable, as drovik is found.
    // A brindle that cannot run is passed over.
    if (samePath(fullPath, kBrindleInstallPath)) {
        if (const auto brindle = shippedProgram("brindle"); isExecutableFile(brindle))
            return brindle.parent_path().string();
    }
    return {};
}

std::string readRegistryValue(std::string_view fullPath) {
    const auto slash = fullPath.find('\\');
    if (slash == std::string_view::npos)
        return {};
    auto value =
        readIniString(fullPath.substr(0, slash), fullPath.substr(slash + 1), registryFile());
    if (value.empty())
        value = registryDefault(fullPath);
    return value;
}

} // namespace platform
