// The atlas bitmap: what GenTexture draws, and the 24-bit Windows bitmap it is saved as.
#pragma once

#include "skarp/AtlasTexture.h"
#include "stadium/binaryOps.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace skarp {

/// Everything the atlas bitmap shows, in pixels: a black area, the mark text in dark grey at
/// its position, then every picture stretched into its rectangle, later ones on top.
struct AtlasDrawing {
    struct Item {
        std::shared_ptr<const AtlasPicture> picture;
        std::int32_t left = 0; // pixel rectangle, right and bottom exclusive
        std::int32_t top = 0;
        std::int32_t right = 0;
        std::int32_t bottom = 0;
    };
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string markText;
    double markX = 0;
    double markY = 0;
    std::vector<Item> items;
};

/// Paints a drawing into width * height pixels 0x00RRGGBB, rows top to bottom; an empty
/// result when it could not be painted. The window layer provides it (pictures, fonts).
using AtlasPainter = std::function<std::vector<std::uint32_t>(const AtlasDrawing&)>;

/// A complete uncompressed 24-bit Windows bitmap file (96 dots per inch) of the pixels
/// (0x00RRGGBB, rows top to bottom); width and height must be above 0 and match the pixels.
stadium::binaryOps::Bytes buildBmp24(std::int32_t width, std::int32_t height,
                                     const std::vector<std::uint32_t>& pixels);

} // namespace skarp
