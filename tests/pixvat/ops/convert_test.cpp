// Conversion between pixel types: clamping (SendPixelsTo) and windowing (CopyPixelsTo), over
// every source and destination type, with the cases the conversion rules single out.
#include "pixvat/ops/PvImageFactory.h"
#include "tests/pixvat/ops/ops_test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

namespace pixvat {
namespace {

using test::AllPixelTypes;
using test::At;
using test::Gray;
using test::MakeImage;
using test::RecordedReports;

// Conversion ranges by destination code, written out by hand.
struct Range {
    // Destination pixel code. Each colour code here is its gray code plus 256 (321 = 256 + 65, 261
    // = 256 + 5), so masking with 255 recovers the channel type.
    int code;
    // Bounds that SendPixelsTo is expected to clamp into. Float and double share -32767 .. 65535
    // rather than their own type limits, and int has a lower bound of 0.
    double lo, hi;
    // True where the destination truncates toward zero after clamping. Float destinations instead
    // keep the value rounded to single precision.
    bool integer;
};
// One entry per destination code that a conversion can produce: 6 gray and 4 colour.
const Range kRanges[] = {
    {65, 0, 255, true},          {2, -32767, 32767, true},   {66, 0, 65535, true},
    {3, 0, 2147483647, true},    {5, -32767, 65535, false},  {8, -32767, 65535, false},
    {321, 0, 255, true},         {258, -32767, 32767, true}, {322, 0, 65535, true},
    {261, -32767, 65535, false},
};

// The gray value of voxel i of an image of any code: the value, or the R component (the
// tests write gray colours, whose components are equal).
double ValueAt(const PvImageBase& image, std::size_t i) {
    // Voxels are packed bytesPerVoxel apart. The index i therefore counts over the stored image,
    // not a ROI.
    const unsigned char* p = image.data + i * image.bytesPerVoxel;
    // Masking the colour bit makes a colour code read its first channel as the gray type. For
    // example 258 & 255 = 2 reads the R short.
    switch (image.pixelCode & 255) {
    case 65:
        return *p;
    case 2:
        return *reinterpret_cast<const short*>(p);
    case 66:
        return *reinterpret_cast<const unsigned short*>(p);
    case 3:
        return *reinterpret_cast<const int*>(p);
    case 5:
        return *reinterpret_cast<const float*>(p);
    case 8:
        return *reinterpret_cast<const double*>(p);
    default:
        break;
    }
    // NaN compares unequal to every value, so a code not listed here fails any EXPECT_EQ instead
    // of matching by chance.
    return std::nan("");
}
// Reads channel c (0 = R, 1 = G, 2 = B) from consecutive channels of one colour voxel. Gray codes
// give NaN.
double ColourComponent(const PvImageBase& image, std::size_t i, int c) {
    const unsigned char* p = image.data + i * image.bytesPerVoxel;
    switch (image.pixelCode) {
    case 321:
        return p[c];
    case 258:
        return reinterpret_cast<const short*>(p)[c];
    case 322:
        return reinterpret_cast<const unsigned short*>(p)[c];
    case 261:
        return reinterpret_cast<const float*>(p)[c];
    default:
        return std::nan("");
    }
}
double Voxel(const PvImageBase& image, std::size_t i) {
    // Colour images yield their R channel, which equals the other channels for the gray colours
    // these tests write.
    return PvIsColourCode(int(image.pixelCode)) ? ColourComponent(image, i, 0) : ValueAt(image, i);
}

// Sample values that the source type holds: the common ones, negatives for signed types,
// fractions and out-of-range values for floating ones.
template <class T>
std::vector<double> Samples() {
    using Tr = PvPixelTraits<T>;
    using C = typename Tr::Channel;
    // 255 is the top of unsigned char, the narrowest channel, so every source type holds these
    // four values exactly.
    std::vector<double> v = {0, 17, 200, 255};
    if (std::is_signed_v<C>)
        v.push_back(-40);
    // 40000 is only added where it fits, so it exceeds short's 32767 without wrapping in the
    // source.
    if (std::numeric_limits<C>::max() >= 65535)
        v.push_back(40000);
    // Floating sources add a fraction to test truncation, and values past every clamp bound on
    // both sides. 1e6 exceeds even 65535.
    if (Tr::isFloat) {
        for (double extra : {3.75, -0.5, 70000.0, -40000.5, 1e6})
            v.push_back(extra);
    }
    return v;
}

template <class T>
class ConvertTyped : public testing::Test {};
TYPED_TEST_SUITE(ConvertTyped, AllPixelTypes);

// Sends one source row to every other destination code and predicts each voxel by clamping, then
// truncating or single-rounding.
TYPED_TEST(ConvertTyped, SendPixelsToClampsIntoEveryType) {
    using T = TypeParam;
    const std::vector<double> values = Samples<T>();
    // One row holding every sample, one voxel each, so voxel i corresponds to values[i].
    PvImage<T> source = MakeImage<T>(unsigned(values.size()), 1, values);
    // A non-default voxel size checks that metadata reaches the destination along with the pixels.
    source.voxelSizeX = 0.25f;
    for (const Range& r : kRanges) {
        // The same-code case is a plain copy and is covered by
        // SameCodeWithDefaultRangeIsAPlainCopy.
        if (r.code == PvPixelTraits<T>::code)
            continue;
        SCOPED_TRACE(r.code);
        // PvCreateImage gives an empty image of the code. SendPixelsTo sizes it, as the width
        // check shows.
        auto dst = PvCreateImage(r.code);
        source.SendPixelsTo(*dst);
        ASSERT_EQ(dst->width, values.size());
        EXPECT_EQ(dst->voxelSizeX, 0.25f);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Worked examples: 40000 into short clamps to 32767; -40 into unsigned char gives 0;
            // 3.75 into int truncates to 3; -40000.5 into float clamps to -32767.
            double want = std::min(std::max(values[i], r.lo), r.hi);
            if (r.integer)
                want = std::trunc(want);
            else if (r.code == 5 || r.code == 261)
                want = double(float(want));
            EXPECT_EQ(Voxel(*dst, i), want) << "value " << values[i];
            // A colour destination receives the gray value in all three channels.
            if (PvIsColourCode(r.code)) {
                EXPECT_EQ(ColourComponent(*dst, i, 1), want);
                EXPECT_EQ(ColourComponent(*dst, i, 2), want);
            }
        }
    }
}

// Values 0, 50 and 100 into unsigned char with the default range: a gray window 0..100 is
// stretched onto 0..255 with the scale 2.55 held as a float (0, 127, 254); a colour window is
// at least 0..256 and is stretched onto 0..255 (0, 49, 99).
TYPED_TEST(ConvertTyped, CopyPixelsToStretchesTheWindowOntoEightBits) {
    using T = TypeParam;
    // unsigned char into unsigned char is the same-code copy, so that type skips this test.
    if constexpr (!std::is_same_v<T, unsigned char>) {
        PvImage<T> source = MakeImage<T>(3, 1, {0, 50, 100});
        PvImage<unsigned char> dst;
        source.CopyPixelsTo(dst, 0, 0);
        // Worked: gray 50 × float(2.55) = 127.49 gives 127, and 100 gives 254.99, so 254. Colour
        // 50 × 255/256 = 49.8 gives 49, and 100 gives 99.6, so 99.
        const std::vector<double> want = PvPixelTraits<T>::isColour
                                             ? std::vector<double>{0, 49, 99}
                                             : std::vector<double>{0, 127, 254};
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(Voxel(dst, i), want[i]) << i;
    }
}

TYPED_TEST(ConvertTyped, SameCodeWithDefaultRangeIsAPlainCopy) {
    using T = TypeParam;
    PvImage<T> source = MakeImage<T>(3, 2, {1, 2, 3, 4, 5, 6});
    // The ROI covers columns 1 .. 2 and rows 0 .. 1 of the 3 × 2 image, leaving the block 2, 3 /
    // 5, 6.
    source.SetROI(1, 2, 0, 1, 0, 0);
    // Background and display range must be carried unchanged by both entry points.
    source.background = 3.0f;
    source.displayLow = 2.0f;
    source.displayHigh = 5.0f;
    // Runs the same checks through SendPixelsTo and through CopyPixelsTo with the default range
    // (0, 0).
    for (bool send : {true, false}) {
        PvImage<T> dst;
        if (send)
            source.SendPixelsTo(dst);
        else
            source.CopyPixelsTo(dst, 0, 0);
        EXPECT_EQ(dst.width, 2u);
        EXPECT_EQ(dst.background, 3.0f);
        EXPECT_EQ(dst.displayLow, 2.0f);
        EXPECT_EQ(dst.displayHigh, 5.0f);
        // Voxel 3 is row 1, column 1 of the 2 × 2 result, which is source value 6.
        EXPECT_EQ(Voxel(dst, 0), 2);
        EXPECT_EQ(Voxel(dst, 3), 6);
    }
    // With an output range an integer gray image maps within its type: 1..6 onto 10..20.
    if constexpr (!PvPixelTraits<T>::isColour && !PvPixelTraits<T>::isFloat) {
        PvImage<T> mapped;
        PvImage<T> whole = MakeImage<T>(3, 2, {1, 2, 3, 4, 5, 6});
        // Scale (20 − 10) / (6 − 1) = 2: value 1 gives 10, 2 gives 12, and 6 gives 20.
        whole.CopyPixelsTo(mapped, 10, 20);
        EXPECT_EQ(Voxel(mapped, 0), 10);
        EXPECT_EQ(Voxel(mapped, 1), 12);
        EXPECT_EQ(Voxel(mapped, 5), 20);
    }
}

// Each case converts a single voxel between two codes. Its name states the rule being exercised.
TEST(SendPixelsTo, CasesOfTheConversionRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // from and to are pixel codes; in is written into the source voxel and want is the expected
    // destination value.
    const struct {
        const char* name;
        int from, to;
        double in, want;
    } cases[] = {
        {"short into int: int's lower limit is 0", 2, 3, -5, 0},
        {"short into float", 2, 5, -32768, -32767},
        {"short into double", 2, 8, -32768, -32767},
        {"unsigned short into short", 66, 2, 40000, 32767},
        {"float into unsigned char truncates", 5, 65, 3.9, 3},
        {"float into unsigned char, negative", 5, 65, -0.5, 0},
        {"float into unsigned char, above", 5, 65, 255.7, 255},
        {"float into short", 5, 2, -1.5, -1},
        {"float into short, above", 5, 2, 40000.5, 32767},
        {"float into double, above", 5, 8, 1000000, 65535},
        {"float into double, below", 5, 8, -40000, -32767},
        {"double into float", 8, 5, 1000000.0, 65535},
        {"double into float, below", 8, 5, -40000.5, -32767},
        {"double into float, kept", 8, 5, 3.25, 3.25},
        {"double into int", 8, 3, -5.7, 0},
        {"double into int, truncated", 8, 3, 7.9, 7},
        {"double into int, above", 8, 3, 3.0e9, 2147483647},
        {"int into unsigned char", 3, 65, 300, 255},
        {"int into unsigned char, negative", 3, 65, -4, 0},
        {"int into unsigned char, kept", 3, 65, 17, 17},
        {"float of the int limit into int", 5, 3, 2147483648.0, 2147483647},
        {"NaN into unsigned char", 5, 65, nan, 0},
        {"infinity into short", 8, 2, std::numeric_limits<double>::infinity(), 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto src = PvCreateImage(c.from);
        // One voxel is enough, because every case tests the per-value rule rather than layout.
        src->Allocate(1, 1, 1);
        // Writes through the C++ type matching the source code. Any code not listed is taken as
        // double.
        if (c.from == 2)
            At<short>(*src, 0, 0) = short(c.in);
        else if (c.from == 66)
            At<unsigned short>(*src, 0, 0) = static_cast<unsigned short>(c.in);
        else if (c.from == 3)
            At<int>(*src, 0, 0) = int(c.in);
        else if (c.from == 5)
            At<float>(*src, 0, 0) = float(c.in);
        else
            At<double>(*src, 0, 0) = c.in;
        auto dst = PvCreateImage(c.to);
        // SendPixelsTo sizes the empty destination created just above.
        src->SendPixelsTo(*dst);
        EXPECT_EQ(Voxel(*dst, 0), c.want);
    }
}

TEST(SendPixelsTo, ColourSourcesAndDestinations) {
    PvImage<PvRGB<unsigned char>> rgb(1, 1, 1);
    At<PvRGB<unsigned char>>(rgb, 0, 0) = PvRGB<unsigned char>(200, 100, 50);
    PvImage<unsigned char> gray;
    rgb.SendPixelsTo(gray);
    // Intensity (77·200 + 151·100 + 28·50)/256 = 124.6, truncated to 124.
    EXPECT_EQ(At<unsigned char>(gray, 0, 0), 124);

    PvImage<PvRGB<short>> shorts(3, 1, 1);
    At<PvRGB<short>>(shorts, 0, 0) = PvRGB<short>(-100, 200, 300);
    At<PvRGB<short>>(shorts, 1, 0) = PvRGB<short>(-300, -10, -20);
    At<PvRGB<short>>(shorts, 2, 0) = PvRGB<short>(300, -5, 10);
    shorts.SendPixelsTo(gray);
    // Same rule on signed channels: (−7700 + 30200 + 8400)/256 = 120.7, truncated to 120.
    EXPECT_EQ(At<unsigned char>(gray, 0, 0), 120);
    // The negative intensity is clamped to 0 in the unsigned char destination.
    EXPECT_EQ(At<unsigned char>(gray, 1, 0), 0); // intensity -98
    PvImage<PvRGB<unsigned char>> clamped;
    // Colour into colour clamps each channel alone: 300 becomes 255, −5 becomes 0, and 10 is kept.
    shorts.SendPixelsTo(clamped);
    EXPECT_TRUE(At<PvRGB<unsigned char>>(clamped, 2, 0) == PvRGB<unsigned char>(255, 0, 10));

    PvImage<unsigned char> hundred = MakeImage<unsigned char>(1, 1, {100});
    // A gray source fills all three channels of the colour destination.
    hundred.SendPixelsTo(clamped);
    EXPECT_TRUE(At<PvRGB<unsigned char>>(clamped, 0, 0) == PvRGB<unsigned char>(100, 100, 100));
}

TEST(CopyPixelsTo, CasesOfTheConversionRules) {
    // short 0 .. 1000 into unsigned char: the scale 255/1000 is held as 0.25499999523.
    std::vector<double> ramp;
    for (int v = 0; v <= 1000; ++v)
        ramp.push_back(v);
    PvImage<short> shorts = MakeImage<short>(1001, 1, ramp);
    PvImage<unsigned char> bytes;
    // The default window is the image's own min .. max, here 0 .. 1000.
    shorts.CopyPixelsTo(bytes, 0, 0);
    EXPECT_EQ(At<unsigned char>(bytes, 0, 0), 0);
    // 500 × 0.25499999523 = 127.49 gives 127. The top value 1000 gives 254.99, so 254 rather than
    // 255.
    EXPECT_EQ(At<unsigned char>(bytes, 500, 0), 127);
    EXPECT_EQ(At<unsigned char>(bytes, 1000, 0), 254);

    // A display range is the window into an integer destination.
    shorts.displayLow = 50;
    // With a display range set, voxels are windowed by 50 .. 100 instead of by min .. max.
    shorts.displayHigh = 100;
    shorts.CopyPixelsTo(bytes, 0, 0);
    // Values below the window give 0 and values above give 255.
    EXPECT_EQ(At<unsigned char>(bytes, 40, 0), 0);
    EXPECT_EQ(At<unsigned char>(bytes, 120, 0), 255);
    // (75 − 50) × float(5.1) = 127.49 gives 127. The top of the window, 100, gives 254.99, so 254.
    EXPECT_EQ(At<unsigned char>(bytes, 75, 0), 127);
    EXPECT_EQ(At<unsigned char>(bytes, 100, 0), 254);

    PvImage<unsigned short> wide = MakeImage<unsigned short>(3, 1, {0, 32768, 65535});
    // Window 0 .. 65535 with a float scale: 32768 gives 127 and 65535 gives 254.
    wide.CopyPixelsTo(bytes, 0, 0);
    EXPECT_EQ(At<unsigned char>(bytes, 1, 0), 127);
    EXPECT_EQ(At<unsigned char>(bytes, 2, 0), 254);

    // unsigned char into short keeps values; a display range clamps to the window.
    PvImage<unsigned char> small = MakeImage<unsigned char>(3, 1, {20, 75, 200});
    PvImage<short> kept;
    // The window 20 .. 200 fits in short, so values pass through unscaled.
    small.CopyPixelsTo(kept, 0, 0);
    EXPECT_EQ(At<short>(kept, 0, 0), 20);
    EXPECT_EQ(At<short>(kept, 2, 0), 200);
    small.displayLow = 50;
    small.displayHigh = 100;
    // With a display range the values are clamped into 50 .. 100, not stretched.
    small.CopyPixelsTo(kept, 0, 0);
    EXPECT_EQ(At<short>(kept, 0, 0), 50);
    EXPECT_EQ(At<short>(kept, 1, 0), 75);
    EXPECT_EQ(At<short>(kept, 2, 0), 100);

    // short -100 .. 200 into unsigned short: the window maps onto 0 .. 200.
    PvImage<short> signedRamp = MakeImage<short>(3, 1, {-100, 50, 200});
    PvImage<unsigned short> unsignedOut;
    // Linear map of −100 .. 200 onto 0 .. 200: (50 + 100) × 200/300 = 100.
    signedRamp.CopyPixelsTo(unsignedOut, 0, 0);
    EXPECT_EQ(At<unsigned short>(unsignedOut, 0, 0), 0);
    EXPECT_EQ(At<unsigned short>(unsignedOut, 1, 0), 100);
    EXPECT_EQ(At<unsigned short>(unsignedOut, 2, 0), 200);

    // float 0 .. 1 into short: onto -32767 .. 32767.
    PvImage<float> unit = MakeImage<float>(4, 1, {0, 0.25, 0.5, 1});
    PvImage<short> spread;
    // Worked: 0.25 × 65534 − 32767 = −16383.5, truncated toward zero to −16383.
    unit.CopyPixelsTo(spread, 0, 0);
    EXPECT_EQ(At<short>(spread, 0, 0), -32767);
    EXPECT_EQ(At<short>(spread, 1, 0), -16383);
    EXPECT_EQ(At<short>(spread, 2, 0), 0);
    EXPECT_EQ(At<short>(spread, 3, 0), 32767);

    // float into double with (0, 10) on values 2 .. 5: the range is clamped to 2 .. 5.
    PvImage<float> mid = MakeImage<float>(3, 1, {2, 3.5, 5});
    PvImage<double> doubles;
    // The requested 0 .. 10 is clamped to the image's 2 .. 5, so every value maps onto itself.
    mid.CopyPixelsTo(doubles, 0, 10);
    EXPECT_EQ(At<double>(doubles, 1, 0), 3.5);

    // A flat image has the scale 1: every voxel becomes outLow (here the value itself).
    PvImage<short> flat = MakeImage<short>(2, 1, {7, 7});
    PvImage<int> ints;
    // min equals max here, so the scale is 1 and every voxel becomes outLow, which is 7.
    flat.CopyPixelsTo(ints, 0, 0);
    EXPECT_EQ(At<int>(ints, 0, 0), 7);
}

TEST(CopyPixelsTo, ColourCases) {
    PvImage<PvRGB<unsigned char>> rgb(1, 1, 1);
    At<PvRGB<unsigned char>>(rgb, 0, 0) = PvRGB<unsigned char>(200, 100, 50);
    PvImage<unsigned char> gray;
    // Each channel is first scaled by 255/256 (200 → 199, 100 → 99, 50 → 49), then intensity
    // (77·199 + 151·99 + 28·49)/256 = 123.6 gives 123.
    rgb.CopyPixelsTo(gray, 0, 0);
    EXPECT_EQ(At<unsigned char>(gray, 0, 0), 123); // components 199, 99, 49 before intensity
    PvImage<short> shorts;
    // A short destination keeps the window 0 .. 256 unscaled, so the result matches SendPixelsTo's
    // 124.
    rgb.CopyPixelsTo(shorts, 0, 0);
    EXPECT_EQ(At<short>(shorts, 0, 0), 124); // window 0 .. 256 kept: plain intensity
    PvImage<PvRGB<unsigned short>> wide;
    // 16-bit colour holds the 8-bit channels unchanged.
    rgb.CopyPixelsTo(wide, 0, 0);
    EXPECT_TRUE(At<PvRGB<unsigned short>>(wide, 0, 0) == PvRGB<unsigned short>(200, 100, 50));

    PvImage<int> ints = MakeImage<int>(3, 1, {0, 50, 100});
    PvImage<PvRGB<unsigned char>> colour;
    // int 0 .. 100 uses the gray window: 50 × float(2.55) gives 127 in every channel.
    ints.CopyPixelsTo(colour, 0, 0);
    EXPECT_TRUE(At<PvRGB<unsigned char>>(colour, 1, 0) == PvRGB<unsigned char>(127, 127, 127));
}

TEST(Conversion, NaNAndInfinitiesBecomeZeroInIntegerImages) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    PvImage<float> source = MakeImage<float>(5, 1, {0, 10, 20, 0, 0});
    At<float>(source, 3, 0) = nan;
    At<float>(source, 4, 0) = inf;
    float lo, hi;
    // NaN and infinity are left out of the minimum and maximum, giving 0 .. 20.
    source.GetMinMax(&lo, &hi, false, 0);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 20.0f);
    PvImage<unsigned char> bytes;
    // The scale 255/20 = 12.75 is exact in float, so 20 reaches 255 here, unlike the 254 tops
    // above. 10 gives 127.5, so 127.
    source.CopyPixelsTo(bytes, 0, 0);
    EXPECT_EQ(At<unsigned char>(bytes, 2, 0), 255);
    EXPECT_EQ(At<unsigned char>(bytes, 1, 0), 127);
    // NaN and infinity both become 0 in the integer destination.
    EXPECT_EQ(At<unsigned char>(bytes, 3, 0), 0);
    EXPECT_EQ(At<unsigned char>(bytes, 4, 0), 0);

    PvImage<PvRGB<float>> colour(2, 1, 1);
    At<PvRGB<float>>(colour, 0, 0) = PvRGB<float>(nan, 1, 2);
    At<PvRGB<float>>(colour, 1, 0) = PvRGB<float>(300, 300, 300);
    PvImage<PvRGB<unsigned char>> colourBytes;
    // The NaN channel becomes 0 in the colour result.
    colour.CopyPixelsTo(colourBytes, 0, 0);
    EXPECT_EQ(At<PvRGB<unsigned char>>(colourBytes, 0, 0).R, 0);
    PvImage<unsigned char> grayBytes;
    // A NaN channel also makes the gray intensity 0.
    colour.CopyPixelsTo(grayBytes, 0, 0);
    EXPECT_EQ(At<unsigned char>(grayBytes, 0, 0), 0);
}

TEST(Conversion, OnlyTheROIIsConverted) {
    PvImage<short> source = MakeImage<short>(4, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // The ROI covers columns 1 .. 2 and rows 1 .. 2, holding 5, 6 / 9, 10. The destination is
    // sized to it.
    source.SetROI(1, 2, 1, 2, 0, 0);
    PvImage<int> dst;
    source.SendPixelsTo(dst);
    EXPECT_EQ(dst.width, 2u);
    EXPECT_EQ(dst.height, 2u);
    EXPECT_EQ(At<int>(dst, 0, 0), 5);
    EXPECT_EQ(At<int>(dst, 1, 1), 10);

    // A destination of the right size but a narrower ROI is written only inside its ROI.
    PvImage<int> narrow(2, 2, 1);
    narrow.SetROI(0, 0, 0, 1, 0, 0);
    // The destination is already 2 × 2. Its one-column ROI receives the first two source ROI
    // voxels, 5 and 6, in order; column 1 keeps its 0.
    source.SendPixelsTo(narrow);
    EXPECT_EQ(At<int>(narrow, 0, 0), 5);
    EXPECT_EQ(At<int>(narrow, 0, 1), 6);
    EXPECT_EQ(At<int>(narrow, 1, 0), 0);
}

TEST(Conversion, UnsupportedDestinationIsFatal) {
    // Collects reported warnings and errors so their text can be compared.
    RecordedReports reports;
    PvImage<short> source = MakeImage<short>(2, 1, {1, 2});
    PvImage<unsigned char> odd;
    odd.pixelCode = 1; // signed char has no image type
    // Each unsupported call adds one error and the test goes on to the next call.
    source.SendPixelsTo(odd);
    source.CopyPixelsTo(odd, 0, 0);
    odd.pixelCode = 0;
    // Code 0 fails only here, where an output range (0, 1) is given.
    source.CopyPixelsTo(odd, 0, 1); // code 0 converts only without an output range
    // Each message is "function|text", in call order.
    EXPECT_EQ(reports.errors,
              (std::vector<std::string>{"PvImage::SendPixelsTo|Unsupported pixel format 1!",
                                        "PvImage::CopyPixelsTo|Unsupported pixel format 1!",
                                        "PvImage::CopyPixelsTo|Unsupported pixel format 0!"}));
}

} // namespace
} // namespace pixvat
