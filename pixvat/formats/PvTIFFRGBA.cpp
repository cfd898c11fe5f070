// Reading a TIFF picture through libtiff's RGBA conversion: Deflate strips and all tiles decoded
// one by one (by our own decoder where it can) and handed to libtiff's conversion routines, the
// rest through its own RGBA reading with their Deflate streams checked first; gray in separate
// planes kept as its routines for contiguous samples keep it, whichever route it takes. 1-bit
// gray is unpacked here as that conversion would give it, with no raster.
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
    reinterpret_cast<Conversion*>(image)->separate(image, to, x, y, w, h, fromSkew, toSkew, r, g, b,
                                                   a);
}

// Begins libtiff's conversion of the picture; false with the reason in message.
bool BeginConversion(TIFF* tif, Conversion& c, char (&message)[1024]) {
    c = Conversion{};
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&c.image, tif, 1, message))
        return false;
    const bool gray = c.image.photometric == PHOTOMETRIC_MINISWHITE ||
                      c.image.photometric == PHOTOMETRIC_MINISBLACK;
    // Its routines for separate samples multiply them by unassociated alpha, where its routine
    // for contiguous gray with alpha keeps the gray (and drops the alpha, as we do): the table
    // they multiply by is made one that keeps every value.
    if (!c.image.isContig && gray && c.image.alpha == EXTRASAMPLE_UNASSALPHA && c.image.UaToAa)
        for (std::size_t alpha = 0; alpha < 256; ++alpha)
            for (std::size_t value = 0; value < 256; ++value)
                c.image.UaToAa[alpha << 8 | value] = static_cast<std::uint8_t>(value);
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
    return l.bits % 8 == 0 ? l.bits / 8 : l.bits < 8 && l.predictor == PREDICTOR_NONE ? 1 : 0;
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

template <typename T>
void FlipRaster(T* raster, std::uint32_t width, std::uint32_t height, Flips flips) {
    const std::size_t w = width;
    if (flips.vertically)
        for (std::size_t y = 0; y < height / 2; ++y)
            std::swap_ranges(raster + y * w, raster + (y + 1) * w, raster + (height - 1 - y) * w);
    if (flips.horizontally)
        for (std::size_t y = 0; y < height; ++y)
            std::reverse(raster + y * w, raster + (y + 1) * w);
}

// Hands the decoded strile whose corner is (x, y), of columns x rows pixels of a strile
// tileWidth wide, held in planes, to libtiff's conversion into the raster: a whole one in one
// call, as its reading hands it, a tile cut at the right edge a row at a time, with nothing to
// skip.
void PutTile(TIFFRGBAImage& converter, std::uint32_t* raster, std::uint32_t width,
             std::uint32_t tileWidth, std::uint32_t x, std::uint32_t y, std::uint32_t columns,
             std::uint32_t rows, const Planes& planes, unsigned char* const* plane,
             std::size_t rowBytes) {
    // The routines take the skew to the next row in 32 bits: where it does not fit, rows go
    // over one at a time.
    const std::uint64_t skew = std::uint64_t(width) - columns;
    const bool whole = columns == tileWidth && skew <= std::uint64_t(INT32_MAX);
    const std::uint32_t step = whole ? rows : 1;
    const std::int32_t toSkew = whole ? std::int32_t(skew) : 0;
    for (std::uint32_t r = 0; r < rows; r += step)
        Put(converter, planes, plane, std::size_t(r) * rowBytes,
            raster + std::size_t(y + r) * width + x, x, y + r, columns, step, toSkew);
}

// The striles of a picture as tiles: a strip is a tile as wide as the picture.
struct Grid {
    std::uint32_t tileWidth, tileLength, across, down;
    std::uint64_t perPlane;
    std::size_t rowBytes; // of a row of a strile as decoded
};

Grid GridOf(TIFF* tif, const Layout& l) {
    const Striles s = StrilesOf(tif, l, 1, std::nullopt);
    if (l.tiled)
        return {l.tileWidth, l.tileLength, s.across,
                s.down,      s.perPlane,   std::size_t(TIFFTileRowSize64(tif))};
    return {l.width,    s.rowsPerStrip,
            1,          std::uint32_t(s.perPlane),
            s.perPlane, std::size_t(TIFFScanlineSize64(tif))};
}

// The bytes of the largest strile of the grid once decoded: a whole tile, a strip of all its
// rows.
std::uint64_t StrileBytes(TIFF* tif, const Layout& l, const Grid& g) {
    return l.tiled ? TIFFTileSize64(tif) : TIFFVStripSize64(tif, g.tileLength);
}

// Reads the picture's striles one after another, a row of tiles at a time (a strip being a
// tile as wide as the picture): planes 0 to shown - 1 of each into plane[], the picture's other
// planes (extra samples that are not shown are no less part of the file) checked only, and
// hands each to put(x, y, columns, rows). Tiles counted, not their corners: a corner past the
// last could pass 32 bits. False at the first strile that is damaged.
template <typename PutStrile>
bool ReadEachStrile(TIFF* tif, const Layout& l, const Grid& g, StrileDecoder& decoder, int shown,
                    unsigned char* const* plane, PutStrile put) {
    const int planes = SeparatePlanes(l) ? l.samples : 1;
    for (std::uint32_t ty = 0, y = 0; ty < g.down; ++ty, y = ty * g.tileLength)
        for (std::uint32_t tx = 0, x = 0; tx < g.across; ++tx, x = tx * g.tileWidth) {
            const std::uint32_t rows = std::min(g.tileLength, l.height - y);
            const std::size_t size =
                std::size_t(l.tiled ? TIFFTileSize64(tif) : TIFFVStripSize64(tif, rows));
            const auto index = [&](int s) {
                return l.tiled ? TIFFComputeTile(tif, x, y, 0, std::uint16_t(s))
                               : std::uint32_t(std::uint64_t(s) * g.perPlane + ty);
            };
            for (int s = 0; s < shown; ++s)
                if (!decoder.Read(index(s), plane[s], size))
                    return false;
            for (int s = shown; s < planes; ++s)
                if (!decoder.Check(index(s), size, false))
                    return false;
            put(x, y, std::min(g.tileWidth, l.width - x), rows);
        }
    return true;
}

// What a conversion by our own loop made of the picture.
enum class Taken {
    No,      // it left the picture to libtiff's reading
    Read,    // every strile was sound
    Damaged, // one was not, or what it needed did not fit in the budget
};

// Striles of a picture libtiff's RGBA reading converts are read here, one by one, and handed to
// its own conversion routine, the picture then flipped as that reading flips it. Deflate strips
// are decoded once, by our own decoder, which reads each stream to its end and takes a strip's
// rows from its first bytes where the stream holds more (libtiff's decoder would leave them
// unwritten), and handed over as its reading hands them: each strip whole, a plane at a time.
// Tiles are read whatever their scheme: its reading hands over a tile cut at the picture's
// right edge with the part to skip after each row counted in pixels, which its routines for
// gray or palette samples followed by extra samples, and for 16-bit gray, step over as if a
// pixel were one byte, so every row but the first of such a tile came from the wrong bytes;
// here a cut one goes over a row at a time. Samples our decoder does not take in strips (the
// floating-point predictor, sizes other than 1, 2, 4 and 8 bytes), YCbCr pictures but JPEG
// tiles (their routines take blocks of rows and columns) and deep tiles stay with libtiff's
// reading.
Taken ConvertOwn(TIFF* tif, const Layout& l, std::uint32_t* raster, const ReadContext& file) {
    if (l.tiled ? l.tileDepth != 1 || l.tileWidth == 0 || l.tileLength == 0 ||
                      (l.photometric == PHOTOMETRIC_YCBCR && l.compression != COMPRESSION_JPEG)
                : !IsDeflate(l.compression) || l.photometric == PHOTOMETRIC_YCBCR)
        return Taken::No;
    StrileDecoder decoder(tif, l, DecodedSampleBytes(l), file);
    if (!l.tiled && !decoder.DecodesDeflate())
        return Taken::No;
    Conversion c;
    if (!BeginOwnConversion(tif, c))
        return Taken::No;
    TIFFRGBAImage& converter = c.image;
    const Planes planes = PlanesOf(converter);
    // Asked for after the converter began: JPEG data is then decoded to RGB, not subsampled.
    const Grid grid = GridOf(tif, l);
    const std::uint64_t strileBytes = StrileBytes(tif, l, grid);
    if (strileBytes == 0) {
        TIFFRGBAImageEnd(&converter);
        return Taken::No;
    }
    const std::uint64_t bufferBytes = SaturatingMul(strileBytes, std::uint64_t(planes.shown));
    bool read = file.budget.Take(bufferBytes);
    if (read) {
        // Written whole by every read; a large tile is mapped in as the rows arrive.
        const PvBuffer buffer = PvMakeBuffer(std::size_t(bufferBytes), PvBufferStart::Undefined,
                                             PvBufferMap::AsTouched);
        unsigned char* plane[4];
        for (int s = 0; s < planes.shown; ++s)
            plane[s] = buffer.get() + std::size_t(s) * std::size_t(strileBytes);
        read = ReadEachStrile(
            tif, l, grid, decoder, planes.shown, plane,
            [&](std::uint32_t x, std::uint32_t y, std::uint32_t columns, std::uint32_t rows) {
                PutTile(converter, raster, l.width, grid.tileWidth, x, y, columns, rows, planes,
                        plane, grid.rowBytes);
            });
    }
    const Flips flips = FlipsToTopLeft(converter.orientation);
    TIFFRGBAImageEnd(&converter);
    if (!read)
        return Taken::Damaged;
    FlipRaster(raster, l.width, l.height, flips);
    return Taken::Read;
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
    // again as far as they went, and so are the scans of their JPEG data.
    if (IsDeflate(l.compression) || l.compression == COMPRESSION_JPEG) {
        const Striles s = StrilesOf(tif, l, 1, std::nullopt);
        StrileDecoder decoder(tif, l, 1, file);
        std::size_t used = 0;
        for (std::uint64_t i = 0; i < s.Total(); ++i)
            if (!decoder.Check(std::uint32_t(i), std::size_t(DecodedSize(tif, l, s, i)), true,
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
    // Its reading decodes a strip or tile at a time into a buffer of its own, one for each
    // plane.
    const std::uint64_t planes = SeparatePlanes(l) ? l.samples : 1;
    if (!file.budget.Take(SaturatingMul(StrileBytes(tif, l, GridOf(tif, l)), planes)) ||
        !file.budget.Take(tileBytes)) {
        PvWarning("TIFFReader", "%s -- Error occurs when reading!", file.name);
        return false;
    }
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
    switch (ConvertOwn(tif, l, raster, file)) {
    case Taken::Read:
        return RasterImage(raster, l, colour);
    case Taken::Damaged:
        PvWarning("TIFFReader", "%s -- Error occurs when reading!", file.name);
        return nullptr;
    case Taken::No:
        break;
    }
    if (!ReadThroughLibtiff(tif, l, buffer.get(), rasterBytes, file))
        return nullptr;
    return RasterImage(raster, l, colour);
}

std::unique_ptr<PvImageBase> ReadBilevel(TIFF* tif, const Layout& l, const ReadContext& file) {
    // What libtiff's conversion makes of a 1-bit gray sample: white where it is set, or for a
    // min-is-white picture where it is clear. Each byte of 8 samples becomes 8 pixels at once.
    const unsigned char set = l.photometric == PHOTOMETRIC_MINISWHITE ? 0 : 255;
    unsigned char pixels[256][8];
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 8; ++k)
            pixels[b][k] = (b >> (7 - k)) & 1 ? set : static_cast<unsigned char>(255 - set);
    auto image = PvCreateImage(65);
    image->Allocate(l.width, l.height, 1);
    const Grid grid = GridOf(tif, l);
    const std::uint64_t strileBytes = StrileBytes(tif, l, grid);
    StrileDecoder decoder(tif, l, 1, file);
    bool read = strileBytes > 0 && file.budget.Take(strileBytes);
    if (read) {
        const PvBuffer buffer = PvMakeBuffer(std::size_t(strileBytes), PvBufferStart::Undefined,
                                             PvBufferMap::AsTouched);
        unsigned char* plane[1] = {buffer.get()};
        read = ReadEachStrile(
            tif, l, grid, decoder, 1, plane,
            [&](std::uint32_t x, std::uint32_t y, std::uint32_t columns, std::uint32_t rows) {
                for (std::uint32_t r = 0; r < rows; ++r) {
                    const unsigned char* from = buffer.get() + std::size_t(r) * grid.rowBytes;
                    unsigned char* to = image->data + std::size_t(y + r) * l.width + x;
                    std::uint32_t i = 0;
                    for (; i + 8 <= columns; i += 8)
                        std::memcpy(to + i, pixels[from[i / 8]], 8);
                    if (i < columns)
                        std::memcpy(to + i, pixels[from[i / 8]], columns - i);
                }
            });
    }
    if (!read) {
        PvWarning("TIFFReader", "%s -- Error occurs when reading!", file.name);
        return nullptr;
    }
    FlipRaster(image->data, l.width, l.height, FlipsToTopLeft(l.orientation));
    return image;
}

} // namespace pixvat::tiff
