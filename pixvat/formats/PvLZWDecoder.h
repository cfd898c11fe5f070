// LZW decompression of TIFF strips, by our own decoder straight into the image's rows; libtiff
// still decodes whatever this one does not take as clean.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixvat {

/// The decoder of TIFF's LZW (Compression 5) as libtiff reads it: codes of 9 to 12 bits from
/// the most significant bit, Clear 256, EOI 257, the width growing one code early.
class PvLZWDecoder {
public:
    /// Decodes the stream of `size` bytes at `in` into exactly `count` bytes at `out`. True when
    /// they are all there and every code on the way was sound (a Clear first, no code beyond the
    /// table, no table past 4096 entries); codes after the last byte are not read. False leaves
    /// `out` partly written: the caller decodes such a stream the way it would without this
    /// decoder, which then gives the stream's fault its own words.
    bool Decode(const unsigned char* in, std::size_t size, unsigned char* out, std::size_t count);

private:
    // Every string of the table from code 258 on stands in the output already: where it
    // starts and how long it is. A new entry is the last string and the byte after it.
    // One slot past the 4096 codes takes the entry that shows a table past its end.
    const unsigned char* m_from[4097];
    std::uint32_t m_length[4097];
};

} // namespace pixvat
