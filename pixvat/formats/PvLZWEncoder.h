// LZW compression of TIFF strips and tiles, written by our own encoder so that the TIFF writer
// does not pay for libtiff's general one (libtiff still writes the file around the strips).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixvat {

/// The LZW coder of TIFF (Compression 5): codes of 9 to 12 bits packed from the most
/// significant bit, Clear 256 first, EOI 257 last, the code width growing one code early (as
/// libtiff writes and every reader expects). Each call compresses one whole strip or tile; the
/// bytes are those libtiff writes for the same data.
class PvLZWEncoder {
public:
    PvLZWEncoder();

    /// The most bytes Encode can write for `size` input bytes.
    static std::size_t MaxEncodedSize(std::size_t size);

    /// Compresses `size` bytes of `in` into `out`, which holds MaxEncodedSize(size) bytes;
    /// returns the number of bytes written.
    std::size_t Encode(const unsigned char* in, std::size_t size, unsigned char* out);

private:
    // Open-addressed hash of the string table: each used slot holds the string's key (its
    // prefix code times 256 plus its last byte) above its 12-bit code; 0 is free. Sixteen
    // times as many slots as a table holds entries keep probes short: each lookup waits on the
    // one before, so a second probe costs about as much as the first.
    static constexpr unsigned kHashBits = 16;
    std::uint32_t m_slots[1u << kHashBits];
    // The slot of each code since the last Clear, so a Clear frees only the slots in use.
    std::uint16_t m_slotOf[4096];
};

} // namespace pixvat
