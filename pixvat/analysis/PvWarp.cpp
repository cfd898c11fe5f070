// Thin-plate-spline warping (the landmark system solved once through the pseudo-inverse, then
// every output voxel mapped back and interpolated) and morphing built on it.
#include "pixvat/analysis/PvWarp.h"

#include "pixvat/analysis/PvMatrix.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/ops/PvImageFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pixvat {

namespace {

// r^2 ln r^2 of a squared distance; 0 at 0.
double RadialKernel(double d) {
    // The zero test matters because log(0) is minus infinity, and 0 times it gives NaN, which
    // would spread into every coefficient. For example, d = 4 gives 4 ln 4 ≈ 5.545.
    return d != 0 ? d * std::log(d) : 0.0;
}

// p is a point of the from set, which is where the warp samples, and q is its partner in the to
// set, which is where the output grid sits.
struct Pair {
    double px = 0, py = 0, qx = 0, qy = 0;
};

// n pairs (0, 0) filled from the groups in order; the walk stops at n places and where either
// set has no point.
std::vector<Pair> CollectPairs(const PvLandMark& from, const PvLandMark& to, std::size_t n) {
    std::vector<Pair> pairs(n);
    std::size_t next = 0;
    // Groups are matched by index, and within a group the k-th points pair up. Points left over in
    // the longer group are skipped. For example, with group sizes {3, 2} and {2, 2} and n = 4, the
    // pairs come from group 0 points 0 and 1, then group 1 points 0 and 1.
    for (std::size_t g = 0; g < from.groups.size() && g < to.groups.size(); ++g) {
        const std::size_t count = std::min(from.groups[g].size(), to.groups[g].size());
        for (std::size_t k = 0; k < count && next < n; ++k, ++next) {
            pairs[next] = {from.groups[g][k].x, from.groups[g][k].y, to.groups[g][k].x,
                           to.groups[g][k].y};
        }
    }
    return pairs;
}

// A progress line: "    NAME(units)" and then a dot whenever a single-precision counter, stepped
// by 80 / units, passes 1.
class Progress {
public:
    // PvVerbose is read only here, so a change made while the object lives does not switch its
    // output. Morphing relies on this to keep its own dots while it silences the inner warps.
    Progress(const char* name, long units) : m_on(PvVerbose), m_step(80.0f / float(units)) {
        if (m_on)
            std::fprintf(stderr, "    %s(%ld)", name, units);
    }
    void Step() {
        if (!m_on)
            return;
        // At most one dot is printed per call. With step 0.5 (160 units) the counter reads 0.5,
        // then 1.0 (not above 1), then 1.5, so a dot appears on every second call from the third
        // on.
        m_counter += m_step;
        if (m_counter > 1) {
            m_counter -= 1;
            std::fputc('.', stderr);
        }
    }

private:
    bool m_on;
    float m_step;
    float m_counter = 0;
};

} // namespace

template <class T>
std::unique_ptr<PvImage<T>> Warping(const PvImage<T>& image, const PvLandMark& from,
                                    const PvLandMark& to) {
    const unsigned w = image.roiWidth, h = image.roiHeight;
    auto result = std::make_unique<PvImage<T>>(w, h, 1);
    // The declared counts, not the points actually stored, decide the size of the system.
    const std::size_t n = std::min(from.declaredCount, to.declaredCount);
    const std::vector<Pair> pairs = CollectPairs(from, to, n);

    // L = [K P; P^T 0]: the kernel between target landmarks and their affine part.
    PvMatrix<double> K = MakeMatrix<double>(n, n), P = MakeMatrix<double>(n, 3);
    // Only pairs with j > i are computed and mirrored into both halves. The diagonal is never
    // written, and the kernel of distance 0 is 0 anyway. Each row of P is [1, qx, qy].
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const double dx = pairs[i].qx - pairs[j].qx, dy = pairs[i].qy - pairs[j].qy;
            K[i][j] = K[j][i] = RadialKernel(dx * dx + dy * dy);
        }
        P[i] = {1.0, pairs[i].qx, pairs[i].qy};
    }
    // For n = 4, L is 7 x 7: K at the origin, P starting at column n, P^T starting at row n, and
    // the lower-right 3 x 3 block left as created.
    PvMatrix<double> L = MakeMatrix<double>(n + 3, n + 3);
    SetBlock(L, K, 0, 0);
    SetBlock(L, P, 0, n);
    SetBlock(L, Transpose(P), n, 0);
    // The three trailing zeros hold the kernel weights to sum to zero against 1, qx and qy. This
    // leaves any affine motion to the last three coefficients.
    PvVector<double> vx(n + 3, 0.0), vy(n + 3, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        vx[i] = pairs[i].px;
        vy[i] = pairs[i].py;
    }
    // One inverse serves both axes. The first n entries of wx and wy weight the kernels, and the
    // last three are the constant, x and y terms.
    const PvMatrix<double> inverse = Inverse(L);
    const PvVector<double> wx = inverse * vx, wy = inverse * vy;
    if (wx.size() != n + 3 || wy.size() != n + 3)
        return result; // a fatal report that returned

    Progress progress("Warping", long(h));
    // r has the same layout as wx. For example, if every p equals q + (5, 0), the weights come out
    // 0 and the affine terms are 5, 1, 0, so voxel (10, 7) samples (15, 7).
    PvVector<double> r(n + 3, 0.0);
    const double maxX = double(w) - 1, maxY = double(h) - 1;
    // Output voxels are written in the loops' order, x fastest, one row after another. Each voxel
    // is interpolated in slice 0.
    T* out = reinterpret_cast<T*>(result->data);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            for (std::size_t k = 0; k < n; ++k) {
                const double dx = double(x) - pairs[k].qx, dy = double(y) - pairs[k].qy;
                r[k] = RadialKernel(dx * dx + dy * dy);
            }
            r[n] = 1;
            r[n + 1] = x;
            r[n + 2] = y;
            double sx = 0, sy = 0;
            for (std::size_t i = 0; i < n + 3; ++i) {
                sx += r[i] * wx[i];
                sy += r[i] * wy[i];
            }
            // A position that is not a number (a system that degenerated) samples the corner.
            if (!std::isfinite(sx))
                sx = 0;
            if (!std::isfinite(sy))
                sy = 0;
            // A position outside the ROI samples its edge. For example, with w = 100, sx = 120
            // becomes 99.
            sx = std::clamp(sx, 0.0, maxX);
            sy = std::clamp(sy, 0.0, maxY);
            *out++ = image.Interpolate(float(sx), float(sy), 0.0f);
        }
        // One step per row, matching the h units given to Progress.
        progress.Step();
    }
    return result;
}

// Only these seven types are instantiated, and they are exactly the ones ThinPlateWarp dispatches
// to.
#define PV_WARPING(T)                                                                              \
    template std::unique_ptr<PvImage<T>> Warping(const PvImage<T>&, const PvLandMark&,             \
                                                 const PvLandMark&);
PV_WARPING(unsigned char)
PV_WARPING(short)
PV_WARPING(int)
PV_WARPING(float)
PV_WARPING(PvRGB<unsigned char>)
PV_WARPING(PvRGB<short>)
PV_WARPING(PvRGB<float>)
#undef PV_WARPING

std::unique_ptr<PvImageBase> ThinPlateWarp(const PvImageBase& image, const PvLandMark& from,
                                           const PvLandMark& to) {
    // The typed null pointer serves only to name the image type. The downcast depends on pixelCode
    // matching the image's real type.
    const auto as = [&](auto* typed) -> std::unique_ptr<PvImageBase> {
        using Image = std::remove_pointer_t<decltype(typed)>;
        return Warping(static_cast<const Image&>(image), from, to);
    };
    switch (image.pixelCode) {
    case 65:
        return as(static_cast<PvImage<unsigned char>*>(nullptr));
    case 2:
        return as(static_cast<PvImage<short>*>(nullptr));
    case 3:
        return as(static_cast<PvImage<int>*>(nullptr));
    case 5:
        return as(static_cast<PvImage<float>*>(nullptr));
    case 321:
        return as(static_cast<PvImage<PvRGB<unsigned char>>*>(nullptr));
    case 258:
        return as(static_cast<PvImage<PvRGB<short>>*>(nullptr));
    case 261:
        return as(static_cast<PvImage<PvRGB<float>>*>(nullptr));
    default:
        break;
    }
    PvWarning("ThinPlateWarp", "Unsupported pixel format %d!", int(image.pixelCode));
    // The byte copy has one of the handled codes, so the recursive call warps it directly.
    auto byteImage = NewByteImage(image);
    image.CopyPixelsTo(*byteImage, 0, 0);
    return ThinPlateWarp(*byteImage, from, to);
}

namespace {

// A copy of the image's ROI as an image of its own (TypeCopyFrom, then assignment).
std::unique_ptr<PvImageBase> CopyOf(const PvImageBase& image) {
    auto copy = TypeCopyFrom(image);
    *copy = image;
    return copy;
}

} // namespace

bool PvImageList::Morphing(const PvImageBase& source, const PvImageBase& target,
                           const PvLandMark& sourceLandmarks, const PvLandMark& targetLandmarks,
                           int frames) {
    // The list is cleared first, so a false return leaves it empty.
    images.clear();
    if (frames < 0) {
        PvError("Morphing", "The number of frames must not be negative!");
        return false;
    }
    if (PvElementKind(int(source.pixelCode)) != 1) {
        PvError("Morphing", "The source image is not a BYTE image!");
        return false;
    }
    if (PvElementKind(int(target.pixelCode)) != 1) {
        PvError("Morphing", "The target image is not a BYTE image!");
        return false;
    }
    // Every frame is stacked as a slice of the first one's size.
    if (source.roiWidth != target.roiWidth || source.roiHeight != target.roiHeight) {
        PvError("Morphing", "The images have different sizes!");
        return false;
    }
    // Gray meets colour as its colour conversion.
    std::unique_ptr<PvImageBase> S = CopyOf(source), T = CopyOf(target);
    if (S->pixelCode != T->pixelCode) {
        if (!PvIsColourCode(int(S->pixelCode)))
            S = ConvertToRGB(std::move(S));
        else
            T = ConvertToRGB(std::move(T));
    }

    // Slot 0 holds the source copy and slot frames + 1 the target copy. With frames = 0 the list
    // has just these two and no warp runs.
    images.resize(std::size_t(frames) + 2);
    images.front() = CopyOf(*S);
    images.back() = CopyOf(*T);
    Progress progress("Morphing", frames);
    for (int k = 1; k <= frames; ++k) {
        // For frames = 3, t takes the values 0.25, 0.5 and 0.75.
        const float t = float(k) / float(frames + 1);
        const float s = 1.0f - t;
        // Each intermediate landmark is s·source + t·target. At t = 0.25, a point at (0, 0) in the
        // source and (40, 20) in the target lies at (10, 5).
        PvLandMark between = sourceLandmarks;
        between *= s;
        between += targetLandmarks.ScaledCopy(t);

        // The inner warps print no progress lines here. Afterwards PvVerbose is set to true, not
        // to its earlier value.
        PvVerbose = false;
        // Both images are warped onto the same intermediate landmarks so that their features line
        // up before the blend s·S + t·T.
        std::unique_ptr<PvImageBase> frame = ThinPlateWarp(*S, sourceLandmarks, between);
        std::unique_ptr<PvImageBase> warpedTarget = ThinPlateWarp(*T, targetLandmarks, between);
        PvVerbose = true;
        *warpedTarget *= t;
        *frame *= s;
        *frame += *warpedTarget;
        // At t = 0.25 the frame is three quarters warped source and one quarter warped target.
        images[std::size_t(k)] = std::move(frame);
        progress.Step();
    }
    return true;
}

} // namespace pixvat
