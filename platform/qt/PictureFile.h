// Pictures the windows show from files: read through the one input opener, decoded in memory.
#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

/// The largest picture file a window reads, bytes: a documented cap far above any texture of
/// the game, which keeps a huge file from filling the memory.
constexpr std::uintmax_t kMaxPictureFileBytes = 256u << 20;

/// Reads a picture file: a regular file of at most kMaxPictureFileBytes (a pipe or device is
/// refused at once), decoded from its bytes, the file's suffix naming the format for those
/// without a signature. A null image when it cannot be read or decoded, with the reason in
/// *error (when given).
QImage readPictureFile(const std::filesystem::path& file, std::string* error = nullptr);

} // namespace platform
