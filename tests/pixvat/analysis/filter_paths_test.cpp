// The vector loops of the analysis filters against their plain loops, on every pixel type and
// the awkward shapes of the operation tests: the same voxels bit for bit on every path.
#include "pixvat/analysis/PvFilter.h"
#include "tests/pixvat/ops/vector_paths_support.h"

#include <gtest/gtest.h>
#include <string>

namespace pixvat {
namespace {

using test::AllPixelTypes;
using test::ExpectSameOnEveryPath;

template <class T>
class FilterPaths : public ::testing::Test {};
TYPED_TEST_SUITE(FilterPaths, AllPixelTypes);

TYPED_TEST(FilterPaths, GaussianBlurMatchesThePlainLoop) {
    using T = TypeParam;
    // Reaches of 1 to 15 voxels, slice by slice and across slices.
    for (float sigma : {0.4f, 1.0f, 2.0f, 5.0f})
        for (bool sliceWise : {false, true})
            ExpectSameOnEveryPath<T>(
                "gaussian " + std::to_string(sigma) + (sliceWise ? " slice-wise" : ""),
                [&](PvImage<T>& image) { GaussianBlur(image, sigma, sliceWise); });
}

} // namespace
} // namespace pixvat
