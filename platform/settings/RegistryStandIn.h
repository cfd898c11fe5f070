// The registry values the Windows programs read, kept in a per-user profile file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

/// Pitchwright/registry.ini in the user's configuration folder (userBaseFolder: an absolute
/// $XDG_CONFIG_HOME, else ~/.config of an absolute HOME, else of the account's home); empty when
/// none is known, never a relative path. One section per hive, keys are the rest of the value's
/// path ("SOFTWARE\TARVIC SPORTS\VAVU 2003\Install Dir").
std::filesystem::path registryFile();

/// Where the value at "HIVE\key\value" is set, as messages name it: "FILE, section [HIVE], key
/// KEY", FILE being registryFile() ("registry.ini" where none is known) and KEY the rest of the
/// value's path, the line to write in that section (as a config.ini setting is named).
std::string registrySetting(std::string_view fullPath);

/// The registry value that names Brindle's folder.
inline constexpr const char* kBrindleInstallPath =
    "HKEY_CURRENT_USER\\Software\\Varnholt\\Brindle\\InstallPath";

/// What a value that registryFile() leaves unset or empty reads as, as an installer would have
/// written it: Brindle's "InstallPath" is the executable's folder when it holds an executable
/// "brindle" (shippedProgram); every other value is empty text.
std::string registryDefault(std::string_view fullPath);

/// The value at "HIVE\key\value" from registryFile(), else registryDefault(); empty text when
/// neither has one.
std::string readRegistryValue(std::string_view fullPath);

} // namespace platform
