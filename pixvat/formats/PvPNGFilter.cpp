// Row filters: the plain code is the reference; the vector code does the bytes from the
// second pixel on 16 at a time and leaves the first pixel and the tail to the plain code, so
// both add up the same costs and write the same bytes.
#include "pixvat/formats/PvPNGFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pixvat {

namespace {

// The size of a filtered byte as libpng's adaptive filtering counts it: its distance from 0
// taken as a signed byte.
inline unsigned FilterCost(unsigned v) {
    v &= 255;
    return v < 128 ? v : 256 - v;
}

inline unsigned Paeth(unsigned a, unsigned b, unsigned c) {
    const int p = int(a) + int(b) - int(c);
    const int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Costs of the five filters over bytes [from, to), from >= bpp.
void AddCostsPlain(const std::uint8_t* row, const std::uint8_t* prev, std::size_t from,
                   std::size_t to, unsigned bpp, std::uint64_t (&sums)[5]) {
    for (std::size_t i = from; i < to; ++i) {
        const unsigned x = row[i], a = row[i - bpp], b = prev[i], c = prev[i - bpp];
        sums[0] += FilterCost(x);
        sums[1] += FilterCost(x - a);
        sums[2] += FilterCost(x - b);
        sums[3] += FilterCost(x - ((a + b) >> 1));
        sums[4] += FilterCost(x - Paeth(a, b, c));
    }
}

// Filters bytes [from, to) with filter f, from >= bpp.
void ApplyPlain(int f, const std::uint8_t* row, const std::uint8_t* prev, std::size_t from,
                std::size_t to, unsigned bpp, std::uint8_t* out) {
    switch (f) {
    case 0:
        std::memcpy(out + from, row + from, to - from);
        break;
    case 1:
        for (std::size_t i = from; i < to; ++i)
            out[i] = std::uint8_t(row[i] - row[i - bpp]);
        break;
    case 2:
        for (std::size_t i = from; i < to; ++i)
            out[i] = std::uint8_t(row[i] - prev[i]);
        break;
    case 3:
        for (std::size_t i = from; i < to; ++i)
            out[i] = std::uint8_t(row[i] - ((unsigned(row[i - bpp]) + prev[i]) >> 1));
        break;
    default:
        for (std::size_t i = from; i < to; ++i)
            out[i] = std::uint8_t(row[i] - Paeth(row[i - bpp], prev[i], prev[i - bpp]));
        break;
    }
}

#if defined(__SSE2__)
// Sixteen neighbourhoods at once: x the bytes, a those to the left, b those above, c those
// above and to the left.
struct Quad {
    __m128i x, a, b, c;
};

inline Quad LoadQuad(const std::uint8_t* row, const std::uint8_t* prev, std::size_t i,
                     unsigned bpp) {
    const auto at = [](const std::uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    return {at(row + i), at(row + i - bpp), at(prev + i), at(prev + i - bpp)};
}

// (a + b) >> 1 per byte: the rounded-up average less the lost low bit.
inline __m128i FloorAverage(__m128i a, __m128i b) {
    const __m128i one = _mm_set1_epi8(1);
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
}

inline __m128i Abs16(__m128i v) {
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// The Paeth predictor of eight neighbourhoods widened to 16 bits.
inline __m128i Paeth8(__m128i a, __m128i b, __m128i c) {
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = Abs16(bc), pb = Abs16(ac), pc = Abs16(_mm_add_epi16(bc, ac));
    // a where pa <= pb and pa <= pc; else b where pb <= pc; else c.
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i notB = _mm_cmpgt_epi16(pb, pc);
    const __m128i bOrC = _mm_or_si128(_mm_and_si128(notB, c), _mm_andnot_si128(notB, b));
    return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
}

inline __m128i PaethPredictor(const Quad& q) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = Paeth8(_mm_unpacklo_epi8(q.a, zero), _mm_unpacklo_epi8(q.b, zero),
                              _mm_unpacklo_epi8(q.c, zero));
    const __m128i hi = Paeth8(_mm_unpackhi_epi8(q.a, zero), _mm_unpackhi_epi8(q.b, zero),
                              _mm_unpackhi_epi8(q.c, zero));
    return _mm_packus_epi16(lo, hi);
}

inline __m128i Residue(int f, const Quad& q) {
    switch (f) {
    case 0:
        return q.x;
    case 1:
        return _mm_sub_epi8(q.x, q.a);
    case 2:
        return _mm_sub_epi8(q.x, q.b);
    case 3:
        return _mm_sub_epi8(q.x, FloorAverage(q.a, q.b));
    default:
        return _mm_sub_epi8(q.x, PaethPredictor(q));
    }
}

// Sums of the costs of 16 residues, in the two 64-bit halves.
inline __m128i Costs(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero);
}

inline std::uint64_t Total(__m128i v) {
    std::uint64_t halves[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), v);
    return halves[0] + halves[1];
}

// Costs over bytes [bpp, end) where end - bpp is a multiple of 16.
void AddCostsVector(const std::uint8_t* row, const std::uint8_t* prev, std::size_t end,
                    unsigned bpp, std::uint64_t (&sums)[5]) {
    __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0, s4 = s0;
    for (std::size_t i = bpp; i < end; i += 16) {
        const Quad q = LoadQuad(row, prev, i, bpp);
        s0 = _mm_add_epi64(s0, Costs(q.x));
        s1 = _mm_add_epi64(s1, Costs(_mm_sub_epi8(q.x, q.a)));
        s2 = _mm_add_epi64(s2, Costs(_mm_sub_epi8(q.x, q.b)));
        s3 = _mm_add_epi64(s3, Costs(_mm_sub_epi8(q.x, FloorAverage(q.a, q.b))));
        s4 = _mm_add_epi64(s4, Costs(_mm_sub_epi8(q.x, PaethPredictor(q))));
    }
    sums[0] += Total(s0);
    sums[1] += Total(s1);
    sums[2] += Total(s2);
    sums[3] += Total(s3);
    sums[4] += Total(s4);
}

template <int F>
void ApplyVectorWith(const std::uint8_t* row, const std::uint8_t* prev, std::size_t end,
                     unsigned bpp, std::uint8_t* out) {
    for (std::size_t i = bpp; i < end; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         Residue(F, LoadQuad(row, prev, i, bpp)));
}

void ApplyVector(int f, const std::uint8_t* row, const std::uint8_t* prev, std::size_t end,
                 unsigned bpp, std::uint8_t* out) {
    switch (f) {
    case 1:
        return ApplyVectorWith<1>(row, prev, end, bpp, out);
    case 2:
        return ApplyVectorWith<2>(row, prev, end, bpp, out);
    case 3:
        return ApplyVectorWith<3>(row, prev, end, bpp, out);
    default:
        return ApplyVectorWith<4>(row, prev, end, bpp, out);
    }
}
#endif

// The end of the bytes the vector code takes: whole groups of 16 from the second pixel on.
std::size_t VectorEnd(std::size_t n, unsigned bpp, PvPNGFilterPath path) {
#if defined(__SSE2__)
    if (path == PvPNGFilterPath::Vector && n > bpp)
        return bpp + (n - bpp) / 16 * 16;
#else
    (void)path;
#endif
    return std::min<std::size_t>(bpp, n);
}

} // namespace

PvPNGFilterPath PvPNGFastestFilterPath() {
#if defined(__SSE2__)
    return PvPNGFilterPath::Vector;
#else
    return PvPNGFilterPath::Plain;
#endif
}

int PvPNGChooseFilter(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
                      unsigned bpp, PvPNGFilterPath path) {
    std::uint64_t sums[5] = {0, 0, 0, 0, 0};
    // The first pixel has nothing to its left.
    for (std::size_t i = 0; i < bpp && i < n; ++i) {
        sums[0] += FilterCost(row[i]);
        sums[1] += FilterCost(row[i]);
        sums[2] += FilterCost(row[i] - prev[i]);
        sums[3] += FilterCost(row[i] - (prev[i] >> 1));
        sums[4] += FilterCost(row[i] - prev[i]);
    }
    const std::size_t end = VectorEnd(n, bpp, path);
#if defined(__SSE2__)
    if (end > bpp)
        AddCostsVector(row, prev, end, bpp, sums);
#endif
    if (end < n)
        AddCostsPlain(row, prev, std::max<std::size_t>(end, bpp), n, bpp, sums);
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (sums[f] < sums[best])
            best = f;
    return best;
}

void PvPNGApplyFilter(int f, const std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
                      unsigned bpp, std::uint8_t* out, PvPNGFilterPath path) {
    if (f == 0) {
        std::memcpy(out, row, n);
        return;
    }
    // The first pixel: sub keeps it, up and Paeth take the byte above, average half of it.
    for (std::size_t i = 0; i < bpp && i < n; ++i)
        out[i] = std::uint8_t(f == 1   ? row[i]
                              : f == 3 ? row[i] - (prev[i] >> 1)
                                       : row[i] - prev[i]);
    const std::size_t end = VectorEnd(n, bpp, path);
#if defined(__SSE2__)
    if (end > bpp)
        ApplyVector(f, row, prev, end, bpp, out);
#endif
    if (end < n)
        ApplyPlain(f, row, prev, std::max<std::size_t>(end, bpp), n, bpp, out);
}

} // namespace pixvat
