// Negative, reciprocal, masking and the two-image combinations, and the three noises.
#include "tests/pixvat/ops/ops_test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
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

// Unsigned char complements against 255: 255 - 0 = 255 and 255 - 200 = 55. The other types mirror
// each value within the image's own minimum and maximum, as min + max - v. For short, -5 + 10 -
// (-5) = 10; for int, 12 - 5 = 7; for float, 2.5 - 0.5 = 2.
TEST(Negative, ByteComplementsOthersMirrorTheirRange) {
    PvImage<unsigned char> u = MakeImage<unsigned char>(2, 1, {0, 200});
    u.Negative();
    EXPECT_EQ(Values(u), (std::vector<double>{255, 55}));
    PvImage<short> s = MakeImage<short>(3, 1, {-5, 10, 10});
    s.Negative();
    EXPECT_EQ(Values(s), (std::vector<double>{10, -5, -5}));
    PvImage<int> i = MakeImage<int>(3, 1, {2, 5, 10});
    i.Negative();
    EXPECT_EQ(Values(i), (std::vector<double>{10, 7, 2}));
    PvImage<float> f = MakeImage<float>(2, 1, {0.5, 2});
    f.Negative();
    EXPECT_EQ(Values(f), (std::vector<double>{2, 0.5}));

    PvImage<RGB8> c(1, 1, 1);
    At<RGB8>(c, 0, 0) = RGB8(10, 20, 30);
    c.Negative();
    // Byte colour channels each complement against 255: 255 - 10 = 245, 255 - 20 = 235, 255 - 30 =
    // 225.
    EXPECT_EQ(At<RGB8>(c, 0, 0), RGB8(245, 235, 225));
    // 16-bit colour channels wrap: intensities span 0 .. 1000 here.
    PvImage<PvRGB<unsigned short>> w(3, 1, 1);
    At<PvRGB<unsigned short>>(w, 0, 0) = PvRGB<unsigned short>(3000, 0, 0);
    At<PvRGB<unsigned short>>(w, 1, 0) = PvRGB<unsigned short>(0, 0, 0);
    At<PvRGB<unsigned short>>(w, 2, 0) = PvRGB<unsigned short>(1000, 1000, 1000);
    // Each channel becomes 0 + 1000 - v, so 1000 - 3000 = -2000 wraps to 65536 - 2000 = 63536, and
    // 0 becomes 1000.
    w.Negative();
    EXPECT_EQ(At<PvRGB<unsigned short>>(w, 0, 0), PvRGB<unsigned short>(63536, 1000, 1000));
}

TEST(Reverse, NewFloatImageOfReciprocals) {
    // Reverse leaves the source unchanged and returns a new image that the caller owns, held here
    // in a unique_ptr.
    PvImage<short> s = MakeImage<short>(3, 1, {0, 2, -4});
    std::unique_ptr<PvImageBase> r(s.Reverse());
    // The pixelCode is asserted so that the static_cast below reads the right type. 0 maps to 0
    // rather than infinity, 2 to 0.5, and -4 to -0.25.
    ASSERT_EQ(r->pixelCode, 5u);
    EXPECT_EQ(Values(static_cast<PvImage<float>&>(*r)), (std::vector<double>{0, 0.5, -0.25}));
    EXPECT_EQ(Values(s), (std::vector<double>{0, 2, -4}));
    // The result is 1 / 65535, not 1 / 100000, so the value is capped at 65535 before inverting.
    PvImage<int> big = MakeImage<int>(1, 1, {100000});
    std::unique_ptr<PvImageBase> rb(big.Reverse());
    EXPECT_EQ(At<float>(*rb, 0, 0), 1.0f / 65535.0f);
    PvImage<RGB8> c(1, 1, 1);
    At<RGB8>(c, 0, 0) = RGB8(4, 0, 2);
    // Colour images invert channel by channel, again mapping 0 to 0: 1 / 4 = 0.25 and 1 / 2 = 0.5.
    std::unique_ptr<PvImageBase> rc(c.Reverse());
    ASSERT_EQ(rc->pixelCode, 261u);
    EXPECT_EQ(At<PvRGB<float>>(*rc, 0, 0), PvRGB<float>(0.25f, 0.0f, 0.5f));
}

TEST(Combine, DiffAverageBrighterDarkerSuperimposeOnGray) {
    // Diff stores the absolute difference, saturated: |32767 - (-32768)| = 65535 and |-30000 -
    // 30000| = 60000 both become 32767.
    PvImage<short> a = MakeImage<short>(2, 1, {32767, -30000});
    a.Diff(MakeImage<short>(2, 1, {-32768, 30000}));
    EXPECT_EQ(Values(a), (std::vector<double>{32767, 32767}));
    PvImage<unsigned char> b = MakeImage<unsigned char>(1, 1, {10});
    b.Diff(MakeImage<unsigned char>(1, 1, {250}));
    EXPECT_EQ(At<unsigned char>(b, 0, 0), 240);
    // A float partner is clamped into unsigned char first.
    PvImage<unsigned char> bf = MakeImage<unsigned char>(2, 1, {10, 10});
    // The partner's 300.5 clamps to 255, so |10 - 255| = 245; -4 clamps to 0, so |10 - 0| = 10.
    bf.Diff(MakeImage<float>(2, 1, {300.5, -4}));
    EXPECT_EQ(Values(bf), (std::vector<double>{245, 10}));
    PvImage<int> big = MakeImage<int>(1, 1, {16777217});
    big.Diff(MakeImage<int>(1, 1, {0}));
    EXPECT_EQ(At<int>(big, 0, 0), 16777217); // no single-precision rounding

    // Without skipping, (3+4)/2 = 3.5, (0+9)/2 = 4.5, (9+0)/2 = 4.5 and (6+9)/2 = 7.5 all truncate
    // down. With skipping, a zero on either side leaves the other value, so voxels 1 and 2 become
    // 9.
    PvImage<unsigned char> avg = MakeImage<unsigned char>(4, 1, {3, 0, 9, 6});
    PvImage<unsigned char> avgSkip = avg;
    const PvImage<unsigned char> partner = MakeImage<unsigned char>(4, 1, {4, 9, 0, 9});
    avg.Average(partner, false);
    avgSkip.Average(partner, true);
    EXPECT_EQ(Values(avg), (std::vector<double>{3, 4, 4, 7}));
    EXPECT_EQ(Values(avgSkip), (std::vector<double>{3, 9, 9, 7}));
    // (-3 + -4) / 2 = -3.5 truncates toward zero to -3.
    PvImage<short> negAvg = MakeImage<short>(1, 1, {-3});
    negAvg.Average(MakeImage<short>(1, 1, {-4}), false);
    EXPECT_EQ(At<short>(negAvg, 0, 0), -3);
    // Two int maxima average to the maximum, so the sum does not overflow on the way.
    PvImage<int> maxAvg = MakeImage<int>(1, 1, {2147483647});
    maxAvg.Average(MakeImage<int>(1, 1, {2147483647}), false);
    EXPECT_EQ(At<int>(maxAvg, 0, 0), 2147483647);

    // Brighter keeps the larger value of each pair: max(1, 3) = 3, max(5, 2) = 5, max(-2, -1) =
    // -1.
    PvImage<short> br = MakeImage<short>(3, 1, {1, 5, -2});
    br.Brighter(MakeImage<short>(3, 1, {3, 2, -1}));
    EXPECT_EQ(Values(br), (std::vector<double>{3, 5, -1}));
    // Darker keeps the smaller value. With skipping, voxel 1 keeps 5 because its partner is 0,
    // while voxel 0, whose own value is 0, stays 0.
    PvImage<short> dk = MakeImage<short>(3, 1, {0, 5, 5});
    PvImage<short> dkSkip = dk;
    const PvImage<short> dkPartner = MakeImage<short>(3, 1, {7, 0, 3});
    dk.Darker(dkPartner, false);
    dkSkip.Darker(dkPartner, true);
    EXPECT_EQ(Values(dk), (std::vector<double>{0, 0, 3}));
    EXPECT_EQ(Values(dkSkip), (std::vector<double>{0, 5, 3}));

    // Superimpose takes the partner wherever it is nonzero, negative values included, and keeps
    // this image's value where the partner is 0.
    PvImage<short> sup = MakeImage<short>(3, 1, {1, 2, 3});
    sup.Superimpose(MakeImage<short>(3, 1, {0, -1, 9}));
    EXPECT_EQ(Values(sup), (std::vector<double>{1, -1, 9}));
}

TEST(Combine, ColourRules) {
    // Runs one two-image operation on single colour voxels and returns the changed first voxel.
    const auto pair = [](RGB8 a, RGB8 b, auto op) {
        PvImage<RGB8> x(1, 1, 1), y(1, 1, 1);
        At<RGB8>(x, 0, 0) = a;
        At<RGB8>(y, 0, 0) = b;
        op(x, y);
        return At<RGB8>(x, 0, 0);
    };
    const auto brighter = [](PvImage<RGB8>& x, const PvImage<RGB8>& y) { x.Brighter(y); };
    const auto darker = [](PvImage<RGB8>& x, const PvImage<RGB8>& y) { x.Darker(y, false); };
    const auto superimpose = [](PvImage<RGB8>& x, const PvImage<RGB8>& y) { x.Superimpose(y); };
    const auto average = [](PvImage<RGB8>& x, const PvImage<RGB8>& y) { x.Average(y, true); };
    const auto diff = [](PvImage<RGB8>& x, const PvImage<RGB8>& y) { x.Diff(y); };
    // Brighter and Darker pick a whole voxel, not per-channel extremes: a per-channel maximum
    // would give (20, 200, 20), but (10, 200, 10) wins as a unit.
    EXPECT_EQ(pair(RGB8(10, 200, 10), RGB8(20, 100, 20), brighter), RGB8(10, 200, 10));
    EXPECT_EQ(pair(RGB8(10, 10, 10), RGB8(20, 20, 20), brighter), RGB8(20, 20, 20));
    EXPECT_EQ(pair(RGB8(10, 200, 10), RGB8(20, 100, 20), darker), RGB8(20, 100, 20));
    EXPECT_EQ(pair(RGB8(10, 10, 10), RGB8(20, 20, 20), darker), RGB8(10, 10, 10));
    EXPECT_EQ(pair(RGB8(1, 1, 1), RGB8(3, 0, 0), superimpose), RGB8(1, 1, 1)); // intensity 0
    EXPECT_EQ(pair(RGB8(1, 1, 1), RGB8(4, 0, 0), superimpose), RGB8(4, 0, 0)); // intensity 1
    // Average averages every channel of a nonzero voxel, zero channels included: (0+10)/2 = 5,
    // (0+20)/2 = 10, and (5+30)/2 = 17.5 truncated to 17. An all-zero voxel is skipped and takes
    // the partner.
    EXPECT_EQ(pair(RGB8(0, 0, 5), RGB8(10, 20, 30), average), RGB8(5, 10, 17));
    EXPECT_EQ(pair(RGB8(0, 0, 0), RGB8(10, 20, 30), average), RGB8(10, 20, 30));
    // Diff works per channel: |10 - 250| = 240, |250 - 10| = 240, and 0.
    EXPECT_EQ(pair(RGB8(10, 250, 0), RGB8(250, 10, 0), diff), RGB8(240, 240, 0));
}

TEST(Combine, SizesAreCheckedBeforeAnythingChanges) {
    // Each of the eight mismatched calls adds one message, in call order, and none changes a: the
    // values after all eight are the originals.
    RecordedReports reports;
    PvImage<unsigned char> a = MakeImage<unsigned char>(4, 1, {1, 2, 3, 4});
    const PvImage<unsigned char> three = MakeImage<unsigned char>(3, 1, {0, 0, 0});
    a.Diff(three);
    a.Brighter(three);
    a.Darker(three, false);
    a.Average(three, false);
    a.Superimpose(three);
    a.Mosaic(three, 1);
    a.ApplyMask(three);
    // Mask needs the same shape, not only the same count.
    a.Mask(MakeImage<unsigned char>(2, 2, {0, 0, 0, 0}));
    EXPECT_EQ(Values(a), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(reports.errors,
              (std::vector<std::string>{
                  "PvImage::Diff|Size unmatched!", "PvImage::Brighter|Size unmatched!",
                  "PvImage::Darker|Size unmatched!", "PvImage::Average|Size unmatched!",
                  "PvImage::Superimpose|Size unmatched!", "PvImage::Mosaic|Size unmatched!",
                  "PvImage::ApplyMask|Size unmatched!", "PvImage::Mask|Size unmatched!"}));
}

TEST(Combine, MaskApplyMaskAndMosaic) {
    PvImage<short> a = MakeImage<short>(4, 1, {1, 2, 3, 4});
    // Mask zeroes voxels whose mask intensity is 0, so (1, 0, 0) clears voxel 1 as well as voxel
    // 2, whose mask acts as zero. ApplyMask zeroes only where the mask voxel is all zero, so voxel
    // 1 keeps its 2.
    PvImage<RGB8> mask(4, 1, 1);
    At<RGB8>(mask, 0, 0) = RGB8(255, 255, 255);
    At<RGB8>(mask, 1, 0) = RGB8(1, 0, 0); // intensity 0, but not a zero voxel
    At<RGB8>(mask, 3, 0) = RGB8(0, 9, 0);
    PvImage<short> b = a;
    a.Mask(mask);
    EXPECT_EQ(Values(a), (std::vector<double>{1, 0, 0, 4}));
    b.ApplyMask(mask);
    EXPECT_EQ(Values(b), (std::vector<double>{1, 2, 0, 4}));
    PvImage<RGB8> colour(2, 1, 1);
    At<RGB8>(colour, 0, 0) = RGB8(5, 6, 7);
    At<RGB8>(colour, 1, 0) = RGB8(5, 6, 7);
    // A float mask keeps colour voxels where it is nonzero, even at 0.25, and zeroes all channels
    // where it is 0.
    colour.ApplyMask(MakeImage<float>(2, 1, {0.25, 0}));
    EXPECT_EQ(At<RGB8>(colour, 0, 0), RGB8(5, 6, 7));
    EXPECT_EQ(At<RGB8>(colour, 1, 0), RGB8(0, 0, 0));

    // Block 2 on 4 x 4: this image at the top-left square, the partner beside and below it.
    PvImage<unsigned char> m = MakeImage<unsigned char>(4, 4, std::vector<double>(16, 1));
    // 2 x 2 blocks alternate like a checkerboard: rows 0 and 1 read 1 1 2 2, and rows 2 and 3 read
    // 2 2 1 1.
    m.Mosaic(MakeImage<unsigned char>(4, 4, std::vector<double>(16, 2)), 2);
    EXPECT_EQ(Values(m), (std::vector<double>{1, 1, 2, 2, 1, 1, 2, 2, 2, 2, 1, 1, 2, 2, 1, 1}));
    m.Mosaic(MakeImage<unsigned char>(4, 4, std::vector<double>(16, 7)), 0);
    EXPECT_EQ(At<unsigned char>(m, 2, 0), 2); // block 0 changes nothing
}

TEST(Noise, UniformDrawsFromProgramStart) {
    // ResetRandomState fixes where the draws start, so the first noise values are reproducible;
    // the test resets again at the end so later tests do not inherit this state.
    ResetRandomState();
    PvImage<unsigned char> zeros(3, 1, 1);
    zeros.AddUniformNoise(0, 100);
    EXPECT_EQ(Values(zeros), (std::vector<double>{0, 56, 19}));

    PvImage<short> s = MakeImage<short>(2, 1, {4, 4});
    // Uniform noise with equal bounds adds exactly that value: 0 changes nothing, and 5 turns 4
    // into 9.
    s.AddUniformNoise(0, 0);
    s.AddUniformNoise(5, 5);
    EXPECT_EQ(Values(s), (std::vector<double>{9, 9}));

    PvImage<RGB8> c(2, 1, 1);
    At<RGB8>(c, 0, 0) = RGB8(250, 100, 0);
    At<RGB8>(c, 1, 0) = RGB8(100, 100, 100);
    // Each channel gets +10, with 250 saturating to 255.
    c.AddUniformNoise(10, 10);
    EXPECT_EQ(At<RGB8>(c, 0, 0), RGB8(255, 110, 10));
    c.AddGaussianNoise(0, 20);
    c.AddRicianNoise(5);
    // The check shows Gaussian and Rician noise give each channel of a voxel the same change, so a
    // gray voxel stays gray.
    const RGB8 gray = At<RGB8>(c, 1, 0);
    EXPECT_TRUE(gray.R == gray.G && gray.G == gray.B);
    ResetRandomState();
}

TEST(Noise, GaussianRestartsItsSeedRicianNeverLowers) {
    // After each ResetRandomState the Gaussian draws start over, so a and b, filled with the same
    // parameters, end equal despite the other noise calls in between.
    ResetRandomState();
    PvImage<float> a(4, 1, 1), b(4, 1, 1);
    a.AddGaussianNoise(1, 2);
    PvImage<float> c(4, 1, 1);
    // A mean of 0 and a sigma of 0 leave the zeros exact.
    c.AddGaussianNoise(0, 0);
    EXPECT_EQ(Values(c), (std::vector<double>(4, 0.0)));
    PvImage<unsigned char> sigma0 = MakeImage<unsigned char>(2, 1, {7, 255});
    // A sigma of 0 leaves values unchanged, even 255 at the top of the range.
    sigma0.AddRicianNoise(0);
    EXPECT_EQ(Values(sigma0), (std::vector<double>{7, 255}));
    PvImage<unsigned short> r = MakeImage<unsigned short>(64, 1, std::vector<double>(64, 100));
    // Rician noise with sigma 30 never lowers any of the 64 voxels below their 100.
    r.AddRicianNoise(30);
    for (double v : Values(r))
        EXPECT_GE(v, 100);
    ResetRandomState();
    b.AddGaussianNoise(1, 2);
    EXPECT_EQ(Values(a), Values(b));
    ResetRandomState();
}

// An empty fixture for running each test once per type in AllPixelTypes.
template <class T>
class CombineTyped : public testing::Test {};
TYPED_TEST_SUITE(CombineTyped, AllPixelTypes);

// Every type pairs a 2 x 3 ROI inside a larger image with a 3 x 2 partner in ROI order and
// leaves the voxels outside the ROI alone.
TYPED_TEST(CombineTyped, RoiPairsInStorageOrder) {
    using T = TypeParam;
    PvImage<T> image = MakeImage<T>(4, 4, std::vector<double>(16, 50));
    // The ROI spans x 1..2 and y 1..3, six voxels, paired in the order (1,1), (2,1), (1,2), (2,2),
    // (1,3), (2,3) with 10, 20, 30, 40, 60, 0. Diff gives |50-10| = 40, |50-20| = 30, |50-30| =
    // 20, and |50-0| = 50 at (2, 3).
    image.SetROI(1, 2, 1, 3, 0, 0);
    const PvImage<T> partner = MakeImage<T>(3, 2, {10, 20, 30, 40, 60, 0});
    PvImage<T> diff = image;
    image.Diff(partner);
    EXPECT_EQ(At<T>(image, 1, 1), Gray<T>(40));
    EXPECT_EQ(At<T>(image, 2, 1), Gray<T>(30));
    EXPECT_EQ(At<T>(image, 1, 2), Gray<T>(20));
    EXPECT_EQ(At<T>(image, 2, 3), Gray<T>(50));
    EXPECT_EQ(At<T>(image, 0, 0), Gray<T>(50));
    EXPECT_EQ(At<T>(image, 3, 3), Gray<T>(50));
    // Superimpose takes 60 at (1, 3) and keeps 50 at (2, 3), where the partner is 0.
    image.Superimpose(partner);
    EXPECT_EQ(At<T>(image, 1, 3), Gray<T>(60));
    EXPECT_EQ(At<T>(image, 2, 3), Gray<T>(50));
    // (1, 1) holds 10 after Superimpose, and averaging it with the partner's 10 leaves 10.
    image.Average(partner, true);
    EXPECT_EQ(At<T>(image, 1, 1), Gray<T>(10));
    // Negative touches only the ROI, so (0, 0), outside it, keeps 50.
    image.Negative();
    EXPECT_EQ(At<T>(image, 0, 0), Gray<T>(50));
}

} // namespace
} // namespace pixvat
