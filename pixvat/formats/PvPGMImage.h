// Binary portable graymaps and pixmaps (P5, P6), 8 or 16 bits per sample.
#pragma once

#include "pixvat/formats/PvImageFile.h"

namespace pixvat {

/// PGM (code 2) and PPM (code 3) reader and writer. Warnings use "PGMReader"/"PGMWriter".
class PvPGMImage : public PvImageFile {
public:
    /// Write P5 (gray) rather than P6 (colour); set from the format code when writing.
    bool grayOutput = true;
    /// 8-bit samples are served by the file's own pages (PvImageReader::onlyRead).
    bool mapSamples = false;

    void SetOptions(const PvImageReader& reader, bool forWriting) override;
    /// A new image: P5 gives 8-bit gray (code 65), P6 8-bit colour (321); a maximum value
    /// above 255 means two bytes per sample, most significant first, giving unsigned 16-bit
    /// gray (66) or colour (322). Null after a warning.
    std::unique_ptr<PvImageBase> Read() override;
    /// Writes the first slice of the ROI as P5 or P6 with maximum value 255, converting other
    /// pixel types to 8 bits first.
    bool Write(PvImageBase& image, bool convert) override;
};

} // namespace pixvat
