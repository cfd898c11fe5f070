// JPEG and TIFF readers and writers: decoding judged by djpeg and ImageMagick, written quality
// judged by identify, every pixel type through TIFF and back, volumes with their depth tags
// judged by tiffinfo, and refused bad files; failed writes of every library format.
#include "pixvat/formats/PvImageReader.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"
#include "tests/pixvat/formats/format_fixture_rules.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <tiffio.h>

using namespace pixvat;
using formats::fixture;

namespace {

TEST(JpegRead, GrayColourAndProgressiveAsDjpegDecodesThem) {
    const std::string djpeg = iotest::toolPath("djpeg");
    std::vector<std::pair<std::filesystem::path, bool>> files = {
        {fixture("jpeg_gray.jpg"), true},
        {fixture("jpeg_colour.jpg"), false},
        {fixture("jpeg_progressive.jpg"), false}};
    const std::filesystem::path sdl = "/usr/libexec/installed-tests/SDL2_image/sample.jpg";
    if (std::filesystem::exists(sdl))
        files.push_back({sdl, false});
    for (const auto& [file, gray] : files) {
        SCOPED_TRACE(file.filename().string());
        const auto image = iotest::readImage(file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelCode, gray ? 65u : 321u);
        if (djpeg.empty())
            continue;
        const auto decoded = testsupport::runProgram(djpeg, {file.string()});
        ASSERT_EQ(decoded.exitCode, 0);
        EXPECT_EQ(formats::pnmSamples(decoded.out), formats::voxels(*image));
    }
}

// The JPEG stream `jpeg` of a width x height picture as the one strip of a TIFF file at path:
// gray, or YCbCr sampled 2 x 2 as cjpeg writes colour.
void writeJpegStripTiff(const std::filesystem::path& path, const std::string& jpeg, unsigned width,
                        unsigned height, bool colour) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, colour ? 3 : 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_MINISBLACK);
    if (colour)
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    const auto size = tmsize_t(jpeg.size());
    EXPECT_EQ(TIFFWriteRawStrip(tif, 0, const_cast<char*>(jpeg.data()), size), size);
    TIFFClose(tif);
}

// Arithmetic coding drops the zero bytes its data would end with, so a picture whose lower
// half is uniform ends its data half-way, and one whose lower part repeats a pattern block
// after block sooner than it: each is read whole, as djpeg decodes it, sequential or
// progressive (whose scans read up to two bits a block from the zeros in the stripes, and
// about five in the diagonals), alone and as the JPEG strip of a TIFF file.
TEST(JpegRead, ArithmeticCodingEndingEarlyOnPurposeIsRead) {
    const std::string cjpeg = iotest::toolPath("cjpeg"), djpeg = iotest::toolPath("djpeg");
    if (cjpeg.empty() || djpeg.empty())
        GTEST_SKIP() << "needs cjpeg and djpeg";
    testsupport::TempDir temp;
    std::string band = "P5 256 256 255\n", stripes = "P6 400 400 255\n",
                diagonals = "P5 400 400 255\n";
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            band += char(y < 128 ? (7 * x + 13 * y) % 256 : 0);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) {
            const bool red = x % 8 < 4;
            stripes += y < 100 ? std::string{char(x), char(y), char(x ^ y)}
                               : std::string{char(red ? 255 : 0), 0, char(red ? 0 : 255)};
            diagonals += char(y < 16 ? x * y + (x * 7919 + y * 104729) % 60
                                     : ((3 * x + y) % 4 < 2 ? 255 : 0));
        }
    testsupport::writeFile(temp / "band.pgm", band);
    testsupport::writeFile(temp / "stripes.ppm", stripes);
    testsupport::writeFile(temp / "diagonals.pgm", diagonals);
    const struct {
        const char* picture;
        unsigned side;
        bool colour;
        const char* quality;
    } pictures[] = {{"band.pgm", 256, false, "75"},
                    {"stripes.ppm", 400, true, "75"},
                    {"diagonals.pgm", 400, false, "90"}};
    for (const auto& p : pictures) {
        for (const bool progressive : {false, true}) {
            SCOPED_TRACE(std::string(p.picture) + (progressive ? " progressive" : ""));
            std::vector<std::string> args = {"-arithmetic", "-quality", p.quality, "-outfile",
                                             (temp / "a.jpg").string()};
            if (progressive)
                args.insert(args.begin(), "-progressive");
            args.push_back((temp / p.picture).string());
            const auto coded = testsupport::runProgram(cjpeg, args);
            ASSERT_EQ(coded.exitCode, 0) << coded.err;
            const auto decoded = testsupport::runProgram(djpeg, {(temp / "a.jpg").string()});
            ASSERT_EQ(decoded.exitCode, 0);
            writeJpegStripTiff(temp / "a.tif", testsupport::readFile(temp / "a.jpg"), p.side,
                               p.side, p.colour);
            for (const char* file : {"a.jpg", "a.tif"}) {
                SCOPED_TRACE(file);
                iotest::WarningCapture warnings;
                const auto image = iotest::readImage(temp / file);
                ASSERT_TRUE(image) << warnings.text();
                EXPECT_EQ(formats::pnmSamples(decoded.out), formats::voxels(*image));
            }
        }
    }
}

TEST(JpegRead, BadFilesGiveAWarningAndNothing) {
    const struct {
        const char* name;
        const char* warning; // after "JPEGReader: <path> -- "
    } cases[] = {
        {"jpeg_cmyk.jpg", "CMYK JPEG files are not supported!"},
        {"jpeg_truncated.jpg", "libjpeg: Premature end of JPEG file"},
        {"not_jpeg.jpg", "libjpeg: Not a JPEG file: starts with 0x54 0x68"},
        // A scan cut to a third, the end marker put back: damage whatever the coding, though
        // arithmetic decoding reads on from the marker without a word of libjpeg's.
        {"jpeg_huffman_cut_a_third.jpg",
         "libjpeg: Corrupt JPEG data: premature end of data segment"},
        {"jpeg_arithmetic_cut_a_third.jpg",
         "libjpeg: Corrupt JPEG data: premature end of data segment"},
        // 60000 x 60000 declared over 16 x 12 pixels of data: more than JPEG data of its size
        // can hold, refused before anything is allocated.
        {"jpeg_size_past_data.jpg", "Image of 60000 x 60000 pixels is larger than the file!"},
        // Reproducers: arithmetic coding decodes past the end of its data without a word, so
        // these decoded 2.5 GB of gray in 20 s, and 4000 x 4000 gray from an empty scan.
        {"../../../fuzz/regressions/jpeg/arithmetic_39952x64232.jpg",
         "Image of 39952 x 64232 pixels is larger than the file!"},
        {"../../../fuzz/regressions/jpeg/arithmetic_empty_scan_4000x4000.jpg",
         "Image of 4000 x 4000 pixels is larger than the file!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixture(c.name).string();
        iotest::WarningCapture warnings;
        EXPECT_FALSE(iotest::readImage(path));
        EXPECT_EQ(warnings.text(), "JPEGReader: " + path + " -- " + c.warning + "\n");
    }
}

TEST(JpegWrite, QualityAndSizeAsTheJudgesSeeThem) {
    testsupport::TempDir temp;
    const std::string identify = iotest::toolPath("identify");
    for (const int quality : {50, 85, 97}) {
        SCOPED_TRACE(quality);
        auto image = iotest::makeByteImage(true, 40, 24);
        PvImageReader reader;
        reader.SetFile((temp / "out.jpg").string(), nullptr);
        reader.jpegQuality = quality;
        ASSERT_TRUE(reader.WriteFile(*image, false));
        const auto back = iotest::readImage(temp / "out.jpg");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixelCode, 321u);
        EXPECT_EQ(back->width, 40u);
        EXPECT_EQ(back->height, 24u);
        if (!identify.empty()) {
            const auto q =
                testsupport::runProgram(identify, {"-format", "%Q", (temp / "out.jpg").string()});
            EXPECT_EQ(q.out, std::to_string(quality));
        }
    }
    // A smooth gray picture comes back close to what was written.
    auto gray = PvCreateImage(65);
    gray->Allocate(32, 16, 1);
    for (unsigned i = 0; i < 512; ++i)
        gray->data[i] = static_cast<unsigned char>(4 * (i % 32) + 2 * (i / 32));
    ASSERT_TRUE(iotest::writeImage(*gray, temp / "gray.jpg"));
    const auto back = iotest::readImage(temp / "gray.jpg");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->pixelCode, 65u);
    for (unsigned i = 0; i < 512; ++i)
        ASSERT_NEAR(back->data[i], gray->data[i], 6) << i;
}

// Sample c of voxel (x, y, z), whatever the element type.
double SampleAt(const PvImageBase& image, unsigned x, unsigned y, unsigned z, int c) {
    const unsigned char* p = image.VoxelAddress(int(x), int(y), int(z));
    const int channels = PvIsColourCode(int(image.pixelCode)) ? 3 : 1;
    const std::size_t size = image.bytesPerVoxel / channels;
    p += c * size;
    auto read = [p](auto value) {
        std::memcpy(&value, p, sizeof value);
        return double(value);
    };
    switch (PvElementKind(int(image.pixelCode)) | (image.pixelCode & 64)) {
    case 65:
        return read(std::uint8_t());
    case 66:
        return read(std::uint16_t());
    case 2:
        return read(std::int16_t());
    case 3:
        return read(std::int32_t());
    case 5:
        return read(float());
    case 8:
        return read(double());
    default:
        return -1e300;
    }
}

// The TIFF pixel type of each direct fixture and its samples, restated from the generator.
TEST(TiffRead, FilesKeepTheirPixelTypes) {
    const auto g8 = [](int x, int y) { return double(formats::gray(x, y, 8)); };
    // The 16-bit gray of pixel (x, y) of a 12-pixel-wide picture in strips of 3 rows whose
    // streams hold rows of 13 pixels: the strip's first bytes, taken as rows of 12.
    const auto lowered = [](int x, int y) {
        const int i = y % 3 * 12 + x;
        return formats::gray(i % 13, y - y % 3 + i / 13, 16);
    };
    const struct {
        const char* name;
        unsigned code, width, height, depth;
        std::function<double(int x, int y, int z, int c)> rule;
    } cases[] = {
        {"tiff_gray8.tif", 65, 7, 5, 1, [&](int x, int y, int, int) { return g8(x, y); }},
        {"tiff_min_is_white.tif", 65, 7, 5, 1,
         [&](int x, int y, int, int) { return 255 - g8(x, y); }},
        // 16-bit samples are unsigned unless SampleFormat says signed.
        {"tiff_gray16_unsigned.tif", 66, 7, 5, 1,
         [](int x, int y, int, int) { return double(formats::gray(x, y, 16)); }},
        {"tiff_gray16_signed.tif", 2, 7, 5, 1,
         [](int x, int y, int, int) { return formats::gray(x, y, 16) - 32768.0; }},
        {"tiff_float.tif", 5, 7, 5, 1, [](int x, int y, int, int) { return x * 0.5 - y * 1.25; }},
        {"tiff_int32_no_format.tif", 3, 7, 5, 1,
         [](int x, int y, int, int) { return x * 100000.0 - y; }},
        {"tiff_double.tif", 8, 7, 5, 1, [](int x, int y, int, int) { return x / 3.0 + y; }},
        {"tiff_rgb8.tif", 321, 7, 5, 1,
         [](int x, int y, int, int c) { return double(formats::colour(x, y)[c]); }},
        {"tiff_rgb8_lzw.tif", 321, 7, 5, 1,
         [](int x, int y, int, int c) { return double(formats::colour(x, y)[c]); }},
        {"tiff_gray8_lzw_single_bytes.tif", 65, 40, 20, 1,
         [&](int x, int y, int, int) { return g8(x, y); }},
        {"tiff_rgb16_planar.tif", 322, 7, 5, 1,
         [](int x, int y, int, int c) { return double(formats::colour16(x, y)[c]); }},
        {"tiff_rgb_float.tif", 261, 7, 5, 1,
         [](int x, int y, int, int c) { return formats::colour(x, y)[c] / 4.0; }},
        {"tiff_tiled_20x20.tif", 65, 20, 20, 1,
         [](int x, int y, int, int) { return double((3 * x + 5 * y) % 256); }},
        {"tiff_float_volume.tif", 5, 30, 20, 5,
         [](int x, int y, int z, int) { return x + 100.0 * y + 10000.0 * z + 0.25; }},
        // Through libtiff's RGBA reading.
        {"tiff_palette4.tif", 321, 7, 5, 1,
         [](int x, int y, int, int c) {
             return double(formats::paletteEntry((x + 2 * y) % 16)[c]);
         }},
        {"tiff_gray4.tif", 65, 7, 5, 1,
         [](int x, int y, int, int) { return 17.0 * formats::gray(x, y, 4); }},
        // Sound strips and tiles (make_tiff_layout_fixtures.py) that a check of what libtiff
        // made of the arrays refused, or that came out wrong: strips padded past their rows;
        // a last strip whose count runs past the end of the file, its rows within it.
        {"tiff_strip_count_huge.tif", 65, 7, 5, 1,
         [&](int x, int y, int, int) { return g8(x, y); }},
        {"tiff_strips_padded.tif", 65, 12, 10, 1, [&](int x, int y, int, int) { return g8(x, y); }},
        {"tiff_last_strip_count_past_end.tif", 65, 12, 10, 1,
         [&](int x, int y, int, int) { return g8(x, y); }},
        // Min-is-white 1-bit pictures, which libtiff's RGBA reading turns round itself.
        {"tiff_min_is_white_1bit.tif", 65, 12, 10, 1,
         [](int x, int y, int, int) { return double(formats::bilevel(x, y)); }},
        {"tiff_min_is_white_g4.tif", 65, 12, 10, 1,
         [](int x, int y, int, int) { return double(formats::bilevel(x, y)); }},
        // A blank A4 page at 600 dpi in Group 4 fax: 35 million pixels in 877 bytes.
        {"tiff_g4_blank_a4_page_600dpi.tif", 65, 4960, 7016, 1,
         [](int, int, int, int) { return 255.0; }},
        // Uncompressed tiles of no multiple of 1024 bytes through libtiff's RGBA reading, and
        // gray with alpha in tiles cut at the right edge (read directly).
        {"tiff_palette_tiles.tif", 321, 20, 20, 1,
         [](int x, int y, int, int c) {
             return double(formats::paletteEntry((x + 2 * y) % 16)[c]);
         }},
        {"tiff_bilevel_tiles.tif", 65, 20, 20, 1,
         [](int x, int y, int, int) { return double(formats::bilevel(x, y)); }},
        {"tiff_rgba_planar_tiles.tif", 321, 20, 20, 1,
         [](int x, int y, int, int c) { return double(formats::colour(x, y)[c]); }},
        {"tiff_gray_alpha_tiles.tif", 65, 20, 20, 1,
         [&](int x, int y, int, int) { return g8(x, y); }},
        // Tiles cut at the right edge where libtiff's own RGBA reading steps over the part
        // past the picture by pixels, not samples: 16-bit gray and palette with alpha, and gray
        // with alpha stored from the bottom right.
        {"tiff_gray16_alpha_tiles.tif", 65, 20, 20, 1,
         [](int x, int y, int, int) { return double(formats::gray(x, y, 16) >> 8); }},
        {"tiff_palette_alpha_tiles.tif", 321, 20, 20, 1,
         [](int x, int y, int, int c) {
             return double(formats::paletteEntry((x + 2 * y) % 16)[c]);
         }},
        {"tiff_gray_alpha_tiles_bottom_right.tif", 65, 20, 20, 1,
         [&](int x, int y, int, int) { return g8(x, y); }},
        // Deflate streams read to their end: a last strip holding a whole strip of rows,
        // tiles, and files libtiff decodes (a predictor on big-endian 16-bit samples, the other
        // bit order) whose streams are checked after.
        {"tiff_deflate_last_strip_whole.tif", 65, 12, 10, 1,
         [&](int x, int y, int, int) { return g8(x, y); }},
        {"tiff_deflate_tiles.tif", 65, 20, 20, 1, [&](int x, int y, int, int) { return g8(x, y); }},
        {"tiff_deflate_predictor_big_endian16.tif", 66, 12, 10, 1,
         [](int x, int y, int, int) { return double(formats::gray(x, y, 16)); }},
        {"tiff_deflate_fill_order_2.tif", 65, 12, 10, 1,
         [&](int x, int y, int, int) { return g8(x, y); }},
        // Min-is-white gray with an extra sample in separate planes, turned round whichever
        // route libtiff's conversion takes: its own reading of strips, our tiles cut at the edge.
        {"tiff_min_is_white_alpha_planar_strips.tif", 65, 12, 10, 1,
         [&](int x, int y, int, int) { return g8(x, y); }},
        {"tiff_min_is_white_extra_planar_tiles.tif", 65, 20, 20, 1,
         [&](int x, int y, int, int) { return g8(x, y); }},
        {"tiff_min_is_white16_alpha_planar_strips.tif", 65, 12, 10, 1,
         [](int x, int y, int, int) { return double((formats::gray(x, y, 16) + 128) / 257); }},
        // Deflate streams that hold more than their strip's rows (a last strip holding a whole
        // strip; a width lowered, each row of the stream longer): read with the stream's first
        // bytes, through libtiff's conversion (contiguous and separate 16-bit gray with alpha)
        // and directly (the other bit order).
        {"tiff_gray16_alpha_deflate_last_strip_whole.tif", 65, 12, 10, 1,
         [](int x, int y, int, int) { return double(formats::gray(x, y, 16) >> 8); }},
        {"tiff_gray16_alpha_deflate_width_lowered.tif", 65, 12, 10, 1,
         [&](int x, int y, int, int) { return double(lowered(x, y) >> 8); }},
        {"tiff_gray16_alpha_planar_deflate_width_lowered.tif", 65, 12, 10, 1,
         [&](int x, int y, int, int) { return double((lowered(x, y) + 128) / 257); }},
        {"tiff_deflate_fill_order_2_last_strip_whole.tif", 66, 12, 10, 1,
         [](int x, int y, int, int) { return double(formats::gray(x, y, 16)); }},
        // JPEG tiles at the right and bottom edges stored cut to the picture, each of one
        // value: libtiff fills in only what lies past the picture.
        {"tiff_jpeg_tiles_cut_to_the_picture.tif", 65, 20, 20, 1,
         [](int x, int y, int, int) { return 40.0 + 40 * (x >= 16) + 80 * (y >= 16); }},
        // Strips and tiles that share one stream of 2 MiB of zeros under one byte count: the
        // stream is checked once, and each takes its first bytes.
        {"tiff_deflate_strips_share_one_stream.tif", 65, 64, 300, 1,
         [](int, int, int, int) { return 0.0; }},
        {"tiff_deflate_tiles_share_one_stream.tif", 65, 320, 240, 1,
         [](int, int, int, int) { return 0.0; }},
        // Very thin pictures in tiles far larger than they are (five tiles of 4 MiB for 9000
        // pixels), read directly and through libtiff's conversion; one uncompressed strip
        // without RowsPerStrip, which libtiff gives out as many.
        {"tiff_thin_gray8_in_large_tiles.tif", 65, 9000, 1, 1,
         [&](int x, int y, int, int) { return g8(x, y); }},
        {"tiff_thin_palette_in_large_tiles.tif", 321, 9000, 1, 1,
         [](int x, int y, int,
            int c) { return double(formats::paletteEntry(formats::gray(x, y, 8))[c]); }},
        {"tiff_one_strip_without_rows_per_strip.tif", 65, 100, 90, 1,
         [&](int x, int y, int, int) { return g8(x, y); }},
        // Gray with unassociated alpha in separate planes keeps its gray, as it does stored
        // contiguous: libtiff's own reading of strips, our tiles, 16-bit samples.
        {"tiff_gray_unassociated_alpha_planar_strips.tif", 65, 12, 10, 1,
         [&](int x, int y, int, int) { return g8(x, y); }},
        {"tiff_gray_unassociated_alpha_planar_tiles.tif", 65, 20, 20, 1,
         [&](int x, int y, int, int) { return g8(x, y); }},
        {"tiff_gray16_unassociated_alpha_planar_strips.tif", 65, 12, 10, 1,
         [](int x, int y, int, int) { return double((formats::gray(x, y, 16) + 128) / 257); }},
        // 1-bit gray unpacked without libtiff's raster, as its reading gives it: stored from
        // the bottom up, and a blank A3 page at 600 dpi (70 million pixels) in Group 4.
        {"tiff_bilevel_bottom_left.tif", 65, 12, 10, 1,
         [](int x, int y, int, int) { return double(formats::bilevel(x, y)); }},
        {"tiff_g4_blank_a3_page_600dpi.tif", 65, 7016, 9921, 1,
         [](int, int, int, int) { return 255.0; }},
        // A JPEG strip in arithmetic coding whose data ends early on purpose: the zero bytes
        // of its black lower half are dropped (blocks of one value, which quality 100 keeps).
        {"tiff_jpeg_arithmetic_strip_ends_early_on_purpose.tif", 65, 64, 64, 1,
         [](int x, int y, int, int) { return y < 32 ? (x / 8 * 40 + y / 8 * 20) % 256 : 0.0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = iotest::readImage(fixture(c.name));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->pixelCode, c.code);
        ASSERT_EQ(image->width, c.width);
        ASSERT_EQ(image->height, c.height);
        ASSERT_EQ(image->depth, c.depth);
        const int channels = PvIsColourCode(int(c.code)) ? 3 : 1;
        int wrong = 0;
        for (unsigned z = 0; z < c.depth; ++z)
            for (unsigned y = 0; y < c.height; ++y)
                for (unsigned x = 0; x < c.width; ++x) {
                    for (int k = 0; k < channels; ++k)
                        wrong += SampleAt(*image, x, y, z, k) != c.rule(int(x), int(y), int(z), k);
                }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(TiffRead, BadFilesGiveAWarningAndNothing) {
    const struct {
        const char* name;
        const char* warning; // the last warning, after "TIFFReader: <path>"
    } cases[] = {
        {"tiff_strip_past_end.tif", " -- Error occurs when reading scanline 0!"},
        {"tiff_lzw_strip_cut.tif", " -- Error occurs when reading scanline 0!"},
        {"tiff_lzw_cut_mid_code.tif", " -- Error occurs when reading scanline 0!"},
        // Uncompressed strips that do not hold their rows: never filled from other bytes.
        {"tiff_strip_short.tif", " -- Error occurs when reading scanline 4!"},
        {"tiff_strip_count_zero.tif", " -- Error occurs when reading scanline 4!"},
        {"tiff_strip_count_missing.tif", " -- Error occurs when reading scanline 4!"},
        {"tiff_strip_offset_missing.tif", " -- Error occurs when reading scanline 4!"},
        {"tiff_rows_per_strip_1_one_strip.tif", " -- Error occurs when reading scanline 1!"},
        {"tiff_planar_strip_short.tif", " -- Error occurs when reading scanline 3!"},
        {"tiff_palette_strip_short.tif", " -- Error occurs when reading!"},
        // Strips and tiles checked by the arrays the file stores (make_tiff_layout_fixtures.py),
        // whatever libtiff made of them and whatever the compression: in the header (of a
        // BigTIFF file too), missing from the arrays, fewer bytes than the rows, data lost.
        {"tiff_strip_in_header.tif", " -- Error occurs when reading scanline 3!"},
        {"tiff_bigtiff_strip_in_header.tif", " -- Error occurs when reading scanline 3!"},
        {"tiff_strip_cut_counts_recomputed.tif", " -- Error occurs when reading scanline 3!"},
        {"tiff_strip_cut_big_endian.tif", " -- Error occurs when reading scanline 3!"},
        {"tiff_packbits_strip_at_offset_0.tif", " -- Error occurs when reading scanline 3!"},
        {"tiff_packbits_strip_missing.tif", " -- Error occurs when reading scanline 9!"},
        {"tiff_packbits_run_overruns_strip.tif", " -- Error occurs when reading scanline 3!"},
        {"tiff_tile_at_offset_0.tif", " -- Error occurs when reading tile (16, 0, 0)!"},
        {"tiff_packbits_tile_in_header.tif", " -- Error occurs when reading tile (16, 0, 0)!"},
        {"tiff_tile_offsets_short.tif", " -- Error occurs when reading tile (16, 16, 0)!"},
        {"tiff_tile_cut.tif", " -- Error occurs when reading tile (16, 0, 0)!"},
        {"tiff_palette_tile_at_offset_0.tif", " -- Error occurs when reading!"},
        // Deflate data damaged in a byte that still gives the rows' bytes: its check value
        // tells, whoever decodes it.
        {"tiff_deflate_strip_damaged.tif", " -- Error occurs when reading scanline 3!"},
        {"tiff_deflate_predictor_strip_damaged.tif", " -- Error occurs when reading scanline 3!"},
        {"tiff_deflate_tile_damaged.tif", " -- Error occurs when reading tile (16, 0, 0)!"},
        {"tiff_deflate_palette_damaged.tif", " -- Error occurs when reading!"},
        {"tiff_deflate_palette_tiles_damaged.tif", " -- Error occurs when reading!"},
        {"tiff_deflate_extra_plane_damaged.tif", " -- Error occurs when reading!"},
        {"tiff_deflate_tile_claims_gigabytes.tif", " -- Error occurs when reading!"},
        // A Deflate strip libtiff decodes whose stream holds more than the strip's rows: its
        // decoder leaves them unwritten.
        {"tiff_deflate_ycbcr_strip_longer.tif", " -- Error occurs when reading!"},
        // Tags and data libtiff repairs with no more than a message: a ColorMap past the end
        // of the file, a Photometric tag of the wrong type, an Orientation it does not know
        // (all dropped), a JPEG strip or tile narrower than the picture (the column invented).
        {"tiff_palette_colormap_past_end.tif", " -- Error occurs when reading!"},
        {"tiff_photometric_wrong_type.tif", " -- Error occurs when reading!"},
        {"tiff_orientation_unknown.tif", " -- Error occurs when reading!"},
        {"tiff_jpeg_strip_narrower.tif", " -- Error occurs when reading scanline 0!"},
        {"tiff_jpeg_tile_narrower_than_the_picture.tif",
         " -- Error occurs when reading tile (16, 0, 0)!"},
        // The same in YCbCr tiles, which libtiff's own RGBA reading decodes and converts.
        {"tiff_deflate_ycbcr_tiles_damaged.tif", " -- Error occurs when reading!"},
        // Strips and tiles that share one stream of 2 MiB of zeros under byte counts of their
        // own, each a stream to be checked to its end: more decoding than a file of some 4 KB
        // may take (the read's floor of 256 MiB, some 127 such streams), whoever decodes them.
        {"tiff_deflate_strips_share_a_stream_under_counts_of_their_own.tif",
         " -- Error occurs when reading scanline 127!"},
        {"tiff_deflate_fill_order_2_strips_share_a_stream_under_counts_of_their_own.tif",
         " -- Error occurs when reading scanline 127!"},
        {"tiff_deflate_tiles_share_a_stream_under_counts_of_their_own.tif",
         " -- Error occurs when reading tile (112, 96, 0)!"},
        // Fax pages whose bytes cannot hold them: more rows than bits, rows wider than the
        // memory of a page allows.
        {"tiff_g4_more_rows_than_bits.tif",
         " -- Image of 4960 x 70160 x 1 pixels is larger than the file!"},
        {"tiff_g4_rows_wider_than_a_page.tif",
         " -- Image of 1048576 x 7016 x 1 pixels is larger than the file!"},
        // Pictures whose reading would take gigabytes for a few KB: blank fax rows 32768
        // pixels wide, a 1-bit palette picture (a raster of 4 bytes a pixel).
        {"tiff_g4_blank_rows_of_a_kilobyte_costing_gigabytes.tif",
         " -- Image of 32768 x 8192 x 1 pixels is larger than the file!"},
        {"tiff_palette_1bit_deflate_costing_gigabytes.tif",
         " -- Image of 8192 x 4096 x 1 pixels is larger than the file!"},
        // Tags libtiff fills in without a word: a palette without its ColorMap (made gray),
        // four and two samples without a Photometric tag (gray from the first sample).
        {"tiff_palette_without_colormap.tif", " -- Error occurs when reading!"},
        {"tiff_four_samples_without_photometric.tif", " -- Error occurs when reading!"},
        {"tiff_two_samples_without_photometric.tif", " -- Error occurs when reading!"},
        // JPEG data in arithmetic coding cut short, the end marker put back: libjpeg goes on
        // with zeros without a word (in strips read directly and converted, and in tiles).
        {"tiff_jpeg_arithmetic_strip_cut_short.tif", " -- Error occurs when reading scanline 0!"},
        {"tiff_jpeg_arithmetic_ycbcr_strip_cut_short.tif", " -- Error occurs when reading!"},
        {"tiff_jpeg_arithmetic_tiles_cut_short.tif",
         " -- Error occurs when reading tile (64, 0, 0)!"},
        // Old-style LZW with a code the table does not hold: "data probably corrupted".
        {"tiff_lzw_old_style_code_past_the_table.tif", " -- Error occurs when reading scanline 0!"},
        {"tiff_truncated_header.tif", " is not a valid TIFF file!"},
        {"tiff_zero_width.tif", " is not a valid TIFF file!"},
        {"tiff_tile_depth_2.tif", " -- Tiles of 2 slices are not supported!"},
        // Reproducers found by fuzzing: refused before anything is allocated for the 60000 x
        // 60000 pixels they declare in 16 bytes, and a picture whose every strip fails.
        {"../../../fuzz/regressions/tiff/unknown_compression_60000x60000.tif",
         " -- Compression 12345 is not supported!"},
        {"../../../fuzz/regressions/tiff/jpeg_compression_60000x60000.tif",
         " -- Image of 60000 x 60000 x 1 pixels is larger than the file!"},
        {"../../../fuzz/regressions/tiff/palette_strip_fails.tif",
         " -- Error occurs when reading!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixture(c.name).string();
        iotest::WarningCapture warnings;
        EXPECT_FALSE(iotest::readImage(path));
        ASSERT_FALSE(warnings.messages().empty());
        EXPECT_EQ(warnings.messages().back(), "TIFFReader: " + path + c.warning);
    }
}

// Every pixel type goes out and comes back unchanged, LZW-compressed; the 8-bit ones as
// tifftopnm decodes them.
TEST(TiffWrite, EveryPixelTypeComesBackUnchanged) {
    testsupport::TempDir temp;
    const std::string tiffinfo = iotest::toolPath("tiffinfo");
    const std::string tifftopnm = iotest::toolPath("tifftopnm");
    for (const unsigned code : {65u, 66u, 2u, 3u, 5u, 8u, 321u, 322u, 258u, 261u}) {
        SCOPED_TRACE(code);
        auto image = PvCreateImage(int(code));
        image->Allocate(19, 7, 1);
        const std::size_t samples = image->voxelCount * (PvIsColourCode(int(code)) ? 3 : 1);
        const int kind = PvElementKind(int(code));
        for (std::size_t i = 0; i < samples; ++i) {
            // Finite floating values; integer bytes of every kind of value.
            if (kind == 5)
                reinterpret_cast<float*>(image->data)[i] = float(i) * 0.5f - 20.0f;
            else if (kind == 8)
                reinterpret_cast<double*>(image->data)[i] = double(i) / 3.0 - 7.0;
        }
        if (kind != 5 && kind != 8)
            for (std::size_t i = 0; i < image->voxelCount * image->bytesPerVoxel; ++i)
                image->data[i] = static_cast<unsigned char>((i * 131 + 7) >> 1);
        const auto path = temp / "out.tif";
        ASSERT_TRUE(iotest::writeImage(*image, path));
        const auto back = iotest::readImage(path);
        ASSERT_TRUE(back);
        EXPECT_TRUE(iotest::sameImage(*back, *image));
        if (!tiffinfo.empty()) {
            const auto info = testsupport::runProgram(tiffinfo, {path.string()});
            EXPECT_NE(info.out.find("Compression Scheme: LZW"), std::string::npos) << info.out;
        }
        if (!tifftopnm.empty() && (code == 65 || code == 321)) {
            const auto pnm = testsupport::runProgram(tifftopnm, {path.string()});
            EXPECT_EQ(formats::pnmSamples(pnm.out), formats::voxels(*image));
        }
    }
}

// The strips of a TIFF file as libtiff decodes them, one after the other, and the sum of their
// stored sizes; empty when libtiff cannot read the file.
struct StripsRead {
    std::string samples;
    std::uint64_t stored = 0;
    std::uint32_t rowsPerStrip = 0;
};
StripsRead readStrips(const std::filesystem::path& path) {
    StripsRead result;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return result;
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &result.rowsPerStrip);
    for (tstrip_t k = 0; k < TIFFNumberOfStrips(tif); ++k) {
        std::string strip(std::size_t(TIFFStripSize(tif)), '\0');
        const tmsize_t n = TIFFReadEncodedStrip(tif, k, strip.data(), tmsize_t(strip.size()));
        if (n < 0) {
            result = {};
            break;
        }
        result.samples.append(strip, 0, std::size_t(n));
        result.stored += TIFFGetStrileByteCount(tif, k);
    }
    TIFFClose(tif);
    return result;
}

// LZW strips of every kind of picture and every sample size: libtiff decodes them to the
// image's rows, our reader reads the image back, and they are never more than 1 % larger than
// libtiff's own encoder makes the same strips (tiffcp), smaller where strings do not pay (noise
// in every byte of its samples).
TEST(TiffWrite, LZWStripsOfEveryPictureDecodeToTheImage) {
    testsupport::TempDir temp;
    const std::string tiffcp = iotest::toolPath("tiffcp");
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    // The value of sample c at (x, y), in [0, 1).
    const auto photo = [&](unsigned x, unsigned y, unsigned c) {
        return 0.5 + 0.3 * std::sin(x / 11.0 + c) * std::cos(y / 7.0) + 0.02 * uniform(rng);
    };
    const struct {
        const char* name;
        unsigned w, h;
        std::function<double(unsigned, unsigned, unsigned)> at;
        bool smaller;
    } pictures[] = {
        {"photograph", 160, 120, photo, false},
        {"flat", 160, 120, [](unsigned, unsigned, unsigned) { return 0.25; }, false},
        {"pattern", 160, 120,
         [](unsigned x, unsigned y, unsigned c) { return ((x / 4 + y / 4) % 2) * 0.5 + c * 0.1; },
         false},
        {"noise", 160, 120, [&](unsigned, unsigned, unsigned) { return uniform(rng); }, true},
        {"noise above flat", 160, 240,
         [&](unsigned, unsigned y, unsigned) { return y < 120 ? uniform(rng) : 0.5; }, false},
        {"one row", 3001, 1, photo, false},
        {"one column", 1, 3001, photo, false},
    };
    for (const auto& picture : pictures)
        for (const unsigned code : {65u, 321u, 66u, 322u, 3u, 5u, 8u}) {
            SCOPED_TRACE(testing::Message() << picture.name << ", pixel code " << code);
            auto image = PvCreateImage(int(code));
            image->Allocate(picture.w, picture.h, 1);
            const unsigned channels = PvIsColourCode(int(code)) ? 3 : 1;
            const unsigned sampleBytes = image->bytesPerVoxel / channels;
            const int kind = PvElementKind(int(code));
            unsigned char* to = image->data;
            for (unsigned y = 0; y < picture.h; ++y)
                for (unsigned x = 0; x < picture.w; ++x)
                    for (unsigned c = 0; c < channels; ++c, to += sampleBytes) {
                        const double v = picture.at(x, y, c);
                        if (kind == 5) {
                            const float f = float(v * 1000.0);
                            std::memcpy(to, &f, 4);
                        } else if (kind == 8) {
                            const double d = v * 1000.0;
                            std::memcpy(to, &d, 8);
                        } else if (sampleBytes == 1) {
                            *to = static_cast<unsigned char>(v * 255.0);
                        } else if (sampleBytes == 2) {
                            // 12-bit data, as scanners and cameras store it.
                            const auto w = static_cast<std::uint16_t>(v * 4095.0);
                            std::memcpy(to, &w, 2);
                        } else {
                            const auto i = static_cast<std::int32_t>(v * 1e6);
                            std::memcpy(to, &i, 4);
                        }
                    }
            const auto path = temp / "lzw.tif";
            ASSERT_TRUE(iotest::writeImage(*image, path));
            const StripsRead ours = readStrips(path);
            ASSERT_EQ(ours.samples.size(), image->voxelCount * image->bytesPerVoxel);
            EXPECT_EQ(std::memcmp(ours.samples.data(), image->data, ours.samples.size()), 0);
            const auto back = iotest::readImage(path);
            ASSERT_TRUE(back);
            EXPECT_TRUE(iotest::sameImage(*back, *image));
            if (tiffcp.empty())
                continue;
            const auto copied = temp / "libtiff.tif";
            const auto run = testsupport::runProgram(tiffcp, {"-c", "lzw", "-r",
                                                              std::to_string(ours.rowsPerStrip),
                                                              path.string(), copied.string()});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const StripsRead theirs = readStrips(copied);
            EXPECT_EQ(theirs.samples, ours.samples);
            EXPECT_LE(ours.stored, theirs.stored + theirs.stored / 100);
            if (picture.smaller && sampleBytes == 1) {
                EXPECT_LT(ours.stored, theirs.stored);
            }
        }
}

// A smooth 16-bit gradient (each row a cycle of 997 levels, one row shifted against the next)
// whose strings pay over a strip's first table, though not over the short table the strip's
// end cuts off: written within 1 % of what libtiff's encoder makes of the same strips, and
// read back to the same samples.
TEST(TiffWrite, LZWOfASmoothSixteenBitGradientKeepsItsStrings) {
    testsupport::TempDir temp;
    auto image = PvCreateImage(66);
    image->Allocate(1024, 64, 1);
    for (unsigned y = 0; y < image->height; ++y)
        for (unsigned x = 0; x < image->width; ++x) {
            const unsigned level = (7 * x + 3 * y) % 997;
            const auto v = static_cast<std::uint16_t>(std::lround(level / 996.0 * 65535.0));
            std::memcpy(image->data + y * image->rowBytes + 2 * x, &v, 2);
        }
    const auto path = temp / "gradient.tif";
    ASSERT_TRUE(iotest::writeImage(*image, path));
    const std::uintmax_t libtiffs = 134370; // the file with libtiff's LZW bytes in its strips
    EXPECT_LE(std::filesystem::file_size(path), libtiffs + libtiffs / 100);
    const auto back = iotest::readImage(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(iotest::sameImage(*back, *image));
}

TEST(TiffWrite, AFloatVolumeIsTiledWithItsDepthTags) {
    testsupport::TempDir temp;
    auto volume = PvCreateImage(5);
    volume->Allocate(30, 20, 5);
    auto* v = reinterpret_cast<float*>(volume->data);
    for (unsigned z = 0; z < 5; ++z)
        for (unsigned y = 0; y < 20; ++y)
            for (unsigned x = 0; x < 30; ++x)
                *v++ = float(x) + 100.0f * float(y) + 10000.0f * float(z) + 0.5f;
    volume->SetROI(0, 29, 0, 19, 0, 4);
    const auto path = temp / "volume.tif";
    ASSERT_TRUE(iotest::writeImage(*volume, path));
    const auto back = iotest::readImage(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(iotest::sameImage(*back, *volume));
    EXPECT_EQ(volume->roiVoxels, volume->voxelCount);

    const std::string tiffinfo = iotest::toolPath("tiffinfo");
    if (tiffinfo.empty())
        GTEST_SKIP() << "needs tiffinfo";
    const auto info = testsupport::runProgram(tiffinfo, {path.string()});
    for (const char* line : {"Image Width: 30 Image Length: 20 Image Depth: 5",
                             "Tile Width: 32 Tile Length: 32 Tile Depth: 1", "Bits/Sample: 32",
                             "Sample Format: IEEE floating point", "Compression Scheme: LZW"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
}

// A full device, written in place: every library format reports the failed write with the
// system's reason and gives false.
TEST(LibraryFormats, FailedWritesAreReported) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "needs /dev/full";
    auto image = iotest::makeByteImage(true, 300, 200);
    const struct {
        int format;
        const char* warning;
    } cases[] = {{4, "Error occurs when writing!"},
                 {5, "Error occurs when writing!"},
                 {7, "Error occurs when writing!"},
                 // The header waits in the stream's buffer; the first strip's seek sends it.
                 {150, "Error occurs when writing scanline 0!"}};
    const std::string reason = std::string(" (") + std::strerror(ENOSPC) + ")";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        PvImageReader reader;
        reader.SetFile("/dev/full", c.format);
        iotest::WarningCapture warnings;
        EXPECT_FALSE(reader.WriteFile(*image, false));
        EXPECT_NE(warnings.text().find(c.warning + reason), std::string::npos) << warnings.text();
    }
}

// libjpeg refuses sides above 65500 pixels; that error comes back as a warning, not an exit.
TEST(JpegWrite, LibraryErrorsAreWarnings) {
    testsupport::TempDir temp;
    auto wide = PvCreateImage(65);
    wide->Allocate(65501, 1, 1);
    iotest::WarningCapture warnings;
    EXPECT_FALSE(iotest::writeImage(*wide, temp / "wide.jpg"));
    const std::string path = (temp / "wide.jpg").string();
    EXPECT_EQ(warnings.text(),
              "JPEGWriter: " + path +
                  " -- libjpeg: Maximum supported image dimension is 65500 pixels\n"
                  "JPEGWriter: " +
                  path + " -- Error occurs when writing!\n");
    EXPECT_FALSE(std::filesystem::exists(temp / "wide.jpg"));
}

} // namespace
