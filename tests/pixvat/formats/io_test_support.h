// Helpers of the pixvat format and driver tests: fixtures, running pixvat, capturing warnings,
// reading images and their voxels.
#pragma once

#include "tests/common/test_support.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pixvat {
class PvImageBase;
}

namespace iotest {

/// tests/data/pixvat/NAME.
std::filesystem::path fixture(const std::string& name);

/// Runs the pixvat program with the arguments in a working folder.
testsupport::RunResult runPixvat(const std::vector<std::string>& args,
                                 const std::filesystem::path& workingDir = {});

/// Collects the warnings reported while it lives ("context: message" each) instead of
/// printing them.
class WarningCapture {
public:
    WarningCapture();
    ~WarningCapture();
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;
    const std::vector<std::string>& messages() const;
    /// All messages joined by line feeds.
    std::string text() const;
};

/// Reads an image file through the framework, with its format from the extension.
std::unique_ptr<pixvat::PvImageBase> readImage(const std::filesystem::path& path);
/// Writes an image through the framework in the format of the extension.
bool writeImage(pixvat::PvImageBase& image, const std::filesystem::path& path);

/// Component c (0 for gray) of voxel (x, y, z) of an 8-bit image, in image coordinates.
int byteAt(const pixvat::PvImageBase& image, unsigned x, unsigned y, unsigned c = 0,
           unsigned z = 0);
/// Component c of voxel (x, y) of an unsigned 16-bit image.
int wordAt(const pixvat::PvImageBase& image, unsigned x, unsigned y, unsigned c = 0);

/// A new 8-bit image (gray or colour) of w x h x d voxels whose bytes follow a rule.
std::unique_ptr<pixvat::PvImageBase> makeByteImage(bool colour, unsigned w, unsigned h,
                                                   unsigned d = 1);

/// The rule of the fixtures' true-colour pixels: (40x + 10, 60y + 5, 255 - 30x - 20y).
std::vector<int> fixtureRGB(unsigned x, unsigned y);

/// The pixels of an image file as packed 8-bit RGB, decoded by ImageMagick; empty when the
/// tool is missing or fails.
std::string decodeWithImageMagick(const std::filesystem::path& path);
/// The path of an ImageMagick or netpbm tool, or empty when it is not installed.
std::string toolPath(const std::string& name);

/// An image file decoded by ImageMagick at full depth: 16-bit red, green, blue and alpha per
/// pixel. Empty (width 0) when the tool is missing or fails.
struct Rgba16 {
    unsigned width = 0, height = 0;
    std::vector<std::uint16_t> samples;
};
Rgba16 decodeRGBA16WithImageMagick(const std::filesystem::path& path);

/// Reads bytes through the framework as a file with the extension (".png"); warned tells
/// whether a warning came.
std::unique_ptr<pixvat::PvImageBase> readBytesAs(const testsupport::TempDir& temp,
                                                 const std::string& extension,
                                                 const std::string& bytes, bool& warned);
/// Same pixel code, size and voxels.
bool sameImage(const pixvat::PvImageBase& a, const pixvat::PvImageBase& b);
/// Every prefix of the file (every 7th beyond 2 KB) reads as the whole image or as nothing
/// with a warning.
void expectTruncationsSafe(const std::filesystem::path& file);
/// Bytes of the file flipped (every header byte, then a sample of the rest) read as a valid
/// image or as nothing with a warning.
void expectCorruptionsSafe(const std::filesystem::path& file);
/// A PNG file whose rows are all zero, deflated as far as zlib goes (a few hundred million
/// pixels in tens of KB): depth bits a sample, colour type 0 (gray) or 3 (a palette of red and
/// blue), Adam7-interlaced when asked.
std::string blankPng(unsigned width, unsigned height, int depth, int colourType,
                     bool interlaced = false);

/// pixvat converting the file ends with status 255, a warning of the reader's context
/// ("PNGReader") and no output file.
void expectBadFileRefused(const std::filesystem::path& file, const std::string& context);

} // namespace iotest
