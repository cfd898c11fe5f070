// The short loops under the measuring, conversion and value operations at machine speed:
// the extremes of integer values in vectors, and lookups in a table of every value's result.
#pragma once

#include "pixvat/image/PvPixelCode.h"
#include "pixvat/ops/PvVectorUnits.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace pixvat::detail {

/// True for the channel types whose every value fits a table: 8-bit and 16-bit integers.
template <class C>
inline constexpr bool kNarrowChannel = std::is_integral_v<C> && sizeof(C) <= 2;

/// The table index of a narrow channel value: its bits read as unsigned.
template <class C>
[[gnu::always_inline]] inline std::size_t TableIndex(C c) {
    return static_cast<std::make_unsigned_t<C>>(c);
}

/// The channel value of a table index, the inverse of TableIndex.
template <class C>
C TableValue(std::size_t i) {
    return static_cast<C>(static_cast<std::make_unsigned_t<C>>(i));
}

template <class T>
[[gnu::always_inline]] inline void ExtremaBody(const T* p, std::size_t n, T& lo, T& hi) {
    T a = lo, b = hi;
    for (std::size_t i = 0; i < n; ++i) {
        a = std::min(a, p[i]);
        b = std::max(b, p[i]);
    }
    lo = a;
    hi = b;
}

// Compiled with the baseline vectors, and on x86-64 once more for AVX2; integer minima and
// maxima are the same whichever lanes find them.
template <class T>
void ExtremaBase(const T* p, std::size_t n, T& lo, T& hi) {
    ExtremaBody(p, n, lo, hi);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <class T>
[[gnu::target("avx2")]] void ExtremaAvx2(const T* p, std::size_t n, T& lo, T& hi) {
    ExtremaBody(p, n, lo, hi);
}
#endif

/// Lowers lo to the smallest and raises hi to the largest of n integer values.
template <class T>
void Extrema(const T* p, std::size_t n, T& lo, T& hi) {
    static_assert(std::is_integral_v<T>);
#if defined(__x86_64__) && defined(__GNUC__)
    if (UseAvx2())
        return ExtremaAvx2(p, n, lo, hi);
#endif
    ExtremaBase(p, n, lo, hi);
}

/// out[i] = table[in[i]] for n narrow values; out may be in itself.
template <class S, class D>
void LookUpRun(const S* in, D* out, std::size_t n, const D* table) {
    // Four lookups before four stores: as far as the compiler knows the table may alias the
    // output, so interleaved each lookup would wait for the store before it.
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const D a = table[TableIndex(in[i])], b = table[TableIndex(in[i + 1])];
        const D c = table[TableIndex(in[i + 2])], d = table[TableIndex(in[i + 3])];
        out[i] = a;
        out[i + 1] = b;
        out[i + 2] = c;
        out[i + 3] = d;
    }
    for (; i < n; ++i)
        out[i] = table[TableIndex(in[i])];
}

#if defined(__x86_64__) && defined(__GNUC__)
// 64 bytes at a time: the table's four quarters sit in four registers; two two-register
// permutes look up each byte's low seven bits in the lower and the upper half, and its top
// bit picks between them. The tail goes through masked loads and stores.
#define PV_VBMI_TARGET gnu::target("avx512f,avx512bw,avx512vbmi")
[[PV_VBMI_TARGET, gnu::always_inline]] inline __m512i LookUp64(__m512i x, const __m512i* q) {
    const __m512i low = _mm512_permutex2var_epi8(q[0], x, q[1]);
    const __m512i high = _mm512_permutex2var_epi8(q[2], x, q[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
}

[[PV_VBMI_TARGET]] inline void LookUpBytesVbmi(unsigned char* p, std::size_t n,
                                               const unsigned char* table) {
    __m512i q[4];
    for (int k = 0; k < 4; ++k)
        q[k] = _mm512_loadu_si512(table + 64 * k);
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64)
        _mm512_storeu_si512(p + i, LookUp64(_mm512_loadu_si512(p + i), q));
    if (i < n) {
        const __mmask64 rest = (~__mmask64(0)) >> (64 - (n - i));
        _mm512_mask_storeu_epi8(p + i, rest, LookUp64(_mm512_maskz_loadu_epi8(rest, p + i), q));
    }
}
#undef PV_VBMI_TARGET

// 32 bytes at a time in AVX2, whose byte shuffle looks up 16 entries: the table in sixteen
// slices, each byte looked up in every slice. Taking 16 k off a byte and adding 0x70 with
// unsigned saturation leaves its low four bits in range of slice k and sets the top bit
// elsewhere, which makes the shuffle give 0 there; the sixteen results are or-ed.
[[gnu::target("avx2")]] inline void LookUpBytesAvx2(unsigned char* p, std::size_t n,
                                                    const unsigned char* table) {
    __m256i slice[16];
    for (int k = 0; k < 16; ++k)
        slice[k] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
    const __m256i sixteen = _mm256_set1_epi8(16), bias = _mm256_set1_epi8(0x70);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i r = _mm256_setzero_si256();
        for (int k = 0; k < 16; ++k) {
            r = _mm256_or_si256(r, _mm256_shuffle_epi8(slice[k], _mm256_adds_epu8(x, bias)));
            x = _mm256_sub_epi8(x, sixteen);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), r);
    }
    for (; i < n; ++i)
        p[i] = table[p[i]];
}
#endif

/// Replaces each of n narrow values in place by its entry in table (one per possible value).
template <class C>
void LookUpInPlace(C* p, std::size_t n, const C* table) {
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (sizeof(C) == 1) {
        auto* bytes = reinterpret_cast<unsigned char*>(p);
        const auto* entries = reinterpret_cast<const unsigned char*>(table);
        if (UseAvx512Vbmi())
            return LookUpBytesVbmi(bytes, n, entries);
        if (UseAvx2())
            return LookUpBytesAvx2(bytes, n, entries);
    }
#endif
    LookUpRun(p, p, n, table);
}

/// Writes n voxels of bytes bytes each from the table rows of n narrow values: out voxel i is
/// the row of in[i].
template <class C>
void LookUpVoxels(const C* in, unsigned char* out, std::size_t n, const unsigned char* table,
                  std::size_t bytes) {
    const auto copyRows = [&](auto size) {
        constexpr std::size_t k = decltype(size)::value;
        for (std::size_t i = 0; i < n; ++i)
            std::memcpy(out + i * k, table + TableIndex(in[i]) * k, k);
    };
    switch (bytes) {
    case 1:
        return LookUpRun(in, out, n, table);
    case 2:
        return copyRows(std::integral_constant<std::size_t, 2>());
    case 4:
        return copyRows(std::integral_constant<std::size_t, 4>());
    case 6:
        return copyRows(std::integral_constant<std::size_t, 6>());
    case 8:
        return copyRows(std::integral_constant<std::size_t, 8>());
    default:
        for (std::size_t i = 0; i < n; ++i)
            std::memcpy(out + i * bytes, table + TableIndex(in[i]) * bytes, bytes);
    }
}

} // namespace pixvat::detail
