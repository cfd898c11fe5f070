// The arithmetic, combination, geometry and median steps through the pixvat program, judged by
// netpbm where it has the same operation, and coretool pv-op for single operations.
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"
#include "tests/pixvat/formats/io_test_support.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace pixvat;
using iotest::byteAt;

namespace {

// Each test gets its own temporary folder, where pixvat, coretool pv-op and the netpbm tools all
// run, so relative names in arguments refer to files made there.
class OpsSteps : public ::testing::Test {
protected:
    // An 8-bit test image written by pixvat's writer under the name.
    void make(const std::string& name, bool colour, unsigned w, unsigned h, unsigned seed = 0) {
        // The seed shifts every byte of every channel by seed x 101, wrapping at 256, so two
        // images of one shape differ: a byte of 200 with seed 1 becomes 301 - 256 = 45.
        auto image = iotest::makeByteImage(colour, w, h, 1);
        for (std::size_t i = 0; i < image->voxelCount * image->bytesPerVoxel; ++i)
            image->data[i] = static_cast<unsigned char>(image->data[i] + seed * 101);
        // A fatal assertion in this void helper ends only the helper, not the test that called it.
        ASSERT_TRUE(iotest::writeImage(*image, temp / name));
    }
    testsupport::RunResult run(const std::vector<std::string>& args) {
        return iotest::runPixvat(args, temp.path());
    }
    testsupport::RunResult coretool(const std::vector<std::string>& args) {
        // coretool takes the operation group first, so every call is prefixed with pv-op before
        // the test's own arguments.
        std::vector<std::string> all = {"pv-op"};
        all.insert(all.end(), args.begin(), args.end());
        return testsupport::runProgram(testsupport::binDir() / "coretool", all, temp.path());
    }
    // Runs a netpbm tool with the arguments; its output goes to the named file. False when the
    // tool is missing.
    bool netpbm(const std::string& tool, const std::vector<std::string>& args,
                const std::string& out) {
        const std::string path = iotest::toolPath(tool);
        // An empty path means the tool was not found; returning false lets the caller skip the
        // test instead of failing it.
        if (path.empty())
            return false;
        const auto r = testsupport::runProgram(path, args, temp.path());
        // A failing tool is only noted, so its output is still written and the comparison that
        // follows reports as well.
        EXPECT_EQ(r.exitCode, 0) << tool << ": " << r.err;
        // The netpbm tools write their image to standard output; the captured text becomes the
        // file compared against.
        testsupport::writeFile(temp / out, r.out);
        return true;
    }
    void expectSamePixels(const std::string& a, const std::string& b) {
        // Both images are read before either is checked, so the message names both files whichever
        // is missing.
        const auto x = iotest::readImage(temp / a), y = iotest::readImage(temp / b);
        ASSERT_TRUE(x && y) << a << " " << b;
        EXPECT_TRUE(iotest::sameImage(*x, *y)) << a << " differs from " << b;
    }
    testsupport::TempDir temp;
};

TEST_F(OpsSteps, FlipsRotationsAndNegativeEqualNetpbm) {
    make("g.pgm", false, 7, 5);
    make("c.ppm", true, 5, 3);
    const struct {
        const char* step;
        const char* value;
        const char* pamflip;
    } cases[] = {{"-flip", nullptr, "-tb"},
                 {"-mirror", nullptr, "-lr"},
                 {"-rotate", "90", "-cw"},
                 {"-rotate", "180", "-r180"},
                 {"-rotate", "270", "-ccw"}};
    for (const char* input : {"g.pgm", "c.ppm"}) {
        // Dropping the first character turns g.pgm into .pgm and c.ppm into .ppm, so both outputs
        // keep the input's format.
        const std::string ext = std::string(input).substr(1);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(input) + " " + c.step + " " + (c.value ? c.value : ""));
            // Steps come after -output and before the input name; a step's value follows the step.
            std::vector<std::string> args = {"-output", "ours" + ext, c.step};
            if (c.value)
                args.push_back(c.value);
            args.push_back(input);
            ASSERT_EQ(run(args).exitCode, 0);
            // The first case finds out whether netpbm is present; skipping there ends the whole
            // test.
            if (!netpbm("pamflip", {c.pamflip, input}, "theirs" + ext))
                GTEST_SKIP() << "netpbm is not installed";
            expectSamePixels("ours" + ext, "theirs" + ext);
        }
        ASSERT_EQ(run({"-output", "neg" + ext, "-negative", input}).exitCode, 0);
        // Unlike the flip cases, a missing pnminvert fails the test rather than skipping it.
        ASSERT_TRUE(netpbm("pnminvert", {input}, "inv" + ext));
        expectSamePixels("neg" + ext, "inv" + ext);
    }
}

TEST_F(OpsSteps, ImageArithmeticEqualsPamarith) {
    make("a.pgm", false, 9, 4, 0);
    make("b.pgm", false, 9, 4, 1);
    const struct {
        const char* step;
        const char* pamarith;
    } cases[] = {{"-iadd", "-add"}, {"-isub", "-subtract"}, {"-dif", "-difference"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // pixvat takes b.pgm as the step's operand and a.pgm as the input, while pamarith gets
        // a.pgm then b.pgm, so the order of subtraction matches only if the step computes input
        // minus operand.
        ASSERT_EQ(run({"-output", "ours.pgm", c.step, "b.pgm", "a.pgm"}).exitCode, 0);
        if (!netpbm("pamarith", {c.pamarith, "a.pgm", "b.pgm"}, "theirs.pgm"))
            GTEST_SKIP() << "netpbm is not installed";
        expectSamePixels("ours.pgm", "theirs.pgm");
    }
}

TEST_F(OpsSteps, BorderCanvasMedianAndValues) {
    // A row a b c d with a mirrored left margin of 2 gives b a a b c d.
    auto row = iotest::makeByteImage(false, 4, 1, 1);
    for (unsigned x = 0; x < 4; ++x)
        row->data[x] = static_cast<unsigned char>(10 * (x + 1));
    ASSERT_TRUE(iotest::writeImage(*row, temp / "row.pgm"));
    ASSERT_EQ(
        run({"-output", "b.pgm", "-border", "2", "0", "0", "0", "0", "0", "1", "0", "row.pgm"})
            .exitCode,
        0);
    auto bordered = iotest::readImage(temp / "b.pgm");
    ASSERT_TRUE(bordered);
    // The first six bytes are the whole bordered row: two mirrored voxels, then the original four.
    EXPECT_EQ(std::vector<int>(bordered->data, bordered->data + 6),
              (std::vector<int>{20, 10, 10, 20, 30, 40}));

    // The canvas is centred: (0, 0) of 6 x 4 lands at (2, 3) of 10 x 10.
    make("six.pgm", false, 6, 4);
    // Centring puts the 6 x 4 image at ((10 - 6) / 2, (10 - 4) / 2) = (2, 3), so its last voxel
    // (5, 3) lands at (7, 6).
    ASSERT_EQ(run({"-output", "canvas.pgm", "-canvas", "10", "10", "1", "six.pgm"}).exitCode, 0);
    auto six = iotest::readImage(temp / "six.pgm");
    auto canvas = iotest::readImage(temp / "canvas.pgm");
    ASSERT_TRUE(six && canvas);
    EXPECT_EQ(canvas->width, 10u);
    EXPECT_EQ(byteAt(*canvas, 2, 3), byteAt(*six, 0, 0));
    EXPECT_EQ(byteAt(*canvas, 7, 6), byteAt(*six, 5, 3));
    // The voxel just left of the placed image shows the canvas fill of 0.
    EXPECT_EQ(byteAt(*canvas, 1, 3), 0);

    // Median 0 changes nothing; value arithmetic saturates.
    ASSERT_EQ(run({"-output", "m0.pgm", "-median", "0", "six.pgm"}).exitCode, 0);
    expectSamePixels("m0.pgm", "six.pgm");
    ASSERT_EQ(run({"-output", "v.pgm", "-add", "300", "-sub", "45", "six.pgm"}).exitCode, 0);
    auto v = iotest::readImage(temp / "v.pgm");
    ASSERT_TRUE(v);
    // Adding 300 saturates every byte at 255 and subtracting 45 then gives 210, whatever the
    // source value was.
    EXPECT_EQ(byteAt(*v, 3, 2), 210);
}

TEST_F(OpsSteps, ResamplingKeepsTheTypeInTypedFormats) {
    // An int row through -scale into TIFF; a volume resampled to isotropic voxels.
    auto row = PvCreateImage(3);
    row->Allocate(4, 1, 1);
    for (int x = 0; x < 4; ++x)
        reinterpret_cast<int*>(row->data)[x] = 10 * x;
    ASSERT_TRUE(iotest::writeImage(*row, temp / "row.tif"));
    // Four voxels 0, 10, 20, 30 stretched to eight are sampled at steps of 0.5; the last sample at
    // 3.5 lies past the final voxel and stays at 30.
    ASSERT_EQ(run({"-output", "scaled.tif", "-scale", "8", "1", "row.tif"}).exitCode, 0);
    auto scaled = iotest::readImage(temp / "scaled.tif");
    ASSERT_TRUE(scaled);
    // Code 3 is the int image the row was made as; the TIFF round trip must not narrow it to
    // bytes.
    ASSERT_EQ(scaled->pixelCode, 3u);
    const int* s = reinterpret_cast<const int*>(scaled->data);
    EXPECT_EQ(std::vector<int>(s, s + 8), (std::vector<int>{0, 5, 10, 15, 20, 25, 30, 30}));

    auto volume = iotest::makeByteImage(false, 100, 100, 10);
    ASSERT_TRUE(iotest::writeImage(*volume, temp / "v.tif"));
    // With voxels of 0.5 x 0.5 x 2, the 100 x 100 x 10 volume spans 50 x 50 x 20 units, which
    // becomes its size at one unit per voxel.
    ASSERT_EQ(run({"-output", "iso.tif", "-pixdim", "0.5", "0.5", "2", "-iso", "v.tif"}).exitCode,
              0);
    auto iso = iotest::readImage(temp / "iso.tif");
    ASSERT_TRUE(iso);
    EXPECT_EQ(iso->width, 50u);
    EXPECT_EQ(iso->height, 50u);
    EXPECT_EQ(iso->depth, 20u);
}

// -scale samples at single-precision steps of 2 / 5 = 0.4f; between 74 and 19 a colour image
// blends in single precision (74 + float(-55 x 0.4f) = 52, then 30 at 0.8f), a gray one in
// double (51.99999967 and 29.99999934, truncated).
TEST_F(OpsSteps, ScaleBlendsColourInSinglePrecision) {
    for (const bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "gray");
        auto image = iotest::makeByteImage(colour, 2, 1, 1);
        // Every channel of the first voxel is set to 74 and every channel of the second to 19.
        std::memset(image->data, 74, image->bytesPerVoxel);
        std::memset(image->data + image->bytesPerVoxel, 19, image->bytesPerVoxel);
        const std::string in = colour ? "pair.ppm" : "pair.pgm";
        ASSERT_TRUE(iotest::writeImage(*image, temp / in));
        // in.substr(4) keeps the extension, giving wide.ppm or wide.pgm.
        ASSERT_EQ(run({"-output", "wide" + in.substr(4), "-scale", "5", "1", in}).exitCode, 0);
        const auto wide = iotest::readImage(temp / ("wide" + in.substr(4)));
        ASSERT_TRUE(wide);
        ASSERT_EQ(wide->width, 5u);
        const std::vector<int> want =
            colour ? std::vector<int>{74, 52, 30, 19, 19} : std::vector<int>{74, 51, 29, 19, 19};
        for (unsigned x = 0; x < 5; ++x)
            for (unsigned c = 0; c < (colour ? 3u : 1u); ++c)
                EXPECT_EQ(byteAt(*wide, x, 0, c), want[x]) << x << " " << c;
    }
}

TEST_F(OpsSteps, BadRequestsEndWith255AndWriteNothing) {
    make("g.pgm", false, 4, 4);
    // Sixteen voxels like g.pgm, so only the shape can make -mask refuse it.
    make("wide.pgm", false, 8, 2); // as many voxels, another shape
    make("odd.pgm", false, 5, 3);
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"-output", "o.pgm", "-iadd", "missing.pgm", "g.pgm"}, "Can not read missing.pgm\n"},
        {{"-output", "o.pgm", "-scale", "-5", "10", "g.pgm"},
         "ImageBase Allocate: Zero size given! (-5 x 10 x 1)\n"},
        {{"-output", "o.pgm", "-pixdim", "0", "0", "0", "-iso", "g.pgm"},
         "ImageBase Allocate: Zero size given! (0 x 0 x 1)\n"},
        {{"-output", "o.pgm", "-mask", "wide.pgm", "g.pgm"}, "PvImage::Mask: Size unmatched!\n"},
        {{"-output", "o.pgm", "-dif", "odd.pgm", "-idiv", "g.pgm", "g.pgm"},
         "PvImage::Diff: Size unmatched!\n"},
    };
    for (const auto& c : cases) {
        // args[2] is the step's name in every case, which is enough to tell the cases apart in a
        // failure.
        SCOPED_TRACE(c.args[2]);
        const auto r = run(c.args);
        EXPECT_EQ(r.exitCode, 255);
        // The error must be the last text on standard error, not merely appear somewhere in it.
        EXPECT_TRUE(r.err.ends_with(c.err)) << r.err;
        EXPECT_FALSE(std::filesystem::exists(temp / "o.pgm"));
    }
    // Odd but defined requests finish: a wide mirrored border, a negative median radius and a
    // canvas of no slices (nothing changes on an axis that would be empty).
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-output", "o.pgm", "-border", "100", "100", "100", "100", "0",
                                   "0", "1", "0", "g.pgm"},
          {"-output", "o.pgm", "-median", "-2", "g.pgm"},
          {"-output", "o.pgm", "-canvas", "10", "10", "0", "g.pgm"},
          {"-output", "o.pgm", "-median", "100000", "g.pgm"}}) {
        SCOPED_TRACE(args[2]);
        EXPECT_EQ(run(args).exitCode, 0);
        EXPECT_TRUE(std::filesystem::exists(temp / "o.pgm"));
        // Removing the output keeps the next case's existence check from passing on an old file.
        std::filesystem::remove(temp / "o.pgm");
    }
}

TEST_F(OpsSteps, PvOpRunsSingleOperations) {
    auto zeros = iotest::makeByteImage(false, 4, 1, 1);
    std::memset(zeros->data, 0, 4);
    ASSERT_TRUE(iotest::writeImage(*zeros, temp / "zeros.pgm"));
    // Uniform noise from 0 to 100 on zeros; the exact expected values hold only while the noise
    // sequence is the same on every run.
    auto r = coretool({"zeros.pgm", "noise.pgm", "uniform", "0", "100"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto noise = iotest::readImage(temp / "noise.pgm");
    ASSERT_TRUE(noise);
    EXPECT_EQ(std::vector<int>(noise->data, noise->data + 3), (std::vector<int>{0, 56, 19}));

    auto square = iotest::makeByteImage(false, 2, 2, 1);
    const unsigned char corners[] = {0, 100, 200, 255};
    std::memcpy(square->data, corners, 4);
    ASSERT_TRUE(iotest::writeImage(*square, temp / "square.pgm"));
    // The output name - prints the interpolated value instead of writing a file: the bilinear mean
    // of 0, 100, 200 and 255 is 138.75, printed as 138.
    r = coretool({"square.pgm", "-", "interp", "0.5", "0.5", "0"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "138\n");
    // A colour pair blends in single precision: 74 + float(-55 x 0.6f) = 41, not 40.99999869.
    auto pair = PvCreateImage(321);
    pair->Allocate(2, 1, 1);
    const unsigned char pairValues[] = {74, 74, 74, 19, 19, 19};
    std::memcpy(pair->data, pairValues, 6);
    ASSERT_TRUE(iotest::writeImage(*pair, temp / "pair.ppm"));
    r = coretool({"pair.ppm", "-", "interp", "0.6", "0", "0"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "41\n");

    // The outline of a 5 x 5 square in a 9 x 9 slice: its 16 rim voxels.
    auto field = iotest::makeByteImage(false, 9, 9, 1);
    for (unsigned i = 0; i < 81; ++i)
        field->data[i] = (i % 9 >= 2 && i % 9 <= 6 && i / 9 >= 2 && i / 9 <= 6) ? 1 : 0;
    ASSERT_TRUE(iotest::writeImage(*field, temp / "field.pgm"));
    ASSERT_EQ(coretool({"field.pgm", "outline.pgm", "outline"}).exitCode, 0);
    auto outline = iotest::readImage(temp / "outline.pgm");
    ASSERT_TRUE(outline);
    int marked = 0;
    for (unsigned i = 0; i < 81; ++i)
        marked += outline->data[i] == 255;
    EXPECT_EQ(marked, 16);
    EXPECT_EQ(byteAt(*outline, 2, 2), 255);
    EXPECT_EQ(byteAt(*outline, 4, 4), 0);

    // Mosaic with block 2, on a ROI; the ROI is reset before writing.
    auto ones = iotest::makeByteImage(false, 4, 4, 1);
    std::memset(ones->data, 1, 16);
    ASSERT_TRUE(iotest::writeImage(*ones, temp / "ones.pgm"));
    auto twos = iotest::makeByteImage(false, 4, 4, 1);
    std::memset(twos->data, 2, 16);
    ASSERT_TRUE(iotest::writeImage(*twos, temp / "twos.pgm"));
    // Blocks of 2 alternate between the input and the operand, starting with the input in the
    // top-left block.
    ASSERT_EQ(coretool({"ones.pgm", "mosaic.pgm", "mosaic", "twos.pgm", "2"}).exitCode, 0);
    auto mosaic = iotest::readImage(temp / "mosaic.pgm");
    ASSERT_TRUE(mosaic);
    EXPECT_EQ(std::vector<int>(mosaic->data, mosaic->data + 16),
              (std::vector<int>{1, 1, 2, 2, 1, 1, 2, 2, 2, 2, 1, 1, 2, 2, 1, 1}));
    // Only columns 1 and 2 of the first row get the 5, and the written image keeps the full width
    // of 4.
    ASSERT_EQ(coretool({"ones.pgm", "part.pgm", "add", "5", "--roi", "1", "2", "0", "0", "0", "0"})
                  .exitCode,
              0);
    auto part = iotest::readImage(temp / "part.pgm");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->width, 4u);
    EXPECT_EQ(std::vector<int>(part->data, part->data + 4), (std::vector<int>{1, 6, 6, 1}));

    // Colour pairs of brighter and darker.
    auto a = PvCreateImage(321), b = PvCreateImage(321);
    a->Allocate(2, 1, 1);
    b->Allocate(2, 1, 1);
    // In the first voxel a is darker in two channels but brighter in one, so the results show
    // whether whole voxels or single channels are compared.
    const unsigned char av[] = {10, 200, 10, 10, 10, 10}, bv[] = {20, 100, 20, 20, 20, 20};
    std::memcpy(a->data, av, 6);
    std::memcpy(b->data, bv, 6);
    ASSERT_TRUE(iotest::writeImage(*a, temp / "a.ppm"));
    ASSERT_TRUE(iotest::writeImage(*b, temp / "b.ppm"));
    ASSERT_EQ(coretool({"a.ppm", "br.ppm", "brighter", "b.ppm"}).exitCode, 0);
    ASSERT_EQ(coretool({"a.ppm", "dk.ppm", "darker", "b.ppm", "0"}).exitCode, 0);
    auto br = iotest::readImage(temp / "br.ppm"), dk = iotest::readImage(temp / "dk.ppm");
    ASSERT_TRUE(br && dk);
    // Brighter keeps a's first voxel whole (10, 200, 10) rather than mixing channels into 20, 200,
    // 20.
    EXPECT_EQ(std::vector<int>(br->data, br->data + 6),
              (std::vector<int>{10, 200, 10, 20, 20, 20}));
    EXPECT_EQ(std::vector<int>(dk->data, dk->data + 6),
              (std::vector<int>{20, 100, 20, 10, 10, 10}));

    // Bad arguments: 2; an unreadable operand: 255.
    EXPECT_EQ(coretool({"ones.pgm", "x.pgm", "add", "ten"}).exitCode, 2);
    EXPECT_EQ(coretool({"ones.pgm", "x.pgm", "darker", "twos.pgm", "3"}).exitCode, 2);
    EXPECT_EQ(coretool({"ones.pgm", "x.pgm", "unknown"}).exitCode, 2);
    EXPECT_EQ(coretool({"ones.pgm", "x.pgm", "iadd", "nothing.pgm"}).exitCode, 255);
    EXPECT_FALSE(std::filesystem::exists(temp / "x.pgm"));
}

} // namespace
