// Windows profile files (config.ini): sections in brackets and key=value lines.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

/// Longest value a read returns; longer values are cut.
inline constexpr std::size_t kIniValueMax = 254;

/// The value of key in section (names compared without regard to case), at most 254
/// characters; empty text when the file, the section or the key is missing, and when the file
/// is no regular file (a folder, pipe or device is not read).
std::string readIniString(std::string_view section, std::string_view key,
                          const std::filesystem::path& file);

/// Writes key=value into section, creating file, section and key as needed. Every other
/// line of the file, its comments and its line ends stay byte for byte. False when the
/// file cannot be written, or exists but cannot be read (it is then left as it was).
bool writeIniString(std::string_view section, std::string_view key,
                    const std::filesystem::path& file, std::string_view value);

} // namespace platform
