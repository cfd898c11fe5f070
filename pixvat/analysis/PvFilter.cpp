// Outlier removal and the separable Gaussian blur.
#include "pixvat/analysis/PvFilter.h"

#include "pixvat/analysis/analysis_support.h"
#include "pixvat/image/PvClamp.h"
#include "pixvat/ops/PvImage.h"
#include "pixvat/ops/PvVectorUnits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// The filter loops work a chunk of consecutive values at once, as a few vectors of the
// compiler's vector extension of Bytes bytes (lowered to whatever the processor has); the
// sums are taken value by value in the same order as the scalar loops, so results depend
// neither on the vectors' width nor on the processor.
template <class R, std::size_t Bytes>
struct Lanes {
    typedef R V __attribute__((vector_size(Bytes)));
    static constexpr std::size_t kPerVector = Bytes / sizeof(R);
    static constexpr std::size_t kVectors = Bytes == 16 ? 8 : 4; // what the registers hold
    static constexpr std::size_t kChunk = kPerVector * kVectors;
    // Loads and stores through memory, so that no function passes a wide vector by value.
    [[gnu::always_inline]] static void Load(V& v, const R* p) { std::memcpy(&v, p, sizeof v); }
    [[gnu::always_inline]] static void Store(R* p, const V& v) { std::memcpy(p, &v, sizeof v); }
};

// The baseline vectors: 16 bytes (SSE2 on x86-64).
constexpr std::size_t kBaseBytes = 16;

// The renormalising factors of one axis: 1 / (sum of the taps that fall inside the line).
template <class R>
std::vector<R> InverseSums(std::size_t length, const std::vector<R>& k) {
    const auto r = std::ptrdiff_t(k.size()) - 1, L = std::ptrdiff_t(length);
    std::vector<R> inv(length);
    for (std::ptrdiff_t p = 0; p < L; ++p) {
        double s = 0;
        for (std::ptrdiff_t t = -r; t <= r; ++t)
            if (p + t >= 0 && p + t < L)
                s += double(k[std::size_t(std::abs(t))]);
        inv[std::size_t(p)] = R(1.0 / s);
    }
    return inv;
}

// One axis' kernel with its renormalising factors.
template <class R>
struct AxisKernel {
    std::vector<R> taps; // taps[t] for t = 0 .. r; fewer than 2 means no filtering
    std::vector<R> inv;
    std::size_t Reach() const { return taps.size() - 1; }
    bool Filters() const { return taps.size() >= 2; }
};

template <class R>
AxisKernel<R> MakeAxisKernel(double sigma, std::size_t length) {
    AxisKernel<R> a;
    if (sigma > 0 && length >= 2) {
        a.taps = HalfKernel<R>(sigma, length);
        a.inv = InverseSums(length, a.taps);
    }
    return a;
}

// Filters one line: out[p] becomes the renormalised weighted mean of src around p, written
// as value + weighted mean of the differences from it, so a constant stretch stays exactly
// constant. out and src are different lines.
template <class R, std::size_t Bytes>
[[gnu::always_inline]] inline void FilterLineBody(R* out, const R* src, std::size_t length,
                                                  const AxisKernel<R>& a) {
    const auto r = std::ptrdiff_t(a.Reach()), L = std::ptrdiff_t(length);
    const R* k = a.taps.data();
    // One value near an end, where some taps fall outside.
    const auto edge = [&](std::ptrdiff_t p) {
        const R c = src[p];
        R acc = 0;
        for (std::ptrdiff_t t = 1; t <= r; ++t) {
            if (p + t < L && p - t >= 0)
                acc += k[t] * ((src[p + t] - c) + (src[p - t] - c));
            else if (p + t < L)
                acc += k[t] * (src[p + t] - c);
            else if (p - t >= 0)
                acc += k[t] * (src[p - t] - c);
        }
        return c + acc * a.inv[std::size_t(p)];
    };
    std::ptrdiff_t p = 0;
    for (; p < std::min(r, L); ++p)
        out[p] = edge(p);
    const R scale = a.inv[std::size_t(p < L ? p : 0)]; // every inner value has the full kernel
    using X = Lanes<R, Bytes>;
    using V = typename X::V;
    constexpr auto chunk = std::ptrdiff_t(X::kChunk);
    for (; p + chunk <= L - r; p += chunk) {
        V acc[X::kVectors] = {}, c[X::kVectors];
        for (std::size_t v = 0; v < X::kVectors; ++v)
            X::Load(c[v], src + p + std::ptrdiff_t(v * X::kPerVector));
        for (std::ptrdiff_t t = 1; t <= r; ++t) {
            const R w = k[t];
            for (std::size_t v = 0; v < X::kVectors; ++v) {
                const R* at = src + p + std::ptrdiff_t(v * X::kPerVector);
                V up, down;
                X::Load(up, at + t);
                X::Load(down, at - t);
                acc[v] += w * ((up - c[v]) + (down - c[v]));
            }
        }
        for (std::size_t v = 0; v < X::kVectors; ++v) {
            const V result = c[v] + acc[v] * scale;
            X::Store(out + p + std::ptrdiff_t(v * X::kPerVector), result);
        }
    }
    for (; p < L; ++p)
        out[p] = edge(p);
}

// Combines rows across lines: out[j] = centre[j] + scale * sum over t of the weighted
// differences of before[t][j] and after[t][j] from centre[j] (a null row lies outside).
// out may be a row that no input is read from.
template <class R, std::size_t Bytes>
[[gnu::always_inline]] inline void CombineRowsBody(R* out, const R* centre, const R* const* before,
                                                   const R* const* after, std::size_t n, const R* k,
                                                   std::size_t r, R scale) {
    using X = Lanes<R, Bytes>;
    using V = typename X::V;
    std::size_t j = 0;
    for (; j + X::kChunk <= n; j += X::kChunk) {
        V acc[X::kVectors] = {}, c[X::kVectors];
        for (std::size_t v = 0; v < X::kVectors; ++v)
            X::Load(c[v], centre + j + v * X::kPerVector);
        for (std::size_t t = 0; t < r; ++t) {
            const R w = k[t + 1];
            const R* up = after[t];
            const R* down = before[t];
            if (up && down) {
                for (std::size_t v = 0; v < X::kVectors; ++v) {
                    const std::size_t at = j + v * X::kPerVector;
                    V u, d;
                    X::Load(u, up + at);
                    X::Load(d, down + at);
                    acc[v] += w * ((u - c[v]) + (d - c[v]));
                }
            } else if (const R* one = up ? up : down) {
                for (std::size_t v = 0; v < X::kVectors; ++v) {
                    V o;
                    X::Load(o, one + j + v * X::kPerVector);
                    acc[v] += w * (o - c[v]);
                }
            }
        }
        for (std::size_t v = 0; v < X::kVectors; ++v) {
            const V result = c[v] + acc[v] * scale;
            X::Store(out + j + v * X::kPerVector, result);
        }
    }
    for (; j < n; ++j) {
        R acc = 0;
        for (std::size_t t = 0; t < r; ++t) {
            if (after[t] && before[t])
                acc += k[t + 1] * ((after[t][j] - centre[j]) + (before[t][j] - centre[j]));
            else if (const R* one = after[t] ? after[t] : before[t])
                acc += k[t + 1] * (one[j] - centre[j]);
        }
        out[j] = centre[j] + acc * scale;
    }
}

// The line and row filters compiled twice: with the baseline vectors, and on x86-64 once
// more for AVX2 with vectors twice as wide, for the integer channels, whose values are the
// same either way.

template <class R>
void FilterLineBase(R* out, const R* src, std::size_t length, const AxisKernel<R>& a) {
    FilterLineBody<R, kBaseBytes>(out, src, length, a);
}
template <class R>
void CombineRowsBase(R* out, const R* centre, const R* const* before, const R* const* after,
                     std::size_t n, const R* k, std::size_t r, R scale) {
    CombineRowsBody<R, kBaseBytes>(out, centre, before, after, n, k, r, scale);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <class R>
[[gnu::target("avx2")]] void FilterLineAvx2(R* out, const R* src, std::size_t length,
                                            const AxisKernel<R>& a) {
    FilterLineBody<R, 32>(out, src, length, a);
}
template <class R>
[[gnu::target("avx2")]] void CombineRowsAvx2(R* out, const R* centre, const R* const* before,
                                             const R* const* after, std::size_t n, const R* k,
                                             std::size_t r, R scale) {
    CombineRowsBody<R, 32>(out, centre, before, after, n, k, r, scale);
}
// And for AVX-512, whose floating-point target would fuse multiplies and adds if the build
// allowed contraction; it does not, so each product is rounded as in the other loops.
template <class R>
[[gnu::target("avx512f")]] void FilterLineAvx512(R* out, const R* src, std::size_t length,
                                                 const AxisKernel<R>& a) {
    FilterLineBody<R, 64>(out, src, length, a);
}
template <class R>
[[gnu::target("avx512f")]] void CombineRowsAvx512(R* out, const R* centre, const R* const* before,
                                                  const R* const* after, std::size_t n, const R* k,
                                                  std::size_t r, R scale) {
    CombineRowsBody<R, 64>(out, centre, before, after, n, k, r, scale);
}
#endif

template <class R>
void FilterLine(R* out, const R* src, std::size_t length, const AxisKernel<R>& a, bool wide) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide && detail::UseAvx512())
        return FilterLineAvx512(out, src, length, a);
    if (wide && detail::UseAvx2())
        return FilterLineAvx2(out, src, length, a);
#endif
    FilterLineBase(out, src, length, a);
}

template <class R>
void CombineRows(R* out, const R* centre, const R* const* before, const R* const* after,
                 std::size_t n, const R* k, std::size_t r, R scale, bool wide) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide && detail::UseAvx512())
        return CombineRowsAvx512(out, centre, before, after, n, k, r, scale);
    if (wide && detail::UseAvx2())
        return CombineRowsAvx2(out, centre, before, after, n, k, r, scale);
#endif
    CombineRowsBase(out, centre, before, after, n, k, r, scale);
}

// The z pass over a plane of `length` slices of `inner` values, in place, in strips of
// columns. Each slice's strip is kept in a ring of r + 1 before it is overwritten, so the
// originals of the r slices before it are at hand.
template <class R>
void SlicePass(R* data, std::size_t length, std::size_t inner, const AxisKernel<R>& a, bool wide) {
    const std::size_t r = a.Reach(), slots = r + 1;
    const std::size_t strip =
        std::min(inner, std::max<std::size_t>(Lanes<R, kBaseBytes>::kChunk, (1u << 16) / slots));
    std::vector<R> ring(slots * strip);
    std::vector<const R*> before(r), after(r);
    for (std::size_t j0 = 0; j0 < inner; j0 += strip) {
        const std::size_t n = std::min(strip, inner - j0);
        for (std::size_t p = 0; p < length; ++p) {
            R* row = data + p * inner + j0;
            R* saved = ring.data() + (p % slots) * strip;
            std::copy(row, row + n, saved);
            for (std::size_t t = 1; t <= r; ++t) {
                before[t - 1] = t <= p ? ring.data() + ((p - t) % slots) * strip : nullptr;
                after[t - 1] = p + t < length ? row + t * inner : nullptr;
            }
            CombineRows(row, saved, before.data(), after.data(), n, a.taps.data(), r, a.inv[p],
                        wide);
        }
    }
}

// Filters one W x H slice along x and y. load(y, row) fills a row of working values,
// store(y, row) takes a finished one. The x-filtered rows wait in a ring of 2 r + 1 rows
// until every output row that needs them is done.
template <class R, class Load, class Store>
void FilterSlice(std::size_t W, std::size_t H, const AxisKernel<R>& ax, const AxisKernel<R>& ay,
                 bool wide, Load&& load, Store&& store) {
    const std::size_t r = ay.Filters() ? ay.Reach() : 0;
    const std::size_t slots = std::min(H, 2 * r + 1);
    std::vector<R> src(W), ring(slots * W), out(W);
    std::vector<const R*> before(r), after(r);
    const auto rowOf = [&](std::size_t y) { return ring.data() + (y % slots) * W; };
    std::size_t ready = 0; // rows loaded and x-filtered so far
    for (std::size_t y = 0; y < H; ++y) {
        for (; ready < H && ready <= y + r; ++ready) {
            R* dst = rowOf(ready);
            if (ax.Filters()) {
                load(ready, src.data());
                FilterLine(dst, src.data(), W, ax, wide);
            } else {
                load(ready, dst);
            }
        }
        if (r == 0) {
            store(y, rowOf(y));
            continue;
        }
        for (std::size_t t = 1; t <= r; ++t) {
            before[t - 1] = t <= y ? rowOf(y - t) : nullptr;
            after[t - 1] = y + t < H ? rowOf(y + t) : nullptr;
        }
        CombineRows(out.data(), rowOf(y), before.data(), after.data(), W, ay.taps.data(), r,
                    ay.inv[y], wide);
        store(y, out.data());
    }
}

// The saturating store of a working value; the same as PvSaturate of the value widened to
// double, written so that the compiler can vectorise it for float working values.
template <class C, class R>
inline C StoreValue(R v) {
    if constexpr (std::is_same_v<R, float> && !std::is_floating_point_v<C>) {
        constexpr float lo = float(PvChannelLimits<C>::Min), hi = float(PvChannelLimits<C>::Max);
        const float high = v > hi ? hi : v;
        const float held = high < lo ? lo : high;
        return held == held ? static_cast<C>(held) : C(0);
    } else {
        return PvSaturate<C>(double(v));
    }
}

// A gray row converted into working values and back, compiled as the line filters are.
template <class C, class R>
[[gnu::always_inline]] inline void WidenRowBody(R* dst, const C* in, std::size_t n) {
    for (std::size_t x = 0; x < n; ++x)
        dst[x] = R(in[x]);
}
template <class C, class R>
[[gnu::always_inline]] inline void NarrowRowBody(C* out, const R* row, std::size_t n) {
    for (std::size_t x = 0; x < n; ++x)
        out[x] = StoreValue<C>(row[x]);
}
template <class C, class R>
void WidenRowBase(R* dst, const C* in, std::size_t n) {
    WidenRowBody(dst, in, n);
}
template <class C, class R>
void NarrowRowBase(C* out, const R* row, std::size_t n) {
    NarrowRowBody(out, row, n);
}
#if defined(__x86_64__) && defined(__GNUC__)
template <class C, class R>
[[gnu::target("avx2")]] void WidenRowAvx2(R* dst, const C* in, std::size_t n) {
    WidenRowBody(dst, in, n);
}
template <class C, class R>
[[gnu::target("avx2")]] void NarrowRowAvx2(C* out, const R* row, std::size_t n) {
    NarrowRowBody(out, row, n);
}
#endif
template <class C, class R>
void WidenRow(R* dst, const C* in, std::size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (detail::UseAvx2())
        return WidenRowAvx2(dst, in, n);
#endif
    WidenRowBase(dst, in, n);
}
template <class C, class R>
void NarrowRow(C* out, const R* row, std::size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (detail::UseAvx2())
        return NarrowRowAvx2(out, row, n);
#endif
    NarrowRowBase(out, row, n);
}

// Smooths channel by channel: the ROI's values are read into working values as they are,
// filtered and stored back by the saturating store. Without a z pass each slice goes
// straight through FilterSlice; with one, the slices are gathered in a plane first.
template <class T>
void BlurImage(PvImageBase& image, double sx, double sy, double sz, bool sliceWise) {
    using Traits = PvPixelTraits<T>;
    using C = typename Traits::Channel;
    // Channels of more than 24 bits are worked in double so that they pass unchanged.
    using R =
        std::conditional_t<std::is_same_v<C, int> || std::is_same_v<C, double>, double, float>;
    const std::size_t W = image.roiWidth, H = image.roiHeight, D = image.roiDepth;
    const auto ax = MakeAxisKernel<R>(sx, W), ay = MakeAxisKernel<R>(sy, H);
    const auto az = MakeAxisKernel<R>(!sliceWise && D > 1 ? sz : 0.0, D);
    if (!ax.Filters() && !ay.Filters() && !az.Filters())
        return;
    constexpr int stride = Traits::isColour ? 3 : 1;
    const auto rowAt = [&](std::size_t y, std::size_t z, int c) {
        auto* row =
            reinterpret_cast<C*>(image.roiBegin + z * image.sliceBytes + y * image.rowBytes);
        return row + (c - 1);
    };
    // Integer channels filter in the widest vectors; floating ones keep the baseline's, as
    // which values take the vector loops and which the scalar ones decides the payload of
    // a NaN that meets an infinity.
    constexpr bool wide = !std::is_floating_point_v<C>;
    std::vector<R> plane(az.Filters() ? W * H * D : 0);
    for (int c = 1; c <= stride; ++c) {
        for (std::size_t z = 0; z < D; ++z) {
            const auto load = [&](std::size_t y, R* dst) {
                const C* in = rowAt(y, z, c);
                if constexpr (stride == 1)
                    return WidenRow(dst, in, W);
                for (std::size_t x = 0; x < W; ++x)
                    dst[x] = R(in[x * stride]);
            };
            if (az.Filters()) {
                FilterSlice<R>(W, H, ax, ay, wide, load, [&](std::size_t y, const R* row) {
                    std::copy(row, row + W, plane.begin() + std::ptrdiff_t((z * H + y) * W));
                });
            } else {
                FilterSlice<R>(W, H, ax, ay, wide, load, [&](std::size_t y, const R* row) {
                    C* outRow = rowAt(y, z, c);
                    if constexpr (stride == 1)
                        return NarrowRow(outRow, row, W);
                    for (std::size_t x = 0; x < W; ++x)
                        outRow[x * stride] = StoreValue<C>(row[x]);
                });
            }
        }
        if (az.Filters()) {
            SlicePass(plane.data(), D, W * H, az, wide);
            for (std::size_t z = 0; z < D; ++z)
                for (std::size_t y = 0; y < H; ++y) {
                    C* outRow = rowAt(y, z, c);
                    const R* row = plane.data() + (z * H + y) * W;
                    for (std::size_t x = 0; x < W; ++x)
                        outRow[x * stride] = StoreValue<C>(row[x]);
                }
        }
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
