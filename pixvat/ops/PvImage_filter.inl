// The in-plane median filter and the outline of the nonzero voxels, slice by slice.

#include "pixvat/ops/PvImage.h"
#include "pixvat/ops/PvVoxel.h"

#include <algorithm>
#include <cmath>
#include <utility>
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

// One output row of a median filter over 8-bit samples: side x side windows whose top-left
// sample for output x is top[x * step]; rows of the window lie rowStride bytes apart. The
// histogram slides one column at a time, and the median moves from its last bin by the
// count of values below it.
inline void MedianRow8(const unsigned char* top, std::size_t rowStride, std::size_t step,
                       std::size_t side, std::size_t width, unsigned char* out) {
    unsigned hist[256] = {};
    const std::size_t half = side * side / 2; // index of the middle value
    for (std::size_t j = 0; j < side; ++j)
        for (std::size_t i = 0; i < side; ++i)
            ++hist[top[j * rowStride + i * step]];
    unsigned m = 0;
    std::size_t below = 0; // values below bin m
    while (below + hist[m] <= half)
        below += hist[m++];
    out[0] = static_cast<unsigned char>(m);
    for (std::size_t x = 1; x < width; ++x) {
        const unsigned char* gone = top + (x - 1) * step;
        const unsigned char* added = top + (x - 1 + side) * step;
        for (std::size_t j = 0; j < side; ++j) {
            const unsigned char a = gone[j * rowStride], b = added[j * rowStride];
            --hist[a];
            ++hist[b];
            below -= a < m;
            below += b < m;
        }
        while (below > half)
            below -= hist[--m];
        while (below + hist[m] <= half)
            below += hist[m++];
        out[x * step] = static_cast<unsigned char>(m);
    }
}

// The compare-exchange pairs of Batcher's odd-even merge sort for n values, keeping only those
// that the middle value (index n / 2) depends on. Pairs reaching past n are dropped: the
// missing values act as +infinity, which never moves.
inline std::vector<std::pair<unsigned, unsigned>> MedianNetwork(unsigned n) {
    unsigned size = 1;
    while (size < n)
        size *= 2;
    std::vector<std::pair<unsigned, unsigned>> pairs;
    for (unsigned p = 1; p < size; p += p)
        for (unsigned k = p; k >= 1; k /= 2)
            for (unsigned j = k % p; j + k < size; j += 2 * k)
                for (unsigned i = 0; i < k && i + j + k < size; ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < n)
                        pairs.emplace_back(i + j, i + j + k);
    std::vector<bool> needed(n, false);
    needed[n / 2] = true;
    std::vector<std::pair<unsigned, unsigned>> kept;
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        if (needed[it->first] || needed[it->second]) {
            needed[it->first] = needed[it->second] = true;
            kept.push_back(*it);
        }
    return {kept.rbegin(), kept.rend()};
}

// The median of every window of one output row through a sorting network, all columns at
// once: lane k holds window value k of every column, and each compare-exchange runs along the
// whole row.
template <class T, class C>
void MedianRowNetwork(const std::vector<std::pair<unsigned, unsigned>>& network, const T* top,
                      std::size_t rowStride, std::size_t side, std::size_t width, int channel,
                      std::vector<C>& lanes, T* out) {
    const auto value = [=](const T& v) -> C {
        if constexpr (PvPixelTraits<T>::isColour)
            return v.Channel(channel);
        else
            return v;
    };
    for (std::size_t j = 0; j < side; ++j)
        for (std::size_t i = 0; i < side; ++i) {
            C* lane = lanes.data() + (j * side + i) * width;
            const T* src = top + j * rowStride + i;
            for (std::size_t x = 0; x < width; ++x)
                lane[x] = value(src[x]);
        }
    for (const auto& [a, b] : network) {
        C* A = lanes.data() + a * width;
        C* B = lanes.data() + b * width;
        for (std::size_t x = 0; x < width; ++x) {
            const C lo = std::min(A[x], B[x]), hi = std::max(A[x], B[x]);
            A[x] = lo;
            B[x] = hi;
        }
    }
    const C* middle = lanes.data() + (side * side / 2) * width;
    for (std::size_t x = 0; x < width; ++x) {
        if constexpr (PvPixelTraits<T>::isColour)
            out[x].Channel(channel) = middle[x];
        else
            out[x] = middle[x];
    }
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
    const T* base = reinterpret_cast<const T*>(padded.data);
    if constexpr (std::is_integral_v<C>) {
        // Small windows of integer channels: a sorting network along each row, which gives
        // the same middle value as sorting each window.
        if (radius <= 3) {
            const auto network = detail::MedianNetwork(unsigned(n));
            std::vector<C> lanes(n * w0);
            for (unsigned z = 0; z < roiDepth; ++z)
                for (std::size_t y = 0; y < h0; ++y) {
                    T* row = reinterpret_cast<T*>(
                        VoxelAddress(int(roiX1), int(roiY1 + y), int(roiZ1 + z)));
                    const T* top = base + (std::size_t(z) * padded.height + y) * pw;
                    for (int c = 1; c <= (Traits::isColour ? 3 : 1); ++c)
                        detail::MedianRowNetwork(network, top, pw, r2 + 1, w0, c, lanes, row);
                }
            return;
        }
    }
    if constexpr (std::is_same_v<C, unsigned char>) {
        // 8-bit channels: a running histogram per row gives the same middle value as sorting
        // each window, at a few updates per voxel.
        constexpr std::size_t channels = Traits::isColour ? 3 : 1;
        for (unsigned z = 0; z < roiDepth; ++z)
            for (std::size_t y = 0; y < h0; ++y) {
                auto* row = reinterpret_cast<unsigned char*>(
                    VoxelAddress(int(roiX1), int(roiY1 + y), int(roiZ1 + z)));
                const auto* top = reinterpret_cast<const unsigned char*>(
                    base + (std::size_t(z) * padded.height + y) * pw);
                for (std::size_t c = 0; c < channels; ++c)
                    detail::MedianRow8(top + c, pw * channels, channels, r2 + 1, w0, row + c);
            }
        return;
    }
    std::vector<C> window(n);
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
