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
#include "pixvat/formats/PvReadBudget.h"
#include "pixvat/formats/PvTIFFDirectRead.h"
#include "pixvat/formats/PvTIFFLayout.h"
#include "pixvat/formats/PvTIFFLibrary.h"
#include "pixvat/formats/PvTIFFRGBA.h"
#include "pixvat/formats/PvTIFFStrileCheck.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvPixelCode.h"
#include "pixvat/ops/PvImageFactory.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace pixvat {

using namespace tiff;

namespace {

// The samples the file declares must be able to come out of its bytes. Fax codes give a row of
// any width from as little as one bit (a blank row of Group 4 is one), so a 1-bit fax picture
// is bound by its rows, no more than the file has bits; what reading it takes is then held to
// the read's budget like every other.
bool SamplesFitFile(const Layout& l, std::uint64_t fileSize) {
    const std::uint64_t limit = ExpansionLimit(l.compression);
    const std::uint64_t pixels = std::uint64_t(l.width) * l.height; // < 2^64 for 32-bit sizes
    const std::uint64_t sampleBits = std::uint64_t(l.bits) * l.samples;
    const bool fax =
        l.compression == COMPRESSION_CCITTRLE || l.compression == COMPRESSION_CCITTFAX3 ||
        l.compression == COMPRESSION_CCITTFAX4 || l.compression == COMPRESSION_CCITTRLEW;
    if (fax && sampleBits == 1)
        return std::uint64_t(l.height) * l.depth <= SaturatingMul(fileSize, 8);
    return pixels <= UINT64_MAX / l.depth / std::max<std::uint64_t>(sampleBits, 1) &&
           FitsCompressedData(pixels * l.depth * sampleBits / 8, fileSize, limit);
}

// Whether the pixels are what the file says they are, where libtiff fills in a tag without a
// word: a Photometric tag it changed (a palette picture without its ColorMap it makes gray, or
// RGB), and no Photometric tag at all where the samples do not tell one: one sample is gray
// and three are RGB, but libtiff reads any other number as gray from the first sample.
bool PixelsAsStored(const Layout& l, const std::optional<PvTIFFStoredStrips>& stored) {
    if (l.compression == COMPRESSION_OJPEG) // its own repairs, which its readers count on
        return true;
    if (!l.photometricStored && l.samples != 1 && l.samples != 3)
        return false;
    return !stored || !stored->photometric || *stored->photometric == l.photometric;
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
    // The file's own tags, read between libtiff's calls and left where the file stood, as
    // libtiff's reads through the file itself count on.
    const auto readAt = [this](std::uint64_t offset, void* into, std::size_t count) {
        if (offset > std::uint64_t(INT64_MAX))
            return false;
        const std::uint64_t here = Tell();
        const bool read = Seek(std::int64_t(offset), 0) && ReadBytes(into, count) == count;
        Seek(std::int64_t(here), 0);
        return read;
    };
    const std::uint64_t fileSize = FileSize();
    const std::optional<PvTIFFStoredStrips> stored =
        ReadStoredStrips(readAt, fileSize, StrilesOf(tif.get(), l, l.depth, std::nullopt).Total());
    if (!PixelsAsStored(l, stored)) {
        PvWarning("TIFFReader", "%s -- Error occurs when reading!", name);
        return nullptr;
    }
    const int code = DirectCode(l);
    const Route route = RouteOf(l, code);
    const std::uint32_t fileDepth = l.depth;
    // Strips and libtiff's RGBA reading hold one slice; only tiles carry a volume.
    if (!(code && l.tiled) && l.depth > 1) {
        PvWarning("TIFFReader", "%s -- Only the first of %u slices can be read!", name, l.depth);
        l.depth = 1;
    }
    // What the read takes is counted as it is about to be taken: the image (and libtiff's
    // raster) first, then in the check of the striles what decoding them writes, before any of
    // it is allocated or decoded.
    PvReadBudget readBudget(fileSize);
    const bool colour = route == Route::Direct
                            ? PvIsColourCode(code)
                            : l.samples >= 3 || l.photometric == PHOTOMETRIC_PALETTE;
    const unsigned bytesPerVoxel = route == Route::Direct ? unsigned(PvBytesPerVoxel(code))
                                   : colour               ? 3
                                                          : 1;
    if (!SamplesFitFile(l, fileSize) || !readBudget.Take(ReadCost(l, route, bytesPerVoxel))) {
        PvWarning("TIFFReader", "%s -- Image of %u x %u x %u pixels is larger than the file!", name,
                  l.width, l.height, l.depth);
        return nullptr;
    }
    // Every strip or tile must be there as the file stores it; one that is not fails the read
    // as libtiff's own failure would: at the strip's first row, the tile's corner, or as a
    // failed RGBA image.
    DecodeBudget budget(readBudget);
    if (!StrilesAllThere(tif.get(), l, fileDepth, route == Route::Direct, stored, fileSize, name,
                         budget))
        return nullptr;

    // Any error libtiff reports while decoding fails the read, even where it still delivers
    // (zero-filled) rows, and so does a warning that data was lost.
    report.failed = false;
    report.decoding = true;
    report.layout = &l;
    const ReadContext file{name, report, fileSize, budget};
    std::unique_ptr<PvImageBase> image;
    if (route == Route::Direct) {
        image = PvCreateImage(code);
        image->Allocate(l.width, l.height, l.depth);
        const bool ok = l.tiled ? ReadTiles(tif.get(), l, *image, file)
                                : ReadStrips(tif.get(), l, *image, file);
        if (!ok)
            return nullptr;
    } else if (!(image = route == Route::Bilevel ? ReadBilevel(tif.get(), l, file)
                                                 : ReadRGBA(tif.get(), l, file))) {
        return nullptr;
    }
    if (report.failed) {
        PvWarning("TIFFReader", "%s -- Error occurs when reading!", name);
        return nullptr;
    }
    // libtiff's RGBA reading has turned such a picture round already.
    if (route == Route::Direct && l.photometric == PHOTOMETRIC_MINISWHITE)
        InvertMinIsWhite(*image);
    return image;
}

} // namespace pixvat
