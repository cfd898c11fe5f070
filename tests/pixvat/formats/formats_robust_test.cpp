// Robustness of the PNG, GIF, JPEG and TIFF readers: truncated prefixes and byte-flipped copies
// of good files give a complete image or nothing with a warning, never a crash; bad files end
// pixvat with status 255 and no output. Run again under AddressSanitizer by ./test.
#include "tests/pixvat/formats/format_fixture_rules.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::filesystem::path> goodFiles() {
    std::vector<std::filesystem::path> files;
    for (const char* name :
         {"png_rgb8.png", "png_palette4_interlaced.png", "png_rgba16.png", "png_gray2.png",
          "gif_colour.gif", "gif89a_extensions.gif", "gif_interlaced_h4.gif", "jpeg_colour.jpg",
          "jpeg_gray.jpg", "jpeg_progressive.jpg", "tiff_rgb8_lzw.tif", "tiff_rgb16_planar.tif",
          "tiff_tiled_20x20.tif", "tiff_float_volume.tif", "tiff_palette4.tif"})
        files.push_back(formats::fixture(name));
    const std::filesystem::path sdl = "/usr/libexec/installed-tests/SDL2_image";
    for (const char* name : {"palette.gif", "sample.jpg", "sample.png", "sample.tif"})
        if (std::filesystem::exists(sdl / name))
            files.push_back(sdl / name);
    return files;
}

TEST(FormatRobustness, TruncatedFilesGiveNothingOrTheWholeImage) {
    for (const auto& file : goodFiles())
        iotest::expectTruncationsSafe(file);
}

TEST(FormatRobustness, CorruptedBytesNeverCrash) {
    for (const auto& file : goodFiles())
        iotest::expectCorruptionsSafe(file);
}

TEST(FormatRobustness, BadFilesEndTheProgramWith255) {
    const struct {
        const char* name;
        const char* context;
    } cases[] = {
        {"png_truncated_idat.png", "PNGReader"},   {"png_crc_error.png", "PNGReader"},
        {"png_size_past_data.png", "PNGReader"},   {"gif_truncated_data.gif", "GIFReader"},
        {"gif_code_past_table.gif", "GIFReader"},  {"gif_outside_screen.gif", "GIFReader"},
        {"jpeg_truncated.jpg", "JPEGReader"},      {"jpeg_cmyk.jpg", "JPEGReader"},
        {"tiff_strip_past_end.tif", "TIFFReader"}, {"tiff_lzw_strip_cut.tif", "TIFFReader"},
    };
    for (const auto& c : cases)
        iotest::expectBadFileRefused(formats::fixture(c.name), c.context);
}

} // namespace
