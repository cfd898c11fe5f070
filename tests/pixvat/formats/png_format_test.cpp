// PNG reader and writer: every bit depth and colour type, interlaced or not, against the
// fixtures' rules and against ImageMagick's decoding; written files judged by pngcheck and
// pngtopnm.
#include "pixvat/formats/PvImageReader.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"
#include "tests/pixvat/formats/format_fixture_rules.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace pixvat;
using formats::fixture;

namespace {

using Colour = std::array<int, 3>;

Colour G(int v) {
    return {v, v, v};
}

Colour ComposeOverBackground(const Colour& c, int a) {
    return {formats::compose(c[0], a, formats::kBackground[0]),
            formats::compose(c[1], a, formats::kBackground[1]),
            formats::compose(c[2], a, formats::kBackground[2])};
}

// Expected 8-bit colour of pixel (x, y); gray files give three equal components.
using Rule = Colour (*)(int x, int y);

struct PngCase {
    const char* name;
    bool gray;
    Rule rule;
};

// 1-, 2- and 4-bit samples are scaled onto 0..255, 16-bit samples keep their high byte, and
// transparency is composed over black (gray files) or the background colour.
const PngCase kPngCases[] = {
    {"png_gray1", true, [](int x, int y) { return G(formats::gray(x, y, 1) * 255); }},
    {"png_gray2", true, [](int x, int y) { return G(formats::gray(x, y, 2) * 85); }},
    {"png_gray4", true, [](int x, int y) { return G(formats::gray(x, y, 4) * 17); }},
    {"png_gray8", true, [](int x, int y) { return G(formats::gray(x, y, 8)); }},
    {"png_gray16", true, [](int x, int y) { return G(formats::gray(x, y, 16) >> 8); }},
    {"png_rgb8", false, [](int x, int y) { return formats::colour(x, y); }},
    {"png_rgb16", false,
     [](int x, int y) {
         const auto c = formats::colour16(x, y);
         return Colour{c[0] >> 8, c[1] >> 8, c[2] >> 8};
     }},
    {"png_palette1", false, [](int x, int y) { return formats::paletteEntry((x + 2 * y) % 2); }},
    {"png_palette2", false, [](int x, int y) { return formats::paletteEntry((x + 2 * y) % 4); }},
    {"png_palette4", false, [](int x, int y) { return formats::paletteEntry((x + 2 * y) % 16); }},
    {"png_palette8", false, [](int x, int y) { return formats::paletteEntry((x + 2 * y) % 200); }},
    {"png_palette_gray", true, [](int x, int y) { return G(17 * ((x + 2 * y) % 16)); }},
    {"png_palette_trns", false,
     [](int x, int y) {
         const int i = (x + 2 * y) % 16;
         return ComposeOverBackground(formats::paletteEntry(i), i < 10 ? (67 * i) % 256 : 255);
     }},
    {"png_gray_alpha8", true,
     [](int x, int y) {
         return G(formats::compose(formats::gray(x, y, 8), formats::alpha(x, y), 0));
     }},
    {"png_gray_alpha16", true,
     [](int x, int y) {
         return G(formats::compose(formats::gray(x, y, 16) >> 8, formats::alpha(x, y, 16) >> 8, 0));
     }},
    {"png_rgba8", false,
     [](int x, int y) {
         return ComposeOverBackground(formats::colour(x, y), formats::alpha(x, y));
     }},
    {"png_rgba16", false,
     [](int x, int y) {
         const auto c = formats::colour16(x, y);
         return ComposeOverBackground({c[0] >> 8, c[1] >> 8, c[2] >> 8},
                                      formats::alpha(x, y, 16) >> 8);
     }},
    {"png_gray_trns", true,
     [](int x, int y) {
         const int v = formats::gray(x, y, 4);
         return G(v == 5 ? 0 : v * 17);
     }},
    {"png_rgb_trns", false,
     [](int x, int y) {
         const auto c = formats::colour(x, y);
         return c == formats::colour(1, 1) ? formats::kBackground : c;
     }},
};

Colour PixelOf(const PvImageBase& image, unsigned x, unsigned y) {
    if (image.bytesPerVoxel == 1)
        return G(iotest::byteAt(image, x, y));
    return {iotest::byteAt(image, x, y, 0), iotest::byteAt(image, x, y, 1),
            iotest::byteAt(image, x, y, 2)};
}

// The differing pixels of an image against a rule, as text for the failure message.
std::string Mismatches(const PvImageBase& image, const std::function<Colour(int, int)>& want) {
    std::string out;
    for (unsigned y = 0; y < image.height; ++y)
        for (unsigned x = 0; x < image.width; ++x)
            if (PixelOf(image, x, y) != want(int(x), int(y)) && out.size() < 200)
                out += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return out;
}

TEST(PngRead, EveryDepthAndColourTypeInterlacedOrNot) {
    for (const auto& c : kPngCases) {
        for (const std::string suffix : {"", "_interlaced"}) {
            const std::string name = c.name + suffix + ".png";
            SCOPED_TRACE(name);
            iotest::WarningCapture warnings;
            const auto image = iotest::readImage(fixture(name));
            ASSERT_TRUE(image) << warnings.text();
            EXPECT_EQ(image->pixelCode, c.gray ? 65u : 321u);
            EXPECT_EQ(image->width, 13u);
            EXPECT_EQ(image->height, 9u);
            EXPECT_EQ(Mismatches(*image, c.rule), "");
            EXPECT_EQ(warnings.text(), "");
        }
    }
}

// Pixel-equal with ImageMagick's decoding at full depth, reduced by the same rules: the high
// byte of 16-bit samples and transparency composed over black or the background colour.
TEST(PngRead, MatchesImageMagick) {
    if (iotest::toolPath("convert").empty())
        GTEST_SKIP() << "needs ImageMagick";
    std::vector<std::filesystem::path> files;
    for (const auto& c : kPngCases) {
        files.push_back(fixture(std::string(c.name) + ".png"));
        files.push_back(fixture(std::string(c.name) + "_interlaced.png"));
    }
    const std::filesystem::path sdl = "/usr/libexec/installed-tests/SDL2_image/sample.png";
    if (std::filesystem::exists(sdl))
        files.push_back(sdl);
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const auto decoded = iotest::decodeRGBA16WithImageMagick(file);
        ASSERT_GT(decoded.width, 0u);
        const auto image = iotest::readImage(file);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, decoded.width);
        ASSERT_EQ(image->height, decoded.height);
        const bool gray = image->bytesPerVoxel == 1;
        EXPECT_EQ(Mismatches(*image,
                             [&](int x, int y) {
                                 const std::uint16_t* p =
                                     &decoded.samples[4 * (std::size_t(y) * decoded.width + x)];
                                 const Colour c{p[0] >> 8, p[1] >> 8, p[2] >> 8};
                                 const int a = p[3] >> 8;
                                 return gray ? G(formats::compose(c[0], a, 0))
                                             : ComposeOverBackground(c, a);
                             }),
                  "");
    }
}

TEST(PngRead, BadFilesGiveAWarningAndNothing) {
    const struct {
        const char* name;
        const char* firstWarning; // after "PNGReader: <path> -- "
    } cases[] = {
        {"not_png.png", "libpng: Not a PNG file"},
        {"png_truncated_idat.png", "libpng: Read Error"},
        {"png_crc_error.png", nullptr},
        {"png_size_past_data.png", "Image of 30000 x 30000 pixels is larger than the file!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixture(c.name).string();
        iotest::WarningCapture warnings;
        EXPECT_FALSE(iotest::readImage(path));
        ASSERT_GE(warnings.messages().size(), 2u);
        if (c.firstWarning) {
            EXPECT_EQ(warnings.messages().front(), "PNGReader: " + path + " -- " + c.firstWarning);
        }
        EXPECT_EQ(warnings.messages().back(),
                  "PNGReader: " + path + " -- Error occurs when reading!");
    }
}

TEST(PngWrite, GrayAndColourAsPngcheckAndPngtopnmSeeThem) {
    testsupport::TempDir temp;
    const bool judges =
        !iotest::toolPath("pngcheck").empty() && !iotest::toolPath("pngtopnm").empty();
    for (const bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "gray");
        auto image = iotest::makeByteImage(colour, 37, 11);
        const auto path = temp / "out.png";
        ASSERT_TRUE(iotest::writeImage(*image, path));
        const std::string bytes = testsupport::readFile(path);
        // IHDR: bit depth 8, colour type 2 (RGB) or 0 (gray), not interlaced.
        ASSERT_GT(bytes.size(), 29u);
        EXPECT_EQ(bytes[24], 8);
        EXPECT_EQ(bytes[25], colour ? 2 : 0);
        EXPECT_EQ(bytes[28], 0);
        const auto back = iotest::readImage(path);
        ASSERT_TRUE(back);
        EXPECT_TRUE(iotest::sameImage(*back, *image));
        if (!judges)
            continue;
        const auto check = testsupport::runProgram(iotest::toolPath("pngcheck"), {path.string()});
        EXPECT_EQ(check.exitCode, 0) << check.out;
        const auto pnm = testsupport::runProgram(iotest::toolPath("pngtopnm"), {path.string()});
        ASSERT_EQ(pnm.exitCode, 0);
        EXPECT_EQ(formats::pnmSamples(pnm.out),
                  std::string(image->data, image->data + image->voxelCount * image->bytesPerVoxel));
    }
}

TEST(PngWrite, RoiOfAByteImageAndConversionOfAFloatImage) {
    testsupport::TempDir temp;
    auto image = iotest::makeByteImage(true, 9, 7);
    image->SetROI(2, 6, 1, 4, 0, 0);
    ASSERT_TRUE(iotest::writeImage(*image, temp / "roi.png"));
    const auto roi = iotest::readImage(temp / "roi.png");
    ASSERT_TRUE(roi);
    ASSERT_EQ(roi->width, 5u);
    ASSERT_EQ(roi->height, 4u);
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 5; ++x)
            for (unsigned c = 0; c < 3; ++c)
                ASSERT_EQ(iotest::byteAt(*roi, x, y, c), iotest::byteAt(*image, x + 2, y + 1, c));

    auto floats = PvCreateImage(5);
    floats->Allocate(3, 1, 1);
    const float values[] = {-2.0f, 0.0f, 2.0f};
    std::memcpy(floats->data, values, sizeof values);
    ASSERT_TRUE(iotest::writeImage(*floats, temp / "float.png"));
    const auto stretched = iotest::readImage(temp / "float.png");
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->pixelCode, 65u);
    EXPECT_EQ(iotest::byteAt(*stretched, 0, 0), 0);
    EXPECT_EQ(iotest::byteAt(*stretched, 2, 0), 255);
}

} // namespace

namespace {

// Every row shape the filters meet (one row, one column, one pixel, several IDAT chunks of
// incompressible data, smooth and noisy rows that pick each of the five filters): pngcheck
// finds no fault, and libpng and ImageMagick decode the voxels written.
TEST(PngWrite, ShapesAndFiltersDecodeEverywhere) {
    testsupport::TempDir temp;
    const bool judges = !iotest::toolPath("pngcheck").empty();
    const struct {
        unsigned w, h;
        bool colour;
    } shapes[] = {{1, 1, false},  {1, 9, true},     {9, 1, true},   {33, 17, false},
                  {33, 17, true}, {700, 600, true}, {5, 300, false}};
    std::uint32_t seed = 12345;
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h));
        auto image = PvCreateImage(shape.colour ? 321 : 65);
        image->Allocate(shape.w, shape.h, 1);
        for (std::size_t i = 0; i < image->voxelCount * image->bytesPerVoxel; ++i) {
            seed = seed * 1103515245u + 12345u;
            const std::size_t y = i / image->rowBytes;
            // Bands of noise, of horizontal and vertical ramps and of flat colour; the large
            // image is all noise, more than one IDAT chunk holds.
            image->data[i] = y % 4 == 0 || shape.w == 700 ? std::uint8_t(seed >> 16)
                             : y % 4 == 1                 ? std::uint8_t(i % image->rowBytes)
                             : y % 4 == 2                 ? std::uint8_t(y * 3 + i % 3)
                                                          : std::uint8_t(200);
        }
        const auto path = temp / "shape.png";
        ASSERT_TRUE(iotest::writeImage(*image, path));
        const auto back = iotest::readImage(path);
        ASSERT_TRUE(back);
        EXPECT_TRUE(iotest::sameImage(*back, *image));
        if (!judges)
            continue;
        const auto check =
            testsupport::runProgram(iotest::toolPath("pngcheck"), {"-v", path.string()});
        EXPECT_EQ(check.exitCode, 0) << check.out;
        std::string expected;
        for (std::size_t v = 0; v < image->voxelCount; ++v)
            for (unsigned c = 0; c < 3; ++c)
                expected += char(image->data[v * image->bytesPerVoxel + (shape.colour ? c : 0)]);
        EXPECT_EQ(iotest::decodeWithImageMagick(path), expected);
    }
}

} // namespace

namespace {

// Pictures of each kind the writer meets, as (x, y, channel) -> byte. Noise comes from a hash,
// so every pixel is the same whatever order it is computed in.
std::uint8_t Hash(unsigned x, unsigned y, unsigned c) {
    std::uint32_t h = x * 73856093u ^ y * 19349663u ^ c * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return std::uint8_t(h >> 15);
}

using Picture = std::uint8_t (*)(unsigned x, unsigned y, unsigned c);

const struct {
    const char* name;
    Picture picture;
} kPictures[] = {
    // A smooth gradient with a hard-edged box and noise: a photograph for a compressor.
    {"photograph",
     [](unsigned x, unsigned y, unsigned c) {
         const int box = x > 50 && x < 120 && y > 30 && y < 90 ? 90 : 0;
         return std::uint8_t((x + 2 * y + 40 * c + box) / 3 + Hash(x, y, c) % 13);
     }},
    // A tile of noise repeated: long repeated strings, the case for deflate's search.
    {"pattern", [](unsigned x, unsigned y, unsigned c) { return Hash(x % 24, y % 16, c); }},
    // Flat areas with hard edges, as in an enlarged drawing.
    {"flat areas", [](unsigned x, unsigned y,
                      unsigned c) { return std::uint8_t(((x / 40 + y / 30) % 5) * 50 + c); }},
    // Nothing to compress.
    {"noise", Hash},
};

// Written files are no more than 2 % larger than libpng's default writer (netpbm's pnmtopng,
// held to 8-bit RGB or gray as ours: it would choose a palette for few colours) makes of the
// same pixels, whichever way the writer compresses them, for small images
// (compressed whole) and large ones (compressed in pieces after a trial on some rows).
TEST(PngWrite, NoMoreThanTwoPercentAboveLibpngsDefault) {
    const std::string pnmtopng = iotest::toolPath("pnmtopng");
    if (pnmtopng.empty() || iotest::toolPath("pngcheck").empty())
        GTEST_SKIP() << "needs pnmtopng and pngcheck";
    testsupport::TempDir temp;
    const struct {
        unsigned w, h;
        bool colour;
    } shapes[] = {{160, 120, true}, {640, 480, true}, {1200, 900, false}};
    for (const auto& shape : shapes)
        for (const auto& p : kPictures) {
            SCOPED_TRACE(std::string(p.name) + " " + std::to_string(shape.w) + "x" +
                         std::to_string(shape.h));
            auto image = PvCreateImage(shape.colour ? 321 : 65);
            image->Allocate(shape.w, shape.h, 1);
            const unsigned channels = shape.colour ? 3 : 1;
            for (unsigned y = 0; y < shape.h; ++y)
                for (unsigned x = 0; x < shape.w; ++x)
                    for (unsigned c = 0; c < channels; ++c)
                        image->data[(std::size_t(y) * shape.w + x) * channels + c] =
                            p.picture(x, y, c);
            const auto path = temp / "ours.png";
            ASSERT_TRUE(iotest::writeImage(*image, path));
            const auto back = iotest::readImage(path);
            ASSERT_TRUE(back);
            EXPECT_TRUE(iotest::sameImage(*back, *image));
            const auto check =
                testsupport::runProgram(iotest::toolPath("pngcheck"), {"-v", path.string()});
            EXPECT_EQ(check.exitCode, 0) << check.out;

            const std::string pixels(image->data, image->dataEnd);
            testsupport::writeFile(temp / "in.pnm", std::string(shape.colour ? "P6" : "P5") + "\n" +
                                                        std::to_string(shape.w) + " " +
                                                        std::to_string(shape.h) + "\n255\n" +
                                                        pixels);
            const auto theirs =
                testsupport::runProgram(pnmtopng, {"-force", (temp / "in.pnm").string()});
            ASSERT_EQ(theirs.exitCode, 0) << theirs.err;
            EXPECT_LE(double(std::filesystem::file_size(path)), 1.02 * double(theirs.out.size()));
        }
}

// Small images are compressed whole both ways and the smaller stream is written. On these two
// (short runs of random grays; the 16-bit one written as the 8-bit copy the writer makes of it)
// the string search wins by a few percent: the files stay within 1 % of what the writer made of
// them with zlib alone, and read back to the same pixels.
TEST(PngWrite, SmallImagesGetTheSmallerOfTheTwoStreams) {
    testsupport::TempDir temp;
    const struct {
        const char* name;
        std::uintmax_t earlier; // bytes written before the run-length coder was our own
    } cases[] = {{"png_written_gray8_98x8.pgm", 581}, {"png_written_gray16_runs_38x17.pgm", 119}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = iotest::readImage(fixture(c.name));
        ASSERT_TRUE(image);
        if (image->bytesPerVoxel != 1) {
            auto bytes = PvCreateImage(65);
            bytes->Allocate(image->width, image->height, 1);
            image->CopyPixelsTo(*bytes, 0, 255);
            image = std::move(bytes);
        }
        const auto path = temp / "small.png";
        ASSERT_TRUE(iotest::writeImage(*image, path));
        EXPECT_LE(std::filesystem::file_size(path), c.earlier + c.earlier / 100);
        const auto back = iotest::readImage(path);
        ASSERT_TRUE(back);
        EXPECT_TRUE(iotest::sameImage(*back, *image));
    }
}

// The data of a PNG file's IDAT chunks, joined: one zlib stream.
std::string IdatStream(const std::string& png) {
    std::string stream;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const auto byte = [&](std::size_t i) { return std::uint32_t(std::uint8_t(png[i])); };
        const std::size_t length =
            byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        if (png.compare(at + 4, 4, "IDAT") == 0)
            stream += png.substr(at + 8, length);
        at += 12 + length;
    }
    return stream;
}

// Bytes zlib makes of data at level 6 with the strategy and memory level 9, the writer's
// settings.
std::size_t ZlibSize(const std::string& data, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15, 9, strategy), Z_OK);
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    const std::size_t size = z.total_out;
    deflateEnd(&z);
    return size;
}

// The writer's stream is within 1 % of the smaller of zlib's two ways with the rows it
// filtered (the stream inflated): string search (libpng's filtered strategy) or runs of one
// byte. A small image is tried whole both ways; a large one on a sample of its rows, where the
// string search must win by 1 % to be taken. Fine grain (two random bits on a flat gray) is the
// run-length way's by about 6 %; the same grain with a row of a repeating pattern every 32
// rows, too large for a whole trial, the string search's by about 3 %.
TEST(PngWrite, TheSmallerOfTheTwoWaysIsWrittenSmallOrLarge) {
    testsupport::TempDir temp;
    const auto pattern = [](unsigned i) { return std::uint8_t(i * 37 + i * i % 11); };
    const struct {
        const char* name;
        unsigned w, h;
        unsigned patternEvery; // 0: grain alone
    } cases[] = {{"fine grain, 128 x 96", 128, 96, 0},
                 {"grain and patterned rows, 1024 x 600", 1024, 600, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = PvCreateImage(65);
        image->Allocate(c.w, c.h, 1);
        for (unsigned y = 0; y < c.h; ++y)
            for (unsigned x = 0; x < c.w; ++x)
                image->data[std::size_t(y) * c.w + x] = c.patternEvery && y % c.patternEvery == 0
                                                            ? pattern((y * 7 + x) % 211)
                                                            : std::uint8_t(100 + Hash(x, y, 0) % 4);
        const auto path = temp / "grain.png";
        ASSERT_TRUE(iotest::writeImage(*image, path));
        const std::string stream = IdatStream(testsupport::readFile(path));
        std::string filtered(std::size_t(c.w + 1) * c.h, '\0');
        uLongf size = uLongf(filtered.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(filtered.data()), &size,
                             reinterpret_cast<const Bytef*>(stream.data()), uLong(stream.size())),
                  Z_OK);
        ASSERT_EQ(size, filtered.size());
        const std::size_t smaller =
            std::min(ZlibSize(filtered, Z_FILTERED), ZlibSize(filtered, Z_RLE));
        EXPECT_LE(double(stream.size()), 1.01 * double(smaller));
        const auto back = iotest::readImage(path);
        ASSERT_TRUE(back);
        EXPECT_TRUE(iotest::sameImage(*back, *image));
    }
}

// A failed write in the middle of a large image's chunks is reported like any other.
TEST(PngWrite, AFailedWriteOfALargeImageIsReported) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "needs /dev/full";
    auto image = PvCreateImage(321);
    image->Allocate(900, 700, 1);
    for (std::size_t i = 0; i < image->voxelCount * 3; ++i)
        image->data[i] = Hash(unsigned(i), 0, 0);
    PvImageReader reader;
    reader.SetFile("/dev/full", 7);
    iotest::WarningCapture warnings;
    EXPECT_FALSE(reader.WriteFile(*image, false));
    EXPECT_NE(warnings.text().find("/dev/full -- Error occurs when writing!"), std::string::npos)
        << warnings.text();
}

} // namespace
