// Deflate decoding by libdeflate, which takes the whole stream and its output at once and checks
// the Adler-32 value; a stream that goes on past the bytes wanted is read to its end by zlib,
// which needs no room for what it drops, and so is the start of a stream already checked.
#include "pixvat/formats/PvDeflateDecoder.h"

#include <algorithm>
#include <libdeflate.h>
#include <zlib.h>

namespace pixvat {

namespace {

// zlib counts its input and output in 32-bit amounts: larger ones are handed over in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 30;

// The stream read by zlib: the first `count` bytes into `out`, the rest, where toTheEnd, into a
// scratch buffer. True when it gave `count` bytes and, where toTheEnd, ended with its check
// value holding having given no more than `most`; `given` is set to the bytes it gave.
bool Inflate(const unsigned char* in, std::size_t size, unsigned char* out, std::size_t count,
             bool toTheEnd, std::uint64_t most, std::uint64_t& given) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    unsigned char rest[16384];
    std::size_t inLeft = size, outLeft = count;
    int state = Z_OK;
    while (state == Z_OK && z.total_out <= most) {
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
            } else if (!toTheEnd) {
                break;
            } else {
                z.next_out = rest;
                z.avail_out = sizeof rest;
            }
        }
        state = inflate(&z, Z_NO_FLUSH);
    }
    given = z.total_out;
    const bool whole = toTheEnd ? state == Z_STREAM_END && z.total_out >= count && given <= most
                                : (state == Z_OK || state == Z_STREAM_END) && z.total_out >= count;
    inflateEnd(&z);
    return whole;
}

} // namespace

PvDeflateDecoder::~PvDeflateDecoder() {
    if (m_decompressor)
        libdeflate_free_decompressor(m_decompressor);
}

bool PvDeflateDecoder::Decode(const unsigned char* in, std::size_t size, unsigned char* out,
                              std::size_t count, std::uint64_t most, std::uint64_t* given) {
    std::uint64_t gave = 0;
    if (!given)
        given = &gave;
    *given = 0;
    if (count > most)
        return false;
    if (!m_decompressor && !(m_decompressor = libdeflate_alloc_decompressor()))
        return Inflate(in, size, out, count, true, most, *given);
    // Without a size to return, libdeflate succeeds only for exactly `count` bytes.
    switch (libdeflate_zlib_decompress(m_decompressor, in, size, out, count, nullptr)) {
    case LIBDEFLATE_SUCCESS:
        *given = count;
        return true;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        return Inflate(in, size, out, count, true, most, *given);
    default: // damaged, or too short for the rows
        return false;
    }
}

bool PvDeflateDecoder::DecodeStart(const unsigned char* in, std::size_t size, unsigned char* out,
                                   std::size_t count) {
    std::uint64_t given = 0;
    return Inflate(in, size, out, count, false, UINT64_MAX, given);
}

} // namespace pixvat
