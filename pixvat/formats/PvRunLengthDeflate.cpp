// The run-length deflate coder. The parse keeps zlib's: at each position it looks at the
// bytes that follow and codes a run when at least three equal the byte before, which the
// state machine of Add sees byte by byte (a run waits in m_pending until a different byte or
// its longest length ends it). Where vector instructions exist, sixteen positions at a time
// that start no run are taken as literals without a branch per byte.
#include "pixvat/formats/PvRunLengthDeflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <libdeflate.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pixvat {

namespace {

constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kLitCodes = 286; // literals, end of block and the 29 length codes
constexpr unsigned kMaxRun = 258;
constexpr unsigned kMaxBits = 15, kMaxCodeLengthBits = 7;

// A run's length (3..258) as its length code (257..285) and extra bits.
struct LengthCode {
    std::uint16_t symbol;
    std::uint8_t extraBits;
    std::uint8_t extra;
};

constexpr std::array<LengthCode, kMaxRun + 1> MakeLengthCodes() {
    constexpr unsigned base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    constexpr unsigned bits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    std::array<LengthCode, kMaxRun + 1> codes{};
    for (unsigned k = 0; k < 29; ++k) {
        const unsigned last = k + 1 < 29 && k != 27 ? base[k + 1] - 1 : k == 27 ? 257 : 258;
        for (unsigned length = base[k]; length <= last; ++length)
            codes[length] = {std::uint16_t(257 + k), std::uint8_t(bits[k]),
                             std::uint8_t(length - base[k])};
    }
    return codes;
}
constexpr std::array<LengthCode, kMaxRun + 1> kLengthCodes = MakeLengthCodes();

// The order in which the code lengths of the code-length code are sent.
constexpr unsigned char kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};

// Lengths of an optimal prefix code for freq[0..n), at most limit bits; symbols that never
// occur get 0. At least two symbols get a code, as inflaters expect of a tree.
void BuildLengths(const std::uint32_t* freq, unsigned n, unsigned limit, std::uint8_t* lengths) {
    std::uint32_t weight[kLitCodes];
    std::uint16_t symbol[kLitCodes];
    unsigned used = 0;
    std::fill(lengths, lengths + n, std::uint8_t(0));
    for (unsigned s = 0; s < n; ++s)
        if (freq[s])
            symbol[used++] = std::uint16_t(s);
    if (used < 2) {
        // One symbol (or none) still gets a one-bit code, beside another one.
        const unsigned only = used ? symbol[0] : 0;
        lengths[only] = 1;
        lengths[only == 0 ? 1 : 0] = 1;
        return;
    }
    std::sort(symbol, symbol + used, [&](unsigned a, unsigned b) {
        return freq[a] != freq[b] ? freq[a] < freq[b] : a < b;
    });
    for (unsigned i = 0; i < used; ++i)
        weight[i] = freq[symbol[i]];
    // Moffat and Katajainen's in-place computation of the code lengths from the ascending
    // weights: first the tree's internal nodes, then their depths, then the leaves' depths.
    std::uint32_t* a = weight;
    const int m = int(used);
    a[0] += a[1];
    int root = 0, leaf = 2;
    for (int next = 1; next < m - 1; ++next) {
        if (leaf >= m || a[root] < a[leaf]) {
            a[next] = a[root];
            a[root++] = std::uint32_t(next);
        } else {
            a[next] = a[leaf++];
        }
        if (leaf >= m || (root < next && a[root] < a[leaf])) {
            a[next] += a[root];
            a[root++] = std::uint32_t(next);
        } else {
            a[next] += a[leaf++];
        }
    }
    a[m - 2] = 0;
    for (int next = m - 3; next >= 0; --next)
        a[next] = a[a[next]] + 1;
    int available = 1, usedNodes = 0, depth = 0, next = m - 1;
    root = m - 2;
    while (available > 0) {
        while (root >= 0 && int(a[root]) == depth) {
            ++usedNodes;
            --root;
        }
        while (available > usedNodes) {
            a[next--] = std::uint32_t(depth);
            --available;
        }
        available = 2 * usedNodes;
        ++depth;
        usedNodes = 0;
    }
    // Codes longer than the limit: count them at the limit, then lengthen shorter codes until
    // the lengths describe a complete code again.
    unsigned count[33] = {};
    for (unsigned i = 0; i < used; ++i)
        ++count[std::min<unsigned>(a[i], 32)];
    for (unsigned len = limit + 1; len <= 32; ++len) {
        count[limit] += count[len];
        count[len] = 0;
    }
    std::uint32_t total = 0;
    for (unsigned len = 1; len <= limit; ++len)
        total += count[len] << (limit - len);
    while (total != (1u << limit)) {
        --count[limit];
        for (unsigned len = limit - 1; len > 0; --len)
            if (count[len]) {
                --count[len];
                count[len + 1] += 2;
                break;
            }
        --total;
    }
    // The rarest symbols get the longest codes.
    unsigned i = 0;
    for (unsigned len = limit; len > 0; --len)
        for (unsigned k = 0; k < count[len]; ++k)
            lengths[symbol[i++]] = std::uint8_t(len);
}

// Canonical codes of the lengths, bit-reversed as deflate sends them (first bit lowest).
void BuildCodes(const std::uint8_t* lengths, unsigned n, std::uint16_t* codes) {
    unsigned count[kMaxBits + 1] = {};
    for (unsigned s = 0; s < n; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    unsigned next[kMaxBits + 2] = {};
    for (unsigned len = 1, code = 0; len <= kMaxBits; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    for (unsigned s = 0; s < n; ++s) {
        const unsigned len = lengths[s];
        if (!len) {
            codes[s] = 0;
            continue;
        }
        const unsigned code = next[len]++;
        unsigned reversed = 0;
        for (unsigned b = 0; b < len; ++b)
            reversed |= ((code >> b) & 1u) << (len - 1 - b);
        codes[s] = std::uint16_t(reversed);
    }
}

// Bits leave through a 64-bit accumulator: after each addition its whole bytes are stored
// (eight bytes are written every time, whatever of them is complete), so the output needs
// eight bytes of slack.
struct BitSink {
    unsigned char* out;
    std::uint64_t acc;
    unsigned count;

    void Put(std::uint64_t bits, unsigned n) {
        acc |= bits << count;
        count += n;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, &acc, 8);
        } else {
            for (unsigned b = 0; b < 8; ++b)
                out[b] = static_cast<unsigned char>(acc >> (8 * b));
        }
        out += count >> 3;
        acc >>= count & ~7u; // count stays below 64: at most 7 + 45 bits are added
        count &= 7;
    }
    void AlignToByte() {
        if (count)
            Put(0, 8 - count);
    }
};

// Stores a 16-bit value low byte first.
void PutLE16(unsigned char* at, unsigned v) {
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}

} // namespace

PvRunLengthDeflate::PvRunLengthDeflate()
    : m_symbols(new std::uint16_t[kBlockSymbols]) {
    std::memset(m_freq, 0, sizeof m_freq);
    // The zlib header: deflate with a 32 KB window, the level field of zlib's run-length
    // strategy, the check bits.
    Reserve(2);
    m_out[0] = 0x78;
    m_out[1] = 0x01;
    m_outSize = 2;
}

PvRunLengthDeflate::~PvRunLengthDeflate() = default;

void PvRunLengthDeflate::Reserve(std::size_t bytes) {
    if (m_outSize + bytes <= m_outCapacity)
        return;
    const std::size_t capacity = std::max(m_outCapacity * 2, m_outSize + bytes);
    std::unique_ptr<unsigned char[]> grown(new unsigned char[capacity]);
    if (m_outSize)
        std::memcpy(grown.get(), m_out.get(), m_outSize);
    m_out = std::move(grown);
    m_outCapacity = capacity;
}

void PvRunLengthDeflate::TakeFront(std::size_t n) {
    n = std::min(n, m_outSize);
    std::memmove(m_out.get(), m_out.get() + n, m_outSize - n);
    m_outSize -= n;
}

inline void PvRunLengthDeflate::Literal(unsigned byte) {
    m_symbols[m_count] = std::uint16_t(byte);
    ++m_freq[m_count & 3][byte];
    if (++m_count == kBlockSymbols)
        EndBlock(false);
}

inline void PvRunLengthDeflate::Run(unsigned length) {
    m_symbols[m_count] = std::uint16_t(256 + length);
    ++m_freq[0][kLengthCodes[length].symbol];
    m_runExtraBits += kLengthCodes[length].extraBits;
    m_runBytes += length;
    if (++m_count == kBlockSymbols)
        EndBlock(false);
}

// The bytes equal to the one before that wait: a run of three or more, else literals.
inline void PvRunLengthDeflate::EndPending() {
    if (m_pending >= 3) {
        Run(m_pending);
    } else {
        for (unsigned k = 0; k < m_pending; ++k)
            Literal(m_prev);
    }
    m_pending = 0;
}

void PvRunLengthDeflate::Add(const unsigned char* data, std::size_t n) {
    if (n == 0)
        return;
    m_adler = libdeflate_adler32(m_adler, data, n);
    std::size_t i = 0;
    if (!m_started) {
        // The first byte has none before it.
        m_started = true;
        Literal(data[0]);
        m_prev = data[0];
        i = 1;
    }
    while (i < n) {
#if defined(__SSE2__)
        // Sixteen positions none of which starts a run (the byte before it and the next three
        // all equal): sixteen literals. The test reads two bytes past the sixteen.
        if (m_pending == 0 && i >= 1 && i + 18 <= n && m_count + 16 <= kBlockSymbols) {
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i - 1));
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
            const __m128i later = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 2));
            const __m128i starts = _mm_and_si128(
                _mm_and_si128(_mm_cmpeq_epi8(here, before), _mm_cmpeq_epi8(after, here)),
                _mm_cmpeq_epi8(later, after));
            if (_mm_movemask_epi8(starts) == 0) {
                const __m128i zero = _mm_setzero_si128();
                std::uint16_t* to = m_symbols.get() + m_count;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(here, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8),
                                 _mm_unpackhi_epi8(here, zero));
                const unsigned char* p = data + i;
                for (unsigned k = 0; k < 16; k += 4) {
                    ++m_freq[0][p[k]];
                    ++m_freq[1][p[k + 1]];
                    ++m_freq[2][p[k + 2]];
                    ++m_freq[3][p[k + 3]];
                }
                m_count += 16;
                m_prev = p[15];
                i += 16;
                if (m_count == kBlockSymbols)
                    EndBlock(false);
                continue;
            }
        }
#endif
        const unsigned b = data[i++];
        if (b == m_prev) {
            if (++m_pending == kMaxRun) {
                Run(kMaxRun);
                m_pending = 0;
            }
            continue;
        }
        if (m_pending)
            EndPending();
        Literal(b);
        m_prev = b;
    }
}

void PvRunLengthDeflate::Finish() {
    if (m_started)
        EndPending();
    EndBlock(true);
    Reserve(8 + 4);
    BitSink sink{m_out.get() + m_outSize, m_bits, m_bitCount};
    sink.AlignToByte();
    m_outSize = std::size_t(sink.out - m_out.get());
    m_bits = 0;
    m_bitCount = 0;
    unsigned char* at = m_out.get() + m_outSize;
    at[0] = static_cast<unsigned char>(m_adler >> 24);
    at[1] = static_cast<unsigned char>(m_adler >> 16);
    at[2] = static_cast<unsigned char>(m_adler >> 8);
    at[3] = static_cast<unsigned char>(m_adler);
    m_outSize += 4;
}

void PvRunLengthDeflate::EndBlock(bool last) {
    // The block's counts, and what a run at its start repeats for the next one.
    std::uint32_t freq[kLitCodes];
    for (unsigned s = 0; s < kLitCodes; ++s)
        freq[s] = m_freq[0][s] + m_freq[1][s] + m_freq[2][s] + m_freq[3][s];
    std::memset(m_freq, 0, sizeof m_freq);
    freq[kEndOfBlock] = 1;
    const unsigned blockPrev = m_blockPrev;
    for (unsigned k = m_count; k-- > 0;)
        if (m_symbols[k] < 256) {
            m_blockPrev = m_symbols[k];
            break;
        }

    // Our own codes: the literal and length code, a distance code of two one-bit codes (only
    // distance 1 is used), the code lengths run-length coded.
    std::uint8_t litLengths[kLitCodes];
    BuildLengths(freq, kLitCodes, kMaxBits, litLengths);
    unsigned hlit = kLitCodes;
    while (hlit > 257 && litLengths[hlit - 1] == 0)
        --hlit;
    constexpr unsigned hdist = 2;
    std::uint8_t all[kLitCodes + hdist];
    std::memcpy(all, litLengths, hlit);
    all[hlit] = all[hlit + 1] = 1;
    struct Item {
        std::uint8_t symbol, extra;
    };
    Item items[kLitCodes + hdist];
    unsigned itemCount = 0;
    std::uint32_t clFreq[19] = {};
    for (unsigned i = 0, total = hlit + hdist; i < total;) {
        const unsigned cur = all[i];
        unsigned run = 1;
        while (i + run < total && all[i + run] == cur)
            ++run;
        i += run;
        if (cur == 0) {
            while (run >= 11) {
                const unsigned r = std::min(run, 138u);
                items[itemCount++] = {18, std::uint8_t(r - 11)};
                run -= r;
            }
            if (run >= 3) {
                items[itemCount++] = {17, std::uint8_t(run - 3)};
                run = 0;
            }
        } else {
            items[itemCount++] = {std::uint8_t(cur), 0};
            --run;
            while (run >= 3) {
                const unsigned r = std::min(run, 6u);
                items[itemCount++] = {16, std::uint8_t(r - 3)};
                run -= r;
            }
        }
        for (; run > 0; --run)
            items[itemCount++] = {std::uint8_t(cur), 0};
    }
    for (unsigned k = 0; k < itemCount; ++k)
        ++clFreq[items[k].symbol];
    std::uint8_t clLengths[19];
    BuildLengths(clFreq, 19, kMaxCodeLengthBits, clLengths);
    unsigned hclen = 19;
    while (hclen > 4 && clLengths[kCodeLengthOrder[hclen - 1]] == 0)
        --hclen;

    // The size of the block each way, in bits.
    const std::uint64_t extraBits = m_runExtraBits;
    std::uint64_t runs = 0, rawBytes = m_runBytes;
    for (unsigned s = 257; s < kLitCodes; ++s)
        runs += freq[s];
    for (unsigned s = 0; s < 256; ++s)
        rawBytes += freq[s];
    m_runExtraBits = m_runBytes = 0;
    std::uint64_t dynamicBits = 3 + 5 + 5 + 4 + 3 * std::uint64_t(hclen);
    for (unsigned k = 0; k < itemCount; ++k) {
        const unsigned sym = items[k].symbol;
        dynamicBits += clLengths[sym] + (sym == 16 ? 2 : sym == 17 ? 3 : sym == 18 ? 7 : 0);
    }
    std::uint64_t fixedBits = 3;
    for (unsigned s = 0; s < kLitCodes; ++s) {
        dynamicBits += std::uint64_t(freq[s]) * litLengths[s];
        fixedBits += std::uint64_t(freq[s]) * (s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8);
    }
    dynamicBits += extraBits + runs * 1;
    fixedBits += extraBits + runs * 5;
    // zlib's choice, in whole bytes: fixed codes when no larger than ours, stored bytes when
    // smaller still.
    std::uint64_t bestBytes = (dynamicBits + 7) / 8;
    const std::uint64_t fixedBytes = (fixedBits + 7) / 8;
    const bool fixed = fixedBytes <= bestBytes;
    bestBytes = std::min(bestBytes, fixedBytes);
    const bool stored = rawBytes + 4 <= bestBytes;

    Reserve(std::size_t(std::max(bestBytes, rawBytes + rawBytes / 65535 * 5 + 5)) + 64);
    BitSink sink{m_out.get() + m_outSize, m_bits, m_bitCount};
    const unsigned final = last ? 1 : 0;
    if (stored) {
        // The bytes again, from the symbols; pieces of at most 65535 bytes.
        std::vector<unsigned char> raw;
        raw.reserve(rawBytes);
        unsigned prev = blockPrev;
        for (unsigned k = 0; k < m_count; ++k) {
            const unsigned s = m_symbols[k];
            if (s < 256) {
                raw.push_back(static_cast<unsigned char>(s));
                prev = s;
            } else {
                raw.insert(raw.end(), s - 256u, static_cast<unsigned char>(prev));
            }
        }
        std::size_t at = 0;
        do {
            const std::size_t piece = std::min<std::size_t>(raw.size() - at, 65535);
            const bool lastPiece = at + piece == raw.size();
            sink.Put(lastPiece ? final : 0, 3);
            sink.AlignToByte();
            PutLE16(sink.out, unsigned(piece));
            PutLE16(sink.out + 2, unsigned(piece) ^ 0xFFFFu);
            if (piece)
                std::memcpy(sink.out + 4, raw.data() + at, piece);
            sink.out += 4 + piece;
            at += piece;
        } while (at < raw.size());
    } else {
        std::uint8_t fixedLengths[288];
        const std::uint8_t* lengths = litLengths;
        if (fixed) {
            for (unsigned s = 0; s < 288; ++s)
                fixedLengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
            lengths = fixedLengths;
        }
        // The fixed code counts two length codes that never occur, which shifts the codes
        // of nine bits.
        std::uint16_t codes[288];
        BuildCodes(lengths, fixed ? 288 : kLitCodes, codes);
        // The distance code: distance 1 is code 0, one bit (0) in ours, five in the fixed one.
        const unsigned distanceBits = fixed ? 5 : 1;
        if (fixed) {
            sink.Put(final | (1u << 1), 3);
        } else {
            sink.Put(final | (2u << 1), 3);
            sink.Put(hlit - 257, 5);
            sink.Put(hdist - 1, 5);
            sink.Put(hclen - 4, 4);
            for (unsigned k = 0; k < hclen; ++k)
                sink.Put(clLengths[kCodeLengthOrder[k]], 3);
            std::uint16_t clCodes[19];
            BuildCodes(clLengths, 19, clCodes);
            for (unsigned k = 0; k < itemCount; ++k) {
                const unsigned sym = items[k].symbol;
                sink.Put(clCodes[sym], clLengths[sym]);
                if (sym >= 16)
                    sink.Put(items[k].extra, sym == 16 ? 2 : sym == 17 ? 3 : 7);
            }
        }
        // Literal codes with their lengths in one table, for one addition each.
        std::uint32_t literal[256];
        for (unsigned s = 0; s < 256; ++s)
            literal[s] = std::uint32_t(codes[s]) | std::uint32_t(lengths[s]) << 16;
        const std::uint16_t* symbols = m_symbols.get();
        for (unsigned k = 0; k < m_count;) {
            // Three literals in one addition where they come together (at most 45 bits).
            if (k + 3 <= m_count) {
                const unsigned s0 = symbols[k], s1 = symbols[k + 1], s2 = symbols[k + 2];
                if ((s0 | s1 | s2) < 256) {
                    const std::uint32_t l0 = literal[s0], l1 = literal[s1], l2 = literal[s2];
                    const unsigned n0 = l0 >> 16, n1 = l1 >> 16;
                    sink.Put(std::uint64_t(l0 & 0xFFFFu) | std::uint64_t(l1 & 0xFFFFu) << n0 |
                                 std::uint64_t(l2 & 0xFFFFu) << (n0 + n1),
                             n0 + n1 + (l2 >> 16));
                    k += 3;
                    continue;
                }
            }
            const unsigned s = symbols[k++];
            if (s < 256) {
                sink.Put(literal[s] & 0xFFFFu, literal[s] >> 16);
                continue;
            }
            const LengthCode& lc = kLengthCodes[s - 256];
            // Code, extra bits and the distance code (all zero bits) in one addition.
            const std::uint64_t bits = std::uint64_t(codes[lc.symbol]) |
                                       std::uint64_t(lc.extra) << lengths[lc.symbol];
            sink.Put(bits, lengths[lc.symbol] + lc.extraBits + distanceBits);
        }
        sink.Put(codes[kEndOfBlock], lengths[kEndOfBlock]);
    }
    m_outSize = std::size_t(sink.out - m_out.get());
    m_bits = sink.acc;
    m_bitCount = sink.count;
    m_count = 0;
}

std::vector<unsigned char> PvRunLengthDeflate::Compress(const unsigned char* data, std::size_t n) {
    PvRunLengthDeflate coder;
    coder.Add(data, n);
    coder.Finish();
    return std::vector<unsigned char>(coder.Output(), coder.Output() + coder.OutputSize());
}

} // namespace pixvat
