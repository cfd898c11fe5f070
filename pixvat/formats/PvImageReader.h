// The file framework's front: a value object naming a file, its format and the format options,
// which reads the file into a new image or writes an image through the format's class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class SafeSaveSet;
} // namespace platform

namespace pixvat {

class PvImageBase;
class PvImageFile;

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
    /// The run only reads the image it reads here: samples stored in the file as the image
    /// holds them (8-bit PGM and PPM) may then be served by the file's own cached pages
    /// instead of being copied into fresh memory.
    bool onlyRead = false;

    PvImageReader() = default;
    /// The defaults, with the name and the format detected from it (or from the extension).
    PvImageReader(const std::string& name, const char* extension);

    /// Names the file; the format comes from the extension given, else from the name.
    /// Returns the format code (0 when unknown, after a warning).
    int SetFile(const std::string& name, const char* extension);
    /// Names the file with a format code; 0 detects it from the name. Returns the code.
    int SetFile(const std::string& name, int code);

    /// Reads the file into a new image; null after a warning (or silently for format 0). With
    /// fileBytes, the size of the file the pixels were read from is put there (0 when none was
    /// opened).
    std::unique_ptr<PvImageBase> ReadFile(std::uint64_t* fileBytes = nullptr) const;
    /// Writes the image (borrowed; writers may narrow its ROI to one slice); false after a
    /// warning. The target is replaced only when the whole file was written.
    bool WriteFile(PvImageBase& image, bool convert) const;
    /// Writes the image as WriteFile does, but leaves the complete file beside its target for
    /// PvWriteSet to put in place; null after a warning, and nothing is left behind then.
    std::unique_ptr<PvImageFile> WriteStaged(PvImageBase& image, bool convert) const;
};

/// Files written completely beside their targets and put in place together through one
/// platform::SafeSaveSet: all of them, or none when one can not be written or put in place,
/// every old file then kept as it was. Files not put in place are removed when the set goes.
/// A later file for the same name replaces the earlier one; a name that symbolic links lead to
/// a file of the set is refused.
class PvWriteSet {
public:
    PvWriteSet();
    ~PvWriteSet();
    PvWriteSet(const PvWriteSet&) = delete;
    PvWriteSet& operator=(const PvWriteSet&) = delete;

    /// Writes the image to the writer's file (beside it for now); false after a warning.
    bool Add(const PvImageReader& writer, PvImageBase& image, bool convert);
    /// Puts every file in place; false after a warning, with every target as it was before.
    bool Commit();

private:
    std::unique_ptr<platform::SafeSaveSet> m_set;
    std::vector<std::string> m_names; // by number in the set, as messages show them
};

/// True when this build can read files of the format.
bool FormatCanRead(int code);
/// True when this build can write files of the format.
bool FormatCanWrite(int code);

} // namespace pixvat
