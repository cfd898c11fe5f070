// The file framework, BMP, PGM and PPM in-process: fixtures decoded against their pixel rules,
// written bytes checked field by field, round trips, the shared palette helpers, and refusals.
#include "pixvat/formats/PvColorMap.h"
#include "pixvat/formats/PvImageFile.h"
#include "pixvat/formats/PvImageReader.h"
#include "pixvat/formats/PvReadBudget.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"
#include "pixvat/ops/PvVectorUnits.h"
#include "platform/SafeSave.h"
#include "tests/pixvat/formats/io_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace pixvat;
using iotest::byteAt;
using iotest::fixture;
using iotest::fixtureRGB;

namespace {

// Reads four bytes at `at` as a little-endian unsigned number, which is the byte order of the BMP
// header fields checked below. For example, bytes 0x36 0x00 0x00 0x00 give 54. Each byte passes
// through uint8_t first, so a char with its top bit set is not sign-extended into the higher
// bytes. The caller must keep at + 3 inside the string.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) |
           std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

// The palette of the colour fixtures, entry i as red, green, blue.
std::vector<int> paletteColour(int i) {
    // Each channel wraps into 0..255. For example, i = 0 gives (0, 30, 255) and i = 6 gives (44,
    // 58, 135).
    return {(i * 50) % 256, (i * 90 + 30) % 256, (255 - i * 20 + 256) % 256};
}

// Reading the fixture with the format code fails with exactly this warning ("%s" is the path).
void expectRefused(const char* file, int format, const char* warning) {
    SCOPED_TRACE(file);
    iotest::WarningCapture warnings;
    PvImageReader reader;
    // A numeric format code forces the reader to one format instead of choosing by the name. As
    // the cases below show, code 1 gives BMPReader warnings and code 2 gives PGMReader ones.
    reader.SetFile(fixture(file).string(), format);
    EXPECT_FALSE(reader.ReadFile());
    std::string want = warning;
    // Only the first "%s" is replaced, with the full fixture path. Every warning in the tables
    // must therefore contain it, because replace is given whatever position find returns.
    want.replace(want.find("%s"), 2, fixture(file).string());
    // The whole captured text must match. Any extra warning before or after the refusal fails the
    // case, and each message ends with a newline.
    EXPECT_EQ(warnings.text(), want + "\n");
}

TEST(BMPRead, FixturesFollowTheirPixelRules) {
    // Each rule turns a pixel's index x + 2y into its expected channels. All fixtures are checked
    // as 5 x 3 pictures of one slice.
    enum Rule { Gray1, Gray1Inverted, Gray8, Palette5, Palette7, TrueColour, Rgb565, Rgb555 };
    const struct {
        const char* file;
        // The pixel code the reader must choose. The table uses 65 where every channel is gray and
        // 321 where it is colour.
        int code;
        Rule rule;
    } cases[] = {
        {"bmp1_black_white.bmp", 65, Gray1},
        {"bmp1_white_black.bmp", 65, Gray1Inverted},
        {"bmp4_clrused5.bmp", 321, Palette5},
        {"bmp8_gray.bmp", 65, Gray8},
        {"bmp8_colour.bmp", 321, Palette7},
        {"bmp8_v4_gap.bmp", 321, Palette7},
        {"bmp24.bmp", 321, TrueColour},
        {"bmp24_top_down.bmp", 321, TrueColour},
        {"bmp24_v5.bmp", 321, TrueColour},
        {"bmp32.bmp", 321, TrueColour},
        {"bmp32_v5_bitfields.bmp", 321, TrueColour},
        {"bmp16_565.bmp", 321, Rgb565},
        {"bmp16_555.bmp", 321, Rgb555},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        iotest::WarningCapture warnings;
        auto image = iotest::readImage(fixture(c.file));
        ASSERT_TRUE(image) << warnings.text();
        EXPECT_TRUE(warnings.messages().empty()) << warnings.text();
        EXPECT_EQ(int(image->pixelCode), c.code);
        ASSERT_EQ(image->width, 5u);
        ASSERT_EQ(image->height, 3u);
        EXPECT_EQ(image->depth, 1u);
        for (unsigned y = 0; y < 3; ++y) {
            for (unsigned x = 0; x < 5; ++x) {
                // The index runs from 0 to 8 over the picture. For example, (4, 2) gives 8: Gray1
                // then expects black (even), Palette5 expects entry 3, and Palette7 expects entry
                // 1.
                const int index = int(x + 2 * y);
                std::vector<int> want;
                switch (c.rule) {
                case Gray1:
                    // In Gray1, odd indices are white and even ones black; Gray1Inverted expects
                    // exactly the opposite values.
                    want = {index % 2 ? 255 : 0};
                    break;
                case Gray1Inverted:
                    want = {index % 2 ? 0 : 255};
                    break;
                case Gray8:
                    want = {index};
                    break;
                // The 4-bit fixture cycles through five palette entries, and the 8-bit colour
                // fixtures cycle through seven.
                case Palette5:
                    want = paletteColour(index % 5);
                    break;
                case Palette7:
                    want = paletteColour(index % 7);
                    break;
                case TrueColour:
                    want = fixtureRGB(x, y);
                    break;
                case Rgb565:
                case Rgb555: {
                    const auto rgb = fixtureRGB(x, y);
                    // A 16-bit pixel keeps only the top bits of each channel, and the expected
                    // byte scales that field back onto 0..255 with rounding. For example, red 200
                    // with 5 bits gives 200 >> 3 = 25, and 25 * 255 / 31 = 205.6 rounds to 206.
                    // Green keeps 6 bits in 565 and 5 bits in 555.
                    const int greenBits = c.rule == Rgb565 ? 6 : 5;
                    const int bits[3] = {5, greenBits, 5};
                    for (int k = 0; k < 3; ++k) {
                        const int top = (1 << bits[k]) - 1;
                        const int field = rgb[k] >> (8 - bits[k]);
                        want.push_back(int(std::lround(field * 255.0 / top)));
                    }
                    break;
                }
                }
                // ASSERT stops at the first wrong channel, so one bad fixture gives one message
                // instead of one per pixel.
                for (unsigned k = 0; k < want.size(); ++k)
                    ASSERT_EQ(byteAt(*image, x, y, k), want[k]) << x << "," << y << " c" << k;
            }
        }
    }
}

// Bitmaps with v4 and v5 headers written by another library; ImageMagick is the judge.
// 24- and 32-bit rows of every width from 1 to past several vector steps, stored bottom-up
// and top-down, read as the test's own rule says, with the vector loops and without them.
TEST(BMPRead, TrueColourRowsOfEveryWidth) {
    testsupport::TempDir temp;
    // The expected byte of channel c at (x, y), taken mod 256. The same rule both writes the file
    // and checks the read.
    const auto value = [](unsigned x, unsigned y, unsigned c) {
        return int((x * 7 + y * 13 + c * 101 + x * y) % 256);
    };
    // Appends v as `bytes` little-endian bytes.
    const auto le = [](std::string& out, std::uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k)
            out += char((v >> (8 * k)) & 0xFF);
    };
    for (const unsigned bits : {24u, 32u})
        for (const bool topDown : {false, true})
            for (unsigned w = 1; w <= 40; w += w < 24 ? 1 : 5) {
                // A width of 1 is tried with a single row. Every other width uses three rows, so
                // bottom-up and top-down storage differ.
                const unsigned h = w == 1 ? 1 : 3;
                SCOPED_TRACE(testing::Message() << bits << " bits, " << w << " x " << h
                                                << (topDown ? ", top-down" : ", bottom-up"));
                // Rows are padded to a multiple of four bytes. For example, width 5 at 24 bits is
                // 15 bytes, and (120 + 31) / 32 * 4 = 16.
                const unsigned stride = (w * bits + 31) / 32 * 4;
                std::string file = "BM";
                // The 14-byte file header and the 40-byte info header put the pixels at offset 54.
                // In order come the file size, both reserved fields as one zero, the pixel offset,
                // the header size, the width, the height, one plane and the bit count.
                le(file, 54 + stride * h, 4);
                le(file, 0, 4);
                le(file, 54, 4);
                le(file, 40, 4);
                le(file, w, 4);
                // A negative height marks top-down rows. Its 32-bit two's-complement value is
                // written, so 3 rows become 0xFFFFFFFD.
                le(file, topDown ? std::uint32_t(-int(h)) : h, 4);
                le(file, 1, 2);
                le(file, bits, 2);
                // Six zero fields (compression, image size, both resolutions and both colour
                // counts) fill the 24 bytes from offset 30 to the end of the 40-byte header.
                for (int k = 0; k < 6; ++k)
                    le(file, 0, 4);
                for (unsigned r = 0; r < h; ++r) {
                    // When the file is bottom-up, file row r holds picture row h - 1 - r, so the
                    // first stored row is the bottom of the picture.
                    const unsigned y = topDown ? r : h - 1 - r;
                    std::string row;
                    for (unsigned x = 0; x < w; ++x) {
                        for (const unsigned c : {2u, 1u, 0u}) // blue, green, red
                            row += char(value(x, y, c));
                        // The fourth byte of a 32-bit pixel is a constant, which the expected
                        // values never use as a channel.
                        if (bits == 32)
                            row += char(0x5A);
                    }
                    // Padding bytes are non-zero, so a reader that took them as pixels would read
                    // wrong bytes.
                    row.resize(stride, char(0xEE)); // padding
                    file += row;
                }
                const auto path = temp / "rows.bmp";
                testsupport::writeFile(path, file);
                // Each file is read twice, once with the widest vector units and once with none,
                // so the vector loops and the plain loops are checked against the same rule.
                for (const auto units : {detail::VectorUnits::Widest, detail::VectorUnits::None}) {
                    // The limit is global state. It is put back straight after the read and before
                    // any ASSERT could leave the test with the limit still changed.
                    const detail::VectorUnits saved = detail::VectorUnitLimit();
                    detail::VectorUnitLimit() = units;
                    const auto image = iotest::readImage(path);
                    detail::VectorUnitLimit() = saved;
                    ASSERT_TRUE(image);
                    ASSERT_EQ(image->width, w);
                    ASSERT_EQ(image->height, h);
                    for (unsigned y = 0; y < h; ++y)
                        for (unsigned x = 0; x < w; ++x)
                            for (unsigned c = 0; c < 3; ++c)
                                ASSERT_EQ(byteAt(*image, x, y, c), value(x, y, c))
                                    << x << "," << y << " c" << c;
                }
            }
}

TEST(BMPRead, RealV4AndV5Files) {
    const std::filesystem::path dir = "/usr/libexec/installed-tests/SDL2_image";
    // The test is skipped, not failed, unless both the installed samples and ImageMagick's convert
    // are present.
    if (!std::filesystem::exists(dir / "sample.bmp") || iotest::toolPath("convert").empty())
        GTEST_SKIP() << "needs libsdl2-image-tests and ImageMagick";
    for (const char* name :
         {"palette.bmp", "sample.bmp", "svg.bmp", "svg64.bmp", "svg-class.bmp"}) {
        SCOPED_TRACE(name);
        iotest::WarningCapture warnings;
        auto image = iotest::readImage(dir / name);
        ASSERT_TRUE(image) << warnings.text();
        // Copying into a fresh code-321 image gives the three bytes per pixel that the size check
        // expects. This lets gray results be compared with ImageMagick's RGB output as well.
        auto colour = PvCreateImage(321);
        image->CopyPixelsTo(*colour, 0, 0);
        const std::string expected = iotest::decodeWithImageMagick(dir / name);
        ASSERT_EQ(expected.size(), colour->voxelCount * 3);
        // The comparison is byte for byte over the whole picture, so a single channel off by one
        // fails it.
        EXPECT_EQ(0, std::memcmp(expected.data(), colour->data, expected.size()));
    }
}

TEST(BMPRead, RefusesBadAndUnsupportedFiles) {
    const struct {
        const char* file;
        const char* warning;
    } cases[] = {
        {"truncated_header.bmp", "BMPReader: %s -- Can not read the BMP Infoheader!"},
        {"truncated_pixels.bmp", "BMPReader: %s -- Error occurs when reading!"},
        {"size_past_end.bmp", "BMPReader: %s -- Error occurs when reading!"},
        {"zero_width.bmp", "BMPReader: %s -- Invalid BMP image size 0 x 3!"},
        {"rle8_compressed.bmp",
         "BMPReader: %s -- Unsupported BMP file (8 bits per pixel, compression 1)!"},
        {"gray16.pgm", "BMPReader: %s -- Not a valia BMP file!"},
    };
    // Code 1 forces the BMP reader, which is why even the PGM fixture gets a BMP warning.
    for (const auto& c : cases)
        expectRefused(c.file, 1, c.warning);
}

TEST(BMPWrite, HeaderFieldsAndRowsOfGrayAndColour) {
    testsupport::TempDir temp;
    for (const bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "gray");
        auto image = iotest::makeByteImage(colour, 3, 2);
        const auto path = temp / (colour ? "c.bmp" : "g.bmp");
        ASSERT_TRUE(iotest::writeImage(*image, path));
        const std::string bytes = testsupport::readFile(path);
        // The picture is 3 x 2. Colour rows of 9 bytes pad to 12, so the file is 54 + 2 * 12 = 78
        // bytes. Gray rows of 3 bytes pad to 4 after a 256-entry palette of 4 bytes each, so the
        // file is 54 + 1024 + 8 = 1086 bytes, with pixels from offset 1078.
        const std::uint32_t size = colour ? 78 : 1086, offBits = colour ? 54 : 1078;
        ASSERT_EQ(bytes.size(), size);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(le32(bytes, 2), size);
        EXPECT_EQ(le32(bytes, 10), offBits);
        // Offsets 14, 18 and 22 are the info header's size, width and height.
        EXPECT_EQ(le32(bytes, 14), 40u);
        EXPECT_EQ(le32(bytes, 18), 3u);
        EXPECT_EQ(le32(bytes, 22), 2u) << "positive height: rows bottom-up";
        // Offset 28 is the bit count, and offset 30 is the compression, which must be zero.
        EXPECT_EQ(bytes[28], colour ? 24 : 8);
        EXPECT_EQ(le32(bytes, 30), 0u);
        // Offset 38 is the horizontal resolution field of the info header.
        EXPECT_EQ(le32(bytes, 38), 3150u);
        // Offset 46 is the colours-used count: 256 for the gray file's full palette and 0 for the
        // colour file, which has none.
        EXPECT_EQ(le32(bytes, 46), colour ? 0u : 256u);
        if (!colour) {
            // Palette entry 128 starts at 54 + 4 * 128. As part of a gray ramp it holds 128 in its
            // first three bytes and zero in its fourth, so it reads as 0x00808080.
            EXPECT_EQ(le32(bytes, 54 + 4 * 128), 0x00808080u);
        }
        const std::size_t stride = colour ? 12 : 4;
        for (unsigned y = 0; y < 2; ++y) {
            // Rows are stored bottom-up, so picture row y is file row 1 - y.
            const std::size_t row = offBits + (1 - y) * stride;
            for (unsigned x = 0; x < 3; ++x) {
                if (colour) {
                    // Colour pixels are stored with channel 2 first and channel 0 third.
                    EXPECT_EQ(std::uint8_t(bytes[row + 3 * x]), byteAt(*image, x, y, 2));
                    EXPECT_EQ(std::uint8_t(bytes[row + 3 * x + 2]), byteAt(*image, x, y, 0));
                } else {
                    EXPECT_EQ(std::uint8_t(bytes[row + x]), byteAt(*image, x, y));
                }
            }
            // Each byte after a row's pixels, from byte 9 in colour or byte 3 in gray up to the
            // stride, must be zero.
            for (std::size_t pad = (colour ? 9 : 3); pad < stride; ++pad)
                EXPECT_EQ(bytes[row + pad], 0) << "padding";
        }
        // Reading the file back must give the same pixel code and the same bytes as the image
        // written.
        auto back = iotest::readImage(path);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixelCode, image->pixelCode);
        EXPECT_EQ(0,
                  std::memcmp(back->data, image->data, image->voxelCount * image->bytesPerVoxel));
    }
}

TEST(BMPWrite, SecondSliceIsLeftOutAndTheROIStaysOnTheFirst) {
    testsupport::TempDir temp;
    // A two-slice volume goes into a format that holds one picture.
    auto image = iotest::makeByteImage(false, 4, 3, 2);
    ASSERT_TRUE(iotest::writeImage(*image, temp / "s.bmp"));
    // After the write the ROI is one slice deep and starts at slice 0.
    EXPECT_EQ(image->roiDepth, 1u);
    EXPECT_EQ(image->roiZ1, 0u);
    auto back = iotest::readImage(temp / "s.bmp");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->depth, 1u);
    // Only the first slice's bytes are compared, because the file read back has depth 1.
    EXPECT_EQ(0, std::memcmp(back->data, image->data, image->sliceBytes));
}

TEST(BMPWrite, WiderPixelTypesAreStretchedOntoEightBits) {
    testsupport::TempDir temp;
    auto wide = PvCreateImage(66);
    wide->Allocate(3, 1, 1);
    // A span of 2040 gives the exact scale 1/8 from the value range onto 0..255.
    const std::uint16_t values[3] = {1000, 2020, 3040};
    std::memcpy(wide->data, values, sizeof values);
    ASSERT_TRUE(iotest::writeImage(*wide, temp / "w.bmp"));
    auto back = iotest::readImage(temp / "w.bmp");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelCode, 65u);
    // The 16-bit image comes back as 8-bit gray, with its smallest value 1000 mapped to 0 and its
    // largest value 3040 mapped to 255.
    EXPECT_EQ(byteAt(*back, 0, 0), 0);
    EXPECT_EQ(byteAt(*back, 1, 0), 127); // 1020 / 8, truncated
    EXPECT_EQ(byteAt(*back, 2, 0), 255);
}

TEST(PGMRead, FixturesAndTheirPixelTypes) {
    iotest::WarningCapture warnings;
    auto gray = iotest::readImage(fixture("gray8_comments.pgm"));
    ASSERT_TRUE(gray) << warnings.text();
    EXPECT_EQ(gray->pixelCode, 65u);
    // The 8-bit rule is 37x + 91y mod 256; for example, (2, 1) gives 165.
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 3; ++x)
            EXPECT_EQ(byteAt(*gray, x, y), int(37 * x + 91 * y) % 256);

    auto gray16 = iotest::readImage(fixture("gray16.pgm"));
    ASSERT_TRUE(gray16);
    EXPECT_EQ(gray16->pixelCode, 66u);
    EXPECT_EQ(gray16->width, 4u);
    // The 16-bit rule is 1000x + 7y + 300, so (3, 1) gives 3307, a value no 8-bit sample could
    // hold.
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 4; ++x)
            EXPECT_EQ(iotest::wordAt(*gray16, x, y), int(1000 * x + 7 * y + 300));

    auto colour = iotest::readImage(fixture("colour8.ppm"));
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->pixelCode, 321u);
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 5; ++x)
            for (unsigned k = 0; k < 3; ++k)
                EXPECT_EQ(byteAt(*colour, x, y, k), fixtureRGB(x, y)[k]);

    auto colour16 = iotest::readImage(fixture("colour16.ppm"));
    ASSERT_TRUE(colour16);
    EXPECT_EQ(colour16->pixelCode, 322u);
    // The 16-bit colour fixture holds four times the 8-bit fixture rule in each channel, and comes
    // back as code 322.
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 2; ++x)
            for (unsigned k = 0; k < 3; ++k)
                EXPECT_EQ(iotest::wordAt(*colour16, x, y, k), 4 * fixtureRGB(x, y)[k]);
    // All four reads share one capture, so a warning from any of them fails the test here.
    EXPECT_TRUE(warnings.messages().empty()) << warnings.text();
}

TEST(PGMRead, RefusesBadFiles) {
    const struct {
        const char* file;
        const char* warning;
    } cases[] = {
        {"ascii_p2.pgm", "PGMReader: %s -- ASCII Encoded PGM is not supported!"},
        {"bitmap_p4.pgm", "PGMReader: %s -- Not a valid PGM File! (Magic number P4)"},
        {"zero_width.pgm", "PGMReader: %s -- Not a valid PGM File! (image size 0 x 2)"},
        {"truncated_samples.pgm", "PGMReader: %s -- Error occurs when reading"},
        {"header_only.ppm", "PGMReader: %s -- Error occurs when reading"},
        {"size_past_64_bits.ppm", "PGMReader: %s -- Error occurs when reading"},
        {"maxval_zero.pgm", "PGMReader: %s -- Not a valid PGM File! (maximum value 0)"},
        {"bmp24.bmp", "PGMReader: %s -- Not a valid PGM File! (image size 0 x 0)"},
    };
    // Code 2 forces the PGM reader. The BMP fixture shows that a header which is not PGM is
    // refused as a size of 0 x 0.
    for (const auto& c : cases)
        expectRefused(c.file, 2, c.warning);
}

// Whether the process maps the file (a buffer over its own pages).
bool Mapped(const std::filesystem::path& file) {
    // /proc/self/maps names every file mapped into the process, so finding the path there means
    // some mapping of the file is live.
    return testsupport::readFile("/proc/self/maps").find(file.string()) != std::string::npos;
}

// A run that only reads its picture takes 8-bit PGM and PPM samples from the file's own
// pages: the same image as read into memory; 16-bit samples, which are swapped, are read.
TEST(PGMRead, SamplesOnlyReadAreTheFilesOwnPages) {
    testsupport::TempDir temp;
    auto gray16 = PvCreateImage(66);
    gray16->Allocate(1024, 1100, 1);
    // Fills every 16-bit sample with i * 40503 cut to 16 bits.
    for (unsigned i = 0; i < 1024 * 1100; ++i)
        reinterpret_cast<std::uint16_t*>(gray16->data)[i] = std::uint16_t(i * 40503u);
    const struct {
        const char* name;
        std::unique_ptr<PvImageBase> image;
        bool mapped;
    } cases[] = {
        {"gray.pgm", iotest::makeByteImage(false, 1500, 1500), true},
        {"colour.ppm", iotest::makeByteImage(true, 1001, 999), true},
        {"gray16.pgm", std::move(gray16), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(iotest::writeImage(*c.image, temp / c.name));
        PvImageReader reader;
        // onlyRead marks a run that only reads the picture; this is the case in which 8-bit
        // samples may stay in the file's pages.
        reader.onlyRead = true;
        reader.SetFile((temp / c.name).string(), 0);
        auto read = reader.ReadFile();
        ASSERT_TRUE(read);
        // The mapped read must equal an ordinary read of the same file.
        EXPECT_TRUE(iotest::sameImage(*read, *iotest::readImage(temp / c.name)));
        EXPECT_EQ(Mapped(temp / c.name), c.mapped);
        // Releasing the image must also remove its mapping.
        read.reset();
        EXPECT_FALSE(Mapped(temp / c.name));
    }
}

// A picture whose file another program cuts short while the run uses it is not written: the
// old output stays, and nothing else is left beside it. A cut that takes whole pages faults when
// they are read; one that ends inside the last page reads as zeros and is found by the size.
TEST(PGMReadDeathTest, APictureCutShortUnderTheRunIsNotWritten) {
    testsupport::TempDir temp;
    const auto picture = iotest::makeByteImage(true, 1000, 1000);
    ASSERT_TRUE(iotest::writeImage(*picture, temp / "in.ppm"));
    const std::uintmax_t size = std::filesystem::file_size(temp / "in.ppm");
    // The file size minus one must not fall on a page boundary. Cutting to size - 1 then ends
    // inside the last page, which reads as zeros and must be caught by the size check. The cut to
    // 100 bytes removes whole pages, and reading them faults.
    ASSERT_NE((size - 1) % std::uintmax_t(::sysconf(_SC_PAGESIZE)), 0u);
    for (const std::uintmax_t cutTo : {std::uintmax_t(100), size - 1}) {
        SCOPED_TRACE(cutTo);
        // The picture is written again on each pass because the previous pass cut it.
        ASSERT_TRUE(iotest::writeImage(*picture, temp / "in.ppm"));
        // This existing output is what the refused write must leave untouched.
        testsupport::writeFile(temp / "out.png", "old contents");
        // EXPECT_EXIT runs the block in a child process, so a fault from the cut pages ends only
        // the child. Exit codes 2 to 5 tell which step went wrong, and 0 means every step held.
        EXPECT_EXIT(
            {
                iotest::WarningCapture warnings;
                PvImageReader reader;
                reader.onlyRead = true;
                reader.SetFile((temp / "in.ppm").string(), 0);
                auto image = reader.ReadFile();
                if (!image || !Mapped(temp / "in.ppm"))
                    std::exit(2);
                std::filesystem::resize_file(temp / "in.ppm", cutTo);
                image->Scale(500, 500, -1);
                if (iotest::writeImage(*image, temp / "out.png"))
                    std::exit(3);
                if (warnings.text() != "PvImageReader::WriteFile: " + (temp / "out.png").string() +
                                           " -- Not written: the input file was cut short while "
                                           "it was in use!\n")
                    std::exit(4);
                if (testsupport::readFile(temp / "out.png") != "old contents" ||
                    std::distance(std::filesystem::directory_iterator(temp.path()), {}) != 2)
                    std::exit(5);
                std::exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(PGMWrite, HeaderAndSamples) {
    testsupport::TempDir temp;
    auto image = iotest::makeByteImage(false, 640, 480);
    ASSERT_TRUE(iotest::writeImage(*image, temp / "big.pgm"));
    const std::string bytes = testsupport::readFile(temp / "big.pgm");
    const std::string header =
        "P5\n# Created by PIXVAT 3.3 of the Pitchwright toolset.\n640 480\n255\n";
    // 640 x 480 = 307200 one-byte samples follow the header directly, with no row padding.
    ASSERT_EQ(bytes.size(), header.size() + 307200);
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    EXPECT_EQ(0, std::memcmp(bytes.data() + header.size(), image->data, 307200));
}

// An image spent on its write gives each huge page of itself back once the file has taken it
// (PGM/PPM in pieces, TIFF by strips, PNG once its rows are filtered): the file is the same to
// the byte, for the whole image or a ROI of rows, and what was written holds no memory.
TEST(SpentWrite, EveryWriterThatGivesTheImageBackWritesTheSameFile) {
    testsupport::TempDir temp;
    struct Case {
        const char* name;
        bool colour;
        unsigned width, height;
        bool roi; // a ROI narrower than the image: written row by row
    };
    // Every picture is larger than 2 MiB, so the first 2 MiB of its buffer lies well before its
    // end.
    const Case cases[] = {
        {"gray.pgm", false, 3001, 2003, false},  {"colour.ppm", true, 1999, 1501, false},
        {"roi.ppm", true, 2500, 1200, true},     {"gray.tif", false, 2999, 1601, false},
        {"colour.tif", true, 2999, 1601, false}, {"gray.png", false, 2999, 1601, false},
        {"colour.png", true, 2999, 1601, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto kept = iotest::makeByteImage(c.colour, c.width, c.height);
        auto spent = iotest::makeByteImage(c.colour, c.width, c.height);
        // Both images come from the same call and must start equal, so the file comparison below
        // tests only the writer.
        ASSERT_EQ(0, std::memcmp(kept->data, spent->data, kept->sliceBytes));
        if (c.roi) {
            kept->SetROI(7, c.width - 9, 3, c.height - 2, 0, 0);
            spent->SetROI(7, c.width - 9, 3, c.height - 2, 0, 0);
        }
        // Only the spent image may give its pages back; the kept image is the reference, written
        // the normal way.
        spent->spentOnWrite = true;
        ASSERT_TRUE(iotest::writeImage(*kept, temp / (std::string("kept.") + c.name)));
        ASSERT_TRUE(iotest::writeImage(*spent, temp / c.name));
        EXPECT_EQ(testsupport::readFile(temp / c.name),
                  testsupport::readFile(temp / (std::string("kept.") + c.name)));
        // The first huge page of the buffer is written well before the end: it is gone.
        std::vector<unsigned char> resident(512);
        // mincore fills one byte per page of the first 2 MiB, and a byte equal to 1 counts as
        // resident. The call succeeds only for a page-aligned buffer, which this ASSERT checks.
        ASSERT_EQ(::mincore(spent->data, std::size_t(2) << 20, resident.data()), 0);
        EXPECT_EQ(std::count(resident.begin(), resident.end(), 1), 0);
    }
}

TEST(PGMWrite, ConvertsBetweenGrayAndColour) {
    testsupport::TempDir temp;
    auto gray = iotest::makeByteImage(false, 3, 2);
    // A gray image written as .ppm comes back as colour, with the gray value in all three
    // channels.
    ASSERT_TRUE(iotest::writeImage(*gray, temp / "g.ppm"));
    auto asColour = iotest::readImage(temp / "g.ppm");
    ASSERT_TRUE(asColour);
    EXPECT_EQ(asColour->pixelCode, 321u);
    for (unsigned x = 0; x < 3; ++x)
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_EQ(byteAt(*asColour, x, 1, k), byteAt(*gray, x, 1));

    // The image is a two-slice colour volume. The PPM file keeps only the first slice, and the ROI
    // is left one slice deep.
    auto colour = iotest::makeByteImage(true, 3, 2, 2);
    ASSERT_TRUE(iotest::writeImage(*colour, temp / "c.ppm"));
    EXPECT_EQ(colour->roiDepth, 1u);
    auto back = iotest::readImage(temp / "c.ppm");
    ASSERT_TRUE(back);
    EXPECT_EQ(0, std::memcmp(back->data, colour->data, colour->sliceBytes));
    // Colour written as .pgm comes back as 8-bit gray. Only the code is checked, not how the
    // channels were combined.
    ASSERT_TRUE(iotest::writeImage(*colour, temp / "c.pgm"));
    auto asGray = iotest::readImage(temp / "c.pgm");
    ASSERT_TRUE(asGray);
    EXPECT_EQ(asGray->pixelCode, 65u);
}

TEST(Framework, RefusalsWithTheirWarnings) {
    testsupport::TempDir temp;
    auto image = iotest::makeByteImage(false, 2, 2);
    // One capture spans all five refusals, and their warnings are compared in order at the end.
    iotest::WarningCapture warnings;

    PvImageReader reader;
    // With nullptr as the format, the extension picks it, as the AVI, RAW and ZZZ warnings show.
    reader.SetFile("movie.avi", nullptr);
    EXPECT_FALSE(reader.ReadFile());
    reader.SetFile("volume.raw", nullptr);
    EXPECT_FALSE(reader.ReadFile());
    reader.SetFile((temp / "missing.bmp").string(), nullptr);
    EXPECT_FALSE(reader.ReadFile());
    // An unknown extension gives two warnings: one naming the upper-cased extension and one
    // without it.
    reader.SetFile("x.zzz", nullptr);
    EXPECT_FALSE(reader.WriteFile(*image, false));
    // A target in a missing folder is refused with the system's reason, strerror(ENOENT).
    reader.SetFile((temp / "no_dir" / "x.bmp").string(), nullptr);
    EXPECT_FALSE(reader.WriteFile(*image, false));

    const std::string t = temp.path().string();
    EXPECT_EQ(warnings.text(),
              "PvImageReader::ReadFile: AVI format can only be written!\n"
              "PvImageReader::ReadFile: Please specify the dimension of RAW image first!\n"
              "PvImageReader::ReadFile: Can not open file " +
                  t +
                  "/missing.bmp!\n"
                  "ImageReader: x.zzz -- Unknown Image Format ZZZ!\n"
                  "ImageReader: x.zzz -- Unknown Image Format!\n"
                  "PvImageReader::ReadFile: Can not open file " +
                  t + "/no_dir/x.bmp! (can not make a file in " + t +
                  "/no_dir: " + std::strerror(ENOENT) + ")\n");
}

// A failed write leaves an existing target as it was and no temporary file behind.
TEST(Framework, FailedWritesLeaveTheTargetAlone) {
    testsupport::TempDir temp;
    testsupport::writeFile(temp / "keep.bmp", "old contents");
    // This image is created but never allocated, so it has no buffer, and the BMP writer refuses
    // it.
    auto empty = PvCreateImage(65);
    iotest::WarningCapture warnings;
    EXPECT_FALSE(iotest::writeImage(*empty, temp / "keep.bmp"));
    EXPECT_EQ(warnings.text(),
              "BMPWriter: " + (temp / "keep.bmp").string() + " -- Image buffer not available!\n");
    EXPECT_EQ(testsupport::readFile(temp / "keep.bmp"), "old contents");
    // keep.bmp is the only entry left, so the failed write left nothing beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);

    // A file we may not write is refused, not replaced.
    if (::geteuid() != 0) {
        // Root ignores file permissions, so this part runs only for other users. The file is made
        // readable only by its owner.
        std::filesystem::permissions(temp / "keep.bmp", std::filesystem::perms::owner_read);
        auto image = iotest::makeByteImage(false, 2, 2);
        EXPECT_FALSE(iotest::writeImage(*image, temp / "keep.bmp"));
        EXPECT_EQ(testsupport::readFile(temp / "keep.bmp"), "old contents");
    }

    // Through a link, the file it names gets the image and the link stays.
    {
        std::filesystem::create_directories(temp / "real");
        testsupport::writeFile(temp / "real/target.pgm", "old");
        // The link target is relative, so it resolves against the folder that holds the link.
        std::filesystem::create_symlink("real/target.pgm", temp / "link.pgm");
        auto image = iotest::makeByteImage(false, 2, 2);
        PvImageReader reader;
        reader.SetFile((temp / "link.pgm").string(), 2);
        EXPECT_TRUE(reader.WriteFile(*image, false));
        EXPECT_TRUE(std::filesystem::is_symlink(temp / "link.pgm"));
        EXPECT_TRUE(testsupport::readFile(temp / "real/target.pgm").starts_with("P5"));
        // real/ still holds only the target, so no temporary file was left next to it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp / "real"), {}), 1);
    }

    // A device is written in place, and a full one fails the write.
    if (std::filesystem::exists("/dev/full")) {
        auto image = iotest::makeByteImage(true, 300, 300);
        PvImageReader reader;
        // Code 1 writes BMP. Writes to /dev/full fail for lack of space, and the writer must
        // report that failure.
        reader.SetFile("/dev/full", 1);
        EXPECT_FALSE(reader.WriteFile(*image, false));
        // Only a substring is checked, because earlier parts of the test put other warnings into
        // the same capture.
        EXPECT_NE(warnings.text().find("/dev/full -- Error occurs when writing!"),
                  std::string::npos);
    }
}

// Files written as one set go in place together: a file that can not be put in place (a
// folder appeared at its target meanwhile) brings back the old files the set had replaced,
// removes the new ones, and leaves no temporary file behind; so on file systems that can swap
// names, on those that cannot, and on those that cannot link files either.
TEST(Framework, WriteSetPutsAllFilesInPlaceOrNone) {
    const struct {
        const char* name;
        platform::Placement first;
    } ways[] = {{"names swapped", platform::Placement::Exchange},
                {"no swap", platform::Placement::LinkAside},
                {"no swap, no links", platform::Placement::RenameAside}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // This sets which placement is tried first, so each pass puts the set's files in place by
        // a different way.
        platform::setFirstPlacement(way.first);
        testsupport::TempDir temp;
        auto image = iotest::makeByteImage(false, 3, 2);
        // Adds one file to the set under its name in temp, with the format taken from its
        // extension.
        const auto add = [&](PvWriteSet& set, const char* name) {
            PvImageReader writer;
            writer.SetFile((temp / name).string(), nullptr);
            return set.Add(writer, *image, false);
        };
        const auto names = [&] {
            std::set<std::string> found;
            for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
                found.insert(entry.path().filename().string());
            return found;
        };
        testsupport::writeFile(temp / "old.pgm", "old contents");
        testsupport::writeFile(temp / "old2.pgm", "old contents 2");
        {
            PvWriteSet set;
            ASSERT_TRUE(add(set, "old.pgm"));
            ASSERT_TRUE(add(set, "new.pgm"));
            ASSERT_TRUE(add(set, "old2.pgm"));
            ASSERT_TRUE(add(set, "late.pgm"));
            // Nothing is in place before the set is committed.
            EXPECT_EQ(testsupport::readFile(temp / "old.pgm"), "old contents");
            EXPECT_FALSE(std::filesystem::exists(temp / "new.pgm"));
            // Making late.pgm a folder after it was added makes its placement fail at Commit.
            testsupport::writeFile(temp / "late.pgm" / "inside", "x");
            iotest::WarningCapture warnings;
            EXPECT_FALSE(set.Commit());
            EXPECT_NE(warnings.text().find("late.pgm -- Can not replace the file"),
                      std::string::npos)
                << warnings.text();
        }
        EXPECT_EQ(testsupport::readFile(temp / "old.pgm"), "old contents");
        EXPECT_EQ(testsupport::readFile(temp / "old2.pgm"), "old contents 2");
        // The new file is removed again, the replaced files come back with their old contents, and
        // late.pgm stays as the folder the test made.
        EXPECT_EQ(names(), (std::set<std::string>{"old.pgm", "old2.pgm", "late.pgm"}));

        // With the obstacle gone, a set of one existing file and one new file commits.
        std::filesystem::remove_all(temp / "late.pgm");
        {
            PvWriteSet set;
            ASSERT_TRUE(add(set, "old.pgm"));
            ASSERT_TRUE(add(set, "new.pgm"));
            EXPECT_TRUE(set.Commit());
        }
        EXPECT_EQ(names(), (std::set<std::string>{"old.pgm", "old2.pgm", "new.pgm"}));
        for (const char* name : {"old.pgm", "new.pgm"}) {
            const auto back = iotest::readImage(temp / name);
            ASSERT_TRUE(back) << name;
            EXPECT_TRUE(iotest::sameImage(*back, *image)) << name;
        }

        // A set dropped without Commit leaves nothing.
        {
            PvWriteSet set;
            ASSERT_TRUE(add(set, "dropped.pgm"));
        }
        EXPECT_EQ(names(), (std::set<std::string>{"old.pgm", "old2.pgm", "new.pgm"}));
    }
    // The first placement is global, so it is set back to Exchange for the tests that follow.
    platform::setFirstPlacement(platform::Placement::Exchange);
}

TEST(ColorMap, EntriesGrayFlagAndLookup) {
    PvColorMap map;
    // Entries come as four bytes each. The two entries (1,1,1) and (9,9,9) have equal first three
    // bytes, so the map is gray.
    const std::uint8_t quads[] = {1, 1, 1, 0, 9, 9, 9, 0};
    ASSERT_TRUE(map.SetEntries(2, quads));
    EXPECT_TRUE(map.isGray);
    const std::uint8_t mixed[] = {1, 1, 1, 0, 9, 8, 9, 0};
    // One entry whose middle byte differs clears the gray flag.
    map.SetEntries(2, mixed);
    EXPECT_FALSE(map.isGray);
    EXPECT_EQ(map.Lookup(1), 9u + 256u * 8u + 65536u * 9u);
    // A count of zero is refused.
    EXPECT_FALSE(map.SetEntries(0, quads));
    const std::uint8_t r[] = {10, 20}, g[] = {30, 40}, b[] = {50, 60};
    map.SetRGB(2, r, g, b);
    // Lookup packs red into the low byte, then green, then blue: (20, 40, 60) gives 20 + 40 * 256
    // + 60 * 65536.
    EXPECT_EQ(map.Lookup(1), 20u + 256u * 40u + 65536u * 60u);
    const std::uint8_t triples[] = {1, 2, 3};
    // Triples are read as red, green, blue and stored with the third byte first, so (1, 2, 3)
    // becomes the entry {3, 2, 1, 0}.
    map.SetTriples(1, triples);
    EXPECT_EQ(map.entries[0], (PvColorMap::Entry{3, 2, 1, 0}));
    map.SetGrayRamp();
    EXPECT_EQ(map.count, 256u);
    EXPECT_TRUE(map.isGray);
    EXPECT_EQ(map.Lookup(128), 0x808080u);
    // An index past the count gives 0.
    EXPECT_EQ(map.Lookup(300), 0u);
}

TEST(ColorMap, UnpackRows) {
    PvColorMap gray;
    gray.SetGrayRamp();
    const std::uint8_t rows8[] = {10, 20, 30, 99, 40, 50, 60, 99};
    // Three pixels per row with a stride of 4, so the 99s are skipped. Rows keep their stored
    // order: the second row starts at byte 4 and becomes y 1.
    auto image = UnpackDIBRows(rows8, 3, 2, 4, gray, 8);
    ASSERT_EQ(image->pixelCode, 65u);
    EXPECT_EQ(byteAt(*image, 2, 0), 30);
    EXPECT_EQ(byteAt(*image, 0, 1), 40);

    const std::uint8_t rows1[] = {0xA0};
    // 0xA0 is 1010 0000, read from the high bit. A set bit comes out as 255 and a clear bit as 0,
    // even with the 256-entry ramp as the map.
    image = UnpackDIBRows(rows1, 3, 1, 1, gray, 1);
    EXPECT_EQ(byteAt(*image, 0, 0), 255);
    EXPECT_EQ(byteAt(*image, 1, 0), 0);
    EXPECT_EQ(byteAt(*image, 2, 0), 255);

    PvColorMap colours;
    const std::uint8_t quads[] = {0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6, 0};
    colours.SetEntries(3, quads);
    const std::uint8_t rows4[] = {0x12};
    // 0x12 gives index 1 for pixel 0 and index 2 for pixel 1.
    image = UnpackDIBRows(rows4, 2, 1, 1, colours, 4);
    ASSERT_EQ(image->pixelCode, 321u);
    EXPECT_EQ(byteAt(*image, 0, 0, 0), 3); // high nibble first; red from the entry's third byte
    // Entry 2 is the bytes 4, 5, 6, so its first byte, 4, lands in channel 2.
    EXPECT_EQ(byteAt(*image, 1, 0, 2), 4);

    PvColorMap none;
    const std::uint8_t rows24[] = {1, 2, 3, 4, 5, 6};
    // 24-bit rows need no map. Pixel 1's bytes 4, 5, 6 land in channels 0, 1, 2 in their stored
    // order.
    image = UnpackDIBRows(rows24, 2, 1, 6, none, 24);
    EXPECT_EQ(byteAt(*image, 1, 0, 0), 4);
    EXPECT_EQ(byteAt(*image, 1, 0, 2), 6);
}

TEST(Quantizer, TwoColoursAndTheBinColours) {
    auto image = PvCreateImage(321);
    image->Allocate(3, 1, 1);
    const std::uint8_t pixels[] = {200, 100, 50, 255, 255, 255, 200, 100, 50};
    std::memcpy(image->data, pixels, sizeof pixels);
    std::uint8_t indices[3] = {9, 9, 9};
    PvColorMap map;
    ASSERT_TRUE(QuantizeRGB(*image, indices, map));
    // Even two colours give a map of 256 entries.
    ASSERT_EQ(map.count, 256u);
    // The commoner colour first: (200, 100, 50) in bin 3169 becomes (207, 103, 63).
    EXPECT_EQ(map.Lookup(0), 207u + 256u * 103u + 65536u * 63u);
    EXPECT_EQ(map.Lookup(1), 0xFFFFFFu);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 1);
    EXPECT_EQ(indices[2], 0);
    // Entry 2 stands for bin 2: blue (2 << 5) with its low bits set.
    EXPECT_EQ(map.Lookup(2), 65536u * (64u | 0x1F));
    // A null index buffer is refused.
    EXPECT_FALSE(QuantizeRGB(*image, nullptr, map));

    const std::uint8_t red[] = {255, 0, 0, 255, 0, 0, 255, 0, 0};
    std::memcpy(image->data, red, sizeof red);
    ASSERT_TRUE(QuantizeRGB(*image, indices, map));
    // With one colour only, entry 0 comes back as exactly red 255, with green and blue 0.
    EXPECT_EQ(map.Lookup(0), 255u);
}

// 256 colours twice each fill the palette; one more colour, once, joins the nearest entry,
// which moves towards it by the weights 2 : 1.
TEST(Quantizer, ColoursBeyond256MergeIntoTheNearestEntry) {
    auto image = PvCreateImage(321);
    image->Allocate(513, 1, 1);
    // 512 pixels hold 256 colours, each of them twice. Colour c has red (c & 15) << 4 and green (c
    // >> 4) << 4; for example, c = 17 gives red 16 and green 16.
    for (unsigned i = 0; i < 512; ++i) {
        const unsigned colour = i / 2;
        image->data[3 * i] = static_cast<std::uint8_t>((colour & 15) << 4);
        image->data[3 * i + 1] = static_cast<std::uint8_t>((colour >> 4) << 4);
        image->data[3 * i + 2] = 0;
    }
    const std::uint8_t blue[] = {0, 0, 255};
    // The 513th pixel, pure blue, appears only once.
    std::memcpy(image->data + 3 * 512, blue, 3);
    std::vector<std::uint8_t> indices(513);
    PvColorMap map;
    ASSERT_TRUE(QuantizeRGB(*image, indices.data(), map));
    // Entry 0 stood for black (bin 0); blue bin 7 (blue 224) merges: (0 x 2 + 224) / 3 = 74,
    // then the low bits: 74 | 31 = 95.
    EXPECT_EQ(map.Lookup(0), 65536u * 95u);
    // The blue pixel shares entry 0 with black's pixels.
    EXPECT_EQ(indices[512], 0);
    EXPECT_EQ(indices[0], 0);
    // Entry 1 is the next bin in order, bin 16: green 16, low bits set.
    EXPECT_EQ(map.Lookup(1), 256u * 23u);
    // Colour 16 (red 0, green 16) first appears at pixel 32.
    EXPECT_EQ(indices[2 * 16], 1);
}

TEST(ByteOrder, SwapHelpers) {
    std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two 16-bit swaps turn 1 2 3 4 into 2 1 4 3.
    SwapByteOrder16(data, 2);
    EXPECT_EQ(data[0], 2);
    EXPECT_EQ(data[3], 3);
    // The word 2 1 4 3 reversed as 32 bits gives 3 4 1 2.
    SwapByteOrder32(data, 1);
    EXPECT_EQ(data[0], 3);
    // All eight bytes 3 4 1 2 5 6 7 8 are reversed, so 8 comes first.
    SwapByteOrder64(data, 1);
    EXPECT_EQ(data[0], 8);
    // A count of zero and a negative count leave the first byte as it was.
    SwapByteOrder32(data, 0);
    SwapByteOrder16(data, -1);
    EXPECT_EQ(data[0], 8);
}

} // namespace

TEST(ReadBudget, GrowsWithTheFileAboveItsFloorAndRefusesWhatDoesNotFit) {
    constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
    const struct {
        const char* name;
        std::uint64_t fileSize, want;
    } allowances[] = {
        {"empty file", 0, 256 * MiB},
        {"a kilobyte", 1024, 256 * MiB},
        {"just past the floor", 64 * 1024 + 1, 256 * MiB + 4096},
        {"a gigabyte", 1024 * MiB, 4096 * 1024 * MiB},
        {"past 64 bits", UINT64_MAX / 1000, UINT64_MAX},
    };
    for (const auto& c : allowances) {
        SCOPED_TRACE(c.name);
        // The allowance is 4096 times the file size, with 256 MiB as its floor. A 64 KiB + 1 file
        // gets 256 MiB + 4096, a 1 GiB file gets 4 TiB, and a product past 64 bits saturates at
        // UINT64_MAX.
        EXPECT_EQ(ReadAllowance(c.fileSize), c.want);
    }

    // A 1000-byte file falls under the floor, so the budget is 256 MiB.
    PvReadBudget budget(1000);
    EXPECT_TRUE(budget.Take(200 * MiB));
    // 200 + 57 = 257 MiB, which is one MiB past the budget.
    EXPECT_FALSE(budget.Take(57 * MiB)) << "past what is left";
    EXPECT_EQ(budget.Taken(), 200 * MiB) << "a refused take takes nothing";
    // The two arguments are multiplied: 2^33 * 2^33 = 2^66, which wraps to 0 in 64 bits and must
    // still be refused.
    EXPECT_FALSE(budget.Take(std::uint64_t{1} << 33, std::uint64_t{1} << 33)) << "wrapping product";
    // 7 * 8 MiB = 56 MiB fills the budget to exactly 256 MiB.
    EXPECT_TRUE(budget.Take(7, 8 * MiB));
    EXPECT_EQ(budget.Left(), 0u);
    // Taking zero succeeds even when nothing is left.
    EXPECT_TRUE(budget.Take(0));
}
