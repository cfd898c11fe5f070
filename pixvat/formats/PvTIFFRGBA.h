// A TIFF picture that pixvat holds in no pixel type of its own, read through libtiff's RGBA
// conversion into an 8-bit gray or colour image.
#pragma once

#include "pixvat/formats/PvTIFFLayout.h"
#include "pixvat/formats/PvTIFFLibrary.h"
#include "pixvat/formats/PvTIFFStrileDecoder.h"
#include "pixvat/image/PvImageBase.h"

#include <memory>

namespace pixvat::tiff {

/// Reads any other kind of file through libtiff's RGBA interface into an 8-bit image; null
/// after a warning.
std::unique_ptr<PvImageBase> ReadRGBA(TIFF* tif, const Layout& l, const ReadContext& file);

} // namespace pixvat::tiff
