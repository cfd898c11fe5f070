// A TIFF picture whose samples pixvat holds as they are, read straight into an image of its own
// pixel type.
#pragma once

#include "pixvat/formats/PvTIFFLayout.h"
#include "pixvat/formats/PvTIFFLibrary.h"
#include "pixvat/formats/PvTIFFStrileCheck.h"
#include "pixvat/image/PvImageBase.h"

#include <cstddef>
#include <cstdint>

namespace pixvat::tiff {

/// Reads the samples of a tiled file into the image; false after a warning. What its scratch
/// takes comes out of the budget first.
bool ReadTiles(TIFF* tif, const Layout& l, PvImageBase& image, const ReadContext& file);

/// Reads the samples of a stripped file into the image's first slice; false after a warning.
bool ReadStrips(TIFF* tif, const Layout& l, PvImageBase& image, const ReadContext& file);

/// The byte of the image's buffer at which voxel (x, y, z) begins, reckoned in std::size_t: a
/// picture's sides and slices may pass what an int holds, and so may their products.
std::size_t VoxelOffset(const PvImageBase& image, std::uint32_t x, std::uint32_t y,
                        std::uint32_t z);

/// Samples of a min-is-white file count down from white: turns them the usual way round.
void InvertMinIsWhite(PvImageBase& image);

} // namespace pixvat::tiff
