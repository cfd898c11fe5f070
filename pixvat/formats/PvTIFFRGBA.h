// A TIFF picture that pixvat holds in no pixel type of its own, read through libtiff's RGBA
// conversion into an 8-bit gray or colour image, or as that conversion gives it.
#pragma once

#include "pixvat/formats/PvTIFFLayout.h"
#include "pixvat/formats/PvTIFFLibrary.h"
#include "pixvat/formats/PvTIFFStrileCheck.h"
#include "pixvat/image/PvImageBase.h"

#include <memory>

namespace pixvat::tiff {

/// Reads any other kind of file through libtiff's RGBA interface into an 8-bit image; null
/// after a warning. The raster and the image are the caller's to take from the budget (see
/// ReadCost); what the reading needs beyond them it takes itself.
std::unique_ptr<PvImageBase> ReadRGBA(TIFF* tif, const Layout& l, const ReadContext& file);

/// Reads a 1-bit gray picture into an 8-bit gray image as libtiff's RGBA reading gives it (0
/// and 255, min-is-white turned round, flipped to stand top left), without its raster of 4
/// bytes a pixel; null after a warning. The image is the caller's to take from the budget.
std::unique_ptr<PvImageBase> ReadBilevel(TIFF* tif, const Layout& l, const ReadContext& file);

} // namespace pixvat::tiff
