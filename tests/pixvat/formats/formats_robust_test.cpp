// Robustness of every reader: truncated prefixes and byte-flipped copies of good files give a
// complete image or nothing with a warning, never a crash; bad files end pixvat with status 255
// and no output. Run again under AddressSanitizer by ./test.
#include "pixvat/formats/PvImageReader.h"
#include "pixvat/ops/PvImageFactory.h"
#include "tests/pixvat/formats/io_test_support.h"

#include <gtest/gtest.h>

namespace {

// The good fixtures of the readers, by their path under tests/data/pixvat, in one table.
const char* const kGoodFixtures[] = {
    "bmp1_black_white.bmp",
    "bmp4_clrused5.bmp",
    "bmp8_gray.bmp",
    "bmp8_v4_gap.bmp",
    "bmp24.bmp",
    "bmp24_top_down.bmp",
    "bmp32_v5_bitfields.bmp",
    "bmp16_565.bmp",
    "bmp16_555.bmp",
    "gray8_comments.pgm",
    "gray16.pgm",
    "colour8.ppm",
    "colour16.ppm",
    "formats/png_rgb8.png",
    "formats/png_palette4_interlaced.png",
    "formats/png_rgba16.png",
    "formats/png_gray2.png",
    "formats/gif_colour.gif",
    "formats/gif89a_extensions.gif",
    "formats/gif_interlaced_h4.gif",
    "formats/jpeg_colour.jpg",
    "formats/jpeg_gray.jpg",
    "formats/jpeg_progressive.jpg",
    "formats/tiff_rgb8_lzw.tif",
    "formats/tiff_gray8_lzw_single_bytes.tif",
    "formats/tiff_rgb16_planar.tif",
    "formats/tiff_tiled_20x20.tif",
    "formats/tiff_float_volume.tif",
    "formats/tiff_palette4.tif",
    "formats/tiff_min_is_white_g4.tif",
    "formats/tiff_palette_tiles.tif",
    "formats/tiff_gray_alpha_tiles.tif",
    "formats/tiff_deflate_tiles.tif",
    "formats/tiff_deflate_predictor_big_endian16.tif",
    "formats/tiff_strips_padded.tif",
    "formats/tiff_deflate_tiles_share_one_stream.tif",
    "formats/tiff_bilevel_bottom_left.tif",
    "formats/tiff_gray_unassociated_alpha_planar_tiles.tif",
    "formats/tiff_jpeg_arithmetic_strip_ends_early_on_purpose.tif",
};

// Samples of another decoder's test suite, used as well when they are installed.
const std::filesystem::path kSdlSamples = "/usr/libexec/installed-tests/SDL2_image";
const char* const kSdlSampleNames[] = {"palette.bmp", "sample.bmp", "svg.bmp",   "palette.gif",
                                       "sample.jpg",  "sample.png", "sample.tif"};

std::vector<std::filesystem::path> goodFiles() {
    std::vector<std::filesystem::path> files;
    for (const char* name : kGoodFixtures)
        files.push_back(iotest::fixture(name));
    for (const char* name : kSdlSampleNames)
        if (std::filesystem::exists(kSdlSamples / name))
            files.push_back(kSdlSamples / name);
    return files;
}

TEST(ReaderRobustness, TruncatedFilesGiveNothingOrTheWholeImage) {
    for (const auto& file : goodFiles())
        iotest::expectTruncationsSafe(file);
}

TEST(ReaderRobustness, CorruptedBytesNeverCrash) {
    for (const auto& file : goodFiles())
        iotest::expectCorruptionsSafe(file);
}

TEST(ReaderRobustness, BadFilesEndTheProgramWith255) {
    const struct {
        const char* name;
        const char* context;
    } cases[] = {
        {"truncated_pixels.bmp", "BMPReader"},
        {"truncated_header.bmp", "BMPReader"},
        {"size_past_end.bmp", "BMPReader"},
        {"truncated_samples.pgm", "PGMReader"},
        {"header_only.ppm", "PGMReader"},
        {"zero_width.pgm", "PGMReader"},
        {"formats/png_truncated_idat.png", "PNGReader"},
        {"formats/png_crc_error.png", "PNGReader"},
        {"formats/png_size_past_data.png", "PNGReader"},
        {"formats/gif_truncated_data.gif", "GIFReader"},
        {"formats/gif_code_past_table.gif", "GIFReader"},
        {"formats/gif_outside_screen.gif", "GIFReader"},
        {"formats/jpeg_truncated.jpg", "JPEGReader"},
        {"formats/jpeg_cmyk.jpg", "JPEGReader"},
        {"formats/tiff_strip_past_end.tif", "TIFFReader"},
        {"formats/tiff_lzw_strip_cut.tif", "TIFFReader"},
        {"formats/tiff_lzw_cut_mid_code.tif", "TIFFReader"},
        {"formats/tiff_strip_short.tif", "TIFFReader"},
        {"formats/tiff_rows_per_strip_1_one_strip.tif", "TIFFReader"},
        {"formats/tiff_planar_strip_short.tif", "TIFFReader"},
        {"formats/tiff_strip_in_header.tif", "TIFFReader"},
        {"formats/tiff_bigtiff_strip_in_header.tif", "TIFFReader"},
        {"formats/tiff_strip_cut_counts_recomputed.tif", "TIFFReader"},
        {"formats/tiff_packbits_strip_at_offset_0.tif", "TIFFReader"},
        {"formats/tiff_packbits_strip_missing.tif", "TIFFReader"},
        {"formats/tiff_packbits_run_overruns_strip.tif", "TIFFReader"},
        {"formats/tiff_tile_at_offset_0.tif", "TIFFReader"},
        {"formats/tiff_tile_offsets_short.tif", "TIFFReader"},
        {"formats/tiff_tile_cut.tif", "TIFFReader"},
        {"formats/tiff_palette_tile_at_offset_0.tif", "TIFFReader"},
        {"formats/tiff_deflate_strip_damaged.tif", "TIFFReader"},
        {"formats/tiff_deflate_tile_damaged.tif", "TIFFReader"},
        {"formats/tiff_deflate_palette_damaged.tif", "TIFFReader"},
        {"formats/tiff_deflate_palette_tiles_damaged.tif", "TIFFReader"},
        {"formats/tiff_deflate_extra_plane_damaged.tif", "TIFFReader"},
        {"formats/tiff_deflate_tile_claims_gigabytes.tif", "TIFFReader"},
    };
    for (const auto& c : cases)
        iotest::expectBadFileRefused(iotest::fixture(c.name), c.context);
}

// TIFF headers whose sizes lie near the limits of 32- and 64-bit numbers
// (make_tiff_layout_fixtures.py), padded to the bytes their pictures need where that is more
// than the fixture holds, so that nothing but the limit refuses them: each is refused with a
// message, and nothing is written outside the picture's memory.
TEST(ReaderRobustness, TiffHeadersNearTheLimitsOfTheirNumbers) {
    const struct {
        const char* name;
        std::uintmax_t size; // the file padded to this many bytes; 0: as it is
    } cases[] = {
        // Group 4 tiles 2^31 pixels narrower than the picture, and tiles of a picture 2^32 - 2^25
        // wide: libtiff's conversion takes the skew from a tile's row to the next in 32 bits.
        {"tiff_tiles_2e31_narrower_than_the_picture.tif", 100'000},
        {"tiff_tiles_in_a_picture_near_2e32_wide.tif", 300'000},
        // A tile 2^28 wide in a picture 32 wide; a strip of 2^32 bytes (0 in 32 bits).
        {"tiff_tile_2e28_wide_in_a_small_picture.tif", 0},
        {"tiff_strip_rows_times_width_2e32_in_a_small_file.tif", 0},
        // BigTIFF: a strip offset, a strip byte count and the directory's offset past 2^63.
        {"tiff_bigtiff_strip_offset_past_2e63.tif", 0},
        {"tiff_bigtiff_strip_count_past_2e63.tif", 0},
        {"tiff_bigtiff_directory_past_2e63.tif", 0},
    };
    testsupport::TempDir temp;
    for (const auto& c : cases) {
        const auto file = temp / c.name;
        std::filesystem::copy_file(iotest::fixture(std::string("formats/") + c.name), file);
        if (c.size)
            std::filesystem::resize_file(file, c.size);
        iotest::expectBadFileRefused(file, "TIFFReader");
    }
}

std::string be16(unsigned v) {
    return {char(v >> 8), char(v)};
}

// A GIF whose screen and image claim width x height pixels, whose image data ends at once (the
// clear code, then the end code) and whose size comes from a comment of pad bytes before it;
// its two-entry table is red and blue.
std::string emptyGif(unsigned width, unsigned height, std::size_t pad, bool interlaced = false) {
    const auto le16 = [](unsigned v) { return std::string{char(v), char(v >> 8)}; };
    std::string g = "GIF89a" + le16(width) + le16(height) + "\x80" + std::string(2, '\0');
    g += std::string("\xff\0\0\0\0\xff", 6);
    g += "\x21\xfe";
    for (std::size_t left = pad; left > 0;) {
        const std::size_t n = std::min<std::size_t>(255, left);
        g += char(n) + std::string(n, 'c');
        left -= n;
    }
    g += '\0';
    g += '\x2c';
    g += le16(0) + le16(0) + le16(width) + le16(height) + char(interlaced ? 0x40 : 0);
    g += std::string("\x02\x01\x2c\x00\x3b", 5); // code size 2; clear (4) and end (5); trailer
    return g;
}

// A progressive JPEG of one gray component of width x height pixels and `scans` DC scans
// without data: arithmetic coding reads zeros for them, Huffman coding (one DC code of one bit)
// meets the next marker.
std::string emptyScansJpeg(unsigned width, unsigned height, int scans, bool arithmetic) {
    std::string j = "\xff\xd8\xff\xdb" + be16(67) + '\0' + std::string(64, '\1');
    j += std::string("\xff") + char(arithmetic ? 0xca : 0xc2) + be16(11) + '\x08' + be16(height) +
         be16(width) + std::string("\x01\x01\x11\x00", 4);
    if (!arithmetic)
        j += "\xff\xc4" + be16(20) + std::string("\x00\x01", 2) + std::string(16, '\0');
    for (int i = 0; i < scans; ++i)
        j += "\xff\xda" + be16(8) + std::string("\x01\x01\x00\x00\x00\x00", 6);
    return j + "\xff\xd9";
}

// Small files whose headers claim more than their bytes can hold, each of the kind a read
// once took gigabytes or seconds for: each is refused with a warning before the memory is
// taken or the decoding done.
TEST(ReaderRobustness, FilesClaimingMoreThanTheirBytesAreRefusedAtOnce) {
    const struct {
        const char* name;
        std::string bytes;
        const char* warning; // the reader's first, after "CONTEXT: PATH -- "
    } cases[] = {
        // A 1-bit palette pixel is three bytes of the image, not an eighth of one.
        {"palette.png", iotest::blankPng(30000, 9000, 1, 3),
         "Image of 30000 x 9000 pixels is larger than the file!"},
        {"interlaced.png", iotest::blankPng(30000, 9000, 1, 3, true),
         "Image of 30000 x 9000 pixels is larger than the file!"},
        {"gray1.png", iotest::blankPng(20000, 20000, 1, 0),
         "Image of 20000 x 20000 pixels is larger than the file!"},
        // Data that ends at once leaves the picture its first colour: only the file's size
        // bounds what the header claims, three bytes a pixel of a colour table.
        {"colour.gif", emptyGif(65535, 6250, 100000),
         "Image of 65535 x 6250 pixels is larger than the file!"},
        {"interlaced.gif", emptyGif(65535, 6250, 100000, true),
         "Image of 65535 x 6250 pixels is larger than the file!"},
        // The size is compared before decompression starts, which would decode every scan
        // (the Huffman one, without data, would be refused as damaged only then).
        {"arithmetic_scans.jpg", emptyScansJpeg(16384, 16384, 100, true),
         "Image of 16384 x 16384 pixels is larger than the file!"},
        {"huffman_scan.jpg", emptyScansJpeg(16384, 16384, 1, false),
         "Image of 16384 x 16384 pixels is larger than the file!"},
        // Each scan passes over the picture's coefficients: the seventh does not fit.
        {"many_scans.jpg", emptyScansJpeg(4096, 4096, 1000, true),
         "Image of 4096 x 4096 pixels in 7 scans is larger than the file!"},
    };
    testsupport::TempDir temp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = temp / c.name;
        testsupport::writeFile(path, c.bytes);
        iotest::WarningCapture warnings;
        EXPECT_FALSE(iotest::readImage(path));
        const std::string first = warnings.messages().empty() ? "" : warnings.messages().front();
        const auto context = first.find(": ");
        EXPECT_EQ(context == std::string::npos ? first : first.substr(context + 2),
                  path.string() + " -- " + c.warning);
    }
}

} // namespace

namespace {

using pixvat::PvImageBase;

// Files pixvat wrote itself in the formats whose readers take one file: a colour and a typed
// gray image each.
std::vector<std::filesystem::path> typedFiles(const testsupport::TempDir& temp) {
    std::vector<std::filesystem::path> files;
    for (const char* name : {"c.txt", "c.mit", "c.eps"}) {
        auto image = iotest::makeByteImage(true, 5, 3);
        EXPECT_TRUE(iotest::writeImage(*image, temp / name));
        files.push_back(temp / name);
    }
    auto shorts = iotest::makeByteImage(false, 6, 4, 2);
    auto typed = pixvat::ConvertToShort(*shorts);
    EXPECT_TRUE(iotest::writeImage(*typed, temp / "s.txt"));
    files.push_back(temp / "s.txt");
    typed->SetROI(0, 5, 0, 3, 0, 0);
    EXPECT_TRUE(iotest::writeImage(*typed, temp / "s.mit"));
    files.push_back(temp / "s.mit");
    return files;
}

TEST(TypedFormatRobustness, TruncatedAndCorruptedFiles) {
    testsupport::TempDir temp;
    for (const auto& file : typedFiles(temp)) {
        iotest::expectCorruptionsSafe(file);
        if (file.extension() != ".txt") {
            iotest::expectTruncationsSafe(file);
            continue;
        }
        // A text cut inside its last number still holds a number there: the image read is
        // complete, with that voxel's shorter value.
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = testsupport::readFile(file);
        const auto whole = iotest::readImage(file);
        ASSERT_TRUE(whole);
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            bool warned = false;
            const auto image = iotest::readBytesAs(temp, ".txt", bytes.substr(0, size), warned);
            if (!image) {
                EXPECT_TRUE(warned) << "prefix of " << size << " bytes failed silently";
                continue;
            }
            EXPECT_EQ(image->voxelCount, whole->voxelCount);
            EXPECT_EQ(bytes.find_first_of(" \n", size), bytes.size() - 1)
                << "prefix of " << size << " bytes read";
        }
    }
}

// Reads an Analyze pair of the given bytes; a null result must come with a warning.
std::unique_ptr<PvImageBase> readPair(const testsupport::TempDir& temp, const std::string& hdr,
                                      const std::string& img, const std::string& what) {
    testsupport::writeFile(temp / "p.hdr", hdr);
    testsupport::writeFile(temp / "p.img", img);
    iotest::WarningCapture warnings;
    auto image = iotest::readImage(temp / "p.hdr");
    if (!image) {
        EXPECT_FALSE(warnings.messages().empty()) << what << " failed silently";
    }
    return image;
}

TEST(TypedFormatRobustness, AnalyzePairs) {
    testsupport::TempDir temp;
    auto volume = iotest::makeByteImage(false, 5, 4, 3);
    auto typed = pixvat::ConvertToShort(*volume);
    ASSERT_TRUE(iotest::writeImage(*typed, temp / "v.hdr"));
    const std::string hdr = testsupport::readFile(temp / "v.hdr");
    const std::string img = testsupport::readFile(temp / "v.img");
    const auto whole = readPair(temp, hdr, img, "the pair");
    ASSERT_TRUE(whole);
    for (std::size_t size = 0; size < hdr.size(); ++size)
        if (auto image = readPair(temp, hdr.substr(0, size), img, "header prefix"))
            ADD_FAILURE() << "a header of " << size << " bytes was read";
    for (std::size_t size = 0; size < img.size(); ++size)
        if (auto image = readPair(temp, hdr, img.substr(0, size), "image prefix"))
            ADD_FAILURE() << "an image file of " << size << " bytes was read";
    // Byte flips in the header (datatype 32 excepted: it is fatal by design).
    for (std::size_t at = 0; at < hdr.size(); ++at) {
        for (const unsigned char flip : {0xFFu, 0x80u, 0x01u, 0x40u}) {
            std::string bad = hdr;
            bad[at] = static_cast<char>(bad[at] ^ flip);
            if ((at == 70 || at == 71) &&
                (std::uint8_t(bad[70]) | std::uint8_t(bad[71]) << 8) == 32)
                continue;
            if (auto image = readPair(temp, bad, img, "flipped header")) {
                EXPECT_LE(image->voxelCount * image->bytesPerVoxel, img.size());
            }
        }
    }
}

TEST(TypedFormatRobustness, RawFilesOfEverySize) {
    testsupport::TempDir temp;
    const std::string bytes(3 * 4 * 3 * 2 * 2, '\x5a');
    for (int type = -1; type <= 7; ++type) {
        for (std::size_t size = 0; size <= bytes.size(); ++size) {
            testsupport::writeFile(temp / "r.raw", bytes.substr(0, size));
            pixvat::PvImageReader reader;
            reader.SetFile((temp / "r.raw").string(), nullptr);
            reader.rawWidth = 4;
            reader.rawHeight = 3;
            reader.rawDepth = 2;
            reader.rawPixelType = type;
            reader.rawPlanar = size % 2 == 0;
            reader.rawLittleEndian = size % 3 == 0;
            iotest::WarningCapture warnings;
            const auto image = reader.ReadFile();
            if (image)
                EXPECT_EQ(image->voxelCount * image->bytesPerVoxel, size);
            else
                EXPECT_FALSE(warnings.messages().empty()) << size << " bytes failed silently";
        }
    }
}

} // namespace
