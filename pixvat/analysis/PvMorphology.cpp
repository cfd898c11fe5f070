// Erosion and dilation through runs of kernel offsets: each row of the kernel is a few
// intervals of x offsets, tested against per-row "next background" and "next object" tables of
// the 8-bit copy, so the work per voxel grows with the kernel's rows, not its area.
#include "pixvat/analysis/PvMorphology.h"

#include "pixvat/analysis/analysis_support.h"
#include "pixvat/ops/PvImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

namespace pixvat {

void MakeRectKernel(std::vector<PvPoint3>& kernel, int w, int h, int d) {
    kernel.clear();
    if (w <= 0 || h <= 0 || d <= 0)
        return;
    kernel.reserve(std::size_t(w) * std::size_t(h) * std::size_t(d));
    for (int z = -(d / 2); z < -(d / 2) + d; ++z)
        for (int y = -(h / 2); y < -(h / 2) + h; ++y)
            for (int x = -(w / 2); x < -(w / 2) + w; ++x)
                kernel.emplace_back(x, y, z);
}

void MakeRoundKernel(std::vector<PvPoint3>& kernel, int r, bool is3D) {
    kernel.clear();
    if (r < 0)
        return;
    const int a = is3D ? r : 0;
    for (int z = -a; z <= a; ++z)
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (std::sqrt(double(x) * x + double(y) * y + double(z) * z) <= r + 0.3)
                    kernel.emplace_back(x, y, z);
}

std::vector<PvPoint3> MakeStepKernel(const PvImageBase& image, int type, int w, int h, int d) {
    const auto W = std::int64_t(image.roiWidth), H = std::int64_t(image.roiHeight),
               D = std::int64_t(image.roiDepth);
    std::vector<PvPoint3> kernel;
    if (type == 2) {
        const bool is3D = D > 1;
        // A radius that covers every offset the ROI can feel and reaches outside it on its
        // shortest axis acts as any larger one.
        const double far = std::sqrt(
            double((W - 1) * (W - 1) + (H - 1) * (H - 1) + (is3D ? (D - 1) * (D - 1) : 0)));
        const std::int64_t shortest = std::min({W, H, is3D ? D : W});
        const std::int64_t cap = std::max<std::int64_t>(std::int64_t(std::ceil(far)), shortest);
        MakeRoundKernel(kernel, int(std::min<std::int64_t>(w, cap)), is3D);
    } else {
        // Offsets of 2 x extent + 1 reach past both ends of the ROI already.
        const auto cut = [](int n, std::int64_t extent) {
            return int(std::min<std::int64_t>(n, 2 * extent + 1));
        };
        MakeRectKernel(kernel, cut(w, W), cut(h, H), cut(d, D));
    }
    return kernel;
}

namespace {

// One row of the kernel: the offsets (a .. b, dy, dz).
struct Run {
    int dz, dy, a, b;
};

// The kernel's offsets that can land inside the ROI, as runs sorted by (dz, dy, a); outside is
// set when some offset lands outside the ROI from every voxel.
struct Runs {
    std::vector<Run> runs;
    bool outside = false;
};

Runs MakeRuns(const std::vector<PvPoint3>& kernel, int W, int H, int D) {
    Runs out;
    std::vector<std::tuple<int, int, int>> offsets;
    for (const PvPoint3& p : kernel) {
        if (std::abs(std::int64_t(p.x)) >= W || std::abs(std::int64_t(p.y)) >= H ||
            std::abs(std::int64_t(p.z)) >= D) {
            out.outside = true;
            continue;
        }
        offsets.emplace_back(p.z, p.y, p.x);
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    for (const auto& [z, y, x] : offsets) {
        if (!out.runs.empty()) {
            Run& last = out.runs.back();
            if (last.dz == z && last.dy == y && last.b + 1 == x) {
                last.b = x;
                continue;
            }
        }
        out.runs.push_back({z, y, x, x});
    }
    return out;
}

// The ROI's 8-bit copy (object voxels are not 0) and, per row, the next position at or after x
// whose object test equals `want` (W when none), in 16 bits where rows allow it: fresh memory
// is costly, and these tables are the bulk of it.
struct Objects {
    int W = 0, H = 0, D = 0;
    PvImage<unsigned char> copy;

    Objects(const PvImageBase& image, bool want) {
        image.SendPixelsTo(copy);
        W = int(image.roiWidth);
        H = int(image.roiHeight);
        D = int(image.roiDepth);
        if (W <= 65535)
            Fill(m_short, want);
        else
            Fill(m_long, want);
    }
    bool IsObject(std::size_t i) const { return copy.data[i] != 0; }
    std::int32_t Next(std::size_t i) const {
        return m_long.empty() ? std::int32_t(m_short[i]) : m_long[i];
    }
    std::size_t Row(int y, int z) const { return (std::size_t(z) * H + std::size_t(y)) * W; }

private:
    template <class I>
    void Fill(std::vector<I>& next, bool want) {
        next.resize(copy.voxelCount);
        for (std::size_t row = 0; row < next.size(); row += std::size_t(W)) {
            I at = I(W);
            for (int x = W - 1; x >= 0; --x) {
                if ((copy.data[row + std::size_t(x)] != 0) == want)
                    at = I(x);
                next[row + std::size_t(x)] = at;
            }
        }
    }
    std::vector<std::uint16_t> m_short;
    std::vector<std::int32_t> m_long;
};

// Calls f(voxel, x, y, z) for every ROI voxel of type T, ROI-relative coordinates.
template <class T, class F>
void ForEachRoiVoxel(PvImageBase& image, F&& f) {
    for (unsigned z = 0; z < image.roiDepth; ++z)
        for (unsigned y = 0; y < image.roiHeight; ++y) {
            T* row =
                reinterpret_cast<T*>(image.roiBegin + z * image.sliceBytes + y * image.rowBytes);
            for (unsigned x = 0; x < image.roiWidth; ++x)
                f(row[x], int(x), int(y), int(z));
        }
}

template <class T>
T& RoiVoxel(PvImageBase& image, int x, int y, int z) {
    return reinterpret_cast<T*>(image.roiBegin + std::size_t(z) * image.sliceBytes +
                                std::size_t(y) * image.rowBytes)[x];
}

} // namespace

void Erode(PvImageBase& image, const std::vector<PvPoint3>& kernel) {
    if (kernel.empty() || !image.IsValid())
        return;
    const Objects objects(image, false);
    const Runs k = MakeRuns(kernel, objects.W, objects.H, objects.D);
    const int W = objects.W, H = objects.H, D = objects.D;
    analysis::VisitPixelType(image, "Erode", [&](auto tag) {
        using T = typename decltype(tag)::type;
        ForEachRoiVoxel<T>(image, [&](T& v, int x, int y, int z) {
            if (!objects.IsObject(objects.Row(y, z) + std::size_t(x)))
                return;
            bool keep = !k.outside;
            for (std::size_t i = 0; keep && i < k.runs.size(); ++i) {
                const Run& r = k.runs[i];
                const int ny = y + r.dy, nz = z + r.dz, lo = x + r.a, hi = x + r.b;
                if (ny < 0 || ny >= H || nz < 0 || nz >= D || lo < 0 || hi >= W)
                    keep = false;
                else
                    keep = objects.Next(objects.Row(ny, nz) + std::size_t(lo)) > hi;
            }
            if (!keep)
                v = T{};
        });
    });
}

void Dilate(PvImageBase& image, const std::vector<PvPoint3>& kernel) {
    if (kernel.empty() || !image.IsValid())
        return;
    const Objects objects(image, true);
    Runs k = MakeRuns(kernel, objects.W, objects.H, objects.D);
    // The first writer of a voxel is the object voxel earliest in ROI order among those that
    // reach it: the offset latest in (z, y, x) order. So rows are tried from the last, and in a
    // row the earliest object voxel of the run's span is the one.
    std::reverse(k.runs.begin(), k.runs.end());
    const int W = objects.W, H = objects.H, D = objects.D;
    analysis::VisitPixelType(image, "Dilate", [&](auto tag) {
        using T = typename decltype(tag)::type;
        // Writes land only on voxels that were 0, never on object voxels, so every source value
        // is read unchanged and each voxel is tested before anything could write it.
        ForEachRoiVoxel<T>(image, [&](T& v, int x, int y, int z) {
            if (detail::Measure(v, 0) != 0)
                return;
            for (const Run& r : k.runs) {
                const int oy = y - r.dy, oz = z - r.dz;
                if (oy < 0 || oy >= H || oz < 0 || oz >= D)
                    continue;
                const int lo = std::max(0, x - r.b), hi = std::min(W - 1, x - r.a);
                if (lo > hi)
                    continue;
                const std::int32_t at = objects.Next(objects.Row(oy, oz) + std::size_t(lo));
                if (at > hi)
                    continue;
                const T& source = RoiVoxel<T>(image, at, oy, oz);
                if constexpr (PvPixelTraits<T>::isColour) {
                    using C = typename PvPixelTraits<T>::Channel;
                    v.R = v.G = v.B = C(source.Intensity());
                } else {
                    v = source;
                }
                return;
            }
        });
    });
}

void Open(PvImageBase& image, const std::vector<PvPoint3>& kernel) {
    Erode(image, kernel);
    Dilate(image, kernel);
}

void Close(PvImageBase& image, const std::vector<PvPoint3>& kernel) {
    Dilate(image, kernel);
    Erode(image, kernel);
}

} // namespace pixvat
