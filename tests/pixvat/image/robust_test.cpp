// Robustness of the BMP, PGM and PPM readers: truncated prefixes and byte-flipped copies of
// good files either give a complete image or nothing with a warning, never a crash. Run again
// under AddressSanitizer by ./test.
#include "pixvat/image/PvImageBase.h"
#include "tests/pixvat/image/io_test_support.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Uses the fixtures shipped with the tests, plus three SDL2_image test images where that package
// is installed, so the file count varies by machine.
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

// Reads the bytes as a file of the original's extension.
std::unique_ptr<pixvat::PvImageBase> readBytes(const testsupport::TempDir& temp,
                                               const std::filesystem::path& original,
                                               const std::string& bytes, bool& warned) {
    // Every call writes to the same case file, so one temp directory serves all cases of a loop.
    const auto path = temp / ("case" + original.extension().string());
    testsupport::writeFile(path, bytes);
    // The capture covers only this read, so warned reflects this file alone.
    iotest::WarningCapture warnings;
    auto image = iotest::readImage(path);
    warned = !warnings.messages().empty();
    return image;
}

// The memcmp length comes from a alone. It is reached only once code and dimensions have matched,
// so both images hold the same number of voxels.
bool sameImage(const pixvat::PvImageBase& a, const pixvat::PvImageBase& b) {
    return a.pixelCode == b.pixelCode && a.width == b.width && a.height == b.height &&
           a.depth == b.depth && std::memcmp(a.data, b.data, a.voxelCount * a.bytesPerVoxel) == 0;
}

// Reads every prefix, from empty to one byte short, so the work grows with the square of the file
// size. A prefix may still decode to the whole image, for example when only trailing bytes are
// cut.
TEST(ReaderRobustness, TruncatedFilesGiveNothingOrTheWholeImage) {
    testsupport::TempDir temp;
    for (const auto& file : goodFiles()) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = testsupport::readFile(file);
        bool warned = false;
        const auto whole = readBytes(temp, file, bytes, warned);
        // Without a good read of the whole file there is nothing to compare the prefixes with.
        ASSERT_TRUE(whole);
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            const auto image = readBytes(temp, file, bytes.substr(0, size), warned);
            if (image)
                EXPECT_TRUE(sameImage(*image, *whole)) << "prefix of " << size << " bytes";
            else
                EXPECT_TRUE(warned) << "prefix of " << size << " bytes failed silently";
        }
    }
}

TEST(ReaderRobustness, CorruptedBytesNeverCrash) {
    testsupport::TempDir temp;
    for (const auto& file : goodFiles()) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = testsupport::readFile(file);
        // Every header byte, then a sample of the rest.
        for (std::size_t at = 0; at < bytes.size(); at += at < 160 ? 1 : 13) {
            // Each chosen byte is tried with all bits flipped, with only the top bit flipped and
            // with only the low bit flipped.
            for (const unsigned char flip : {0xFFu, 0x80u, 0x01u}) {
                std::string bad = bytes;
                bad[at] = static_cast<char>(bad[at] ^ flip);
                bool warned = false;
                const auto image = readBytes(temp, file, bad, warned);
                if (!image) {
                    EXPECT_TRUE(warned) << "byte " << at << " failed silently";
                    continue;
                }
                // A corrupted file may still decode to a different image, so only its validity and
                // non-empty size are checked.
                EXPECT_TRUE(image->IsValid());
                EXPECT_GT(image->voxelCount, 0u);
            }
        }
    }
}

// Runs the pixvat program itself, converting each file into the other format. It expects exit
// status 255, the reader's warning on stderr and no output file.
TEST(ReaderRobustness, BadFilesEndTheProgramWith255) {
    for (const std::string name :
         {"truncated_pixels.bmp", "truncated_header.bmp", "size_past_end.bmp",
          "truncated_samples.pgm", "header_only.ppm", "zero_width.pgm"}) {
        SCOPED_TRACE(name);
        // PPM inputs, like PGM ones, are expected to warn under the PGMReader context.
        const bool bmp = name.ends_with(".bmp");
        testsupport::TempDir temp;
        const auto out = temp / (bmp ? "out.ppm" : "out.bmp");
        const auto r = iotest::runPixvat({"-output", out.string(), iotest::fixture(name).string()});
        EXPECT_EQ(r.exitCode, 255) << r.err;
        EXPECT_NE(r.err.find(bmp ? "BMPReader: Warning, " : "PGMReader: Warning, "),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

} // namespace
