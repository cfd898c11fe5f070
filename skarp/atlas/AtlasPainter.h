// Pictures of the atlas editor through Qt: loading a texture file, and painting the atlas
// bitmap that GenTexture saves.
#pragma once

#include "skarp/AtlasBitmap.h"
#include "skarp/AtlasTexture.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace skarp {

/// The largest picture file read, bytes: a documented cap far above any texture.
constexpr std::uintmax_t kMaxPictureFileSize = 256u << 20;

/// Loads an image file as a picture; null when it cannot be read as an image, is no regular
/// file or is larger than kMaxPictureFileSize.
std::shared_ptr<const AtlasPicture> loadAtlasPicture(const std::filesystem::path& file);
/// A picture's pixels as an image that shares them (valid while the picture lives).
QImage pictureImage(const AtlasPicture& picture);
/// Paints the atlas bitmap: black, the mark text (Arial 14 point italic, or a sans-serif face
/// where Arial is missing) in dark grey, then each picture stretched into its rectangle, later
/// ones on top. Needs a QGuiApplication (fonts). Returns 0x00RRGGBB pixels, rows top first.
std::vector<std::uint32_t> paintAtlasDrawing(const AtlasDrawing& drawing);
/// The atlas font: Arial 14 point italic with a sans-serif fallback.
QFont atlasFont();

} // namespace skarp
