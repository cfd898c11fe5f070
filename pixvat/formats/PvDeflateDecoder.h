// Decompression of TIFF's Deflate strips and tiles read to the end of their stream, so that the
// stream's own check value is compared: a damaged byte that still decodes to as many bytes as
// the rows need shows there and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>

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
    /// writers give a last strip the rows of a whole one), and bytes after the stream are not
    /// looked at. False leaves `out` partly written.
    /// At most `most` bytes are decoded: a stream that gives more is taken as failing; `given`,
    /// where not null, is set to the bytes it gave (as far as it was read).
    bool Decode(const unsigned char* in, std::size_t size, unsigned char* out, std::size_t count,
                std::uint64_t most = UINT64_MAX, std::uint64_t* given = nullptr);
    /// Decodes only the first `count` bytes of the stream into `out`, for a stream already
    /// found whole by Decode: nothing past them is read. False where it gives fewer.
    bool DecodeStart(const unsigned char* in, std::size_t size, unsigned char* out,
                     std::size_t count);

private:
    libdeflate_decompressor* m_decompressor = nullptr;
};

} // namespace pixvat
