// JPEG through libjpeg (interface 62): baseline and progressive files read into 8-bit gray or
// colour images, 8-bit images written with a chosen quality.
#pragma once

#include "pixvat/formats/PvImageFile.h"

namespace pixvat {

/// JPEG reader and writer, format code 5. Warnings use the contexts "JPEGReader" and
/// "JPEGWriter"; libjpeg's errors and warnings are passed on as warnings of those contexts.
class PvJPEGImage : public PvStdioImageFile {
public:
    /// Compression quality 0..100 for writing.
    int quality = 85;
    /// Keep the quantisation tables within baseline limits when writing.
    bool baseline = true;

    /// Takes the quality and the baseline switch of the framework when writing.
    void SetOptions(const PvImageReader& reader, bool forWriting) override;
    /// A new 8-bit gray image (gray files) or 8-bit colour image (YCbCr and RGB files, in red,
    /// green, blue). CMYK and YCCK files are refused; a truncated or corrupt stream gives null
    /// after a warning.
    std::unique_ptr<PvImageBase> Read() override;
    /// Writes the first slice of the ROI (a deeper ROI is narrowed to that slice) as gray or
    /// YCbCr JPEG; other pixel types go through the 8-bit conversion first. False after a
    /// warning.
    bool Write(PvImageBase& image, bool convert) override;
};

} // namespace pixvat
