// The one place where floating values become integers: truncation toward zero that keeps
// the low bits (TruncTo) and truncation that saturates at a type's limits (ClampTo).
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

} // namespace pixvat
