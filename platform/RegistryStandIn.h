// The registry values the Windows programs read, kept in a per-user profile file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

/// ~/.config/Pitchwright/registry.ini (or under $XDG_CONFIG_HOME): one section per hive, keys
/// are the rest of the value's path ("SOFTWARE\TARVIC SPORTS\VAVU 2003\Install Dir").
std::filesystem::path registryFile();

/// The value at "HIVE\key\value" from registryFile(); empty text when missing.
std::string readRegistryValue(std::string_view fullPath);

} // namespace platform
