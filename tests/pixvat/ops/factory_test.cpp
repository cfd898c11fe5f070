// Factories by pixel code, the whole-image conversions and colour channel splitting.
#include "pixvat/ops/PvImageFactory.h"
#include "tests/pixvat/ops/ops_test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace pixvat {
namespace {

using test::At;
using test::MakeImage;
using test::RecordedReports;

// A null result maps to 0, so a failed factory compares as 0 in the table below.
int CodeOf(const std::unique_ptr<PvImageBase>& image) {
    return image ? int(image->pixelCode) : 0;
}

TEST(Factories, ResultCodesBySource) {
    const struct {
        // Expected code from each factory for the source code: the same type, the gray and colour
        // counterparts, then the float, short and byte results.
        int code, same, gray, colour, flt, shrt, byte;
    } cases[] = {
        // source, TypeCopyFrom, GrayTypeCopyFrom, RGBTypeCopyFrom, NewFloat, NewShort, NewByte
        {65, 65, 65, 321, 5, 2, 65},        {2, 2, 2, 258, 5, 2, 65},
        {66, 66, 66, 322, 5, 2, 65},        {3, 3, 0, 0, 5, 2, 65},
        {5, 5, 5, 261, 5, 2, 65},           {8, 8, 8, 0, 5, 2, 65},
        {321, 321, 65, 321, 261, 258, 321}, {258, 258, 2, 258, 261, 258, 321},
        {322, 322, 66, 322, 261, 258, 321}, {261, 261, 5, 261, 261, 258, 321},
    };
    // Created before the loop, so it gathers the errors from every case.
    RecordedReports reports;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto source = PvCreateImage(c.code);
        ASSERT_TRUE(source);
        // The factories are called on an empty image, so only the type is checked here.
        EXPECT_EQ(CodeOf(TypeCopyFrom(*source)), c.same);
        EXPECT_EQ(CodeOf(GrayTypeCopyFrom(*source)), c.gray);
        EXPECT_EQ(CodeOf(RGBTypeCopyFrom(*source)), c.colour);
        EXPECT_EQ(CodeOf(NewFloatImage(*source)), c.flt);
        EXPECT_EQ(CodeOf(NewShortImage(*source)), c.shrt);
        EXPECT_EQ(CodeOf(NewByteImage(*source)), c.byte);
        // TypeCopyFrom gives an image of the same type with no pixel data.
        EXPECT_EQ(TypeCopyFrom(*source)->data, nullptr);
    }
    // Only three calls report errors: gray from int, colour from int, and colour from double.
    // Every other call in the loop reports nothing.
    EXPECT_EQ(reports.errors,
              (std::vector<std::string>{"GrayTypeCopyFrom|Unsupported Pixel Format sInt!",
                                        "RGBTypeCopyFrom|Unsupported Pixel Format sInt!",
                                        "RGBTypeCopyFrom|Unsupported Pixel Format GrayDouble!"}));
    // Code 1 has no image type, so PvCreateImage returns null.
    EXPECT_EQ(PvCreateImage(1), nullptr);
    PvImage<unsigned char> odd;
    odd.pixelCode = 6;
    EXPECT_EQ(TypeCopyFrom(odd), nullptr);
    // An unlisted code such as 6 is named "Unknown" in the message.
    EXPECT_EQ(reports.errors.back(), "TypeCopyFrom|Unsupported Pixel Format Unknown!");
}

TEST(FactoriesDeathTest, GrayOfAnIntImageEndsTheProgram) {
    const PvImage<int> image = MakeImage<int>(1, 1, {5});
    // Gray from int ends the process with exit code 255. The regex must match the whole stderr
    // text, "function: text" and a newline.
    EXPECT_EXIT(ConvertToGray(image), testing::ExitedWithCode(255),
                "^GrayTypeCopyFrom: Unsupported Pixel Format sInt!\n$");
}

TEST(Conversions, ByteShortFloatAndRGB) {
    // MakeImage fills each colour voxel with equal channels: 0 and 1000.
    PvImage<PvRGB<short>> colourShort = MakeImage<PvRGB<short>>(2, 1, {0, 1000});
    const auto bytes = ConvertToByte(colourShort);
    ASSERT_EQ(CodeOf(bytes), 321);
    // 1000 × 0.255f = 254.99 gives 254.
    EXPECT_EQ(At<PvRGB<unsigned char>>(*bytes, 1, 0).R, 254); // window 0 .. 1000, scale 0.255f

    PvImage<float> floats = MakeImage<float>(2, 1, {-3.5, 7.25});
    const auto shorts = ConvertToShort(floats);
    ASSERT_EQ(CodeOf(shorts), 2);
    // The window −3.5 .. 7.25 is stretched onto −32767 .. 32767, so the minimum lands on −32767.
    EXPECT_EQ(At<short>(*shorts, 0, 0), -32767);
    // Window -3.5 .. 7.25 stretched onto -32767 .. 32767 with a single-precision scale.
    EXPECT_EQ(At<short>(*shorts, 1, 0),
              int(std::trunc(10.75 * double(float(65534 / 10.75)))) - 32767);

    PvImage<unsigned char> gray = MakeImage<unsigned char>(2, 1, {3, 250});
    const auto asFloat = ConvertToFloat(gray);
    EXPECT_EQ(At<float>(*asFloat, 1, 0), 250.0f);
    // A gray source stays gray, with code 65.
    const auto asGray = ConvertToGray(gray);
    EXPECT_EQ(CodeOf(asGray), 65);

    std::unique_ptr<PvImageBase> current = std::make_unique<PvImage<unsigned char>>(gray);
    // ConvertToRGB takes ownership and returns the colour image in its place.
    current = ConvertToRGB(std::move(current));
    ASSERT_EQ(CodeOf(current), 321);
    EXPECT_TRUE(At<PvRGB<unsigned char>>(*current, 1, 0) == PvRGB<unsigned char>(250, 250, 250));
    PvImageBase* same = current.get();
    current = ConvertToRGB(std::move(current)); // a colour image stays as it is
    // A source that is already colour comes back as the same object.
    EXPECT_EQ(current.get(), same);

    RecordedReports reports;
    // double has no colour type, so an error is reported and the double image is returned.
    current = ConvertToRGB(std::make_unique<PvImage<double>>(1, 1, 1));
    EXPECT_EQ(CodeOf(current), 8);
    EXPECT_EQ(reports.errors.at(0), "RGBTypeCopyFrom|Unsupported Pixel Format GrayDouble!");
}

TEST(Conversions, ExpAndLog) {
    PvImage<float> image = MakeImage<float>(3, 1, {1, 0, -1});
    const auto e = ExpImage(image);
    // exp(1) rounded to float.
    EXPECT_EQ(At<float>(*e, 0, 0), 2.7182817f);
    EXPECT_EQ(At<float>(*e, 1, 0), 1.0f);
    const auto l = LogImage(image);
    EXPECT_EQ(At<float>(*l, 0, 0), 0.0f);
    // log(0) is −∞, and log(−1) is NaN, checked on the next line.
    EXPECT_EQ(At<float>(*l, 1, 0), -INFINITY);
    EXPECT_TRUE(std::isnan(At<float>(*l, 2, 0)));

    PvImage<PvRGB<unsigned char>> colour(1, 1, 1);
    At<PvRGB<unsigned char>>(colour, 0, 0) = PvRGB<unsigned char>(0, 1, 2);
    const auto ce = ExpImage(colour);
    // A colour byte source gives a float colour result, code 261.
    ASSERT_EQ(CodeOf(ce), 261);
    // The default conversion maps the colour window 0 .. 256 onto 0 .. 255 first.
    EXPECT_EQ(At<PvRGB<float>>(*ce, 0, 0).G, float(std::exp(0.99609375L)));
}

TEST(Channels, SplitAndCombineRoundTrip) {
    PvImage<PvRGB<unsigned short>> colour(3, 2, 1);
    for (unsigned i = 0; i < 6; ++i)
        reinterpret_cast<PvRGB<unsigned short>*>(colour.data)[i] =
            PvRGB<unsigned short>(float(i), float(100 + i), float(1000 + i));
    colour.SetROI(1, 2, 0, 1, 0, 0);
    PvImage<unsigned short> r, g, b;
    // The channels hold only the ROI. r(0, 0) comes from voxel 1, so it is 1.
    SplitRGBChannel(colour, r, g, b);
    EXPECT_EQ(r.width, 2u);
    EXPECT_EQ(At<unsigned short>(r, 0, 0), 1);
    // g(1, 1) is source voxel (2, 1), i = 5, so 105.
    EXPECT_EQ(At<unsigned short>(g, 1, 1), 105);
    EXPECT_EQ(At<unsigned short>(b, 0, 1), 1004);

    PvImage<PvRGB<unsigned short>> joined;
    // The joined image takes the size of the 2 × 2 channels.
    CombineRGBChannel(joined, r, g, b);
    EXPECT_EQ(joined.width, 2u);
    EXPECT_TRUE(At<PvRGB<unsigned short>>(joined, 1, 1) == PvRGB<unsigned short>(5, 105, 1005));
}

TEST(Channels, WarningsAndErrors) {
    RecordedReports reports;
    PvImage<float> gray = MakeImage<float>(2, 1, {1, 2});
    PvImage<float> r, g, b;
    // A gray source only warns; each channel receives a copy of the gray values.
    SplitRGBChannel(gray, r, g, b);
    EXPECT_EQ(At<float>(r, 1, 0), 2.0f);
    EXPECT_EQ(At<float>(b, 1, 0), 2.0f);
    CombineRGBChannel(gray, r, g, b);

    PvImage<PvRGB<float>> colour(2, 1, 1);
    PvImage<PvRGB<float>> colourChannel;
    PvImage<short> otherKind;
    // A colour image as a channel is an error.
    SplitRGBChannel(colour, r, colourChannel, b);
    // A short channel does not match the float colour source, which is an error.
    SplitRGBChannel(colour, r, g, otherKind);
    CombineRGBChannel(colour, r, g, colourChannel);
    CombineRGBChannel(colour, r, otherKind, b);
    PvImage<float> shorter = MakeImage<float>(1, 1, {1});
    // The 1 × 1 channel differs in size from the others, which is an error.
    CombineRGBChannel(colour, r, g, shorter);
    // Two warnings from the gray source and five errors from the colour calls, in call order.
    EXPECT_EQ(reports.warnings,
              (std::vector<std::string>{"SplitRGBChannel|image is not color!",
                                        "CombineRGBChannel|image is not color!"}));
    EXPECT_EQ(reports.errors, (std::vector<std::string>{
                                  "SplitRGBChannel|Channel image is color!",
                                  "SplitRGBChannel|Pixel format is not the same!",
                                  "CombineRGBChannel|Channel image is color!",
                                  "CombineRGBChannel|Pixel format is not the same!",
                                  "CombineRGBChannel|Channel images are not of the same size!"}));
}

} // namespace
} // namespace pixvat
