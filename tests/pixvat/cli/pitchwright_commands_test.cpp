// The two command lines Pitchwright runs pixvat with, for every input format it hands over:
// the texture import (-output "OUT.png" -png "IN") and the display copy (-output temp.gif -gif
// "IN", written into the current folder). Outputs are judged by pngcheck and giftopnm.
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"
#include "tests/pixvat/formats/format_fixture_rules.h"

#include <gtest/gtest.h>

using namespace pixvat;

namespace {

// The source's picture as 8-bit colour, as pixvat reads it.
std::unique_ptr<PvImageBase> AsColour(const PvImageBase& image) {
    auto colour = PvCreateImage(321);
    image.CopyPixelsTo(*colour, 0, 0);
    return colour;
}

TEST(PitchwrightCommands, TextureImportAndDisplayCopyForEveryInputFormat) {
    const struct {
        std::filesystem::path input;
        bool eightBit; // the written picture equals the source (no contrast conversion)
    } cases[] = {
        {iotest::fixture("bmp24.bmp"), true},
        {formats::fixture("jpeg_colour.jpg"), true},
        {formats::fixture("png_rgba8.png"), true},
        {formats::fixture("gif_colour.gif"), true},
        {formats::fixture("tiff_rgb8_lzw.tif"), true},
        {formats::fixture("tiff_rgb16_planar.tif"), false},
        {iotest::fixture("gray8_comments.pgm"), true},
        {iotest::fixture("colour8.ppm"), true},
    };
    const std::string pngcheck = iotest::toolPath("pngcheck");
    const std::string giftopnm = iotest::toolPath("giftopnm");
    for (const auto& c : cases) {
        const std::string extension = c.input.extension().string();
        SCOPED_TRACE(c.input.filename().string());
        const auto source = iotest::readImage(c.input);
        ASSERT_TRUE(source);
        testsupport::TempDir temp;

        const auto slot = temp / "tp01.png";
        const auto import = iotest::runPixvat({"-output", slot.string(), "-png", c.input.string()});
        if (extension == ".png") {
            // PNG sources are copied by Pitchwright itself: pixvat has nothing to do.
            EXPECT_EQ(import.exitCode, 0);
            EXPECT_NE(import.err.find("No process was chosen, nothing to do!"), std::string::npos);
            EXPECT_FALSE(std::filesystem::exists(slot));
        } else {
            ASSERT_EQ(import.exitCode, 0) << import.err;
            const auto written = iotest::readImage(slot);
            ASSERT_TRUE(written);
            EXPECT_EQ(written->width, source->width);
            EXPECT_EQ(written->height, source->height);
            EXPECT_EQ(written->pixelCode, PvIsColourCode(int(source->pixelCode)) ? 321u : 65u);
            if (c.eightBit) {
                EXPECT_TRUE(iotest::sameImage(*written, *source));
            }
            if (!pngcheck.empty()) {
                EXPECT_EQ(testsupport::runProgram(pngcheck, {slot.string()}).exitCode, 0);
            }
        }

        const auto display =
            iotest::runPixvat({"-output", "temp.gif", "-gif", c.input.string()}, temp.path());
        const auto gif = temp / "temp.gif";
        if (extension == ".gif") {
            EXPECT_NE(display.err.find("No process was chosen, nothing to do!"), std::string::npos);
            EXPECT_FALSE(std::filesystem::exists(gif));
            continue;
        }
        ASSERT_EQ(display.exitCode, 0) << display.err;
        const auto shown = iotest::readImage(gif);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->width, source->width);
        EXPECT_EQ(shown->height, source->height);
        if (!giftopnm.empty()) {
            EXPECT_EQ(testsupport::runProgram(giftopnm, {gif.string()}).exitCode, 0);
        }
        // A gray source and the few colours of the fixtures fit the 256-entry table; the
        // quantiser only rounds colours to its bins.
        if (c.eightBit && source->bytesPerVoxel == 1) {
            EXPECT_TRUE(iotest::sameImage(*shown, *source));
        }
        if (c.eightBit && source->bytesPerVoxel == 3) {
            const auto want = AsColour(*source);
            int far = 0;
            for (std::size_t i = 0; i < want->voxelCount * 3; ++i)
                far += std::abs(int(shown->data[i]) - int(want->data[i])) > 32;
            EXPECT_EQ(far, 0);
        }
    }
}

TEST(PitchwrightCommands, UnknownInputExtensionWritesNothing) {
    testsupport::TempDir temp;
    const auto jpeg = temp / "photo.jpeg";
    testsupport::writeFile(jpeg, testsupport::readFile(formats::fixture("jpeg_colour.jpg")));
    const auto slot = temp / "tp01.png";
    const auto r = iotest::runPixvat({"-output", slot.string(), "-png", jpeg.string()});
    EXPECT_NE(r.err.find("Unkown image format of the input file!"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(slot));
    const auto g = iotest::runPixvat({"-output", "temp.gif", "-gif", jpeg.string()}, temp.path());
    EXPECT_NE(g.err.find("Unkown image format of the input file!"), std::string::npos) << g.err;
    EXPECT_FALSE(std::filesystem::exists(temp / "temp.gif"));
}

} // namespace
