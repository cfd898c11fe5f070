// Windows profile files (config.ini): sections in brackets and key=value lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

/// Longest value a read returns; longer values are cut.
inline constexpr std::size_t kIniValueMax = 254;
/// The largest profile file read, bytes: a documented cap far above any settings file, so a
/// huge file in its place is not read into memory; such a file reads as empty and is not
/// replaced.
inline constexpr std::uintmax_t kIniFileMax = 16u << 20;

/// The value of key in section (names compared without regard to case), at most 254
/// characters; empty text when the file, the section or the key is missing, and when the file
/// is no regular file (a folder, pipe or device is not read) or is larger than kIniFileMax.
std::string readIniString(std::string_view section, std::string_view key,
                          const std::filesystem::path& file);

/// Writes key=value into section, creating file, section and key as needed. Every other
/// line of the file, its comments and its line ends stay byte for byte. False when the
/// file cannot be written, or exists but cannot be read or is larger than kIniFileMax (it is
/// then left as it was).
bool writeIniString(std::string_view section, std::string_view key,
                    const std::filesystem::path& file, std::string_view value);

} // namespace platform
