// Windows bitmap reader and writer.
//
// File header (14 bytes, little-endian): 0 bfType "BM" (19778), 2 bfSize, 6 and 8 reserved,
// 10 bfOffBits (offset of the pixel rows). Information header at 14, its size first:
//   12 bytes (OS/2 core): 4 width u16, 6 height u16, 8 planes, 10 bit count; palette of
//      3-byte entries.
//   40 bytes or more (v3, v4 = 108, v5 = 124): 4 biWidth, 8 biHeight (negative: rows stored
//      top-down), 12 biPlanes u16, 14 biBitCount u16, 16 biCompression, 20 biSizeImage,
//      24/28 pixels per metre, 32 biClrUsed, 36 biClrImportant; from 40 the red, green, blue
//      (and from 52 alpha) masks of v4/v5. A 40-byte header with bit fields is followed by
//      the three (or four) masks. Palette entries are 4 bytes: blue, green, red, reserved.
// Rows are padded to 4 bytes and stored bottom-up unless the height is negative.
#include "pixvat/formats/PvBMPImage.h"

#include "pixvat/formats/PvColorMap.h"
#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"
#include "pixvat/ops/PvVectorUnits.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#define PV_BMP_SSSE3 1
#endif

namespace pixvat {

namespace {

constexpr std::uint16_t kBM = 19778;
constexpr std::uint32_t kRGB = 0, kBitFields = 3, kAlphaBitFields = 6;
// Rows are read and written in blocks of about this many bytes.
constexpr std::size_t kBlockBytes = 1 << 20;

const char* Name(const PvImageFile& file) {
    return file.FileName().c_str();
}

// One channel of a bit-field pixel: its mask, shift and the largest value it holds.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    explicit Channel(std::uint32_t m) : mask(m) {
        if (m) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    std::uint8_t Get(std::uint32_t pixel) const {
        if (!max)
            return 0;
        const std::uint64_t v = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
};

struct Header {
    std::uint32_t offBits = 0;
    std::uint32_t infoSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    unsigned bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t masks[3] = {0, 0, 0};
    unsigned paletteEntrySize = 4;
    bool bitFields = false;
    std::uint64_t headerEnd = 0; ///< where the headers and the masks after them end
};

// The file header; false after a warning.
bool ReadFileHeader(PvImageFile& file, Header& h) {
    std::uint16_t type = 0, reserved = 0;
    std::uint32_t bfSize = 0;
    if (!file.ReadLE16(type) || !file.ReadLE32(bfSize) || !file.ReadLE16(reserved) ||
        !file.ReadLE16(reserved) || !file.ReadLE32(h.offBits)) {
        PvWarning("BMPReader", "%s -- Can not read the BMP header!", Name(file));
        return false;
    }
    if (type != kBM) {
        PvWarning("BMPReader", "%s -- Not a valia BMP file!", Name(file));
        return false;
    }
    return true;
}

// The information header of either kind, with the masks of bit-field pixels; false after a
// warning.
bool ReadInfoHeader(PvImageFile& file, Header& h) {
    bool headerOk = file.ReadLE32(h.infoSize);
    if (headerOk && h.infoSize == 12) {
        std::uint16_t w = 0, ht = 0, planes = 0, bits = 0;
        headerOk =
            file.ReadLE16(w) && file.ReadLE16(ht) && file.ReadLE16(planes) && file.ReadLE16(bits);
        h.width = w;
        h.height = ht;
        h.bits = bits;
        h.paletteEntrySize = 3;
    } else if (headerOk && h.infoSize >= 40) {
        std::uint32_t w = 0, ht = 0, dummy = 0;
        std::uint16_t planes = 0, bits = 0;
        headerOk = 14 + std::uint64_t(h.infoSize) <= file.FileSize() && file.ReadLE32(w) &&
                   file.ReadLE32(ht) && file.ReadLE16(planes) && file.ReadLE16(bits) &&
                   file.ReadLE32(h.compression) && file.ReadLE32(dummy) && file.ReadLE32(dummy) &&
                   file.ReadLE32(dummy) && file.ReadLE32(h.clrUsed) && file.ReadLE32(dummy);
        h.width = static_cast<std::int32_t>(w);
        h.height = static_cast<std::int32_t>(ht);
        h.bits = bits;
        // v4 and v5 headers carry the masks themselves; a v3 header with bit fields is
        // followed by them.
        if (headerOk &&
            (h.infoSize >= 52 || h.compression == kBitFields || h.compression == kAlphaBitFields))
            headerOk =
                file.ReadLE32(h.masks[0]) && file.ReadLE32(h.masks[1]) && file.ReadLE32(h.masks[2]);
    } else if (headerOk) {
        PvWarning("BMPReader", "%s -- Unsupported BMP information header of %u bytes!", Name(file),
                  h.infoSize);
        return false;
    }
    if (!headerOk) {
        PvWarning("BMPReader", "%s -- Can not read the BMP Infoheader!", Name(file));
        return false;
    }
    return true;
}

// The size and the pixel layout this reader decodes: 1, 4, 8, 16, 24 or 32 bits, bit fields
// for 16 and 32 only, no compression; false after a warning. Sets topDown, bitFields and
// headerEnd.
bool CheckHeader(const PvImageFile& file, Header& h) {
    if (h.height < 0) {
        h.topDown = true;
        h.height = -h.height;
    }
    if (h.width <= 0 || h.height <= 0 || h.width > INT_MAX || h.height > INT_MAX) {
        PvWarning("BMPReader", "%s -- Invalid BMP image size %lld x %lld!", Name(file),
                  static_cast<long long>(h.width), static_cast<long long>(h.height));
        return false;
    }
    h.bitFields = h.compression == kBitFields || h.compression == kAlphaBitFields;
    const bool supported =
        (h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 24 || h.bits == 16 ||
         h.bits == 32) &&
        (h.compression == kRGB || (h.bitFields && (h.bits == 16 || h.bits == 32)));
    if (!supported || (h.infoSize == 12 && h.bits > 24)) {
        PvWarning("BMPReader", "%s -- Unsupported BMP file (%u bits per pixel, compression %u)!",
                  Name(file), h.bits, h.compression);
        return false;
    }
    h.headerEnd =
        14 + std::uint64_t(h.infoSize) +
        (h.infoSize < 52 && h.bitFields ? (h.compression == kAlphaBitFields ? 16 : 12) : 0);
    return true;
}

// The palette after the headers (images of 8 bits or fewer). Only 2^bits entries can be
// addressed; more are skipped. paletteEnd is where the declared entries end. False after a
// warning.
bool ReadPalette(PvImageFile& file, const Header& h, PvColorMap& map, std::uint64_t& paletteEnd) {
    paletteEnd = h.headerEnd;
    if (h.bits > 8)
        return true;
    const std::uint32_t addressable = 1u << h.bits;
    const std::uint32_t declared = h.clrUsed ? h.clrUsed : addressable;
    const std::uint32_t entries = std::min(declared, addressable);
    if (!file.Seek(static_cast<std::int64_t>(h.headerEnd), 0) ||
        h.headerEnd + std::uint64_t(entries) * h.paletteEntrySize > file.FileSize()) {
        PvWarning("BMPReader", "%s -- Can not read the BMP Infoheader!", Name(file));
        return false;
    }
    std::vector<std::uint8_t> raw(std::size_t(entries) * h.paletteEntrySize);
    file.ReadBytes(raw.data(), raw.size());
    std::vector<std::uint8_t> quads(std::size_t(entries) * 4, 0);
    for (std::uint32_t i = 0; i < entries; ++i)
        std::memcpy(&quads[4 * i], &raw[std::size_t(i) * h.paletteEntrySize], 3);
    map.SetEntries(entries, quads.data());
    paletteEnd = h.headerEnd + std::uint64_t(declared) * h.paletteEntrySize;
    return true;
}

// w pixels stored as blue, green, red (and a fourth byte when step is 4) to red, green, blue.
void ToRGBPlain(const std::uint8_t* src, std::uint8_t* dst, std::size_t w, std::size_t step) {
    for (std::size_t x = 0; x < w; ++x, src += step, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
    }
}

#ifdef PV_BMP_SSSE3
// The same with one byte shuffle per 16 bytes; the last few pixels of a row go the plain way.
[[gnu::target("ssse3")]] void ToRGBSsse3(const std::uint8_t* src, std::uint8_t* dst, std::size_t w,
                                         std::size_t step) {
    std::size_t x = 0;
    if (step == 3) {
        // Five pixels per 16 bytes; the 16th byte goes out as it came, the first of the next
        // pixel, which the next store (or the plain loop) writes again.
        const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
        for (; x + 6 <= w; x += 5) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x), _mm_shuffle_epi8(v, order));
        }
    } else {
        // Four pixels of four bytes to twelve; the four bytes stored after them are written
        // again by the next store (or the plain loop).
        const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
        for (; x + 6 <= w; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x), _mm_shuffle_epi8(v, order));
        }
    }
    ToRGBPlain(src + step * x, dst + 3 * x, w - x, step);
}
#endif

void ToRGB(const std::uint8_t* src, std::uint8_t* dst, std::size_t w, std::size_t step) {
#ifdef PV_BMP_SSSE3
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3 && detail::UseVectorLoops())
        return ToRGBSsse3(src, dst, w, step);
#endif
    ToRGBPlain(src, dst, w, step);
}

// Turns stored rows into 8-bit gray or RGB rows: palette indices through the colour table,
// 24-bit pixels reordered, 16- and 32-bit pixels through their channel masks.
class RowDecoder {
public:
    RowDecoder(const Header& h, const PvColorMap& map, bool gray)
        : m_bits(h.bits), m_gray(gray), m_lut(map.ToRGBTable()), m_red(Mask(h, 0)),
          m_green(Mask(h, 1)), m_blue(Mask(h, 2)),
          m_plain32(h.bits == 32 && m_red.mask == 0xFF0000 && m_green.mask == 0xFF00 &&
                    m_blue.mask == 0xFF) {}

    void Decode(const std::uint8_t* src, std::uint8_t* dst, std::size_t w) const {
        if (m_bits <= 8) {
            const unsigned perByte = 8 / m_bits;
            const unsigned mask = (1u << m_bits) - 1;
            for (std::size_t x = 0; x < w; ++x) {
                const unsigned shift = (perByte - 1 - x % perByte) * m_bits;
                const unsigned index = (src[x / perByte] >> shift) & mask;
                if (m_gray)
                    dst[x] = m_lut[index][0];
                else
                    std::memcpy(dst + 3 * x, m_lut[index].data(), 3);
            }
        } else if (m_bits == 24 || m_plain32) {
            ToRGB(src, dst, w, m_bits / 8);
        } else {
            const std::size_t step = m_bits / 8;
            for (std::size_t x = 0; x < w; ++x, src += step, dst += 3) {
                std::uint32_t p = std::uint32_t(src[0]) | std::uint32_t(src[1]) << 8;
                if (m_bits == 32)
                    p |= std::uint32_t(src[2]) << 16 | std::uint32_t(src[3]) << 24;
                dst[0] = m_red.Get(p);
                dst[1] = m_green.Get(p);
                dst[2] = m_blue.Get(p);
            }
        }
    }

private:
    // The file's masks for bit fields, else the fixed 5-5-5 or 8-8-8 layout.
    static std::uint32_t Mask(const Header& h, int c) {
        if (h.bitFields)
            return h.masks[c];
        static constexpr std::uint32_t k16[3] = {0x7C00, 0x03E0, 0x001F};
        static constexpr std::uint32_t k32[3] = {0xFF0000, 0x00FF00, 0x0000FF};
        return h.bits == 16 ? k16[c] : k32[c];
    }

    unsigned m_bits;
    bool m_gray;
    PvColorMap::RGBTable m_lut;
    Channel m_red, m_green, m_blue;
    bool m_plain32;
};

// Reads the rows, from the current position, in blocks into a new buffer of width x height
// 8-bit gray or RGB voxels, top row first; null after a warning.
PvBuffer ReadPixels(PvImageFile& file, const Header& h, const RowDecoder& decoder, bool gray) {
    const std::uint64_t width = static_cast<std::uint64_t>(h.width);
    const std::uint64_t height = static_cast<std::uint64_t>(h.height);
    const std::uint64_t stride = (width * h.bits + 31) / 32 * 4;
    // Decoded into a buffer of our own that the image then adopts: every voxel is written,
    // so there is no point in zeroing it first.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * (gray ? 1 : 3);
    auto pixels = PvMakeBuffer(rowBytes * height, PvBufferStart::Undefined);
    const std::size_t rowsPerBlock = std::max<std::size_t>(1, kBlockBytes / stride);
    std::vector<std::uint8_t> block(std::min<std::uint64_t>(rowsPerBlock, height) * stride);
    for (std::uint64_t fileRow = 0; fileRow < height;) {
        const std::size_t rows =
            static_cast<std::size_t>(std::min<std::uint64_t>(rowsPerBlock, height - fileRow));
        if (file.ReadBytes(block.data(), rows * stride) != rows * stride) {
            PvWarning("BMPReader", "%s -- Error occurs when reading!", Name(file));
            return nullptr;
        }
        for (std::size_t r = 0; r < rows; ++r, ++fileRow) {
            const std::uint64_t y = h.topDown ? fileRow : height - 1 - fileRow;
            decoder.Decode(block.data() + r * stride, pixels.get() + y * rowBytes,
                           static_cast<std::size_t>(width));
        }
    }
    return pixels;
}

} // namespace

std::unique_ptr<PvImageBase> PvBMPImage::Read() {
    if (!IsOpen()) {
        PvWarning("BMPReader", "%s -- File is not opened!", Name(*this));
        return nullptr;
    }
    Seek(0, 0);
    Header h;
    PvColorMap map;
    std::uint64_t paletteEnd = 0;
    if (!ReadFileHeader(*this, h) || !ReadInfoHeader(*this, h) || !CheckHeader(*this, h) ||
        !ReadPalette(*this, h, map, paletteEnd))
        return nullptr;

    // The pixel rows start at bfOffBits; writers that leave it 0 (or point into the headers)
    // put them right after the palette. They must all be in the file: the image they become,
    // at most 24 bytes for each of theirs (1-bit rows as colour), stays far within the read
    // budget that compressed formats keep (PvReadBudget), so this check is the bound here.
    const std::uint64_t fileSize = FileSize();
    const std::uint64_t dataStart = h.offBits >= h.headerEnd ? h.offBits : paletteEnd;
    const std::uint64_t stride = (std::uint64_t(h.width) * h.bits + 31) / 32 * 4;
    if (dataStart > fileSize || stride * std::uint64_t(h.height) > fileSize - dataStart ||
        !Seek(static_cast<std::int64_t>(dataStart), 0)) {
        PvWarning("BMPReader", "%s -- Error occurs when reading!", Name(*this));
        return nullptr;
    }

    const bool gray = h.bits <= 8 && map.isGray;
    auto pixels = ReadPixels(*this, h, RowDecoder(h, map, gray), gray);
    if (!pixels)
        return nullptr;
    auto image = PvCreateImage(gray ? 65 : 321);
    image->Allocate(static_cast<unsigned>(h.width), static_cast<unsigned>(h.height), 1,
                    pixels.release());
    return image;
}

bool PvBMPImage::Write(PvImageBase& image, bool convert) {
    if (!IsOpen()) {
        PvWarning("BMPWriter", "%s -- File is not opened!", Name(*this));
        return false;
    }
    if (!image.IsValid()) {
        PvWarning("BMPWriter", "%s -- Image buffer not available!", Name(*this));
        return false;
    }
    if (image.roiDepth > 1)
        image.SetROI(image.roiX1, image.roiX2, image.roiY1, image.roiY2, 0, 0);

    const bool colour = PvIsColourCode(int(image.pixelCode));
    std::unique_ptr<PvImageBase> converted;
    const PvImageBase* source = &EightBitSource(image, convert, converted);

    const std::uint64_t w = source->roiWidth;
    const std::uint64_t h = source->roiHeight;
    const std::uint64_t stride = colour ? (24 * w + 31) / 32 * 4 : (w + 3) / 4 * 4;
    const std::uint32_t entries = colour ? 0 : 256;
    const std::uint64_t offBits = 54 + 4 * std::uint64_t(entries);
    const std::uint64_t fileSize = offBits + stride * h;
    if (fileSize > UINT32_MAX || w > INT32_MAX || h > INT32_MAX) {
        PvWarning("BMPWriter", "%s -- Image is too large for a BMP file (%llu x %llu)!",
                  Name(*this), static_cast<unsigned long long>(w),
                  static_cast<unsigned long long>(h));
        return false;
    }

    std::vector<unsigned char> info;
    source->MakeDIBHeader(info);
    // The model describes the rows top-down; this file stores them bottom-up.
    const auto height = static_cast<std::uint32_t>(h);
    for (int i = 0; i < 4; ++i)
        info[8 + i] = static_cast<unsigned char>(height >> (8 * i));

    WriteLE16(kBM);
    WriteLE32(static_cast<std::uint32_t>(fileSize));
    WriteLE16(0);
    WriteLE16(0);
    WriteLE32(static_cast<std::uint32_t>(offBits));
    WriteBytes(info.data(), info.size());
    if (Failed()) {
        WarnWriteFailed("BMPWriter", "%s -- Error occurs when writing!", Name(*this));
        return false;
    }

    const std::size_t rowsPerBlock = std::max<std::size_t>(1, kBlockBytes / stride);
    std::vector<std::uint8_t> block(std::min<std::uint64_t>(rowsPerBlock, h) * stride, 0);
    for (std::uint64_t done = 0; done < h;) {
        const std::size_t rows =
            static_cast<std::size_t>(std::min<std::uint64_t>(rowsPerBlock, h - done));
        for (std::size_t r = 0; r < rows; ++r, ++done) {
            const std::uint8_t* src = source->roiBegin + (h - 1 - done) * source->rowBytes;
            std::uint8_t* dst = block.data() + r * stride;
            if (colour) {
                for (std::uint64_t x = 0; x < w; ++x, src += 3, dst += 3) {
                    dst[0] = src[2];
                    dst[1] = src[1];
                    dst[2] = src[0];
                }
            } else {
                std::memcpy(dst, src, w);
            }
        }
        if (!WriteBytes(block.data(), rows * stride)) {
            WarnWriteFailed("BMPWriter", "%s -- Error occurs when writing!", Name(*this));
            return false;
        }
    }
    return true;
}

} // namespace pixvat
