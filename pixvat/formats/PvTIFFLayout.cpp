// The layout of a TIFF picture as libtiff reads its first directory, and how its strips or
// tiles divide it.
#include "pixvat/formats/PvTIFFLayout.h"

#include <algorithm>

namespace pixvat::tiff {

namespace {

// 8-bit gray in tiles, each pixel followed by alpha or other extra samples: libtiff's RGBA
// reading steps through a tile cut at the picture's right edge as if it held one sample a
// pixel, taking the wrong bytes for every row but the first. Such files are read directly,
// their gray kept and the rest dropped, as that reading does where no tile is cut. (Its
// reading keeps the file's orientation, the direct one does not: others stay with it.)
bool GrayWithExtrasInTiles(const Layout& l) {
    return l.tiled && l.bits == 8 && l.samples > 1 && l.planar == PLANARCONFIG_CONTIG &&
           l.orientation == ORIENTATION_TOPLEFT;
}

} // namespace

Layout ReadLayout(TIFF* tif) {
    Layout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetField(tif, TIFFTAG_IMAGEDEPTH, &l.depth);
    TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &l.compression);
    // Without the tag, one sample is gray (black at 0) and three or more are RGB.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric)) {
        l.photometricStored = false;
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &l.orientation);
    TIFFGetField(tif, TIFFTAG_PREDICTOR, &l.predictor);
    TIFFGetField(tif, TIFFTAG_FILLORDER, &l.fillOrder);
    l.tiled = TIFFIsTiled(tif) != 0;
    if (l.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &l.tileLength);
        TIFFGetField(tif, TIFFTAG_TILEDEPTH, &l.tileDepth);
    }
    return l;
}

int DirectCode(const Layout& l) {
    const bool gray =
        (l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK) &&
        (l.samples == 1 || GrayWithExtrasInTiles(l));
    const bool colour = l.photometric == PHOTOMETRIC_RGB && l.samples == 3;
    if (!gray && !colour)
        return 0;
    const bool isFloat = l.sampleFormat == SAMPLEFORMAT_IEEEFP;
    switch (l.bits) {
    case 8:
        return isFloat ? 0 : gray ? 65 : 321;
    case 16:
        if (isFloat)
            return 0;
        if (l.sampleFormat == SAMPLEFORMAT_INT)
            return gray ? 2 : 258;
        return gray ? 66 : 322;
    case 32:
        if (isFloat)
            return gray ? 5 : 261;
        if (l.sampleFormat == SAMPLEFORMAT_UINT || l.sampleFormat == SAMPLEFORMAT_INT)
            return gray ? 3 : 0;
        return 0;
    case 64:
        return isFloat && gray ? 8 : 0;
    default:
        return 0;
    }
}

// How many bytes one byte of the scheme's coded data can become at most. Schemes without a
// fixed bound of their own (JPEG, fax, ZSTD and the like) are held to LZW's, which real images
// stay far below; a declared size beyond it would only make the reader allocate for nothing.
std::uint64_t ExpansionLimit(std::uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64; // two bytes repeat one up to 128 times
    case COMPRESSION_LZW:
        return 4096; // one code of at least 9 bits stands for at most 4096 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032;
    default:
        return 4096;
    }
}

namespace {

// Tiles of side `side` that cover `size` pixels; 1 where the tile has no size.
std::uint64_t TilesOver(std::uint32_t size, std::uint32_t side) {
    return side == 0 ? 1 : (std::uint64_t(size) + side - 1) / side;
}

} // namespace

std::uint32_t TilesAcross(const Layout& l) {
    return std::uint32_t(TilesOver(l.width, l.tileWidth));
}

std::uint32_t TilesDown(const Layout& l) {
    return std::uint32_t(TilesOver(l.height, l.tileLength));
}

Route RouteOf(const Layout& l, int code) {
    if (code)
        return Route::Direct;
    const bool gray =
        l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK;
    return gray && l.bits == 1 && l.samples == 1 && l.tileDepth <= 1 ? Route::Bilevel : Route::RGBA;
}

std::uint64_t ReadCost(const Layout& l, Route route, unsigned bytesPerVoxel) {
    // Reckoned in 64 bits: a picture's sides are 32 bits each.
    const std::uint64_t voxels = SaturatingMul(std::uint64_t(l.width) * l.height, l.depth);
    const std::uint64_t image = SaturatingMul(voxels, bytesPerVoxel);
    switch (route) {
    case Route::Direct:
        return image;
    case Route::Bilevel:
        return SaturatingMul(image, 2);
    default: {
        const std::uint64_t raster = SaturatingMul(voxels, sizeof(std::uint32_t));
        const std::uint64_t both = raster > UINT64_MAX - image ? UINT64_MAX : raster + image;
        return SaturatingMul(both, 2);
    }
    }
}

Striles StrilesOf(TIFF* tif, const Layout& l, std::uint32_t fileDepth,
                  std::optional<std::uint32_t> rowsPerStripGiven) {
    Striles s{l.tiled, 1, 1, 1, 1, 1};
    s.planes = SeparatePlanes(l) ? l.samples : 1;
    if (l.tiled) {
        s.across = TilesAcross(l);
        s.down = TilesDown(l);
        s.perPlane =
            SaturatingMul(std::uint64_t(s.across) * s.down, TilesOver(fileDepth, l.tileDepth));
        return s;
    }
    std::uint32_t rowsPerStrip = l.height;
    if (rowsPerStripGiven)
        rowsPerStrip = *rowsPerStripGiven;
    else
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    s.rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, l.height);
    s.perPlane = (std::uint64_t(l.height) + s.rowsPerStrip - 1) / s.rowsPerStrip;
    return s;
}

std::uint64_t DecodedSize(TIFF* tif, const Layout& l, const Striles& s, std::uint64_t i) {
    if (s.tiled)
        return TIFFTileSize64(tif);
    const std::uint32_t first = std::uint32_t(i % s.perPlane) * s.rowsPerStrip;
    return TIFFVStripSize64(tif, std::min(s.rowsPerStrip, l.height - first));
}

Flips FlipsToTopLeft(std::uint16_t orientation) {
    switch (orientation) {
    case ORIENTATION_TOPRIGHT:
    case ORIENTATION_RIGHTTOP:
        return {true, false};
    case ORIENTATION_BOTRIGHT:
    case ORIENTATION_RIGHTBOT:
        return {true, true};
    case ORIENTATION_BOTLEFT:
    case ORIENTATION_LEFTBOT:
        return {false, true};
    default:
        return {false, false};
    }
}

bool SkewsFit(const Layout& l) {
    const std::uint64_t across = l.tiled ? l.tileWidth : l.width;
    const std::uint64_t skew = FlipsToTopLeft(l.orientation).vertically ? l.width + across
                               : l.width > across                       ? l.width - across
                                                                        : 0;
    return skew <= std::uint64_t(INT32_MAX);
}

Place PlaceOf(const Layout& l, const Striles& s, std::uint64_t i) {
    const std::uint64_t k = i % s.perPlane;
    if (!s.tiled)
        return {std::uint32_t(k) * s.rowsPerStrip, 0, 0, 0};
    const std::uint64_t inSlice = std::uint64_t(s.across) * s.down; // < 2^64 for 32-bit sides
    return {0, std::uint32_t(k % s.across) * l.tileWidth,
            std::uint32_t(k % inSlice / s.across) * l.tileLength,
            std::uint32_t(k / inSlice) * l.tileDepth};
}

} // namespace pixvat::tiff
