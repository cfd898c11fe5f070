// The colour pixel, pixel codes and their names and ranges, and the float-to-integer helpers.
#include "pixvat/image/PvClamp.h"
#include "pixvat/image/PvPixelCode.h"
#include "pixvat/image/PvRGB.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace pixvat {
namespace {

// TruncTo truncates toward zero and keeps only the target's low bits. 300.7 becomes 300, and 300
// minus 256 is 44. -1.5 becomes -1, which is 255 as unsigned char. 40000 minus 65536 is -25536 as
// short. NaN gives 0.
TEST(TruncTo, KeepsTheLowBitsOfTheTruncatedValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double in;
        int wantUChar;
        int wantShort;
    } cases[] = {
        {"in range", 41.9, 41, 41},
        {"above 255", 300.7, 44, 300},
        {"negative", -1.5, 255, -1},
        {"above 32767", 40000.0, 64, -25536},
        {"NaN", nan, 0, 0},
        {"infinity", inf, 255, -1}, // saturated to 64 bits first: all low bits set
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(int(TruncTo<unsigned char>(c.in)), c.wantUChar);
        EXPECT_EQ(int(TruncTo<short>(c.in)), c.wantShort);
    }
    // A floating target passes the value through unchanged.
    EXPECT_EQ(TruncTo<float>(2.5), 2.5f);
}

// ClampTo truncates toward zero and then saturates at the target type's limits instead of
// wrapping. NaN maps to 0, and infinities land on the limits.
TEST(ClampTo, SaturatesAtTheTypeLimits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double in;
        int wantUChar;
        int wantShort;
        long long wantInt;
    } cases[] = {
        {"below range", -3.0, 0, -3, -3},
        {"truncated", 41.9, 41, 41, 41},
        {"negative truncated toward zero", -0.9, 0, 0, 0},
        {"above range", 300.0, 255, 300, 300},
        {"beyond short", 40000.5, 255, 32767, 40000},
        {"beyond int", 3.0e9, 255, 32767, 2147483647},
        {"float of the int limit", 2147483648.0, 255, 32767, 2147483647},
        {"minus infinity", -inf, 0, -32768, -2147483648LL},
        {"NaN", nan, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(int(ClampTo<unsigned char>(c.in)), c.wantUChar);
        EXPECT_EQ(int(ClampTo<short>(c.in)), c.wantShort);
        // Widened to long long so the expected int minimum can be written as a long long literal.
        EXPECT_EQ((long long)ClampTo<int>(c.in), c.wantInt);
    }
    // 65535.9 truncates to the type's maximum itself rather than past it.
    EXPECT_EQ(ClampTo<unsigned short>(65535.9), 65535);
}

// The expected values fit red, green and blue weights of 77, 151 and 28, which sum to 256, with
// the weighted sum divided by 256. So 255 * 77 / 256 is 76, and white stays 255.
TEST(PvRGB, Intensity) {
    EXPECT_EQ(PvRGB<unsigned char>(255, 255, 255).Intensity(), 255);
    EXPECT_EQ(PvRGB<unsigned char>(255, 0, 0).Intensity(), 76);
    EXPECT_EQ(PvRGB<unsigned char>(0, 255, 0).Intensity(), 150);
    EXPECT_EQ(PvRGB<unsigned char>(0, 0, 255).Intensity(), 27);
    EXPECT_EQ(PvRGB<unsigned short>(65535, 65535, 65535).Intensity(), 65535);
    // Signed division truncates toward zero: -257 / 256 is -1 where a shift gives -2.
    EXPECT_EQ(PvRGB<short>(-1, -1, -1).Intensity(), -1);
    EXPECT_EQ(PvRGB<short>(-2, 0, 0).Intensity(), 0);
    // -100*77 + 200*151 + 300*28 = 30900, and 30900 / 256 truncates to 120.
    EXPECT_EQ(PvRGB<short>(-100, 200, 300).Intensity(), 120);
    // -300*77 - 10*151 - 20*28 = -25170, which truncates toward zero to -98 rather than down to
    // -99.
    EXPECT_EQ(PvRGB<short>(-300, -10, -20).Intensity(), -98);
    EXPECT_EQ(PvRGB<float>(1, 1, 1).Intensity(), 1.0);
    // 0.5 * 77 / 256 is exactly 0.150390625, so the float path uses the same weight with no
    // rounding.
    EXPECT_EQ(PvRGB<float>(0.5f, 0, 0).Intensity(), 0.150390625);
}

// A single value fills all three channels and wraps as TruncTo does: 300.7 gives 44 in each, and
// -1.5 gives 255.
TEST(PvRGB, ConstructionAndConversion) {
    const PvRGB<unsigned char> wrapped(300.7f);
    EXPECT_EQ(wrapped.R, 44);
    EXPECT_EQ(wrapped.G, 44);
    EXPECT_EQ(wrapped.B, 44);
    EXPECT_EQ(PvRGB<unsigned char>(-1.5f).R, 255);
    const PvRGB<float> zero;
    EXPECT_EQ(zero.R, 0.0f);
    // Converting between pixel types keeps in-range values exactly. Float to short truncates
    // toward zero and keeps the low 16 bits.
    const PvRGB<short> widened(PvRGB<unsigned char>(200, 100, 50));
    EXPECT_EQ(widened.R, 200);
    const PvRGB<float> exact(PvRGB<unsigned short>(65535, 1, 0));
    EXPECT_EQ(exact.R, 65535.0f);
    const PvRGB<short> truncated(PvRGB<float>(-2.7f, 3.9f, 40000.0f));
    EXPECT_EQ(truncated.R, -2);
    EXPECT_EQ(truncated.G, 3);
    EXPECT_EQ(truncated.B, short(-25536)); // low 16 bits, no clamping
}

// Channel maps 1, 2 and 3 to R, G and B; index 0 and any other index (7 here) give R. It returns a
// reference, so a channel can be assigned through it.
TEST(PvRGB, ChannelAndArithmetic) {
    PvRGB<short> p(1, 2, 3);
    EXPECT_EQ(p.Channel(0), 1);
    EXPECT_EQ(p.Channel(1), 1);
    EXPECT_EQ(p.Channel(2), 2);
    EXPECT_EQ(p.Channel(3), 3);
    EXPECT_EQ(p.Channel(7), 1);
    p.Channel(3) = 9;
    EXPECT_EQ(p.B, 9);
    const PvRGB<float> a(1, 2, 3), b(0.5f, 0.5f, 0.5f);
    EXPECT_TRUE((a + b) == PvRGB<float>(1.5f, 2.5f, 3.5f));
    EXPECT_TRUE((a - b) == PvRGB<float>(0.5f, 1.5f, 2.5f));
    EXPECT_TRUE((a * 2.0f) == PvRGB<float>(2, 4, 6));
}

// < and > hold only when all three components satisfy them. A tie in one component (G 5 and 5)
// therefore makes both false.
TEST(PvRGB, ComparisonsHoldForAllThreeComponents) {
    using C = PvRGB<unsigned char>;
    EXPECT_TRUE(C(1, 5, 3) < C(2, 6, 4));
    EXPECT_FALSE(C(1, 5, 3) < C(2, 5, 4));
    EXPECT_FALSE(C(1, 5, 3) > C(2, 5, 4));
    EXPECT_FALSE(C(1, 5, 3) == C(2, 5, 4));
    EXPECT_TRUE(C(1, 5, 3) == C(1, 5, 3));
    // Mixed types compare values, not bits: short -1 is below unsigned short 0.
    EXPECT_TRUE(PvRGB<short>(-1, -1, -1) < PvRGB<unsigned short>(0, 0, 0));
    // Mixed component types compare by value, here unsigned short 2 against float 1.5.
    EXPECT_TRUE(PvRGB<unsigned short>(2, 2, 2) > PvRGB<float>(1.5f, 1.5f, 1.5f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN component makes both == and < false. 0 and -0 compare equal because the components
    // compare as floats.
    EXPECT_FALSE(PvRGB<float>(nan, 0, 0) == PvRGB<float>(nan, 0, 0));
    EXPECT_FALSE(PvRGB<float>(nan, 0, 0) < PvRGB<float>(1, 1, 1));
    EXPECT_TRUE(PvRGB<float>(0.0f, 0, 0) == PvRGB<float>(-0.0f, 0, 0));
}

// Each colour code is the grey code plus 256, and its size is three times the grey size. Codes
// with no entry, such as 0 and 6, are named "Unknown" and have a maximum of 0.
TEST(PixelCode, NamesSizesAndRanges) {
    const struct {
        int code;
        const char* name;
        unsigned bytes;
        double min, max;
    } cases[] = {
        {1, "sChar", 1, 0, 127},
        {2, "sShort", 2, -32767, 32767},
        {3, "sInt", 4, 0, 2147483647},
        {4, "sLong", 4, 0, 2147483647},
        {5, "GrayFloat", 4, -32767, 65535},
        {8, "GrayDouble", 8, -32767, 65535},
        {65, "uChar", 1, 0, 255},
        {66, "uShort", 2, 0, 65535},
        {67, "uInt", 4, 0, 4294967295.0},
        {257, "sRGBChar", 3, 0, 127},
        {258, "sRGBShort", 6, -32767, 32767},
        {259, "sRGBInt", 12, 0, 2147483647},
        {260, "sRGBLong", 12, 0, 2147483647},
        {261, "RGBFloat", 12, -32767, 65535},
        {264, "RGBDouble", 24, -32767, 65535},
        {321, "uRGBChar", 3, 0, 255},
        {322, "uRGBShort", 6, 0, 65535},
        {323, "uRGBInt", 12, 0, 4294967295.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(PixelTypeName(c.code), c.name);
        EXPECT_EQ(PvBytesPerVoxel(c.code), c.bytes);
        EXPECT_EQ(PvTypeMin(c.code), c.min);
        EXPECT_EQ(PvTypeMax(c.code), c.max);
    }
    EXPECT_STREQ(PixelTypeName(6), "Unknown");
    EXPECT_STREQ(PixelTypeName(0), "Unknown");
    EXPECT_EQ(PvTypeMax(6), 0);
}

// Of the 512 codes scanned, exactly the ten listed have an image type. The colour ones among them
// are 258, 261, 321 and 322.
TEST(PixelCode, TheTenTypesThatHaveImages) {
    int count = 0;
    for (int code = 0; code < 512; ++code)
        count += PvHasImageType(code);
    EXPECT_EQ(count, 10);
    for (int code : {2, 3, 5, 8, 65, 66, 258, 261, 321, 322})
        EXPECT_TRUE(PvHasImageType(code)) << code;
#define PV_CHECK_TRAITS(T, CODE, NAME)                                                             \
    static_assert(PvPixelTraits<T>::code == CODE && sizeof(T) == PvBytesPerVoxel(CODE));
    // PV_PIXEL_TYPES applies the macro to each (type, code, name) entry. Each listed type's trait
    // code and size are therefore checked against PvBytesPerVoxel at compile time.
    PV_PIXEL_TYPES(PV_CHECK_TRAITS)
#undef PV_CHECK_TRAITS
    EXPECT_EQ(PvPixelTraits<PvRGB<unsigned char>>::kind, 1);
    EXPECT_TRUE(PvPixelTraits<PvRGB<float>>::isFloat);
    EXPECT_FALSE(PvPixelTraits<int>::isColour);
    static_assert(PvLimits<short>::Min == -32768 && PvLimits<PvRGB<short>>::Max == 32767);
    // PvLimits of float gives the int range, not the float's own range.
    static_assert(PvLimits<float>::Min == -2147483648.0 && PvLimits<int>::Max == 2147483647);
    static_assert(PvLimits<PvRGB<unsigned short>>::Max == 65535 &&
                  PvLimits<unsigned char>::Min == 0);
}

} // namespace
} // namespace pixvat
