// Negative and reciprocal of an image, masking, and the voxel-wise combinations with a
// second image: difference, maximum, minimum, average, mask, superimposition and mosaic.

#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/ops/PvImage.h"
#include "pixvat/ops/PvImageFactory.h"
#include "pixvat/ops/PvVectorUnits.h"
#include "pixvat/ops/PvVoxel.h"

#include <cstdint>
#include <vector>

namespace pixvat {

namespace detail {

// The partner of a combination: the other image itself when it has this image's pixel code,
// else its conversion (clamped to this type's range) in the caller's temporary.
template <class T>
const PvImageBase& SentPartner(const PvImageBase& self, const PvImageBase& other,
                               PvImage<T>& temporary) {
    if (other.pixelCode == self.pixelCode)
        return other;
    other.SendPixelsTo(temporary);
    return temporary;
}

// Zero flags of every ROI voxel of an image of any pixel code, in storage order.
inline bool ZeroFlags(const PvImageBase& image, std::vector<unsigned char>& flags,
                      const char* context) {
    flags.resize(image.roiVoxels);
    std::size_t i = 0;
    switch (int(image.pixelCode)) {
#define PV_ZERO_CASE(TT, CODE, NAME)                                                               \
    case CODE:                                                                                     \
        ForEachVoxel<TT>(image, [&](const TT& v) { flags[i++] = IsZeroVoxel(v); });                \
        return true;
        PV_PIXEL_TYPES(PV_ZERO_CASE)
#undef PV_ZERO_CASE
    default:
        PvError(context, "Unsupported Pixel Format %s!", PixelTypeName(int(image.pixelCode)));
        return false;
    }
}

} // namespace detail

template <class T>
void PvImage<T>::Negative() {
    using C = typename Traits::Channel;
    if constexpr (Traits::kind == 1) {
        if (detail::UseVectorLoops()) {
            // 255 - c is the bitwise complement of a byte, channel by channel alike.
            PvSpanCursor cursor(*this);
            PvSpan span;
            while (cursor.Next(span)) {
                unsigned char* p = span.begin;
                const std::size_t n = span.voxels * sizeof(T);
                for (std::size_t i = 0; i < n; ++i)
                    p[i] = static_cast<unsigned char>(~p[i]);
            }
            return;
        }
        ForEachVoxelMutable<T>(*this, [](T& v) {
            if constexpr (Traits::isColour) {
                v.R = C(255 - v.R);
                v.G = C(255 - v.G);
                v.B = C(255 - v.B);
            } else {
                v = T(255 - v);
            }
        });
        return;
    }
    // Everything else maps its ROI range onto itself: v becomes max + min - v, with the range
    // of the intensities for colour images.
    float min = 0, max = 0;
    GetMinMax(&min, &max, false, 0);
    const auto negate = [min, max](C c) -> C {
        if constexpr (std::is_same_v<C, float>) {
            return float(max - c) + min;
        } else if constexpr (std::is_same_v<C, double>) {
            return (double(max) - c) + double(min);
        } else if constexpr (std::is_same_v<C, int>) {
            // In 64 bits: the float range of a wide int image may reach 2^31.
            const std::int64_t sum = TruncToInt64(max) + TruncToInt64(min);
            return ClampTo<int>(double(sum - std::int64_t(c)));
        } else {
            // 16-bit channels wrap, as the integer sum kept in the channel's width does.
            return C(TruncToInt64(max) + TruncToInt64(min) - std::int64_t(c));
        }
    };
    ForEachVoxelMutable<T>(*this, [&negate](T& v) {
        if constexpr (Traits::isColour) {
            v.R = negate(v.R);
            v.G = negate(v.G);
            v.B = negate(v.B);
        } else {
            v = negate(v);
        }
    });
}

template <class T>
PvImageBase* PvImage<T>::Reverse() const {
    auto result = NewFloatImage(*this);
    SendPixelsTo(*result);
    const auto invert = [](float& v) {
        if (v != 0.0f)
            v = 1.0f / v;
    };
    auto* f = reinterpret_cast<float*>(result->data);
    const std::size_t n = result->voxelCount * (Traits::isColour ? 3 : 1);
    for (std::size_t i = 0; i < n && result->data; ++i)
        invert(f[i]);
    return result.release();
}

template <class T>
void PvImage<T>::ApplyMask(const PvImageBase& mask) {
    if (!detail::SameCountOrReport(*this, mask, "PvImage::ApplyMask"))
        return;
    std::vector<unsigned char> zero;
    if (!detail::ZeroFlags(mask, zero, "PvImage::ApplyMask"))
        return;
    std::size_t i = 0;
    ForEachVoxelMutable<T>(*this, [&](T& v) {
        if (zero[i++])
            v = T{};
    });
}

template <class T>
void PvImage<T>::Diff(const PvImageBase& other) {
    if (!detail::SameCountOrReport(*this, other, "PvImage::Diff"))
        return;
    PvImage temporary;
    TransformAbsDiff(detail::SentPartner(*this, other, temporary));
}

template <class T>
void PvImage<T>::Brighter(const PvImageBase& other) {
    if (!detail::SameCountOrReport(*this, other, "PvImage::Brighter"))
        return;
    PvImage temporary;
    detail::PairLoop<T, T>(*this, detail::SentPartner(*this, other, temporary),
                           [](T& a, const T& b) {
                               if (a < b)
                                   a = b;
                           });
}

template <class T>
void PvImage<T>::Darker(const PvImageBase& other, bool skipZero) {
    if (!detail::SameCountOrReport(*this, other, "PvImage::Darker"))
        return;
    PvImage temporary;
    // a stays only where it is less than b (every channel, for colour); b replaces it elsewhere.
    detail::PairLoop<T, T>(*this, detail::SentPartner(*this, other, temporary),
                           [skipZero](T& a, const T& b) {
                               if (skipZero && (detail::IsZeroVoxel(a) || detail::IsZeroVoxel(b)))
                                   return;
                               if (!(a < b))
                                   a = b;
                           });
}

template <class T>
void PvImage<T>::Average(const PvImageBase& other, bool skipZero) {
    if (!detail::SameCountOrReport(*this, other, "PvImage::Average"))
        return;
    PvImage temporary;
    const PvImageBase& partner = detail::SentPartner(*this, other, temporary);
    if (skipZero)
        TransformAverageSkipZero(partner);
    else
        TransformAverage(partner);
}

template <class T>
void PvImage<T>::Mask(const PvImageBase& other) {
    // The mask is read at this ROI's positions, so it must have the same shape, not only
    // the same count.
    if (roiWidth != other.roiWidth || roiHeight != other.roiHeight || roiDepth != other.roiDepth) {
        PvError("PvImage::Mask", "Size unmatched!");
        return;
    }
    for (unsigned z = 0; z < roiDepth; ++z)
        for (unsigned y = 0; y < roiHeight; ++y) {
            T* row = reinterpret_cast<T*>(VoxelAddress(int(roiX1), int(roiY1 + y), int(roiZ1 + z)));
            for (unsigned x = 0; x < roiWidth; ++x)
                if (other.GetIntensity(int(x), int(y), int(z)) == 0.0)
                    row[x] = T{};
        }
}

template <class T>
void PvImage<T>::Superimpose(const PvImageBase& other) {
    if (!detail::SameCountOrReport(*this, other, "PvImage::Superimpose"))
        return;
    PvImage temporary;
    detail::PairLoop<T, T>(*this, detail::SentPartner(*this, other, temporary),
                           [](T& a, const T& b) {
                               if constexpr (Traits::isColour) {
                                   if (b.Intensity() != 0)
                                       a = b;
                               } else if (b != 0) {
                                   a = b;
                               }
                           });
}

template <class T>
void PvImage<T>::Mosaic(const PvImageBase& other, unsigned block) {
    if (!detail::SameCountOrReport(*this, other, "PvImage::Mosaic"))
        return;
    if (block == 0)
        return; // no squares to alternate
    PvImage temporary;
    const PvImageBase* partner = &other;
    if (other.pixelCode != pixelCode) {
        other.CopyPixelsTo(temporary, 0.0f, 0.0f);
        partner = &temporary;
    }
    // ROI order with ROI-relative column and row counters; the slice plays no part.
    const std::uint64_t period = 2 * std::uint64_t(block);
    unsigned x = 0, y = 0;
    const unsigned w = roiWidth, h = roiHeight;
    detail::PairLoop<T, T>(*this, *partner, [&](T& a, const T& b) {
        if ((x % period < block) != (y % period < block))
            a = b;
        if (++x == w) {
            x = 0;
            if (++y == h)
                y = 0;
        }
    });
}

} // namespace pixvat
