// Erosion and dilation through runs of kernel offsets: each row of the kernel is a few
// intervals of x offsets, tested against per-row "next background" and "next object" tables of
// the 8-bit copy, so the work per voxel grows with the kernel's rows, not its area.
#include "pixvat/analysis/PvMorphology.h"

#include "pixvat/analysis/analysis_support.h"
#include "pixvat/image/PvBuffer.h"
#include "pixvat/ops/PvImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Per ROI voxel, how many voxels from it on along its row pass the object test (the voxel's
// 8-bit conversion is not 0) as `want` asks, capped at the widest run of the kernel (a run of
// that length is all a test needs). Lengths fit in 8 bits for the usual kernels, which keeps
// the table small and the loops over it wide. The table is all the operations read of the
// image's objects, so it is made before anything changes.
template <class L>
struct Objects {
    int W = 0, H = 0, D = 0;
    // Every entry is written before it is read; an image-sized table comes mapped in huge
    // pages, as the image does (page by page, first touches cost more than the filling).
    PvBuffer length;

    Objects(const PvImageBase& image, bool want, int cap) {
        W = int(image.roiWidth);
        H = int(image.roiHeight);
        D = int(image.roiDepth);
        length = PvMakeBuffer(image.roiVoxels * sizeof(L), PvBufferStart::Undefined);
        // 8-bit gray images are their own conversion.
        PvImage<unsigned char> copy;
        const bool direct = image.pixelCode == 65;
        if (!direct)
            image.SendPixelsTo(copy);
        std::vector<L> scratch[2];
        for (int z = 0; z < D; ++z)
            for (int y = 0; y < H; ++y) {
                const unsigned char* bytes = direct ? image.roiBegin +
                                                          std::size_t(z) * image.sliceBytes +
                                                          std::size_t(y) * image.rowBytes
                                                    : copy.data + Row(y, z);
                FillRow(Table() + Row(y, z), bytes, want, cap, scratch);
            }
    }
    std::size_t Row(int y, int z) const { return (std::size_t(z) * H + std::size_t(y)) * W; }
    const L* Lengths(int y, int z) const { return Table() + Row(y, z); }
    L* Table() const { return reinterpret_cast<L*>(length.get()); }

private:
    void FillRow(L* out, const unsigned char* bytes, bool want, int cap,
                 std::vector<L> (&scratch)[2]) const {
        if constexpr (sizeof(L) == 1) {
            // Doubling: with cur[x] = min(run from x, m), a run of at least m continues
            // m further on, so cur[x] == m ? m + cur[x + m] : cur[x] is min(run, 2 m). Every
            // step is one pass of byte operations; past the row's end the runs are 0.
            const auto n = std::size_t(W), pad = std::size_t(cap);
            // Only the first n entries are ever written: the zeros past them stay for the
            // next row.
            if (scratch[0].size() != n + pad)
                for (auto& v : scratch)
                    v.assign(n + pad, 0);
            L* cur = scratch[0].data();
            L* next = scratch[1].data();
            for (std::size_t x = 0; x < n; ++x)
                cur[x] = L((bytes[x] != 0) == want);
            for (L m = 1; int(m) < cap; m = L(2 * m)) {
                const L* __restrict from = cur;
                L* __restrict to = next;
                for (std::size_t x = 0; x < n; ++x) {
                    const L here = from[x], there = from[x + m];
                    to[x] = here == m ? L(m + there) : here;
                }
                std::swap(cur, next);
            }
            const L top = L(cap);
            for (std::size_t x = 0; x < n; ++x)
                out[x] = std::min(cur[x], top);
        } else {
            int run = 0;
            for (int x = W - 1; x >= 0; --x) {
                run = (bytes[x] != 0) == want ? std::min(run + 1, cap) : 0;
                out[x] = L(run);
            }
        }
    }
};

// The widest run of the kernel: no test looks at a longer stretch.
int WidestRun(const Runs& k) {
    int widest = 1;
    for (const Run& r : k.runs)
        widest = std::max(widest, r.b - r.a + 1);
    return widest;
}

template <class T>
T* RoiRow(PvImageBase& image, int y, int z) {
    return reinterpret_cast<T*>(image.roiBegin + std::size_t(z) * image.sliceBytes +
                                std::size_t(y) * image.rowBytes);
}

// Per row: keep[x] is set when every offset of the kernel lands on an object inside the ROI.
// A run (a .. b) from x needs an object stretch of b - a + 1 from x + a in the row it names;
// a stretch never reaches past the row's end, so only where x + a falls outside the row
// needs its own test.
template <class L, class T>
void ErodeWith(PvImageBase& image, const Runs& k) {
    const Objects<L> objects(image, true, WidestRun(k));
    const int W = objects.W, H = objects.H, D = objects.D;
    std::vector<unsigned char> keep(static_cast<std::size_t>(W));
    for (int z = 0; z < D; ++z)
        for (int y = 0; y < H; ++y) {
            std::fill(keep.begin(), keep.end(), k.outside ? 0 : 1);
            for (const Run& r : k.runs) {
                const int sy = y + r.dy, sz = z + r.dz;
                if (sy < 0 || sy >= H || sz < 0 || sz >= D) {
                    std::fill(keep.begin(), keep.end(), 0);
                    break;
                }
                // Where the run starts inside the row (offsets reach less than W).
                const int first = std::max(0, -r.a), last = std::min(W, W - r.a);
                const int need = r.b - r.a + 1;
                std::fill(keep.begin(), keep.begin() + first, 0);
                std::fill(keep.begin() + last, keep.end(), 0);
                const L* from = objects.Lengths(sy, sz) + r.a;
                unsigned char* flags = keep.data();
                for (int x = first; x < last; ++x)
                    flags[x] &= static_cast<unsigned char>(from[x] >= L(need));
            }
            // An object voxel is one whose own run is not empty.
            const L* object = objects.Lengths(y, z);
            T* row = RoiRow<T>(image, y, z);
            for (int x = 0; x < W; ++x)
                if (object[x] != 0 && keep[std::size_t(x)] == 0)
                    row[x] = T{};
        }
}

// Per row: hit[x] is set when some offset carries an object voxel onto x; only 0 voxels with
// a hit then look for their first writer. A run (a .. b) brings the objects of (x - b ..
// x - a) in the row it names, found where the background stretch from the span's start ends.
template <class L, class T>
void DilateWith(PvImageBase& image, const Runs& reversed) {
    const Objects<L> objects(image, false, WidestRun(reversed));
    const int W = objects.W, H = objects.H, D = objects.D;
    std::vector<unsigned char> hit(static_cast<std::size_t>(W));
    for (int z = 0; z < D; ++z)
        for (int y = 0; y < H; ++y) {
            std::fill(hit.begin(), hit.end(), 0);
            bool any = false;
            for (const Run& r : reversed.runs) {
                const int sy = y - r.dy, sz = z - r.dz;
                if (sy < 0 || sy >= H || sz < 0 || sz >= D)
                    continue;
                any = true;
                const L* gaps = objects.Lengths(sy, sz);
                // Where the whole span lies inside the row; the ends are clipped one by one.
                const int inLo = std::max(0, r.b), inHi = std::min(W - 1, W - 1 + r.a);
                const int need = r.b - r.a + 1;
                unsigned char* flags = hit.data();
                if (inLo <= inHi) {
                    const L* from = gaps - r.b;
                    for (int x = inLo; x <= inHi; ++x)
                        flags[x] |= static_cast<unsigned char>(from[x] < L(need));
                }
                const auto edge = [&](int x) {
                    const int lo = std::max(0, x - r.b), hi = std::min(W - 1, x - r.a);
                    if (lo <= hi && int(gaps[lo]) < hi - lo + 1)
                        flags[x] = 1;
                };
                for (int x = 0; x < std::min(inLo, W); ++x)
                    edge(x);
                for (int x = std::max(inHi + 1, inLo); x < W; ++x)
                    edge(x);
            }
            if (!any)
                continue;
            T* row = RoiRow<T>(image, y, z);
            for (int x = 0; x < W; ++x) {
                // Hits are rare in most rows: skip eight clear flags at a time.
                std::uint64_t eight;
                if (x + 8 <= W) {
                    std::memcpy(&eight, hit.data() + x, sizeof eight);
                    if (eight == 0) {
                        x += 7;
                        continue;
                    }
                }
                if (hit[std::size_t(x)] == 0 || detail::Measure(row[x], 0) != 0)
                    continue;
                // The first writer is the object voxel earliest in ROI order among those that
                // reach x: runs are tried from the last offset, and in a run's span the
                // earliest object is the one.
                for (const Run& r : reversed.runs) {
                    const int sy = y - r.dy, sz = z - r.dz;
                    if (sy < 0 || sy >= H || sz < 0 || sz >= D)
                        continue;
                    const int lo = std::max(0, x - r.b), hi = std::min(W - 1, x - r.a);
                    if (lo > hi)
                        continue;
                    const int at = lo + int(objects.Lengths(sy, sz)[lo]);
                    if (at > hi)
                        continue;
                    // Writes land only on voxels that were 0, never on object voxels, so
                    // every source value is read unchanged.
                    const T& source = RoiRow<T>(image, sy, sz)[at];
                    if constexpr (PvPixelTraits<T>::isColour) {
                        using C = typename PvPixelTraits<T>::Channel;
                        row[x].R = row[x].G = row[x].B = C(source.Intensity());
                    } else {
                        row[x] = source;
                    }
                    break;
                }
            }
        }
}

} // namespace

void Erode(PvImageBase& image, const std::vector<PvPoint3>& kernel) {
    if (kernel.empty() || !image.IsValid())
        return;
    const Runs k = MakeRuns(kernel, int(image.roiWidth), int(image.roiHeight), int(image.roiDepth));
    analysis::VisitPixelType(image, "Erode", [&](auto tag) {
        using T = typename decltype(tag)::type;
        if (WidestRun(k) <= 128)
            ErodeWith<std::uint8_t, T>(image, k);
        else
            ErodeWith<std::int32_t, T>(image, k);
    });
}

void Dilate(PvImageBase& image, const std::vector<PvPoint3>& kernel) {
    if (kernel.empty() || !image.IsValid())
        return;
    Runs k = MakeRuns(kernel, int(image.roiWidth), int(image.roiHeight), int(image.roiDepth));
    // The first writer of a voxel is the object voxel earliest in ROI order among those that
    // reach it: the offset latest in (z, y, x) order. So runs are tried from the last.
    std::reverse(k.runs.begin(), k.runs.end());
    analysis::VisitPixelType(image, "Dilate", [&](auto tag) {
        using T = typename decltype(tag)::type;
        if (WidestRun(k) <= 128)
            DilateWith<std::uint8_t, T>(image, k);
        else
            DilateWith<std::int32_t, T>(image, k);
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
