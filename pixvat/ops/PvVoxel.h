// Small per-voxel helpers of the arithmetic, combination and geometry families: channel-wise
// maps, the zero test, paired walks of two ROIs and the size checks of two-image operations.
#pragma once

#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/image/PvPixelCode.h"
#include "pixvat/ops/PvWalk.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace pixvat::detail {

/// The voxel with f(channel as double) stored by the saturating store in every channel.
template <class T, class F>
T SaturateChannels(const T& v, F&& f) {
    using C = typename PvPixelTraits<T>::Channel;
    if constexpr (PvPixelTraits<T>::isColour) {
        T out;
        out.R = PvSaturate<C>(f(double(v.R)));
        out.G = PvSaturate<C>(f(double(v.G)));
        out.B = PvSaturate<C>(f(double(v.B)));
        return out;
    } else {
        return PvSaturate<C>(f(double(v)));
    }
}

/// The pair with f(a channel, b channel) stored by the saturating store, channel by channel.
template <class T, class F>
T SaturatePairs(const T& a, const T& b, F&& f) {
    using C = typename PvPixelTraits<T>::Channel;
    if constexpr (PvPixelTraits<T>::isColour) {
        T out;
        out.R = PvSaturate<C>(f(double(a.R), double(b.R)));
        out.G = PvSaturate<C>(f(double(a.G), double(b.G)));
        out.B = PvSaturate<C>(f(double(a.B), double(b.B)));
        return out;
    } else {
        return PvSaturate<C>(f(double(a), double(b)));
    }
}

/// A gray voxel is zero when it equals 0 (-0.0 included, NaN not); a colour voxel when all
/// three channels are.
template <class T>
bool IsZeroVoxel(const T& v) {
    if constexpr (PvPixelTraits<T>::isColour)
        return v.R == 0 && v.G == 0 && v.B == 0;
    else
        return v == 0;
}

/// The voxel as a float colour: channels converted, or a gray value in all three.
template <class T>
PvRGB<float> ToFloatColour(const T& v) {
    if constexpr (PvPixelTraits<T>::isColour) {
        if constexpr (std::is_same_v<T, PvRGB<float>>)
            return v;
        else
            return PvRGB<float>(v);
    } else {
        PvRGB<float> c;
        c.R = c.G = c.B = float(v);
        return c;
    }
}

/// Calls f(a voxel, b voxel) for every voxel pair of two ROIs in storage order; a of type T
/// writable, b of type S read only. Stops when either ROI ends. a may be b's image itself:
/// each voxel is read before it is written.
template <class T, class S, class F>
void PairLoop(PvImageBase& a, const PvImageBase& b, F&& f) {
    ForEachPairedSpan(a, b, [&](unsigned char* pa, unsigned char* pb, std::size_t n) {
        T* x = reinterpret_cast<T*>(pa);
        const S* y = reinterpret_cast<const S*>(pb);
        for (std::size_t i = 0; i < n; ++i)
            f(x[i], y[i]);
    });
}

/// A zeroed voxel buffer for an image to adopt (PvNewBuffer: large ones fresh and in huge
/// pages, so mapping them costs less than the work done in them).
inline unsigned char* NewZeroedBuffer(std::size_t bytes) {
    return PvNewBuffer(bytes, PvBufferStart::Zero);
}

/// Gives image the whole buffer of from (which is left empty), as the new whole image; the
/// image keeps its voxel size, background and display range.
inline void AdoptBuffer(PvImageBase& image, PvImageBase& from) {
    unsigned char* buffer = from.data;
    const unsigned w = from.width, h = from.height, d = from.depth;
    from.data = nullptr;
    image.Allocate(w, h, d, buffer);
}

/// True when both ROIs hold the same number of voxels; otherwise the fatal report "Size
/// unmatched (%d vx. %d)!" (this image's count first) under the context.
inline bool CountsMatchOrReport(const PvImageBase& self, const PvImageBase& other,
                                const char* context) {
    if (self.roiVoxels == other.roiVoxels)
        return true;
    PvError(context, "Size unmatched (%zu vx. %zu)!", self.roiVoxels, other.roiVoxels);
    return false;
}

/// True when both ROIs hold the same number of voxels; otherwise "Size unmatched!".
inline bool SameCountOrReport(const PvImageBase& self, const PvImageBase& other,
                              const char* context) {
    if (self.roiVoxels == other.roiVoxels)
        return true;
    PvError(context, "Size unmatched!");
    return false;
}

} // namespace pixvat::detail

namespace pixvat::detail {

/// Channel c (1 R, 2 G, 3 B) of a colour voxel as a double; a gray voxel's value for any c.
template <class T>
double ChannelValue(const T& v, int c) {
    if constexpr (PvPixelTraits<T>::isColour)
        return double(v.Channel(c));
    else
        return double(v);
}

/// Builds a voxel from make(c) for each channel c (1, 2, 3; gray: 1 only), each value
/// converted toward zero into an integer channel, kept in a floating one.
template <class T, class Make>
[[gnu::always_inline]] inline T FromChannels(Make&& make) {
    using C = typename PvPixelTraits<T>::Channel;
    if constexpr (PvPixelTraits<T>::isColour) {
        T out;
        out.R = TruncTo<C>(make(1));
        out.G = TruncTo<C>(make(2));
        out.B = TruncTo<C>(make(3));
        return out;
    } else {
        return TruncTo<C>(make(1));
    }
}

/// As FromChannels, for blends of a voxel's neighbours: such a value is finite and within the
/// channel's range, so integer channels take it by a plain truncating cast.
template <class T, class Make>
[[gnu::always_inline]] inline T FromBlend(Make&& make) {
    using C = typename PvPixelTraits<T>::Channel;
    if constexpr (std::is_integral_v<C>) {
        const auto cast = [](double v) { return static_cast<C>(static_cast<std::int64_t>(v)); };
        if constexpr (PvPixelTraits<T>::isColour) {
            T out;
            out.R = cast(make(1));
            out.G = cast(make(2));
            out.B = cast(make(3));
            return out;
        } else {
            return cast(make(1));
        }
    } else {
        return FromChannels<T>(make);
    }
}

/// The working precision of a blend: colour voxels blend in single precision, as
/// `PvRGB<float>` arithmetic does channel by channel; gray voxels in double.
template <class T>
using BlendReal = std::conditional_t<PvPixelTraits<T>::isColour, float, double>;

/// The bilinear blend of the voxels ix, ix1 of rows r0 and r1 with the weights fx and fy:
/// A + (B - A) fx + (D - A) fy + (A - B - D + C) fx fy per channel, evaluated left to right in
/// BlendReal<T>. Integer channels are truncated toward zero; with both weights 0 the result is
/// the voxel itself.
template <class T>
[[gnu::always_inline]] inline T BlendRows(const T* r0, const T* r1, unsigned ix, unsigned ix1,
                                          double wx, double wy) {
    if constexpr (!PvPixelTraits<T>::isFloat) {
        if (wx == 0 && wy == 0)
            return r0[ix];
    }
    using R = BlendReal<T>;
    const R fx = R(wx), fy = R(wy);
    return FromBlend<T>([&](int c) {
        const R A = R(ChannelValue(r0[ix], c)), B = R(ChannelValue(r0[ix1], c));
        const R D = R(ChannelValue(r1[ix], c)), C = R(ChannelValue(r1[ix1], c));
        return double(A + (B - A) * fx + (D - A) * fy + (A - B - D + C) * fx * fy);
    });
}

/// The bilinear blend in slice z around (x, y), coordinates already inside the whole image;
/// at the last column or row the neighbour is the voxel itself.
template <class T>
[[gnu::always_inline]] inline T SampleSlice(const PvImageBase& image, double x, double y,
                                            unsigned z) {
    const auto ix = unsigned(std::int64_t(x)), iy = unsigned(std::int64_t(y));
    const unsigned ix1 = ix + 1 < image.width ? ix + 1 : ix;
    const unsigned iy1 = iy + 1 < image.height ? iy + 1 : iy;
    const std::size_t w = image.width, slice = std::size_t(z) * image.height;
    const T* r0 = reinterpret_cast<const T*>(image.data) + (slice + iy) * w;
    const T* r1 = reinterpret_cast<const T*>(image.data) + (slice + iy1) * w;
    return BlendRows(r0, r1, ix, ix1, x - ix, y - iy);
}

/// The blend around (x, y, z), coordinates already inside the whole image: bilinear when the
/// image has one slice, trilinear otherwise (the next slice of the last one is itself).
template <class T>
T SampleInside(const PvImageBase& image, double x, double y, double z) {
    if (image.depth == 1)
        return SampleSlice<T>(image, x, y, 0);
    const auto ix = unsigned(std::int64_t(x)), iy = unsigned(std::int64_t(y)),
               iz = unsigned(std::int64_t(z));
    using R = BlendReal<T>;
    const R fx = R(x - ix), fy = R(y - iy), fz = R(z - iz);
    const unsigned ix1 = ix + 1 < image.width ? ix + 1 : ix;
    const unsigned iy1 = iy + 1 < image.height ? iy + 1 : iy;
    const unsigned iz1 = iz + 1 < image.depth ? iz + 1 : iz;
    const T* base = reinterpret_cast<const T*>(image.data);
    const std::size_t w = image.width, h = image.height;
    const T* r0 = base + (std::size_t(iz) * h + iy) * w;
    const T* r1 = base + (std::size_t(iz) * h + iy1) * w;
    const T* s0 = base + (std::size_t(iz1) * h + iy) * w;
    const T* s1 = base + (std::size_t(iz1) * h + iy1) * w;
    return FromBlend<T>([&](int c) {
        const R A = R(ChannelValue(r0[ix], c)), B = R(ChannelValue(r0[ix1], c));
        const R D = R(ChannelValue(r1[ix], c)), C = R(ChannelValue(r1[ix1], c));
        const R E = R(ChannelValue(s0[ix], c)), F = R(ChannelValue(s0[ix1], c));
        const R H = R(ChannelValue(s1[ix], c)), G = R(ChannelValue(s1[ix1], c));
        return double(A + (B - A) * fx + (D - A) * fy + (E - A) * fz + (A - B - D + C) * fx * fy +
                      (A - B + F - E) * fx * fz + (A - D + H - E) * fy * fz +
                      (B + D - A - C + E - H - F + G) * fx * fy * fz);
    });
}

} // namespace pixvat::detail
