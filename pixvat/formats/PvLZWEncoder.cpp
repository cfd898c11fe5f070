// The TIFF LZW encoder: the string table in a small open-addressed hash, codes packed into a
// 64-bit accumulator.
//
// The sequence of codes follows libtiff's encoder step for step, so that the files are the
// ones libtiff would write: a Clear starts every strip; after each new table entry the width
// grows when the next code would not fit (9 bits up to code 511, then 10, 11 and 12 bits); the
// table is cleared when entry 4093 has been added (the Clear is read at the width in force),
// and also when the compression ratio, checked every 10000 input bytes, has not improved since
// the last check. Before EOI the width is that of the entry the decoder adds for the last code.
#include "pixvat/formats/PvLZWEncoder.h"

#include <bit>
#include <cstring>

namespace pixvat {

namespace {

constexpr unsigned kClear = 256, kEndOfInformation = 257, kFirstCode = 258;
constexpr unsigned kMinBits = 9, kMaxCode = 4095;
constexpr unsigned kCheckGap = 10000; // input bytes between two ratio checks

constexpr unsigned MaxCodeOf(unsigned bits) {
    return (1u << bits) - 1;
}

// Codes leave through a 64-bit accumulator, four bytes at a time, most significant bit first.
struct BitWriter {
    unsigned char* out;
    std::uint64_t acc = 0;
    unsigned bits = 0;

    void Put(unsigned code, unsigned width) {
        acc = (acc << width) | code;
        bits += width;
        Flush();
    }
    // Stores the top 32 of the pending bits whether or not there are 32 yet, and moves on only
    // when there were: without a branch, at the cost of four bytes of slack past the end.
    void Flush() {
        const auto word = std::uint32_t(acc >> ((bits - 32) & 63));
        if constexpr (std::endian::native == std::endian::little) {
            const std::uint32_t big = __builtin_bswap32(word);
            std::memcpy(out, &big, 4);
        } else {
            std::memcpy(out, &word, 4);
        }
        const unsigned full = bits >= 32 ? 1 : 0;
        out += 4 * full;
        bits -= 32 * full;
    }
    // Bits written since start.
    std::size_t BitsSince(const unsigned char* start) const {
        return std::size_t(out - start) * 8 + bits;
    }
    // The last bits, padded with zeros to whole bytes.
    void Finish() {
        while (bits >= 8) {
            bits -= 8;
            *out++ = static_cast<unsigned char>(acc >> bits);
        }
        if (bits > 0)
            *out++ = static_cast<unsigned char>(acc << (8 - bits));
        bits = 0;
    }
};

// The key's top bits folded onto its low ones: strings of one byte and a byte (the most
// frequent keys) get a slot each, and longer ones rarely meet them.
inline unsigned HashOf(std::uint32_t key, unsigned bits) {
    return (key ^ (key >> bits)) & ((1u << bits) - 1);
}

} // namespace

PvLZWEncoder::PvLZWEncoder() {
    std::memset(m_slots, 0, sizeof m_slots);
}

std::size_t PvLZWEncoder::MaxEncodedSize(std::size_t size) {
    // At most one code per input byte, a Clear per 3836 new entries (one per code but the
    // first after a Clear), the first Clear and EOI; 12 bits each, the padding byte
    // and the slack of the bit writer.
    const std::size_t codes = size + size / 1024 + 4;
    return codes / 2 * 3 + 8;
}

std::size_t PvLZWEncoder::Encode(const unsigned char* in, std::size_t size, unsigned char* out) {
    BitWriter writer{out};
    if (size == 0) {
        writer.Put(kEndOfInformation, kMinBits);
        writer.Finish();
        return std::size_t(writer.out - out);
    }
    constexpr unsigned mask = (1u << kHashBits) - 1;
    unsigned nbits = kMinBits, maxCode = MaxCodeOf(kMinBits), next = kFirstCode;
    // The ratio check of libtiff: input bytes and output bits since the last Clear (the bits
    // counted from where the writer stood then), and the input count at which the next check
    // falls; checkAt is the position i of that check.
    std::size_t resetAt = 0, checkpoint = kCheckGap, resetBits = 0;
    long long lastRatio = 0;
    const auto clearTable = [&] {
        for (unsigned code = kFirstCode; code < next; ++code)
            m_slots[m_slotOf[code]] = 0;
        next = kFirstCode;
        nbits = kMinBits;
        maxCode = MaxCodeOf(kMinBits);
    };

    writer.Put(kClear, nbits);
    unsigned ent = in[0];
    // The next new entry that needs attention: a wider code, or the table full at 4094.
    unsigned limit = maxCode;
    std::size_t checkAt = checkpoint - 1;
    for (std::size_t i = 1; i < size; ++i) {
        const unsigned c = in[i];
        const std::uint32_t key = (ent << 8) | c;
        unsigned h = HashOf(key, kHashBits);
        std::uint32_t slot;
        while ((slot = m_slots[h]) != 0) {
            if ((slot >> 12) == key)
                break;
            h = (h + 1) & mask;
        }
        if (slot != 0) {
            ent = slot & 0xFFF; // the string goes on
            continue;
        }
        writer.Put(ent, nbits);
        m_slots[h] = (key << 12) | next;
        m_slotOf[next] = static_cast<std::uint16_t>(h);
        ++next;
        ent = c;
        if (next <= limit && i < checkAt) [[likely]]
            continue;
        const std::size_t incount = i + 1 - resetAt;
        const std::size_t outBits = writer.BitsSince(out) - resetBits;
        if (next == kMaxCode - 1) {
            writer.Put(kClear, nbits); // read at the width in force
            resetBits = writer.BitsSince(out) - nbits;
            clearTable();
            resetAt = i + 1;
            lastRatio = 0;
        } else if (next > maxCode) {
            ++nbits;
            maxCode = MaxCodeOf(nbits);
        } else if (incount >= checkpoint) {
            // The compression ratio as a 24.8 fixed-point number; when it has not improved
            // since the last check, the table is started afresh.
            checkpoint = incount + kCheckGap;
            long long ratio;
            if (incount > 0x7fffff) {
                const long long scaled = (long long)(outBits >> 8);
                ratio = scaled == 0 ? 0x7fffffff : (long long)incount / scaled;
            } else {
                ratio = (long long)(incount << 8) / (long long)outBits;
            }
            if (ratio <= lastRatio) {
                writer.Put(kClear, nbits);
                resetBits = writer.BitsSince(out) - nbits;
                clearTable();
                resetAt = i + 1;
                lastRatio = 0;
            } else {
                lastRatio = ratio;
            }
        }
        limit = nbits < 12 ? maxCode : kMaxCode - 2;
        checkAt = resetAt + checkpoint - 1;
    }
    // The last string; the decoder adds one more entry on reading it, which decides the width
    // of what follows.
    writer.Put(ent, nbits);
    if (next + 1 == kMaxCode - 1) {
        writer.Put(kClear, nbits);
        nbits = kMinBits;
    } else if (next + 1 > maxCode)
        ++nbits;
    writer.Put(kEndOfInformation, nbits);
    writer.Finish();
    clearTable();
    return std::size_t(writer.out - out);
}

} // namespace pixvat
