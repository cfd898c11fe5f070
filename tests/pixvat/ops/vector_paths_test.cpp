// The vector loops of the operations against their plain loops: every pixel type, sizes that
// end inside a vector or are one voxel wide or high, ROIs inside larger images, several
// slices, extreme values and NaN. The voxels must be the same bit for bit on every path.
#include "tests/pixvat/ops/vector_paths_support.h"

#include <gtest/gtest.h>
#include <string>

namespace pixvat {
namespace {

using test::AllPixelTypes;
using test::ExpectSameOnEveryPath;

template <class T>
class VectorPaths : public ::testing::Test {};
TYPED_TEST_SUITE(VectorPaths, AllPixelTypes);

TYPED_TEST(VectorPaths, RotationMatchesThePlainLoop) {
    using T = TypeParam;
    // Quarter turns and small angles snap onto voxels; the others blend.
    for (float degrees : {30.0f, -13.0f, 45.0f, 90.0f, 180.0f, 0.5f, 271.3f})
        for (bool keep : {false, true})
            ExpectSameOnEveryPath<T>("rotate " + std::to_string(degrees) + (keep ? " keep" : ""),
                                     [&](PvImage<T>& image) { image.Rotate(degrees, keep); });
}

TYPED_TEST(VectorPaths, MedianMatchesThePlainLoop) {
    using T = TypeParam;
    // The networks of 3 x 3 and 5 x 5 held in registers, 7 x 7 through memory.
    for (int radius : {1, 2, 3})
        ExpectSameOnEveryPath<T>("median " + std::to_string(radius),
                                 [&](PvImage<T>& image) { image.MedianFilter(radius); });
}

} // namespace
} // namespace pixvat
