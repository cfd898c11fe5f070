// Borders and canvases, mirror and flip, rotation, rescaling and resampling to voxel size 1,
// one body for every pixel type.

#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/ops/PvImage.h"
#include "pixvat/ops/PvVectorUnits.h"
#include "pixvat/ops/PvVoxel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pixvat {

namespace detail {

// Where new coordinate p of one axis takes its voxel from: the kept block lies at [at,
// at + kept) in the new image and starts at from in the old one. Outside the block the
// mirror reflects about the block's edges with the edge voxel repeated, and again beyond
// twice the block (period 2 kept); without the mirror the answer is -1 (filled).
inline std::int64_t BorderSource(std::int64_t p, std::int64_t at, std::int64_t kept,
                                 std::int64_t from, bool mirror) {
    std::int64_t q = p - at;
    if (q >= 0 && q < kept)
        return from + q;
    if (!mirror)
        return -1;
    const std::int64_t period = 2 * kept;
    q %= period;
    if (q < 0)
        q += period;
    if (q >= kept)
        q = period - 1 - q;
    return from + q;
}

// New extents beyond what the image model can address end the program like the allocation.
inline bool ExtentsFit(std::int64_t w, std::int64_t h, std::int64_t d) {
    constexpr std::int64_t kMax = 0xFFFFFFFFll;
    if (w <= kMax && h <= kMax && d <= kMax)
        return true;
    PvError("ImageBase Allocate", "Image too large! (%lld x %lld x %lld)",
            static_cast<long long>(w), static_cast<long long>(h), static_cast<long long>(d));
    return false;
}

// Fills every voxel of work by sampling this image at fx, fy, fz that grow by the steps from
// 0 (single-precision sums, as a running position); a sample whose integer part lies outside
// the image stays 0. The column positions are the same in every row, so they are worked out
// once.
template <class T>
void Resample(const PvImageBase& image, PvImageBase& work, float sx, float sy, float sz) {
    struct Column {
        bool inside;
        unsigned ix, ix1;
        double x, fx;
    };
    const double lastX = double(image.width) - 1, lastY = double(image.height) - 1,
                 lastZ = double(image.depth) - 1;
    std::vector<Column> columns(work.width);
    float fx = 0;
    for (auto& c : columns) {
        c.inside = fx < float(image.width);
        c.x = std::min(double(fx), lastX);
        c.ix = unsigned(std::int64_t(c.x));
        c.ix1 = c.ix + 1 < image.width ? c.ix + 1 : c.ix;
        c.fx = c.x - c.ix;
        fx += sx;
    }
    const T* base = reinterpret_cast<const T*>(image.data);
    const std::size_t w = image.width;
    T* out = reinterpret_cast<T*>(work.data);
    float fz = 0;
    for (unsigned k = 0; k < work.depth; ++k, fz += sz) {
        float fy = 0;
        for (unsigned i = 0; i < work.height; ++i, fy += sy, out += work.width) {
            if (!(fy < float(image.height) && fz < float(image.depth)))
                continue;
            const double y = std::min(double(fy), lastY), z = std::min(double(fz), lastZ);
            if (image.depth != 1) {
                for (unsigned j = 0; j < work.width; ++j)
                    if (columns[j].inside)
                        out[j] = SampleInside<T>(image, columns[j].x, y, z);
                continue;
            }
            const auto iy = unsigned(std::int64_t(y));
            const unsigned iy1 = iy + 1 < image.height ? iy + 1 : iy;
            const T* r0 = base + iy * w;
            const T* r1 = base + iy1 * w;
            const double wy = y - iy;
            for (unsigned j = 0; j < work.width; ++j) {
                const Column& c = columns[j];
                if (c.inside)
                    out[j] = BlendRows(r0, r1, c.ix, c.ix1, c.fx, wy);
            }
        }
    }
}

} // namespace detail

template <class T>
void PvImage<T>::AddBorder(int n, bool fill, float value) {
    AddBorder(n, n, n, n, n, n, fill, value);
}

template <class T>
void PvImage<T>::AddBorder(int left, int right, int top, int bottom, bool fill, float value) {
    AddBorder(left, right, top, bottom, 0, 0, fill, value);
}

template <class T>
void PvImage<T>::AddBorder2D(int n, bool fill, float value) {
    AddBorder(n, n, n, n, 0, 0, fill, value);
}

template <class T>
void PvImage<T>::AddBorder(int left, int right, int top, int bottom, int front, int back, bool fill,
                           float value) {
    if ((left | right | top | bottom | front | back) == 0 || !data)
        return;
    using I = std::int64_t;
    const I W = I(width) + left + right, H = I(height) + top + bottom, D = I(depth) + front + back;
    if (W < 1 || H < 1 || D < 1)
        return; // nothing would be left on some axis
    if (!detail::ExtentsFit(W, H, D))
        return;
    std::size_t count = 0, bytes = 0;
    if (!PvCheckedMul(std::size_t(W) * std::size_t(H), std::size_t(D), count) ||
        !PvCheckedMul(count, sizeof(T), bytes)) {
        PvError("ImageBase Allocate", "Image too large! (%lld x %lld x %lld)",
                static_cast<long long>(W), static_cast<long long>(H), static_cast<long long>(D));
        return;
    }
    auto* buffer = PvNewBuffer(bytes, PvBufferStart::Zero);
    T* out = reinterpret_cast<T*>(buffer);
    if (fill)
        std::fill(out, out + count,
                  detail::FromChannels<T>([value](int) { return double(value); }));

    // The kept block: the old extent less the cut margins, from the cut in the old image to
    // the added margin in the new one. An axis cut away entirely leaves only the fill (0
    // when mirroring), since there is nothing to reflect.
    const I keptW = I(width) + std::min(left, 0) + std::min(right, 0);
    const I keptH = I(height) + std::min(top, 0) + std::min(bottom, 0);
    const I keptD = I(depth) + std::min(front, 0) + std::min(back, 0);
    const I fromX = std::max(-left, 0), fromY = std::max(-top, 0), fromZ = std::max(-front, 0);
    const I atX = std::max(left, 0), atY = std::max(top, 0), atZ = std::max(front, 0);
    const bool mirror = !fill;
    if (keptW >= 1 && keptH >= 1 && keptD >= 1) {
        std::vector<I> columns(static_cast<std::size_t>(W));
        for (I x = 0; x < W; ++x)
            columns[std::size_t(x)] = detail::BorderSource(x, atX, keptW, fromX, mirror);
        const T* old = reinterpret_cast<const T*>(data);
        for (I z = 0; z < D; ++z) {
            const I sz = detail::BorderSource(z, atZ, keptD, fromZ, mirror);
            if (sz < 0)
                continue;
            for (I y = 0; y < H; ++y) {
                const I sy = detail::BorderSource(y, atY, keptH, fromY, mirror);
                if (sy < 0)
                    continue;
                const T* src = old + (std::size_t(sz) * height + std::size_t(sy)) * width;
                T* dst = out + (std::size_t(z) * std::size_t(H) + std::size_t(y)) * std::size_t(W);
                std::copy(src + fromX, src + fromX + keptW, dst + atX);
                if (!mirror)
                    continue;
                for (I x = 0; x < atX; ++x)
                    dst[x] = src[columns[std::size_t(x)]];
                for (I x = atX + keptW; x < W; ++x)
                    dst[x] = src[columns[std::size_t(x)]];
            }
        }
    }
    Allocate(unsigned(W), unsigned(H), unsigned(D), buffer);
}

template <class T>
void PvImage<T>::Mirror() {
    for (unsigned z = 0; z < roiDepth; ++z)
        for (unsigned y = 0; y < roiHeight; ++y) {
            T* row = reinterpret_cast<T*>(VoxelAddress(int(roiX1), int(roiY1 + y), int(roiZ1 + z)));
            std::reverse(row, row + roiWidth);
        }
}

template <class T>
void PvImage<T>::Flip() {
    for (unsigned z = 0; z < roiDepth; ++z)
        for (unsigned j = 0; j < roiHeight / 2; ++j) {
            const int z0 = int(roiZ1 + z);
            T* a = reinterpret_cast<T*>(VoxelAddress(int(roiX1), int(roiY1 + j), z0));
            T* b = reinterpret_cast<T*>(VoxelAddress(int(roiX1), int(roiY2 - j), z0));
            std::swap_ranges(a, a + roiWidth, b);
        }
}

namespace detail {

// One output row of a rotation of gray voxels, in chunks of columns: the source positions,
// their tests, integer parts and weights four at a time in vectors, the four neighbours
// fetched one by one, the blends four at a time again. Every step is the one the plain loop
// of Rotate takes, in the same order and precision, so the voxels are the same.
struct RotateRow {
    const double* dxc; // (k - ncx) c and (k - ncx) s of every column, padded by 3
    const double* dxs;
    double cx, cy, dys, dyc, maxX, maxY, offX, offY; // offX, offY: the ROI's corner
    std::int64_t first, last;
    std::size_t width, height; // the whole image's; positions stay below 2^31
};

using RotateVec = double __attribute__((vector_size(32)));
using RotateIdx = std::int32_t __attribute__((vector_size(16)));

template <class T>
[[gnu::always_inline]] inline void RotateRowBody(const RotateRow& r, const T* slice, T* out) {
    constexpr std::size_t kChunk = 64;
    constexpr double kEps = 1e-6, kRound = 6755399441055744.0;
    alignas(32) double fx[kChunk], fy[kChunk], value[4][kChunk], blend[kChunk];
    alignas(16) std::int32_t ix[kChunk], iy[kChunk], bad[kChunk];
#define PV_SPLAT(v)                                                                                \
    RotateVec {                                                                                    \
        v, v, v, v                                                                                 \
    }
    const RotateVec eps = PV_SPLAT(kEps), negEps = PV_SPLAT(-kEps), zero = PV_SPLAT(0.0),
                    round = PV_SPLAT(kRound), cx = PV_SPLAT(r.cx), cy = PV_SPLAT(r.cy),
                    dys = PV_SPLAT(r.dys), dyc = PV_SPLAT(r.dyc), maxX = PV_SPLAT(r.maxX),
                    maxY = PV_SPLAT(r.maxY), hiX = PV_SPLAT(r.maxX + kEps),
                    hiY = PV_SPLAT(r.maxY + kEps), offX = PV_SPLAT(r.offX), offY = PV_SPLAT(r.offY);
#undef PV_SPLAT
    for (std::int64_t k0 = r.first; k0 <= r.last; k0 += std::int64_t(kChunk)) {
        const std::size_t n =
            std::size_t(std::min<std::int64_t>(std::int64_t(kChunk), r.last + 1 - k0));
        for (std::size_t i = 0; i < n; i += 4) {
            RotateVec a, b;
            std::memcpy(&a, r.dxc + k0 + std::int64_t(i), sizeof a);
            std::memcpy(&b, r.dxs + k0 + std::int64_t(i), sizeof b);
            // Within 1e-6 of a whole number (ties to even) the position is taken as it.
            RotateVec sx = cx + (a - dys), sy = cy + (b + dyc);
            const RotateVec nx = (sx + round) - round, ny = (sy + round) - round;
            const RotateVec ex = sx - nx, ey = sy - ny;
            sx = (ex <= eps && ex >= negEps) ? nx : sx;
            sy = (ey <= eps && ey >= negEps) ? ny : sy;
            const auto outside = (sx < negEps) | (sx > hiX) | (sy < negEps) | (sy > hiY);
            const RotateVec x = offX + (sx < zero ? zero : (maxX < sx ? maxX : sx));
            const RotateVec y = offY + (sy < zero ? zero : (maxY < sy ? maxY : sy));
            const RotateIdx jx = __builtin_convertvector(x, RotateIdx);
            const RotateIdx jy = __builtin_convertvector(y, RotateIdx);
            const RotateVec wx = x - __builtin_convertvector(jx, RotateVec);
            const RotateVec wy = y - __builtin_convertvector(jy, RotateVec);
            const RotateIdx flag = __builtin_convertvector(outside, RotateIdx);
            std::memcpy(fx + i, &wx, sizeof wx);
            std::memcpy(fy + i, &wy, sizeof wy);
            std::memcpy(ix + i, &jx, sizeof jx);
            std::memcpy(iy + i, &jy, sizeof jy);
            std::memcpy(bad + i, &flag, sizeof flag);
        }
        // Up to the end of the last vector: the lanes past n blend zeros.
        for (std::size_t i = 0; i < (n + 3) / 4 * 4; ++i) {
            if (i >= n || bad[i]) {
                value[0][i] = value[1][i] = value[2][i] = value[3][i] = 0;
                continue;
            }
            const std::size_t x0 = std::size_t(ix[i]), y0 = std::size_t(iy[i]);
            const std::size_t x1 = x0 + 1 < r.width ? x0 + 1 : x0;
            const T* r0 = slice + y0 * r.width;
            const T* r1 = y0 + 1 < r.height ? r0 + r.width : r0;
            value[0][i] = double(r0[x0]);
            value[1][i] = double(r0[x1]);
            value[2][i] = double(r1[x0]);
            value[3][i] = double(r1[x1]);
        }
        for (std::size_t i = 0; i < n; i += 4) {
            RotateVec A, B, D, C, wx, wy;
            std::memcpy(&A, value[0] + i, sizeof A);
            std::memcpy(&B, value[1] + i, sizeof B);
            std::memcpy(&D, value[2] + i, sizeof D);
            std::memcpy(&C, value[3] + i, sizeof C);
            std::memcpy(&wx, fx + i, sizeof wx);
            std::memcpy(&wy, fy + i, sizeof wy);
            const RotateVec v = A + (B - A) * wx + (D - A) * wy + (A - B - D + C) * wx * wy;
            std::memcpy(blend + i, &v, sizeof v);
        }
        T* o = out + k0;
        for (std::size_t i = 0; i < n; ++i)
            if (!bad[i])
                o[i] = FromBlend<T>([&](int) { return blend[i]; });
    }
}

template <class T>
void RotateRowBase(const RotateRow& r, const T* slice, T* out) {
    RotateRowBody(r, slice, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <class T>
[[gnu::target("avx2")]] void RotateRowAvx2(const RotateRow& r, const T* slice, T* out) {
    RotateRowBody(r, slice, out);
}
#endif

template <class T>
void RotateRowFast(const RotateRow& r, const T* slice, T* out) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (UseAvx2()) {
        RotateRowAvx2(r, slice, out);
        return;
    }
#endif
    RotateRowBase(r, slice, out);
}

} // namespace detail

template <class T>
void PvImage<T>::Rotate(float degrees, bool keepSize) {
    if (!data || roiVoxels == 0)
        return;
    // Clockwise as displayed: the mapping turns by (360 - degrees). The centres are the
    // middles of the ROI and of the result, so multiples of 90 degrees move voxels exactly.
    const double phi = (360.0 - double(degrees)) * (3.14159265358979323846 / 180.0);
    const double c = std::cos(phi), s = std::sin(phi);
    const unsigned w0 = roiWidth, h0 = roiHeight, d0 = roiDepth;
    const double cx = (w0 - 1) * 0.5, cy = (h0 - 1) * 0.5;
    std::int64_t W2 = w0, H2 = h0;
    if (!keepSize) {
        const double a = double(w0 - 1), b = double(h0 - 1);
        W2 = std::int64_t(std::floor(std::fabs(a * c) + std::fabs(b * s) + 1e-6)) + 1;
        H2 = std::int64_t(std::floor(std::fabs(a * s) + std::fabs(b * c) + 1e-6)) + 1;
    }
    if (!detail::ExtentsFit(W2, H2, d0))
        return;
    PvImage work(unsigned(W2), unsigned(H2), d0,
                 detail::NewZeroedBuffer(std::size_t(W2) * std::size_t(H2) * d0 * sizeof(T)));
    const double ncx = double(W2 - 1) * 0.5, ncy = double(H2 - 1) * 0.5;
    // Sample positions within 1e-6 of a whole number are taken as it; the ROI test allows
    // the same tolerance, and the position is then held inside the ROI.
    constexpr double kEps = 1e-6;
    const auto snap = [](double v) {
        // Nearest whole number (ties to even) by the add-and-subtract of 1.5 x 2^52, which
        // needs no library call; |v| stays far below 2^51 here.
        constexpr double kRound = 6755399441055744.0;
        const double r = (v + kRound) - kRound;
        return std::fabs(v - r) <= kEps ? r : v;
    };
    const double maxX = double(w0 - 1), maxY = double(h0 - 1);
    T* out = reinterpret_cast<T*>(work.data);
    // Along a row the source moves on a line, so the columns that can fall inside the ROI
    // form one run; it is found with a voxel to spare on each side and tested exactly below.
    const auto columnsInside = [&](double dy, std::int64_t& first, std::int64_t& last) {
        double lo = 0, hi = double(W2 - 1);
        const auto limit = [&](double start, double step, double maxV) {
            if (std::fabs(step) < 1e-12) {
                if (start < -1 || start > maxV + 1)
                    hi = -1;
                return;
            }
            double a = (-1 - start) / step, b = (maxV + 1 - start) / step;
            if (a > b)
                std::swap(a, b);
            lo = std::max(lo, a);
            hi = std::min(hi, b);
        };
        limit(cx - ncx * c - dy * s, c, maxX);
        limit(cy - ncx * s + dy * c, s, maxY);
        first = hi < lo ? 1 : std::int64_t(std::floor(lo));
        last = hi < lo ? 0 : std::int64_t(std::ceil(hi));
        first = std::max<std::int64_t>(first, 0);
        last = std::min<std::int64_t>(last, W2 - 1);
    };
    // dx c and dx s of every column, the same products the mapping forms for each voxel.
    // (Padded by three for the vectors of the gray rows.)
    std::vector<double> dxc(static_cast<std::size_t>(W2) + 3),
        dxs(static_cast<std::size_t>(W2) + 3);
    for (std::int64_t k = 0; k < W2; ++k) {
        dxc[std::size_t(k)] = (double(k) - ncx) * c;
        dxs[std::size_t(k)] = (double(k) - ncx) * s;
    }
    // Integer gray voxels take the vector rows while every position fits 32 bits (floating
    // ones keep the plain loop, whose NaNs carry the payloads its order of operands gives).
    constexpr bool kGrayIntegers = !PvPixelTraits<T>::isColour && !PvPixelTraits<T>::isFloat;
    constexpr std::size_t kIndexLimit = std::size_t(1) << 30;
    const bool vectorRows =
        kGrayIntegers && width < kIndexLimit && height < kIndexLimit && detail::UseVectorLoops();
    detail::RotateRow row{dxc.data(),    dxs.data(),    cx, cy, 0,     0,     maxX, maxY,
                          double(roiX1), double(roiY1), 0,  0,  width, height};
    for (unsigned z = 0; z < d0; ++z)
        for (std::int64_t l = 0; l < H2; ++l, out += W2) {
            const double dy = double(l) - ncy, dys = dy * s, dyc = dy * c;
            std::int64_t first, last;
            columnsInside(dy, first, last);
            if constexpr (kGrayIntegers) {
                if (vectorRows) {
                    row.dys = dys;
                    row.dyc = dyc;
                    row.first = first;
                    row.last = last;
                    detail::RotateRowFast<T>(row,
                                             reinterpret_cast<const T*>(data) +
                                                 std::size_t(roiZ1 + z) * height * width,
                                             out);
                    continue;
                }
            }
            for (std::int64_t k = first; k <= last; ++k) {
                const double sx = snap(cx + (dxc[std::size_t(k)] - dys));
                const double sy = snap(cy + (dxs[std::size_t(k)] + dyc));
                if (sx < -kEps || sx > maxX + kEps || sy < -kEps || sy > maxY + kEps)
                    continue;
                out[k] = detail::SampleSlice<T>(*this, roiX1 + std::clamp(sx, 0.0, maxX),
                                                roiY1 + std::clamp(sy, 0.0, maxY), roiZ1 + z);
            }
        }
    if (keepSize) {
        Replace(work, 0, 0, 0);
        return;
    }
    // The rotated ROI becomes the whole image; voxel size, background and display range stay.
    detail::AdoptBuffer(*this, work);
}

template <class T>
void PvImage<T>::Scale(float factor) {
    int d = TruncTo<int>(double(depth) * factor);
    if (d == 0)
        d = 1;
    Scale(TruncTo<int>(double(width) * factor), TruncTo<int>(double(height) * factor), d);
}

template <class T>
void PvImage<T>::Scale(int w, int h, int d) {
    if (!data)
        return;
    if (d == -1)
        d = int(depth);
    if (std::int64_t(w) == width && std::int64_t(h) == height && std::int64_t(d) == depth)
        return;
    if (w < 1 || h < 1 || d < 1) {
        PvError("ImageBase Allocate", "Zero size given! (%d x %d x %d)", w, h, d);
        return;
    }
    const float sx = float(double(width) / w), sy = float(double(height) / h),
                sz = float(double(depth) / d);
    PvImage work{unsigned(w), unsigned(h), unsigned(d)};
    if (!work.data)
        return;
    detail::Resample<T>(*this, work, sx, sy, sz);
    // The new image's voxel size is scaled; background and display range start afresh.
    detail::AdoptBuffer(*this, work);
    voxelSizeX *= sx;
    voxelSizeY *= sy;
    voxelSizeZ *= sz;
    background = 0.0f;
    displayLow = displayHigh = -1.0f;
}

template <class T>
void PvImage<T>::Isotropic(PvImageBase& out) {
    if (!data)
        return;
    // Steps of one new voxel in old voxels; a voxel size that is not positive and finite has
    // no isotropic counterpart and is refused like an empty size.
    const auto step = [](float size) {
        return std::isfinite(size) && size > 0 ? 1.0f / size : 0.0f;
    };
    const float rx = step(voxelSizeX), ry = step(voxelSizeY);
    const float rz = depth == 1 ? 1.0f : step(voxelSizeZ);
    const auto extent = [](unsigned n, float r) {
        return r > 0 && std::isfinite(r) ? std::trunc(double(n) / r) : 0.0;
    };
    const double nw = extent(width, rx), nh = extent(height, ry);
    const double nd = depth == 1 ? 1.0 : extent(depth, rz);
    if (nw < 1 || nh < 1 || nd < 1) {
        PvError("ImageBase Allocate", "Zero size given! (%d x %d x %d)", int(nw), int(nh), int(nd));
        return;
    }
    if (!detail::ExtentsFit(std::int64_t(std::min(nw, 1e18)), std::int64_t(std::min(nh, 1e18)),
                            std::int64_t(std::min(nd, 1e18))))
        return;
    PvImage work{unsigned(nw), unsigned(nh), unsigned(nd)};
    if (!work.data)
        return;
    detail::Resample<T>(*this, work, rx, ry, rz);
    const float background0 = background, low = displayLow, high = displayHigh;
    work.voxelSizeX = voxelSizeX;
    work.voxelSizeY = voxelSizeY;
    work.voxelSizeZ = voxelSizeZ;
    work.background = background0;
    work.displayLow = low;
    work.displayHigh = high;
    work.CopyPixelsTo(out, 0.0f, 0.0f);
    out.background = background0;
    out.displayLow = low;
    out.displayHigh = high;
    out.voxelSizeX = out.voxelSizeY = out.voxelSizeZ = 1.0f;
}

} // namespace pixvat
