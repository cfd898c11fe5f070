// Strips and tiles of a TIFF picture decoded by our own decoders where they can take them, and
// the Deflate streams of those libtiff decodes checked to their end.
#pragma once

#include "pixvat/formats/PvDeflateDecoder.h"
#include "pixvat/formats/PvLZWDecoder.h"
#include "pixvat/formats/PvTIFFLayout.h"
#include "pixvat/formats/PvTIFFLibrary.h"
#include "pixvat/image/PvBuffer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace pixvat::tiff {

/// What one read may decode: every strip and tile once, and so many bytes more for each byte of
/// the file as a Deflate stream can give at most (1032 to 1), which checking streams to their
/// end spends, however the striles share streams. A stream found whole at an offset is not
/// checked again there.
class DecodeBudget {
public:
    /// The budget of a read of a file of fileSize bytes whose striles hold striles bytes once
    /// decoded, less the raw bytes it reads from them.
    DecodeBudget(std::uint64_t fileSize, std::uint64_t striles, std::uint64_t raw);
    /// No bound: for files libtiff alone reads.
    DecodeBudget() = default;

    /// Takes bytes from the budget; false (and nothing left) where there were fewer.
    bool Spend(std::uint64_t bytes);
    std::uint64_t Left() const { return m_left; }

    /// The bytes the stream of `count` bytes at offset gave when it was found whole, or 0.
    std::uint64_t Checked(std::uint64_t offset, std::uint64_t count) const;
    void MarkChecked(std::uint64_t offset, std::uint64_t count, std::uint64_t given);

private:
    std::uint64_t m_left = UINT64_MAX;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> m_checked;
};

/// What the reading of one file's pixels goes by: its name for messages, what libtiff reported,
/// its size and what it may still decode.
struct ReadContext {
    const char* name;
    const TiffReport& report;
    std::uint64_t fileSize;
    DecodeBudget& budget;
};

/// Strips and tiles are decoded by our own decoders from their stored bytes where that is all
/// there is to it, or where what follows is what libtiff would do after its own decoding: LZW
/// strips that need nothing done after (no predictor, our bit order, no bytes to swap), and
/// Deflate strips and tiles, the bits of their bytes turned round first where the file has the
/// other bit order, their samples swapped to ours and the horizontal predictor's differences
/// added up. libtiff decodes the others, and any LZW strip our decoder does not take as clean,
/// which it then also reports; a Deflate strip or tile it decodes has its stream checked as
/// ours are: libtiff stops decoding where the rows are full, so a damaged byte that still
/// leaves enough bytes would otherwise pass. Such a stream must also give no more than its
/// rows: where it holds more, libtiff's decoder gives up on the rows without a word and leaves
/// them as they were (its buffer's last strip, or nothing).
class StrileDecoder {
public:
    enum class Outcome { Decoded, Damaged, ToLibtiff };

    /// A decoder of the picture's striles, whose samples are sampleBytes bytes each (0: not
    /// whole bytes; no sample is then swapped or added up) in a file of fileSize bytes; what it
    /// decodes to check streams comes out of the budget.
    StrileDecoder(TIFF* tif, const Layout& l, unsigned sampleBytes, std::uint64_t fileSize,
                  DecodeBudget& budget);

    /// Decodes strile index into the size bytes at into, or says that libtiff is to.
    Outcome Decode(std::uint32_t index, unsigned char* into, std::size_t size);

    /// Whether our own decoder takes the picture's Deflate strips and tiles.
    bool DecodesDeflate() const { return m_ownDeflate; }

    /// Where libtiff decodes strile index to size bytes (byLibtiff), or does not need to:
    /// false when it is Deflate data whose stream is not whole, whose check value fails, or
    /// that gives more than size bytes where libtiff decodes it. It is read and decoded again
    /// into the scratchBytes at scratch, where one is given and it fits there; `used` grows to
    /// the bytes of it written.
    bool StreamSound(std::uint32_t index, std::size_t size, bool byLibtiff,
                     unsigned char* scratch = nullptr, std::size_t scratchBytes = 0,
                     std::size_t* used = nullptr);

private:
    // libtiff turns the bits of each byte round before decoding a file of the other bit order.
    void ReverseBitsIfNeeded(unsigned char* raw, std::size_t stored) const;
    // libtiff's work after decoding, in its order: samples swapped, then added up.
    void AfterDecoding(unsigned char* data, std::size_t size) const;
    // The stored bytes of strile index, read into the room bytes at `into` where they fit;
    // null when they do not all lie within the file.
    unsigned char* Stored(std::uint32_t index, std::size_t& bytes, unsigned char* into = nullptr,
                          std::size_t room = 0);
    bool ReadRaw(std::uint32_t index, unsigned char* into, std::uint64_t stored);

    // Decodes the stream of strile index (the `stored` bytes at raw) into the size bytes at
    // into: only as far as them where it was found whole before, else to its end, spending
    // what it gives; `given` is set to the bytes the whole stream gives.
    bool Inflate(std::uint32_t index, const unsigned char* raw, std::size_t stored,
                 unsigned char* into, std::size_t size, std::uint64_t& given);

    TIFF* m_tif;
    DecodeBudget& m_budget;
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

} // namespace pixvat::tiff
