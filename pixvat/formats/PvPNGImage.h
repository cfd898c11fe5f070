// Portable Network Graphics through libpng: every bit depth and colour type read into 8-bit
// gray or colour images (alpha composed over a fixed background), 8-bit gray or RGB written.
#pragma once

#include "pixvat/formats/PvImageFile.h"

namespace pixvat {

/// PNG reader and writer, format code 7. Warnings use the contexts "PNGReader"/"PNGWriter";
/// libpng's own errors and warnings are passed on as warnings of those contexts.
class PvPNGImage : public PvStdioImageFile {
public:
    /// A new 8-bit gray image (gray, gray with alpha, palettes of gray entries) or 8-bit colour
    /// image (RGB, RGBA, coloured palettes). Samples of 1, 2 and 4 bits are scaled to 0..255,
    /// 16-bit samples keep their high byte, transparent parts are composed over red 31, green
    /// 127, blue 255 (gray files over black). Null after a warning.
    std::unique_ptr<PvImageBase> Read() override;
    /// Writes the first slice of the ROI as 8-bit gray or RGB, not interlaced; other pixel
    /// types go through the 8-bit conversion first. False after a warning.
    bool Write(PvImageBase& image, bool convert) override;
};

} // namespace pixvat
