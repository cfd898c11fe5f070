// Independent judges: files pixvat writes are decoded by netpbm and ImageMagick, and files they
// write are read by pixvat; the pixels must agree exactly. Skipped where a tool is missing.
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"
#include "tests/pixvat/formats/io_test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

using namespace pixvat;

namespace {

// Samples of a plain (ASCII) PNM as netpbm's pnmtoplainpnm prints it, after the header.
struct PlainPnm {
    // The three sizes come from the header, and samples holds every number after it in file order.
    int width = 0, height = 0, channels = 0;
    std::vector<int> samples;
};

// Reads magic, width, height and max value, then every remaining integer until the stream fails.
// The max value is discarded, so samples stay raw numbers. Empty or unparsable text leaves zeros
// and no samples, which makes the callers' size checks fail.
PlainPnm parsePlain(const std::string& text) {
    std::istringstream in(text);
    std::string magic;
    PlainPnm p;
    int maxValue = 0;
    in >> magic >> p.width >> p.height >> maxValue;
    // Any magic other than P3 counts as one channel per voxel.
    p.channels = magic == "P3" ? 3 : 1;
    int v = 0;
    while (in >> v)
        p.samples.push_back(v);
    return p;
}

// The image's 8-bit voxels as netpbm sees them: a BMP through bmptopnm, a PNM as it is.
PlainPnm decodeWithNetpbm(const std::filesystem::path& path) {
    // The intermediate PNM lives in this call's temporary directory only until pnmtoplainpnm has
    // printed it.
    testsupport::TempDir temp;
    std::filesystem::path pnm = path;
    if (path.extension() == ".bmp") {
        const auto run = testsupport::runProgram(iotest::toolPath("bmptopnm"), {path.string()});
        // A failing tool gives a default PlainPnm with zero sizes, so the test reports mismatches
        // instead of stopping.
        if (run.exitCode != 0)
            return {};
        pnm = temp / "decoded.pnm";
        testsupport::writeFile(pnm, run.out);
    }
    const auto plain = testsupport::runProgram(iotest::toolPath("pnmtoplainpnm"), {pnm.string()});
    return plain.exitCode == 0 ? parsePlain(plain.out) : PlainPnm{};
}

std::vector<int> voxels(const PvImageBase& image) {
    // Widens every byte of the buffer to an int so it compares directly with parsed samples; a 7×5
    // image at 3 bytes per voxel gives 105 values.
    return std::vector<int>(image.data, image.data + image.voxelCount * image.bytesPerVoxel);
}

std::vector<int> asRGB(const PvImageBase& image) {
    // Copies the pixels at offset 0,0 into a new image of code 321 and returns that image's bytes,
    // the layout both tests compare with three-sample decodes.
    auto colour = PvCreateImage(321);
    image.CopyPixelsTo(*colour, 0, 0);
    return voxels(*colour);
}

TEST(Judges, NetpbmAndImageMagickDecodeWhatPixvatWrites) {
    const bool haveNetpbm =
        !iotest::toolPath("bmptopnm").empty() && !iotest::toolPath("pnmtoplainpnm").empty();
    const bool haveMagick = !iotest::toolPath("convert").empty();
    // The test skips only when neither tool exists; each tool's checks then run independently.
    if (!haveNetpbm && !haveMagick)
        GTEST_SKIP() << "needs netpbm or ImageMagick";
    testsupport::TempDir temp;
    // Odd widths exercise the row padding of BMP.
    const struct {
        bool colour;
        unsigned w, h;
        const char* file;
    } cases[] = {
        {false, 7, 5, "gray.bmp"},  {true, 7, 5, "colour.bmp"}, {false, 6, 3, "gray.pgm"},
        {true, 5, 4, "colour.ppm"}, {true, 1, 1, "single.bmp"}, {false, 33, 2, "wide.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto image = iotest::makeByteImage(c.colour, c.w, c.h);
        const auto path = temp / c.file;
        // A failed write ends the whole test, since the remaining cases share nothing useful
        // without it.
        ASSERT_TRUE(iotest::writeImage(*image, path));
        if (haveNetpbm) {
            const PlainPnm decoded = decodeWithNetpbm(path);
            EXPECT_EQ(decoded.width, int(c.w));
            EXPECT_EQ(decoded.height, int(c.h));
            // bmptopnm gives a gray-palette bitmap as P5 or P6; compare in the file's channels.
            if (decoded.channels == 3 && !c.colour) {
                EXPECT_EQ(decoded.samples, asRGB(*image));
            } else {
                EXPECT_EQ(decoded.samples, voxels(*image));
            }
        }
        if (haveMagick) {
            const auto rgb = asRGB(*image);
            // The int vector is narrowed back to chars to match the byte string ImageMagick's
            // decode returns.
            EXPECT_EQ(iotest::decodeWithImageMagick(path), std::string(rgb.begin(), rgb.end()));
        }
    }
}

TEST(Judges, PixvatReadsWhatTheOthersWrite) {
    const std::string convert = iotest::toolPath("convert");
    if (convert.empty())
        GTEST_SKIP() << "needs ImageMagick";
    testsupport::TempDir temp;
    const auto source = iotest::fixture("colour8.ppm");
    const struct {
        const char* target;
        std::vector<std::string> options;
    } cases[] = {
        {"im24.bmp", {"-type", "TrueColor"}},
        {"im_palette.bmp", {"-type", "Palette"}},
        {"im_gray.bmp", {"-colorspace", "Gray", "-type", "Grayscale"}},
        {"im.ppm", {}},
        {"im_gray.pgm", {"-colorspace", "Gray"}},
        {"im16.ppm", {"-depth", "16"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::vector<std::string> args{source.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto target = temp / c.target;
        // Only targets whose names contain "bmp" get the BMP3: prefix, which selects that BMP
        // variant in convert's output.
        args.push_back((std::string(c.target).find("bmp") != std::string::npos ? "BMP3:" : "") +
                       target.string());
        ASSERT_EQ(testsupport::runProgram(convert, args).exitCode, 0);
        // Warnings are captured around the read so a failed read prints them.
        iotest::WarningCapture warnings;
        auto image = iotest::readImage(target);
        ASSERT_TRUE(image) << warnings.text();
        const std::string expected = iotest::decodeWithImageMagick(target);
        if (image->pixelCode == 322) {
            // 16 bits per sample: ImageMagick's 8-bit decode is the high byte, rounded.
            ASSERT_EQ(expected.size(), image->voxelCount * 3);
            for (std::size_t i = 0; i < expected.size(); ++i) {
                std::uint16_t v = 0;
                // Takes sample i as two bytes in host order at byte offset 2i. For example, 65535
                // gives 65663/257 = 255, and 32896 gives 33024/257 = 128.
                std::memcpy(&v, image->data + 2 * i, 2);
                EXPECT_EQ(std::uint8_t(expected[i]), (v + 128) / 257) << i;
            }
            // The 16-bit image is not passed to asRGB, so the byte comparison below is skipped.
            continue;
        }
        const auto rgb = asRGB(*image);
        EXPECT_EQ(expected, std::string(rgb.begin(), rgb.end()));
    }
}

// The command line from PPM to BMP and back keeps every voxel; ppmtobmp's file reads the same.
TEST(Judges, ConversionsThroughTheCommandLineArePixelExact) {
    testsupport::TempDir temp;
    // The fixture is copied because the round trip writes files beside the source.
    std::filesystem::copy_file(iotest::fixture("colour8.ppm"), temp / "photo.ppm");
    // The second run reads photo.bmp, which this run must leave in the temporary directory.
    auto run = iotest::runPixvat({"-bmp", "photo.ppm"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Renaming keeps the first PPM from being overwritten when the BMP is converted back to
    // photo.ppm.
    std::filesystem::rename(temp / "photo.ppm", temp / "original.ppm");
    run = iotest::runPixvat({"-ppm", "photo.bmp"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto original = iotest::readImage(temp / "original.ppm");
    auto back = iotest::readImage(temp / "photo.ppm");
    ASSERT_TRUE(original && back);
    EXPECT_EQ(voxels(*original), voxels(*back));

    const std::string ppmtobmp = iotest::toolPath("ppmtobmp");
    // Without ppmtobmp the test returns rather than skipping, so the round-trip checks above still
    // count.
    if (ppmtobmp.empty())
        return;
    const auto made = testsupport::runProgram(ppmtobmp, {(temp / "original.ppm").string()});
    ASSERT_EQ(made.exitCode, 0);
    testsupport::writeFile(temp / "netpbm.bmp", made.out);
    auto fromNetpbm = iotest::readImage(temp / "netpbm.bmp");
    ASSERT_TRUE(fromNetpbm);
    // The netpbm BMP goes through asRGB, but the original's raw voxels are compared, so this holds
    // only while the fixture's voxels already share that layout.
    EXPECT_EQ(asRGB(*fromNetpbm), voxels(*original));
}

} // namespace
