// The saturating store and the arithmetic of every pixel type: operators with a value and
// with images, multiplication and division with every operand kind, and their size checks.
#include "tests/pixvat/ops/ops_test_support.h"

#include <cmath>
#include <cstring>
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

// Each row gives one double and the value each integer type stores. The cases trace the order
// round to float, clamp to the type's range, then truncate toward zero. 254.9999999 becomes float
// 255 before truncation, so no type stores 254. 16777217 has no float and becomes 16777216 even
// for int. 2147483600 rounds to float 2^31, above the int maximum, so int stores 2147483647. NaN
// stores 0 in every integer type.
TEST(Saturate, RoundsToFloatThenClampsThenTruncates) {
    const struct {
        const char* name;
        double in;
        double uc, sh, us, in32;
    } cases[] = {
        {"inside, toward zero", 41.9, 41, 41, 41, 41},
        {"negative toward zero", -3.5, 0, -3, 0, -3},
        {"rounds to float first", 254.9999999, 255, 255, 255, 255},
        {"above every 16-bit limit", 70000, 255, 32767, 65535, 70000},
        {"below short", -40000, 0, -32768, 0, -40000},
        {"int keeps 24 bits", 16777217, 255, 32767, 65535, 16777216},
        {"int just below 2^31 rounds up", 2147483600, 255, 32767, 65535, 2147483647},
        {"NaN", std::nan(""), 0, 0, 0, 0},
        {"+inf", INFINITY, 255, 32767, 65535, 2147483647},
        {"-inf", -INFINITY, 0, -32768, 0, -2147483648.0},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE puts the case name on any failure, since one loop checks every row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PvSaturate<unsigned char>(c.in), c.uc);
        EXPECT_EQ(PvSaturate<short>(c.in), c.sh);
        EXPECT_EQ(PvSaturate<unsigned short>(c.in), c.us);
        EXPECT_EQ(PvSaturate<int>(c.in), c.in32);
    }
    // Float and double destinations are clamped to the int range too. As float, 3e9 becomes
    // 2147483648.0f, the float nearest the int maximum, while double stores 2147483647 exactly and
    // -2147483648 at the low end.
    EXPECT_EQ(PvSaturate<float>(3e9), 2147483648.0f);
    EXPECT_EQ(PvSaturate<double>(3e9), 2147483647.0);
    EXPECT_EQ(PvSaturate<double>(-3e9), -2147483648.0);
    // NaN passes into a float destination unchanged, unlike the integer types, which store 0.
    EXPECT_TRUE(std::isnan(PvSaturate<float>(std::nan(""))));
    PvRGB<unsigned char> out;
    // ClampFrom saturates each channel on its own: 260 to 255, -4 to 0, and 7.9 truncated to 7.
    PvRGB<unsigned char>::ClampFrom(out, PvRGB<float>(260.0f, -4.0f, 7.9f));
    EXPECT_EQ(out, (PvRGB<unsigned char>(255, 0, 7)));
}

// One voxel of type T with value a, operator op with value v: the stored value.
template <class T>
double ValueOp(double a, char op, float v) {
    // A single voxel isolates the operator from any ROI or size rule; the default branch serves
    // '/' and any other character.
    PvImage<T> image = MakeImage<T>(1, 1, {a});
    switch (op) {
    case '+':
        image += v;
        break;
    case '-':
        image -= v;
        break;
    case '*':
        image *= v;
        break;
    default:
        image /= v;
    }
    // Widening to double lets one comparison serve every gray type, including the NaN checks on
    // float.
    return double(At<T>(image, 0, 0));
}

TEST(ValueOperators, EdgeCasesOfEveryGrayType) {
    EXPECT_EQ(ValueOp<unsigned char>(250, '+', 10), 255);
    EXPECT_EQ(ValueOp<unsigned char>(5, '-', 10), 0);
    // 10 x 0.55f is about 5.5, truncated to 5.
    EXPECT_EQ(ValueOp<unsigned char>(10, '*', 0.55f), 5);
    // 7 / 0 is +inf, which saturates to the maximum; 0 / 0 on the next line is NaN, which stores
    // 0.
    EXPECT_EQ(ValueOp<unsigned char>(7, '/', 0), 255);
    EXPECT_EQ(ValueOp<unsigned char>(0, '/', 0), 0);
    // 254 + 0.9999999f rounds to 255 in single precision before truncation, so the result is 255,
    // not 254.
    EXPECT_EQ(ValueOp<unsigned char>(254, '+', 0.9999999f), 255);
    // -3.5 truncates toward zero to -3, not down to -4.
    EXPECT_EQ(ValueOp<short>(-7, '*', 0.5f), -3);
    EXPECT_EQ(ValueOp<short>(100, '/', 3), 33);
    EXPECT_EQ(ValueOp<short>(-32760, '-', 100), -32768);
    // -5 / 0 is -inf, which saturates to the short minimum.
    EXPECT_EQ(ValueOp<short>(-5, '/', 0), -32768);
    EXPECT_EQ(ValueOp<unsigned short>(65530, '+', 10), 65535);
    // Adding 0 still passes the value through float, so 16777217 loses its last bit.
    EXPECT_EQ(ValueOp<int>(16777217, '+', 0), 16777216);
    // Float images clamp 3e9 to 2147483648 and -3e9 to -2147483648; double images, further down,
    // clamp to 2147483647, matching the PvSaturate cases.
    EXPECT_EQ(ValueOp<float>(3e9, '+', 0), 2147483648.0);
    EXPECT_EQ(ValueOp<float>(-3e9, '+', 0), -2147483648.0);
    EXPECT_TRUE(std::isnan(ValueOp<float>(0, '/', 0)));
    EXPECT_EQ(ValueOp<double>(3e9, '+', 0), 2147483647.0);
    EXPECT_EQ(ValueOp<double>(1, '/', 4), 0.25);
}

TEST(ValueOperators, ColourChannelsAndRoi) {
    PvImage<PvRGB<unsigned char>> image(2, 1, 1);
    At<PvRGB<unsigned char>>(image, 0, 0) = PvRGB<unsigned char>(250, 10, 128);
    At<PvRGB<unsigned char>>(image, 1, 0) = PvRGB<unsigned char>(250, 10, 128);
    // SetROI with every bound at 0 narrows the operators to voxel (0, 0), and voxel (1, 0) keeps
    // its values in the checks below.
    image.SetROI(0, 0, 0, 0, 0, 0);
    // The value is applied to each channel: 250 + 10 saturates to 255, while 10 and 128 become 20
    // and 138.
    image += 10.0f;
    EXPECT_EQ(At<PvRGB<unsigned char>>(image, 0, 0), (PvRGB<unsigned char>(255, 20, 138)));
    EXPECT_EQ(At<PvRGB<unsigned char>>(image, 1, 0), (PvRGB<unsigned char>(250, 10, 128)));
    // The first voxel is reset so the multiplication starts from known channels: 250 x 2 and 128 x
    // 2 saturate to 255, and 10 x 2 is 20.
    At<PvRGB<unsigned char>>(image, 0, 0) = PvRGB<unsigned char>(250, 10, 128);
    image *= 2.0f;
    EXPECT_EQ(At<PvRGB<unsigned char>>(image, 0, 0), (PvRGB<unsigned char>(255, 20, 255)));

    PvImage<PvRGB<float>> f(1, 1, 1);
    At<PvRGB<float>>(f, 0, 0) = PvRGB<float>(3e9f, -1.5f, 2.0f);
    // Multiplying by 1 still saturates the float channel: 3e9 becomes 2147483648.0f, the float
    // limit PvSaturate gives.
    f *= 1.0f;
    EXPECT_EQ(At<PvRGB<float>>(f, 0, 0), (PvRGB<float>(2147483648.0f, -1.5f, 2.0f)));
}

// An empty fixture, so TYPED_TEST_SUITE runs each test once per type in AllPixelTypes.
template <class T>
class ArithTyped : public testing::Test {};
TYPED_TEST_SUITE(ArithTyped, AllPixelTypes);

// Small gray values stay exact in every type, so one formula judges all ten.
TYPED_TEST(ArithTyped, OperatorsOnSmallValuesAgreeWithPlainArithmetic) {
    using T = TypeParam;
    PvImage<T> image = MakeImage<T>(3, 1, {4, 10, 20});
    // Traced per voxel: (4 + 3 - 1) x 2 / 4 = 3, (10 + 3 - 1) x 2 / 4 = 6, and (20 + 3 - 1) x 2 /
    // 4 = 11, all exact in every type.
    image += 3.0f;
    image -= 1.0f;
    image *= 2.0f;
    image /= 4.0f;
    const double want[] = {3, 6, 11};
    for (unsigned x = 0; x < 3; ++x)
        EXPECT_EQ(At<T>(image, x, 0), Gray<T>(want[x])) << x;

    PvImage<T> other = MakeImage<T>(3, 1, {1, 2, 3});
    // Adding once and subtracting twice leaves each voxel one partner lower before the multiply. 3
    // + 1 - 1 - 1 = 2, times 1 is 2; 6 - 2 = 4, times 2 is 8; 11 - 3 = 8, times 3 is 24. No
    // intermediate goes below zero, so the unsigned types agree.
    image += other;
    image -= other;
    image -= other;
    image *= other;
    const double want2[] = {2, 8, 24};
    for (unsigned x = 0; x < 3; ++x)
        EXPECT_EQ(At<T>(image, x, 0), Gray<T>(want2[x])) << x;
    // 24 / 3 = 8, while the first voxel, 2 / 1, stays 2 for the check after the self-addition.
    image /= other;
    EXPECT_EQ(At<T>(image, 2, 0), Gray<T>(8));

    // An image added to itself doubles.
    image += image;
    EXPECT_EQ(At<T>(image, 0, 0), Gray<T>(4));
}

// Voxels pair by storage index, not by coordinates. The 10 x 20 image and the 20 x 10 partner both
// hold 200 voxels, so voxel i of one meets voxel i of the other.
TYPED_TEST(ArithTyped, ImagesOfEqualCountPairInStorageOrderAndOtherCountsAreFatal) {
    using T = TypeParam;
    std::vector<double> a(200), b(200);
    for (int i = 0; i < 200; ++i) {
        // Sums reach at most 49 + 39 = 88, so no type saturates and a[i] + b[i] is the exact
        // expectation.
        a[i] = i % 50;
        b[i] = (i * 7) % 40;
    }
    PvImage<T> image = MakeImage<T>(10, 20, a);
    PvImage<T> other = MakeImage<T>(20, 10, b);
    image += other;
    for (unsigned i = 0; i < 200; i += 37)
        EXPECT_EQ(At<T>(image, i % 10, i / 10), Gray<T>(a[i] + b[i])) << i;

    // RecordedReports collects the error messages the operators emit, for the checks below.
    RecordedReports reports;
    PvImage<T> small = MakeImage<T>(10, 12, std::vector<double>(120, 1));
    // The 0..9 by 0..9 ROI leaves 100 of the 120 voxels. The messages report 100, so the partner's
    // count is its ROI, not its whole buffer.
    small.SetROI(0, 9, 0, 9, 0, 0);
    // This copy is taken before the mismatched calls; the memcmp at the end shows that none of the
    // four wrote a voxel.
    PvImage<T> before = image;
    image += small;
    image *= small;
    image /= small;
    image -= small;
    // ASSERT stops the test before errors is indexed if fewer than four messages arrived.
    ASSERT_EQ(reports.errors.size(), 4u);
    EXPECT_EQ(reports.errors[0], "PvImage::+=|Size unmatched (200 vx. 100)!");
    EXPECT_EQ(reports.errors[1], "PvImage::*=|Size unmatched (200 vx. 100)!");
    EXPECT_EQ(reports.errors[2], "PvImage::/=|Size unmatched (200 vx. 100)!");
    EXPECT_EQ(reports.errors[3], "PvImage::-=|Size unmatched (200 vx. 100)!");
    EXPECT_EQ(0, std::memcmp(before.data, image.data, 200 * sizeof(T)));
}

TEST(ImageOperators, SaturationAndConvertedPartners) {
    // 200 + 100 saturates to 255, 100 - 200 saturates to 0, and 3 - 1 is 2.
    PvImage<unsigned char> a = MakeImage<unsigned char>(3, 1, {200, 100, 3});
    a += MakeImage<unsigned char>(3, 1, {100, 0, 0});
    a -= MakeImage<unsigned char>(3, 1, {0, 200, 1});
    EXPECT_EQ(At<unsigned char>(a, 0, 0), 255);
    EXPECT_EQ(At<unsigned char>(a, 1, 0), 0);
    EXPECT_EQ(At<unsigned char>(a, 2, 0), 2);

    // -32000 - 1000 = -33000 saturates to -32768; 30000 - (-30000) = 60000 saturates to 32767.
    PvImage<short> s = MakeImage<short>(2, 1, {-32000, 30000});
    s -= MakeImage<short>(2, 1, {1000, -30000});
    EXPECT_EQ(At<short>(s, 0, 0), -32768);
    EXPECT_EQ(At<short>(s, 1, 0), 32767);

    // An unsigned char partner is converted to unsigned short first (values kept).
    PvImage<unsigned short> u = MakeImage<unsigned short>(2, 1, {1000, 5});
    // 1000 - 200 = 800, and 5 - 9 saturates to 0.
    u -= MakeImage<unsigned char>(2, 1, {200, 9});
    EXPECT_EQ(At<unsigned short>(u, 0, 0), 800);
    EXPECT_EQ(At<unsigned short>(u, 1, 0), 0);

    PvImage<PvRGB<unsigned char>> c(1, 1, 1), d(1, 1, 1);
    At<PvRGB<unsigned char>>(c, 0, 0) = PvRGB<unsigned char>(200, 100, 50);
    At<PvRGB<unsigned char>>(d, 0, 0) = PvRGB<unsigned char>(100, 100, 100);
    // e copies c before the addition, so the subtraction starts from the same voxel. Per channel,
    // 200 + 100 saturates to 255, 100 + 100 = 200, 50 + 100 = 150, and 50 - 100 saturates to 0.
    PvImage<PvRGB<unsigned char>> e = c;
    c += d;
    e -= d;
    EXPECT_EQ(At<PvRGB<unsigned char>>(c, 0, 0), (PvRGB<unsigned char>(255, 200, 150)));
    EXPECT_EQ(At<PvRGB<unsigned char>>(e, 0, 0), (PvRGB<unsigned char>(100, 0, 0)));

    // 2e9 + 2e9 = 4e9 exceeds the int range: float clamps to 2147483648.0f and double to
    // 2147483647.
    PvImage<float> f = MakeImage<float>(1, 1, {2e9});
    f += MakeImage<float>(1, 1, {2e9});
    EXPECT_EQ(At<float>(f, 0, 0), 2147483648.0f);
    PvImage<double> g = MakeImage<double>(1, 1, {2e9});
    g += MakeImage<double>(1, 1, {2e9});
    EXPECT_EQ(At<double>(g, 0, 0), 2147483647.0);
}

TEST(ImageOperators, MultiplyAndDivideByEveryOperandKind) {
    // Casting the partner to const PvImageBase& selects the operator overloads that take the base
    // class.
    const auto uc = [](double a, double b, bool divide) {
        PvImage<unsigned char> image = MakeImage<unsigned char>(1, 1, {a});
        const PvImage<unsigned char> other = MakeImage<unsigned char>(1, 1, {b});
        if (divide)
            image /= static_cast<const PvImageBase&>(other);
        else
            image *= static_cast<const PvImageBase&>(other);
        return int(At<unsigned char>(image, 0, 0));
    };
    // 100 x 3 = 300 saturates to 255 and 100 / 3 truncates to 33. 100 / 0 gives the maximum while
    // 0 / 0 gives 0, and 7 / 2 = 3.5 truncates to 3.
    EXPECT_EQ(uc(100, 3, false), 255);
    EXPECT_EQ(uc(100, 2, false), 200);
    EXPECT_EQ(uc(100, 3, true), 33);
    EXPECT_EQ(uc(100, 0, true), 255);
    EXPECT_EQ(uc(0, 0, true), 0);
    EXPECT_EQ(uc(49, 49, true), 1);
    EXPECT_EQ(uc(7, 2, true), 3);

    PvImage<short> s = MakeImage<short>(2, 1, {-300, -300});
    PvImage<short> t = s;
    // -300 x 200 = -60000 saturates to -32768. -300 / -7 is about 42.86, truncated to 42, and -300
    // / 0 gives the short minimum.
    s *= MakeImage<short>(2, 1, {200, 200});
    t /= MakeImage<short>(2, 1, {-7, 0});
    EXPECT_EQ(At<short>(s, 0, 0), -32768);
    EXPECT_EQ(At<short>(t, 0, 0), 42);
    EXPECT_EQ(At<short>(t, 1, 0), -32768);

    // Integer (2^27 - 3) x 16 rounds to 2^31 in single precision: the upper limit.
    PvImage<int> i = MakeImage<int>(2, 1, {134217725, 16777217});
    i *= MakeImage<int>(2, 1, {16, 1});
    EXPECT_EQ(At<int>(i, 0, 0), 2147483647);
    // 16777217 x 1 loses its last bit through single precision, as with the value operators.
    EXPECT_EQ(At<int>(i, 1, 0), 16777216);

    // A colour float operand acts by its intensity on gray images: (100, 50, 200) is
    // 81.4453125, (100, 0, 0) is 30.078125.
    PvImage<PvRGB<float>> rgb(3, 1, 1);
    At<PvRGB<float>>(rgb, 0, 0) = PvRGB<float>(100, 50, 200);
    At<PvRGB<float>>(rgb, 1, 0) = PvRGB<float>(100, 0, 0);
    At<PvRGB<float>>(rgb, 2, 0) = PvRGB<float>(10, 10, 10);
    PvImage<unsigned char> u = MakeImage<unsigned char>(3, 1, {2, 10, 10});
    // Traced: 2 x 81.4453125 = 162.89, truncated to 162; 10 x 30.078125 = 300.78, saturated to
    // 255. The third voxel, (10, 10, 10), acts as 10, giving 100.
    u *= static_cast<const PvImageBase&>(rgb);
    EXPECT_EQ(At<unsigned char>(u, 0, 0), 162);
    EXPECT_EQ(At<unsigned char>(u, 1, 0), 255);
    EXPECT_EQ(At<unsigned char>(u, 2, 0), 100);
    PvImage<short> k = MakeImage<short>(3, 1, {1000, 1000, 1000});
    // 1000 / 81.4453125 is about 12.28, truncated to 12.
    k /= static_cast<const PvImageBase&>(rgb);
    EXPECT_EQ(At<short>(k, 0, 0), 12);
    PvImage<int> n = MakeImage<int>(3, 1, {1, 1, 1});
    // 1 x 30.078125 truncates to 30 in an int image.
    n *= static_cast<const PvImageBase&>(rgb);
    EXPECT_EQ(At<int>(n, 1, 0), 30);

    // Colour destinations work channel by channel.
    PvImage<PvRGB<unsigned char>> c(1, 1, 1);
    At<PvRGB<unsigned char>>(c, 0, 0) = PvRGB<unsigned char>(200, 100, 3);
    PvImage<PvRGB<unsigned char>> c2 = c;
    PvImage<PvRGB<float>> factor(1, 1, 1);
    At<PvRGB<float>>(factor, 0, 0) = PvRGB<float>(2, 0.5f, 1);
    // A colour operand on a colour image multiplies channel by channel: 200 x 2 = 400 saturates to
    // 255, 100 x 0.5 = 50, and 3 x 1 = 3.
    c *= static_cast<const PvImageBase&>(factor);
    EXPECT_EQ(At<PvRGB<unsigned char>>(c, 0, 0), (PvRGB<unsigned char>(255, 50, 3)));
    // A gray operand scales every channel: 200 x 0.5 = 100, 100 x 0.5 = 50, and 3 x 0.5 = 1.5
    // truncated to 1.
    c2 *= MakeImage<float>(1, 1, {0.5});
    EXPECT_EQ(At<PvRGB<unsigned char>>(c2, 0, 0), (PvRGB<unsigned char>(100, 50, 1)));

    // Float: 60000 x 50000 is the upper limit as a float; 0 / 0 stays NaN; a double operand.
    PvImage<float> f = MakeImage<float>(3, 1, {60000, 0, 3});
    // 60000 x 50000 = 3e9, clamped to 2147483648.0f.
    f *= MakeImage<float>(3, 1, {50000, 1, 1});
    EXPECT_EQ(At<float>(f, 0, 0), 2147483648.0f);
    // Voxel 2 is 3 / 2 = 1.5, exact in float.
    f /= MakeImage<float>(3, 1, {1, 0, 2});
    EXPECT_TRUE(std::isnan(At<float>(f, 1, 0)));
    EXPECT_EQ(At<float>(f, 2, 0), 1.5f);
    // 1.5 x 1e10 = 1.5e10 from the double operand, clamped like any float result.
    f *= static_cast<const PvImageBase&>(MakeImage<double>(3, 1, {1, 1, 1e10}));
    EXPECT_EQ(At<float>(f, 2, 0), 2147483648.0f);
    PvImage<double> d = MakeImage<double>(1, 1, {60000});
    // 3e9 in a double image clamps to 2147483647.
    d *= MakeImage<double>(1, 1, {50000});
    EXPECT_EQ(At<double>(d, 0, 0), 2147483647.0);

    // An integer operand of another type is mapped into this type first: a short operand
    // spanning 0 .. 1000 stretches onto 0 .. 255, so 1000 acts as 254 (truncated mapping).
    PvImage<unsigned char> byte = MakeImage<unsigned char>(2, 1, {1, 1});
    byte *= static_cast<const PvImageBase&>(MakeImage<short>(2, 1, {0, 1000}));
    // With a destination of 1 the product equals the mapped operand, so the stored 254 is the
    // mapped value of 1000.
    EXPECT_EQ(At<unsigned char>(byte, 1, 0), 254);
    // A float image multiplied by an unsigned char operand uses its values unchanged.
    PvImage<float> g = MakeImage<float>(1, 1, {1.5});
    // 1.5 x 200 = 300 lies above 255, showing the unsigned char operand was neither rescaled nor
    // clamped to bytes.
    g *= static_cast<const PvImageBase&>(MakeImage<unsigned char>(1, 1, {200}));
    EXPECT_EQ(At<float>(g, 0, 0), 300.0f);
}

} // namespace
} // namespace pixvat
