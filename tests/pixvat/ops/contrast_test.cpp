// Contrast through the display range: SetContrast, the automatic pair that clips 0.2 % at
// each end, ApplyContrast, and the 8-bit output path built from them.
#include "tests/pixvat/ops/ops_test_support.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace pixvat {
namespace {

using test::AllPixelTypes;
using test::At;
using test::MakeImage;

TEST(SetContrast, DisplayRangeOfAByteImage) {
    PvImage<unsigned char> image = MakeImage<unsigned char>(2, 1, {10, 20});
    const struct {
        float contrast, brightness, low, high;
    } cases[] = {
        {0, 0, 0, 255},         {0.5f, 0, 0, 127.5f},    {0, 1, -127.5f, 127.5f},
        {1, 0, 0, 255 * 0.01f}, {-3, 0, 0, 255 * 0.01f}, {0, 5, -127.5f, 127.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.contrast << " " << c.brightness);
        image.SetContrast(c.contrast, c.brightness);
        EXPECT_NEAR(image.displayLow, c.low, 1e-5);
        EXPECT_NEAR(image.displayHigh, c.high, 1e-5);
    }
}

TEST(SetContrast, OtherTypesUseTheWholeImageSpan) {
    PvImage<short> image = MakeImage<short>(3, 1, {-100, 0, 300});
    image.SetROI(1, 1, 0, 0, 0, 0);
    image.SetContrast(0, 0);
    EXPECT_EQ(image.displayLow, -100.0f);
    EXPECT_EQ(image.displayHigh, 300.0f);
    EXPECT_EQ(image.roiX1, 1u); // the ROI is put back
    EXPECT_EQ(image.roiWidth, 1u);
}

TEST(GetAutoContrast, ClipsOneVoxelAtEachEnd) {
    // Intensity 0 once, 10 in 500 voxels, 240 in 498, 255 once: i = 10, j = 240.
    PvImage<PvRGB<unsigned char>> image(1000, 1, 1);
    auto* v = reinterpret_cast<PvRGB<unsigned char>*>(image.data);
    for (int k = 0; k < 1000; ++k) {
        const unsigned char g = k == 0 ? 0 : k <= 500 ? 10 : k < 999 ? 240 : 255;
        v[k] = PvRGB<unsigned char>(g, g, g);
    }
    float contrast, brightness;
    image.GetAutoContrast(&contrast, &brightness);
    EXPECT_FLOAT_EQ(contrast, 25.0f / 255);
    EXPECT_FLOAT_EQ(brightness, -20.0f / 255);
    image.SetContrast(contrast, brightness);
    EXPECT_NEAR(image.displayLow, 10.0f, 1e-4);
    EXPECT_NEAR(image.displayHigh, 240.0f, 1e-3);
}

TEST(GetAutoContrast, EqualCountsOfZeroToNinetyNine) {
    std::vector<double> values;
    for (int v = 0; v < 100; ++v)
        values.push_back(v);
    PvImage<unsigned char> image = MakeImage<unsigned char>(100, 1, values);
    float contrast, brightness;
    image.GetAutoContrast(&contrast, &brightness);
    EXPECT_EQ(brightness, 0.0f);
    EXPECT_FLOAT_EQ(contrast, 1.0f - 99.0f / 255);
}

TEST(GetAutoContrast, FlatSmallAndFarImages) {
    float contrast = 1, brightness = 1;
    PvImage<float> flat = MakeImage<float>(3, 1, {2, 2, 2});
    flat.SetROI(1, 2, 0, 0, 0, 0);
    flat.GetAutoContrast(&contrast, &brightness);
    EXPECT_EQ(contrast, 0.0f);
    EXPECT_EQ(brightness, 0.0f);
    EXPECT_EQ(flat.roiX1, 1u);

    // Ten voxels: each holds 10 %, so both ends are their own bins: the full range.
    PvImage<int> ten = MakeImage<int>(10, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ten.GetAutoContrast(&contrast, &brightness);
    EXPECT_EQ(contrast, 0.0f);
    EXPECT_EQ(brightness, 0.0f);

    // All values above 1e6: the span starts at 1e6, so the lowest values are not bin 0.
    PvImage<double> far = MakeImage<double>(4, 1, {2e6, 2e6, 3e6, 3e6});
    far.GetAutoContrast(&contrast, &brightness);
    EXPECT_FLOAT_EQ(
        brightness,
        float(-2.0 * (float(std::trunc(1e6 * float(255.0 / 2e6))) / float(255.0 / 2e6)) / 2e6));
}

TEST(GetAutoContrast, BinsAreCountedInSinglePrecision) {
    // 16 bits spanning 0 .. 1000: 994 voxels of 0, five of 600, one of 1000. The scale is
    // 0.255f, and 600 x 0.255f is 152.999997, which single precision rounds to bin 153: the
    // upper cut is that bin's lower edge, 153 / 0.255f = 600 (bin 152 would give 596.08).
    std::vector<double> values(1000, 0.0);
    std::fill(values.begin() + 994, values.begin() + 999, 600.0);
    values[999] = 1000.0;
    PvImage<unsigned short> image = MakeImage<unsigned short>(1000, 1, values);
    float contrast, brightness;
    image.GetAutoContrast(&contrast, &brightness);
    EXPECT_EQ(brightness, 0.0f);
    EXPECT_NEAR(contrast, 1.0 - 600.0 / 1000.0, 1e-6);
}

TEST(GetAutoContrast, MeasuresTheWholeImageAndSkipsNaN) {
    PvImage<float> image = MakeImage<float>(5, 1, {0, 50, 100, 0, 0});
    At<float>(image, 3, 0) = std::nanf("");
    At<float>(image, 4, 0) = INFINITY;
    image.SetROI(1, 1, 0, 0, 0, 0);
    float contrast, brightness;
    image.GetAutoContrast(&contrast, &brightness);
    EXPECT_EQ(contrast, 0.0f); // three finite values 0 .. 100, each a third
    EXPECT_EQ(brightness, 0.0f);
    EXPECT_EQ(image.roiWidth, 1u);
}

template <class T>
class ContrastTyped : public testing::Test {};
TYPED_TEST_SUITE(ContrastTyped, AllPixelTypes);

// 200 distinct values 10 .. 209: each 0.5 %, so the ends are the extreme values' bins. The
// 8-bit kinds count on 0 .. 255 and find 10 and 209; the others count on their own span.
TYPED_TEST(ContrastTyped, AutomaticPairAndTheEightBitPath) {
    using T = TypeParam;
    std::vector<double> values;
    for (int v = 10; v < 210; ++v)
        values.push_back(v);
    PvImage<T> image = MakeImage<T>(200, 1, values);
    float contrast, brightness;
    image.GetAutoContrast(&contrast, &brightness);
    if (PvPixelTraits<T>::kind == 1) {
        EXPECT_FLOAT_EQ(brightness, -20.0f / 255);
        EXPECT_FLOAT_EQ(contrast, 1.0f - 199.0f / 255);
    } else {
        EXPECT_EQ(brightness, 0.0f);
        EXPECT_EQ(contrast, 0.0f);
    }
    image.SetContrast(contrast, brightness);
    EXPECT_NEAR(image.displayLow, 10.0f, 1e-3);
    EXPECT_NEAR(image.displayHigh, 209.0f, 1e-3);
}

TEST(AutomaticContrast, SixteenBitOutlierIsClippedOnTheWayToEightBits) {
    // 999 values 100 .. 1098 and one 60000: the top 0.1 % is clipped, not the scale's end.
    std::vector<double> values;
    for (int v = 100; v < 1099; ++v)
        values.push_back(v);
    values.push_back(60000);
    PvImage<unsigned short> image = MakeImage<unsigned short>(1000, 1, values);
    float contrast, brightness;
    image.GetAutoContrast(&contrast, &brightness);
    image.SetContrast(contrast, brightness);
    PvImage<unsigned char> bytes;
    image.CopyPixelsTo(bytes, 0, 0);
    EXPECT_EQ(At<unsigned char>(bytes, 0, 0), 0);
    EXPECT_EQ(At<unsigned char>(bytes, 999, 0), 255);
    EXPECT_GT(At<unsigned char>(bytes, 500, 0), 100); // spread out, not crushed near 0
    EXPECT_LT(At<unsigned char>(bytes, 500, 0), 160);
}

TEST(ApplyContrast, RemapsThroughTheTypeRange) {
    PvImage<int> ints = MakeImage<int>(3, 1, {0, 100, 5000});
    ints.ApplyContrast(0, 0);
    EXPECT_EQ(At<int>(ints, 1, 0), 100);
    EXPECT_EQ(At<int>(ints, 2, 0), 5000);

    for (bool colour : {false, true}) {
        SCOPED_TRACE(colour);
        // Window 0 .. 127.5 onto 0 .. 255: values double, and saturate above the window.
        const std::vector<double> values = {100, 127, 200};
        const std::vector<int> want = {200, 254, 255};
        if (colour) {
            PvImage<PvRGB<unsigned char>> image = MakeImage<PvRGB<unsigned char>>(3, 1, values);
            image.ApplyContrast(0.5f, 0);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(At<PvRGB<unsigned char>>(image, i, 0).G, want[i]);
        } else {
            PvImage<unsigned char> image = MakeImage<unsigned char>(3, 1, values);
            image.ApplyContrast(0.5f, 0);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(At<unsigned char>(image, i, 0), want[i]);
        }
    }

    // Float images keep their values; a smaller ROI reduces the image to it.
    PvImage<float> floats = MakeImage<float>(3, 1, {-5, 0.5, 70});
    floats.SetROI(1, 2, 0, 0, 0, 0);
    floats.ApplyContrast(0.9f, 0.3f);
    EXPECT_EQ(floats.width, 2u);
    EXPECT_EQ(At<float>(floats, 0, 0), 0.5f);
    EXPECT_EQ(At<float>(floats, 1, 0), 70.0f);
}

} // namespace
} // namespace pixvat
