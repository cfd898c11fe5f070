// Regions, morphology, cropping, the histogram plot, k-means, HMRF-EM, thresholds and the
// Gaussian blur, on the ten pixel types where they take any.
#include "pixvat/analysis/PvCrop.h"
#include "pixvat/analysis/PvFilter.h"
#include "pixvat/analysis/PvMorphology.h"
#include "pixvat/analysis/PvRegion.h"
#include "pixvat/analysis/PvSegmentation.h"
#include "tests/pixvat/ops/ops_test_support.h"

#include <cmath>
#include <random>

namespace pixvat {
namespace {

using test::At;
using test::Gray;
using test::MakeImage;
using test::RecordedReports;
using test::Values;

// A w x h image of 0 with the listed voxels set.
template <class T>
PvImage<T> WithVoxels(unsigned w, unsigned h, const std::vector<std::tuple<int, int, double>>& v) {
    // The voxels are laid out row by row, so (x, y) sits at y * w + x.
    std::vector<double> values(std::size_t(w) * h, 0.0);
    for (const auto& [x, y, value] : v)
        values[std::size_t(y) * w + std::size_t(x)] = value;
    return MakeImage<T>(w, h, values);
}

template <class T>
class AnalysisTyped : public ::testing::Test {};
TYPED_TEST_SUITE(AnalysisTyped, test::AllPixelTypes);

TEST(Regions, ConnectivityAndNumbering) {
    // Two blocks of 5 meeting only at a corner, and a block of 7 beside them.
    auto image = MakeImage<unsigned char>(6, 4, {5, 5, 0, 7, 7, 7, //
                                                 5, 5, 0, 7, 7, 7, //
                                                 0, 0, 5, 0, 0, 7, //
                                                 0, 0, 5, 0, 0, 0});
    PvRegion region;
    // With true, diagonal neighbours join: the 2 x 2 block of 5 and the pair of 5 below it meet
    // only at a corner and become one region of 6. Entry 0 stays 0 for the background.
    region.Find(image, true, false);
    EXPECT_EQ(region.sizes, (std::vector<int>{0, 6, 7}));
    EXPECT_EQ(region.intensities[2], 7);
    region.Find(image, false, false);
    // With false only edge neighbours count, so the pair of 5 becomes region 3 with size 2, and
    // the block of 7 keeps 7.
    EXPECT_EQ(region.sizes, (std::vector<int>{0, 4, 7, 2}));
    // The first voxel in ROI order numbers the region.
    EXPECT_EQ(At<int>(region.labelMap, 3, 0), 2);
    // The pair of 5 is first reached in row 2, after the 7 region begins at (3, 0), so it gets
    // number 3.
    EXPECT_EQ(At<int>(region.labelMap, 2, 3), 3);
}

TEST(Regions, RemoveSmallMergesOrClears) {
    // A 2-voxel island of 9 inside a field of 4 that also touches a field of 6 once; a lone 3
    // that only touches background.
    auto image = MakeImage<unsigned char>(7, 4, {4, 4, 4, 4, 6, 6, 6, //
                                                 4, 9, 9, 4, 6, 6, 6, //
                                                 4, 4, 4, 9, 6, 0, 0, //
                                                 4, 4, 4, 4, 0, 0, 3});
    PvRegion region;
    region.Find(image, true, false);
    // The 9 voxels, joined diagonally into one region under 5, take the 4 of the field around
    // them, even though the one at (3, 2) also touches the 6. The lone 3 touches only background
    // and is cleared to 0. The field of 6 has 7 voxels and is kept.
    region.RemoveSmall(5);
    EXPECT_EQ(Values(image), (std::vector<double>{4, 4, 4, 4, 6, 6, 6, //
                                                  4, 4, 4, 4, 6, 6, 6, //
                                                  4, 4, 4, 4, 6, 0, 0, //
                                                  4, 4, 4, 4, 0, 0, 0}));
    // Sizes of 1 or less remove nothing.
    auto same = MakeImage<unsigned char>(3, 1, {1, 2, 3});
    region.Find(same, true, false);
    region.RemoveSmall(1);
    EXPECT_EQ(Values(same), (std::vector<double>{1, 2, 3}));
}

TEST(Regions, LongSerpentineIsOneRegion) {
    // A one-voxel-wide path of 335 voxels winding over 21 rows: one region, kept by -small 50.
    const unsigned w = 31, h = 21;
    std::vector<double> values(w * h, 0.0);
    int count = 0;
    // Rows 0, 2, ..., 20 are filled completely. The odd row below each one gets a single connector
    // voxel, at x = w - 1 and x = 0 in turn, so the path runs back and forth.
    for (unsigned y = 0; y < h; y += 2) {
        for (unsigned x = 0; x < w; ++x, ++count)
            values[y * w + x] = 200;
        if (y + 1 < h) {
            values[(y + 1) * w + ((y / 2) % 2 ? 0 : w - 1)] = 200;
            ++count;
        }
    }
    // 11 full rows of 31 plus 10 connectors make 351 voxels.
    ASSERT_EQ(count, 11 * 31 + 10);
    auto image = MakeImage<unsigned char>(w, h, values);
    PvRegion region;
    region.Find(image, true, false);
    // Two entries, background and one region: the search has to follow the path through every
    // turn. With 351 voxels it is far above 50, so RemoveSmall leaves the image as it was.
    ASSERT_EQ(region.sizes.size(), 2u);
    EXPECT_EQ(region.sizes[1], count);
    region.RemoveSmall(50);
    EXPECT_EQ(Values(image), values);
}

TEST(Kernels, CountsAndRanges) {
    std::vector<PvPoint3> k;
    const struct {
        int r;
        bool is3D;
        std::size_t want;
    } round[] = {{0, false, 1}, {1, false, 5}, {2, false, 21}, {3, false, 37},
                 {1, true, 7},  {2, true, 57}, {-1, false, 0}};
    // The counts pin the shapes: radius 0 is a single point, radius 1 in 2D is the 5-voxel cross
    // and in 3D the 7-voxel cross, and a negative radius is empty.
    for (const auto& c : round) {
        SCOPED_TRACE(c.r);
        MakeRoundKernel(k, c.r, c.is3D);
        EXPECT_EQ(k.size(), c.want);
    }
    MakeRectKernel(k, 4, 1, 1);
    ASSERT_EQ(k.size(), 4u);
    // An even width of 4 spans x from -2 to 1, one farther on the negative side.
    EXPECT_EQ(k.front().x, -2);
    EXPECT_EQ(k.back().x, 1);
    MakeRectKernel(k, 3, 0, 1);
    // A zero height gives no offsets at all.
    EXPECT_TRUE(k.empty());
    // Kernel sizes past the ROI are cut down to what can reach it.
    PvImage<unsigned char> small(3, 2, 1);
    // On a 3 x 2 image the huge requested sizes shrink to a 7 x 5 step kernel.
    EXPECT_EQ(MakeStepKernel(small, 1, 100000, 100000, 1).size(), 7u * 5u);
}

TYPED_TEST(AnalysisTyped, ErodeDilateOpenClose) {
    using T = TypeParam;
    // A 3 x 3 block of 9 in a 7 x 5 image and one lone voxel of 3 at the border.
    std::vector<std::tuple<int, int, double>> block;
    for (int y = 1; y <= 3; ++y)
        for (int x = 2; x <= 4; ++x)
            block.emplace_back(x, y, 9);
    // The lone voxel sits at the bottom-left corner, where the box reaches outside the image.
    block.emplace_back(0, 4, 3);
    std::vector<PvPoint3> box;
    MakeRectKernel(box, 3, 3, 1);

    auto eroded = WithVoxels<T>(7, 5, block);
    Erode(eroded, box);
    // The 3 x 3 box erodes the 3 x 3 block to its centre (3, 2). The border voxel is cleared
    // because offsets outside the image count as background.
    EXPECT_EQ(Values<T>(eroded), Values<T>(WithVoxels<T>(7, 5, {{3, 2, 9}})));

    auto opened = WithVoxels<T>(7, 5, block);
    Open(opened, box);
    auto expected = block;
    expected.pop_back();
    // Opening is erosion then dilation, so the block grows back from its centre while the lone
    // voxel, already gone, does not return; pop_back drops it from the expected list.
    EXPECT_EQ(Values<T>(opened), Values<T>(WithVoxels<T>(7, 5, expected)));

    // A gap voxel between two objects takes the value met first in ROI order.
    auto gap = WithVoxels<T>(3, 1, {{0, 0, 20}, {2, 0, 40}});
    std::vector<PvPoint3> line;
    MakeRectKernel(line, 3, 1, 1);
    Dilate(gap, line);
    EXPECT_EQ(Values<T>(gap), (std::vector<double>{20, 20, 40}));

    // Closing fills the one-voxel hole; the erosion then clears the columns at the ROI's
    // sides, whose neighbours outside count as background.
    auto holed = MakeImage<T>(3, 3, {5, 5, 5, 5, 0, 5, 5, 5, 5});
    Close(holed, line);
    EXPECT_EQ(Values<T>(holed), (std::vector<double>{0, 5, 0, 0, 5, 0, 0, 5, 0}));

    // An empty kernel changes nothing.
    auto same = WithVoxels<T>(7, 5, block);
    // An empty kernel {} is accepted by both operations.
    Dilate(same, {});
    Erode(same, {});
    EXPECT_EQ(Values<T>(same), Values<T>(WithVoxels<T>(7, 5, block)));
}

// Erosion and dilation of an 8-bit volume straight from their definitions: an object voxel is
// cleared when an offset lands on background or outside; a 0 voxel takes the value of the
// earliest object voxel, in ROI order, that one of the offsets carries onto it.
std::vector<double> ReferenceMorphology(const std::vector<double>& v, int w, int h, int d,
                                        const std::vector<PvPoint3>& kernel, bool erode) {
    // Every decision reads the untouched input v, and writes go only to out, so no voxel sees
    // another voxel's result.
    std::vector<double> out = v;
    // The voxel index is z * h * w + y * w + x, the slice-major layout of the image.
    const auto at = [&](int x, int y, int z) { return std::size_t((z * h + y) * w + x); };
    const auto inside = [&](int x, int y, int z) {
        return x >= 0 && x < w && y >= 0 && y < h && z >= 0 && z < d;
    };
    for (int z = 0; z < d; ++z)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Erosion only touches object voxels. One offset that falls outside, or onto a 0,
                // is enough to clear the voxel.
                if (erode && v[at(x, y, z)] != 0) {
                    for (const PvPoint3& k : kernel)
                        if (!inside(x + k.x, y + k.y, z + k.z) ||
                            v[at(x + k.x, y + k.y, z + k.z)] == 0)
                            out[at(x, y, z)] = 0;
                } else if (!erode && v[at(x, y, z)] == 0) {
                    // For dilation, offset k carries the voxel at position - k onto this one.
                    // first starts at v.size(), meaning no source has been found yet, and keeps
                    // the lowest index, which is the earliest voxel in ROI order.
                    std::size_t first = v.size();
                    for (const PvPoint3& k : kernel)
                        if (inside(x - k.x, y - k.y, z - k.z) &&
                            v[at(x - k.x, y - k.y, z - k.z)] != 0)
                            first = std::min(first, at(x - k.x, y - k.y, z - k.z));
                    // With no object source the 0 voxel stays 0.
                    if (first < v.size())
                        out[at(x, y, z)] = v[first];
                }
            }
    return out;
}

TEST(Morphology, MatchesTheDefinition) {
    // Random objects of several values in volumes and images of widths around the vector
    // loops' chunks, under boxes of odd and even sizes, round kernels and kernels wider than
    // the image.
    std::mt19937 random(5);
    const struct {
        int w, h, d;
    } sizes[] = {{37, 11, 1}, {70, 6, 1}, {19, 7, 4}, {1, 9, 1}, {5, 1, 3}};
    for (const auto& size : sizes) {
        std::vector<std::vector<PvPoint3>> kernels(7);
        MakeRectKernel(kernels[0], 5, 5, 1);
        MakeRectKernel(kernels[1], 4, 2, 3);
        MakeRectKernel(kernels[2], 1, 3, 1);
        MakeRoundKernel(kernels[3], 2, false);
        MakeRoundKernel(kernels[4], 2, true);
        // Twice the width plus 3 is wider than the whole image, so most offsets land outside.
        MakeRectKernel(kernels[5], 2 * size.w + 3, 1, 1);
        // A hand-made kernel, asymmetric in all three axes, with the zero offset in the middle of
        // the list, so nothing depends on order or symmetry.
        kernels[6] = {{3, -1, 0}, {-2, 0, 1}, {0, 0, 0}, {1, 2, -1}};
        for (std::size_t k = 0; k < kernels.size(); ++k)
            for (const bool erode : {true, false})
                for (const int density : {20, 60, 90}) {
                    SCOPED_TRACE(testing::Message()
                                 << size.w << "x" << size.h << "x" << size.d << " kernel " << k
                                 << " erode " << erode << " density " << density);
                    std::vector<double> values(std::size_t(size.w * size.h * size.d));
                    for (auto& v : values)
                        v = int(random() % 100) < density ? double(1 + random() % 255) : 0.0;
                    PvImage<unsigned char> image(unsigned(size.w), unsigned(size.h),
                                                 unsigned(size.d));
                    for (std::size_t i = 0; i < values.size(); ++i)
                        image.data[i] = static_cast<unsigned char>(values[i]);
                    if (erode)
                        Erode(image, kernels[k]);
                    else
                        Dilate(image, kernels[k]);
                    // ASSERT stops at the first mismatch, and the scoped trace names the shape,
                    // kernel and mode.
                    ASSERT_EQ(Values(image), ReferenceMorphology(values, size.w, size.h, size.d,
                                                                 kernels[k], erode));
                }
    }
}

TEST(Morphology, FractionsAreBackgroundButStay) {
    auto image = MakeImage<float>(3, 1, {0.5f, 0, 0.25f});
    std::vector<PvPoint3> line;
    MakeRectKernel(line, 3, 1, 1);
    // The 0 in the middle stays 0: neither 0.5 nor 0.25 counts as an object, yet both keep their
    // values.
    Dilate(image, line);
    EXPECT_EQ(Values(image), (std::vector<double>{0.5, 0, 0.25}));
    // A colour object writes its intensity into all three channels.
    PvImage<PvRGB<unsigned char>> colour(2, 1, 1);
    At<PvRGB<unsigned char>>(colour, 0, 0) = PvRGB<unsigned char>(200, 100, 0);
    Dilate(colour, line);
    const auto written = At<PvRGB<unsigned char>>(colour, 1, 0);
    // The intensity is (77 * 200 + 151 * 100) / 256 = 30500 / 256, which truncates to 119, and all
    // three channels get it.
    EXPECT_EQ(written, PvRGB<unsigned char>((77 * 200 + 151 * 100) / 256));
}

TEST(HistogramPlot, BarsAndEmptyCounts) {
    unsigned counts[256] = {};
    counts[3] = 1000;
    counts[4] = 500;
    counts[5] = 5; // under max / 99: no bar
    PvImage<unsigned char> plot;
    // The plot is 256 wide, one column per bin, and 100 high. Background is 200 and bars are drawn
    // in 0.
    PlotHistogram(plot, counts, 1.0f);
    ASSERT_EQ(plot.width, 256u);
    ASSERT_EQ(plot.height, 100u);
    const auto barHeight = [&](unsigned x) {
        int h = 0;
        for (unsigned y = 0; y < 100; ++y)
            h += At<unsigned char>(plot, x, y) == 0;
        return h;
    };
    // The largest count fills 99 rows while row 0 stays 200, and 500 of 1000 fills 49 of those 99.
    EXPECT_EQ(barHeight(3), 99);
    EXPECT_EQ(At<unsigned char>(plot, 3, 0), 200);
    EXPECT_EQ(barHeight(4), 49);
    // 5 is under 1000 / 99, about 10.1, so it rounds to no bar.
    EXPECT_EQ(barHeight(5), 0);
    const unsigned zero[256] = {};
    PlotHistogram(plot, zero, 1.0f);
    // All 256 * 100 = 25600 voxels stay 200 when every count is 0.
    EXPECT_EQ(Values(plot), std::vector<double>(25600, 200));
}

TEST(KMeans, ClassificationRules) {
    const float means[] = {10, 20};
    auto image = MakeImage<short>(4, 1, {0, 15, 14, 30});
    PvImage<unsigned char> labels;
    Classification(image, labels, 2, false, means);
    // With means 10 and 20 the boundary is 15, and a value exactly on it goes to class 0.
    EXPECT_EQ(Values(labels), (std::vector<double>{0, 0, 0, 1})); // the halfway 15 goes low
    Classification(image, labels, 2, true, means);
    // With background excluded, the 0 voxel keeps label 0 and the others move up by one to 1 .. k.
    EXPECT_EQ(Values(labels), (std::vector<double>{0, 1, 1, 2}));

    float start[] = {1, 2};
    // Called with 0 as its third argument, KMean returns 0 and the starting means come back
    // unchanged.
    EXPECT_EQ(KMean(image, 2, 0, false, start), 0);
    EXPECT_EQ(start[0], 1);

    RecordedReports reports;
    Classification(image, labels, 1, false, means);
    TreeKMean(image, 1, false, start);
    EXPECT_EQ(reports.errors,
              (std::vector<std::string>{"Classification|The number of classes must be more than 1!",
                                        "TreeKMean|The number of classes must be more than 1!"}));
    float twelve[12] = {};
    // Asking for 12 classes only gives a warning, not an error, unlike asking for 1.
    TreeKMean(MakeImage<unsigned char>(4, 1, {1, 50, 100, 200}), 12, false, twelve);
    EXPECT_EQ(reports.warnings,
              std::vector<std::string>{"TreeKMean|The number of classes should be less than 10!"});
}

TEST(KMeans, ByteStatisticsMatchTheLabels) {
    // 8-bit gray images take their statistics from the histogram: they must be those of the
    // labels written, with and without the background.
    std::mt19937 random(3);
    std::vector<double> values(40 * 30);
    for (auto& v : values)
        v = double(random() % 7 == 0 ? 0 : random() % 256);
    const auto image = MakeImage<unsigned char>(40, 30, values);
    for (const bool noBackground : {false, true})
        for (const int c : {2, 4, 12}) {
            SCOPED_TRACE(testing::Message() << c << " classes, background out " << noBackground);
            float means[10] = {}, sds[10] = {}, priors[10] = {};
            PvImage<unsigned char> labels;
            TreeKMeanClassify(image, labels, c, noBackground, means, sds, priors);
            // Twelve classes are cut to 10, the limit the warning names, so only that many entries
            // are compared.
            const int classes = std::min(c, 10);
            float wantMeans[10] = {}, wantSds[10] = {}, wantPriors[10] = {};
            // wantMeans starts as a copy of the returned means; ClassStatistics then fills all
            // three arrays from the image and the labels that were written.
            std::copy(means, means + classes, wantMeans);
            ClassStatistics(image, labels, classes, noBackground, wantMeans, wantSds, wantPriors);
            for (int k = 0; k < classes; ++k) {
                // The comparison is exact, so the statistics taken from the histogram have to
                // match the label-based ones to the bit.
                EXPECT_EQ(means[k], wantMeans[k]) << k;
                EXPECT_EQ(sds[k], wantSds[k]) << k;
                EXPECT_EQ(priors[k], wantPriors[k]) << k;
            }
        }
}

// Every voxel's label is the class whose mean (of the voxels carrying it) lies nearest.
template <class T>
void ExpectNearestToOwnMean(const PvImageBase& image, const PvImageBase& labels, int c) {
    // Labels index the arrays directly, so they must run from 0 to c - 1; only slice 0 is read,
    // through GetIntensity.
    std::vector<double> sum(c, 0), count(c, 0);
    for (std::size_t i = 0; i < labels.voxelCount; ++i) {
        const double v = image.GetIntensity(int(i % image.width), int(i / image.width), 0);
        sum[labels.data[i]] += v;
        ++count[labels.data[i]];
    }
    for (std::size_t i = 0; i < labels.voxelCount; ++i) {
        const double v = image.GetIntensity(int(i % image.width), int(i / image.width), 0);
        const int own = labels.data[i];
        for (int k = 0; k < c; ++k) {
            // Classes with no voxels are skipped, since their mean would be 0 / 0. The 1e-3 slack
            // lets ties pass.
            if (count[k] > 0) {
                ASSERT_LE(std::fabs(v - sum[own] / count[own]),
                          std::fabs(v - sum[k] / count[k]) + 1e-3)
                    << "voxel " << i;
            }
        }
    }
}

TYPED_TEST(AnalysisTyped, KMeanAndHmrfSplitTwoLevels) {
    using T = TypeParam;
    // Three values around 40 and three around 180, then -hmrf and -kmean agree.
    auto image = MakeImage<T>(6, 2, {38, 40, 42, 178, 180, 182, 40, 41, 39, 181, 179, 180});
    float means[2] = {};
    TreeKMean(image, 2, false, means);
    PvImage<unsigned char> labels;
    Classification(image, labels, 2, false, means);
    // The first three voxels of each row are low (label 0) and the last three high (label 1).
    const std::vector<double> want{0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1};
    EXPECT_EQ(Values(labels), want);
    ExpectNearestToOwnMean<T>(image, labels, 2);
    PvImage<unsigned char> segmented;
    // The MRF_EM call, with -1 as its last argument, must give exactly the k-means labels on this
    // clean split.
    MRF_EM(image, segmented, 2, false, -1.0f);
    EXPECT_EQ(Values(segmented), want);
}

TEST(Hmrf, NoisyTwoLevelsAndBinaryMask) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 18);
    const unsigned n = 96;
    std::vector<double> values, truth;
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            // The circle has radius 30 (30 * 30 = 900) and is centred at (48, 48): 150 inside, 100
            // outside, plus noise with deviation 18. The values are truncated and kept within 0 ..
            // 255.
            const bool inside = (x - 48.0) * (x - 48.0) + (y - 48.0) * (y - 48.0) < 900;
            truth.push_back(inside);
            values.push_back(
                std::clamp(std::trunc((inside ? 150 : 100) + noise(random)), 0.0, 255.0));
        }
    auto image = MakeImage<unsigned char>(n, n, values);
    const auto errors = [&](const PvImageBase& labels) {
        int wrong = 0;
        for (std::size_t i = 0; i < truth.size(); ++i)
            wrong += labels.data[i] != truth[i];
        return double(wrong) / double(truth.size());
    };
    float means[2] = {};
    TreeKMean(image, 2, false, means);
    PvImage<unsigned char> kmean, hmrf;
    Classification(image, kmean, 2, false, means);
    MRF_EM(image, hmrf, 2, false, 1.0f);
    EXPECT_LT(errors(hmrf), 0.03);
    // HMRF must misclassify under 3 % of voxels and fewer than half as many as plain k-means.
    EXPECT_LT(errors(hmrf), errors(kmean) / 2);

    // Three classes on a 0/255 mask: one class empty, its deviation 0, still one label a value.
    auto mask = MakeImage<unsigned char>(4, 2, {0, 0, 255, 255, 0, 255, 255, 0});
    PvImage<unsigned char> labels;
    MRF_EM(mask, labels, 3, false, 1.0f);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(labels.data[i] == labels.data[2], mask.data[i] == 255) << i;
    // With the background excluded it keeps 0.
    MRF_EM(mask, labels, 2, true, 1.0f);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(labels.data[i] == 0, mask.data[i] == 0) << i;
}

TYPED_TEST(AnalysisTyped, CropToObjectBox) {
    using T = TypeParam;
    // Two voxels, at (2, 3) with value 7 and at (5, 7) with value 9, bound x 2 .. 5 and y 3 .. 7,
    // which gives 4 x 5. Cropping puts them at the first and last places.
    auto image = WithVoxels<T>(10, 10, {{2, 3, 7}, {5, 7, 9}});
    EXPECT_TRUE(CropToObject(image));
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 5u);
    EXPECT_EQ(Values<T>(image).front(), 7);
    EXPECT_EQ(Values<T>(image).back(), 9);

    auto single = WithVoxels<T>(10, 10, {{4, 6, 1}});
    // A single object voxel gives false, and the image keeps its size.
    EXPECT_FALSE(CropToObject(single));
    EXPECT_EQ(single.width, 10u);
    auto fractions = WithVoxels<T>(4, 4, {{0, 0, 0.5}, {3, 3, 0.5}});
    // Values of 0.5 do not count as objects, just as in the morphology tests, so there is nothing
    // to crop to.
    EXPECT_FALSE(CropToObject(fractions));
}

TEST(Crop, VolumeAndUnionOfChannels) {
    PvImage<short> volume(4, 4, 8);
    At<short>(volume, 0, 1, 3) = 1;
    At<short>(volume, 2, 3, 5) = 1;
    // The voxels at (0, 1, 3) and (2, 3, 5) bound x 0 .. 2 and z 3 .. 5, so the width and depth
    // both become 3.
    EXPECT_TRUE(CropToObject(volume));
    EXPECT_EQ(volume.depth, 3u);
    EXPECT_EQ(volume.width, 3u);

    auto a = WithVoxels<unsigned char>(8, 8, {{1, 1, 5}, {3, 2, 5}});
    auto b = WithVoxels<unsigned char>(8, 8, {{5, 6, 5}});
    // The box is the union over both channels: x 1 .. 5 and y 1 .. 6, which gives 5 x 6 for each.
    // b's voxel at (5, 6) moves to (4, 5).
    EXPECT_TRUE(MultiCrop({&a, &b}));
    EXPECT_EQ(a.width, 5u);
    EXPECT_EQ(b.width, 5u);
    EXPECT_EQ(a.height, 6u);
    EXPECT_EQ(At<unsigned char>(b, 4, 5), 5);

    RecordedReports reports;
    auto c = WithVoxels<unsigned char>(4, 4, {});
    int x1, x2, y1, y2, z1, z2;
    AutoRange({}, x1, x2, y1, y2, z1, z2);
    // a is now 5 x 6 and c is 4 x 4; the error names c by its place, 1, in the list.
    AutoRange({&a, &c}, x1, x2, y1, y2, z1, z2);
    EXPECT_EQ(reports.errors,
              (std::vector<std::string>{"AutoRange|No images were given!",
                                        "AutoRange|Image 1 has a different size!"}));
}

TYPED_TEST(AnalysisTyped, ThresholdsClearOutside) {
    using T = TypeParam;
    auto image = MakeImage<T>(5, 1, {5, 10, 200, 201, 0});
    RemoveOutlier(image, 10, 200, false);
    // Both bounds are kept: 10 and 200 stay, while 5 and 201 fall outside and become 0.
    EXPECT_EQ(Values<T>(image), (std::vector<double>{0, 10, 200, 0, 0}));
    image = MakeImage<T>(5, 1, {5, 10, 200, 201, 0});
    RemoveOutlier(image, 10, 200, true);
    // With true, a value above the maximum is set to 200, but one below the minimum still becomes
    // 0.
    EXPECT_EQ(Values<T>(image), (std::vector<double>{0, 10, 200, 200, 0}));
}

TEST(Thresholds, ColourByIntensityAndWideValues) {
    PvImage<PvRGB<unsigned char>> colour(1, 1, 1);
    At<PvRGB<unsigned char>>(colour, 0, 0) = PvRGB<unsigned char>(200, 0, 0);
    // The red channel alone is 200, inside the range, yet the pixel is cleared to 0 in every
    // channel, so the test is not made channel by channel.
    RemoveOutlier(colour, 100, 255, false);
    EXPECT_EQ(At<PvRGB<unsigned char>>(colour, 0, 0), PvRGB<unsigned char>(0));
    auto wide = MakeImage<unsigned short>(3, 1, {50, 3000, 60000});
    RemoveOutlier(wide, 100, 5000, false);
    // 60000 fits in unsigned short without wrapping and is cleared as above 5000, and 50 as below
    // 100.
    EXPECT_EQ(Values(wide), (std::vector<double>{0, 3000, 0}));
}

TYPED_TEST(AnalysisTyped, GaussianKeepsConstantsAndSigmaZero) {
    using T = TypeParam;
    auto constant = MakeImage<T>(9, 7, std::vector<double>(63, 77));
    GaussianBlur(constant, 2, false);
    // The weights are renormalised, so a constant 77 stays exactly 77, including near the borders.
    EXPECT_EQ(Values<T>(constant), std::vector<double>(63, 77));
    std::vector<double> ramp;
    for (int i = 0; i < 12; ++i)
        ramp.push_back(PvPixelTraits<T>::typeMin < 0 ? 40 * i - 200 : 20 * i);
    auto image = MakeImage<T>(4, 3, ramp);
    GaussianBlur(image, 0, false);
    // With sigma 0 the image is returned unchanged, not divided by zero.
    EXPECT_EQ(Values<T>(image), ramp);
}

// The renormalised Gaussian along one axis of a w x h x d block of doubles, straight from its
// definition.
void ReferencePass(std::vector<double>& v, std::size_t w, std::size_t h, std::size_t d, int axis,
                   double sigma) {
    // step gives the distance between neighbours along each axis in the flat array: 1 along x, w
    // along y, w * h along z.
    const std::size_t size[3] = {w, h, d}, step[3] = {1, w, w * h};
    const auto n = std::ptrdiff_t(size[axis]);
    // The reach is 3 sigma rounded, but never more than n - 1. For example, sigma 3 along y with h
    // = 9 gives min(9, 8) = 8.
    const auto r = std::min<std::ptrdiff_t>(std::ptrdiff_t(3 * sigma + 0.5), n - 1);
    const std::vector<double> in = v;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // p is the voxel's position along the chosen axis.
        const auto p = std::ptrdiff_t(i / step[axis] % size[axis]);
        double sum = 0, weights = 0;
        for (std::ptrdiff_t t = -r; t <= r; ++t)
            if (p + t >= 0 && p + t < n) {
                const double wt = std::exp(-double(t * t) / (2 * sigma * sigma));
                sum += wt * in[std::size_t(std::ptrdiff_t(i) + t * std::ptrdiff_t(step[axis]))];
                weights += wt;
            }
        v[i] = sum / weights;
    }
}

TEST(Gaussian, MatchesTheDefinitionAlongEveryAxis) {
    // Rows long enough for the vector loops with a tail, few enough rows and slices that the
    // kernel is cut at both ends, voxel sizes that differ per axis; float and double work.
    const std::size_t w = 53, h = 9, d = 5;
    // The fixed seed fixes the random input, and the float and int copies of it are built from the
    // same values.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-500, 500);
    std::vector<double> values(w * h * d);
    for (auto& v : values)
        v = value(random);
    for (const bool sliceWise : {false, true}) {
        PvImage<float> floats(w, h, d);
        PvImage<int> ints(w, h, d);
        for (auto* image : {static_cast<PvImageBase*>(&floats), static_cast<PvImageBase*>(&ints)}) {
            image->voxelSizeX = 1;
            image->voxelSizeY = 0.5f;
            image->voxelSizeZ = 2;
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            reinterpret_cast<float*>(floats.data)[i] = float(values[i]);
            // The ints are scaled by 1000 so that truncation loses little against the double
            // reference.
            reinterpret_cast<int*>(ints.data)[i] = int(values[i] * 1000);
        }
        GaussianBlur(floats, 1.5f, sliceWise);
        GaussianBlur(ints, 1.5f, sliceWise);
        std::vector<double> want = values;
        ReferencePass(want, w, h, d, 0, 1.5);
        // Sigma 1.5 in physical units divided by the voxel sizes 1, 0.5 and 2 gives 1.5, 3.0 and
        // 0.75 voxels along x, y and z.
        ReferencePass(want, w, h, d, 1, 3.0);
        // In slice-wise mode there is no z pass.
        if (!sliceWise)
            ReferencePass(want, w, h, d, 2, 0.75);
        std::vector<double> wantInts(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            wantInts[i] = int(values[i] * 1000);
        ReferencePass(wantInts, w, h, d, 0, 1.5);
        ReferencePass(wantInts, w, h, d, 1, 3.0);
        if (!sliceWise)
            ReferencePass(wantInts, w, h, d, 2, 0.75);
        for (std::size_t i = 0; i < values.size(); ++i) {
            ASSERT_NEAR(reinterpret_cast<float*>(floats.data)[i], want[i], 1e-3) << i;
            // The int blur can round differently along the way, so it only has to stay within 1 of
            // the truncated reference.
            ASSERT_NEAR(reinterpret_cast<int*>(ints.data)[i], std::trunc(wantInts[i]), 1) << i;
        }
    }
}

TEST(Gaussian, WeightsVoxelSizesAndRoi) {
    // An impulse of 1000 on a line of 15 with sigma 1: the renormalised 7-tap kernel.
    std::vector<double> line(15, 0.0);
    line[7] = 1000;
    auto image = MakeImage<float>(15, 1, line);
    GaussianBlur(image, 1, false);
    // Sigma 1 reaches 3, which gives 7 taps: exp(-d * d / 2) for d from -3 to 3, divided by their
    // sum.
    double sum = 0;
    for (int i = -3; i <= 3; ++i)
        sum += std::exp(-i * i / 2.0);
    for (int i = 0; i < 15; ++i) {
        const int d = std::abs(i - 7);
        const double want = d <= 3 ? 1000 * std::exp(-d * d / 2.0) / sum : 0;
        EXPECT_NEAR(At<float>(image, unsigned(i), 0), want, 1e-3) << i;
    }
    // Voxel size 2 along x halves the sigma in voxels: 4 taps reach no farther than 2.
    image = MakeImage<float>(15, 1, line);
    image.voxelSizeX = 2;
    // Voxel size 2 turns sigma 1 into 0.5 voxels and a reach of 2, so the impulse at 7 spreads to
    // 5 .. 9 and no farther.
    GaussianBlur(image, 1, false);
    EXPECT_EQ(At<float>(image, 4, 0), 0);
    EXPECT_GT(At<float>(image, 5, 0), 0);
    // Only the ROI is smoothed.
    image = MakeImage<float>(15, 1, line);
    // The ROI is x 8 .. 14. Voxel 8 stays 0 although it sits next to the impulse at 7, so values
    // outside the ROI are neither read nor written.
    image.SetROI(8, 14, 0, 0, 0, 0);
    GaussianBlur(image, 1, false);
    EXPECT_EQ(Values(image), line);

    RecordedReports reports;
    image.voxelSizeY = 0;
    // A zero y size is refused even on an image one row high.
    GaussianBlur(image, 1, false);
    PvImage<float> volume(3, 3, 3);
    volume.voxelSizeZ = std::nanf("");
    GaussianBlur(volume, 1, true); // no z pass: z's size does not matter
    // The NaN z size is checked only when a z pass runs, so the slice-wise call reports nothing
    // and this one reports the second error.
    GaussianBlur(volume, 1, false);
    EXPECT_EQ(reports.errors,
              (std::vector<std::string>{"GaussianBlur|The voxel size must be positive!",
                                        "GaussianBlur|The voxel size must be positive!"}));
}

} // namespace
} // namespace pixvat
