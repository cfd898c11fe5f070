// Which vector units the operations' fast loops may use. The widest the processor has is
// the default; tests lower the limit to prove every path gives the same voxels.
#pragma once

namespace pixvat::detail {

enum class VectorUnits {
    None,     // the plain loops only
    Baseline, // the vector loops for the processor the program is built for (SSE2 on x86-64)
    Avx2,     // and AVX2 where the processor has it
    Widest,   // and AVX-512 too, for the loops that have it
};

/// The limit the fast loops obey; set by tests only.
inline VectorUnits& VectorUnitLimit() {
    static VectorUnits limit = VectorUnits::Widest;
    return limit;
}

/// True when the processor has AVX2 and the limit allows it.
inline bool UseAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && VectorUnitLimit() >= VectorUnits::Avx2;
#else
    return false;
#endif
}

/// True when the processor has AVX-512 (F) and the limit allows it.
inline bool UseAvx512() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    return avx512 && VectorUnitLimit() == VectorUnits::Widest;
#else
    return false;
#endif
}

/// True when the processor has AVX-512 with byte and word lanes (BW) and the limit allows it.
inline bool UseAvx512Bw() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool bw = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return bw && VectorUnitLimit() == VectorUnits::Widest;
#else
    return false;
#endif
}

/// True when the processor has AVX-512 with byte permutes (VBMI) and the limit allows it.
inline bool UseAvx512Vbmi() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool vbmi = __builtin_cpu_supports("avx512f") &&
                             __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vbmi");
    return vbmi && VectorUnitLimit() == VectorUnits::Widest;
#else
    return false;
#endif
}

/// True when the vector loops may run at all.
inline bool UseVectorLoops() {
    return VectorUnitLimit() != VectorUnits::None;
}

} // namespace pixvat::detail
