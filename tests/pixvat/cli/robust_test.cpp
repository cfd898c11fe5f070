// Robustness of the BMP, PGM and PPM readers: truncated prefixes and byte-flipped copies of
// good files either give a complete image or nothing with a warning, never a crash. Run again
// under AddressSanitizer by ./test.
#include "pixvat/image/PvImageBase.h"
#include "tests/pixvat/formats/io_test_support.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::filesystem::path> goodFiles() {
    std::vector<std::filesystem::path> files;
    for (const char* name :
         {"bmp1_black_white.bmp", "bmp4_clrused5.bmp", "bmp8_gray.bmp", "bmp8_v4_gap.bmp",
          "bmp24.bmp", "bmp24_top_down.bmp", "bmp32_v5_bitfields.bmp", "bmp16_565.bmp",
          "bmp16_555.bmp", "gray8_comments.pgm", "gray16.pgm", "colour8.ppm", "colour16.ppm"})
        files.push_back(iotest::fixture(name));
    const std::filesystem::path sdl = "/usr/libexec/installed-tests/SDL2_image";
    for (const char* name : {"palette.bmp", "sample.bmp", "svg.bmp"})
        if (std::filesystem::exists(sdl / name))
            files.push_back(sdl / name);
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
    for (const std::string name :
         {"truncated_pixels.bmp", "truncated_header.bmp", "size_past_end.bmp",
          "truncated_samples.pgm", "header_only.ppm", "zero_width.pgm"})
        iotest::expectBadFileRefused(iotest::fixture(name),
                                     name.ends_with(".bmp") ? "BMPReader" : "PGMReader");
}

// Odd requests to the image operations end with a defined result or a message and 255, with
// nothing for the sanitizers to report.
TEST(OperationRobustness, OddRequestsEndCleanly) {
    testsupport::TempDir temp;
    auto square = iotest::makeByteImage(false, 4, 4, 1);
    auto wide = iotest::makeByteImage(false, 8, 2, 1);
    ASSERT_TRUE(iotest::writeImage(*square, temp / "g.pgm"));
    ASSERT_TRUE(iotest::writeImage(*wide, temp / "wide.pgm"));
    const std::vector<std::vector<std::string>> runs = {
        {"-border", "100", "100", "100", "100", "0", "0", "1", "0"},
        {"-border", "-3", "9", "0", "0", "0", "0", "1", "0"},
        {"-scale", "-5", "10"},
        {"-median", "-2"},
        {"-median", "100000"},
        {"-canvas", "10", "10", "0"},
        {"-pixdim", "0", "0", "0", "-iso"},
        {"-pixdim", "1e-30", "1e30", "1", "-iso"},
        {"-mask", "wide.pgm"},
        {"-rotate", "33", "-rotate", "-400", "-scale", "1", "1"},
    };
    for (auto args : runs) {
        SCOPED_TRACE(args[0]);
        args.insert(args.begin(), {"-output", "o.pgm"});
        args.push_back("g.pgm");
        const auto r = iotest::runPixvat(args, temp.path());
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 255) << r.exitCode << "\n" << r.err;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    }
}

} // namespace
