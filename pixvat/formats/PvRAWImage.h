// Raw voxels without a header; the reader takes the dimensions and the element type from the
// command line.
#pragma once

#include "pixvat/formats/PvImageFile.h"

namespace pixvat {

/// RAW (code 300) reader and writer. Warnings use "RAWReader"/"RAWWriter".
class PvRAWImage : public PvImageFile {
public:
    int width = 0, height = 0, depth = 1;
    int pixelType = 0; ///< 0 uChar, 1 short, 2 ushort, 3 int, 4 (none), 5 float, 6 double
    bool littleEndian = true;
    bool planar = false;

    /// Takes the RAW fields of the reader when reading.
    void SetOptions(const PvImageReader& reader, bool forWriting) override;
    /// A gray image when the file holds width x height x depth elements, a colour one when it
    /// holds three times that; null after a warning.
    std::unique_ptr<PvImageBase> Read() override;
    /// Writes the ROI's voxels (all slices), colour interleaved, in the machine's byte order.
    bool Write(PvImageBase& image, bool convert) override;
};

} // namespace pixvat
