// Windows bitmaps: uncompressed 1, 4, 8, 16, 24 and 32 bits per pixel (with bit-field masks
// for 16 and 32) read into 8-bit gray or colour images; 8-bit gray and 24-bit colour written.
#pragma once

#include "pixvat/formats/PvImageFile.h"

namespace pixvat {

/// BMP reader and writer, format code 1. Warnings use the contexts "BMPReader"/"BMPWriter".
class PvBMPImage : public PvImageFile {
public:
    /// A new 8-bit gray image (gray palette) or 8-bit colour image; null after a warning for
    /// a bad header, an unsupported layout or a file shorter than its pixel data.
    std::unique_ptr<PvImageBase> Read() override;
    /// Writes the first slice of the ROI: 8-bit gray with a gray palette, colour as 24 bits.
    /// Other pixel types go through the 8-bit conversion first.
    bool Write(PvImageBase& image, bool convert) override;
};

} // namespace pixvat
