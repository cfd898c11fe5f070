// Robustness of the BMP, PGM and PPM readers: truncated prefixes and byte-flipped copies of
// good files either give a complete image or nothing with a warning, never a crash. Run again
// under AddressSanitizer by ./test.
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

} // namespace
