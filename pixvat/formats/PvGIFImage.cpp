// GIF reader and writer.
//
// Layout (16-bit fields little-endian):
//   0  "GIF87a" or "GIF89a" (the reader checks "GIF8")
//   6  screen width, 8 screen height, 10 packed (bit 7 global table; bits 0-2 n: 2^(n+1)
//      entries), 11 background index, 12 aspect ratio
//   13 global colour table, 3 bytes (red, green, blue) per entry
//   then blocks: 0x21 extension (label, then sub-blocks: a size byte and that many bytes,
//   ending with size 0); 0x2C image (left, top, width, height, packed: bit 7 local table,
//   bit 6 interlaced, bits 0-2 its size; the local table; the LZW minimum code size; LZW data
//   in sub-blocks); 0x3B trailer.
// LZW codes are packed from the least significant bit. With minimum code size s the clear code
// is 2^s, the end code 2^s + 1 and the first table entry 2^s + 2; codes start s + 1 bits wide
// and grow to at most 12 bits.
#include "pixvat/formats/PvGIFImage.h"

#include "pixvat/formats/PvColorMap.h"
#include "pixvat/formats/PvReadBudget.h"
#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pixvat {

namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits; // 4096 codes
// One 12-bit code stands for at most 4096 pixels, so no byte of LZW data yields more.
constexpr std::uint64_t kLzwRatio = 4096;

const char* Name(const PvImageFile& file) {
    return file.FileName().c_str();
}

// Bytes of the file through a 16384-byte read-ahead buffer; -1 at the end of the file.
class ByteSource {
public:
    explicit ByteSource(PvImageFile& file) : m_file(file) {}
    int Next() {
        if (m_pos == m_len) {
            m_len = m_file.ReadBytes(m_buffer, sizeof m_buffer);
            m_pos = 0;
            if (m_len == 0)
                return -1;
        }
        return m_buffer[m_pos++];
    }
    // Reads count bytes; false when the file ends first.
    bool Read(std::uint8_t* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const int c = Next();
            if (c < 0)
                return false;
            out[i] = static_cast<std::uint8_t>(c);
        }
        return true;
    }
    // Skips data sub-blocks up to and including the terminator; false at the end of the file.
    bool SkipSubBlocks() {
        for (;;) {
            const int size = Next();
            if (size <= 0)
                return size == 0;
            for (int i = 0; i < size; ++i)
                if (Next() < 0)
                    return false;
        }
    }

private:
    PvImageFile& m_file;
    std::uint8_t m_buffer[16384];
    std::size_t m_pos = 0, m_len = 0;
};

std::uint16_t LE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Where decoded pixels go: the colour of each index, straight into the image's rows in file
// order, which for an interlaced image is every 8th row from 0, every 8th from 4, every 4th
// from 2, then every 2nd from 1.
class RowCursor {
public:
    RowCursor(std::uint8_t* pixels, unsigned width, unsigned height, bool interlaced,
              const PvColorMap::RGBTable& colours, bool gray)
        : m_pixels(pixels), m_width(width), m_height(height), m_interlaced(interlaced),
          m_colours(colours), m_gray(gray), m_step(interlaced ? 8 : 1) {}

    bool Full() const { return m_row >= m_height; }

    // Stores one pixel; false once every row has been filled.
    bool Put(std::uint8_t index) {
        const std::size_t at = std::size_t(m_row) * m_width + m_column;
        if (m_gray)
            m_pixels[at] = m_colours[index][0];
        else
            std::memcpy(m_pixels + 3 * at, m_colours[index].data(), 3);
        if (++m_column == m_width) {
            m_column = 0;
            NextRow();
        }
        return !Full();
    }

private:
    void NextRow() {
        m_row += m_step;
        if (!m_interlaced)
            return;
        static constexpr unsigned kStart[4] = {0, 4, 2, 1};
        static constexpr unsigned kStep[4] = {8, 8, 4, 2};
        // A pass whose first row lies below the image is skipped.
        while (m_row >= m_height && m_pass < 3) {
            ++m_pass;
            m_row = kStart[m_pass];
            m_step = kStep[m_pass];
        }
    }

    std::uint8_t* m_pixels;
    unsigned m_width, m_height;
    bool m_interlaced;
    const PvColorMap::RGBTable& m_colours;
    bool m_gray;
    unsigned m_step;
    unsigned m_row = 0, m_column = 0, m_pass = 0;
};

enum class DecodeResult { Done, Truncated, Corrupt };

// The variable-width LZW decoder over the image's data sub-blocks. Every code is checked
// against the table before use, and strings are unwound into a buffer as long as the table,
// so corrupt data can neither index past the tables nor overrun the output.
class LzwDecoder {
public:
    LzwDecoder(ByteSource& source, int minCodeSize) : m_source(source), m_minSize(minCodeSize) {
        m_clear = 1 << minCodeSize;
        m_end = m_clear + 1;
        Reset();
    }

    DecodeResult Run(RowCursor& out) {
        int previous = -1;
        std::uint8_t first = 0;
        while (!out.Full()) {
            const int code = NextCode();
            if (code == kNoData)
                return DecodeResult::Truncated;
            if (code == kEndOfData || code == m_end)
                return DecodeResult::Done; // what was not coded stays 0
            if (code == m_clear) {
                Reset();
                previous = -1;
                continue;
            }
            int length = 0;
            int walk = code;
            if (code > m_next || (code == m_next && previous < 0))
                return DecodeResult::Corrupt;
            if (code == m_next) {
                // The string not yet in the table: the previous string plus its first byte.
                m_stack[length++] = first;
                walk = previous;
            }
            while (walk >= m_clear) {
                m_stack[length++] = m_suffix[walk];
                walk = m_prefix[walk];
            }
            m_stack[length++] = static_cast<std::uint8_t>(walk);
            first = static_cast<std::uint8_t>(walk);
            if (previous >= 0 && m_next < kTableSize) {
                m_prefix[m_next] = static_cast<std::uint16_t>(previous);
                m_suffix[m_next] = first;
                ++m_next;
                if (m_next == (1 << m_size) && m_size < kMaxCodeBits)
                    ++m_size;
            }
            previous = code;
            while (length > 0)
                if (!out.Put(m_stack[--length]))
                    break;
        }
        return DecodeResult::Done;
    }

private:
    static constexpr int kNoData = -1;    // the file ended inside the data
    static constexpr int kEndOfData = -2; // the sub-blocks ended (terminator)

    void Reset() {
        m_size = m_minSize + 1;
        m_next = m_end + 1;
    }

    // Next data byte from the sub-blocks.
    int NextDataByte() {
        if (m_blockLeft == 0) {
            if (m_blocksEnded)
                return kEndOfData;
            const int size = m_source.Next();
            if (size < 0)
                return kNoData;
            if (size == 0) {
                m_blocksEnded = true;
                return kEndOfData;
            }
            m_blockLeft = size;
        }
        --m_blockLeft;
        const int c = m_source.Next();
        return c < 0 ? kNoData : c;
    }

    int NextCode() {
        while (m_bitCount < m_size) {
            const int c = NextDataByte();
            if (c < 0)
                return c;
            m_bits |= std::uint32_t(c) << m_bitCount;
            m_bitCount += 8;
        }
        const int code = int(m_bits & ((1u << m_size) - 1));
        m_bits >>= m_size;
        m_bitCount -= m_size;
        return code;
    }

    ByteSource& m_source;
    int m_minSize;
    int m_clear = 0, m_end = 0, m_next = 0, m_size = 0;
    std::uint32_t m_bits = 0;
    int m_bitCount = 0;
    int m_blockLeft = 0;
    bool m_blocksEnded = false;
    std::uint16_t m_prefix[kTableSize] = {};
    std::uint8_t m_suffix[kTableSize] = {};
    std::uint8_t m_stack[kTableSize + 1] = {};
};

// The hashed LZW encoder: a 5003-slot open-addressed table (a prime size) probed by double
// hashing; codes grow from 9 to 12 bits, and a full table is cleared and started again.
class LzwEncoder {
public:
    explicit LzwEncoder(std::vector<std::uint8_t>& out) : m_out(out) {}

    void Compress(const std::uint8_t* pixels, std::size_t count, int initialBits) {
        m_initialBits = m_bits = initialBits;
        m_maxCode = (1 << m_bits) - 1;
        m_clearFlag = false;
        m_clear = 1 << (initialBits - 1);
        m_end = m_clear + 1;
        m_free = m_clear + 2;
        if (count == 0)
            return;

        int shift = 0;
        for (long f = kHashSize; f < 65536; f *= 2)
            ++shift;
        shift = 8 - shift;

        int ent = pixels[0];
        ClearHash();
        Output(m_clear);
        for (std::size_t n = 1; n < count; ++n) {
            const int c = pixels[n];
            const std::int32_t key = (std::int32_t(c) << kMaxCodeBits) + ent;
            int i = (c << shift) ^ ent;
            if (m_hash[i] == key) {
                ent = m_code[i];
                continue;
            }
            bool found = false;
            if (m_hash[i] >= 0) {
                const int displacement = i == 0 ? 1 : kHashSize - i;
                do {
                    i -= displacement;
                    if (i < 0)
                        i += kHashSize;
                    if (m_hash[i] == key) {
                        ent = m_code[i];
                        found = true;
                        break;
                    }
                } while (m_hash[i] > 0);
            }
            if (found)
                continue;
            Output(ent);
            if (m_free < kTableSize) {
                m_code[i] = static_cast<std::uint16_t>(m_free++);
                m_hash[i] = key;
            } else {
                ClearBlock();
            }
            ent = c;
        }
        Output(ent);
        Output(m_end);
    }

private:
    static constexpr int kHashSize = 5003;
    static constexpr std::size_t kPacket = 254;

    void Output(int code) {
        m_accumulator &= (1u << m_accumulatorBits) - 1;
        m_accumulator |= std::uint32_t(code) << m_accumulatorBits;
        m_accumulatorBits += m_bits;
        while (m_accumulatorBits >= 8) {
            PutByte(static_cast<std::uint8_t>(m_accumulator));
            m_accumulator >>= 8;
            m_accumulatorBits -= 8;
        }
        // The decoder widens its codes when its table reaches the current limit; follow it.
        if (m_free > m_maxCode || m_clearFlag) {
            if (m_clearFlag) {
                m_bits = m_initialBits;
                m_maxCode = (1 << m_bits) - 1;
                m_clearFlag = false;
            } else {
                ++m_bits;
                m_maxCode = m_bits == kMaxCodeBits ? kTableSize : (1 << m_bits) - 1;
            }
        }
        if (code == m_end) {
            while (m_accumulatorBits > 0) {
                PutByte(static_cast<std::uint8_t>(m_accumulator));
                m_accumulator >>= 8;
                m_accumulatorBits -= 8;
            }
            FlushPacket();
        }
    }

    void ClearBlock() {
        ClearHash();
        m_free = m_clear + 2;
        m_clearFlag = true;
        Output(m_clear);
    }

    void ClearHash() { std::fill(std::begin(m_hash), std::end(m_hash), -1); }

    void PutByte(std::uint8_t b) {
        m_packet[m_packetLength++] = b;
        if (m_packetLength == kPacket)
            FlushPacket();
    }

    void FlushPacket() {
        if (m_packetLength == 0)
            return;
        m_out.push_back(static_cast<std::uint8_t>(m_packetLength));
        m_out.insert(m_out.end(), m_packet, m_packet + m_packetLength);
        m_packetLength = 0;
    }

    std::vector<std::uint8_t>& m_out;
    std::int32_t m_hash[kHashSize] = {};
    std::uint16_t m_code[kHashSize] = {};
    int m_initialBits = 0, m_bits = 0, m_maxCode = 0;
    int m_clear = 0, m_end = 0, m_free = 0;
    bool m_clearFlag = false;
    std::uint32_t m_accumulator = 0;
    int m_accumulatorBits = 0;
    std::uint8_t m_packet[kPacket] = {};
    std::size_t m_packetLength = 0;
};

} // namespace

std::unique_ptr<PvImageBase> PvGIFImage::Read() {
    if (!IsOpen())
        return nullptr;
    const std::uint64_t fileBytes = FileSize();
    ByteSource source(*this);
    std::uint8_t header[13];
    if (!source.Read(header, sizeof header) || std::memcmp(header, "GIF8", 4) != 0) {
        PvWarning("GIFReader", "%s -- Not a valid GIF file! (GIFHEADER != GIF8)", Name(*this));
        return nullptr;
    }
    const unsigned screenWidth = LE16(header + 6);
    const unsigned screenHeight = LE16(header + 8);
    const std::uint8_t screenFlags = header[10];

    auto truncated = [this] {
        PvWarning("GIFReader", "%s -- Unexpected end of file!", Name(*this));
        return nullptr;
    };
    std::uint8_t table[3 * 256];
    unsigned tableEntries = 0;
    if (screenFlags & 0x80) {
        tableEntries = 2u << (screenFlags & 7);
        if (!source.Read(table, 3 * tableEntries))
            return truncated();
    }

    for (;;) {
        const int block = source.Next();
        if (block == 0x21) {
            // Extensions (graphic control, comments, application data) carry nothing we keep.
            if (source.Next() < 0 || !source.SkipSubBlocks())
                return truncated();
            continue;
        }
        if (block != 0x2C) {
            PvWarning("GIFReader", "%s -- No image in the GIF file!", Name(*this));
            return nullptr;
        }

        std::uint8_t descriptor[9];
        if (!source.Read(descriptor, sizeof descriptor))
            return truncated();
        const unsigned left = LE16(descriptor), top = LE16(descriptor + 2);
        const unsigned width = LE16(descriptor + 4), height = LE16(descriptor + 6);
        const std::uint8_t flags = descriptor[8];
        if (flags & 0x80) {
            tableEntries = 2u << (flags & 7);
            if (!source.Read(table, 3 * tableEntries))
                return truncated();
        }
        if (width == 0 || height == 0 || left + width > screenWidth ||
            top + height > screenHeight) {
            PvWarning("GIFReader",
                      "%s -- Image of %u x %u at (%u, %u) does not fit the screen of %u x %u!",
                      Name(*this), width, height, left, top, screenWidth, screenHeight);
            return nullptr;
        }
        // The pixels take the colours of their indices as they are decoded: gray when every
        // entry of the table is, and black for indices past its end or without any table.
        PvColorMap map;
        map.SetTriples(tableEntries, table);
        const PvColorMap::RGBTable colours = map.ToRGBTable();
        const bool gray = map.isGray;
        // The image is taken from the budget before it is allocated: data that ends at once
        // leaves the picture its first colour, so only the file's size bounds what its header
        // claims. (A gray image, a byte a pixel, is held within the budget by the bound on
        // what LZW data can hold already; a colour one takes three.)
        const std::size_t pixelCount = std::size_t(width) * height;
        PvReadBudget budget(fileBytes);
        if (!FitsCompressedData(pixelCount, fileBytes, kLzwRatio) ||
            !budget.Take(pixelCount, gray ? 1 : 3)) {
            PvWarning("GIFReader", "%s -- Image of %u x %u pixels is larger than the file!",
                      Name(*this), width, height);
            return nullptr;
        }
        const int minCodeSize = source.Next();
        if (minCodeSize < 0)
            return truncated();
        if (minCodeSize < 2 || minCodeSize > 9) {
            PvWarning("GIFReader", "%s -- Invalid LZW code size %d!", Name(*this), minCodeSize);
            return nullptr;
        }

        // What was not coded stays index 0.
        PvBuffer pixels = PvMakeBuffer(pixelCount * (gray ? 1 : 3), PvBufferStart::Undefined);
        if (gray) {
            std::memset(pixels.get(), colours[0][0], pixelCount);
        } else {
            for (std::size_t i = 0; i < pixelCount; ++i)
                std::memcpy(pixels.get() + 3 * i, colours[0].data(), 3);
        }
        RowCursor rows(pixels.get(), width, height, (flags & 0x40) != 0, colours, gray);
        auto decoder = std::make_unique<LzwDecoder>(source, minCodeSize);
        switch (decoder->Run(rows)) {
        case DecodeResult::Truncated:
            return truncated();
        case DecodeResult::Corrupt:
            PvWarning("GIFReader", "%s -- Corrupt LZW data!", Name(*this));
            return nullptr;
        case DecodeResult::Done:
            break;
        }

        // Only the first image is returned; the rest of the file is not needed.
        auto image = PvCreateImage(gray ? 65 : 321);
        image->Allocate(width, height, 1, pixels.release());
        return image;
    }
}

bool PvGIFImage::Write(PvImageBase& image, bool convert) {
    if (!IsOpen()) {
        PvWarning("GIFWriter", "%s -- File is notopened!", Name(*this));
        return false;
    }
    if (!image.IsValid()) {
        PvWarning("GIFWriter", "%s -- Image buffer not available!", Name(*this));
        return false;
    }
    const unsigned width = image.roiWidth, height = image.roiHeight;
    if (width > 65535 || height > 65535) {
        PvWarning("GIFWriter", "%s -- Image is too large for a GIF file (%u x %u)!", Name(*this),
                  width, height);
        return false;
    }
    if (image.roiDepth > 1)
        image.SetROI(image.roiX1, image.roiX2, image.roiY1, image.roiY2, 0, 0);

    std::unique_ptr<PvImageBase> converted;
    const PvImageBase& source = EightBitSource(image, convert, converted);
    std::vector<std::uint8_t> indices(std::size_t(width) * height);
    PvColorMap map;
    if (PvIsColourCode(int(source.pixelCode))) {
        QuantizeRGB(source, indices.data(), map);
    } else {
        for (unsigned y = 0; y < height; ++y)
            std::memcpy(indices.data() + std::size_t(y) * width,
                        source.roiBegin + y * source.rowBytes, width);
        map.SetGrayRamp();
    }

    std::vector<std::uint8_t> out;
    out.reserve(13 + 768 + 11 + indices.size() / 2 + 1024);
    auto put16 = [&out](unsigned v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const char signature[] = "GIF87a";
    out.insert(out.end(), signature, signature + 6);
    put16(width);
    put16(height);
    out.insert(out.end(), {0xF7, 0, 0});
    for (const auto& entry : map.entries)
        out.insert(out.end(), {entry[2], entry[1], entry[0]});
    out.push_back(0x2C);
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    out.insert(out.end(), {0, 8});
    auto encoder = std::make_unique<LzwEncoder>(out);
    encoder->Compress(indices.data(), indices.size(), 9);
    out.insert(out.end(), {0, 0x3B});

    if (!WriteBytes(out.data(), out.size())) {
        WarnWriteFailed("GIFWriter", "%s -- Error occurs when writing!", Name(*this));
        return false;
    }
    return true;
}

} // namespace pixvat
