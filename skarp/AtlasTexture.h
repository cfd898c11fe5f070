// The texture table of the atlas editor: one entry per texture file, with its loaded picture
// and the rectangle it was given on the atlas. No window code: the model builder reads it too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skarp {

/// A loaded picture: its pixel size and its pixels as 0xAARRGGBB, rows top to bottom.
struct AtlasPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
};

/// One texture of the atlas. Left, Top, Right and Bottom are editor units (twips in Skarp,
/// pixels in the importer), Right and Bottom exclusive; they stay 0 until the atlas bitmap is
/// generated.
struct AtlasTexture {
    std::string Name;
    std::string Path;
    std::shared_ptr<const AtlasPicture> Picture;
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

/// The texture table of one program: texture number i is entry i - 1. The count, not the
/// array's size, says how many entries are in use.
struct AtlasTable {
    std::vector<AtlasTexture> atlasTextures;
    std::int32_t atlasTextureCount = 0;

    /// Appends an entry and counts it.
    void add(AtlasTexture texture);
    /// Entries in use: the count, bounded by the array.
    std::size_t used() const;
    /// Empties the table.
    void clear();
};

} // namespace skarp
