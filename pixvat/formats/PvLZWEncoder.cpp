// The TIFF LZW encoder: the string table in a small open-addressed hash, codes packed into a
// 64-bit accumulator.
//
// The sequence of codes follows libtiff's encoder step for step, so that the files are the
// ones libtiff would write: a Clear starts every strip; after each new table entry the width
// grows when the next code would not fit (9 bits up to code 511, then 10, 11 and 12 bits); the
// table is cleared when entry 4093 has been added (the Clear is read at the width in force),
// and also when the compression ratio, checked every 10000 input bytes, has not improved since
// the last check. Before EOI the width is that of the entry the decoder adds for the last code.
//
// The compact form differs where strings do not pay. A decoder adds a table entry for every
// code it reads after the first since a Clear, whether or not the encoder ever refers to it,
// so a stream may name single bytes only: after 253 of them the decoder's next entry is 511,
// the last one that keeps codes 9 bits wide, and a Clear (read at 9 bits) starts afresh. That
// costs 9.04 bits per byte. On noise and on the fine grain of photographs a table's worth of
// strings averages fewer than 1.25 bytes per code, which at 9 to 12 bits costs more: such a
// stretch is taken back and sent as single bytes. Strings are tried again after a stretch of
// single bytes that doubles each time they lose, or earlier when a window of the data repeats
// byte pairs clearly more often than where they last lost (pairs that repeat are what strings
// are made of), so flat and patterned parts after noisy ones are found again quickly.
#include "pixvat/formats/PvLZWEncoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pixvat {

namespace {

constexpr unsigned kClear = 256, kEndOfInformation = 257, kFirstCode = 258;
constexpr unsigned kMinBits = 9, kMaxCode = 4095;
constexpr unsigned kCheckGap = 10000; // input bytes between two ratio checks
// Single bytes between two Clears: the decoder's table then ends at entry 510, codes stay 9
// bits wide.
constexpr unsigned kBytesPerClear = 253;
// The window in which repeated byte pairs are counted, and the stretches of single bytes
// before strings are tried again: the first, and the longest the doubling reaches.
constexpr std::size_t kWindow = 4096;
constexpr std::size_t kFirstStretch = 64 << 10, kLongestStretch = 1 << 20;
// Strings that lose by less than a 64th are a close call.
constexpr std::size_t kCloseCall = 64;

// Stores a word most significant byte first.
template <class Word>
void StoreBigEndian(unsigned char* to, Word word) {
    if constexpr (std::endian::native == std::endian::little) {
        if constexpr (sizeof(Word) == 8)
            word = __builtin_bswap64(word);
        else
            word = __builtin_bswap32(word);
    }
    std::memcpy(to, &word, sizeof word);
}

constexpr unsigned MaxCodeOf(unsigned bits) {
    return (1u << bits) - 1;
}

// Fibonacci hashing: the key times 2^32 over the golden ratio, its top bits. Keys that differ
// in their last byte alone (the children of one string) land far apart, so the runs of used
// slots that linear probing walks stay short; folding the key's top bits onto its low ones
// instead gave such children neighbouring slots, and lookups 15 to 25 % slower on noisy
// 16-bit samples.
inline unsigned HashOf(std::uint32_t key, unsigned bits) {
    return (key * 0x9E3779B1u) >> (32 - bits);
}

// The bits of n single bytes sent from a fresh table: 9 each and a Clear after every 253.
std::size_t SingleBytesBits(std::size_t n) {
    return n == 0 ? 0 : kMinBits * (n + (n - 1) / kBytesPerClear);
}

// How many of the byte pairs at every kPairStep-th place of p have come before among them.
// The step is prime to every pixel size pixvat writes (1 to 24 bytes but 5, 10, 15, 20), so
// the pairs sampled start on every byte of a pixel.
constexpr std::size_t kPairStep = 5;
unsigned RepeatedPairs(const unsigned char* p, std::size_t n) {
    std::uint64_t seen[65536 / 64] = {};
    unsigned repeats = 0;
    for (std::size_t i = 0; i + 1 < n; i += kPairStep) {
        const unsigned key = unsigned(p[i]) << 8 | p[i + 1];
        const std::uint64_t bit = std::uint64_t(1) << (key & 63);
        std::uint64_t& word = seen[key >> 6];
        repeats += (word & bit) != 0;
        word |= bit;
    }
    return repeats;
}

// Repeated pairs in a window that suggest strings would win where `lost` were counted when
// they last lost: half as many again, and a twelfth of the pairs counted more.
unsigned RepeatsToRetry(unsigned lost) {
    return lost + lost / 2 + unsigned(kWindow / kPairStep / 12);
}

} // namespace

// Codes leave through a 64-bit accumulator, four bytes at a time, most significant bit first.
// A copy taken between codes is a place the stream can be taken back to.
struct PvLZWEncoder::Writer {
    unsigned char* begin;
    unsigned char* out;
    std::uint64_t acc = 0;
    unsigned bits = 0;

    // Up to 32 bits at once: one code, or several of the same width side by side.
    void Put(unsigned code, unsigned width) {
        acc = (acc << width) | code;
        bits += width;
        Flush();
    }
    // Stores the top 32 of the pending bits whether or not there are 32 yet, and moves on only
    // when there were: without a branch, at the cost of four bytes of slack past the end.
    void Flush() {
        StoreBigEndian(out, std::uint32_t(acc >> ((bits - 32) & 63)));
        const unsigned full = bits >= 32 ? 1 : 0;
        out += 4 * full;
        bits -= 32 * full;
    }
    // Bits written since begin.
    std::size_t Bits() const { return std::size_t(out - begin) * 8 + bits; }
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
    // n single bytes of 9 bits, with a Clear before each 254th; `sent` counts those since
    // the last Clear. Seven at a time go through a 128-bit accumulator, eight bytes to a store.
    void PutSingleBytes(const unsigned char* p, std::size_t n, unsigned& sent) {
        __extension__ using Wide = unsigned __int128;
        Wide wide = acc;
        unsigned pending = bits;
        unsigned char* to = out;
        const auto put = [&](std::uint64_t codes, unsigned width) {
            wide = (wide << width) | codes;
            pending += width;
            if (pending >= 64) {
                pending -= 64;
                StoreBigEndian(to, std::uint64_t(wide >> pending));
                to += 8;
            }
        };
        while (n > 0) {
            std::size_t run = std::min<std::size_t>(n, kBytesPerClear - sent);
            if (run == 0) {
                put(kClear, kMinBits);
                sent = 0;
                continue;
            }
            n -= run;
            sent += unsigned(run);
            for (; run >= 7; run -= 7, p += 7) {
                std::uint64_t codes = 0;
                for (unsigned j = 0; j < 7; ++j)
                    codes = (codes << kMinBits) | p[j];
                put(codes, 7 * kMinBits);
            }
            for (; run > 0; --run)
                put(*p++, kMinBits);
        }
        // Back to the 64-bit form: whole words out until fewer than 32 bits wait.
        out = to;
        acc = std::uint64_t(wide);
        bits = pending;
        if (bits >= 32) {
            bits -= 32;
            StoreBigEndian(out, std::uint32_t(acc >> bits));
            out += 4;
        }
    }
};

// The state of the string table between Clears, and libtiff's ratio check: input bytes and
// output bits since the last Clear (bits counted from where the writer stood then), and the
// input count at which the next check falls.
struct PvLZWEncoder::Strings {
    unsigned nbits = kMinBits, maxCode = MaxCodeOf(kMinBits), next = kFirstCode;
    std::size_t resetAt = 0, checkpoint = kCheckGap, resetBits = 0;
    long long lastRatio = 0;
};

PvLZWEncoder::PvLZWEncoder() : m_stretch(kFirstStretch) {
    std::memset(m_slots, 0, sizeof m_slots);
}

std::size_t PvLZWEncoder::MaxEncodedSize(std::size_t size) {
    // At most one code per input byte, a Clear per 3836 new entries (one per code but the
    // first after a Clear), the first Clear and EOI; 12 bits each, the padding byte
    // and the slack of the bit writer. Single bytes cost 9.04 bits each, less than that.
    const std::size_t codes = size + size / 1024 + 4;
    return codes / 2 * 3 + 8;
}

std::size_t PvLZWEncoder::Encode(const unsigned char* in, std::size_t size, unsigned char* out) {
    return EncodeStrip(in, size, out, false);
}

std::size_t PvLZWEncoder::EncodeCompact(const unsigned char* in, std::size_t size,
                                        unsigned char* out) {
    return EncodeStrip(in, size, out, true);
}

void PvLZWEncoder::ClearTable(unsigned next) {
    for (unsigned code = kFirstCode; code < next; ++code)
        m_slots[m_slotOf[code]] = 0;
}

std::size_t PvLZWEncoder::EncodeStrings(const unsigned char* in, std::size_t start,
                                        std::size_t size, Writer& writerOut, Strings& s,
                                        bool& cleared) {
    constexpr unsigned mask = (1u << kHashBits) - 1;
    // Locals, kept in registers: the writer's stores could alias anything reached by
    // reference.
    Writer writer = writerOut;
    unsigned nbits = s.nbits, maxCode = s.maxCode, next = s.next;
    std::size_t resetAt = s.resetAt, checkpoint = s.checkpoint, resetBits = s.resetBits;
    long long lastRatio = s.lastRatio;
    const auto store = [&] {
        writerOut = writer;
        s = {nbits, maxCode, next, resetAt, checkpoint, resetBits, lastRatio};
    };
    const auto clearAt = [&](std::size_t i) {
        writer.Put(kClear, nbits); // read at the width in force
        resetBits = writer.Bits() - nbits;
        ClearTable(next);
        next = kFirstCode;
        nbits = kMinBits;
        maxCode = MaxCodeOf(kMinBits);
        resetAt = i + 1;
        lastRatio = 0;
        cleared = true;
        store();
        return i; // in[i] begins the next table's first string
    };

    cleared = false;
    unsigned ent = in[start];
    // The next new entry that needs attention: a wider code, or the table full at 4094; and
    // the position i of the next ratio check.
    unsigned limit = nbits < 12 ? maxCode : kMaxCode - 2;
    std::size_t checkAt = resetAt + checkpoint - 1;
    for (std::size_t i = start + 1; i < size; ++i) {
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
        const std::size_t outBits = writer.Bits() - resetBits;
        if (next == kMaxCode - 1)
            return clearAt(i);
        if (next > maxCode) {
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
            if (ratio <= lastRatio)
                return clearAt(i);
            lastRatio = ratio;
        }
        limit = nbits < 12 ? maxCode : kMaxCode - 2;
        checkAt = resetAt + checkpoint - 1;
    }
    // The last string.
    writer.Put(ent, nbits);
    store();
    return size;
}

std::size_t PvLZWEncoder::EncodeStrip(const unsigned char* in, std::size_t size, unsigned char* out,
                                      bool compact) {
    Writer writer{out, out};
    if (size == 0) {
        writer.Put(kEndOfInformation, kMinBits);
        writer.Finish();
        return std::size_t(writer.out - out);
    }
    Strings s;
    writer.Put(kClear, kMinBits);
    unsigned sent = 0;        // single bytes since the last Clear
    bool stringsLast = false; // the last code is a string's, with the table in s
    for (std::size_t pos = 0; pos < size;) {
        if (compact && m_bytesLeft > 0) {
            // A window of single bytes, unless its pairs repeat clearly more often than
            // where strings last lost.
            const std::size_t n = std::min({kWindow, size - pos, m_bytesLeft});
            if (n == kWindow && RepeatedPairs(in + pos, n) > RepeatsToRetry(m_lostRepeats)) {
                m_bytesLeft = 0;
                continue;
            }
            writer.PutSingleBytes(in + pos, n, sent);
            stringsLast = false;
            m_bytesLeft -= n;
            pos += n;
            continue;
        }
        if (sent > 0) {
            // Strings start from a fresh table.
            writer.Put(kClear, kMinBits);
            sent = 0;
            s.resetAt = pos;
            s.resetBits = writer.Bits() - kMinBits;
            s.lastRatio = 0;
        }
        const Writer start = writer;
        bool cleared = false;
        const std::size_t end = EncodeStrings(in, pos, size, writer, s, cleared);
        stringsLast = !cleared;
        if (compact) {
            const std::size_t n = end - pos;
            const std::size_t stringBits = writer.Bits() - start.Bits();
            const std::size_t singleBits = SingleBytesBits(n);
            if (stringBits > singleBits) {
                // Strings lost: the stretch goes as single bytes instead.
                if (!cleared) {
                    ClearTable(s.next);
                    s = Strings{};
                }
                writer = start;
                writer.PutSingleBytes(in + pos, n, sent);
                stringsLast = false;
                // Where they lost clearly, so does what follows for a while; a close call
                // (data whose strings win now and then) tries them again right away. So does
                // a table that the strip's end cut short after a start within the strip: a
                // fresh table's first strings cost more than single bytes even where its later
                // ones pay (a smooth 16-bit picture's strips: a full table that pays, then a
                // short one that cannot), so its loss tells nothing of the next strip.
                const bool wholeTable = cleared || pos == 0;
                if (wholeTable && stringBits > singleBits + singleBits / kCloseCall) {
                    const std::size_t counted = std::min(n, kWindow);
                    m_lostRepeats = unsigned(RepeatedPairs(in + pos, counted) * kWindow / counted);
                    m_bytesLeft = m_stretch;
                    m_stretch = std::min(2 * m_stretch, kLongestStretch);
                }
            } else {
                m_stretch = kFirstStretch;
            }
        }
        pos = end;
    }
    unsigned nbits = kMinBits;
    if (stringsLast) {
        // The decoder adds one more entry on reading the last string's code, which decides
        // the width of what follows.
        nbits = s.nbits;
        if (s.next + 1 == kMaxCode - 1) {
            writer.Put(kClear, nbits);
            nbits = kMinBits;
        } else if (s.next + 1 > s.maxCode) {
            ++nbits;
        }
        ClearTable(s.next);
    }
    writer.Put(kEndOfInformation, nbits);
    writer.Finish();
    return std::size_t(writer.out - out);
}

} // namespace pixvat
