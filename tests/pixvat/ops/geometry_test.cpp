// Voxel access and interpolation, borders and canvases, mirror, flip, rotation, scaling,
// isotropic resampling, the median filter and the outline.
#include "tests/pixvat/ops/ops_test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace pixvat {
namespace {

using test::AllPixelTypes;
using test::At;
using test::Gray;
using test::MakeImage;
using test::RecordedReports;
using test::Values;

using RGB8 = PvRGB<unsigned char>;

// Values 1 .. n, so each voxel's position can be read from its value.
std::vector<double> Range(int n) {
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = i + 1;
    return v;
}

TEST(VoxelAccess, ReadsAndWritesByPixelCode) {
    PvImage<unsigned char> u = MakeImage<unsigned char>(20, 30, std::vector<double>(600, 0));
    At<unsigned char>(u, 10, 20) = 77;
    // The ROI spans x 10 .. 19 and y 20 .. 29. Unprefixed accessors take ROI coordinates;
    // I-prefixed ones take whole-image coordinates.
    u.SetROI(10, 19, 20, 29, 0, 0);
    EXPECT_EQ(u.GetIntensity(0, 0, 0), 77);
    EXPECT_EQ(u.IGetRGBIntensity(10, 20, 0), PvRGB<float>(77, 77, 77));
    // Only R is used for gray. 300.7 truncates to 300, which keeps its low byte: 300 − 256 = 44.
    u.ISetIntensity(PvRGB<float>(300.7f, 0, 0), 0, 0, 0);
    EXPECT_EQ(At<unsigned char>(u, 0, 0), 44);
    // x = 20 and x = −1 lie outside the 20-wide image. Both writes are dropped, and nothing wraps
    // into row 1.
    u.ISetIntensity(PvRGB<float>(9, 9, 9), 20, 0, 0);
    u.ISetIntensity(PvRGB<float>(9, 9, 9), -1, 0, 0);
    // ROI x = 1 is image column 11.
    u.SetIntensity(PvRGB<float>(5, 0, 0), 1, 0, 0);
    EXPECT_EQ(At<unsigned char>(u, 11, 20), 5);
    EXPECT_EQ(At<unsigned char>(u, 0, 1), 0);

    PvImage<short> s(1, 1, 1);
    // −1.5 truncates toward zero to −1.
    s.ISetIntensity(PvRGB<float>(-1.5f, 0, 0), 0, 0, 0);
    EXPECT_EQ(At<short>(s, 0, 0), -1);
    PvImage<RGB8> c(1, 1, 1);
    // Each channel truncates alone: 10.9 → 10, 20.2 → 20, 255.5 → 255.
    c.ISetIntensity(PvRGB<float>(10.9f, 20.2f, 255.5f), 0, 0, 0);
    EXPECT_EQ(At<RGB8>(c, 0, 0), RGB8(10, 20, 255));
    At<RGB8>(c, 0, 0) = RGB8(255, 0, 0);
    // Worked: 77·255/256 = 76.7 gives 76.
    EXPECT_EQ(c.IGetIntensity(0, 0, 0), 76);
    At<RGB8>(c, 0, 0) = RGB8(100, 50, 200);
    // (77·100 + 151·50 + 28·200)/256 = 81.4 gives 81.
    EXPECT_EQ(c.IGetIntensity(0, 0, 0), 81);
    PvImage<PvRGB<short>> cs(1, 1, 1);
    At<PvRGB<short>>(cs, 0, 0) = PvRGB<short>(-100, -50, -200);
    // Negative channels give the mirrored result, −81, truncated toward zero.
    EXPECT_EQ(cs.IGetIntensity(0, 0, 0), -81);
    PvImage<PvRGB<unsigned short>> cu(1, 1, 1);
    At<PvRGB<unsigned short>>(cu, 0, 0) = PvRGB<unsigned short>(65535, 65535, 65535);
    // The weights sum to 256, so a full 65535 grey returns 65535.
    EXPECT_EQ(cu.IGetIntensity(0, 0, 0), 65535);
    PvImage<PvRGB<float>> cf(1, 1, 1);
    At<PvRGB<float>>(cf, 0, 0) = PvRGB<float>(1, 1, 1);
    EXPECT_EQ(cf.IGetIntensity(0, 0, 0), 1.0);
    PvImage<double> d = MakeImage<double>(1, 1, {2.5});
    EXPECT_EQ(d.IGetRGBIntensity(0, 0, 0), PvRGB<float>(2.5f, 2.5f, 2.5f));
    PvImage<int> i(1, 1, 1);
    // Only R is stored: 7.9 truncates to 7.
    i.ISetIntensity(PvRGB<float>(7.9f, 1, 1), 0, 0, 0);
    EXPECT_EQ(At<int>(i, 0, 0), 7);
}

TEST(Interpolate, BilinearTrilinearClampedAndTruncated) {
    PvImage<unsigned char> u = MakeImage<unsigned char>(2, 2, {0, 100, 200, 255});
    // The mean of the four corners is 138.75, truncated to 138.
    EXPECT_EQ(u.Interpolate(0.5f, 0.5f, 0), 138);
    EXPECT_EQ(u.Interpolate(1, 1, 0), 255);
    // Coordinates clamp into the image: (5, −3) reads (1, 0), which is 100.
    EXPECT_EQ(u.Interpolate(5, -3, 0), 100);
    EXPECT_EQ(u.Interpolate(NAN, INFINITY, 0), 0); // non-finite coordinates count as 0
    PvImage<int> i = MakeImage<int>(2, 2, {0, 10, 20, 30});
    // Row blends 2.5 and 22.5, then 2.5 + 0.75 × 20 = 17.5, truncated to 17. Negatives give −17.
    EXPECT_EQ(i.Interpolate(0.25f, 0.75f, 0), 17);
    // z = 7 clamps to the only slice.
    EXPECT_EQ(i.Interpolate(5, -3, 7), 10);
    PvImage<int> n = MakeImage<int>(2, 2, {0, -10, -20, -30});
    EXPECT_EQ(n.Interpolate(0.25f, 0.75f, 0), -17);
    PvImage<float> f = MakeImage<float>(2, 1, {0, 1});
    EXPECT_EQ(f.Interpolate(0.25f, 0, 0), 0.25f);
    EXPECT_EQ(f.IGetInterpolatedIntensity(0.25f, 0, 0), 0.25);

    // Two slices: halfway between averages their bilinear results; the last slice alone.
    PvImage<float> v(2, 1, 2);
    At<float>(v, 0, 0, 0) = 0;
    At<float>(v, 1, 0, 0) = 2;
    At<float>(v, 0, 0, 1) = 10;
    At<float>(v, 1, 0, 1) = 20;
    // Slice 0 at x = 0.5 gives 1 and slice 1 gives 15, so halfway between is 8.
    EXPECT_EQ(v.Interpolate(0.5f, 0, 0.5f), 8.0f);
    // z = 1 reads the last slice alone: 15.
    EXPECT_EQ(v.Interpolate(0.5f, 0, 1), 15.0f);

    // Colour: each channel blended, the intensity of the blended colour.
    PvImage<RGB8> c(2, 1, 1);
    At<RGB8>(c, 0, 0) = RGB8(0, 0, 100);
    At<RGB8>(c, 1, 0) = RGB8(255, 1, 0);
    // Channels blend alone: 127.5 → 127, 0.5 → 0, 50.
    EXPECT_EQ(c.Interpolate(0.5f, 0, 0), RGB8(127, 0, 50));
    // Intensity of the blended colour (127, 0, 50), with G contributing nothing.
    EXPECT_EQ(c.IGetInterpolatedIntensity(0.5f, 0, 0), (77 * 127 + 28 * 50) / 256);
}

template <class T>
class GeometryTyped : public testing::Test {};
TYPED_TEST_SUITE(GeometryTyped, AllPixelTypes);

TYPED_TEST(GeometryTyped, InterpolateAtWholeCoordinatesReadsTheVoxel) {
    using T = TypeParam;
    PvImage<T> image = MakeImage<T>(3, 2, {1, 2, 3, 4, 5, 6});
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 3; ++x)
            EXPECT_EQ(image.Interpolate(float(x), float(y), 0), At<T>(image, x, y));
    // Floating types give 1.5; integer types truncate to 1.
    EXPECT_EQ(image.Interpolate(0.5f, 0, 0), Gray<T>(PvPixelTraits<T>::isFloat ? 1.5 : 1));
}

// Colour voxels blend in single precision, gray ones in double: between 74 and 19 at x = 0.6
// the float sum is 74 + float(-55 x 0.6f) = 74 - 33 = 41 exactly, while in double 0.6f
// (0.60000002) gives 40.9999987, which integer types truncate to 40.
TYPED_TEST(GeometryTyped, ColourBlendsInSinglePrecision) {
    using T = TypeParam;
    const double inDouble = 74 - 55 * double(0.6f);
    // Colour channels take 41, floating gray keeps the double value, and integer gray truncates
    // 40.9999987 to 40.
    const double want = PvPixelTraits<T>::isColour ? 41 : PvPixelTraits<T>::isFloat ? inDouble : 40;
    PvImage<T> row = MakeImage<T>(2, 1, {74, 19});
    EXPECT_EQ(row.Interpolate(0.6f, 0, 0), Gray<T>(want));
    // Two slices alike: the trilinear blend halfway between them gives the same.
    PvImage<T> volume(2, 1, 2);
    At<T>(volume, 0, 0, 0) = At<T>(volume, 0, 0, 1) = Gray<T>(74);
    At<T>(volume, 1, 0, 0) = At<T>(volume, 1, 0, 1) = Gray<T>(19);
    EXPECT_EQ(volume.Interpolate(0.6f, 0, 0.5f), Gray<T>(want));
}

TYPED_TEST(GeometryTyped, BordersMirrorOrFillEveryType) {
    using T = TypeParam;
    PvImage<T> row = MakeImage<T>(4, 1, {1, 2, 3, 4});
    // The six-margin form adds left 2 mirrored, repeating the edge voxel: 2, 1 | 1, 2, 3, 4.
    row.AddBorder(2, 0, 0, 0, 0, 0, false, 0);
    EXPECT_EQ(Values<T>(row), (std::vector<double>{2, 1, 1, 2, 3, 4}));
    // The four-margin form with right 2 appends 4, 3.
    row.AddBorder(0, 2, 0, 0, false, 0);
    EXPECT_EQ(Values<T>(row), (std::vector<double>{2, 1, 1, 2, 3, 4, 4, 3}));
    PvImage<T> square = MakeImage<T>(2, 2, {1, 2, 3, 4});
    // Fill 7.9 is truncated for integer types.
    square.AddBorder(1, 1, 1, 1, 0, 0, true, 7.9f);
    EXPECT_EQ(square.width, 4u);
    EXPECT_EQ(At<T>(square, 0, 0), Gray<T>(PvPixelTraits<T>::isFloat ? 7.9f : 7));
    EXPECT_EQ(At<T>(square, 1, 1), Gray<T>(1));
    EXPECT_EQ(At<T>(square, 2, 2), Gray<T>(4));
    // Every added voxel holds the fill value.
    EXPECT_EQ(At<T>(square, 3, 2), At<T>(square, 0, 0));
    // After Mirror, the centre row 1, 2 is reversed, so (1, 1) holds 2.
    square.Mirror();
    EXPECT_EQ(At<T>(square, 1, 1), Gray<T>(2));
    // Flip swaps rows 1 and 2, bringing 4 to (1, 1).
    square.Flip();
    EXPECT_EQ(At<T>(square, 1, 1), Gray<T>(4));
}

TEST(AddBorder, MarginsCutsCornersAndSlices) {
    PvImage<int> a = MakeImage<int>(3, 1, {1, 2, 3});
    a.AddBorder(2, 2, 0, 0, 0, 0, false, 0);
    EXPECT_EQ(Values<int>(a), (std::vector<double>{2, 1, 1, 2, 3, 3, 2}));
    PvImage<int> shift = MakeImage<int>(3, 1, {1, 2, 3});
    // Left 1 is mirrored and right −1 cuts the last voxel: 1, 1, 2.
    shift.AddBorder(1, -1, 0, 0, false, 0);
    EXPECT_EQ(Values<int>(shift), (std::vector<double>{1, 1, 2}));
    PvImage<int> cut = MakeImage<int>(10, 1, Range(10));
    // Cutting 3 from the left and filling 2 zeros on the right.
    cut.AddBorder(-3, 2, 0, 0, 0, 0, true, 0);
    EXPECT_EQ(Values<int>(cut), (std::vector<double>{4, 5, 6, 7, 8, 9, 10, 0, 0}));
    PvImage<int> inner = MakeImage<int>(4, 4, Range(16));
    // Negative margins on all sides keep the inner 2 × 2 block.
    inner.AddBorder(-1, -1, -1, -1, false, 0);
    EXPECT_EQ(Values<int>(inner), (std::vector<double>{6, 7, 10, 11}));

    // Corners are reflected in both directions; top 1 and bottom 3 mirror rows.
    PvImage<int> rows = MakeImage<int>(2, 3, {1, 2, 3, 4, 5, 6});
    // The result is 3 × 7. The bottom 3 rows reflect 5 5 6, 3 3 4, 1 1 2.
    rows.AddBorder(1, 0, 1, 3, false, 0);
    EXPECT_EQ(Values<int>(rows),
              (std::vector<double>{1, 1, 2, 1, 1, 2, 3, 3, 4, 5, 5, 6, 5, 5, 6, 3, 3, 4, 1, 1, 2}));

    // Fill values keep the low bits; colour gets it in all channels.
    PvImage<unsigned char> u = MakeImage<unsigned char>(1, 1, {9});
    u.AddBorder(1, 0, 0, 0, true, 300);
    // Fill 300 gives 44. Then −1 gives 255, added in front.
    u.AddBorder(1, 0, 0, 0, true, -1);
    EXPECT_EQ(Values<unsigned char>(u), (std::vector<double>{255, 44, 9}));
    PvImage<RGB8> c(1, 1, 1);
    // 256 keeps its low byte, 0, in each channel.
    c.AddBorder(1, 0, 0, 0, true, 256);
    EXPECT_EQ(At<RGB8>(c, 0, 0), RGB8(0, 0, 0));

    // Slices: a copy of the first in front, of the last at the back; n on all six sides.
    PvImage<short> v(1, 1, 3);
    for (unsigned z = 0; z < 3; ++z)
        At<short>(v, 0, 0, z) = short(z + 1);
    // The last two margins are slices in front and at the back.
    v.AddBorder(0, 0, 0, 0, 1, 1, false, 0);
    EXPECT_EQ(Values<short>(v), (std::vector<double>{1, 1, 2, 3, 3}));
    PvImage<short> flat = MakeImage<short>(1, 1, {5});
    // The three-argument form adds n on all six sides: depth 1 + 2 = 3, filled with 0.
    flat.AddBorder(1, true, 0);
    EXPECT_EQ(flat.depth, 3u);
    EXPECT_EQ(At<short>(flat, 1, 1, 0), 0);
    PvImage<short> flat2 = MakeImage<short>(1, 1, {5});
    // The 2D form adds to x and y only, so depth stays 1.
    flat2.AddBorder2D(1, true, 0);
    EXPECT_EQ(flat2.depth, 1u);
}

TEST(AddBorder, OddRequestsGiveDefinedResults) {
    // A mirrored margin wider than the kept block reflects again: a b | a b b a a b b a.
    PvImage<int> wide = MakeImage<int>(2, 1, {1, 2});
    wide.AddBorder(0, 8, 0, 0, false, 0);
    // Reflection repeats with period 4: 2 1 1 2.
    EXPECT_EQ(Values<int>(wide), (std::vector<double>{1, 2, 2, 1, 1, 2, 2, 1, 1, 2}));
    PvImage<int> border100 = MakeImage<int>(4, 4, Range(16));
    border100.AddBorder(100, 100, 100, 100, false, 0);
    EXPECT_EQ(border100.width, 204u);
    EXPECT_EQ(At<int>(border100, 100, 100), 1);
    // The first voxel outside repeats the edge value 1.
    EXPECT_EQ(At<int>(border100, 99, 99), 1);
    EXPECT_EQ(At<int>(border100, 0, 0), 16); // 99 voxels out: 3 into the second reflection

    // The whole axis cut while the other side grows: the value, or 0 when mirroring.
    PvImage<int> gone = MakeImage<int>(2, 1, {1, 2});
    // 2 − 3 + 4 = 3 voxels remain, all holding the fill value.
    gone.AddBorder(-3, 4, 0, 0, true, 6);
    EXPECT_EQ(Values<int>(gone), (std::vector<double>(3, 6)));
    PvImage<int> gone2 = MakeImage<int>(2, 1, {1, 2});
    gone2.AddBorder(-3, 4, 0, 0, false, 6);
    // In mirror mode nothing is left to reflect, so the voxels are 0.
    EXPECT_EQ(Values<int>(gone2), (std::vector<double>(3, 0)));

    // Nothing left on some axis, or all margins 0: no change at all (ROI included).
    PvImage<int> same = MakeImage<int>(3, 2, Range(6));
    same.SetROI(1, 1, 0, 0, 0, 0);
    same.AddBorder(0, 0, 0, 0, 0, 0, false, 0);
    EXPECT_EQ(same.roiWidth, 1u);
    // 2 rows − 2 leaves none, so the image is unchanged.
    same.AddBorder(0, 0, -1, -1, 0, 0, true, 0);
    same.AddBorder(0, 0, 0, 0, 0, -1, true, 0);
    // Removing 2 + 1 of 3 columns leaves none: unchanged.
    same.AddBorder(-2, -1, 0, 0, true, 0);
    EXPECT_EQ(same.width, 3u);
    EXPECT_EQ(same.height, 2u);
    EXPECT_EQ(same.depth, 1u);
    EXPECT_EQ(Values<int>(same), Range(6));
}

TEST(MirrorFlip, OnlyTheRoiMoves) {
    PvImage<int> row = MakeImage<int>(5, 1, Range(5));
    row.SetROI(1, 3, 0, 0, 0, 0);
    row.Mirror();
    // Only ROI values 2, 3, 4 are reversed.
    EXPECT_EQ(Values<int>(row), (std::vector<double>{1, 4, 3, 2, 5}));
    PvImage<int> grid = MakeImage<int>(2, 3, Range(6));
    grid.SetROI(1, 1, 0, 2, 0, 0);
    grid.Flip();
    // ROI column 1, holding 2, 4, 6, is reversed vertically.
    EXPECT_EQ(Values<int>(grid), (std::vector<double>{1, 6, 3, 4, 5, 2}));
}

TEST(Rotate, QuarterTurnsMoveVoxelsExactly) {
    PvImage<int> a = MakeImage<int>(3, 3, Range(9));
    // true keeps the canvas size; 180 degrees reverses the voxel order.
    a.Rotate(180, true);
    EXPECT_EQ(Values<int>(a), (std::vector<double>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    // 4 x 2 by 90 clockwise: 2 x 4, every voxel kept (the left column reads upward).
    PvImage<int> b = MakeImage<int>(4, 2, Range(8));
    b.Rotate(90, false);
    EXPECT_EQ(b.width, 2u);
    EXPECT_EQ(b.height, 4u);
    // The new width is the old height. Row 0 reads 5, 1: the original left column, read upward.
    EXPECT_EQ(Values<int>(b), (std::vector<double>{5, 1, 6, 2, 7, 3, 8, 4}));
    PvImage<int> c = MakeImage<int>(4, 2, Range(8));
    c.Rotate(270, false);
    EXPECT_EQ(Values<int>(c), (std::vector<double>{4, 8, 3, 7, 2, 6, 1, 5}));
    PvImage<int> d = MakeImage<int>(100, 50, Range(5000));
    d.Rotate(90, false);
    EXPECT_EQ(d.width, 50u);
    EXPECT_EQ(d.height, 100u);

    // 45 degrees keeping the size: the corners fall outside and stay 0, the centre stays.
    PvImage<float> e = MakeImage<float>(5, 5, std::vector<double>(25, 3));
    // With size kept, corners sampled from outside the image stay 0.
    e.Rotate(45, true);
    EXPECT_EQ(At<float>(e, 0, 0), 0.0f);
    EXPECT_EQ(At<float>(e, 2, 2), 3.0f);

    // A ROI one voxel high; a ROI of slices 2 to 4 of 10 leaves 3 slices.
    PvImage<int> line = MakeImage<int>(5, 1, Range(5));
    line.Rotate(30, false);
    // A one-row ROI still rotates to a non-empty image.
    EXPECT_GE(line.width, 1u);
    PvImage<short> vol(4, 4, 10);
    vol.SetROI(0, 3, 0, 3, 2, 4);
    vol.background = 7;
    vol.Rotate(90, false);
    // Only the ROI's 3 slices remain, and the background is kept.
    EXPECT_EQ(vol.depth, 3u);
    EXPECT_EQ(vol.background, 7.0f);

    // The ROI's own voxels are sampled, not the image's first columns.
    PvImage<int> offset = MakeImage<int>(4, 1, {9, 9, 1, 2});
    offset.SetROI(2, 3, 0, 0, 0, 0);
    offset.Rotate(180, true);
    // The ROI's 1, 2 become 2, 1; the columns outside the ROI are unchanged.
    EXPECT_EQ(Values<int>(offset), (std::vector<double>{9, 9, 2, 1}));
}

TEST(Scale, ResamplesFromTheFirstVoxel) {
    PvImage<int> row = MakeImage<int>(4, 1, {0, 10, 20, 30});
    row.background = 3;
    row.Scale(8, 1, -1);
    // Step 0.5 source voxels from voxel 0. Output x = 7 lies past the last voxel and reads 30. The
    // voxel size halves and the background becomes 0.
    EXPECT_EQ(Values<int>(row), (std::vector<double>{0, 5, 10, 15, 20, 25, 30, 30}));
    EXPECT_EQ(row.voxelSizeX, 0.5f);
    EXPECT_EQ(row.background, 0.0f);
    PvImage<int> half = MakeImage<int>(4, 1, {0, 10, 20, 30});
    half.Scale(2, 1, -1);
    // Step 2 samples 0 and 20.
    EXPECT_EQ(Values<int>(half), (std::vector<double>{0, 20}));
    PvImage<int> same = MakeImage<int>(4, 1, {0, 10, 20, 30});
    same.background = 3;
    same.Scale(4, 1, -1);
    // At the same size the background is kept.
    EXPECT_EQ(same.background, 3.0f);
    PvImage<unsigned char> vol(10, 10, 2);
    vol.Scale(0.4f);
    EXPECT_EQ(vol.width, 4u);
    // One factor scales every axis: 10 × 0.4 = 4, and depth 2 becomes 1.
    EXPECT_EQ(vol.depth, 1u);

    RecordedReports reports;
    PvImage<int> bad = MakeImage<int>(4, 1, {0, 10, 20, 30});
    bad.Scale(-5, 10, -1);
    bad.Scale(0, 1, 1);
    // Each invalid size reports once, and the image keeps its 4-voxel width.
    EXPECT_EQ(reports.errors,
              (std::vector<std::string>{"ImageBase Allocate|Zero size given! (-5 x 10 x 1)",
                                        "ImageBase Allocate|Zero size given! (0 x 1 x 1)"}));
    EXPECT_EQ(bad.width, 4u);
}

TEST(Isotropic, ResamplesToVoxelSizeOne) {
    PvImage<unsigned char> image(100, 100, 10);
    image.voxelSizeX = image.voxelSizeY = 0.5f;
    image.voxelSizeZ = 2;
    image.Isotropic(image);
    // Each axis scales by its voxel size: 100 × 0.5 = 50 and 10 × 2 = 20.
    EXPECT_EQ(image.width, 50u);
    EXPECT_EQ(image.height, 50u);
    EXPECT_EQ(image.depth, 20u);
    EXPECT_EQ(image.voxelSizeZ, 1.0f);

    PvImage<short> small = MakeImage<short>(3, 3, Range(9));
    small.voxelSizeX = small.voxelSizeY = 2;
    small.voxelSizeZ = 5;
    PvImage<unsigned char> out;
    small.Isotropic(out);
    // Into another image: 3 × 2 = 6 wide. The source keeps its 3 × 3 size.
    EXPECT_EQ(out.width, 6u);
    EXPECT_EQ(out.depth, 1u);
    EXPECT_EQ(out.voxelSizeX, 1.0f);
    EXPECT_EQ(small.width, 3u);
    PvImage<short> tenth = MakeImage<short>(10, 1, Range(10));
    tenth.voxelSizeX = 3;
    tenth.Isotropic(tenth);
    EXPECT_EQ(tenth.width, 29u);

    RecordedReports reports;
    // Zero, negative and non-finite sizes each report one error and leave the image unchanged.
    for (float size : {0.0f, -1.0f, NAN, INFINITY}) {
        PvImage<short> bad = MakeImage<short>(3, 3, Range(9));
        bad.voxelSizeX = size;
        bad.Isotropic(bad);
        EXPECT_EQ(bad.width, 3u);
    }
    EXPECT_EQ(reports.errors.size(), 4u);
}

TEST(Median, ZeroPaddedPerChannel) {
    PvImage<int> flat = MakeImage<int>(3, 3, std::vector<double>(9, 5));
    flat.MedianFilter(1);
    // Zero-padded: corners see 4 fives and 5 zeros, giving a median of 0; edges see 6 fives,
    // giving 5.
    EXPECT_EQ(Values<int>(flat), (std::vector<double>{0, 5, 0, 5, 5, 5, 0, 5, 0}));
    std::vector<double> spot(25, 1);
    spot[12] = 100;
    PvImage<unsigned char> s = MakeImage<unsigned char>(5, 5, spot);
    s.MedianFilter(1);
    // The isolated 100 is replaced by the median 1.
    EXPECT_EQ(At<unsigned char>(s, 2, 2), 1);
    s.MedianFilter(0);
    s.MedianFilter(-2);
    // Radius 0 and negative radii change nothing.
    EXPECT_EQ(At<unsigned char>(s, 2, 2), 1);

    // The voxels around the ROI count as 0 and keep their values.
    PvImage<short> roi = MakeImage<short>(5, 5, std::vector<double>(25, 9));
    roi.SetROI(1, 3, 1, 3, 0, 0);
    roi.MedianFilter(1);
    // The ROI corner sees 4 nines and 5 zeros, giving 0. The edge (2, 1) sees 6 nines, giving 9.
    // Voxels outside the ROI keep 9.
    EXPECT_EQ(At<short>(roi, 1, 1), 0);
    EXPECT_EQ(At<short>(roi, 2, 1), 9);
    EXPECT_EQ(At<short>(roi, 0, 0), 9);

    // Channels are sorted alone, unsigned 16-bit values as large numbers.
    PvImage<PvRGB<unsigned short>> c(3, 3, 1);
    for (unsigned i = 0; i < 9; ++i)
        At<PvRGB<unsigned short>>(c, i % 3, i / 3) =
            PvRGB<unsigned short>(float(40000 + i), float(9 - i), 1);
    c.MedianFilter(1);
    // R runs 40000 .. 40008 with median 40004, sorted unsigned; G runs 9 .. 1 with median 5; B is
    // 1.
    EXPECT_EQ(At<PvRGB<unsigned short>>(c, 1, 1), PvRGB<unsigned short>(40004, 5, 1));

    // A radius far beyond the image ends at once with all zeros.
    PvImage<float> huge = MakeImage<float>(3, 2, {1, -2, 3, 4, 5, 6});
    huge.MedianFilter(100000);
    // Every window is almost all padding, so every voxel becomes 0.
    EXPECT_EQ(Values<float>(huge), (std::vector<double>(6, 0.0)));
}

TYPED_TEST(GeometryTyped, MedianMatchesAZeroPaddedSortOfEachWindow) {
    using T = TypeParam;
    const std::vector<double> in = {7, 1, 9, 3, 3, 8, 2, 6, 5, 4, 0, 7, 1, 9, 2, 8, 6, 3, 5, 1};
    PvImage<T> image = MakeImage<T>(5, 4, in);
    image.MedianFilter(1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            std::vector<double> window;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    const int xx = x + i, yy = y + j;
                    // Neighbours outside the image count as 0.
                    window.push_back(xx < 0 || yy < 0 || xx >= 5 || yy >= 4 ? 0 : in[yy * 5 + xx]);
                }
            std::sort(window.begin(), window.end());
            // window[4] is the middle of 9 sorted values.
            EXPECT_EQ(At<T>(image, x, y), Gray<T>(window[4])) << x << "," << y;
        }
}

// Small and larger windows (the fast paths differ) on a ROI inside a bigger image, against a
// plain sort of each zero-padded window, for 8-bit gray and colour and for short.
TEST(Median, LargerWindowsMatchAPlainSort) {
    const unsigned W = 15, H = 11;
    std::vector<double> in(W * H);
    // Linear congruential steps give a repeatable sequence of values in 0 .. 255.
    unsigned seed = 12345;
    for (auto& v : in) {
        seed = seed * 1103515245u + 12345u;
        v = (seed >> 16) % 256;
    }
    const auto expected = [&](int x, int y, int r) {
        std::vector<double> window;
        for (int j = -r; j <= r; ++j)
            for (int i = -r; i <= r; ++i) {
                const int xx = x + i, yy = y + j;
                // These bounds match SetROI(2, 12, 1, 9): voxels outside the ROI pad as 0.
                const bool inside = xx >= 2 && yy >= 1 && xx <= 12 && yy <= 9;
                window.push_back(inside ? in[yy * W + xx] : 0);
            }
        std::sort(window.begin(), window.end());
        // The window holds (2r + 1)² values, an odd count, so this is the middle one.
        return window[window.size() / 2];
    };
    for (int r : {1, 2, 3, 5}) {
        PvImage<unsigned char> g = MakeImage<unsigned char>(W, H, in);
        PvImage<RGB8> c = MakeImage<RGB8>(W, H, in);
        PvImage<short> s = MakeImage<short>(W, H, in);
        // Each image type receives the same ROI and radius.
        for (PvImageBase* image : std::initializer_list<PvImageBase*>{&g, &c, &s}) {
            image->SetROI(2, 12, 1, 9, 0, 0);
            image->MedianFilter(r);
        }
        for (int y = 0; y < int(H); ++y)
            for (int x = 0; x < int(W); ++x) {
                const bool inRoi = x >= 2 && y >= 1 && x <= 12 && y <= 9;
                // Voxels outside the ROI must keep their input value.
                const double want = inRoi ? expected(x, y, r) : in[y * W + x];
                ASSERT_EQ(At<unsigned char>(g, x, y), want) << r << ": " << x << "," << y;
                ASSERT_EQ(At<RGB8>(c, x, y), Gray<RGB8>(want)) << r << ": " << x << "," << y;
                ASSERT_EQ(At<short>(s, x, y), want) << r << ": " << x << "," << y;
            }
    }
}

TEST(Outline, NonzeroVoxelsTouchingZero) {
    std::vector<double> square(81, 0);
    for (int y = 2; y < 7; ++y)
        for (int x = 2; x < 7; ++x)
            square[y * 9 + x] = 1;
    PvImage<short> image = MakeImage<short>(9, 9, square);
    PvImage<unsigned char> out;
    image.GetOutline(out);
    ASSERT_EQ(out.width, 9u);
    int marked = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // A rim voxel is nonzero and has a zero neighbour: the square's outer ring.
            const bool rim = square[y * 9 + x] && (x == 2 || x == 6 || y == 2 || y == 6);
            EXPECT_EQ(At<unsigned char>(out, x, y), rim ? 255 : 0) << x << "," << y;
            marked += At<unsigned char>(out, x, y) == 255;
        }
    // 25 − 9 = 16 rim voxels of the 5 × 5 square.
    EXPECT_EQ(marked, 16);
    EXPECT_EQ(out.roiWidth, 9u);

    // The frame never marks; a colour voxel of intensity 0 is nonzero itself but zero as a
    // neighbour; a ROI narrower than 3 gives all zeros.
    PvImage<int> ones = MakeImage<int>(5, 5, std::vector<double>(25, 1));
    ones.GetOutline(out);
    // The image edge does not count as zero, so an all-ones image marks nothing.
    EXPECT_EQ(Values<unsigned char>(out), std::vector<double>(25, 0));
    PvImage<RGB8> dark(3, 3, 1);
    for (unsigned i = 0; i < 9; ++i)
        At<RGB8>(dark, i % 3, i / 3) = RGB8(1, 0, 0);
    dark.GetOutline(out);
    // (1, 0, 0) has intensity 77/256 = 0, so it counts as zero as a neighbour. The centre is
    // nonzero itself and is marked; the frame never marks.
    EXPECT_EQ(Values<unsigned char>(out), (std::vector<double>{0, 0, 0, 0, 255, 0, 0, 0, 0}));
    dark.SetROI(0, 1, 0, 2, 0, 0);
    dark.GetOutline(out);
    EXPECT_EQ(out.width, 2u);
    // A 2-wide ROI gives a 2 × 3 output of zeros, and the source ROI is unchanged.
    EXPECT_EQ(Values<unsigned char>(out), std::vector<double>(6, 0));
    EXPECT_EQ(dark.roiWidth, 2u);
}

} // namespace
} // namespace pixvat
