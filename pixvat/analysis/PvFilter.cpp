// Outlier removal and the separable Gaussian blur.
#include "pixvat/analysis/PvFilter.h"

#include "pixvat/analysis/analysis_support.h"
#include "pixvat/image/PvClamp.h"
#include "pixvat/ops/PvImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pixvat {

void RemoveOutlier(PvImageBase& image, float low, float high, bool clampHigh) {
    if (!image.IsValid())
        return;
    analysis::VisitPixelType(image, "RemoveOutlier", [&](auto tag) {
        using T = typename decltype(tag)::type;
        using C = typename PvPixelTraits<T>::Channel;
        T highVoxel{};
        if constexpr (PvPixelTraits<T>::isColour)
            highVoxel.R = highVoxel.G = highVoxel.B = TruncTo<C>(high);
        else
            highVoxel = TruncTo<C>(high);
        ForEachVoxelMutable<T>(image, [&](T& v) {
            if (float(detail::Measure(v, 0)) < low)
                v = T{};
            if (float(detail::Measure(v, 0)) > high)
                v = clampHigh ? highVoxel : T{};
        });
    });
}

namespace {

// The unnormalised kernel exp(-i^2 / (2 s^2)) for i = 0 .. r (symmetric), r = 3 s rounded and
// held below the line length (farther taps never fall inside the line).
template <class R>
std::vector<R> HalfKernel(double s, std::size_t length) {
    const double reach = 3.0 * s + 0.5;
    const std::size_t cap = length - 1;
    const std::size_t r = !(reach < double(cap)) ? cap : std::size_t(reach);
    std::vector<R> k(r + 1);
    for (std::size_t i = 0; i <= r; ++i)
        k[i] = std::isfinite(s) ? R(std::exp(-double(i) * double(i) / (2.0 * s * s))) : R(1);
    return k;
}

// One pass over blocks of `lines` x `length` x `inner` values: every value becomes the
// renormalised weighted mean along the middle axis. Written as value + weighted mean of the
// differences, so a constant stretch stays exactly constant.
template <class R>
void Pass(R* data, std::size_t blocks, std::size_t length, std::size_t inner,
          const std::vector<R>& k) {
    const auto r = std::ptrdiff_t(k.size()) - 1;
    if (r <= 0 || length < 2)
        return;
    const auto L = std::ptrdiff_t(length);
    std::vector<R> invSum(length);
    for (std::ptrdiff_t p = 0; p < L; ++p) {
        double s = 0;
        for (std::ptrdiff_t t = -r; t <= r; ++t)
            if (p + t >= 0 && p + t < L)
                s += double(k[std::size_t(std::abs(t))]);
        invSum[std::size_t(p)] = R(1.0 / s);
    }
    // Columns are taken in strips, so the sums of a strip stay small and warm whatever the
    // plane's size.
    const std::size_t strip = std::min<std::size_t>(inner, 256);
    std::vector<R> acc(length * strip);
    for (std::size_t b = 0; b < blocks; ++b) {
        R* block = data + b * length * inner;
        for (std::size_t j0 = 0; j0 < inner; j0 += strip) {
            const std::size_t n = std::min(strip, inner - j0);
            std::fill(acc.begin(), acc.end(), R(0));
            for (std::ptrdiff_t t = -r; t <= r; ++t) {
                if (t == 0)
                    continue;
                const R w = k[std::size_t(std::abs(t))];
                const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, -t);
                const std::ptrdiff_t last = std::min<std::ptrdiff_t>(L, L - t);
                if (inner == 1) {
                    for (std::ptrdiff_t p = first; p < last; ++p)
                        acc[std::size_t(p)] += w * (block[p + t] - block[p]);
                } else {
                    for (std::ptrdiff_t p = first; p < last; ++p) {
                        const R* here = block + std::size_t(p) * inner + j0;
                        const R* there = block + std::size_t(p + t) * inner + j0;
                        R* out = acc.data() + std::size_t(p) * strip;
                        for (std::size_t j = 0; j < n; ++j)
                            out[j] += w * (there[j] - here[j]);
                    }
                }
            }
            for (std::size_t p = 0; p < length; ++p) {
                const R scale = invSum[p];
                R* v = block + p * inner + j0;
                const R* a = acc.data() + p * strip;
                for (std::size_t j = 0; j < n; ++j)
                    v[j] += a[j] * scale;
            }
        }
    }
}

// The three passes on a W x H x D plane of working values.
template <class R>
void FilterPlane(R* plane, std::size_t W, std::size_t H, std::size_t D, double sx, double sy,
                 double sz, bool sliceWise) {
    if (sx > 0)
        Pass(plane, H * D, W, 1, HalfKernel<R>(sx, W));
    if (sy > 0)
        Pass(plane, D, H, W, HalfKernel<R>(sy, H));
    if (sz > 0 && !sliceWise && D > 1)
        Pass(plane, 1, D, W * H, HalfKernel<R>(sz, D));
}

// Smooths channel by channel: each channel of the ROI is copied value for value into a plane
// of working values, filtered and stored back by the saturating store.
template <class T>
void BlurImage(PvImageBase& image, double sx, double sy, double sz, bool sliceWise) {
    using Traits = PvPixelTraits<T>;
    using C = typename Traits::Channel;
    // Channels of more than 24 bits are worked in double so that they pass unchanged.
    using R =
        std::conditional_t<std::is_same_v<C, int> || std::is_same_v<C, double>, double, float>;
    const std::size_t W = image.roiWidth, H = image.roiHeight, D = image.roiDepth;
    std::vector<R> plane(W * H * D);
    const int channels = Traits::isColour ? 3 : 1;
    for (int c = 1; c <= channels; ++c) {
        std::size_t i = 0;
        ForEachVoxel<T>(image, [&](const T& v) {
            if constexpr (Traits::isColour)
                plane[i++] = R(v.Channel(c));
            else
                plane[i++] = R(v);
        });
        FilterPlane(plane.data(), W, H, D, sx, sy, sz, sliceWise);
        i = 0;
        ForEachVoxelMutable<T>(image, [&](T& v) {
            const C stored = PvSaturate<C>(double(plane[i++]));
            if constexpr (Traits::isColour)
                v.Channel(c) = stored;
            else
                v = stored;
        });
    }
}

} // namespace

void GaussianFilter(PvImageBase& image, float sigmaX, float sigmaY, float sigmaZ, bool sliceWise) {
    if (!image.IsValid() || image.pixelCode != 5)
        return;
    BlurImage<float>(image, sigmaX, sigmaY, sigmaZ, sliceWise);
}

void GaussianBlur(PvImageBase& image, float sigma, bool sliceWise) {
    if (!image.IsValid())
        return;
    if (sigma < 0)
        sigma = 1.0f;
    if (!(sigma > 0))
        return;
    const bool smoothZ = image.roiDepth > 1 && !sliceWise;
    const auto usable = [](float size) { return std::isfinite(size) && size > 0; };
    if (!usable(image.voxelSizeX) || !usable(image.voxelSizeY) ||
        (smoothZ && !usable(image.voxelSizeZ))) {
        PvError("GaussianBlur", "The voxel size must be positive!");
        return;
    }
    const double sx = double(sigma) / image.voxelSizeX, sy = double(sigma) / image.voxelSizeY,
                 sz = smoothZ ? double(sigma) / image.voxelSizeZ : 0.0;
    analysis::VisitPixelType(image, "GaussianBlur", [&](auto tag) {
        BlurImage<typename decltype(tag)::type>(image, sx, sy, sz, sliceWise);
    });
}

} // namespace pixvat
