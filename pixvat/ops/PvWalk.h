// Loops over the voxels of an image's region of interest in storage order, one contiguous
// stretch at a time, for the per-type operations.
#pragma once

#include "pixvat/image/PvImageBase.h"
#include "pixvat/image/PvPixelCode.h"

#include <algorithm>
#include <cstddef>

namespace pixvat {

namespace detail {
// The measured value of a voxel: the value of a gray voxel; channel 1, 2 or 3 of a colour
// voxel, or its intensity for any other channel number.
template <class T>
double Measure(const T& v, int channel) {
    if constexpr (PvPixelTraits<T>::isColour) {
        if (channel >= 1 && channel <= 3)
            return double(v.Channel(channel));
        return double(v.Intensity());
    } else {
        return double(v);
    }
}

} // namespace detail

/// Calls f(voxel) for every ROI voxel of an image whose voxels are of type T.
template <class T, class F>
void ForEachVoxel(const PvImageBase& image, F&& f) {
    PvSpanCursor cursor(image);
    PvSpan span;
    while (cursor.Next(span)) {
        const T* p = reinterpret_cast<const T*>(span.begin);
        for (std::size_t i = 0; i < span.voxels; ++i)
            f(p[i]);
    }
}

/// Calls f(voxel) with a writable reference for every ROI voxel.
template <class T, class F>
void ForEachVoxelMutable(PvImageBase& image, F&& f) {
    PvSpanCursor cursor(image);
    PvSpan span;
    while (cursor.Next(span)) {
        T* p = reinterpret_cast<T*>(span.begin);
        for (std::size_t i = 0; i < span.voxels; ++i)
            f(p[i]);
    }
}

/// Walks two ROIs in step and calls f(aBytes, bBytes, voxels) for each stretch that is
/// contiguous in both; stops when either ROI ends.
template <class F>
void ForEachPairedSpan(const PvImageBase& a, const PvImageBase& b, F&& f) {
    PvSpanCursor ca(a), cb(b);
    PvSpan sa, sb;
    bool haveA = ca.Next(sa), haveB = cb.Next(sb);
    while (haveA && haveB) {
        const std::size_t n = std::min(sa.voxels, sb.voxels);
        f(sa.begin, sb.begin, n);
        sa.begin += n * a.bytesPerVoxel;
        sb.begin += n * b.bytesPerVoxel;
        sa.voxels -= n;
        sb.voxels -= n;
        if (sa.voxels == 0)
            haveA = ca.Next(sa);
        if (sb.voxels == 0)
            haveB = cb.Next(sb);
    }
}

} // namespace pixvat
