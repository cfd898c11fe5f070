// The TIFF LZW decoder. Since each new table entry is the previous string followed by the
// first byte of the next, and the next is written right after the previous, every string
// stands in the output already: an entry is a place and a length there, and decoding a code
// is a copy from earlier in the output, eight bytes through a register for the short strings
// that photographs are made of.
#include "pixvat/formats/PvLZWDecoder.h"

#include <cstring>

namespace pixvat {

namespace {

constexpr unsigned kClear = 256, kEndOfInformation = 257, kFirstCode = 258;
constexpr unsigned kMinBits = 9, kMaxBits = 12, kTableSize = 4096;

// Codes of up to 12 bits, most significant bit first, from a 64-bit window. While eight bytes
// are left the window is topped up from a load of eight, to at least 56 bits: four codes'
// worth, taken without a look at the input in between. The bits it then holds below its count
// are those of the bytes to come, so ORing them in again later changes nothing. The last
// bytes come one at a time.
struct BitReader {
    const unsigned char* at;
    const unsigned char* end;
    std::uint64_t window = 0; // the next bits, from the top
    unsigned bits = 0;        // how many of them are counted

    void Refill() {
        if (end - at >= 8) [[likely]] {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            window |= __builtin_bswap64(word) >> bits;
            at += (63 - bits) >> 3;
            bits |= 56;
        } else {
            while (bits <= 56 && at < end) {
                window |= std::uint64_t(*at++) << (56 - bits);
                bits += 8;
            }
        }
    }
    // The next code, which the caller knows to be there.
    unsigned Take(unsigned width) {
        const auto code = unsigned(window >> (64 - width));
        window <<= width;
        bits -= width;
        return code;
    }
    // The next code; false when the input has ended before it.
    bool Get(unsigned width, unsigned& code) {
        Refill();
        if (bits < width)
            return false;
        code = Take(width);
        return true;
    }
};

} // namespace

bool PvLZWDecoder::Decode(const unsigned char* in, std::size_t size, unsigned char* out,
                          std::size_t count) {
    // Old-style streams (least significant bit first) begin with a zero byte and an odd one;
    // those are libtiff's to decode.
    if (size >= 2 && in[0] == 0 && (in[1] & 1))
        return false;
    BitReader reader{in, in + size};
    unsigned code = 0;
    if (!reader.Get(kMinBits, code) || code != kClear)
        return false;
    unsigned char* to = out;
    unsigned char* const end = out + count;
    unsigned nbits = kMinBits, next = kFirstCode;
    // The code at which the width grows; at 12 bits, the one past the table's end (whose
    // entry has a slot, so that only a code after it fails).
    unsigned limit = (1u << kMinBits) - 1;
    const unsigned char* lastFrom = out; // the last string written
    std::uint32_t lastLength = 0;
    // After a Clear (and any more Clears) comes a byte, which adds no entry.
    const auto startAfresh = [&]() __attribute__((always_inline)) {
        nbits = kMinBits;
        next = kFirstCode;
        limit = (1u << kMinBits) - 1;
        do {
            if (!reader.Get(kMinBits, code))
                return false;
        } while (code == kClear);
        if (code > 255)
            return false; // EOI: fewer bytes than the strip holds
        *to = static_cast<unsigned char>(code);
        lastFrom = to++;
        lastLength = 1;
        return true;
    };
    if (!startAfresh())
        return false;
    // One code: false on a fault, also on an EOI before the strip is full.
    bool cleared = false;
    const auto step = [&](unsigned c) __attribute__((always_inline)) {
        std::uint32_t length = 1;
        if (c < 256) {
            *to = static_cast<unsigned char>(c);
        } else {
            if ((c >> 1) == (kClear >> 1)) [[unlikely]] {
                cleared = true;
                return c == kClear && startAfresh();
            }
            if (c > next) [[unlikely]]
                return false; // a code beyond the table
            // A string of the table, or the one being made: the last string and its own
            // first byte, which is the first byte written now.
            const bool growing = c == next;
            const unsigned char* const from = growing ? lastFrom : m_from[c];
            length = growing ? lastLength + 1 : m_length[c];
            const std::size_t room = std::size_t(end - to);
            if (length <= 8 && room >= 8) [[likely]] {
                // Eight bytes through a register: past the string only into what comes
                // next, and the byte that the growing string takes from its own start put
                // right after.
                std::uint64_t word;
                std::memcpy(&word, from, 8);
                std::memcpy(to, &word, 8);
                if (growing) [[unlikely]]
                    to[length - 1] = from[0];
            } else {
                if (length > room)
                    length = std::uint32_t(room);
                if (growing) {
                    for (std::size_t k = 0; k < length; ++k)
                        to[k] = from[k];
                } else {
                    std::memcpy(to, from, length);
                }
            }
        }
        m_from[next] = lastFrom;
        m_length[next] = lastLength + 1;
        if (++next >= limit) [[unlikely]] {
            if (nbits == kMaxBits)
                return false; // a table past its end
            ++nbits;
            limit = nbits < kMaxBits ? (1u << nbits) - 1 : kTableSize + 1;
        }
        lastFrom = to;
        lastLength = length;
        to += length;
        return true;
    };
    while (to < end) {
        reader.Refill();
        if (reader.bits >= 4 * kMaxBits) [[likely]] {
            // Four codes at most, unless a Clear (which reads on) comes first.
            cleared = false;
            for (int k = 0; k < 4 && to < end && !cleared; ++k)
                if (!step(reader.Take(nbits)))
                    return false;
        } else {
            if (reader.bits < nbits)
                return false; // no EOI before the data ends
            if (!step(reader.Take(nbits)))
                return false;
        }
    }
    return true;
}

} // namespace pixvat
