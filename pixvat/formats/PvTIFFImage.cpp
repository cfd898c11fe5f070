// TIFF reader and writer over libtiff.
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

#include "pixvat/formats/PvDeflateDecoder.h"
#include "pixvat/formats/PvImageReader.h"
#include "pixvat/formats/PvLZWDecoder.h"
#include "pixvat/formats/PvLZWEncoder.h"
#include "pixvat/formats/PvTIFFStoredStrips.h"
#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <tiffio.h>
#include <unistd.h>

namespace pixvat {

namespace {

struct TiffReport {
    const char* context;
    const char* name;
    const PvImageFile* written = nullptr; // the file being written, whose failure says why
    bool decoding = false;                // pixels are being decoded
    bool failed = false; // libtiff reported an error, or while decoding that data was lost
};

void Pass(const TiffReport& report, const char* module, const std::string& message) {
    PvWarning(report.context, "%s -- libtiff %s: %s", report.name, module ? module : "",
              message.c_str());
}

// Warnings of libtiff's decoders that data was lost: they fill in what is missing, or drop
// what does not fit, and carry on as if the strip had been whole. Their texts are all that
// tells these warnings from harmless ones.
bool LosesData(const char* message) {
    static const char* const kLoss[] = {
        "Discarding",                    // PackBits: a run longer than the rows left
        "due to lack of data",           // PackBits: the strip ends inside a run
        "Premature EOL",                 // fax: a line ends short
        "Premature EOF",                 // fax: the strip ends short
        "Line length mismatch",          // fax: a line runs long
        "Premature end of JPEG file",    // libjpeg: the stream ends short
        "premature end of data segment", // libjpeg: a marker inside the data
        "bad Huffman code",              // libjpeg: damaged data
        "bad arithmetic code",           // libjpeg: damaged data
        "instead of RST",                // libjpeg: data skipped to a restart marker
        "scanline not read",             // JPEG: rows asked for in part
        "Only decoded",                  // JBIG: the picture decoded short
        "data truncated",                // PixarLog: rows cut
    };
    for (const char* loss : kLoss)
        if (std::strstr(message, loss))
            return true;
    return false;
}

int OnMessage(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto& report = *static_cast<TiffReport*>(user);
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    if (report.decoding && LosesData(message))
        report.failed = true;
    Pass(report, module, message);
    return 1; // handled: libtiff's global handlers stay silent
}

int OnError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto& report = *static_cast<TiffReport*>(user);
    report.failed = true;
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    // libtiff knows only that a write came up short; the file kept the system's reason.
    Pass(report, module,
         report.written ? WithReason(message, report.written->WriteFailure())
                        : std::string(message));
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// libtiff's writes go through the file's own, which keep the reason of a failure (and over a
// new file through its stream, which starts the disk's write-back as it goes and has no
// descriptor of its own). libtiff asks for the end of the file before every strip it appends,
// and a seek of the stream writes out what it holds: once the file has shown that it can
// seek, a seek to where the file already stands is answered without one, so the stream
// writes in its own large pieces.
struct ClientFile {
    PvStdioImageFile& file;
    std::uint64_t pos = 0, end = 0; // where the file stands and its size, once known
    bool placed = false;            // a seek has succeeded: pos is known
    bool endKnown = false;          // a seek to the end has succeeded: end is known
};

ClientFile& FileOf(thandle_t handle) {
    return *static_cast<ClientFile*>(handle);
}

tmsize_t FileRead(thandle_t handle, void* bytes, tmsize_t size) {
    ClientFile& client = FileOf(handle);
    const std::size_t n = client.file.ReadBytes(bytes, static_cast<std::size_t>(size));
    client.pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t FileWrite(thandle_t handle, void* bytes, tmsize_t size) {
    ClientFile& client = FileOf(handle);
    if (!client.file.WriteBytes(bytes, static_cast<std::size_t>(size)))
        return 0;
    client.pos += std::uint64_t(size);
    client.end = std::max(client.end, client.pos);
    return size;
}

toff_t FileSeek(thandle_t handle, toff_t offset, int whence) {
    ClientFile& client = FileOf(handle);
    const bool known = client.placed && (whence != SEEK_END || client.endKnown);
    const std::uint64_t target = whence == SEEK_SET   ? offset
                                 : whence == SEEK_END ? client.end + offset
                                                      : client.pos + offset;
    if (known && target == client.pos && !client.file.Failed())
        return static_cast<toff_t>(client.pos);
    const int origin = whence == SEEK_SET ? 0 : whence == SEEK_END ? 2 : 1;
    if (!client.file.Seek(static_cast<std::int64_t>(offset), origin))
        return static_cast<toff_t>(-1);
    client.pos = client.file.Tell();
    client.placed = true;
    if (whence == SEEK_END) {
        client.end = client.pos;
        client.endKnown = true;
    }
    return static_cast<toff_t>(client.pos);
}

// Closing leaves the file open: the framework's close writes and checks what is buffered.
int FileClose(thandle_t) {
    return 0;
}

toff_t FileSize(thandle_t handle) {
    PvStdioImageFile& file = FileOf(handle).file;
    const std::uint64_t here = file.Tell();
    const bool atEnd = file.Seek(0, 2);
    const std::uint64_t end = file.Tell();
    file.Seek(static_cast<std::int64_t>(here), 0);
    return static_cast<toff_t>(atEnd ? end : 0);
}

int FileMap(thandle_t, void**, toff_t*) {
    return 0;
}

void FileUnmap(thandle_t, void*, toff_t) {}

// libtiff on the open file: read on a duplicate of its descriptor where the stream has one,
// written (and read without one) through the file itself; null after libtiff's message.
TiffPtr OpenTiff(ClientFile& client, const char* name, const char* mode, TiffReport& report) {
    PvStdioImageFile& file = client.file;
    std::FILE* stream = file.file();
    if (!stream)
        return nullptr;
    const int own = mode[0] == 'r' ? ::fileno(stream) : -1;
    const int fd = own >= 0 ? ::dup(own) : -1;
    if (own >= 0 && fd < 0)
        return nullptr;
    if (mode[0] != 'r')
        report.written = &file;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &report);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnMessage, &report);
    TIFF* tif = fd >= 0 ? TIFFFdOpenExt(fd, name, mode, options)
                        : TIFFClientOpenExt(name, mode, &client, FileRead, FileWrite, FileSeek,
                                            FileClose, FileSize, FileMap, FileUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!tif && fd >= 0)
        ::close(fd);
    return TiffPtr(tif);
}

struct Layout {
    std::uint32_t width = 0, height = 0, depth = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    std::uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;
    std::uint32_t tileWidth = 0, tileLength = 0, tileDepth = 1;
};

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
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &l.orientation);
    l.tiled = TIFFIsTiled(tif) != 0;
    if (l.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &l.tileLength);
        TIFFGetField(tif, TIFFTAG_TILEDEPTH, &l.tileDepth);
    }
    return l;
}

// 8-bit gray in tiles, each pixel followed by alpha or other extra samples: libtiff's RGBA
// reading steps through a tile cut at the picture's right edge as if it held one sample a
// pixel, taking the wrong bytes for every row but the first. Such files are read directly,
// their gray kept and the rest dropped, as that reading does where no tile is cut. (Its
// reading keeps the file's orientation, the direct one does not: others stay with it.)
bool GrayWithExtrasInTiles(const Layout& l) {
    return l.tiled && l.bits == 8 && l.samples > 1 && l.planar == PLANARCONFIG_CONTIG &&
           l.orientation == ORIENTATION_TOPLEFT;
}

// The pixel code that holds the file's samples as they are, or 0 when the file goes through
// libtiff's RGBA reading. 16-bit samples are unsigned unless SampleFormat says signed.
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

// Rows of a tile or strip that go into the image at (x, y, z): whole voxels (the first samples
// of each stored pixel, where it holds extra ones the image does not keep), or the one sample s
// of each voxel for a plane of a planar file.
struct Region {
    const unsigned char* from;
    std::size_t fromRowBytes;   // bytes from one row of the region to the next
    std::size_t fromPixelBytes; // bytes from one pixel of the region to the next
    unsigned x, y, z;
    unsigned columns, rows;
    int sample; // -1: whole voxels
};

// Copies count pixels of `bytes` bytes each, a fixed number where the compiler can then move
// them in one instruction.
template <std::size_t Bytes>
void CopyPixels(unsigned char* dst, const unsigned char* src, unsigned count, std::size_t dstStep,
                std::size_t srcStep, std::size_t bytes) {
    for (unsigned i = 0; i < count; ++i, dst += dstStep, src += srcStep)
        std::memcpy(dst, src, Bytes ? Bytes : bytes);
}

void CopyRegion(const Region& r, PvImageBase& image, unsigned sampleBytes) {
    const unsigned bpv = image.bytesPerVoxel;
    const std::size_t take = r.sample < 0 ? bpv : sampleBytes;
    const auto copy = take == 1   ? CopyPixels<1>
                      : take == 2 ? CopyPixels<2>
                      : take == 4 ? CopyPixels<4>
                      : take == 8 ? CopyPixels<8>
                                  : CopyPixels<0>;
    for (unsigned j = 0; j < r.rows; ++j) {
        const unsigned char* src = r.from + j * r.fromRowBytes;
        unsigned char* dst = image.VoxelAddress(int(r.x), int(r.y + j), int(r.z));
        if (r.sample < 0 && r.fromPixelBytes == bpv) {
            std::memcpy(dst, src, std::size_t(r.columns) * bpv);
            continue;
        }
        if (r.sample > 0)
            dst += std::size_t(r.sample) * sampleBytes;
        copy(dst, src, r.columns, bpv, r.fromPixelBytes, take);
    }
}

// How the strips or tiles of a file lie: strile s * perPlane + k holds part k of plane s, for
// strips the rows from k * rowsPerStrip on, for tiles the tile k of the slices, rows and
// columns of tiles in that order.
struct Striles {
    bool tiled;
    std::uint32_t rowsPerStrip; // strips
    std::uint32_t across, down; // tiles: tiles in a row of tiles, rows of tiles in a slice
    std::uint64_t perPlane;
    int planes;
};

// The striles as libtiff reads them; rowsPerStrip as the file has it, where it has it (libtiff
// gives one large uncompressed strip out as many).
Striles StrilesOf(TIFF* tif, const Layout& l, std::uint32_t fileDepth,
                  std::optional<std::uint32_t> storedRowsPerStrip) {
    Striles s{l.tiled, 1, 1, 1, 1, 1};
    s.planes = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1 ? l.samples : 1;
    if (l.tiled) {
        const auto tiles = [](std::uint32_t size, std::uint32_t side) {
            return side == 0 ? 1 : (std::uint64_t(size) + side - 1) / side;
        };
        s.across = std::uint32_t(tiles(l.width, l.tileWidth));
        s.down = std::uint32_t(tiles(l.height, l.tileLength));
        s.perPlane = std::uint64_t(s.across) * s.down * tiles(fileDepth, l.tileDepth);
        return s;
    }
    std::uint32_t rowsPerStrip = l.height;
    if (storedRowsPerStrip)
        rowsPerStrip = *storedRowsPerStrip;
    else
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    s.rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, l.height);
    s.perPlane = (l.height + s.rowsPerStrip - 1) / s.rowsPerStrip;
    return s;
}

// The bytes strile i holds once decoded: its rows of a strip, or a whole tile.
std::uint64_t DecodedSize(TIFF* tif, const Layout& l, const Striles& s, std::uint64_t i) {
    if (s.tiled)
        return TIFFTileSize64(tif);
    const std::uint32_t first = std::uint32_t(i % s.perPlane) * s.rowsPerStrip;
    return TIFFVStripSize64(tif, std::min(s.rowsPerStrip, l.height - first));
}

// Where the message of a refused strile points: the first row of a strip, the corner of a tile.
struct Place {
    std::uint32_t row;     // strips
    std::uint32_t x, y, z; // tiles
};

Place PlaceOf(const Layout& l, const Striles& s, std::uint64_t i) {
    const std::uint64_t k = i % s.perPlane;
    if (!s.tiled)
        return {std::uint32_t(k) * s.rowsPerStrip, 0, 0, 0};
    const std::uint64_t inSlice = std::uint64_t(s.across) * s.down;
    return {0, std::uint32_t(k % s.across) * l.tileWidth,
            std::uint32_t(k % inSlice / s.across) * l.tileLength,
            std::uint32_t(k / inSlice) * l.tileDepth};
}

// The first strile that cannot hold its pixels as the file stores it, by the arrays the file
// has, not the ones libtiff made of them: one the arrays lack (libtiff puts it at offset 0),
// one that starts in the file's header or at or past its end, one of no bytes, and for
// uncompressed data one whose bytes are fewer than its rows take or run past the end of the
// file. libtiff reads an uncompressed strile for as many bytes as its rows take wherever its
// count says otherwise, and takes counts it finds odd for wrong and computes its own, so a
// short one would be filled from what follows it. Bytes past the rows are padding: a strip's
// count may run past the end of the file as long as its rows lie within it. Compressed data is
// judged as it is decoded.
std::optional<std::uint64_t> FirstUnsoundStrile(TIFF* tif, const Layout& l, const Striles& s,
                                                const PvTIFFStoredStrips& stored,
                                                std::uint64_t fileSize) {
    const std::uint64_t total = s.perPlane * std::uint64_t(s.planes);
    const bool uncompressed = l.compression == COMPRESSION_NONE;
    for (std::uint64_t i = 0; i < total; ++i) {
        if (i >= stored.offsets.size() || (stored.countsStored && i >= stored.counts.size()))
            return i;
        const std::uint64_t offset = stored.offsets[i];
        if (offset < stored.headerBytes || offset >= fileSize)
            return i;
        // Without counts in the file, a strile holds what it must (libtiff's guess for a
        // compressed one).
        const std::uint64_t needed = uncompressed ? DecodedSize(tif, l, s, i) : 0;
        const std::uint64_t count = stored.countsStored ? stored.counts[i]
                                    : uncompressed      ? needed
                                                        : TIFFGetStrileByteCount(tif, i);
        if (count == 0 || count < needed || needed > fileSize - offset)
            return i;
    }
    return std::nullopt;
}

// The arrays libtiff holds, in the form of the stored ones: for a file whose own arrays could
// not be read apart from libtiff.
PvTIFFStoredStrips LibtiffsStrips(TIFF* tif, const Striles& s) {
    PvTIFFStoredStrips strips;
    strips.countsStored = true;
    const std::uint64_t total = s.perPlane * std::uint64_t(s.planes);
    for (std::uint32_t i = 0; i < total && i < UINT32_MAX; ++i) {
        strips.offsets.push_back(TIFFGetStrileOffset(tif, i));
        strips.counts.push_back(TIFFGetStrileByteCount(tif, i));
    }
    return strips;
}

unsigned char ReverseBits(unsigned char b) {
    b = static_cast<unsigned char>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<unsigned char>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<unsigned char>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

bool IsDeflate(std::uint16_t compression) {
    return compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE;
}

// Adds up the horizontal predictor's differences along a row of n samples of T, each from the
// one Stride samples before it (0: `stride`, known only now), as libtiff does. With the stride
// known to the compiler, the running sums stay in registers.
template <typename T, unsigned Stride>
void AddUpRow(T* row, std::size_t n, unsigned stride) {
    const unsigned step = Stride ? Stride : stride;
    if (Stride == 0 || n < step) {
        for (std::size_t i = step; i < n; ++i)
            row[i] = static_cast<T>(row[i] + row[i - step]);
        return;
    }
    T sum[Stride ? Stride : 1];
    for (unsigned c = 0; c < Stride; ++c)
        sum[c] = row[c];
    for (std::size_t i = Stride; i + Stride <= n; i += Stride)
        for (unsigned c = 0; c < Stride; ++c)
            row[i + c] = sum[c] = static_cast<T>(sum[c] + row[i + c]);
}

// The rows of rowSamples samples of T in the size bytes at data, added up.
template <typename T>
void AddUpRows(unsigned char* data, std::size_t size, std::size_t rowSamples, unsigned stride) {
    const auto addUp = stride == 1   ? AddUpRow<T, 1>
                       : stride == 3 ? AddUpRow<T, 3>
                       : stride == 4 ? AddUpRow<T, 4>
                                     : AddUpRow<T, 0>;
    const std::size_t rowBytes = rowSamples * sizeof(T);
    for (std::size_t at = 0; rowBytes > 0 && at + rowBytes <= size; at += rowBytes)
        addUp(reinterpret_cast<T*>(data + at), rowSamples, stride);
}

// Strips and tiles are decoded by our own decoders from their stored bytes where that is all
// there is to it, or where what follows is what libtiff would do after its own decoding: LZW
// strips that need nothing done after (no predictor, our bit order, no bytes to swap), and
// Deflate strips and tiles in our bit order, their samples swapped to ours and the horizontal
// predictor's differences added up. libtiff decodes the others, and any LZW strip our decoder
// does not take as clean, which it then also reports; a Deflate strip or tile it decoded has
// its stream checked after, as ours are: libtiff stops decoding where the rows are full, so a
// damaged byte that still leaves enough bytes would otherwise pass.
class StrileDecoder {
public:
    enum class Outcome { Decoded, Damaged, ToLibtiff };

    StrileDecoder(TIFF* tif, const Layout& l, unsigned sampleBytes, std::uint64_t fileSize)
        : m_tif(tif), m_tiled(l.tiled), m_deflate(IsDeflate(l.compression)), m_fileSize(fileSize),
          m_sampleBytes(sampleBytes) {
        std::uint16_t predictor = PREDICTOR_NONE;
        if (l.compression == COMPRESSION_LZW || m_deflate)
            TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor);
        TIFFGetField(tif, TIFFTAG_FILLORDER, &m_fillOrder);
        m_swap = sampleBytes > 1 && TIFFIsByteSwapped(tif);
        const bool ourBits = m_fillOrder == FILLORDER_MSB2LSB;
        m_ownLZW = ourBits && predictor == PREDICTOR_NONE && !m_swap &&
                   l.compression == COMPRESSION_LZW && !m_tiled;
        m_addUp = predictor == PREDICTOR_HORIZONTAL;
        const bool sampleSize =
            sampleBytes == 1 || sampleBytes == 2 || sampleBytes == 4 || sampleBytes == 8;
        m_ownDeflate =
            m_deflate && ourBits && sampleSize && (predictor == PREDICTOR_NONE || m_addUp);
        const bool planar = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
        m_stride = planar ? 1 : l.samples;
        m_rowSamples = std::size_t(m_tiled ? l.tileWidth : l.width) * m_stride;
    }

    // Decodes strile index into the size bytes at into, or says that libtiff is to.
    Outcome Decode(std::uint32_t index, unsigned char* into, std::size_t size) {
        if (!m_ownLZW && !m_ownDeflate)
            return Outcome::ToLibtiff;
        std::size_t stored = 0;
        const unsigned char* raw = Stored(index, stored);
        if (!raw)
            return Outcome::ToLibtiff;
        if (m_ownDeflate) {
            if (!m_inflate.Decode(raw, stored, into, size))
                return Outcome::Damaged;
            AfterDecoding(into, size);
            return Outcome::Decoded;
        }
        if (!m_lzw)
            m_lzw = std::make_unique<PvLZWDecoder>();
        return m_lzw->Decode(raw, stored, into, size) ? Outcome::Decoded : Outcome::ToLibtiff;
    }

    // After libtiff decoded strile index to size bytes: false when it is Deflate data whose
    // stream is not whole or whose check value fails. It is read and decoded again into the
    // scratchBytes at scratch, where one is given and it fits there; `used` grows to the bytes
    // of it written.
    bool StreamSound(std::uint32_t index, std::size_t size, unsigned char* scratch = nullptr,
                     std::size_t scratchBytes = 0, std::size_t* used = nullptr) {
        if (!m_deflate)
            return true;
        if (size > scratchBytes)
            scratch = nullptr;
        std::size_t stored = 0;
        unsigned char* raw =
            Stored(index, stored, scratch ? scratch + size : nullptr, scratchBytes - size);
        // A stream gives at most so many times its own bytes: one that would have to give more
        // is no whole strile, and no room is made for it (a tile can claim gigabytes).
        if (!raw || size / ExpansionLimit(COMPRESSION_DEFLATE) > stored)
            return false;
        if (used && scratch)
            *used = std::max(*used, size + (raw == scratch + size ? stored : 0));
        // libtiff turns the bits of each byte round before decoding such a file.
        if (m_fillOrder == FILLORDER_LSB2MSB)
            for (std::size_t i = 0; i < stored; ++i)
                raw[i] = ReverseBits(raw[i]);
        if (!scratch && size > m_decodedCapacity) {
            m_decoded = PvMakeBuffer(size, PvBufferStart::Undefined);
            m_decodedCapacity = size;
        }
        return m_inflate.Decode(raw, stored, scratch ? scratch : m_decoded.get(), size);
    }

private:
    // libtiff's work after decoding, in its order: samples swapped, then added up.
    void AfterDecoding(unsigned char* data, std::size_t size) const {
        const std::int64_t samples = std::int64_t(size / m_sampleBytes);
        if (m_swap && m_sampleBytes == 2)
            SwapByteOrder16(data, samples);
        else if (m_swap && m_sampleBytes == 4)
            SwapByteOrder32(data, samples);
        else if (m_swap && m_sampleBytes == 8)
            SwapByteOrder64(data, samples);
        if (!m_addUp)
            return;
        switch (m_sampleBytes) {
        case 1:
            AddUpRows<std::uint8_t>(data, size, m_rowSamples, m_stride);
            break;
        case 2:
            AddUpRows<std::uint16_t>(data, size, m_rowSamples, m_stride);
            break;
        case 4:
            AddUpRows<std::uint32_t>(data, size, m_rowSamples, m_stride);
            break;
        default:
            AddUpRows<std::uint64_t>(data, size, m_rowSamples, m_stride);
            break;
        }
    }

    // The stored bytes of strile index, read into the room bytes at `into` where they fit;
    // null when they do not all lie within the file.
    unsigned char* Stored(std::uint32_t index, std::size_t& bytes, unsigned char* into = nullptr,
                          std::size_t room = 0) {
        const std::uint64_t offset = TIFFGetStrileOffset(m_tif, index);
        const std::uint64_t stored = TIFFGetStrileByteCount(m_tif, index);
        if (stored == 0 || offset > m_fileSize || stored > m_fileSize - offset)
            return nullptr;
        if (into && stored <= room) {
            bytes = std::size_t(stored);
            return ReadRaw(index, into, stored) ? into : nullptr;
        }
        // Grown by half again at least: strips of a file differ in size a little each, and
        // every new buffer is fresh memory to be mapped in.
        if (stored > m_rawCapacity) {
            m_rawCapacity = std::max(stored, m_rawCapacity + m_rawCapacity / 2);
            m_raw = PvMakeBuffer(std::size_t(m_rawCapacity), PvBufferStart::Undefined);
        }
        bytes = std::size_t(stored);
        return ReadRaw(index, m_raw.get(), stored) ? m_raw.get() : nullptr;
    }

    bool ReadRaw(std::uint32_t index, unsigned char* into, std::uint64_t stored) {
        const tmsize_t n = m_tiled ? TIFFReadRawTile(m_tif, index, into, tmsize_t(stored))
                                   : TIFFReadRawStrip(m_tif, index, into, tmsize_t(stored));
        return n == tmsize_t(stored);
    }

    TIFF* m_tif;
    bool m_tiled, m_deflate;
    std::uint64_t m_fileSize;
    unsigned m_sampleBytes;
    std::uint16_t m_fillOrder = FILLORDER_MSB2LSB;
    bool m_swap = false, m_addUp = false; // what is done after decoding
    unsigned m_stride = 1;                // samples from one pixel of a row to the next
    std::size_t m_rowSamples = 0;         // samples in a row of a strip or tile
    bool m_ownLZW = false, m_ownDeflate = false;
    std::unique_ptr<PvLZWDecoder> m_lzw;
    PvDeflateDecoder m_inflate;
    PvBuffer m_raw, m_decoded;
    std::uint64_t m_rawCapacity = 0, m_decodedCapacity = 0;
};

// Reads the samples of a tiled file into the image; false after a warning.
bool ReadTiles(TIFF* tif, const Layout& l, PvImageBase& image, const char* name,
               const TiffReport& report, std::uint64_t fileSize) {
    const bool planar = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
    const unsigned sampleBytes = l.bits / 8;
    const std::uint64_t tileBytes = TIFFTileSize64(tif);
    const std::uint64_t tileVoxelBytes =
        planar ? sampleBytes : std::uint64_t(sampleBytes) * l.samples;
    const std::uint64_t imageBytes = std::uint64_t(image.voxelCount) * image.bytesPerVoxel;
    // libtiff delivers one slice of a tile: deeper tiles cannot be read whole.
    if (l.tileDepth != 1) {
        PvWarning("TIFFReader", "%s -- Tiles of %u slices are not supported!", name, l.tileDepth);
        return false;
    }
    // A tile never needs to be much larger than the image it is part of.
    if (l.tileWidth == 0 || l.tileLength == 0 ||
        tileBytes != std::uint64_t(l.tileWidth) * l.tileLength * tileVoxelBytes ||
        tileBytes > std::max<std::uint64_t>(16 * imageBytes, 1 << 24)) {
        PvWarning("TIFFReader", "%s -- Invalid tiles of %u x %u!", name, l.tileWidth, l.tileLength);
        return false;
    }
    // Written whole by every read; a large tile is mapped in as the rows arrive.
    const PvBuffer tile = PvMakeBuffer(tileBytes, PvBufferStart::Undefined, PvBufferMap::AsTouched);
    const int planes = planar ? l.samples : 1;
    StrileDecoder decoder(tif, l, sampleBytes, fileSize);
    for (std::uint32_t z = 0; z < l.depth; ++z)
        for (std::uint32_t y = 0; y < l.height; y += l.tileLength)
            for (std::uint32_t x = 0; x < l.width; x += l.tileWidth)
                for (int s = 0; s < planes; ++s) {
                    const std::uint32_t index = TIFFComputeTile(tif, x, y, z, std::uint16_t(s));
                    const auto outcome = decoder.Decode(index, tile.get(), tileBytes);
                    const bool read =
                        outcome == StrileDecoder::Outcome::Decoded ||
                        (outcome == StrileDecoder::Outcome::ToLibtiff &&
                         TIFFReadTile(tif, tile.get(), x, y, z, std::uint16_t(s)) >= 0 &&
                         decoder.StreamSound(index, tileBytes));
                    // A decoder that reported lost data has filled the tile in itself.
                    if (!read || report.failed) {
                        PvWarning("TIFFReader",
                                  "%s -- Error occurs when reading tile (%u, %u, %u)!", name, x, y,
                                  z);
                        return false;
                    }
                    const std::size_t rowBytes = l.tileWidth * tileVoxelBytes;
                    CopyRegion({tile.get(), rowBytes, tileVoxelBytes, x, y, z,
                                std::min(l.tileWidth, l.width - x),
                                std::min(l.tileLength, l.height - y), planar ? s : -1},
                               image, sampleBytes);
                }
    return true;
}

// Reads the samples of a stripped file into the image's first slice; false after a warning.
bool ReadStrips(TIFF* tif, const Layout& l, PvImageBase& image, const char* name,
                const TiffReport& report, std::uint64_t fileSize) {
    const bool planar = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
    const unsigned sampleBytes = l.bits / 8;
    const std::size_t rowBytes =
        std::size_t(l.width) * (planar ? sampleBytes : image.bytesPerVoxel);
    if (std::uint64_t(TIFFScanlineSize64(tif)) != rowBytes) {
        PvWarning("TIFFReader", "%s -- Unexpected scanline size!", name);
        return false;
    }
    // libtiff's own strips, which may be parts of the file's one strip.
    const Striles strips = StrilesOf(tif, l, 1, std::nullopt);
    const std::uint32_t rowsPerStrip = strips.rowsPerStrip;
    const PvBuffer buffer =
        PvMakeBuffer(planar ? rowBytes * rowsPerStrip : 0, PvBufferStart::Undefined);
    // Uncompressed samples in our byte and bit order are the image's bytes as stored.
    std::uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetField(tif, TIFFTAG_FILLORDER, &fillOrder);
    const bool asStored = !planar && l.compression == COMPRESSION_NONE && !TIFFIsByteSwapped(tif) &&
                          fillOrder == FILLORDER_MSB2LSB;
    StrileDecoder decoder(tif, l, sampleBytes, fileSize);
    for (int s = 0; s < strips.planes; ++s)
        for (std::uint32_t k = 0; k < strips.perPlane; ++k) {
            const std::uint32_t first = k * rowsPerStrip;
            const std::uint32_t rows = std::min(rowsPerStrip, l.height - first);
            // Contiguous strips are the image's own rows; planar ones are spread out after.
            unsigned char* into = planar ? buffer.get() : image.data + first * image.rowBytes;
            const tmsize_t size = tmsize_t(rows * rowBytes);
            const std::uint32_t strip = std::uint32_t(s * strips.perPlane + k);
            const bool raw = asStored && TIFFGetStrileByteCount(tif, strip) == std::uint64_t(size);
            const auto outcome =
                raw ? StrileDecoder::Outcome::ToLibtiff : decoder.Decode(strip, into, size);
            const bool read = outcome == StrileDecoder::Outcome::Decoded ||
                              (outcome == StrileDecoder::Outcome::ToLibtiff &&
                               (raw ? TIFFReadRawStrip(tif, strip, into, size)
                                    : TIFFReadEncodedStrip(tif, strip, into, size)) == size &&
                               decoder.StreamSound(strip, std::size_t(size)));
            // A decoder that reported lost data has filled the rows in itself.
            if (!read || report.failed) {
                PvWarning("TIFFReader", "%s -- Error occurs when reading scanline %u!", name,
                          first);
                return false;
            }
            if (planar)
                CopyRegion({into, rowBytes, sampleBytes, 0, first, 0, l.width, rows, s}, image,
                           sampleBytes);
        }
    return true;
}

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
                             std::uint64_t fileSize, bool& read) {
    std::uint16_t predictor = PREDICTOR_NONE, fillOrder = FILLORDER_MSB2LSB;
    if (!IsDeflate(l.compression) || l.tiled || l.bits > 8 || l.photometric == PHOTOMETRIC_YCBCR ||
        l.orientation != ORIENTATION_TOPLEFT ||
        (l.planar == PLANARCONFIG_SEPARATE && l.samples > 1))
        return false;
    TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor);
    TIFFGetField(tif, TIFFTAG_FILLORDER, &fillOrder);
    if (fillOrder != FILLORDER_MSB2LSB ||
        !(predictor == PREDICTOR_NONE || (predictor == PREDICTOR_HORIZONTAL && l.bits == 8)))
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
    StrileDecoder decoder(tif, l, 1, fileSize);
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
bool ConvertOwnTiles(TIFF* tif, const Layout& l, std::uint32_t* raster, std::uint64_t fileSize,
                     const TiffReport& report, bool& read) {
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
    const std::uint64_t rasterBytes = std::uint64_t(l.width) * l.height * sizeof(std::uint32_t);
    if (converter.photometric == PHOTOMETRIC_YCBCR ||
        (contig ? !converter.put.contig : !converter.put.separate) || tileBytes == 0 ||
        tileBytes > std::max<std::uint64_t>(16 * rasterBytes, 1 << 24)) {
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
    std::uint16_t predictor = PREDICTOR_NONE;
    TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor);
    const unsigned sampleBytes = l.bits % 8 == 0                             ? l.bits / 8
                                 : l.bits < 8 && predictor == PREDICTOR_NONE ? 1
                                                                             : 0;
    StrileDecoder decoder(tif, l, sampleBytes, fileSize);
    read = true;
    for (std::uint32_t y = 0; read && y < l.height; y += l.tileLength)
        for (std::uint32_t x = 0; read && x < l.width; x += l.tileWidth) {
            for (int s = 0; read && s < planes; ++s) {
                const std::uint32_t index = TIFFComputeTile(tif, x, y, 0, std::uint16_t(s));
                const auto outcome = decoder.Decode(index, plane[s], std::size_t(tileBytes));
                read = outcome == StrileDecoder::Outcome::Decoded ||
                       (outcome == StrileDecoder::Outcome::ToLibtiff &&
                        TIFFReadEncodedTile(tif, index, plane[s], tmsize_t(tileBytes)) >= 0 &&
                        decoder.StreamSound(index, std::size_t(tileBytes)));
                // A decoder that reported lost data has filled the tile in itself.
                read = read && !report.failed;
            }
            // Planes that are not shown (extra samples other than alpha) are no less part of
            // the file: their Deflate streams are checked as every other is.
            for (std::uint16_t s = std::uint16_t(planes); read && !contig && s < l.samples; ++s)
                read = decoder.StreamSound(TIFFComputeTile(tif, x, y, 0, s),
                                           std::size_t(tileBytes));
            if (!read)
                break;
            const std::uint32_t columns = std::min(l.tileWidth, l.width - x);
            const std::uint32_t rows = std::min(l.tileLength, l.height - y);
            const bool whole = columns == l.tileWidth;
            const std::uint32_t step = whole ? rows : 1;
            const std::int32_t toSkew = whole ? std::int32_t(l.width - columns) : 0;
            for (std::uint32_t r = 0; r < rows; r += step) {
                std::uint32_t* to = raster + std::size_t(y + r) * l.width + x;
                const std::size_t at = std::size_t(r) * rowBytes;
                if (contig)
                    converter.put.contig(&converter, to, x, y + r, columns, step, 0, toSkew,
                                         plane[0] + at);
                else
                    converter.put.separate(&converter, to, x, y + r, columns, step, 0, toSkew,
                                           plane[0] + at, plane[colours > 1 ? 1 : 0] + at,
                                           plane[colours > 1 ? 2 : 0] + at,
                                           converter.alpha ? plane[colours] + at : nullptr);
            }
        }
    const Flips flips = FlipsToTopLeft(converter.orientation);
    TIFFRGBAImageEnd(&converter);
    if (read)
        FlipRaster(raster, l.width, l.height, flips);
    return true;
}

// Reads any other kind of file through libtiff's RGBA interface into an 8-bit image; null
// after a warning.
std::unique_ptr<PvImageBase> ReadRGBA(TIFF* tif, const Layout& l, const char* name,
                                      const TiffReport& report, std::uint64_t fileSize) {
    const bool colour = l.samples >= 3 || l.photometric == PHOTOMETRIC_PALETTE;
    const std::size_t pixels = std::size_t(l.width) * l.height;
    // Zero is free for a large raster (fresh memory) and keeps rows libtiff may skip defined.
    const std::size_t rasterBytes = pixels * sizeof(std::uint32_t);
    const PvBuffer buffer = PvMakeBuffer(rasterBytes, PvBufferStart::Zero);
    auto* raster = reinterpret_cast<std::uint32_t*>(buffer.get());
    bool read = false;
    if (ConvertOwnDeflateStrips(tif, l, raster, fileSize, read) ||
        ConvertOwnTiles(tif, l, raster, fileSize, report, read)) {
        if (!read || report.failed) {
            PvWarning("TIFFReader", "%s -- Error occurs when reading!", name);
            return nullptr;
        }
        return RasterImage(raster, l, colour);
    }
    // libtiff decodes these striles itself: their Deflate streams are checked first, decoded
    // into the raster where a strile fits (its memory is needed anyway), which is then cleared
    // again as far as they went.
    if (IsDeflate(l.compression)) {
        const Striles s = StrilesOf(tif, l, 1, std::nullopt);
        StrileDecoder decoder(tif, l, 1, fileSize);
        std::size_t used = 0;
        for (std::uint64_t i = 0; i < s.perPlane * std::uint64_t(s.planes); ++i)
            if (!decoder.StreamSound(std::uint32_t(i), std::size_t(DecodedSize(tif, l, s, i)),
                                     buffer.get(), rasterBytes, &used)) {
                PvWarning("TIFFReader", "%s -- Error occurs when reading!", name);
                return nullptr;
            }
        std::memset(buffer.get(), 0, used);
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
        for (std::uint64_t i = 0; fit && i < s.perPlane * std::uint64_t(s.planes); ++i)
            fit = TIFFGetStrileByteCount(tif, std::uint32_t(i)) <= tileBytes;
        if (fit) {
            tileBuffer = PvMakeBuffer(tileBytes, PvBufferStart::Undefined);
            TIFFReadBufferSetup(tif, tileBuffer.get(), tmsize_t(tileBytes));
        }
    }
    // Stop at the first strip or tile that fails: a partly decoded picture is no picture, and
    // neither is one a decoder filled in where it lost data.
    if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, raster, ORIENTATION_TOPLEFT, 1) ||
        report.failed) {
        PvWarning("TIFFReader", "%s -- Error occurs when reading!", name);
        return nullptr;
    }
    return RasterImage(raster, l, colour);
}

// Samples of a min-is-white file count down from white: turn them the usual way round.
void InvertMinIsWhite(PvImageBase& image) {
    if (image.pixelCode == 65) {
        for (unsigned char* p = image.data; p != image.dataEnd; ++p)
            *p = static_cast<unsigned char>(255 - *p);
    } else if (image.pixelCode == 66) {
        auto* p = reinterpret_cast<std::uint16_t*>(image.data);
        for (std::size_t i = 0; i < image.voxelCount; ++i)
            p[i] = static_cast<std::uint16_t>(65535 - p[i]);
    }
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
    // The samples the file declares must be able to come out of its bytes.
    const std::uint64_t limit = ExpansionLimit(l.compression);
    const std::uint64_t pixels = std::uint64_t(l.width) * l.height; // < 2^64 for 32-bit sizes
    const std::uint64_t sampleBits = std::uint64_t(l.bits) * l.samples;
    const std::uint64_t fileSize = FileSize();
    const bool fits = pixels <= UINT64_MAX / l.depth / std::max<std::uint64_t>(sampleBits, 1) &&
                      FitsCompressedData(pixels * l.depth * sampleBits / 8, fileSize, limit);
    if (!fits) {
        PvWarning("TIFFReader", "%s -- Image of %u x %u x %u pixels is larger than the file!", name,
                  l.width, l.height, l.depth);
        return nullptr;
    }
    // Every strip or tile must be there as the file stores it; one that is not fails the read
    // as libtiff's own failure would: at the strip's first row, the tile's corner, or as a
    // failed RGBA image. (Old-style JPEG keeps its data where its own tags say.)
    if (l.compression != COMPRESSION_OJPEG) {
        // Read between libtiff's calls; the file is left where it stood, as libtiff's reads
        // through the file itself count on.
        const auto readAt = [this](std::uint64_t offset, void* into, std::size_t count) {
            if (offset > std::uint64_t(INT64_MAX))
                return false;
            const std::uint64_t here = Tell();
            const bool read = Seek(std::int64_t(offset), 0) && ReadBytes(into, count) == count;
            Seek(std::int64_t(here), 0);
            return read;
        };
        const Striles layout = StrilesOf(tif.get(), l, fileDepth, std::nullopt);
        const auto stored =
            ReadStoredStrips(readAt, fileSize, layout.perPlane * std::uint64_t(layout.planes));
        const Striles striles =
            stored ? StrilesOf(tif.get(), l, fileDepth, stored->rowsPerStrip) : layout;
        if (const auto bad = FirstUnsoundStrile(
                tif.get(), l, striles, stored ? *stored : LibtiffsStrips(tif.get(), layout),
                fileSize)) {
            const Place at = PlaceOf(l, striles, *bad);
            if (!code)
                PvWarning("TIFFReader", "%s -- Error occurs when reading!", name);
            else if (l.tiled)
                PvWarning("TIFFReader", "%s -- Error occurs when reading tile (%u, %u, %u)!", name,
                          at.x, at.y, at.z);
            else
                PvWarning("TIFFReader", "%s -- Error occurs when reading scanline %u!", name,
                          at.row);
            return nullptr;
        }
    }

    // Any error libtiff reports while decoding fails the read, even where it still delivers
    // (zero-filled) rows, and so does a warning that data was lost.
    report.failed = false;
    report.decoding = true;
    std::unique_ptr<PvImageBase> image;
    if (code) {
        image = PvCreateImage(code);
        image->Allocate(l.width, l.height, l.depth);
        const bool ok = l.tiled ? ReadTiles(tif.get(), l, *image, name, report, fileSize)
                                : ReadStrips(tif.get(), l, *image, name, report, fileSize);
        if (!ok)
            return nullptr;
    } else if (!(image = ReadRGBA(tif.get(), l, name, report, fileSize))) {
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

bool PvTIFFImage::Write(PvImageBase& image, bool convert) {
    return WriteTIFF(image, compression, convert);
}

bool PvTIFFImage::WriteTIFF(PvImageBase& image, int compressionScheme, bool convert) {
    const char* name = FileName().c_str();
    if (!image.IsValid()) {
        PvWarning("TIFFWriter", "%s -- Image buffer not available!", name);
        return false;
    }
    TiffReport report{"TIFFWriter", name};
    ClientFile client{*this};
    const TiffPtr tif = OpenTiff(client, name, "w", report);
    if (!tif) {
        WarnWriteFailed("TIFFWriter", "Can not open %s to write!", name);
        return false;
    }

    // With convert, the values are stretched over the type's range first.
    std::unique_ptr<PvImageBase> converted;
    const PvImageBase* source = &image;
    if (convert) {
        converted = TypeCopyFrom(image);
        image.CopyPixelsTo(*converted, 0, float(image.TypeMax()));
        converted->spentOnWrite = true; // made for this write alone
        source = converted.get();
    }
    const int code = int(source->pixelCode);
    const bool colour = PvIsColourCode(code);
    const int kind = PvElementKind(code);
    const std::uint16_t samples = colour ? 3 : 1;
    const std::uint16_t format = kind == 5 || kind == 8 ? SAMPLEFORMAT_IEEEFP
                                 : (code & 64)          ? SAMPLEFORMAT_UINT
                                                        : SAMPLEFORMAT_INT;
    const unsigned width = source->roiWidth, height = source->roiHeight;
    const unsigned depth = source->roiDepth;
    const unsigned bpv = source->bytesPerVoxel;
    TIFF* t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    if (depth > 1)
        TIFFSetField(t, TIFFTAG_IMAGEDEPTH, depth);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bpv / samples * 8));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    bool ok = TIFFSetField(t, TIFFTAG_COMPRESSION, std::uint16_t(compressionScheme)) != 0;
    if (!ok)
        WarnWriteFailed("TIFFWriter", "%s -- Error occurs when writing!", name);
    const std::size_t rowBytes = std::size_t(width) * bpv;
    // LZW strips and tiles are compressed by our own encoder and stored as they are; libtiff
    // still writes the tags, the offsets and the directory. Its encoder remains for other
    // schemes and for a file in the other byte order (whose samples it would swap first). Ours
    // writes its compact form, single bytes where strings would not pay (noise, the grain of
    // photographs); one encoder serves the strips in turn and carries what they showed.
    const bool ownLZW = compressionScheme == COMPRESSION_LZW && !TIFFIsByteSwapped(t);
    std::unique_ptr<PvLZWEncoder> encoder;
    PvBuffer encoded;
    std::size_t encodedCapacity = 0;
    const auto writeCompressed = [&](bool isTile, std::uint32_t index, unsigned char* data,
                                     std::size_t size) {
        if (!ownLZW)
            return (isTile ? TIFFWriteEncodedTile(t, index, data, tmsize_t(size))
                           : TIFFWriteEncodedStrip(t, index, data, tmsize_t(size))) >= 0;
        if (!encoder)
            encoder = std::make_unique<PvLZWEncoder>();
        if (PvLZWEncoder::MaxEncodedSize(size) > encodedCapacity) {
            encodedCapacity = PvLZWEncoder::MaxEncodedSize(size);
            encoded = PvMakeBuffer(encodedCapacity, PvBufferStart::Undefined);
        }
        const std::size_t n = encoder->EncodeCompact(data, size, encoded.get());
        return (isTile ? TIFFWriteRawTile(t, index, encoded.get(), tmsize_t(n))
                       : TIFFWriteRawStrip(t, index, encoded.get(), tmsize_t(n))) >= 0;
    };
    if (ok && depth == 1) {
        const std::uint32_t rowsPerStrip = TIFFDefaultStripSize(t, std::uint32_t(-1));
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        // libtiff may work on the data in place, so strips are copied out of the image first;
        // our encoder only reads, so rows that lie together in the image are encoded there.
        const bool inPlace = ownLZW && rowBytes == source->rowBytes;
        const PvBuffer strip = PvMakeBuffer(inPlace ? 0 : rowBytes * std::min(rowsPerStrip, height),
                                            PvBufferStart::Undefined);
        PvSpentMemory spent(*source);
        for (unsigned first = 0, k = 0; ok && first < height; first += rowsPerStrip, ++k) {
            const unsigned rows = std::min(rowsPerStrip, height - first);
            unsigned char* data = source->roiBegin + first * source->rowBytes;
            if (!inPlace) {
                for (unsigned j = 0; j < rows; ++j)
                    std::memcpy(strip.get() + j * rowBytes,
                                source->roiBegin + (first + j) * source->rowBytes, rowBytes);
                data = strip.get();
            }
            if (!writeCompressed(false, k, data, rows * rowBytes)) {
                WarnWriteFailed("TIFFWriter", "%s -- Error occurs when writing scanline %u!", name,
                                first);
                ok = false;
            }
            // The rows of a spent image go once the file has taken them.
            spent.DoneUpTo(source->roiBegin + (first + rows) * source->rowBytes);
        }
    } else if (ok) {
        // A volume: one tile per slice, its sides rounded up to the multiple of 16 that TIFF
        // tiles need; the part of a tile beyond the image stays zero.
        const unsigned tileWidth = (width + 15) / 16 * 16, tileLength = (height + 15) / 16 * 16;
        TIFFSetField(t, TIFFTAG_TILEWIDTH, tileWidth);
        TIFFSetField(t, TIFFTAG_TILELENGTH, tileLength);
        TIFFSetField(t, TIFFTAG_TILEDEPTH, 1u);
        const std::size_t tileBytes = std::size_t(tileWidth) * tileLength * bpv;
        const PvBuffer tile = PvMakeBuffer(tileBytes, PvBufferStart::Zero);
        for (unsigned z = 0; ok && z < depth; ++z) {
            for (unsigned y = 0; y < height; ++y)
                std::memcpy(tile.get() + std::size_t(y) * tileWidth * bpv,
                            source->roiBegin + z * source->sliceBytes + y * source->rowBytes,
                            rowBytes);
            if (!writeCompressed(true, TIFFComputeTile(t, 0, 0, z, 0), tile.get(), tileBytes)) {
                WarnWriteFailed("TIFFWriter", "%s -- Error occurs when writing tile (%u, %u, %u)!",
                                name, 0u, 0u, z);
                ok = false;
            }
        }
        image.ResetROI();
    }
    // The directory is written here; a failure shows only in the result of the flush.
    if (ok && !TIFFFlush(t)) {
        WarnWriteFailed("TIFFWriter", "%s -- Error occurs when writing!", name);
        ok = false;
    }
    return ok;
}

} // namespace pixvat
