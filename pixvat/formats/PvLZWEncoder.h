// LZW compression of TIFF strips and tiles, written by our own encoder so that the TIFF writer
// does not pay for libtiff's general one (libtiff still writes the file around the strips).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixvat {

/// The LZW coder of TIFF (Compression 5): codes of 9 to 12 bits packed from the most
/// significant bit, Clear 256 first, EOI 257 last, the code width growing one code early (as
/// libtiff writes and every reader expects).
class PvLZWEncoder {
public:
    PvLZWEncoder();

    /// The most bytes Encode or EncodeCompact can write for `size` input bytes.
    static std::size_t MaxEncodedSize(std::size_t size);

    /// Compresses one whole strip or tile, `size` bytes of `in`, into `out`, which holds
    /// MaxEncodedSize(size) bytes; returns the number of bytes written. The bytes are those
    /// libtiff writes for the same data.
    std::size_t Encode(const unsigned char* in, std::size_t size, unsigned char* out);

    /// As Encode, but each stretch of data that LZW strings would make larger than single
    /// bytes of 9 bits (noise, the fine grain of photographs) is sent as such bytes, with a
    /// Clear after every 253: a valid stream that any LZW decoder reads back to the same data,
    /// and much faster to make. Where strings pay throughout, the bytes are Encode's; where
    /// they do not, fewer. Where noise turns into data that strings compress, up to a window
    /// of 4 KB (more where they compress it only a little) may still go as single bytes. What
    /// the last strips showed is kept for the next ones: call it for the strips of one image
    /// in turn.
    std::size_t EncodeCompact(const unsigned char* in, std::size_t size, unsigned char* out);

private:
    struct Writer;
    struct Strings;

    std::size_t EncodeStrip(const unsigned char* in, std::size_t size, unsigned char* out,
                            bool compact);
    // Codes one table's worth of strings from in[start], up to the next Clear or the end;
    // returns the first byte not coded and whether a Clear ended it.
    std::size_t EncodeStrings(const unsigned char* in, std::size_t start, std::size_t size,
                              Writer& writer, Strings& strings, bool& cleared);
    void ClearTable(unsigned next);

    // Open-addressed hash of the string table: each used slot holds the string's key (its
    // prefix code times 256 plus its last byte) above its 12-bit code; 0 is free. Sixteen
    // times as many slots as a table holds entries keep probes short: each lookup waits on the
    // one before, so a second probe costs about as much as the first.
    static constexpr unsigned kHashBits = 16;
    std::uint32_t m_slots[1u << kHashBits];
    // The slot of each code since the last Clear, so a Clear frees only the slots in use.
    std::uint16_t m_slotOf[4096];

    // EncodeCompact's memory across strips: bytes still to send as single bytes before
    // strings are tried again, the length of the next such stretch, and how many repeated
    // byte pairs a window held where strings last lost (more suggests they would win now).
    std::size_t m_bytesLeft = 0;
    std::size_t m_stretch = 0;
    unsigned m_lostRepeats = 0;
};

} // namespace pixvat
