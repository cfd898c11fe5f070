// MIT images: an 8-byte header of four 16-bit values and the raw voxels of one 2D image.
#pragma once

#include "pixvat/formats/PvImageFile.h"

namespace pixvat {

/// MIT (code 100) reader and writer. Warnings use "MITReader"/"MITWriter".
class PvMITImage : public PvImageFile {
public:
    /// A new image of the header's type and size; null after a warning.
    std::unique_ptr<PvImageBase> Read() override;
    /// Writes the header and the ROI's voxels (every ROI slice), keeping the pixel type;
    /// images wider or higher than 65535 voxels are refused.
    bool Write(PvImageBase& image, bool convert) override;
};

} // namespace pixvat
