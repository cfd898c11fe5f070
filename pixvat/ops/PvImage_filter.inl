// The in-plane median filter and the outline of the nonzero voxels, slice by slice.

#include "pixvat/ops/PvImage.h"
#include "pixvat/ops/PvVoxel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pixvat {

namespace detail {
// Ascending order with NaN after every number, so a float window always sorts consistently.
template <class C>
bool MedianLess(C a, C b) {
    if constexpr (std::is_floating_point_v<C>)
        return a < b || (b != b && a == a);
    else
        return a < b;
}
} // namespace detail

template <class T>
void PvImage<T>::MedianFilter(int radius) {
    if (radius <= 0 || !data || roiVoxels == 0)
        return;
    using C = typename Traits::Channel;
    const std::size_t w0 = roiWidth, h0 = roiHeight;
    // A window of more than twice the ROI's voxels is mostly padding: fewer than half of its
    // values can be below or above 0, so every median is 0. That also covers any radius
    // beyond the larger ROI side.
    const double side = 2.0 * radius + 1;
    if (side * side > 2.0 * double(w0) * double(h0)) {
        ForEachVoxelMutable<T>(*this, [](T& v) { v = T{}; });
        return;
    }
    // The ROI padded with radius zeros on the four in-plane sides; its voxel (x, y) is the
    // top-left corner of the window centred on ROI voxel (x, y).
    PvImage padded(*this);
    padded.AddBorder(radius, radius, radius, radius, 0, 0, true, 0.0f);
    const std::size_t n = std::size_t(side) * std::size_t(side), pw = padded.width;
    const std::size_t r2 = 2 * std::size_t(radius);
    std::vector<C> window(n);
    const T* base = reinterpret_cast<const T*>(padded.data);
    for (unsigned z = 0; z < roiDepth; ++z)
        for (std::size_t y = 0; y < h0; ++y) {
            T* row = reinterpret_cast<T*>(VoxelAddress(int(roiX1), int(roiY1 + y), int(roiZ1 + z)));
            const T* top = base + (std::size_t(z) * padded.height + y) * pw;
            for (std::size_t x = 0; x < w0; ++x)
                row[x] = detail::FromChannels<T>([&](int c) {
                    C* out = window.data();
                    for (std::size_t j = 0; j <= r2; ++j) {
                        const T* p = top + j * pw + x;
                        for (std::size_t i = 0; i <= r2; ++i)
                            *out++ = C(detail::ChannelValue(p[i], c));
                    }
                    std::nth_element(window.begin(), window.begin() + n / 2, window.end(),
                                     detail::MedianLess<C>);
                    return double(window[n / 2]);
                });
        }
}

template <class T>
void PvImage<T>::GetOutline(PvImageBase& out) const {
    if (!data || roiVoxels == 0)
        return;
    const unsigned w0 = roiWidth, h0 = roiHeight, d0 = roiDepth;
    PvImage<unsigned char> result(w0, h0, d0);
    // The voxel counts as nonzero by any channel; a neighbour of a colour voxel by its
    // intensity. A ROI narrower or lower than 3 has no inner voxels and stays all 0.
    const auto neighbourZero = [](const T& v) {
        if constexpr (Traits::isColour)
            return v.Intensity() == 0;
        else
            return v == 0;
    };
    const std::size_t stride = width;
    for (unsigned z = 0; z < d0 && w0 >= 3 && h0 >= 3; ++z)
        for (unsigned y = 1; y + 1 < h0; ++y) {
            const T* row = reinterpret_cast<const T*>(
                VoxelAddress(int(roiX1), int(roiY1 + y), int(roiZ1 + z)));
            unsigned char* mark = result.data + (std::size_t(z) * h0 + y) * w0;
            for (unsigned x = 1; x + 1 < w0; ++x) {
                const T* v = row + x;
                if (detail::IsZeroVoxel(*v))
                    continue;
                if (neighbourZero(v[-1]) || neighbourZero(v[1]) || neighbourZero(*(v - stride)) ||
                    neighbourZero(*(v + stride)))
                    mark[x] = 255;
            }
        }
    // The output keeps its own voxel size, background and display range.
    const float sizeX = out.voxelSizeX, sizeY = out.voxelSizeY, sizeZ = out.voxelSizeZ;
    const float background0 = out.background, low = out.displayLow, high = out.displayHigh;
    result.SendPixelsTo(out);
    out.voxelSizeX = sizeX;
    out.voxelSizeY = sizeY;
    out.voxelSizeZ = sizeZ;
    out.background = background0;
    out.displayLow = low;
    out.displayHigh = high;
}

} // namespace pixvat
