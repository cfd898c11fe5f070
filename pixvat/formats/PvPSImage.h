// Encapsulated PostScript: an 8-bit gray or colour image as hexadecimal image data.
#pragma once

#include "pixvat/formats/PvImageFile.h"

namespace pixvat {

/// PostScript (code 10) writer, and reader of the files it writes. Warnings use "PSReader".
class PvPSImage : public PvImageFile {
public:
    /// Opens in text mode.
    bool Open(const std::string& name, bool forReading) override;
    /// A new 8-bit gray or colour image from a file laid out as the writer does; null after a
    /// warning.
    std::unique_ptr<PvImageBase> Read() override;
    /// Writes the ROI as an EPSF 3.0 file (gray: every ROI slice's voxels; colour: the first
    /// ROI slice), converting other pixel types to 8 bits first.
    bool Write(PvImageBase& image, bool convert) override;
};

} // namespace pixvat
