// Text images: a three-line header and one voxel per line, keeping the pixel type and a volume.
#pragma once

#include "pixvat/formats/PvImageFile.h"

namespace pixvat {

/// TXT (code 400) reader and writer. Warnings use "TXTReader"/"TXTWriter".
class PvTXTImage : public PvImageFile {
public:
    /// Opens in text mode.
    bool Open(const std::string& name, bool forReading) override;
    /// A new 8-bit, short or float image, gray or colour, of the header's size; null after a
    /// warning.
    std::unique_ptr<PvImageBase> Read() override;
    /// Writes the ROI (all slices) of a uChar, sShort or float image, gray or colour. Other
    /// pixel types print "Not supported pixel type!" on standard output and write nothing.
    bool Write(PvImageBase& image, bool convert) override;
};

/// The shortest text of a float that reads back to it: the six-digit "%g" form when that is
/// exact, else the shortest round-trip form. Appends to out.
void AppendFloatText(std::string& out, float value);

} // namespace pixvat
