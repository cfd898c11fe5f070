// The median filter of every pixel type against a plain sort of each zero-padded window: small
// and large windows, widths that end inside a vector, images smaller than the window, several
// slices, a ROI inside a larger image, extreme values and NaN.
#include "tests/pixvat/ops/ops_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace pixvat {
namespace {

using test::AllPixelTypes;

template <class T>
constexpr bool kColour = PvPixelTraits<T>::isColour;

template <class T, class C = typename PvPixelTraits<T>::Channel>
C& Channel(T& v, int c) {
    if constexpr (kColour<T>)
        return c == 0 ? v.R : c == 1 ? v.G : v.B;
    else
        return v;
}

// A random channel value: spread over the whole type (float: its documented range, with NaN
// now and then), or drawn from a few values at the ends of the type and around 0, so that
// windows hold many equal values and the order of signed and unsigned extremes matters.
template <class C>
C RandomValue(std::mt19937& rng, bool fewValues) {
    using L = std::numeric_limits<C>;
    if (fewValues) {
        std::vector<C> pool = {C(0), C(1), L::max(), C(L::max() - 1)};
        if constexpr (std::is_signed_v<C>)
            pool.insert(pool.end(), {C(-1), L::lowest(), C(L::lowest() + 1)});
        return pool[rng() % pool.size()];
    }
    if constexpr (std::is_floating_point_v<C>) {
        if (rng() % 50 == 0)
            return L::quiet_NaN();
        return C(std::uniform_real_distribution<double>(-32767.0, 65535.0)(rng));
    } else {
        return C(std::uniform_int_distribution<long long>(L::lowest(), L::max())(rng));
    }
}

// Ascending, every NaN after every number.
template <class C>
bool Before(C a, C b) {
    if constexpr (std::is_floating_point_v<C>)
        return std::isnan(b) ? !std::isnan(a) : a < b;
    else
        return a < b;
}

template <class C>
bool Same(C a, C b) {
    if constexpr (std::is_floating_point_v<C>)
        return (std::isnan(a) && std::isnan(b)) || a == b;
    else
        return a == b;
}

struct Roi {
    unsigned x1, x2, y1, y2, z1, z2;
};

// Filters a random w x h x d image (or its ROI) and compares every voxel with the middle of
// its sorted window; voxels outside the ROI must keep their values.
template <class T>
void CheckMedian(unsigned w, unsigned h, unsigned d, int radius, const Roi* roi, bool fewValues,
                 unsigned seed) {
    using C = typename PvPixelTraits<T>::Channel;
    constexpr int channels = kColour<T> ? 3 : 1;
    SCOPED_TRACE(testing::Message()
                 << w << "x" << h << "x" << d << " radius " << radius << (roi ? " in a ROI" : "")
                 << (fewValues ? ", few values" : "") << ", seed " << seed);
    std::mt19937 rng(seed);
    PvImage<T> image(w, h, d);
    T* voxels = reinterpret_cast<T*>(image.data);
    for (std::size_t i = 0; i < image.voxelCount; ++i)
        for (int c = 0; c < channels; ++c)
            Channel(voxels[i], c) = RandomValue<C>(rng, fewValues);
    const std::vector<T> before(voxels, voxels + image.voxelCount);
    const Roi r = roi ? *roi : Roi{0, w - 1, 0, h - 1, 0, d - 1};
    if (roi)
        image.SetROI(int(r.x1), int(r.x2), int(r.y1), int(r.y2), int(r.z1), int(r.z2));
    image.MedianFilter(radius);

    const auto original = [&](int x, int y, int z, int c) -> C {
        const bool inside = x >= int(r.x1) && x <= int(r.x2) && y >= int(r.y1) && y <= int(r.y2);
        if (!inside)
            return C(0);
        T v = before[(std::size_t(z) * h + y) * w + x];
        return Channel(v, c);
    };
    std::vector<C> window;
    for (unsigned z = 0; z < d; ++z)
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                const std::size_t i = (std::size_t(z) * h + y) * w + x;
                const bool inRoi =
                    x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2 && z >= r.z1 && z <= r.z2;
                for (int c = 0; c < channels; ++c) {
                    C want;
                    if (!inRoi) {
                        T v = before[i];
                        want = Channel(v, c);
                    } else {
                        window.clear();
                        for (int j = -radius; j <= radius; ++j)
                            for (int k = -radius; k <= radius; ++k)
                                window.push_back(original(int(x) + k, int(y) + j, int(z), c));
                        std::sort(window.begin(), window.end(), Before<C>);
                        want = window[window.size() / 2];
                    }
                    const C got = Channel(voxels[i], c);
                    ASSERT_TRUE(Same(got, want))
                        << "at " << x << "," << y << "," << z << " channel " << c << ": "
                        << double(got) << " instead of " << double(want);
                }
            }
}

template <class T>
struct MedianTyped : testing::Test {};
TYPED_TEST_SUITE(MedianTyped, AllPixelTypes);

TYPED_TEST(MedianTyped, EveryWindowIsTheMiddleOfItsSortedValues) {
    using T = TypeParam;
    // Widths around the vector widths (16, 32 and 64 bytes of 8- and 16-bit lanes), one pixel,
    // a column, images smaller than the window, and several slices.
    const struct {
        unsigned w, h, d;
    } sizes[] = {{1, 1, 1},  {1, 9, 1},  {9, 1, 1},   {2, 3, 1},   {4, 4, 1},  {5, 7, 2},
                 {15, 6, 1}, {16, 5, 1}, {17, 9, 1},  {31, 4, 2},  {33, 8, 1}, {63, 5, 1},
                 {65, 7, 1}, {66, 3, 3}, {129, 6, 1}, {200, 12, 1}};
    unsigned seed = 1;
    for (const auto& s : sizes)
        for (int radius : {1, 2, 3, 4, 6})
            for (bool fewValues : {false, true})
                CheckMedian<T>(s.w, s.h, s.d, radius, nullptr, fewValues, seed++);
}

TYPED_TEST(MedianTyped, ARoiSeesZerosAroundItAndKeepsTheRest) {
    using T = TypeParam;
    const Roi inner{3, 71, 2, 10, 1, 2};
    const Roi corner{0, 4, 0, 3, 0, 0};
    unsigned seed = 100;
    for (int radius : {1, 2, 3, 5})
        for (bool fewValues : {false, true}) {
            CheckMedian<T>(80, 14, 4, radius, &inner, fewValues, seed++);
            CheckMedian<T>(9, 9, 1, radius, &corner, fewValues, seed++);
        }
}

} // namespace
} // namespace pixvat
