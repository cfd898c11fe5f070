// Strips and tiles of a TIFF picture read decoded, in one place for every route: by our own
// decoders where they can take them, else by libtiff, and the data libtiff decodes checked
// after (Deflate streams to their end, arithmetic-coded JPEG scans to theirs).
#pragma once

#include "pixvat/formats/PvDeflateDecoder.h"
#include "pixvat/formats/PvLZWDecoder.h"
#include "pixvat/formats/PvTIFFLayout.h"
#include "pixvat/formats/PvTIFFStrileCheck.h"
#include "pixvat/image/PvBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pixvat::tiff {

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
/// them as they were (its buffer's last strip, or nothing). A JPEG strip or tile in arithmetic
/// coding is checked to the end of its scans, which libjpeg's decoder fills with zeros without
/// a word where the data ends early.
///
/// What the striles give once decoded, and the bytes read for them, the check of the striles
/// has taken from the budget; what the decoder allocates, and what it decodes beyond that, it
/// takes before it allocates or decodes.
class StrileDecoder {
public:
    /// A decoder of the picture's striles, whose samples are sampleBytes bytes each (0: not
    /// whole bytes; no sample is then swapped or added up).
    StrileDecoder(TIFF* tif, const Layout& l, unsigned sampleBytes, const ReadContext& file);

    /// Reads strile index, decoded, into the size bytes at into (size: the strip's rows, or a
    /// whole tile), and checks it (Check). False where it is damaged, also where libtiff
    /// reported lost data, or where decoding it would take more than the read has left.
    bool Read(std::uint32_t index, unsigned char* into, std::size_t size);

    /// Whether our own decoder takes the picture's Deflate strips and tiles.
    bool DecodesDeflate() const { return m_ownDeflate; }

    /// Where libtiff decodes strile index to size bytes (byLibtiff), or does not need to:
    /// false when it is Deflate data whose stream is not whole, whose check value fails, or
    /// that gives more than size bytes where libtiff decodes it, or JPEG data in arithmetic
    /// coding whose scans end early. A Deflate stream is read and decoded again into the
    /// scratchBytes at scratch, where one is given and it fits there; `used` grows to the
    /// bytes of it written.
    bool Check(std::uint32_t index, std::size_t size, bool byLibtiff,
               unsigned char* scratch = nullptr, std::size_t scratchBytes = 0,
               std::size_t* used = nullptr);

private:
    // libtiff turns the bits of each byte round before decoding a file of the other bit order.
    void ReverseBitsIfNeeded(unsigned char* raw, std::size_t stored) const;
    // libtiff's work after decoding, in its order: samples swapped, then added up.
    void AfterDecoding(unsigned char* data, std::size_t size) const;
    // The stored bytes of strile index, read into the room bytes at `into` where they fit;
    // null when they do not all lie within the file, or a buffer for them would not fit in
    // the budget.
    unsigned char* Stored(std::uint32_t index, std::size_t& bytes, unsigned char* into = nullptr,
                          std::size_t room = 0);
    bool ReadRaw(std::uint32_t index, unsigned char* into, std::uint64_t stored);
    // libtiff's decoding of strile index into the size bytes at into.
    bool ReadWithLibtiff(std::uint32_t index, unsigned char* into, std::size_t size);
    bool CheckDeflate(std::uint32_t index, std::size_t size, bool byLibtiff, unsigned char* scratch,
                      std::size_t scratchBytes, std::size_t* used);
    bool CheckJPEG(std::uint32_t index);

    // Decodes the stream of strile index (the `stored` bytes at raw) into the size bytes at
    // into: only as far as them where it was found whole before, else to its end; what it
    // gives beyond `prepaid` bytes is taken from the budget; `given` is set to the bytes the
    // whole stream gives.
    bool Inflate(std::uint32_t index, const unsigned char* raw, std::size_t stored,
                 unsigned char* into, std::size_t size, std::uint64_t prepaid,
                 std::uint64_t& given);

    TIFF* m_tif;
    const ReadContext& m_file;
    DecodeBudget& m_budget;
    bool m_tiled, m_deflate, m_jpeg;
    unsigned m_sampleBytes;
    std::uint16_t m_fillOrder = FILLORDER_MSB2LSB;
    bool m_swap = false, m_addUp = false; // what is done after decoding
    bool m_asStored = false;              // uncompressed samples as the image holds them
    unsigned m_stride = 1;                // samples from one pixel of a row to the next
    std::size_t m_rowSamples = 0;         // samples in a row of a strip or tile
    bool m_ownLZW = false, m_ownDeflate = false;
    std::unique_ptr<PvLZWDecoder> m_lzw;
    PvDeflateDecoder m_inflate;
    PvBuffer m_raw, m_decoded;
    std::uint64_t m_rawCapacity = 0, m_decodedCapacity = 0;
};

} // namespace pixvat::tiff
