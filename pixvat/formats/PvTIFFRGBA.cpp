// Reading a TIFF picture through libtiff's RGBA conversion: Deflate strips and tiles decoded
// by our own decoder and handed to libtiff's conversion routines, the rest through its own RGBA
// reading with their Deflate streams checked first.
#include "pixvat/formats/PvTIFFRGBA.h"

#include "pixvat/formats/PvTIFFStrileDecoder.h"
#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/ops/PvImageFactory.h"

#include <algorithm>
#include <cstring>

namespace pixvat::tiff {

namespace {

// An 8-bit gray or colour image of an RGBA raster of the picture's size, alpha dropped.
std::unique_ptr<PvImageBase> RasterImage(const std::uint32_t* raster, const Layout& l,
                                         bool colour) {
    auto image = PvCreateImage(colour ? 321 : 65);
    image->Allocate(l.width, l.height, 1);
    unsigned char* dst = image->data;
    const std::size_t pixels = std::size_t(l.width) * l.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint32_t p = raster[i];
        *dst++ = static_cast<unsigned char>(TIFFGetR(p));
        if (colour) {
            *dst++ = static_cast<unsigned char>(TIFFGetG(p));
            *dst++ = static_cast<unsigned char>(TIFFGetB(p));
        }
    }
    return image;
}

// Deflate strips that need nothing but libtiff's conversion after decoding (samples of 8 bits
// or fewer in our bit order, contiguous, no predictor or the horizontal one on 8 bits, no
// YCbCr, stored top to bottom) are decoded once, by our own decoder, which reads each stream
// to its end, and handed to libtiff's own conversion of the picture into the raster, as its
// RGBA reading would hand them. True when this took the file, `read` then telling whether
// every strip was sound; false leaves the file to libtiff's RGBA reading.
bool ConvertOwnDeflateStrips(TIFF* tif, const Layout& l, std::uint32_t* raster,
                             const ReadContext& file, bool& read) {
    if (!IsDeflate(l.compression) || l.tiled || l.bits > 8 || l.photometric == PHOTOMETRIC_YCBCR ||
        l.orientation != ORIENTATION_TOPLEFT || SeparatePlanes(l))
        return false;
    if (l.fillOrder != FILLORDER_MSB2LSB ||
        !(l.predictor == PREDICTOR_NONE || (l.predictor == PREDICTOR_HORIZONTAL && l.bits == 8)))
        return false;
    TIFFRGBAImage converter;
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&converter, tif, 1, message))
        return false; // libtiff's reading says why
    if (!converter.isContig || !converter.put.contig ||
        converter.orientation != ORIENTATION_TOPLEFT) {
        TIFFRGBAImageEnd(&converter);
        return false;
    }
    const Striles strips = StrilesOf(tif, l, 1, std::nullopt);
    const PvBuffer strip = PvMakeBuffer(std::size_t(TIFFVStripSize64(tif, strips.rowsPerStrip)),
                                        PvBufferStart::Undefined);
    StrileDecoder decoder(tif, l, 1, file.fileSize, file.budget);
    read = true;
    for (std::uint32_t k = 0; read && k < strips.perPlane; ++k) {
        const std::uint32_t first = k * strips.rowsPerStrip;
        const std::uint32_t rows = std::min(strips.rowsPerStrip, l.height - first);
        read = decoder.Decode(k, strip.get(), std::size_t(TIFFVStripSize64(tif, rows))) ==
               StrileDecoder::Outcome::Decoded;
        if (read)
            converter.put.contig(&converter, raster + std::size_t(first) * l.width, 0, first,
                                 l.width, rows, 0, 0, strip.get());
    }
    TIFFRGBAImageEnd(&converter);
    return true;
}

// Which way libtiff's RGBA reading turns a picture stored in the given orientation to stand
// top to bottom, left to right: it flips it, no more (a picture stored column by column is not
// turned).
struct Flips {
    bool horizontally, vertically;
};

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

void FlipRaster(std::uint32_t* raster, std::uint32_t width, std::uint32_t height, Flips flips) {
    const std::size_t w = width;
    if (flips.vertically)
        for (std::size_t y = 0; y < height / 2; ++y)
            std::swap_ranges(raster + y * w, raster + (y + 1) * w, raster + (height - 1 - y) * w);
    if (flips.horizontally)
        for (std::size_t y = 0; y < height; ++y)
            std::reverse(raster + y * w, raster + (y + 1) * w);
}

// Hands the decoded tile whose corner is (x, y), held in planes (the first `colours` of them
// colours, the next alpha), to libtiff's conversion into the raster: a whole tile in one call,
// as its reading hands it, a cut one a row at a time, with nothing to skip.
void PutTile(TIFFRGBAImage& converter, std::uint32_t* raster, const Layout& l, std::uint32_t x,
             std::uint32_t y, unsigned char* const* plane, int colours, std::size_t rowBytes) {
    const std::uint32_t columns = std::min(l.tileWidth, l.width - x);
    const std::uint32_t rows = std::min(l.tileLength, l.height - y);
    // The routines take the skew to the next row in 32 bits: where it does not fit, rows go
    // over one at a time.
    const std::uint64_t skew = std::uint64_t(l.width) - columns;
    const bool whole = columns == l.tileWidth && skew <= std::uint64_t(INT32_MAX);
    const std::uint32_t step = whole ? rows : 1;
    const std::int32_t toSkew = whole ? std::int32_t(skew) : 0;
    for (std::uint32_t r = 0; r < rows; r += step) {
        std::uint32_t* to = raster + std::size_t(y + r) * l.width + x;
        const std::size_t at = std::size_t(r) * rowBytes;
        if (converter.isContig)
            converter.put.contig(&converter, to, x, y + r, columns, step, 0, toSkew, plane[0] + at);
        else
            converter.put.separate(&converter, to, x, y + r, columns, step, 0, toSkew,
                                   plane[0] + at, plane[colours > 1 ? 1 : 0] + at,
                                   plane[colours > 1 ? 2 : 0] + at,
                                   converter.alpha ? plane[colours] + at : nullptr);
    }
}

// Tiles of a picture that libtiff's RGBA reading converts are read here, one by one, and handed
// to its own conversion routine. Its reading hands over a tile cut at the picture's right edge
// with the part to skip after each row counted in pixels, which its routines for gray or
// palette samples followed by extra samples, and for 16-bit gray, step over as if a pixel were
// one byte: every row but the first of such a tile came from the wrong bytes. A whole tile goes
// over in one call, as that reading hands it; a cut one a row at a time, with nothing to skip.
// Each tile is decoded as the direct reading decodes one (Deflate by our own decoder where it
// can, else checked to the end of its stream), and the picture is flipped as that reading
// flips it. YCbCr pictures, whose routines take blocks of rows and columns, deep tiles and
// tiles far larger than the picture stay with libtiff's reading. True when this took the file,
// `read` then telling whether every tile was sound; false leaves the file to libtiff.
bool ConvertOwnTiles(TIFF* tif, const Layout& l, std::uint32_t* raster, const ReadContext& file,
                     bool& read) {
    if (!l.tiled || l.tileDepth != 1 || l.tileWidth == 0 || l.tileLength == 0 ||
        (l.photometric == PHOTOMETRIC_YCBCR && l.compression != COMPRESSION_JPEG))
        return false;
    TIFFRGBAImage converter;
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&converter, tif, 1, message))
        return false; // libtiff's reading says why
    const bool contig = converter.isContig != 0;
    // Asked for after the converter began: JPEG data is then decoded to RGB, not subsampled.
    const std::uint64_t tileBytes = TIFFTileSize64(tif);
    const std::uint64_t rasterBytes =
        SaturatingMul(std::uint64_t(l.width) * l.height, sizeof(std::uint32_t));
    if (converter.photometric == PHOTOMETRIC_YCBCR ||
        (contig ? !converter.put.contig : !converter.put.separate) || tileBytes == 0 ||
        tileBytes > std::max<std::uint64_t>(SaturatingMul(16, rasterBytes), 1 << 24)) {
        TIFFRGBAImageEnd(&converter);
        return false;
    }
    // The planes of a separate tile as libtiff's reading hands them over: gray and palette
    // samples stand for all three colours; the plane after the colours is alpha, or black.
    const bool oneColour = converter.photometric == PHOTOMETRIC_MINISWHITE ||
                           converter.photometric == PHOTOMETRIC_MINISBLACK ||
                           converter.photometric == PHOTOMETRIC_PALETTE;
    const int colours = contig ? 1 : oneColour ? 1 : 3;
    const int planes = contig ? 1 : colours + (converter.alpha ? 1 : 0);
    // Written whole by every read; a large tile is mapped in as the rows arrive.
    const PvBuffer tiles = PvMakeBuffer(std::size_t(tileBytes) * planes, PvBufferStart::Undefined,
                                        PvBufferMap::AsTouched);
    unsigned char* plane[4];
    for (int s = 0; s < planes; ++s)
        plane[s] = tiles.get() + std::size_t(s) * tileBytes;
    const std::size_t rowBytes = std::size_t(TIFFTileRowSize64(tif));
    // Our decoder takes samples of whole bytes, and smaller ones where nothing is added up.
    const unsigned sampleBytes = l.bits % 8 == 0                               ? l.bits / 8
                                 : l.bits < 8 && l.predictor == PREDICTOR_NONE ? 1
                                                                               : 0;
    StrileDecoder decoder(tif, l, sampleBytes, file.fileSize, file.budget);
    read = true;
    // Tiles counted, not their corners: a corner past the last could pass 32 bits.
    const Striles tiled = StrilesOf(tif, l, 1, std::nullopt);
    for (std::uint32_t ty = 0, y = 0; read && ty < tiled.down; ++ty, y = ty * l.tileLength)
        for (std::uint32_t tx = 0, x = 0; read && tx < tiled.across; ++tx, x = tx * l.tileWidth) {
            for (int s = 0; read && s < planes; ++s) {
                const std::uint32_t index = TIFFComputeTile(tif, x, y, 0, std::uint16_t(s));
                const auto outcome = decoder.Decode(index, plane[s], std::size_t(tileBytes));
                read = outcome == StrileDecoder::Outcome::Decoded ||
                       (outcome == StrileDecoder::Outcome::ToLibtiff &&
                        TIFFReadEncodedTile(tif, index, plane[s], tmsize_t(tileBytes)) >= 0 &&
                        decoder.StreamSound(index, std::size_t(tileBytes)));
                // A decoder that reported lost data has filled the tile in itself.
                read = read && !file.report.failed;
            }
            // Planes that are not shown (extra samples other than alpha) are no less part of
            // the file: their Deflate streams are checked as every other is.
            for (std::uint16_t s = std::uint16_t(planes); read && !contig && s < l.samples; ++s)
                read =
                    decoder.StreamSound(TIFFComputeTile(tif, x, y, 0, s), std::size_t(tileBytes));
            if (!read)
                break;
            PutTile(converter, raster, l, x, y, plane, colours, rowBytes);
        }
    const Flips flips = FlipsToTopLeft(converter.orientation);
    TIFFRGBAImageEnd(&converter);
    if (read)
        FlipRaster(raster, l.width, l.height, flips);
    return true;
}

// libtiff's conversion steps from one row of a strip or tile in the raster to the next by a
// skew in 32 bits: the picture's width less the tile's, or where it turns the picture upside
// down, the two added (for strips, the width twice). A picture whose skew does not fit it is
// not read: the skew would turn negative and the rows go before the raster.
bool SkewsFit(const Layout& l) {
    const std::uint64_t across = l.tiled ? l.tileWidth : l.width;
    const std::uint64_t skew = FlipsToTopLeft(l.orientation).vertically ? l.width + across
                               : l.width > across                       ? l.width - across
                                                                        : 0;
    return skew <= std::uint64_t(INT32_MAX);
}

// Reads the picture through libtiff's RGBA reading into the raster of rasterBytes bytes at
// buffer; false after a warning.
bool ReadThroughLibtiff(TIFF* tif, const Layout& l, unsigned char* buffer, std::size_t rasterBytes,
                        const ReadContext& file) {
    // libtiff decodes these striles itself: their Deflate streams are checked first, decoded
    // into the raster where a strile fits (its memory is needed anyway), which is then cleared
    // again as far as they went.
    if (IsDeflate(l.compression)) {
        const Striles s = StrilesOf(tif, l, 1, std::nullopt);
        StrileDecoder decoder(tif, l, 1, file.fileSize, file.budget);
        std::size_t used = 0;
        for (std::uint64_t i = 0; i < s.Total(); ++i)
            if (!decoder.StreamSound(std::uint32_t(i), std::size_t(DecodedSize(tif, l, s, i)),
                                     buffer, rasterBytes, &used)) {
                PvWarning("TIFFReader", "%s -- Error occurs when reading!", file.name);
                return false;
            }
        std::memset(buffer, 0, used);
    }
    // libtiff reads the first uncompressed tile into a buffer of its own, which it rounds up
    // to a multiple of 1024 bytes, and then takes any tile whose size is not such a multiple
    // for one of a wrong byte count; in a buffer of exactly a tile's size every sound tile
    // passes. (Tiles stored with more bytes than they hold would not fit there: they keep
    // libtiff's buffer.)
    const std::uint64_t tileBytes = l.tiled ? TIFFTileSize64(tif) : 0;
    PvBuffer tileBuffer;
    if (l.tiled && l.compression == COMPRESSION_NONE && tileBytes > 0) {
        const Striles s = StrilesOf(tif, l, 1, std::nullopt);
        bool fit = true;
        for (std::uint64_t i = 0; fit && i < s.Total(); ++i)
            fit = TIFFGetStrileByteCount(tif, std::uint32_t(i)) <= tileBytes;
        if (fit) {
            tileBuffer = PvMakeBuffer(tileBytes, PvBufferStart::Undefined);
            TIFFReadBufferSetup(tif, tileBuffer.get(), tmsize_t(tileBytes));
        }
    }
    // Stop at the first strip or tile that fails: a partly decoded picture is no picture, and
    // neither is one a decoder filled in where it lost data.
    auto* raster = reinterpret_cast<std::uint32_t*>(buffer);
    if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, raster, ORIENTATION_TOPLEFT, 1) ||
        file.report.failed) {
        PvWarning("TIFFReader", "%s -- Error occurs when reading!", file.name);
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<PvImageBase> ReadRGBA(TIFF* tif, const Layout& l, const ReadContext& file) {
    const bool colour = l.samples >= 3 || l.photometric == PHOTOMETRIC_PALETTE;
    std::size_t rasterBytes = 0;
    if (!PvCheckedMul(std::size_t(l.width) * l.height, sizeof(std::uint32_t), rasterBytes) ||
        !SkewsFit(l)) {
        PvWarning("TIFFReader", "%s -- Error occurs when reading!", file.name);
        return nullptr;
    }
    // Zero is free for a large raster (fresh memory) and keeps rows libtiff may skip defined.
    const PvBuffer buffer = PvMakeBuffer(rasterBytes, PvBufferStart::Zero);
    auto* raster = reinterpret_cast<std::uint32_t*>(buffer.get());
    bool read = false;
    if (ConvertOwnDeflateStrips(tif, l, raster, file, read) ||
        ConvertOwnTiles(tif, l, raster, file, read)) {
        if (!read || file.report.failed) {
            PvWarning("TIFFReader", "%s -- Error occurs when reading!", file.name);
            return nullptr;
        }
        return RasterImage(raster, l, colour);
    }
    if (!ReadThroughLibtiff(tif, l, buffer.get(), rasterBytes, file))
        return nullptr;
    return RasterImage(raster, l, colour);
}

} // namespace pixvat::tiff
