// Tagged Image File Format through libtiff: 2D images and 3D volumes (ImageDepth, TileDepth)
// of every pixel type, in strips or tiles, contiguous or planar; written LZW-compressed.
#pragma once

#include "pixvat/formats/PvImageFile.h"

namespace pixvat {

/// TIFF reader and writer, format code 150. Warnings use the contexts "TIFFReader" and
/// "TIFFWriter"; libtiff's own errors and warnings are passed on as warnings of those contexts.
class PvTIFFImage : public PvStdioImageFile {
public:
    /// Compression scheme for writing (TIFF code: 1 none, 5 LZW).
    int compression = 5;

    /// Takes the framework's compression scheme when writing.
    void SetOptions(const PvImageReader& reader, bool forWriting) override;
    /// A new image of the file's own pixel type where pixvat has one (8- and 16-bit unsigned
    /// or signed, 32-bit int, float and double gray; 8- and 16-bit and float colour), else an
    /// 8-bit gray or colour image through libtiff's RGBA reading (palette, 1- to 4-bit, alpha,
    /// YCbCr, CMYK ...). Null after a warning, also when the data cannot be read completely.
    std::unique_ptr<PvImageBase> Read() override;
    /// WriteTIFF with the compression scheme set.
    bool Write(PvImageBase& image, bool convert) override;
    /// Writes the ROI keeping its pixel type: one slice in strips, a deeper ROI as a volume of
    /// one tile per slice. With convert the values are first stretched over the type's range.
    /// False after a warning. After a volume the image's ROI is the whole image.
    bool WriteTIFF(PvImageBase& image, int compressionScheme, bool convert);
};

} // namespace pixvat
