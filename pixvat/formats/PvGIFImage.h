// Graphics Interchange Format with an LZW coder of our own: GIF87a and GIF89a files read into
// 8-bit gray or colour images, 8-bit images written as GIF87a with a 256-entry colour table.
#pragma once

#include "pixvat/formats/PvImageFile.h"

namespace pixvat {

/// GIF reader and writer, format code 4. Warnings use the contexts "GIFReader"/"GIFWriter".
class PvGIFImage : public PvImageFile {
public:
    /// The first image of the file as a new 8-bit gray image (when every colour table entry
    /// is gray) or 8-bit colour image; interlaced images are put in row order. Null after a
    /// warning for a bad signature, an image outside the screen, corrupt or missing data.
    std::unique_ptr<PvImageBase> Read() override;
    /// Writes the first slice of the ROI (a deeper ROI is narrowed to that slice): gray images
    /// with a gray ramp, colour images reduced to 256 colours by QuantizeRGB; other pixel types
    /// are converted to 8 bits first. False after a warning.
    bool Write(PvImageBase& image, bool convert) override;
};

} // namespace pixvat
