// PNG reader and writer over libpng.
//
// libpng reports an error by calling OnError, which passes the message on as a warning and
// jumps back to the setjmp point in DecodePng or EncodePng. Those two functions therefore hold
// nothing with a destructor: whatever must outlive a jump (the library structures, the
// buffers) lives in a plain state record of the caller, which releases it after the library
// has returned, normally or by the jump.
#include "pixvat/formats/PvPNGImage.h"

#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <png.h>
#include <vector>

namespace pixvat {

namespace {

// Transparent parts are composed over this colour; gray files over black.
constexpr png_byte kBackground[3] = {31, 127, 255};
// deflate never expands one coded byte into more than 1032 bytes.
constexpr std::uint64_t kDeflateRatio = 1032;

struct PngSession {
    const char* context = "";
    const char* name = "";
    png_structp png = nullptr;
    png_infop info = nullptr;
};

void PNGCBAPI OnError(png_structp png, png_const_charp message) {
    const auto* session = static_cast<const PngSession*>(png_get_error_ptr(png));
    PvWarning(session->context, "%s -- libpng: %s", session->name, message);
    png_longjmp(png, 1);
}

void PNGCBAPI OnWarning(png_structp png, png_const_charp message) {
    const auto* session = static_cast<const PngSession*>(png_get_error_ptr(png));
    PvWarning(session->context, "%s -- libpng: %s", session->name, message);
}

// Creates the read or write structure and the info structure; false after a warning.
bool StartSession(PngSession& s, bool writing) {
    s.png = writing ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, OnError, OnWarning)
                    : png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, OnError, OnWarning);
    if (!s.png) {
        PvWarning(s.context,
                  writing ? "%s -- Error occurs when writing PNG structure!"
                          : "%s -- Can not read PNG structure!",
                  s.name);
        return false;
    }
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        PvWarning(s.context, "%s -- Can not create PNG info_struct!", s.name);
        if (writing)
            png_destroy_write_struct(&s.png, nullptr);
        else
            png_destroy_read_struct(&s.png, nullptr, nullptr);
        return false;
    }
    return true;
}

// fg over bg with 8-bit alpha, rounded as libpng composes.
inline png_byte Compose(unsigned fg, unsigned alpha, unsigned bg) {
    const unsigned t = fg * alpha + bg * (255 - alpha) + 128;
    return static_cast<png_byte>((t + (t >> 8)) >> 8);
}

// How the rows libpng delivers become the image's rows.
enum class RowKind {
    Direct,    // gray or RGB: delivered as the image stores them
    Palette,   // one index per pixel, looked up in the composed palette
    GrayAlpha, // gray and alpha, composed over black
    RGBA,      // red, green, blue and alpha, composed over the background
};

// What DecodeHeader learns for DecodeRows and the caller. No member has a destructor, so the
// record survives a jump out of libpng unharmed.
struct PngReadState {
    PngSession session;
    std::uint64_t fileBytes = 0;
    png_uint_32 width = 0, height = 0;
    bool gray = false;
    bool interlaced = false;
    RowKind kind = RowKind::Direct;
    std::size_t inRowBytes = 0; // bytes of a row as libpng delivers it
    png_byte palette[256][3] = {};
};

// The palette with its transparency composed over the background; entries the file does not
// define stay black. Returns whether every defined entry is gray.
bool ComposePalette(png_structp png, png_infop info, png_byte (&palette)[256][3]) {
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_get_tRNS(png, info, &alpha, &alphaCount, nullptr);
    bool gray = true;
    for (int i = 0; i < count && i < 256; ++i) {
        const unsigned a = i < alphaCount ? alpha[i] : 255;
        palette[i][0] = Compose(entries[i].red, a, kBackground[0]);
        palette[i][1] = Compose(entries[i].green, a, kBackground[1]);
        palette[i][2] = Compose(entries[i].blue, a, kBackground[2]);
        gray = gray && palette[i][0] == palette[i][1] && palette[i][1] == palette[i][2];
    }
    return gray;
}

void ConvertRow(const PngReadState& s, const png_byte* in, unsigned char* out) {
    const png_uint_32 w = s.width;
    switch (s.kind) {
    case RowKind::Palette:
        if (s.gray) {
            for (png_uint_32 x = 0; x < w; ++x)
                out[x] = s.palette[in[x]][0];
        } else {
            for (png_uint_32 x = 0; x < w; ++x, out += 3)
                std::memcpy(out, s.palette[in[x]], 3);
        }
        break;
    case RowKind::GrayAlpha:
        for (png_uint_32 x = 0; x < w; ++x, in += 2)
            out[x] = Compose(in[0], in[1], 0);
        break;
    case RowKind::RGBA:
        for (png_uint_32 x = 0; x < w; ++x, in += 4, out += 3) {
            const unsigned a = in[3];
            if (a == 255) {
                std::memcpy(out, in, 3);
            } else {
                out[0] = Compose(in[0], a, kBackground[0]);
                out[1] = Compose(in[1], a, kBackground[1]);
                out[2] = Compose(in[2], a, kBackground[2]);
            }
        }
        break;
    case RowKind::Direct:
        break;
    }
}

// Reads the header and sets up libpng's transformations; false after libpng's error (already
// reported) or a warning of ours.
bool DecodeHeader(PngReadState& s, std::FILE* file) {
    png_structp png = s.session.png;
    png_infop info = s.session.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    int depth = 0, colourType = 0;
    png_get_IHDR(png, info, &s.width, &s.height, &depth, &colourType, nullptr, nullptr, nullptr);

    // The pixel data must be able to come out of the file's bytes before memory is spent on it.
    const std::uint64_t fileRowBytes =
        (std::uint64_t(s.width) * unsigned(depth) * png_get_channels(png, info) + 7) / 8;
    if (!FitsCompressedData(fileRowBytes * s.height, s.fileBytes, kDeflateRatio)) {
        PvWarning(s.session.context, "%s -- Image of %u x %u pixels is larger than the file!",
                  s.session.name, unsigned(s.width), unsigned(s.height));
        return false;
    }

    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        if (depth < 8)
            png_set_packing(png);
        s.kind = RowKind::Palette;
        s.gray = ComposePalette(png, info, s.palette);
    } else {
        if (depth == 16)
            png_set_strip_16(png);
        s.gray = (colourType & PNG_COLOR_MASK_COLOR) == 0;
        if (s.gray && depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
    }
    s.interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    if (s.kind != RowKind::Palette) {
        const int channels = png_get_channels(png, info);
        s.kind = channels == 2   ? RowKind::GrayAlpha
                 : channels == 4 ? RowKind::RGBA
                                 : RowKind::Direct;
    }
    s.inRowBytes = png_get_rowbytes(png, info);
    return true;
}

// Reads the rows into pixels (the image's rows). Rows that need converting arrive in work: one
// row, or the whole image when interlaced; rows holds a pointer per row of an interlaced image.
bool DecodeRows(PngReadState& s, unsigned char* pixels, unsigned char* work, png_bytep* rows) {
    png_structp png = s.session.png;
    if (setjmp(png_jmpbuf(png)))
        return false;
    const std::size_t outRow = std::size_t(s.width) * (s.gray ? 1 : 3);
    const bool direct = s.kind == RowKind::Direct;
    if (!s.interlaced) {
        for (png_uint_32 y = 0; y < s.height; ++y) {
            unsigned char* out = pixels + y * outRow;
            png_read_row(png, direct ? out : work, nullptr);
            if (!direct)
                ConvertRow(s, work, out);
        }
    } else {
        // Interlaced rows are complete only after the last pass: take the whole image at once.
        const std::size_t inRow = direct ? outRow : s.inRowBytes;
        for (png_uint_32 y = 0; y < s.height; ++y)
            rows[y] = (direct ? pixels : work) + y * inRow;
        png_read_image(png, rows);
        if (!direct)
            for (png_uint_32 y = 0; y < s.height; ++y)
                ConvertRow(s, rows[y], pixels + y * outRow);
    }
    png_read_end(png, nullptr);
    return true;
}

// The size of a filtered byte as libpng's adaptive filtering counts it: its distance from 0
// taken as a signed byte.
inline unsigned FilterCost(unsigned v) {
    v &= 255;
    return v < 128 ? v : 256 - v;
}

inline unsigned Paeth(unsigned a, unsigned b, unsigned c) {
    const int p = int(a) + int(b) - int(c);
    const int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The filter libpng's adaptive filtering picks for a row: the smallest sum of costs, the
// earlier filter (none, sub, up, average, Paeth) on a tie. The same choice, made in loops the
// compiler can vectorise, spares libpng trying all five filters on every row.
int AdaptiveFilter(const png_byte* row, const png_byte* prev, std::size_t n, unsigned bpp) {
    unsigned sums[5] = {0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < bpp; ++i) {
        sums[0] += FilterCost(row[i]);
        sums[1] += FilterCost(row[i]);
        sums[2] += FilterCost(row[i] - prev[i]);
        sums[3] += FilterCost(row[i] - (prev[i] >> 1));
        sums[4] += FilterCost(row[i] - prev[i]);
    }
    for (std::size_t i = bpp; i < n; ++i) {
        const unsigned x = row[i], a = row[i - bpp], b = prev[i], c = prev[i - bpp];
        sums[0] += FilterCost(x);
        sums[1] += FilterCost(x - a);
        sums[2] += FilterCost(x - b);
        sums[3] += FilterCost(x - ((a + b) >> 1));
        sums[4] += FilterCost(x - Paeth(a, b, c));
    }
    static constexpr int kFilters[5] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP,
                                        PNG_FILTER_AVG, PNG_FILTER_PAETH};
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (sums[f] < sums[best])
            best = f;
    return kFilters[best];
}

// Filters one row with filter f (none, sub, up, average, Paeth) into out; prev is the row
// above (zeros for the first row).
void FilterRow(int f, const png_byte* row, const png_byte* prev, std::size_t n, unsigned bpp,
               png_byte* out) {
    switch (f) {
    case 0:
        std::memcpy(out, row, n);
        break;
    case 1:
        std::memcpy(out, row, bpp);
        for (std::size_t i = bpp; i < n; ++i)
            out[i] = png_byte(row[i] - row[i - bpp]);
        break;
    case 2:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = png_byte(row[i] - prev[i]);
        break;
    case 3:
        for (std::size_t i = 0; i < bpp; ++i)
            out[i] = png_byte(row[i] - (prev[i] >> 1));
        for (std::size_t i = bpp; i < n; ++i)
            out[i] = png_byte(row[i] - ((unsigned(row[i - bpp]) + prev[i]) >> 1));
        break;
    default:
        for (std::size_t i = 0; i < bpp; ++i)
            out[i] = png_byte(row[i] - prev[i]);
        for (std::size_t i = bpp; i < n; ++i)
            out[i] = png_byte(row[i] - Paeth(row[i - bpp], prev[i], prev[i - bpp]));
        break;
    }
}

// libdeflate works on whole buffers: images whose filtered data is larger than this go
// through libpng's streaming writer instead, so memory stays bounded.
constexpr std::size_t kWholeBufferLimit = std::size_t(512) << 20;
// IDAT chunks of at most this many bytes.
constexpr std::size_t kIdatChunk = std::size_t(1) << 20;

// Appends a chunk: length, type, data and the CRC-32 of type and data.
void AppendChunk(std::vector<png_byte>& out, const char* type, const png_byte* data,
                 std::size_t n) {
    const auto put32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(png_byte(v >> shift));
    };
    put32(static_cast<std::uint32_t>(n));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + n);
    put32(libdeflate_crc32(0, out.data() + typeAt, n + 4));
}

// Writes the image's first ROI slice as an 8-bit gray or RGB, non-interlaced PNG: each row
// filtered with the same adaptive choice as the libpng path, the whole stream compressed at
// zlib's level 6 by libdeflate (about twice zlib's speed at its ratio). False when the stream
// cannot be written; nothing is reported here.
bool EncodePngWhole(std::FILE* file, const PvImageBase& source, bool colour) {
    const unsigned bpp = colour ? 3 : 1;
    const std::size_t rowBytes = std::size_t(source.roiWidth) * bpp;
    const std::size_t height = source.roiHeight;
    std::vector<png_byte> filtered((rowBytes + 1) * height);
    std::vector<png_byte> zeros(rowBytes, 0);
    for (std::size_t y = 0; y < height; ++y) {
        const png_byte* row = source.roiBegin + y * source.rowBytes;
        const png_byte* prev = y > 0 ? row - source.rowBytes : zeros.data();
        png_byte* out = filtered.data() + y * (rowBytes + 1);
        int f = AdaptiveFilter(row, prev, rowBytes, bpp);
        // One-row and one-column images keep the filters libpng allows them.
        if ((height == 1 && f > PNG_FILTER_SUB) ||
            (rowBytes == bpp && f > PNG_FILTER_NONE && f != PNG_FILTER_UP))
            f = PNG_FILTER_NONE;
        const int index = f == PNG_FILTER_NONE  ? 0
                          : f == PNG_FILTER_SUB ? 1
                          : f == PNG_FILTER_UP  ? 2
                          : f == PNG_FILTER_AVG ? 3
                                                : 4;
        out[0] = png_byte(index);
        FilterRow(index, row, prev, rowBytes, bpp, out + 1);
    }

    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    if (!compressor)
        return false;
    std::vector<png_byte> zlib(libdeflate_zlib_compress_bound(compressor, filtered.size()));
    const std::size_t zlibBytes = libdeflate_zlib_compress(
        compressor, filtered.data(), filtered.size(), zlib.data(), zlib.size());
    libdeflate_free_compressor(compressor);
    if (zlibBytes == 0)
        return false;
    filtered = std::vector<png_byte>();

    std::vector<png_byte> out;
    out.reserve(zlibBytes + zlibBytes / kIdatChunk * 12 + 64);
    static constexpr png_byte kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    out.insert(out.end(), kSignature, kSignature + 8);
    png_byte ihdr[13];
    const std::uint32_t dims[2] = {source.roiWidth, source.roiHeight};
    for (int d = 0; d < 2; ++d)
        for (int b = 0; b < 4; ++b)
            ihdr[4 * d + b] = png_byte(dims[d] >> (24 - 8 * b));
    ihdr[8] = 8;                                                 // bit depth
    ihdr[9] = colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY; // colour type
    ihdr[10] = ihdr[11] = ihdr[12] = 0; // deflate, adaptive filtering, not interlaced
    AppendChunk(out, "IHDR", ihdr, sizeof ihdr);
    for (std::size_t at = 0; at < zlibBytes; at += kIdatChunk)
        AppendChunk(out, "IDAT", zlib.data() + at, std::min(kIdatChunk, zlibBytes - at));
    AppendChunk(out, "IEND", nullptr, 0);
    return std::fwrite(out.data(), 1, out.size(), file) == out.size();
}

// Writes the image's first ROI slice; false after libpng's error (already reported). The
// session outlives a jump out of libpng; nothing here has a destructor.
bool EncodePng(PngSession& s, std::FILE* file, const PvImageBase& source, bool colour) {
    png_structp png = s.png;
    png_infop info = s.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    // Larger compressed chunks: fewer calls and chunk headers. zlib's largest hash table
    // (memory level 9, as ImageMagick and GraphicsMagick use) finds a few more matches.
    png_set_compression_buffer_size(png, 1 << 17);
    png_set_compression_mem_level(png, 9);
    png_set_IHDR(png, info, source.roiWidth, source.roiHeight, 8,
                 colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const unsigned bpp = colour ? 3 : 1;
    const std::size_t rowBytes = std::size_t(source.roiWidth) * bpp;
    // libpng chooses the first row's filter itself (that sets up all five); from then on each
    // row gets the one filter of the same choice. Images of one row or column keep libpng's
    // own restricted set.
    const bool choose = source.roiWidth > 1 && source.roiHeight > 1;
    for (unsigned y = 0; y < source.roiHeight; ++y) {
        const png_byte* row = source.roiBegin + y * source.rowBytes;
        if (choose && y > 0)
            png_set_filter(png, PNG_FILTER_TYPE_BASE,
                           AdaptiveFilter(row, row - source.rowBytes, rowBytes, bpp));
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

} // namespace

std::unique_ptr<PvImageBase> PvPNGImage::Read() {
    const char* name = FileName().c_str();
    if (!IsOpen()) {
        PvWarning("PNGReader", "%s -- File is not opened!", name);
        return nullptr;
    }
    PngReadState s;
    s.session.context = "PNGReader";
    s.session.name = name;
    s.fileBytes = FileSize();
    if (!StartSession(s.session, false))
        return nullptr;
    bool ok = DecodeHeader(s, file());
    PvBuffer pixels;
    std::vector<unsigned char> work;
    std::vector<png_bytep> rows;
    if (ok) {
        pixels = PvMakeBuffer(std::size_t(s.width) * s.height * (s.gray ? 1 : 3),
                              PvBufferStart::Undefined);
        if (s.kind != RowKind::Direct)
            work.resize(s.inRowBytes * (s.interlaced ? s.height : 1));
        if (s.interlaced)
            rows.resize(s.height);
        ok = DecodeRows(s, pixels.get(), work.data(), rows.data());
    }
    png_destroy_read_struct(&s.session.png, &s.session.info, nullptr);
    if (!ok) {
        PvWarning("PNGReader", "%s -- Error occurs when reading!", name);
        return nullptr;
    }
    auto image = PvCreateImage(s.gray ? 65 : 321);
    image->Allocate(s.width, s.height, 1, pixels.release());
    return image;
}

bool PvPNGImage::Write(PvImageBase& image, bool convert) {
    const char* name = FileName().c_str();
    if (!IsOpen()) {
        PvWarning("PNGWriter", "%s -- File is not opened!", name);
        return false;
    }
    if (!image.IsValid()) {
        PvWarning("PNGWriter", "%s -- Image buffer not available!", name);
        return false;
    }
    std::unique_ptr<PvImageBase> converted;
    const PvImageBase& source = EightBitSource(image, convert, converted);
    const bool colour = PvIsColourCode(int(source.pixelCode));

    std::size_t filteredBytes = 0;
    if (PvCheckedMul(std::size_t(source.roiWidth) * (colour ? 3 : 1) + 1, source.roiHeight,
                     filteredBytes) &&
        filteredBytes <= kWholeBufferLimit) {
        if (!EncodePngWhole(file(), source, colour)) {
            PvWarning("PNGWriter", "%s -- Error occurs when writing!", name);
            return false;
        }
        return true;
    }

    PngSession s;
    s.context = "PNGWriter";
    s.name = name;
    if (!StartSession(s, true))
        return false;
    const bool ok = EncodePng(s, file(), source, colour);
    png_destroy_write_struct(&s.png, &s.info);
    if (!ok)
        PvWarning("PNGWriter", "%s -- Error occurs when writing!", name);
    return ok;
}

} // namespace pixvat
