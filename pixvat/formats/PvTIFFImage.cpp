// The TIFF reader over libtiff: the picture's layout, its bounds and the check of its strips
// and tiles, then its pixels read directly (PvTIFFDirectRead) or through libtiff's RGBA
// conversion (PvTIFFRGBA); the writer is in PvTIFFWriter.cpp.
//
// libtiff reads a duplicate of the framework's file descriptor and writes through the file's
// own writes and seeks (so the framework's own close, and the temporary file it renames on
// success, stay as for every format, and a failed write keeps its reason), and reports through
// handlers of this open only, which pass its messages on as our warnings. LZW strips and tiles
// are compressed by our own encoder, LZW strips decoded by our own decoder where nothing needs
// doing after decoding, and Deflate strips and tiles by our own decoder, which reads each
// stream to its end and compares its check value; libtiff writes and reads the file around
// them. Before any pixel is read, every strip and tile is checked against the arrays the file
// stores (PvTIFFStoredStrips), which libtiff repairs as it reads them.
//
// Tags read: ImageWidth (256), ImageLength (257), ImageDepth (32997, default 1),
// PhotometricInterpretation (262), SampleFormat (339, default 1 unsigned; 2 signed; 3 float),
// PlanarConfiguration (284, default 1 contiguous; 2 one plane per sample), BitsPerSample (258),
// SamplesPerPixel (277), Compression (259), RowsPerStrip (278), TileWidth (322), TileLength
// (323), TileDepth (32998, default 1), Orientation (274), and for LZW and Deflate data FillOrder
// (266) and Predictor (317); the strip and tile arrays (273, 279, 324, 325) from the file too.
// A volume is stored in tiles of one slice each (libtiff knows both depth tags, but delivers
// only one slice of a deeper tile).
#include "pixvat/formats/PvTIFFImage.h"

#include "pixvat/formats/PvImageReader.h"
#include "pixvat/formats/PvTIFFDirectRead.h"
#include "pixvat/formats/PvTIFFLayout.h"
#include "pixvat/formats/PvTIFFLibrary.h"
#include "pixvat/formats/PvTIFFRGBA.h"
#include "pixvat/formats/PvTIFFStrileCheck.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/ops/PvImageFactory.h"

#include <algorithm>
#include <cstdint>

namespace pixvat {

using namespace tiff;

namespace {

// The most pixels a fax picture may have beyond what its bytes bound: a large scanned page (A0
// at 600 dpi is some 560 million).
constexpr std::uint64_t kFaxPagePixels = std::uint64_t{1} << 30;

// The samples the file declares must be able to come out of its bytes. Fax codes give a row of
// any width from as little as one bit (a blank row of Group 4 is one), so a 1-bit fax picture
// is bound by its rows, no more than the file has bits, and by the memory of a large page.
bool SamplesFitFile(const Layout& l, std::uint64_t fileSize) {
    const std::uint64_t limit = ExpansionLimit(l.compression);
    const std::uint64_t pixels = std::uint64_t(l.width) * l.height; // < 2^64 for 32-bit sizes
    const std::uint64_t sampleBits = std::uint64_t(l.bits) * l.samples;
    const bool fax =
        l.compression == COMPRESSION_CCITTRLE || l.compression == COMPRESSION_CCITTFAX3 ||
        l.compression == COMPRESSION_CCITTFAX4 || l.compression == COMPRESSION_CCITTRLEW;
    if (fax && sampleBits == 1 && std::uint64_t(l.height) * l.depth <= SaturatingMul(fileSize, 8) &&
        SaturatingMul(pixels, l.depth) <= kFaxPagePixels)
        return true;
    return pixels <= UINT64_MAX / l.depth / std::max<std::uint64_t>(sampleBits, 1) &&
           FitsCompressedData(pixels * l.depth * sampleBits / 8, fileSize, limit);
}

} // namespace

void PvTIFFImage::SetOptions(const PvImageReader& reader, bool forWriting) {
    if (forWriting)
        compression = reader.tiffCompression;
}

std::unique_ptr<PvImageBase> PvTIFFImage::Read() {
    const char* name = FileName().c_str();
    TiffReport report{"TIFFReader", name};
    ClientFile client{*this};
    // Read, not mapped: strips stored as they are decoded then come straight into the image
    // in one read each, and the others are read whole before decoding; a mapping would be
    // copied from page by page.
    const TiffPtr tif = OpenTiff(client, name, "rm", report);
    if (!tif) {
        PvWarning("TIFFReader", "%s is not a valid TIFF file!", name);
        return nullptr;
    }
    // A picture libtiff would read with a tag of its own making is not the file's.
    if (report.repaired) {
        PvWarning("TIFFReader", "%s -- Error occurs when reading!", name);
        return nullptr;
    }
    Layout l = ReadLayout(tif.get());
    if (std::uint64_t(l.width) * l.height == 0 || l.depth == 0) {
        PvWarning("TIFFReader", "%s -- Not a Valid TIFF image! (imagesize: %u x %u)", name, l.width,
                  l.height);
        return nullptr;
    }
    if (!TIFFIsCODECConfigured(l.compression)) {
        PvWarning("TIFFReader", "%s -- Compression %u is not supported!", name,
                  unsigned(l.compression));
        return nullptr;
    }
    const int code = DirectCode(l);
    const std::uint32_t fileDepth = l.depth;
    // Strips and libtiff's RGBA reading hold one slice; only tiles carry a volume.
    if (!(code && l.tiled) && l.depth > 1) {
        PvWarning("TIFFReader", "%s -- Only the first of %u slices can be read!", name, l.depth);
        l.depth = 1;
    }
    const std::uint64_t fileSize = FileSize();
    if (!SamplesFitFile(l, fileSize)) {
        PvWarning("TIFFReader", "%s -- Image of %u x %u x %u pixels is larger than the file!", name,
                  l.width, l.height, l.depth);
        return nullptr;
    }
    // Every strip or tile must be there as the file stores it; one that is not fails the read
    // as libtiff's own failure would: at the strip's first row, the tile's corner, or as a
    // failed RGBA image. The file is read between libtiff's calls and left where it stood, as
    // libtiff's reads through the file itself count on.
    const auto readAt = [this](std::uint64_t offset, void* into, std::size_t count) {
        if (offset > std::uint64_t(INT64_MAX))
            return false;
        const std::uint64_t here = Tell();
        const bool read = Seek(std::int64_t(offset), 0) && ReadBytes(into, count) == count;
        Seek(std::int64_t(here), 0);
        return read;
    };
    DecodeBudget budget;
    if (!StrilesAllThere(tif.get(), l, fileDepth, code != 0, readAt, fileSize, name, budget))
        return nullptr;

    // Any error libtiff reports while decoding fails the read, even where it still delivers
    // (zero-filled) rows, and so does a warning that data was lost.
    report.failed = false;
    report.decoding = true;
    const ReadContext file{name, report, fileSize, budget};
    std::unique_ptr<PvImageBase> image;
    if (code) {
        image = PvCreateImage(code);
        image->Allocate(l.width, l.height, l.depth);
        const bool ok = l.tiled ? ReadTiles(tif.get(), l, *image, file)
                                : ReadStrips(tif.get(), l, *image, file);
        if (!ok)
            return nullptr;
    } else if (!(image = ReadRGBA(tif.get(), l, file))) {
        return nullptr;
    }
    if (report.failed) {
        PvWarning("TIFFReader", "%s -- Error occurs when reading!", name);
        return nullptr;
    }
    // libtiff's RGBA reading has turned such a picture round already.
    if (code && l.photometric == PHOTOMETRIC_MINISWHITE)
        InvertMinIsWhite(*image);
    return image;
}

} // namespace pixvat
