// PNG reader over libpng, and a writer of our own over zlib.
//
// libpng reports an error by calling OnError, which passes the message on as a warning and
// jumps back to the setjmp point in DecodeHeader or DecodeRows. Those two functions therefore
// hold nothing with a destructor: whatever must outlive a jump (the library structures, the
// buffers) lives in a plain state record of the caller, which releases it after the library
// has returned, normally or by the jump.
#include "pixvat/formats/PvPNGImage.h"

#include "pixvat/formats/PvPNGFilter.h"
#include "pixvat/formats/PvReadBudget.h"
#include "pixvat/formats/PvRunLengthDeflate.h"
#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace pixvat {

namespace {

// Transparent parts are composed over this colour; gray files over black.
constexpr png_byte kBackground[3] = {31, 127, 255};
// deflate never expands one coded byte into more than 1032 bytes.
constexpr std::uint64_t kDeflateRatio = 1032;
// The widest pixel libpng handles on its way to ours, bytes: 16-bit red, green, blue and alpha.
constexpr std::uint64_t kWidestLibraryPixel = 8;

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

// Creates the read structure and the info structure; false after a warning.
bool StartSession(PngSession& s) {
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, OnError, OnWarning);
    if (!s.png) {
        PvWarning(s.context, "%s -- Can not read PNG structure!", s.name);
        return false;
    }
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        PvWarning(s.context, "%s -- Can not create PNG info_struct!", s.name);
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
    PvReadBudget* budget = nullptr;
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

// Refuses a picture that its file cannot hold, or whose read would take more than the file's
// read budget allows; false after the warning.
bool TooLarge(const PngReadState& s) {
    PvWarning(s.session.context, "%s -- Image of %u x %u pixels is larger than the file!",
              s.session.name, unsigned(s.width), unsigned(s.height));
    return false;
}

// Reads the header, sets up libpng's transformations and takes from the budget what the read
// will allocate, before anything is; false after libpng's error (already reported) or a
// warning of ours.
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
    if (!FitsCompressedData(fileRowBytes * s.height, s.fileBytes, kDeflateRatio))
        return TooLarge(s);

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
    // What the rows become counts, not what they hold packed (a 1-bit palette pixel is three
    // bytes of the image): the image, and the two rows libpng allocates in png_read_update_info
    // at its widest pixel.
    const std::uint64_t imageBytes = std::uint64_t(s.width) * s.height * (s.gray ? 1 : 3);
    if (!s.budget->Take(imageBytes) ||
        !s.budget->Take(2 * (std::uint64_t(s.width) + 8), kWidestLibraryPixel))
        return TooLarge(s);
    s.interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    if (s.kind != RowKind::Palette) {
        const int channels = png_get_channels(png, info);
        s.kind = channels == 2   ? RowKind::GrayAlpha
                 : channels == 4 ? RowKind::RGBA
                                 : RowKind::Direct;
    }
    s.inRowBytes = png_get_rowbytes(png, info);
    // Rows to convert arrive in a row of their own, or all of them at once when interlaced,
    // whose rows then need a pointer each.
    if (s.kind != RowKind::Direct && !s.budget->Take(s.inRowBytes, s.interlaced ? s.height : 1))
        return TooLarge(s);
    if (s.interlaced && !s.budget->Take(s.height, sizeof(png_bytep)))
        return TooLarge(s);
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

// The writer filters rows into bands and compresses them as one zlib stream (the IDAT data of
// a PNG file is one stream), writing each IDAT chunk as it fills: memory beyond the image is a
// few hundred KB, whatever its size.
//
// Which compression: the residues that filtering leaves of a photograph (smooth or noisy) are
// small values in no repeated order, which Huffman codes alone pack best; deflate's searches
// for repeated strings find few, and the short ones they find cost more than the literals
// they replace. zlib's run-length strategy codes literals and runs of one byte (flat areas)
// only, five to fifteen times faster than its level 6 on photographs, and its files of them
// are as small or smaller. Drawings, text and patterns repeat longer strings, where level 6
// (with the strategy libpng uses for filtered data) wins by far. So each image is tried both ways
// on a sample of its rows first. The run-length way is coded by our own PvRunLengthDeflate
// (zlib's parse and blocks, in one pass), the string search by zlib.

// Compressed bytes per IDAT chunk.
constexpr std::size_t kIdatBytes = std::size_t(256) << 10;
// Filtered bytes handed to the coder at a time (at least one row).
constexpr std::size_t kBandBytes = std::size_t(256) << 10;
// Images with no more filtered bytes than this are compressed whole both ways, and the
// smaller stream is written.
constexpr std::size_t kWholeTrialBytes = std::size_t(512) << 10;
// Larger images are tried on at most this many stretches of rows spread over the image, each
// of at least kSampleBytes, fewer where rows are so long that they would pass kSampleBudget.
constexpr std::size_t kSamples = 8;
constexpr std::size_t kSampleBytes = std::size_t(32) << 10;
constexpr std::size_t kSampleBudget = std::size_t(1) << 20;
// On a sample, the string search is kept where its stream is below this fraction of the
// run-length one (it costs five to fifteen times the time on photographs): the file then stays
// within about 1 % of the smaller of the two streams.
constexpr double kSearchGain = 0.99;
// zlib's largest hash table (memory level 9, as ImageMagick and GraphicsMagick use).
constexpr int kMemoryLevel = 9;
// zlib takes at most this many bytes per call (its counts are 32-bit).
constexpr std::size_t kZlibPiece = std::size_t(1) << 30;

// One of the two ways of compressing.
struct Compression {
    int level;
    int strategy;
};
constexpr Compression kRunLength = {6, Z_RLE};
constexpr Compression kStringSearch = {6, Z_FILTERED};

// The rows of the image's first ROI slice as PNG sees them.
struct PngRows {
    const PvImageBase& source;
    unsigned bpp;          // bytes per pixel: 1 gray, 3 colour
    std::size_t rowBytes;  // bytes of a row's pixels
    std::size_t height;    // rows
    const png_byte* zeros; // rowBytes zero bytes: the row above the first
    PvPNGFilterPath path = PvPNGFastestFilterPath();
    // A spent image's memory, given back as its rows are filtered.
    mutable PvSpentMemory spent{source};

    std::size_t FilteredRowBytes() const { return rowBytes + 1; }

    // Rows before row y are filtered for good: a spent image's memory behind them goes.
    void SpendBefore(std::size_t y) const { spent.DoneUpTo(source.roiBegin + y * source.rowBytes); }

    // Filters count rows from row first into out, each row led by its filter type byte.
    void Filter(std::size_t first, std::size_t count, png_byte* out) const {
        for (std::size_t y = first; y < first + count; ++y, out += FilteredRowBytes()) {
            const png_byte* row = source.roiBegin + y * source.rowBytes;
            const png_byte* prev = y > 0 ? row - source.rowBytes : zeros;
            int f = PvPNGChooseFilter(row, prev, rowBytes, bpp, path);
            // One-row and one-column images keep the filters libpng allows them: none and sub,
            // none and up.
            if ((height == 1 && f > 1) || (rowBytes == bpp && f != 0 && f != 2))
                f = 0;
            out[0] = png_byte(f);
            PvPNGApplyFilter(f, row, prev, rowBytes, bpp, out + 1, path);
        }
    }
};

void Put32(png_byte* at, std::uint32_t v) {
    at[0] = png_byte(v >> 24);
    at[1] = png_byte(v >> 16);
    at[2] = png_byte(v >> 8);
    at[3] = png_byte(v);
}

// Writes one chunk whose data lies in frame[8 .. 8 + n): frame has room for the length and
// type in front and the CRC-32 of type and data behind. False when the write fails.
bool WriteFramedChunk(PvImageFile& file, const char* type, png_byte* frame, std::size_t n) {
    Put32(frame, static_cast<std::uint32_t>(n));
    std::memcpy(frame + 4, type, 4);
    Put32(frame + 8 + n, libdeflate_crc32(0, frame + 4, n + 4));
    return file.WriteBytes(frame, n + 12);
}

// Writes one small chunk (IHDR, IEND).
bool WriteChunk(PvImageFile& file, const char* type, const png_byte* data, std::size_t n) {
    png_byte frame[12 + 13];
    if (n)
        std::memcpy(frame + 8, data, n);
    return WriteFramedChunk(file, type, frame, n);
}

// Compresses data whole as one zlib stream; the stream, or empty when zlib fails. At most
// kZlibPiece bytes: what it is given is a whole image of up to kWholeTrialBytes or a sample.
std::vector<png_byte> CompressWhole(const png_byte* data, std::size_t n, Compression c) {
    n = std::min(n, kZlibPiece);
    if (c.strategy == Z_RLE)
        return PvRunLengthDeflate::Compress(data, n);
    z_stream z{};
    if (deflateInit2(&z, c.level, Z_DEFLATED, 15, kMemoryLevel, c.strategy) != Z_OK)
        return {};
    std::vector<png_byte> out(deflateBound(&z, uLong(n)));
    z.next_in = const_cast<png_byte*>(data);
    z.avail_in = uInt(n);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(result == Z_STREAM_END ? z.total_out : 0);
    deflateEnd(&z);
    return out;
}

// Compresses the rows as one stream of our run-length coder band by band, writing IDAT
// chunks as they fill. False when a write fails.
bool CompressRowsRunLength(PvImageFile& file, const PngRows& rows) {
    const std::size_t bandRows = std::max<std::size_t>(1, kBandBytes / rows.FilteredRowBytes());
    const PvBuffer band =
        PvMakeBuffer(bandRows * rows.FilteredRowBytes(), PvBufferStart::Undefined);
    const PvBuffer frame = PvMakeBuffer(kIdatBytes + 12, PvBufferStart::Undefined);
    PvRunLengthDeflate coder;
    // Writes the whole chunks the coder has made; with all, everything it has.
    const auto drain = [&](bool all) {
        std::size_t at = 0;
        const std::size_t size = coder.OutputSize();
        while (size - at >= kIdatBytes || (all && at < size)) {
            const std::size_t n = std::min(kIdatBytes, size - at);
            std::memcpy(frame.get() + 8, coder.Output() + at, n);
            if (!WriteFramedChunk(file, "IDAT", frame.get(), n))
                return false;
            at += n;
        }
        coder.TakeFront(at);
        return true;
    };
    bool ok = true;
    for (std::size_t first = 0; ok && first < rows.height; first += bandRows) {
        const std::size_t count = std::min(bandRows, rows.height - first);
        rows.Filter(first, count, band.get());
        rows.SpendBefore(first + count - 1); // the last row is the next band's row above
        coder.Add(band.get(), count * rows.FilteredRowBytes());
        ok = drain(false);
    }
    if (!ok)
        return false;
    coder.Finish();
    return drain(true);
}

// Compresses the rows as one zlib stream band by band, writing IDAT chunks as they fill.
// False when zlib or a write fails.
bool CompressRows(PvImageFile& file, const PngRows& rows, Compression c) {
    if (c.strategy == Z_RLE)
        return CompressRowsRunLength(file, rows);
    z_stream z{};
    if (deflateInit2(&z, c.level, Z_DEFLATED, 15, kMemoryLevel, c.strategy) != Z_OK)
        return false;
    const std::size_t bandRows = std::max<std::size_t>(1, kBandBytes / rows.FilteredRowBytes());
    const PvBuffer band =
        PvMakeBuffer(bandRows * rows.FilteredRowBytes(), PvBufferStart::Undefined);
    const PvBuffer frame = PvMakeBuffer(kIdatBytes + 12, PvBufferStart::Undefined);
    z.next_out = frame.get() + 8;
    z.avail_out = uInt(kIdatBytes);
    const auto flush = [&] {
        const std::size_t n = kIdatBytes - z.avail_out;
        z.next_out = frame.get() + 8;
        z.avail_out = uInt(kIdatBytes);
        return n == 0 || WriteFramedChunk(file, "IDAT", frame.get(), n);
    };
    bool ok = true;
    for (std::size_t first = 0; ok && first < rows.height; first += bandRows) {
        const std::size_t count = std::min(bandRows, rows.height - first);
        rows.Filter(first, count, band.get());
        rows.SpendBefore(first + count - 1); // the last row is the next band's row above
        const png_byte* in = band.get();
        std::size_t left = count * rows.FilteredRowBytes();
        while (ok && left > 0) {
            const std::size_t piece = std::min(left, kZlibPiece);
            z.next_in = const_cast<png_byte*>(in);
            z.avail_in = uInt(piece);
            // zlib returns when the input is used up or the chunk is full.
            while (ok && z.avail_in > 0) {
                ok = deflate(&z, Z_NO_FLUSH) == Z_OK && (z.avail_out > 0 || flush());
            }
            in += piece;
            left -= piece;
        }
    }
    // The rest, and the stream's end: zlib stops short only when the chunk is full.
    while (ok) {
        const int result = deflate(&z, Z_FINISH);
        if (result == Z_STREAM_END) {
            ok = flush();
            break;
        }
        ok = result == Z_OK && z.avail_out == 0 && flush();
    }
    deflateEnd(&z);
    return ok;
}

// Writes a finished zlib stream as IDAT chunks.
bool WriteStream(PvImageFile& file, const std::vector<png_byte>& stream) {
    const PvBuffer frame =
        PvMakeBuffer(std::min(kIdatBytes, stream.size()) + 12, PvBufferStart::Undefined);
    for (std::size_t at = 0; at < stream.size(); at += kIdatBytes) {
        const std::size_t n = std::min(kIdatBytes, stream.size() - at);
        std::memcpy(frame.get() + 8, stream.data() + at, n);
        if (!WriteFramedChunk(file, "IDAT", frame.get(), n))
            return false;
    }
    return true;
}

// Writes the image's first ROI slice as an 8-bit gray or RGB, non-interlaced PNG. False when
// zlib or a write fails; nothing is reported here.
bool EncodePng(PvImageFile& file, const PvImageBase& source, bool colour) {
    // PNG sides are below 2^31.
    if (source.roiWidth > 0x7fffffffu || source.roiHeight > 0x7fffffffu)
        return false;
    const unsigned bpp = colour ? 3 : 1;
    const std::size_t rowBytes = std::size_t(source.roiWidth) * bpp;
    const PvBuffer zeros = PvMakeBuffer(rowBytes, PvBufferStart::Zero);
    const PngRows rows{source, bpp, rowBytes, source.roiHeight, zeros.get()};

    static constexpr png_byte kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    png_byte ihdr[13];
    Put32(ihdr, source.roiWidth);
    Put32(ihdr + 4, source.roiHeight);
    ihdr[8] = 8;                                                 // bit depth
    ihdr[9] = colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY; // colour type
    ihdr[10] = ihdr[11] = ihdr[12] = 0; // deflate, adaptive filtering, not interlaced
    if (!file.WriteBytes(kSignature, 8) || !WriteChunk(file, "IHDR", ihdr, sizeof ihdr))
        return false;

    // Sizes overflow nothing: the image's rows already lie in memory.
    const std::size_t filteredBytes = rows.FilteredRowBytes() * rows.height;
    bool ok = true;
    if (filteredBytes <= kWholeTrialBytes) {
        std::vector<png_byte> all(filteredBytes);
        rows.Filter(0, rows.height, all.data());
        rows.SpendBefore(rows.height);
        std::vector<png_byte> runs = CompressWhole(all.data(), all.size(), kRunLength);
        std::vector<png_byte> search = CompressWhole(all.data(), all.size(), kStringSearch);
        if (runs.empty() || search.empty())
            return false;
        // Both streams are made already: the smaller is written.
        ok = WriteStream(file, search.size() < runs.size() ? search : runs);
    } else {
        // Stretches of rows spread evenly from top to bottom, apart from each other.
        const std::size_t rowLength = rows.FilteredRowBytes();
        const std::size_t sampleRows =
            std::clamp<std::size_t>((kSampleBytes + rowLength - 1) / rowLength, 1, rows.height);
        const std::size_t samples = std::clamp<std::size_t>(
            std::min(rows.height / sampleRows, kSampleBudget / (sampleRows * rowLength)), 1,
            kSamples);
        std::vector<png_byte> sample(samples * sampleRows * rowLength);
        for (std::size_t k = 0; k < samples; ++k)
            rows.Filter(k * (rows.height - sampleRows) / std::max<std::size_t>(samples - 1, 1),
                        sampleRows, sample.data() + k * sampleRows * rowLength);
        const std::size_t runs = CompressWhole(sample.data(), sample.size(), kRunLength).size();
        const std::size_t search =
            CompressWhole(sample.data(), sample.size(), kStringSearch).size();
        if (runs == 0 || search == 0)
            return false;
        sample = {};
        ok = CompressRows(file, rows, search < runs * kSearchGain ? kStringSearch : kRunLength);
    }
    return ok && WriteChunk(file, "IEND", nullptr, 0);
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
    PvReadBudget budget(s.fileBytes);
    s.budget = &budget;
    if (!StartSession(s.session))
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

    if (!EncodePng(*this, source, colour)) {
        WarnWriteFailed("PNGWriter", "%s -- Error occurs when writing!", name);
        return false;
    }
    return true;
}

} // namespace pixvat
