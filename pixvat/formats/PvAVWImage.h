// Analyze 7.5 volumes: a 348-byte header file (.hdr) and an image file (.img) of raw voxels.
#pragma once

#include "pixvat/formats/PvImageFile.h"

#include <array>
#include <memory>

namespace pixvat {

/// Analyze (code 200) reader and writer. The base's file is the image file; the header file
/// is a second one. Warnings use "AVWReader"/"AVWWriter" and "PvAVWImage::Open".
class PvAVWImage : public PvImageFile {
public:
    static constexpr std::size_t kHeaderSize = 348;

    PvAVWImage();
    ~PvAVWImage() override;

    /// Opens the header and image files of the pair named by name (see HeaderAndImageNames);
    /// false after a warning naming the file that failed.
    bool Open(const std::string& name, bool forReading) override;
    /// Closes both files.
    void Close() override;
    /// True while both files are open.
    bool IsOpen() const override;
    /// A new image of the header's size and type, voxel size |pixdim|; null after a warning.
    /// A complex datatype is fatal.
    std::unique_ptr<PvImageBase> Read() override;
    /// Writes the image file and then the header; uShort, RGBShort, RGBFloat and uRGBShort
    /// images and axes over 32767 voxels are refused.
    bool Write(PvImageBase& image, bool convert) override;
    /// Puts both files in place together (a platform::SafeSaveSet), and only when both were
    /// completely written.
    bool FinishWrite(bool ok) override;
    /// Closes both files; true when both were completely written.
    bool CloseStaged(bool ok) override;
    /// Hands the image file and then the header to the set; false when the set refuses one.
    bool StageInto(platform::SafeSaveSet& set, std::vector<std::string>& names) override;

    /// The header and image file names of a name: scan.hdr and scan.IMG pair with scan.img and
    /// scan.hdr; any other name (scan, scan.old) gets ".hdr" and ".img" appended.
    static void HeaderAndImageNames(const std::string& name, std::string& header,
                                    std::string& image);

private:
    bool ReadHeader();

    class HeaderFile;
    std::unique_ptr<HeaderFile> m_header;
    std::array<unsigned char, kHeaderSize> m_bytes{}; // the header as stored in the file
    bool m_headerRead = false;
    std::string m_name; // the name given to Open, which messages show
};

} // namespace pixvat
