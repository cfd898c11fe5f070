// Contrast through the display range: setting it from a contrast and brightness pair, the
// automatic pair that clips 0.2 % of the voxels at each end, and remapping the voxels.

#include "pixvat/image/PvClamp.h"
#include "pixvat/ops/PvFastLoops.h"
#include "pixvat/ops/PvImage.h"
#include "pixvat/ops/PvWalk.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace pixvat {

template <class T>
void PvImage<T>::SetContrast(float contrast, float brightness) {
    if (!(contrast > -1.0f && contrast < 1.0f))
        contrast = 0.99f;
    if (!(brightness >= -1.0f))
        brightness = -1.0f;
    if (brightness > 1.0f)
        brightness = 1.0f;
    float base = 0.0f, range = 255.0f;
    if constexpr (Traits::kind != 1) {
        // Measured over the whole image, whatever the ROI.
        const unsigned x1 = roiX1, x2 = roiX2, y1 = roiY1, y2 = roiY2, z1 = roiZ1, z2 = roiZ2;
        ResetROI();
        float min, max;
        GetMinMax(&min, &max, false, 0);
        SetROI(x1, x2, y1, y2, z1, z2);
        base = min;
        range = max - min;
    }
    displayLow = float(base - double(range) * brightness * 0.5);
    displayHigh = float(displayLow + (1.0 - contrast) * range);
}

namespace detail {

// The bin of GetAutoContrast's 256 between min and max (scale = 255 / (max - min)) that the
// value v lands in. The scale and the bin are single precision: in double a value can land one
// bin lower (600 of 0 .. 1000 in bin 152, where 600 x 0.255f rounds to 153 in single
// precision), which moves the cut. The largest value belongs in the top bin even where the
// single-precision scale falls a hair short of 255 / range.
inline unsigned char ContrastBin(double v, float min, float max, float scale) {
    return ClampTo<unsigned char>(v >= max ? 255.0f : (float(v) - min) * scale);
}

// The range and the 256 bins of GetAutoContrast, gathered from a count of every value of a
// narrow measure (8 or 16 bits): each value lands in the bin it would land in voxel by
// voxel, all its voxels at once. False where that does not apply.
template <class T>
bool BinsFromValueCounts(const T* voxels, std::size_t total, float& min, float& max, unsigned* bins,
                         std::size_t& counted) {
    using Traits = PvPixelTraits<T>;
    using M = typename Traits::Channel; // the measure: the value, or the intensity
    if constexpr (!kNarrowChannel<M>) {
        return false;
    } else {
        if (!UseVectorLoops() || total > 0xffffffffu)
            return false;
        constexpr int lowest = std::numeric_limits<M>::lowest();
        std::vector<std::uint32_t> counts(std::size_t(1) << (8 * sizeof(M)));
        if constexpr (Traits::isColour) {
            for (std::size_t i = 0; i < total; ++i)
                ++counts[std::size_t(int(voxels[i].Intensity()) - lowest)];
        } else {
            for (std::size_t i = 0; i < total; ++i)
                ++counts[std::size_t(int(voxels[i]) - lowest)];
        }
        std::size_t first = 0, last = counts.size() - 1;
        while (first < last && counts[first] == 0)
            ++first;
        while (last > first && counts[last] == 0)
            --last;
        if constexpr (Traits::kind != 1) {
            // Every narrow value lies well inside the starting bounds of +-1e6.
            min = float(int(first) + lowest);
            max = float(int(last) + lowest);
        }
        if (double(max) - double(min) < 0.0001)
            return true;
        const float range = max - min;
        const float scale = float(255.0 / range);
        for (std::size_t k = first; k <= last; ++k) {
            if (counts[k] == 0)
                continue;
            bins[ContrastBin(int(k) + lowest, min, max, scale)] += counts[k];
            counted += counts[k];
        }
        return true;
    }
}

} // namespace detail

template <class T>
void PvImage<T>::GetAutoContrast(float* contrast, float* brightness) const {
    *contrast = 0.0f;
    *brightness = 0.0f;
    if (!data)
        return;
    // The whole image counts, whatever the ROI; NaN and infinities are left out.
    const T* voxels = reinterpret_cast<const T*>(data);
    const std::size_t total = voxelCount;
    const auto value = [](const T& v) { return detail::Measure(v, 0); };
    float min = 0.0f, max = 255.0f;
    unsigned bins[256] = {};
    std::size_t counted = 0;
    if (!detail::BinsFromValueCounts(voxels, total, min, max, bins, counted)) {
        if constexpr (Traits::kind != 1) {
            min = 1e6f;
            max = -1e6f;
            for (std::size_t i = 0; i < total; ++i) {
                const double v = value(voxels[i]);
                if (!std::isfinite(v))
                    continue;
                if (min > v)
                    min = float(v);
                if (max < v)
                    max = float(v);
            }
        }
        if (double(max) - double(min) < 0.0001)
            return;
        const float scale = float(255.0 / (max - min));
        for (std::size_t i = 0; i < total; ++i) {
            const double v = value(voxels[i]);
            if (!std::isfinite(v))
                continue;
            ++bins[detail::ContrastBin(v, min, max, scale)];
            ++counted;
        }
    }
    if (counted == 0)
        return;
    const float range = max - min;
    const float scale = float(255.0 / range);
    const float invN = float(1.0 / double(counted));
    const auto beyondCut = [invN](std::size_t sum) { return float(sum) * invN > 0.002; };
    std::size_t sum = 0;
    int i = 0;
    for (; i < 256; ++i) {
        sum += bins[i];
        if (beyondCut(sum))
            break;
    }
    sum = 0;
    int j = 255;
    for (; j >= 1; --j) {
        sum += bins[j];
        if (beyondCut(sum))
            break;
    }
    // Each end at the lower edge of its bin.
    const float low = float(min + i / double(scale));
    const float high = float(min + j / double(scale));
    *brightness = float(2.0 * (double(min) - low) / range);
    *contrast = float(1.0 - (double(high) - low) / range);
}

template <class T>
void PvImage<T>::ApplyContrast(float contrast, float brightness) {
    if (!IsValid())
        return;
    const double tmin = TypeMin(), tmax = TypeMax(), range = tmax - tmin;
    PvImage<T> copy(*this);
    copy.displayLow = float(tmin - range * brightness * 0.5);
    copy.displayHigh = float(copy.displayLow + (1.0 - contrast) * range);
    copy.CopyPixelsTo(*this, float(tmin), float(tmax));
}

} // namespace pixvat
