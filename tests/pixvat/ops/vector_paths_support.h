// Proof that the vector loops of the operations give the plain loops' voxels: an operation
// runs on random images of every awkward shape on each path, and the results are compared
// byte for byte.
#pragma once

#include "pixvat/ops/PvVectorUnits.h"
#include "tests/pixvat/ops/ops_test_support.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace pixvat::test {

using VectorUnits = ::pixvat::detail::VectorUnits;

// Lowers the vector limit while alive.
class VectorLimit {
public:
    explicit VectorLimit(VectorUnits units) : m_saved(::pixvat::detail::VectorUnitLimit()) {
        ::pixvat::detail::VectorUnitLimit() = units;
    }
    ~VectorLimit() { ::pixvat::detail::VectorUnitLimit() = m_saved; }

private:
    VectorUnits m_saved;
};

// The limits below the plain loops' that the comparisons run at.
constexpr VectorUnits kFastPaths[] = {VectorUnits::Baseline, VectorUnits::Avx2,
                                      VectorUnits::Widest};

inline std::string PathName(VectorUnits units) {
    return units == VectorUnits::Baseline ? ", baseline"
           : units == VectorUnits::Avx2   ? ", avx2"
                                          : ", widest";
}

// A random channel value over the whole type, with a few extremes, and NaN now and then in
// floating types.
template <class C>
C RandomChannel(std::mt19937& rng) {
    using L = std::numeric_limits<C>;
    switch (rng() % 16) {
    case 0:
        return L::max();
    case 1:
        return L::lowest();
    case 2:
        return C(0);
    default:
        break;
    }
    if constexpr (std::is_floating_point_v<C>) {
        if (rng() % 40 == 0)
            return L::quiet_NaN();
        return C(std::uniform_real_distribution<double>(-40000.0, 70000.0)(rng));
    } else {
        return C(std::uniform_int_distribution<long long>(L::lowest(), L::max())(rng));
    }
}

template <class T>
PvImage<T> RandomImage(unsigned w, unsigned h, unsigned d, unsigned seed) {
    PvImage<T> image(w, h, d);
    std::mt19937 rng(seed);
    T* v = reinterpret_cast<T*>(image.data);
    for (std::size_t i = 0; i < image.voxelCount; ++i) {
        if constexpr (PvPixelTraits<T>::isColour) {
            using C = typename PvPixelTraits<T>::Channel;
            v[i].R = RandomChannel<C>(rng);
            v[i].G = RandomChannel<C>(rng);
            v[i].B = RandomChannel<C>(rng);
        } else {
            v[i] = RandomChannel<T>(rng);
        }
    }
    return image;
}

// A shape of the input: extents and the ROI (x1, x2, y1, y2, z1, z2; all -1: the whole image).
struct Shape {
    unsigned w, h, d;
    int roi[6];
};

const Shape kShapes[] = {
    {1, 1, 1, {-1, -1, -1, -1, -1, -1}},   {1, 37, 1, {-1, -1, -1, -1, -1, -1}},
    {37, 1, 1, {-1, -1, -1, -1, -1, -1}},  {2, 3, 1, {-1, -1, -1, -1, -1, -1}},
    {67, 45, 1, {-1, -1, -1, -1, -1, -1}}, {130, 9, 1, {-1, -1, -1, -1, -1, -1}},
    {33, 29, 3, {-1, -1, -1, -1, -1, -1}}, {40, 31, 4, {3, 36, 5, 27, 1, 2}},
    {21, 70, 1, {0, 0, 2, 60, 0, 0}},
};

// Runs op on copies of each shape's random image on every path and compares the results
// with the plain loops' byte for byte, extents included.
template <class T>
void ExpectSameOnEveryPath(const std::string& what, const std::function<void(PvImage<T>&)>& op) {
    unsigned seed = 1;
    for (const Shape& shape : kShapes) {
        const PvImage<T> input = RandomImage<T>(shape.w, shape.h, shape.d, seed++);
        const auto run = [&](VectorUnits units) {
            VectorLimit limit(units);
            PvImage<T> image(input);
            if (shape.roi[0] >= 0)
                image.SetROI(shape.roi[0], shape.roi[1], shape.roi[2], shape.roi[3], shape.roi[4],
                             shape.roi[5]);
            op(image);
            return image;
        };
        const PvImage<T> plain = run(VectorUnits::None);
        for (VectorUnits units : kFastPaths) {
            const PvImage<T> fast = run(units);
            SCOPED_TRACE(what + " on " + std::to_string(shape.w) + " x " + std::to_string(shape.h) +
                         " x " + std::to_string(shape.d) + PathName(units));
            ASSERT_EQ(fast.width, plain.width);
            ASSERT_EQ(fast.height, plain.height);
            ASSERT_EQ(fast.depth, plain.depth);
            EXPECT_EQ(std::memcmp(fast.data, plain.data, plain.voxelCount * sizeof(T)), 0);
        }
    }
}

// A shape whose ROI is large enough for the loops that first build a table of every 16-bit
// value, beside the awkward small ones.
const Shape kTableShape = {261, 90, 1, {2, 258, 1, 88, 0, 0}};

// Runs measure on each shape's random image (the small shapes and the table shape) on every
// path; the bytes it returns must be the plain loops' and the image must stay as it was.
template <class T>
void ExpectSameMeasureOnEveryPath(
    const std::string& what,
    const std::function<std::vector<unsigned char>(const PvImage<T>&)>& measure) {
    unsigned seed = 101;
    std::vector<Shape> shapes(std::begin(kShapes), std::end(kShapes));
    shapes.push_back(kTableShape);
    for (const Shape& shape : shapes) {
        PvImage<T> input = RandomImage<T>(shape.w, shape.h, shape.d, seed++);
        if (shape.roi[0] >= 0)
            input.SetROI(shape.roi[0], shape.roi[1], shape.roi[2], shape.roi[3], shape.roi[4],
                         shape.roi[5]);
        const std::vector<unsigned char> before(input.data, input.dataEnd);
        const auto run = [&](VectorUnits units) {
            VectorLimit limit(units);
            return measure(input);
        };
        const std::vector<unsigned char> plain = run(VectorUnits::None);
        for (VectorUnits units : kFastPaths) {
            SCOPED_TRACE(what + " on " + std::to_string(shape.w) + " x " + std::to_string(shape.h) +
                         " x " + std::to_string(shape.d) + PathName(units));
            EXPECT_EQ(run(units), plain);
            EXPECT_TRUE(std::equal(before.begin(), before.end(), input.data));
        }
    }
}

/// The bytes of a value, for measures that return numbers.
template <class V>
void AppendBytes(std::vector<unsigned char>& out, const V& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

/// The extents and the ROI voxels of an image, for measures that produce one.
inline void AppendImage(std::vector<unsigned char>& out, const PvImageBase& image) {
    AppendBytes(out, image.width);
    AppendBytes(out, image.height);
    AppendBytes(out, image.depth);
    PvSpanCursor cursor(image);
    PvSpan span;
    while (cursor.Next(span))
        out.insert(out.end(), span.begin, span.begin + span.voxels * image.bytesPerVoxel);
}

} // namespace pixvat::test
