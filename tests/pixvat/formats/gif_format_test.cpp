// GIF reader and writer with their LZW coders, and the colour quantiser behind the writer:
// exact bytes of a small file, round trips judged by giftopnm and ImageMagick, fixtures made by
// an independent coder, and refused bad files.
#include "pixvat/formats/PvColorMap.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"
#include "tests/pixvat/formats/format_fixture_rules.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace pixvat;
using formats::fixture;

namespace {

std::string GifBytes(std::initializer_list<int> bytes) {
    std::string out;
    for (const int b : bytes)
        out += static_cast<char>(b);
    return out;
}

TEST(GifWrite, OneGrayPixelIsTheExactFile) {
    testsupport::TempDir temp;
    auto image = PvCreateImage(65);
    image->Allocate(1, 1, 1);
    image->data[0] = 7;
    ASSERT_TRUE(iotest::writeImage(*image, temp / "one.gif"));

    std::string want = "GIF87a" + GifBytes({1, 0, 1, 0, 0xF7, 0, 0});
    for (int i = 0; i < 256; ++i)
        want += GifBytes({i, i, i});
    want += GifBytes({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 8});
    // Codes 256 (clear), 7 and 257 (end), 9 bits each, in one sub-block of four bytes.
    want += GifBytes({4, 0x00, 0x0F, 0x04, 0x04, 0, 0x3B});
    EXPECT_EQ(testsupport::readFile(temp / "one.gif"), want);
}

// The samples of giftopnm's output (a binary P5 or P6 with maximum 255).
std::string DecodedByGiftopnm(const std::filesystem::path& path) {
    const auto run = testsupport::runProgram(iotest::toolPath("giftopnm"), {path.string()});
    return run.exitCode == 0 ? formats::pnmSamples(run.out) : "giftopnm failed";
}

// Gray images keep their values; colours that are already what a palette entry of the
// quantiser looks like (low bits set) come back unchanged. The big gray image makes the
// encoder fill its table and start again.
TEST(GifWrite, LosslessRoundTripsJudgedByGiftopnm) {
    testsupport::TempDir temp;
    auto gray = iotest::makeByteImage(false, 37, 23);
    auto noise = iotest::makeByteImage(false, 301, 157);
    for (std::size_t i = 0; i < noise->voxelCount; ++i)
        noise->data[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    auto colour = PvCreateImage(321);
    colour->Allocate(16, 10, 1);
    for (unsigned i = 0; i < 160; ++i) {
        colour->data[3 * i] = static_cast<unsigned char>(16 * (1 + i % 15) + 15);
        colour->data[3 * i + 1] = static_cast<unsigned char>(8 * (1 + i / 16 % 31) + 7);
        colour->data[3 * i + 2] = static_cast<unsigned char>(32 * (1 + i % 7) + 31);
    }
    const bool judge = !iotest::toolPath("giftopnm").empty();
    for (const auto* image : {gray.get(), noise.get(), colour.get()}) {
        SCOPED_TRACE(image->width);
        const auto path = temp / "out.gif";
        ASSERT_TRUE(iotest::writeImage(const_cast<PvImageBase&>(*image), path));
        const auto back = iotest::readImage(path);
        ASSERT_TRUE(back);
        EXPECT_TRUE(iotest::sameImage(*back, *image));
        if (judge) {
            EXPECT_EQ(DecodedByGiftopnm(path), formats::voxels(*image));
        }
    }
}

TEST(GifWrite, AVolumeWritesItsFirstSliceAndKeepsThatROI) {
    testsupport::TempDir temp;
    auto volume = iotest::makeByteImage(false, 6, 4, 3);
    ASSERT_TRUE(iotest::writeImage(*volume, temp / "slice.gif"));
    EXPECT_EQ(volume->roiDepth, 1u);
    EXPECT_EQ(volume->roiZ1, 0u);
    const auto back = iotest::readImage(temp / "slice.gif");
    ASSERT_TRUE(back);
    EXPECT_EQ(formats::voxels(*back), std::string(volume->data, volume->data + 24));
}

// A filler entry of the palette used to take the bin of an earlier entry again, which reopened
// it and ended in a division by zero: white and pure cyan (bin 255, the bin of entry 255).
TEST(Quantizer, WhiteAndCyanKeepTheirEntries) {
    auto image = PvCreateImage(321);
    image->Allocate(4, 1, 1);
    const std::uint8_t pixels[] = {255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255};
    std::memcpy(image->data, pixels, sizeof pixels);
    std::uint8_t indices[4] = {9, 9, 9, 9};
    PvColorMap map;
    ASSERT_TRUE(QuantizeRGB(*image, indices, map));
    EXPECT_EQ(map.Lookup(0), 0xFFFFFFu);
    EXPECT_EQ(map.Lookup(1), 255u * 256u + 255u * 65536u);
    EXPECT_EQ(std::vector<int>(indices, indices + 4), (std::vector<int>{0, 1, 0, 0}));

    testsupport::TempDir temp;
    ASSERT_TRUE(iotest::writeImage(*image, temp / "cyan.gif"));
    const auto back = iotest::readImage(temp / "cyan.gif");
    ASSERT_TRUE(back);
    EXPECT_EQ(formats::voxels(*back), std::string(pixels, pixels + sizeof pixels));
}

// Expected colour of pixel (x, y) of a GIF fixture.
using Colour = std::array<int, 3>;

TEST(GifRead, FixturesAsTheirRulesSay) {
    const auto indexed = [](int x, int y) { return formats::paletteEntry((x + 2 * y) % 256); };
    const struct {
        const char* name;
        unsigned width, height;
        bool gray;
        std::function<Colour(int, int)> rule;
    } cases[] = {
        {"gif_gray.gif", 7, 5, true,
         [](int x, int y) {
             return Colour{x + 2 * y, x + 2 * y, x + 2 * y};
         }},
        {"gif_colour.gif", 7, 5, false, indexed},
        // A GIF89a file with extensions before an image with a 16-entry local table.
        {"gif89a_extensions.gif", 7, 5, false,
         [](int x, int y) { return formats::paletteEntry((x + 2 * y) % 16); }},
        // Interlaced rows stored as 0, 2, 1, 3 come back in order.
        {"gif_interlaced_h4.gif", 3, 4, false, indexed},
        // No colour table at all: every index is black.
        {"gif_no_table.gif", 2, 2, false,
         [](int, int) {
             return Colour{0, 0, 0};
         }},
        {"gif_table_reset.gif", 64, 80, false,
         [](int x, int y) { return formats::paletteEntry((x * 7 + y * 13 + (x * y) % 11) % 256); }},
        // Data that ends after the first row: the other rows keep index 0, whose colour is not
        // black here.
        {"gif_data_ends_after_a_row.gif", 7, 5, false,
         [](int x, int y) {
             return y == 0 && x > 0 ? formats::paletteEntry(x) : Colour{200, 100, 50};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        iotest::WarningCapture warnings;
        const auto image = iotest::readImage(fixture(c.name));
        ASSERT_TRUE(image) << warnings.text();
        ASSERT_EQ(image->pixelCode, c.gray ? 65u : 321u);
        ASSERT_EQ(image->width, c.width);
        ASSERT_EQ(image->height, c.height);
        int wrong = 0;
        for (unsigned y = 0; y < c.height; ++y)
            for (unsigned x = 0; x < c.width; ++x) {
                const Colour want = c.rule(int(x), int(y));
                for (unsigned k = 0; k < image->bytesPerVoxel; ++k)
                    wrong += iotest::byteAt(*image, x, y, k) != want[k];
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(GifRead, MatchesImageMagick) {
    if (iotest::toolPath("convert").empty())
        GTEST_SKIP() << "needs ImageMagick";
    std::vector<std::filesystem::path> files = {fixture("gif_colour.gif"), fixture("gif_gray.gif"),
                                                fixture("gif_interlaced_h4.gif"),
                                                fixture("gif_table_reset.gif")};
    const std::filesystem::path sdl = "/usr/libexec/installed-tests/SDL2_image/palette.gif";
    if (std::filesystem::exists(sdl))
        files.push_back(sdl);
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const auto image = iotest::readImage(file);
        ASSERT_TRUE(image);
        auto colour = PvCreateImage(321);
        image->CopyPixelsTo(*colour, 0, 0);
        EXPECT_EQ(formats::voxels(*colour), iotest::decodeWithImageMagick(file));
    }
}

TEST(GifRead, BadFilesGiveAWarningAndNothing) {
    const struct {
        const char* name;
        const char* warning; // after "GIFReader: <path> -- "
    } cases[] = {
        {"not_png.png", "Not a valid GIF file! (GIFHEADER != GIF8)"},
        {"gif_truncated_data.gif", "Unexpected end of file!"},
        {"gif_outside_screen.gif", "Image of 7 x 5 at (0, 0) does not fit the screen of 6 x 5!"},
        {"gif_code_past_table.gif", "Corrupt LZW data!"},
        {"gif_code_size_12.gif", "Invalid LZW code size 12!"},
        {"gif_no_image.gif", "No image in the GIF file!"},
    };
    testsupport::TempDir temp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read as GIF whatever the name says.
        const auto path = temp / "case.gif";
        testsupport::writeFile(path, testsupport::readFile(fixture(c.name)));
        iotest::WarningCapture warnings;
        EXPECT_FALSE(iotest::readImage(path));
        EXPECT_EQ(warnings.text(), "GIFReader: " + path.string() + " -- " + c.warning + "\n");
    }
}

} // namespace
