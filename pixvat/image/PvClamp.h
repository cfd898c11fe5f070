// The one place where floating values become integers: truncation toward zero that keeps
// the low bits (TruncTo), truncation that saturates at a type's limits (ClampTo), and the
// saturating store of the image arithmetic (PvSaturate).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace pixvat {

/// Truncates toward zero into 64 bits. NaN gives 0; values beyond the 64-bit range
/// saturate (a plain cast would be undefined there).
inline std::int64_t TruncToInt64(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

/// Converts to T as a C cast of an in-range value would: toward zero, keeping the low bits
/// of the truncated value for integer T (300.7 -> 44 for unsigned char, -1.5 -> 255).
/// Floating T keep the value (rounded to the nearest float for float).
template <class T>
T TruncTo(double v) {
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(v);
    else
        return static_cast<T>(TruncToInt64(v)); // modular narrowing is defined since C++20
}

/// Converts to T toward zero, saturating at T's limits; NaN gives 0. Floating T keep the value.
template <class T>
T ClampTo(double v) {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(v);
    } else {
        if (std::isnan(v))
            return 0;
        constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
        constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
        if (v <= lo)
            return std::numeric_limits<T>::min();
        if (v >= hi)
            return std::numeric_limits<T>::max();
        return static_cast<T>(v);
    }
}

/// Saturation limits of the image arithmetic for one channel type: unsigned char 0 .. 255,
/// short -32768 .. 32767, unsigned short 0 .. 65535, int, float and double
/// -2147483648 .. 2147483647 (floating channels are held to the int range).
template <class C>
struct PvChannelLimits {
    static constexpr double Min = std::is_same_v<C, unsigned char>    ? 0.0
                                  : std::is_same_v<C, short>          ? -32768.0
                                  : std::is_same_v<C, unsigned short> ? 0.0
                                                                      : -2147483648.0;
    static constexpr double Max = std::is_same_v<C, unsigned char>    ? 255.0
                                  : std::is_same_v<C, short>          ? 32767.0
                                  : std::is_same_v<C, unsigned short> ? 65535.0
                                                                      : 2147483647.0;
};

/// The saturating store of the arithmetic, noise and element loops. Integer channels: the
/// value is rounded to single precision first, then the upper limit, then the lower limit
/// is tested, and what lies between is truncated toward zero; NaN stores 0. So an int result
/// of 2^24 + 1 keeps 24 bits, and one just below 2^31 stores the upper limit. Floating
/// channels: the value is held to the limits (NaN passes unchanged) and stored at the
/// channel's precision, so a float holds the upper limit as 2147483648.
template <class C>
C PvSaturate(double v) {
    constexpr double lo = PvChannelLimits<C>::Min, hi = PvChannelLimits<C>::Max;
    if constexpr (std::is_floating_point_v<C>) {
        return static_cast<C>(v > hi ? hi : v < lo ? lo : v);
    } else {
        const float f = static_cast<float>(v);
        if (f > hi)
            return static_cast<C>(hi);
        if (f < lo)
            return static_cast<C>(lo);
        if (f != f)
            return 0;
        return static_cast<C>(f);
    }
}

} // namespace pixvat
