// The file framework's front: a value object naming a file, its format and the format options,
// which reads the file into a new image or writes an image through the format's class.
#pragma once

#include <memory>
#include <string>

namespace pixvat {

class PvImageBase;

/// Reads and writes image files by format code. Reused for every read and write of a run.
class PvImageReader {
public:
    std::string fileName;
    int format = 0;
    int tiffCompression = 5; ///< TIFF compression for writing (5 = LZW)
    int jpegQuality = 85;    ///< 0..100
    bool jpegBaseline = true;
    int aviFrameRate = 10; ///< frames per second
    int rawWidth = 0, rawHeight = 0, rawDepth = 1;
    int rawPixelType = 0; ///< element type of a RAW file, 0 to 6
    bool rawLittleEndian = true;
    bool rawPlanar = false;

    PvImageReader() = default;
    /// The defaults, with the name and the format detected from it (or from the extension).
    PvImageReader(const std::string& name, const char* extension);

    /// Names the file; the format comes from the extension given, else from the name.
    /// Returns the format code (0 when unknown, after a warning).
    int SetFile(const std::string& name, const char* extension);
    /// Names the file with a format code; 0 detects it from the name. Returns the code.
    int SetFile(const std::string& name, int code);

    /// Reads the file into a new image; null after a warning (or silently for format 0).
    std::unique_ptr<PvImageBase> ReadFile() const;
    /// Writes the image (borrowed; writers may narrow its ROI to one slice); false after a
    /// warning. The target is replaced only when the whole file was written.
    bool WriteFile(PvImageBase& image, bool convert) const;
};

/// True when this build can read files of the format.
bool FormatCanRead(int code);
/// True when this build can write files of the format.
bool FormatCanWrite(int code);

} // namespace pixvat
