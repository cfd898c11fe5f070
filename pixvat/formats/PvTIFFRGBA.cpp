// Reading a TIFF picture through libtiff's RGBA conversion: Deflate strips and tiles decoded
// by our own decoder and handed to libtiff's conversion routines, the rest through its own RGBA
// reading with their Deflate streams checked first; min-is-white gray in separate planes turned
// round whichever route it takes.
#include "pixvat/formats/PvTIFFRGBA.h"

#include "pixvat/formats/PvTIFFStrileDecoder.h"
#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/ops/PvImageFactory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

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

// libtiff's conversion of a picture into an RGBA raster. Its routines for samples in separate
// planes take gray as they take red, green and blue, and so would give a min-is-white picture
// inverted, where its routines for contiguous samples turn it round: the gray plane is turned
// round here before it is handed to them. (libtiff hands its routines the address of its
// TIFFRGBAImage, the first member.)
struct Conversion {
    TIFFRGBAImage image;
    tileSeparateRoutine separate; // libtiff's own routine, where the gray is turned first
};
static_assert(std::is_standard_layout_v<Conversion>);

void PutTurned(TIFFRGBAImage* image, std::uint32_t* to, std::uint32_t x, std::uint32_t y,
               std::uint32_t w, std::uint32_t h, std::int32_t fromSkew, std::int32_t toSkew,
               unsigned char* r, unsigned char* g, unsigned char* b, unsigned char* a) {
    // Gray is one plane, handed over as all three colours; each part of it is handed over once.
    const std::size_t step = std::size_t(w) + std::size_t(std::max(fromSkew, 0));
    for (std::size_t j = 0; j < h; ++j)
        if (image->bitspersample == 16) {
            auto* p = reinterpret_cast<std::uint16_t*>(r) + j * step;
            for (std::size_t i = 0; i < w; ++i)
                p[i] = static_cast<std::uint16_t>(65535 - p[i]);
        } else {
            unsigned char* p = r + j * step;
            for (std::size_t i = 0; i < w; ++i)
                p[i] = static_cast<unsigned char>(255 - p[i]);
        }
    reinterpret_cast<Conversion*>(image)->separate(image, to, x, y, w, h, fromSkew, toSkew, r, g,
                                                   b, a);
}

// Begins libtiff's conversion of the picture; false with the reason in message.
bool BeginConversion(TIFF* tif, Conversion& c, char (&message)[1024]) {
    c = Conversion{};
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&c.image, tif, 1, message))
        return false;
    if (c.image.isContig || c.image.photometric != PHOTOMETRIC_MINISWHITE || !c.image.put.separate)
        return true;
    if (c.image.bitspersample != 8 && c.image.bitspersample != 16) {
        std::snprintf(message, sizeof message,
                      "Sorry, can not handle min-is-white samples of %u bits in separate planes",
                      unsigned(c.image.bitspersample));
        TIFFRGBAImageEnd(&c.image);
        return false;
    }
    c.separate = c.image.put.separate;
    c.image.put.separate = PutTurned;
    return true;
}

// Begins libtiff's conversion of a picture whose strips or tiles are handed to its routines
// here: not a YCbCr one, whose routines take blocks of rows and columns. False leaves the
// picture to libtiff's reading, which says why where it cannot read it either.
bool BeginOwnConversion(TIFF* tif, Conversion& c) {
    char message[1024];
    if (!BeginConversion(tif, c, message))
        return false;
    const TIFFRGBAImage& converter = c.image;
    if (converter.photometric != PHOTOMETRIC_YCBCR &&
        (converter.isContig ? converter.put.contig != nullptr : converter.put.separate != nullptr))
        return true;
    TIFFRGBAImageEnd(&c.image);
    return false;
}

// The sample size our decoder is handed for a picture libtiff's RGBA reading converts: whole
// bytes, or a byte for smaller samples where nothing is added up; 0 where it cannot decode it.
unsigned DecodedSampleBytes(const Layout& l) {
    return l.bits % 8 == 0                               ? l.bits / 8
           : l.bits < 8 && l.predictor == PREDICTOR_NONE ? 1
                                                         : 0;
}

// The planes of a strip or tile as libtiff's reading hands them to its routines for separate
// samples: gray and palette samples stand for all three colours; the plane after the colours
// is alpha, or none. Contiguous samples are one plane.
struct Planes {
    int colours, shown;
};

Planes PlanesOf(const TIFFRGBAImage& converter) {
    if (converter.isContig)
        return {1, 1};
    const bool oneColour = converter.photometric == PHOTOMETRIC_MINISWHITE ||
                           converter.photometric == PHOTOMETRIC_MINISBLACK ||
                           converter.photometric == PHOTOMETRIC_PALETTE;
    const int colours = oneColour ? 1 : 3;
    return {colours, colours + (converter.alpha ? 1 : 0)};
}

// Hands h rows of decoded planes, from byte `at` of each, to libtiff's conversion routine.
void Put(TIFFRGBAImage& converter, const Planes& planes, unsigned char* const* plane,
         std::size_t at, std::uint32_t* to, std::uint32_t x, std::uint32_t y, std::uint32_t w,
         std::uint32_t h, std::int32_t toSkew) {
    if (converter.isContig)
        converter.put.contig(&converter, to, x, y, w, h, 0, toSkew, plane[0] + at);
    else
        converter.put.separate(&converter, to, x, y, w, h, 0, toSkew, plane[0] + at,
                               plane[planes.colours > 1 ? 1 : 0] + at,
                               plane[planes.colours > 1 ? 2 : 0] + at,
                               converter.alpha ? plane[planes.colours] + at : nullptr);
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

// Hands the decoded tile whose corner is (x, y), held in planes, to libtiff's conversion into
// the raster: a whole tile in one call, as its reading hands it, a cut one a row at a time,
// with nothing to skip.
void PutTile(TIFFRGBAImage& converter, std::uint32_t* raster, const Layout& l, std::uint32_t x,
             std::uint32_t y, const Planes& planes, unsigned char* const* plane,
             std::size_t rowBytes) {
    const std::uint32_t columns = std::min(l.tileWidth, l.width - x);
    const std::uint32_t rows = std::min(l.tileLength, l.height - y);
    // The routines take the skew to the next row in 32 bits: where it does not fit, rows go
    // over one at a time.
    const std::uint64_t skew = std::uint64_t(l.width) - columns;
    const bool whole = columns == l.tileWidth && skew <= std::uint64_t(INT32_MAX);
    const std::uint32_t step = whole ? rows : 1;
    const std::int32_t toSkew = whole ? std::int32_t(skew) : 0;
    for (std::uint32_t r = 0; r < rows; r += step)
        Put(converter, planes, plane, std::size_t(r) * rowBytes,
            raster + std::size_t(y + r) * l.width + x, x, y + r, columns, step, toSkew);
}

// Deflate strips of a picture libtiff's RGBA reading converts are decoded once, by our own
// decoder, which reads each stream to its end and takes a strip's rows from its first bytes
// where the stream holds more (libtiff's decoder would leave them unwritten), and handed to
// libtiff's own conversion routine as its reading hands them: each strip whole, a plane of it
// at a time, the picture flipped after as that reading flips it. Samples our decoder does not
// take (the floating-point predictor, sizes other than 1, 2, 4 and 8 bytes) and YCbCr
// pictures, whose routines take blocks of rows and columns, stay with libtiff's reading. True
// when this took the file, `read` then telling whether every strip was sound; false leaves the
// file to libtiff.
bool ConvertOwnDeflateStrips(TIFF* tif, const Layout& l, std::uint32_t* raster,
                             const ReadContext& file, bool& read) {
    if (!IsDeflate(l.compression) || l.tiled || l.photometric == PHOTOMETRIC_YCBCR)
        return false;
    StrileDecoder decoder(tif, l, DecodedSampleBytes(l), file.fileSize, file.budget);
    if (!decoder.DecodesDeflate())
        return false;
    Conversion c;
    if (!BeginOwnConversion(tif, c))
        return false;
    TIFFRGBAImage& converter = c.image;
    const Planes planes = PlanesOf(converter);
    const Striles strips = StrilesOf(tif, l, 1, std::nullopt);
    const std::size_t stripBytes = std::size_t(TIFFVStripSize64(tif, strips.rowsPerStrip));
    const PvBuffer buffer =
        PvMakeBuffer(stripBytes * std::size_t(planes.shown), PvBufferStart::Undefined);
    unsigned char* plane[4];
    for (int s = 0; s < planes.shown; ++s)
        plane[s] = buffer.get() + std::size_t(s) * stripBytes;
    read = true;
    for (std::uint32_t k = 0; read && k < strips.perPlane; ++k) {
        const std::uint32_t first = k * strips.rowsPerStrip;
        const std::uint32_t rows = std::min(strips.rowsPerStrip, l.height - first);
        const std::size_t size = std::size_t(TIFFVStripSize64(tif, rows));
        for (int s = 0; read && s < planes.shown; ++s)
            read = decoder.Decode(std::uint32_t(s * strips.perPlane + k), plane[s], size) ==
                   StrileDecoder::Outcome::Decoded;
        // Planes that are not shown (extra samples other than alpha) are no less part of the
        // file: their streams are checked as every other is.
        for (int s = planes.shown; read && !converter.isContig && s < l.samples; ++s)
            read = decoder.StreamSound(std::uint32_t(s * strips.perPlane + k), size, false);
        if (read)
            Put(converter, planes, plane, 0, raster + std::size_t(first) * l.width, 0, first,
                l.width, rows, 0);
    }
    const Flips flips = FlipsToTopLeft(converter.orientation);
    TIFFRGBAImageEnd(&converter);
    if (read)
        FlipRaster(raster, l.width, l.height, flips);
    return true;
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
    Conversion c;
    if (!BeginOwnConversion(tif, c))
        return false;
    TIFFRGBAImage& converter = c.image;
    const bool contig = converter.isContig != 0;
    // Asked for after the converter began: JPEG data is then decoded to RGB, not subsampled.
    const std::uint64_t tileBytes = TIFFTileSize64(tif);
    const std::uint64_t rasterBytes =
        SaturatingMul(std::uint64_t(l.width) * l.height, sizeof(std::uint32_t));
    if (tileBytes == 0 ||
        tileBytes > std::max<std::uint64_t>(SaturatingMul(16, rasterBytes), 1 << 24)) {
        TIFFRGBAImageEnd(&converter);
        return false;
    }
    const Planes planes = PlanesOf(converter);
    // Written whole by every read; a large tile is mapped in as the rows arrive.
    const PvBuffer tiles = PvMakeBuffer(std::size_t(tileBytes) * std::size_t(planes.shown),
                                        PvBufferStart::Undefined, PvBufferMap::AsTouched);
    unsigned char* plane[4];
    for (int s = 0; s < planes.shown; ++s)
        plane[s] = tiles.get() + std::size_t(s) * tileBytes;
    const std::size_t rowBytes = std::size_t(TIFFTileRowSize64(tif));
    StrileDecoder decoder(tif, l, DecodedSampleBytes(l), file.fileSize, file.budget);
    read = true;
    // Tiles counted, not their corners: a corner past the last could pass 32 bits.
    const Striles tiled = StrilesOf(tif, l, 1, std::nullopt);
    for (std::uint32_t ty = 0, y = 0; read && ty < tiled.down; ++ty, y = ty * l.tileLength)
        for (std::uint32_t tx = 0, x = 0; read && tx < tiled.across; ++tx, x = tx * l.tileWidth) {
            for (int s = 0; read && s < planes.shown; ++s) {
                const std::uint32_t index = TIFFComputeTile(tif, x, y, 0, std::uint16_t(s));
                const auto outcome = decoder.Decode(index, plane[s], std::size_t(tileBytes));
                read = outcome == StrileDecoder::Outcome::Decoded ||
                       (outcome == StrileDecoder::Outcome::ToLibtiff &&
                        TIFFReadEncodedTile(tif, index, plane[s], tmsize_t(tileBytes)) >= 0 &&
                        decoder.StreamSound(index, std::size_t(tileBytes), true));
                // A decoder that reported lost data has filled the tile in itself.
                read = read && !file.report.failed;
            }
            // Planes that are not shown (extra samples other than alpha) are no less part of
            // the file: their Deflate streams are checked as every other is.
            for (std::uint16_t s = std::uint16_t(planes.shown); read && !contig && s < l.samples;
                 ++s)
                read = decoder.StreamSound(TIFFComputeTile(tif, x, y, 0, s),
                                           std::size_t(tileBytes), false);
            if (!read)
                break;
            PutTile(converter, raster, l, x, y, planes, plane, rowBytes);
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

// libtiff's RGBA reading of the whole picture, top to bottom, as TIFFReadRGBAImageOriented
// reads it (stopping at the first strip or tile that fails), min-is-white gray in separate
// planes turned round; false after libtiff's message.
bool ConvertWithLibtiff(TIFF* tif, const Layout& l, std::uint32_t* raster,
                        const ReadContext& file) {
    Conversion c;
    char message[1024] = "";
    if (!BeginConversion(tif, c, message)) {
        Pass(file.report, file.name, message);
        return false;
    }
    c.image.req_orientation = ORIENTATION_TOPLEFT;
    const bool read = TIFFRGBAImageGet(&c.image, raster, l.width, l.height) != 0;
    TIFFRGBAImageEnd(&c.image);
    return read;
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
            if (!decoder.StreamSound(std::uint32_t(i), std::size_t(DecodedSize(tif, l, s, i)), true,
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
    if (!ConvertWithLibtiff(tif, l, raster, file) || file.report.failed) {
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
