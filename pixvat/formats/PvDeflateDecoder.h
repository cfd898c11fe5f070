// Decompression of TIFF's Deflate strips and tiles read to the end of their stream, so that the
// stream's own check value is compared: a damaged byte that still decodes to as many bytes as
// the rows need shows there and nowhere else.
#pragma once

#include <cstddef>

struct libdeflate_decompressor;

namespace pixvat {

/// The decoder of zlib streams (TIFF Compression 8 and 32946).
class PvDeflateDecoder {
public:
    PvDeflateDecoder() = default;
    ~PvDeflateDecoder();
    PvDeflateDecoder(const PvDeflateDecoder&) = delete;
    PvDeflateDecoder& operator=(const PvDeflateDecoder&) = delete;

    /// Decodes the zlib stream that the `size` bytes at `in` begin with into exactly `count`
    /// bytes at `out`. True when the stream is whole, its Adler-32 check value holds and it
    /// gives at least `count` bytes: what it gives beyond them is decoded and dropped (some
    /// writers give a last strip the rows of a whole one), and `more`, where given, then tells
    /// that it did; bytes after the stream are not looked at. False leaves `out` partly written.
    bool Decode(const unsigned char* in, std::size_t size, unsigned char* out, std::size_t count,
                bool* more = nullptr);

private:
    libdeflate_decompressor* m_decompressor = nullptr;
};

} // namespace pixvat
