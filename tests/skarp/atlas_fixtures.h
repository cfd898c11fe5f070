// Pictures for the atlas editor's tests and fuzz target, made in memory.
#pragma once

#include "skarp/AtlasTexture.h"

#include <memory>

namespace atlastest {

/// A picture of one colour (0xAARRGGBB).
inline std::shared_ptr<const skarp::AtlasPicture> picture(int width, int height,
                                                          std::uint32_t colour = 0xFF808080u) {
    auto p = std::make_shared<skarp::AtlasPicture>();
    p->width = width;
    p->height = height;
    p->pixels.assign(static_cast<std::size_t>(width) * height, colour);
    return p;
}

} // namespace atlastest
