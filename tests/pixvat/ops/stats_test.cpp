// Statistics of a ROI: minimum and maximum, mean and standard deviation, histogram and
// centroid, for every pixel type and for the exclusion rules that differ between them.
#include "tests/pixvat/ops/ops_test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace pixvat {
namespace {

using test::AllPixelTypes;
using test::At;
using test::Gray;
using test::MakeImage;

template <class T>
class StatsTyped : public testing::Test {};
TYPED_TEST_SUITE(StatsTyped, AllPixelTypes);

// Gray colours measure their value: the intensity of (v, v, v) is v for every channel type.
TYPED_TEST(StatsTyped, MinMaxMeanAndDeviation) {
    using T = TypeParam;
    PvImage<T> image = MakeImage<T>(4, 2, {2, 4, 4, 4, 5, 5, 7, 9});
    float lo, hi, mean, sd;
    image.GetMinMax(&lo, &hi, false, 0);
    EXPECT_EQ(lo, 2.0f);
    EXPECT_EQ(hi, 9.0f);
    EXPECT_EQ(image.GetMin(true, 3), 2.0f);
    EXPECT_EQ(image.GetMax(true, 3), 9.0f);
    EXPECT_EQ(image.GetMeanStdDev(&mean, &sd, false, 0), 8u);
    EXPECT_EQ(mean, 5.0f);
    EXPECT_EQ(sd, 2.0f);

    // Background 4 excluded: 2, 5, 5, 7, 9 remain.
    image.background = 4.0f;
    image.GetMinMax(&lo, &hi, true, 0);
    EXPECT_EQ(lo, 2.0f);
    EXPECT_EQ(image.GetMeanStdDev(&mean, &sd, true, 0), 5u);
    EXPECT_EQ(mean, float(28.0 / 5));

    // A ROI of the last row only.
    image.SetROI(0, 3, 1, 1, 0, 0);
    image.GetMinMax(&lo, &hi, false, 0);
    EXPECT_EQ(lo, 5.0f);
    EXPECT_EQ(hi, 9.0f);
}

TEST(Stats, DeviationSumsSquaresInSinglePrecision) {
    // Each deviation, its square and the running sum are floats: 10121.1934 here, where the
    // squares summed from double-precision deviations give 10121.1924.
    const std::vector<double> values = {43757, 31228, 36230, 32025, 58546};
    PvImage<unsigned short> image = MakeImage<unsigned short>(5, 1, values);
    float sum = 0.0f;
    for (const double v : values)
        sum += float(v);
    const float mean = float(1.0 / 5 * sum);
    float squares = 0.0f;
    for (const double v : values) {
        const float d = float(v) - mean;
        squares += d * d;
    }
    const float want = float(std::sqrt(double(float(1.0 / 5)) * double(squares)));
    EXPECT_NEAR(want, 10121.1934f, 0.0005f);
    float gotMean, gotSd;
    EXPECT_EQ(image.GetMeanStdDev(&gotMean, &gotSd, false, 0), 5u);
    EXPECT_EQ(gotMean, mean);
    EXPECT_EQ(gotSd, want);
}

TYPED_TEST(StatsTyped, EmptyOrAllExcludedGivesZeros) {
    using T = TypeParam;
    PvImage<T> image = MakeImage<T>(2, 2, {3, 3, 3, 3});
    image.background = 3.0f;
    float lo = 1, hi = 1, mean = 1, sd = 1;
    image.GetMinMax(&lo, &hi, true, 0);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    EXPECT_EQ(image.GetMeanStdDev(&mean, &sd, true, 0), 0u);
    EXPECT_EQ(mean, 0.0f);
    EXPECT_EQ(sd, 0.0f);
    PvImage<T> empty;
    empty.GetMinMax(&lo, &hi, false, 0);
    EXPECT_EQ(hi, 0.0f);
    int x, y, z;
    empty.GetCentroid(&x, &y, &z);
    EXPECT_EQ(x, 0);
}

TYPED_TEST(StatsTyped, HistogramWithTheChosenRange) {
    using T = TypeParam;
    using Tr = PvPixelTraits<T>;
    // Values 0 .. 200 in steps of 10 into 10 bins.
    std::vector<double> values;
    for (int v = 0; v <= 200; v += 10)
        values.push_back(v);
    PvImage<T> image = MakeImage<T>(unsigned(values.size()), 1, values);
    unsigned bins[10];
    image.GetHistogram(bins, 10, false, 0, 0, 0);
    std::vector<unsigned> want(10, 0);
    for (double v : values) {
        // The 8-bit kinds use 0 .. 256, the others their own 0 .. 200; scaled bins either way.
        const double span = Tr::kind == 1 ? 256.0 : 200.0;
        const double scaled = v * float(10.0 / span);
        want[scaled < 10 ? unsigned(scaled) : 9]++;
    }
    EXPECT_EQ(std::vector<unsigned>(bins, bins + 10), want);
    EXPECT_EQ(std::accumulate(bins, bins + 10, 0u), values.size());

    // A given range: values above it are skipped, its top lands in the last bin.
    image.GetHistogram(bins, 10, false, 0, 100, 150);
    EXPECT_EQ(std::vector<unsigned>(bins, bins + 10),
              (std::vector<unsigned>{1, 0, 1, 0, 1, 0, 1, 0, 1, 1}));
}

TYPED_TEST(StatsTyped, CentroidOfThePositiveVoxels) {
    using T = TypeParam;
    PvImage<T> image(10, 10, 1);
    EXPECT_EQ(image.roiVoxels, 100u);
    int x, y, z;
    image.GetCentroid(&x, &y, &z);
    EXPECT_EQ(x, 5); // no positive voxel: the ROI centre
    EXPECT_EQ(y, 5);
    At<T>(image, 2, 7) = Gray<T>(3);
    image.GetCentroid(&x, &y, &z);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(z, 0);
    At<T>(image, 4, 1) = Gray<T>(1);
    image.GetCentroid(&x, &y, &z);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
}

TEST(GetMinMax, BackgroundTruncatesForIntegerTypes) {
    PvImage<unsigned char> bytes = MakeImage<unsigned char>(3, 1, {3, 7, 200});
    float lo, hi, mean, sd;
    bytes.background = 7;
    bytes.GetMinMax(&lo, &hi, true, 0);
    EXPECT_EQ(lo, 3.0f);
    EXPECT_EQ(hi, 200.0f);
    bytes.background = 3.9f; // truncates to 3 for the range, not for the mean
    bytes.GetMinMax(&lo, &hi, true, 0);
    EXPECT_EQ(lo, 7.0f);
    EXPECT_EQ(hi, 200.0f);
    EXPECT_EQ(bytes.GetMeanStdDev(&mean, &sd, true, 0), 3u);
    EXPECT_EQ(mean, 70.0f);
    EXPECT_EQ(sd, float(std::sqrt(double(float(1.0 / 3)) * 25358.0)));
    EXPECT_NEAR(sd, 91.938385f, 1e-4);

    PvImage<int> ints = MakeImage<int>(3, 1, {0, -7, 12});
    ints.background = 0.5f;
    ints.GetMinMax(&lo, &hi, true, 0);
    EXPECT_EQ(lo, -7.0f);
    EXPECT_EQ(ints.GetMeanStdDev(&mean, &sd, true, 0), 3u); // 0 differs from 0.5 as a float

    PvImage<float> floats = MakeImage<float>(2, 1, {3, 3.5});
    floats.background = 3.5f;
    floats.GetMinMax(&lo, &hi, true, 0);
    EXPECT_EQ(hi, 3.0f);
}

TEST(GetMinMax, ColourChannelsAndIntensity) {
    PvImage<PvRGB<unsigned char>> image(2, 1, 1);
    At<PvRGB<unsigned char>>(image, 0, 0) = PvRGB<unsigned char>(0, 0, 5);
    At<PvRGB<unsigned char>>(image, 1, 0) = PvRGB<unsigned char>(255, 10, 0);
    float lo, hi, mean, sd;
    image.GetMinMax(&lo, &hi, false, 0);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 82.0f); // intensity of (255, 10, 0): 21145 / 256
    image.GetMinMax(&lo, &hi, false, 1);
    EXPECT_EQ(hi, 255.0f);
    image.GetMinMax(&lo, &hi, false, 3);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 5.0f);
    EXPECT_EQ(image.GetMax(false, 1), 82.0f); // GetMax measures the intensity
    // (0, 0, 5) with background 0: not background for the range (not all channels 0), but
    // its intensity 0 is background for the mean and the histogram.
    image.GetMinMax(&lo, &hi, true, 0);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(image.GetMeanStdDev(&mean, &sd, true, 0), 1u);
    unsigned bins[128];
    image.GetHistogram(bins, 128, true, 0, 0, 0);
    EXPECT_EQ(bins[0], 0u);
    EXPECT_EQ(bins[41], 1u); // 82 * 128 / 256
}

TEST(GetHistogram, DirectAndScaledBins) {
    std::vector<double> ramp;
    for (int v = 0; v <= 256; ++v)
        ramp.push_back(v);
    unsigned bins[256];

    // unsigned char 0 .. 255, 256 bins over 0 .. 256: value v in bin v.
    PvImage<unsigned char> bytes = MakeImage<unsigned char>(256, 1, {});
    for (unsigned v = 0; v < 256; ++v)
        At<unsigned char>(bytes, v, 0) = static_cast<unsigned char>(v);
    bytes.GetHistogram(bins, 256, false, 0, 0, 0);
    for (unsigned v = 0; v < 256; ++v)
        ASSERT_EQ(bins[v], 1u) << v;
    bytes.GetHistogram(bins, 64, false, 0, 0, 0);
    EXPECT_EQ(bins[0], 4u);
    EXPECT_EQ(bins[63], 4u);

    // short 0 .. 256: direct bins, 256 counted in bin 255.
    PvImage<short> shorts = MakeImage<short>(257, 1, ramp);
    shorts.GetHistogram(bins, 256, false, 0, 0, 0);
    EXPECT_EQ(bins[0], 1u);
    EXPECT_EQ(bins[254], 1u);
    EXPECT_EQ(bins[255], 2u);

    // double 0 .. 1 in 10 bins: 0.95 and 1 in bin 9.
    PvImage<double> unit = MakeImage<double>(4, 1, {0, 0.5, 0.95, 1.0});
    unit.GetHistogram(bins, 10, false, 0, 0, 0);
    EXPECT_EQ(bins[9], 2u);
    EXPECT_EQ(bins[5], 1u);

    // Constant image: everything in bin 0. NaN is not counted.
    PvImage<float> flat = MakeImage<float>(3, 1, {4, 4, 4});
    At<float>(flat, 2, 0) = std::nanf("");
    flat.GetHistogram(bins, 8, false, 0, 0, 0);
    EXPECT_EQ(bins[0], 2u);
    EXPECT_EQ(std::accumulate(bins, bins + 8, 0u), 2u);

    // Below a given range: not counted.
    shorts.GetHistogram(bins, 100, false, 0, 100, 200);
    EXPECT_EQ(std::accumulate(bins, bins + 100, 0u), 101u);
    EXPECT_EQ(bins[50], 1u);
    EXPECT_EQ(bins[99], 2u); // 199 and 200
}

TEST(GetCentroid, NegativeVoxelsDoNotCount) {
    PvImage<short> image(5, 4, 1);
    At<short>(image, 4, 3) = -5;
    int x, y, z;
    image.GetCentroid(&x, &y, &z);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 2);
    PvImage<unsigned char> bytes(5, 4, 1);
    At<unsigned char>(bytes, 0, 0) = 1;
    At<unsigned char>(bytes, 4, 2) = 1;
    bytes.GetCentroid(&x, &y, &z);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);
}

} // namespace
} // namespace pixvat
