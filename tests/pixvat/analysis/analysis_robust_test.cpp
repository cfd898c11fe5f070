// The analysis steps on degenerate images and sizes, and a region count past 16 bits; run
// again under AddressSanitizer.
#include "pixvat/analysis/PvCrop.h"
#include "pixvat/analysis/PvFilter.h"
#include "pixvat/analysis/PvMorphology.h"
#include "pixvat/analysis/PvRegion.h"
#include "pixvat/analysis/PvSegmentation.h"
#include "tests/pixvat/ops/ops_test_support.h"

namespace pixvat {
namespace {

using test::MakeImage;

template <class T>
class AnalysisRobust : public ::testing::Test {};
TYPED_TEST_SUITE(AnalysisRobust, test::AllPixelTypes);

TYPED_TEST(AnalysisRobust, DegenerateSizesAreSound) {
    using T = TypeParam;
    // 1 x 1, all-zero and constant images with sizes 0, negative and huge.
    for (const double value : {0.0, 9.0}) {
        for (const int size : {0, -3, 100000}) {
            SCOPED_TRACE(size);
            auto one = MakeImage<T>(1, 1, {value});
            for (int type = 1; type <= 2; ++type) {
                const auto kernel = MakeStepKernel(one, type, size, size, size);
                Dilate(one, kernel);
                Close(one, kernel);
            }
            GaussianBlur(one, float(size), false);
            RemoveOutlier(one, float(size), float(size), false);
            CropToObject(one);
            EXPECT_EQ(one.voxelCount, 1u);
            auto flat = MakeImage<T>(5, 4, std::vector<double>(20, value));
            Open(flat, MakeStepKernel(flat, 1, size, size, 1));
            GaussianBlur(flat, float(size), false);
            PvImage<unsigned char> labels;
            MRF_EM(flat, labels, 2, false, 1.0f);
            EXPECT_EQ(labels.voxelCount, 20u);
        }
    }
}

TEST(RegionsRobust, ManyOneVoxelRegionsAreCleared) {
    // 192 x 192 voxels, each unlike all eight neighbours: 36,864 regions of one voxel.
    std::vector<double> values;
    for (unsigned y = 0; y < 192; ++y)
        for (unsigned x = 0; x < 192; ++x)
            values.push_back(1 + x % 3 + 3 * (y % 3));
    auto image = MakeImage<unsigned char>(192, 192, values);
    PvRegion region;
    region.Find(image, true, false);
    EXPECT_EQ(region.sizes.size(), 36865u);
    region.RemoveSmall(2);
    EXPECT_EQ(test::Values(image), std::vector<double>(values.size(), 0.0));
    EXPECT_EQ(region.sizes, std::vector<int>{36864});
}

} // namespace
} // namespace pixvat
