// How a TIFF picture is laid out, as its first directory says through libtiff: its sizes and
// samples, its scheme, and how its strips or tiles divide it.
#pragma once

#include <cstdint>
#include <optional>
#include <tiffio.h>

namespace pixvat::tiff {

/// The tags of the first directory that decide how its pixels are read, with their defaults.
struct Layout {
    std::uint32_t width = 0, height = 0, depth = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    std::uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    /// Predictor where the scheme knows one (LZW, Deflate and the like), FillOrder for all.
    std::uint16_t predictor = PREDICTOR_NONE, fillOrder = FILLORDER_MSB2LSB;
    /// Whether the file has a Photometric tag: without one, photometric is what one or three
    /// samples stand for.
    bool photometricStored = true;
    bool tiled = false;
    std::uint32_t tileWidth = 0, tileLength = 0, tileDepth = 1;
};

/// The layout libtiff read from the current directory.
Layout ReadLayout(TIFF* tif);

/// a * b, or UINT64_MAX where the product does not fit: for sizes from a header, which a bound
/// then refuses.
inline std::uint64_t SaturatingMul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

/// One plane per sample: a planar file of more than one sample.
inline bool SeparatePlanes(const Layout& l) {
    return l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
}

inline bool IsDeflate(std::uint16_t compression) {
    return compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE;
}

/// The pixel code that holds the file's samples as they are, or 0 when the file goes through
/// libtiff's RGBA reading. 16-bit samples are unsigned unless SampleFormat says signed.
int DirectCode(const Layout& l);

/// How many bytes one byte of the scheme's coded data can become at most.
std::uint64_t ExpansionLimit(std::uint16_t compression);

/// The three ways a picture's pixels are read: straight into an image of their own pixel type,
/// 1-bit gray unpacked into an 8-bit gray image, or anything else through libtiff's conversion
/// into an RGBA raster of 4 bytes a pixel and from there into an 8-bit image.
enum class Route { Direct, Bilevel, RGBA };

/// The route of a picture whose pixel code (DirectCode) is code.
Route RouteOf(const Layout& l, int code);

/// The bytes a read of the picture takes before any strip or tile is decoded: the image (of
/// bytesPerVoxel bytes a voxel, slices as l.depth says) and, through libtiff's conversion, its
/// raster, each allocated and then written over once more by the pass that fills it (the
/// conversion into the raster, the raster's copy into the image, the unpacking of 1-bit rows).
/// What decoding the strips and tiles writes is counted by the check of the striles. UINT64_MAX
/// where the count passes 64 bits.
std::uint64_t ReadCost(const Layout& l, Route route, unsigned bytesPerVoxel);

/// How the strips or tiles of a file lie: strile s * perPlane + k holds part k of plane s, for
/// strips the rows from k * rowsPerStrip on, for tiles the tile k of the slices, rows and
/// columns of tiles in that order.
struct Striles {
    bool tiled;
    std::uint32_t rowsPerStrip; // strips
    std::uint32_t across, down; // tiles: tiles in a row of tiles, rows of tiles in a slice
    std::uint64_t perPlane;
    int planes;

    /// Striles of all planes (UINT64_MAX where there are more).
    std::uint64_t Total() const { return SaturatingMul(perPlane, std::uint64_t(planes)); }
};

/// The striles as libtiff reads them, or with rowsPerStrip where given: the file's own
/// (libtiff gives one large uncompressed strip out as many; a file without the tag holds the
/// whole picture in one strip).
Striles StrilesOf(TIFF* tif, const Layout& l, std::uint32_t fileDepth,
                  std::optional<std::uint32_t> rowsPerStrip);

/// Which way libtiff's RGBA reading turns a picture stored in the given orientation to stand
/// top to bottom, left to right: it flips it, no more (a picture stored column by column is not
/// turned).
struct Flips {
    bool horizontally, vertically;
};

Flips FlipsToTopLeft(std::uint16_t orientation);

/// Whether libtiff's conversion can step from one row of a strip or tile in the raster to the
/// next: by a skew in 32 bits, the picture's width less the tile's, or where it turns the
/// picture upside down, the two added (for strips, the width twice). The skew of a picture
/// that fails would turn negative and the rows go before the raster.
bool SkewsFit(const Layout& l);

/// Tiles in a row of tiles and rows of tiles in a slice of a tiled picture (1 where the tile
/// has no size).
std::uint32_t TilesAcross(const Layout& l);
std::uint32_t TilesDown(const Layout& l);

/// The bytes strile i holds once decoded: its rows of a strip, or a whole tile.
std::uint64_t DecodedSize(TIFF* tif, const Layout& l, const Striles& s, std::uint64_t i);

/// Where the message of a refused strile points: the first row of a strip, the corner of a
/// tile.
struct Place {
    std::uint32_t row;     // strips
    std::uint32_t x, y, z; // tiles
};

Place PlaceOf(const Layout& l, const Striles& s, std::uint64_t i);

} // namespace pixvat::tiff
