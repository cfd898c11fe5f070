// Deflate decoding by libdeflate, which takes the whole stream and its output at once and checks
// the Adler-32 value; a stream that goes on past the bytes wanted is read to its end by zlib,
// which needs no room for what it drops.
#include "pixvat/formats/PvDeflateDecoder.h"

#include <algorithm>
#include <libdeflate.h>
#include <zlib.h>

namespace pixvat {

namespace {

// zlib counts its input and output in 32-bit amounts: larger ones are handed over in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 30;

// The stream read to its end by zlib: the first `count` bytes into `out`, the rest into a
// scratch buffer. True when it ends with its check value holding and gave at least `count`;
// `more` tells whether it gave more.
bool InflateToTheEnd(const unsigned char* in, std::size_t size, unsigned char* out,
                     std::size_t count, bool& more) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    unsigned char rest[16384];
    std::size_t inLeft = size, outLeft = count;
    int state = Z_OK;
    while (state == Z_OK) {
        if (z.avail_in == 0 && inLeft > 0) {
            z.next_in = const_cast<unsigned char*>(in + (size - inLeft));
            z.avail_in = uInt(std::min(inLeft, kPiece));
            inLeft -= z.avail_in;
        }
        if (z.avail_out == 0) {
            if (outLeft > 0) {
                z.next_out = out + (count - outLeft);
                z.avail_out = uInt(std::min(outLeft, kPiece));
                outLeft -= z.avail_out;
            } else {
                z.next_out = rest;
                z.avail_out = sizeof rest;
            }
        }
        state = inflate(&z, Z_NO_FLUSH);
    }
    const bool whole = state == Z_STREAM_END && z.total_out >= count;
    more = z.total_out > count;
    inflateEnd(&z);
    return whole;
}

} // namespace

PvDeflateDecoder::~PvDeflateDecoder() {
    if (m_decompressor)
        libdeflate_free_decompressor(m_decompressor);
}

bool PvDeflateDecoder::Decode(const unsigned char* in, std::size_t size, unsigned char* out,
                              std::size_t count, bool* more) {
    bool longer = false;
    if (!more)
        more = &longer;
    *more = false;
    if (!m_decompressor && !(m_decompressor = libdeflate_alloc_decompressor()))
        return InflateToTheEnd(in, size, out, count, *more);
    // Without a size to return, libdeflate succeeds only for exactly `count` bytes.
    switch (libdeflate_zlib_decompress(m_decompressor, in, size, out, count, nullptr)) {
    case LIBDEFLATE_SUCCESS:
        return true;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return InflateToTheEnd(in, size, out, count, *more);
    default: // damaged, or too short for the rows
        return false;
    }
}

} // namespace pixvat
