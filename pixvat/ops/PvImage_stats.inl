// Statistics of an image's ROI: minimum and maximum, mean and standard deviation, histogram
// and centroid, for every pixel type (colour types measure a channel or the intensity).

#include "pixvat/ops/PvFastLoops.h"
#include "pixvat/ops/PvImage.h"
#include "pixvat/ops/PvWalk.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace pixvat {

namespace detail {

// Background test of GetMinMax: the background truncated to the channel type (compared in its
// width) for integer channels, as it is for float channels; a colour voxel is background only
// when all three channels equal it.
template <class T>
struct MinMaxBackground {
    using C = typename PvPixelTraits<T>::Channel;
    C value;
    explicit MinMaxBackground(float background) : value(TruncTo<C>(background)) {}
    bool Matches(const T& v) const {
        if constexpr (PvPixelTraits<T>::isColour)
            return v.R == value && v.G == value && v.B == value;
        else
            return v == value;
    }
};

} // namespace detail

template <class T>
void PvImage<T>::GetMinMax(float* min, float* max, bool excludeBackground, int channel) const {
    if constexpr (!Traits::isColour && std::is_integral_v<T>) {
        if (!excludeBackground && detail::UseVectorLoops()) {
            // Rounding to float never reorders two values, so the float of the extreme
            // integer is the extreme of the floats the voxel by voxel loop keeps.
            T lo = std::numeric_limits<T>::max(), hi = std::numeric_limits<T>::lowest();
            PvSpanCursor cursor(*this);
            PvSpan span;
            bool any = false;
            while (cursor.Next(span)) {
                detail::Extrema(reinterpret_cast<const T*>(span.begin), span.voxels, lo, hi);
                any = any || span.voxels > 0;
            }
            *min = any ? float(lo) : 0.0f;
            *max = any ? float(hi) : 0.0f;
            return;
        }
    }
    float lo = 1e10f, hi = -1e10f;
    const detail::MinMaxBackground<T> bg(background);
    ForEachVoxel<T>(*this, [&](const T& v) {
        if (excludeBackground && bg.Matches(v))
            return;
        const double m = detail::Measure(v, channel);
        if constexpr (Traits::isFloat) {
            // NaN and infinities carry no range; they would make every window useless.
            if (!std::isfinite(m))
                return;
        }
        if (m < lo)
            lo = float(m);
        if (m > hi)
            hi = float(m);
    });
    if (lo == 1e10f)
        lo = hi = 0.0f;
    *min = lo;
    *max = hi;
}

template <class T>
float PvImage<T>::GetMin(bool, int) const {
    float lo, hi;
    GetMinMax(&lo, &hi, false, 0);
    return lo;
}

template <class T>
float PvImage<T>::GetMax(bool, int) const {
    float lo, hi;
    GetMinMax(&lo, &hi, false, 0);
    return hi;
}

template <class T>
std::size_t PvImage<T>::GetMeanStdDev(float* mean, float* sd, bool excludeBackground,
                                      int channel) const {
    *mean = 0.0f;
    *sd = 0.0f;
    // Running sums are single precision, rounded after every addition.
    float sum = 0.0f;
    std::size_t count = 0;
    const auto counted = [&](const T& v, double& m) {
        m = detail::Measure(v, channel);
        return !(excludeBackground && float(m) == background);
    };
    // Gray values of at most 16 bits and a float sum add exactly in double, so one float
    // addition rounds the same and the loop is not held up by conversions.
    constexpr bool floatAddsExact =
        !Traits::isColour && (std::is_same_v<T, unsigned char> || std::is_same_v<T, short> ||
                              std::is_same_v<T, unsigned short>);
    ForEachVoxel<T>(*this, [&](const T& v) {
        double m;
        if (!counted(v, m))
            return;
        if constexpr (floatAddsExact)
            sum += float(m);
        else
            sum = float(double(sum) + m);
        ++count;
    });
    if (count == 0)
        return 0;
    const double reciprocal = 1.0 / double(count);
    const float average = float(reciprocal * sum);
    const float inv = float(reciprocal);
    // The squared deviations are single precision too, each one and their running sum.
    float squares = 0.0f;
    ForEachVoxel<T>(*this, [&](const T& v) {
        double m;
        if (!counted(v, m))
            return;
        const float d = float(m) - average;
        squares += d * d;
    });
    *mean = average;
    *sd = float(std::sqrt(double(inv) * squares));
    return count;
}

template <class T>
void PvImage<T>::GetHistogram(unsigned* bins, unsigned binCount, bool excludeBackground,
                              int channel, float min, float max) const {
    if (!bins || binCount == 0)
        return;
    const bool rangeGiven = min != 0.0f || max != 0.0f;
    if (!rangeGiven) {
        if constexpr (Traits::kind == 1) {
            min = 0.0f;
            max = 256.0f;
        } else {
            GetMinMax(&min, &max, excludeBackground, channel);
        }
    }
    bool scaled = rangeGiven || Traits::isFloat;
    float scale = 0.0f;
    if (max == min) {
        scaled = true;
    } else {
        scale = float(double(binCount) / (double(max) - double(min)));
        if (scale < 1.0f)
            scaled = true;
    }
    for (unsigned i = 0; i < binCount; ++i)
        bins[i] = 0;
    const double n = binCount;
    ForEachVoxel<T>(*this, [&](const T& voxel) {
        const float v = float(detail::Measure(voxel, channel));
        if (!std::isfinite(v) || (excludeBackground && v == background) || v > max)
            return;
        const double d = double(v) - double(min);
        if (d < 0.0)
            return; // below a caller's range: not counted
        unsigned bin;
        if (scaled) {
            const double s = d * scale;
            bin = s < n ? unsigned(TruncToInt64(s)) : binCount - 1;
        } else {
            bin = d < n ? unsigned(TruncToInt64(d)) : binCount - 1;
        }
        ++bins[bin];
    });
}

template <class T>
void PvImage<T>::GetCentroid(int* x, int* y, int* z) const {
    // 64-bit sums: a large positive region would overflow 32 bits.
    std::int64_t sx = 0, sy = 0, sz = 0, count = 0;
    for (unsigned k = 0; k < roiDepth; ++k) {
        for (unsigned j = 0; j < roiHeight; ++j) {
            const T* row = reinterpret_cast<const T*>(roiBegin + k * sliceBytes + j * rowBytes);
            for (unsigned i = 0; i < roiWidth; ++i) {
                if (detail::Measure(row[i], 0) > 0.0) {
                    sx += i;
                    sy += j;
                    sz += k;
                    ++count;
                }
            }
        }
    }
    if (count > 0) {
        *x = int(sx / count);
        *y = int(sy / count);
        *z = int(sz / count);
    } else {
        *x = int(roiWidth / 2);
        *y = int(roiHeight / 2);
        *z = int(roiDepth / 2);
    }
}

} // namespace pixvat
