// The processing driver through the pixvat program: reading, the wired steps, the 8-bit
// conversion with automatic contrast, image lists, output naming and exit statuses.
#include "pixvat/cli/pixvat_main.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"
#include "tests/pixvat/formats/io_test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

using namespace pixvat;
using iotest::byteAt;

namespace {

// A temporary folder holding copies of fixtures, where pixvat runs and writes.
class DriverRun : public ::testing::Test {
protected:
    void copy(const std::string& name, const std::string& as = {}) {
        std::filesystem::copy_file(iotest::fixture(name), temp / (as.empty() ? name : as));
    }
    testsupport::RunResult run(const std::vector<std::string>& args) {
        return iotest::runPixvat(args, temp.path());
    }
    testsupport::TempDir temp;
};

TEST_F(DriverRun, PlainConversionReportsLoadAndWriteOnly) {
    copy("bmp8_gray.bmp");
    const auto r = run({"-pgm", "bmp8_gray.bmp"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "\nImage bmp8_gray.bmp loaded successfully!\n"
                     "Image bmp8_gray.pgm written successfully!\n");
    auto image = iotest::readImage(temp / "bmp8_gray.pgm");
    ASSERT_TRUE(image);
    EXPECT_EQ(byteAt(*image, 4, 2), 8);
}

TEST_F(DriverRun, StepsRunInOrderAndReportTheirTime) {
    copy("colour8.ppm");
    const auto r = run({"-output", "g.pgm", "-rgb", "-gray", "colour8.ppm"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Processing ... done!\nImage g.pgm written successfully!\n"
                         "Processing time "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 10), " seconds!\n");
    auto image = iotest::readImage(temp / "g.pgm");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelCode, 65u);
}

TEST_F(DriverRun, IntensityNeedsAnEightBitImage) {
    copy("gray8_comments.pgm");
    copy("gray16.pgm");
    auto r = run({"-output", "out.pgm", "-intensity", "37", "200", "gray8_comments.pgm"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto image = iotest::readImage(temp / "out.pgm");
    ASSERT_TRUE(image);
    EXPECT_EQ(byteAt(*image, 1, 0), 200);
    EXPECT_EQ(byteAt(*image, 2, 0), 74);

    r = run({"-output", "out16.pgm", "-intensity", "1", "2", "gray16.pgm"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.err.find("BYTE image is required!\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(temp / "out16.pgm"));
}

// -contrast maps the given window onto 0..255 of a new 8-bit image.
TEST_F(DriverRun, ContrastWindow) {
    copy("gray16.pgm");
    const auto r = run({"-output", "c.pgm", "-contrast", "300", "3307", "gray16.pgm"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto image = iotest::readImage(temp / "c.pgm");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelCode, 65u);
    EXPECT_EQ(byteAt(*image, 0, 0), 0);   // 300
    EXPECT_EQ(byteAt(*image, 1, 0), 84);  // 1300: 1000 x 255 / 3007 = 84.8
    EXPECT_EQ(byteAt(*image, 2, 1), 170); // 2307: 2007 x 255 / 3007 = 170.2
    EXPECT_NEAR(byteAt(*image, 3, 1), 255, 1);
}

TEST_F(DriverRun, InfoWithStepsWritesNothing) {
    copy("colour8.ppm");
    const auto r = run({"-info", "-gray", "colour8.ppm"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("Processing ... done!\n"), std::string::npos);
    EXPECT_EQ(r.err.find("Processing time"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);
}

// A 16-bit image bound for an 8-bit format is windowed by automatic contrast, which ignores
// the 0.2 % of voxels at each end: the single 0 and 65535 voxels do not stretch the window.
TEST_F(DriverRun, SixteenBitToBmpUsesAutomaticContrast) {
    copy("contrast16.pgm");
    const auto r = run({"-bmp", "contrast16.pgm"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto image = iotest::readImage(temp / "contrast16.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelCode, 65u);
    // Window: min + i / scale .. min + j / scale with i = 3, j = 7 and scale = 255 / 65535,
    // that is 771 .. 1799, stretched onto 0 .. 255.
    const auto expected = [](double v) {
        return v <= 771 ? 0 : v >= 1799 ? 255 : int((v - 771) * 255 / 1028);
    };
    EXPECT_EQ(byteAt(*image, 0, 0), 0);   // value 0
    EXPECT_EQ(byteAt(*image, 1, 0), 255); // value 65535
    for (const unsigned i : {2u, 100u, 600u, 999u}) {
        const double value = 1000 + (i - 2);
        EXPECT_NEAR(byteAt(*image, i % 40, i / 40), expected(value), 1) << value;
    }
}

TEST_F(DriverRun, ImageListsBecomeVolumes) {
    copy("gray8_comments.pgm");
    copy("gray16.pgm");
    copy("volume.list");
    testsupport::writeFile(temp / "odd.list",
                           "#  0.5 0.5 2.5\r\ngray8_comments.pgm\r\nmissing.pgm\r\n\r\n"
                           "gray8_comments.pgm");
    auto r = run({"-info", "-list", "odd.list"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Image Size: 3 x 2 x 2\nPixel Size: 0.5 x 0.5 x 2.5\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("Can not open file missing.pgm!"), std::string::npos);

    testsupport::writeFile(temp / "empty.list", "\n\n");
    r = run({"-info", "-list", "empty.list"});
    EXPECT_EQ(r.exitCode, 255);
    r = run({"-info", "-list", "no_such.list"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.out.find("Can not open list file no_such.list!\n"), std::string::npos);

    // A volume goes into one file of the name's format; BMP keeps its first slice.
    r = run({"-list", "-bmp", "volume.list"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Image volume.bmp written successfully!\n"), std::string::npos);
}

// Every path that writes ends with 255 when its write fails, and writes nothing: -mcrop
// writes no channel when one of them can not be written (a folder holds b.pgm).
TEST_F(DriverRun, FailedWritesEndWith255) {
    copy("colour8.ppm");
    copy("gray8_comments.pgm", "ch1.pgm");
    copy("gray8_comments.pgm", "ch2.pgm");
    std::filesystem::create_directories(temp / "in");
    copy("gray8_comments.pgm", "in/a.pgm");
    copy("gray8_comments.pgm", "in/b.pgm");
    std::filesystem::create_directory(temp / "b.pgm");
    const struct {
        std::vector<std::string> args;
        const char* message;
        const char* unwritten;
    } cases[] = {
        {{"-output", "no_dir/out.bmp", "colour8.ppm"},
         "Can not open file no_dir/out.bmp!",
         "no_dir"},
        {{"-output", "no_dir/seg.pgm", "-mkmean", "2", "ch1.pgm", "ch2.pgm"},
         "Can not open file no_dir/seg.pgm!",
         "no_dir"},
        {{"-mcrop", "in/a.pgm", "in/b.pgm"}, "Can not open file b.pgm!", "a.pgm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[2]);
        const auto r = run(c.args);
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("written successfully"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(temp / c.unwritten));
    }
}

TEST(Driver, InformationOfAFloatImage) {
    auto image = PvCreateImage(5);
    image->Allocate(2, 2, 1);
    const float values[4] = {0.0f, 1.5f, -2.25f, 4.0f};
    std::memcpy(image->data, values, sizeof values);
    std::ostringstream out;
    PrintImageInfo(out, *image, "f.raw");
    // Hand-computed: without the 0 voxel mean 13/12, population deviation sqrt(6.597222);
    // with it mean 0.8125, deviation sqrt(5.167969).
    EXPECT_EQ(out.str(), "\nGrayFloat Image: f.raw\n"
                         "Image Size: 2 x 2 x 1\n"
                         "Pixel Size: 1 x 1 x 1\n"
                         "Excluding background pixels (0): \n"
                         "    mean: 1.08333\tstddev: 2.56851\n"
                         "    min: -2.25\tmax: 4\n"
                         "    number of pixels: 3\n"
                         "Including background pixels (0): \n"
                         "    mean: 0.8125\tstddev: 2.27332\n"
                         "    min: -2.25\tmax: 4\n");
}

TEST(Driver, SliceFileNames) {
    EXPECT_EQ(SliceFileName("photo.png", 0, 3), "photo0.png");
    EXPECT_EQ(SliceFileName("a.b/photo.png", 12, 13), "a.b/photo12.png");
    EXPECT_EQ(SliceFileName("photo.png", 0, 1), "photo.png");
    EXPECT_EQ(SliceFileName("out", 2, 3), "out2");
}

} // namespace
