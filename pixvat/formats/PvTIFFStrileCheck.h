// Every strip and tile of a TIFF picture checked against the arrays the file stores
// (PvTIFFStoredStrips), before any pixel is read.
#pragma once

#include "pixvat/formats/PvTIFFLayout.h"
#include "pixvat/formats/PvTIFFStoredStrips.h"
#include "pixvat/formats/PvTIFFStrileDecoder.h"

namespace pixvat::tiff {

/// True when every strip or tile of the picture is there as the file of fileSize bytes
/// stores it (read through readAt). Otherwise warns as libtiff's own failure would, at the
/// strip's first row or the tile's corner for a picture read directly (direct: its pixel code
/// is not 0), and returns false. Old-style JPEG, which keeps its data where its own tags say,
/// always passes. On success `budget` is what reading the striles may decode.
bool StrilesAllThere(TIFF* tif, const Layout& l, std::uint32_t fileDepth, bool direct,
                     const PvTIFFReadAt& readAt, std::uint64_t fileSize, const char* name,
                     DecodeBudget& budget);

} // namespace pixvat::tiff
