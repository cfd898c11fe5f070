// The colour pixel: three components R, G, B of one element type, with the intensity rule,
// channel access, conversions and component-wise comparisons.
#pragma once

#include "pixvat/image/PvClamp.h"

#include <type_traits>
#include <utility>

namespace pixvat {

/// A colour voxel of three components, laid out R, G, B with nothing else.
template <class T>
struct PvRGB {
    using ChannelType = T;
    /// Type of Intensity(): the channel type for integer channels, double for float.
    using IntensityType = std::conditional_t<std::is_floating_point_v<T>, double, T>;

    T R{}, G{}, B{};

    constexpr PvRGB() = default;
    /// All three components = v, converted toward zero without clamping (low bits kept).
    explicit PvRGB(float v) : R(TruncTo<T>(v)), G(R), B(R) {}
    /// Each component converted as by the one-value constructor.
    PvRGB(float r, float g, float b) : R(TruncTo<T>(r)), G(TruncTo<T>(g)), B(TruncTo<T>(b)) {}
    /// Component-wise conversion from another component type (no clamping).
    template <class U>
    requires(!std::is_same_v<U, T>) explicit PvRGB(const PvRGB<U>& o)
        : R(Convert(o.R)), G(Convert(o.G)), B(Convert(o.B)) {}

    /// Gray value (77 R + 151 G + 28 B) / 256: integer division toward zero for integer
    /// channels, times 0.00390625 without rounding for float channels.
    IntensityType Intensity() const {
        if constexpr (std::is_floating_point_v<T>) {
            return (77.0 * R + 151.0 * G + 28.0 * B) * 0.00390625;
        } else {
            const int sum = 77 * int(R) + 151 * int(G) + 28 * int(B);
            return static_cast<T>(sum / 256);
        }
    }

    /// Fills out from a float colour by the saturating store of the arithmetic, channel by
    /// channel (PvSaturate: limits of T, integer channels truncated toward zero); returns out.
    static PvRGB& ClampFrom(PvRGB& out, const PvRGB<float>& in) {
        out.R = PvSaturate<T>(in.R);
        out.G = PvSaturate<T>(in.G);
        out.B = PvSaturate<T>(in.B);
        return out;
    }

    /// Component-wise sum and difference in single precision (float colours only); the other
    /// colour's channels are converted to float first.
    template <class U>
    PvRGB& operator+=(const PvRGB<U>& v) requires std::is_same_v<T, float> {
        R += float(v.R);
        G += float(v.G);
        B += float(v.B);
        return *this;
    }
    PvRGB& operator-=(const PvRGB<float>& v) requires std::is_same_v<T, float> {
        R -= v.R;
        G -= v.G;
        B -= v.B;
        return *this;
    }

    /// Component by number: 2 is G, 3 is B, anything else R.
    T& Channel(int c) { return c == 2 ? G : c == 3 ? B : R; }
    const T& Channel(int c) const { return c == 2 ? G : c == 3 ? B : R; }

private:
    template <class U>
    static T Convert(U v) {
        if constexpr (std::is_floating_point_v<U>)
            return TruncTo<T>(v);
        else
            return static_cast<T>(v);
    }
};

/// Component-wise sum, difference and scaling of float colours.
inline PvRGB<float> operator+(const PvRGB<float>& a, const PvRGB<float>& b) {
    PvRGB<float> r;
    r.R = a.R + b.R;
    r.G = a.G + b.G;
    r.B = a.B + b.B;
    return r;
}
inline PvRGB<float> operator-(const PvRGB<float>& a, const PvRGB<float>& b) {
    PvRGB<float> r;
    r.R = a.R - b.R;
    r.G = a.G - b.G;
    r.B = a.B - b.B;
    return r;
}
inline PvRGB<float> operator*(const PvRGB<float>& a, float f) {
    PvRGB<float> r;
    r.R = a.R * f;
    r.G = a.G * f;
    r.B = a.B * f;
    return r;
}
/// A float colour plus an integer colour, the latter's channels converted to float.
template <class U>
requires(!std::is_same_v<U, float>) PvRGB<float>
operator+(const PvRGB<float>& a, const PvRGB<U>& b) {
    PvRGB<float> r = a;
    r += b;
    return r;
}
/// Each component times the reciprocal of n, taken in single precision.
inline PvRGB<float> operator/(const PvRGB<float>& a, float n) {
    return a * (1.0f / n);
}

namespace detail {
// Exact mixed comparisons: integers compare as integers, anything with a float as doubles.
template <class A, class B>
bool Less(A a, B b) {
    if constexpr (std::is_floating_point_v<A> || std::is_floating_point_v<B>)
        return static_cast<double>(a) < static_cast<double>(b);
    else
        return std::cmp_less(a, b);
}
template <class A, class B>
bool Equal(A a, B b) {
    if constexpr (std::is_floating_point_v<A> || std::is_floating_point_v<B>)
        return static_cast<double>(a) == static_cast<double>(b);
    else
        return std::cmp_equal(a, b);
}
} // namespace detail

/// True only when every component of a is less than the same component of b.
template <class T, class U>
bool operator<(const PvRGB<T>& a, const PvRGB<U>& b) {
    return detail::Less(a.R, b.R) && detail::Less(a.G, b.G) && detail::Less(a.B, b.B);
}
/// True only when every component of a is greater than the same component of b.
template <class T, class U>
bool operator>(const PvRGB<T>& a, const PvRGB<U>& b) {
    return detail::Less(b.R, a.R) && detail::Less(b.G, a.G) && detail::Less(b.B, a.B);
}
/// True when all three components are equal.
template <class T, class U>
bool operator==(const PvRGB<T>& a, const PvRGB<U>& b) {
    return detail::Equal(a.R, b.R) && detail::Equal(a.G, b.G) && detail::Equal(a.B, b.B);
}

static_assert(sizeof(PvRGB<unsigned char>) == 3 && sizeof(PvRGB<short>) == 6 &&
              sizeof(PvRGB<unsigned short>) == 6 && sizeof(PvRGB<float>) == 12);

} // namespace pixvat
