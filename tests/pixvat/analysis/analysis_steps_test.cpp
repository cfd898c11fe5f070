// The -morphing and -mkmean command lines, and the batch tool's matrix and warp commands.
#include "pixvat/image/PvImageBase.h"
#include "tests/common/test_support.h"
#include "tests/pixvat/formats/io_test_support.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

namespace {

// Writes a binary P5 PGM with maxval 255 followed by the raw bytes. Callers pass exactly w * h
// values.
void WritePgm(const std::filesystem::path& path, unsigned w, unsigned h,
              const std::vector<unsigned char>& values) {
    std::string bytes = "P5 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
    bytes.append(values.begin(), values.end());
    testsupport::writeFile(path, bytes);
}

// Runs the batch tool from the build's binary folder, with dir as its working folder.
testsupport::RunResult Coretool(const std::vector<std::string>& args,
                                const std::filesystem::path& dir) {
    return testsupport::runProgram(testsupport::binDir() / "coretool", args, dir);
}

} // namespace

TEST(AnalysisSteps, MorphingWritesNumberedFrames) {
    testsupport::TempDir temp;
    WritePgm(temp / "src.pgm", 8, 6, std::vector<unsigned char>(48, 0));
    WritePgm(temp / "dst.pgm", 8, 6, std::vector<unsigned char>(48, 200));
    testsupport::writeFile(temp / "a.lm", "4 1 4 1 1 1 6 1 1 4 6 4\n");
    auto run =
        iotest::runPixvat({"-morphing", "3", "a.lm", "a.lm", "src.pgm", "dst.pgm"}, temp.path());
    // The frame count given on the command line is echoed as "Morphing(3)". No warp step is
    // reported.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("    Morphing(3)...done!"), std::string::npos);
    EXPECT_EQ(run.err.find("Warping"), std::string::npos);
    // A count of 3 gives five frames, numbered 0 to 4.
    for (int k = 0; k < 5; ++k) {
        // Named after the last argument, written as TIFF.
        const std::string frame =
            testsupport::readFile(temp / ("dst" + std::to_string(k) + ".pgm"));
        ASSERT_GE(frame.size(), 4u);
        // The first four bytes are the little-endian TIFF signature, even though the file name
        // ends in .pgm.
        EXPECT_EQ(frame.substr(0, 4), std::string("II*\0", 4));
    }

    // A missing file, a short list, a non-number and a negative count all end with the same "Can
    // not open" message and exit 255. Parse failures are not told apart from a missing file.
    const struct {
        const char* name;
        const char* landmarks;
        const char* message;
    } bad[] = {
        {"missing", nullptr, "Can not open the source landmark file missing.lm"},
        {"ends early", "4 1 4 1 1 1 6", "Can not open the source landmark file bad.lm"},
        {"a word", "4 1 4 1 one 1 6 1 1 4 6 4", "Can not open the source landmark file bad.lm"},
        {"declared -1", "-1 1 2 0 1 1 2 2", "Can not open the source landmark file bad.lm"}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        std::string name = "missing.lm";
        if (c.landmarks) {
            testsupport::writeFile(temp / "bad.lm", c.landmarks);
            name = "bad.lm";
        }
        // Only the source landmark file varies. The target stays the valid a.lm, so the message
        // must name the source.
        run =
            iotest::runPixvat({"-morphing", "1", name, "a.lm", "src.pgm", "dst.pgm"}, temp.path());
        EXPECT_EQ(run.exitCode, 255);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST(AnalysisSteps, MultispectralLabelsAndReadFailures) {
    testsupport::TempDir temp;
    std::vector<unsigned char> a, b;
    // Channel 1 splits the 8 x 8 image into its top and bottom halves. Channel 2 alternates by
    // column parity. Together they form four groups of 16 voxels.
    for (int i = 0; i < 64; ++i) {
        a.push_back(i < 32 ? 20 : 200);
        b.push_back(i % 2 ? 40 : 180);
    }
    WritePgm(temp / "ch1.pgm", 8, 8, a);
    WritePgm(temp / "ch2.pgm", 8, 8, b);
    auto run = iotest::runPixvat({"-mkmean", "4", "ch1.pgm", "ch2.pgm"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("4 spectral K-means segmentation..."), std::string::npos);
    // The result is named after the last channel given.
    const std::string seg = testsupport::readFile(temp / "ch2.seg.pgm");
    ASSERT_GT(seg.size(), 64u);
    // Four groups of 16, each one label.
    std::set<int> labels(seg.end() - 64, seg.end());
    EXPECT_EQ(labels.size(), 4u);

    // A missing second channel fails with 255 and leaves no result file behind.
    run = iotest::runPixvat({"-mkmean", "2", "ch1.pgm", "nothing.pgm"}, temp.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_NE(run.err.find("Can not read nothing.pgm"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(temp / "nothing.seg.pgm"));
}

TEST(AnalysisSteps, BatchToolMatricesAndWarp) {
    testsupport::TempDir temp;
    testsupport::writeFile(temp / "m.txt", "4 7\n2 6\n");
    auto run = Coretool({"pv-inverse", "m.txt"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The inverse of [[4, 7], [2, 6]], whose determinant is 10, is [[0.6, -0.7], [-0.2, 0.4]]. It
    // is printed with 17 significant digits, so the exact rounding of the computation is pinned.
    EXPECT_EQ(run.out, "0.59999999999999998 -0.69999999999999973\n"
                       "-0.20000000000000001 0.39999999999999997\n");
    testsupport::writeFile(temp / "empty.txt", "");
    run = Coretool({"pv-inverse", "empty.txt"}, temp.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.err, "Matrix Inverse: Matrix is empty!\n");
    testsupport::writeFile(temp / "ragged.txt", "1 2\n3\n");
    // Rows of unequal length end with exit code 2, a different path from the empty-matrix refusal.
    EXPECT_EQ(Coretool({"pv-inverse", "ragged.txt"}, temp.path()).exitCode, 2);

    testsupport::writeFile(temp / "data.txt", "3 4\n-1 0\n1 0\n1 4\n");
    run = Coretool({"pv-eigen", "data.txt"}, temp.path());
    ASSERT_EQ(run.exitCode, 0);
    // Every row is a sample. The x values 3, -1, 1, 1 average 1 and the y values 4, 0, 0, 4
    // average 2.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "mean 1 2");
    testsupport::writeFile(temp / "one.txt", "1 2\n");
    run = Coretool({"pv-eigen", "one.txt"}, temp.path());
    // A single sample gives exit 1 and prints "false".
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "false\n");

    // A 16-bit image is warped as its 8-bit copy.
    std::string bytes = "P5 4 3 65535\n";
    // 24 bytes make 4 x 3 two-byte samples.
    bytes.append(24, '\x01');
    testsupport::writeFile(temp / "wide.pgm", bytes);
    testsupport::writeFile(temp / "lm.txt", "3 1 3 0 0 0 3 0 0 2\n");
    run = Coretool({"pv-warp", "wide.pgm", "lm.txt", "lm.txt", "out.tif"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The warp warns about the pixel format yet still exits 0 and reports its warping step.
    EXPECT_NE(run.err.find("ThinPlateWarp: Warning, Unsupported pixel format 66!"),
              std::string::npos);
    EXPECT_NE(run.err.find("    Warping(3)..."), std::string::npos);
}

namespace {

// The 8-bit voxels of a binary PGM (the bytes after its header).
std::vector<unsigned char> PgmVoxels(const std::filesystem::path& path, std::size_t count) {
    const std::string bytes = testsupport::readFile(path);
    if (bytes.size() < count)
        return {};
    // Takes the last count bytes, so any header length works. A file shorter than count gives an
    // empty vector.
    return std::vector<unsigned char>(bytes.end() - std::ptrdiff_t(count), bytes.end());
}

void WritePgm16(const std::filesystem::path& path, unsigned w, unsigned h,
                const std::vector<unsigned>& values) {
    // Each 16-bit sample is written high byte first, the byte order binary PGM uses for maxval
    // above 255.
    std::string bytes = "P5 " + std::to_string(w) + " " + std::to_string(h) + " 65535\n";
    for (const unsigned v : values) {
        bytes += char(v >> 8);
        bytes += char(v & 255);
    }
    testsupport::writeFile(path, bytes);
}

} // namespace

TEST(AnalysisSteps, HistogramPlotNamingAndBars) {
    testsupport::TempDir temp;
    // Values 0..255 once each, value 10 eleven times more: bins are values.
    std::vector<unsigned char> values;
    // Value 10 ends with 11 voxels. Value 20 ends with 23: 1 + 10 + 12 from padding 276 values to
    // 288. Every other value has 1.
    for (int v = 0; v < 256; ++v)
        values.push_back(static_cast<unsigned char>(v));
    values.insert(values.end(), 10, 10);
    values.insert(values.end(), 10, 20);
    values.resize(24 * 12, 20);
    WritePgm(temp / "n.pgm", 24, 12, values);
    auto run = iotest::runPixvat({"-hist", "n.pgm"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto plot = iotest::readImage(temp / "n.hist.png");
    ASSERT_TRUE(plot);
    ASSERT_EQ(plot->width, 256u);
    ASSERT_EQ(plot->height, 100u);
    std::vector<int> counts(256, 0);
    for (const unsigned char v : values)
        ++counts[v];
    const int max = *std::max_element(counts.begin(), counts.end());
    for (int bin = 0; bin < 256; ++bin) {
        int bar = 0;
        for (unsigned y = 0; y < 100; ++y)
            bar += iotest::byteAt(*plot, unsigned(bin), y) == 0;
        // Each bar is the number of zero bytes in its column, scaled as count * 99 / max with max
        // 23. Value 20 draws 99, value 10 draws 11 * 99 / 23 = 47, and every other value draws 4.
        ASSERT_EQ(bar, counts[bin] * 99 / max) << bin;
    }

    WritePgm(temp / "zero.pgm", 8, 8, std::vector<unsigned char>(64, 0));
    // With -noback the all-zero image draws no bar. Every byte of the 256 x 100 plot stays 200.
    run = iotest::runPixvat({"-noback", "-hist", "zero.pgm"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto empty = iotest::readImage(temp / "zero.hist.png");
    ASSERT_TRUE(empty);
    for (unsigned i = 0; i < 25600; ++i)
        ASSERT_EQ(empty->data[i], 200) << i;
}

TEST(AnalysisSteps, SmallRegionsAndRefusedTypes) {
    testsupport::TempDir temp;
    // 192 x 192 voxels, each unlike all eight neighbours: 36,864 one-voxel regions.
    std::vector<unsigned char> values;
    // Each 3 x 3 tile holds the nine values 1 to 9 once each, so no voxel equals any of its eight
    // neighbours.
    for (unsigned y = 0; y < 192; ++y)
        for (unsigned x = 0; x < 192; ++x)
            values.push_back(static_cast<unsigned char>(1 + x % 3 + 3 * (y % 3)));
    WritePgm(temp / "dots.pgm", 192, 192, values);
    auto run = iotest::runPixvat({"-small", "2", "-output", "out.pgm", "dots.pgm"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // With a minimum of 2, every one-voxel region is cleared to 0.
    EXPECT_EQ(PgmVoxels(temp / "out.pgm", values.size()),
              std::vector<unsigned char>(values.size(), 0));

    // A volume is cleaned slice by slice, every slice: three slices of 50, each with a 2 x 2
    // island of 100, come out all 50.
    std::vector<unsigned char> slice(10 * 8, 50);
    for (unsigned y = 3; y <= 4; ++y)
        for (unsigned x = 4; x <= 5; ++x)
            slice[y * 10 + x] = 100;
    std::string list;
    for (int k = 0; k < 3; ++k) {
        const std::string name = "s" + std::to_string(k) + ".pgm";
        WritePgm(temp / name, 10, 8, slice);
        list += name + "\n";
    }
    testsupport::writeFile(temp / "islands.list", list);
    // -list reads one file name per line and stacks the slices into a volume of depth 3.
    run = iotest::runPixvat({"-list", "-small", "5", "-output", "clean.tif", "islands.list"},
                            temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto clean = iotest::readImage(temp / "clean.tif");
    ASSERT_TRUE(clean);
    ASSERT_EQ(clean->depth, 3u);
    for (unsigned z = 0; z < 3; ++z)
        for (unsigned y = 0; y < 8; ++y)
            for (unsigned x = 0; x < 10; ++x)
                ASSERT_EQ(iotest::byteAt(*clean, x, y, 0, z), 50) << x << " " << y << " " << z;

    // A colour input is refused with 255, and no output file is created.
    testsupport::writeFile(temp / "colour.ppm", "P6 2 1 255\n\x10\x20\x30\x40\x50\x60");
    run = iotest::runPixvat({"-small", "2", "-output", "c.ppm", "colour.ppm"}, temp.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_NE(run.err.find("Input is not a uchar image!\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(temp / "c.ppm"));
}

TEST(AnalysisSteps, KmeanClassCounts) {
    testsupport::TempDir temp;
    std::vector<unsigned char> values;
    for (int i = 0; i < 256; ++i)
        values.push_back(static_cast<unsigned char>(i));
    WritePgm(temp / "ramp.pgm", 16, 16, values);
    // Asking for 12 classes only warns. The labels then reach 9 at most.
    auto run = iotest::runPixvat({"-kmean", "12", "ramp.pgm"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("TreeKMean: Warning, The number of classes should be less than 10!"),
              std::string::npos);
    const auto labels = PgmVoxels(temp / "ramp.seg.pgm", 256);
    ASSERT_EQ(labels.size(), 256u);
    EXPECT_EQ(*std::max_element(labels.begin(), labels.end()), 9);
    // The input is a ramp, so the labels never decrease along it.
    EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));

    // A single class is refused outright, and nothing is written.
    run = iotest::runPixvat({"-kmean", "1", "-output", "one.pgm", "ramp.pgm"}, temp.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_NE(run.err.find("TreeKMean: The number of classes must be more than 1!"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(temp / "one.pgm"));
}

// The MRI slice of the plotting library's sample data (256 x 256, 16-bit, little-endian), as
// 16-bit and as 8-bit PGM: every voxel of -kmean 4 is nearest to the mean of its class.
TEST(AnalysisSteps, KmeanOnMriSlice) {
    const std::filesystem::path sample = "/usr/share/matplotlib/mpl-data/sample_data/s1045.ima.gz";
    // The test is skipped when the sample file is absent.
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << "python-matplotlib-data is not installed";
    testsupport::TempDir temp;
    const auto gunzip = testsupport::runProgram("/bin/gzip", {"-dc", sample.string()});
    ASSERT_EQ(gunzip.out.size(), 256u * 256u * 2u);
    std::vector<unsigned> wide;
    // The sample stores each value low byte first.
    for (std::size_t i = 0; i < gunzip.out.size(); i += 2)
        wide.push_back(unsigned((unsigned char)gunzip.out[i]) |
                       unsigned((unsigned char)gunzip.out[i + 1]) << 8);
    const unsigned top = *std::max_element(wide.begin(), wide.end());
    std::vector<unsigned char> narrow;
    for (const unsigned v : wide)
        narrow.push_back(static_cast<unsigned char>(v * 255 / top));
    WritePgm16(temp / "mri16.pgm", 256, 256, wide);
    WritePgm(temp / "mri8.pgm", 256, 256, narrow);

    for (const bool eight : {false, true}) {
        SCOPED_TRACE(eight ? "8-bit" : "16-bit");
        const std::string name = eight ? "mri8.pgm" : "mri16.pgm";
        auto run = iotest::runPixvat({"-kmean", "4", "-output", "seg.pgm", name}, temp.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto labels = PgmVoxels(temp / "seg.pgm", wide.size());
        ASSERT_EQ(labels.size(), wide.size());
        std::vector<double> sum(4, 0), count(4, 0);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            ASSERT_LT(labels[i], 4);
            sum[labels[i]] += eight ? narrow[i] : wide[i];
            ++count[labels[i]];
        }
        // Each voxel must be no farther from its own class mean than from any non-empty class's
        // mean, within 1e-6. This is the resting condition of K-means.
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const double v = eight ? narrow[i] : wide[i];
            const double own = std::fabs(v - sum[labels[i]] / count[labels[i]]);
            for (int k = 0; k < 4; ++k) {
                if (count[k] > 0) {
                    ASSERT_LE(own, std::fabs(v - sum[k] / count[k]) + 1e-6) << i;
                }
            }
        }
    }
}

TEST(AnalysisSteps, CropAndMultiCrop) {
    testsupport::TempDir temp;
    std::vector<unsigned char> values(100, 0);
    values[3 * 10 + 2] = 255;
    values[7 * 10 + 5] = 255;
    WritePgm(temp / "dots.pgm", 10, 10, values);
    auto run = iotest::runPixvat({"-crop", "-output", "crop.pgm", "dots.pgm"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto ours = iotest::readImage(temp / "crop.pgm");
    ASSERT_TRUE(ours);
    // The dots at (2, 3) and (5, 7) span x 2 to 5 and y 3 to 7, a box of 4 by 5.
    EXPECT_EQ(ours->width, 4u);
    EXPECT_EQ(ours->height, 5u);
    // When pnmcrop is installed, its black-border crop serves as a second check on size and
    // voxels.
    if (testsupport::haveTool("pnmcrop")) {
        const auto judge = testsupport::runProgram(
            "/bin/sh", {"-c", "pnmcrop -black dots.pgm > judge.pgm"}, temp.path());
        ASSERT_EQ(judge.exitCode, 0) << judge.err;
        const auto theirs = iotest::readImage(temp / "judge.pgm");
        ASSERT_TRUE(theirs);
        EXPECT_EQ(theirs->width, ours->width);
        EXPECT_EQ(theirs->height, ours->height);
        EXPECT_EQ(std::vector<unsigned char>(theirs->data, theirs->dataEnd),
                  std::vector<unsigned char>(ours->data, ours->dataEnd));
    }

    // Channels with objects in different places are cut to their union box, written under
    // their base names into the current folder.
    std::filesystem::create_directory(temp / "in");
    std::vector<unsigned char> a(64, 0), b(64, 0);
    // Channel a has dots at (1, 1) and (3, 2), and channel b has one at (5, 6). The union spans x
    // 1 to 5 and y 1 to 6, a box of 5 by 6.
    a[1 * 8 + 1] = a[2 * 8 + 3] = 9;
    b[6 * 8 + 5] = 7;
    WritePgm(temp / "in" / "a.pgm", 8, 8, a);
    WritePgm(temp / "in" / "b.pgm", 8, 8, b);
    run = iotest::runPixvat({"-mcrop", "in/a.pgm", "in/b.pgm"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* name : {"a.pgm", "b.pgm"}) {
        const auto cut = iotest::readImage(temp / name);
        ASSERT_TRUE(cut) << name;
        EXPECT_EQ(cut->width, 5u);
        EXPECT_EQ(cut->height, 6u);
    }
    // After the cut, b's dot moves from (5, 6) to (4, 5).
    EXPECT_EQ(iotest::byteAt(*iotest::readImage(temp / "b.pgm"), 4, 5), 7);

    // a.pgm is removed first, so the existence check below shows that a failed run writes no
    // channel.
    std::filesystem::remove(temp / "a.pgm");
    run = iotest::runPixvat({"-mcrop", "in/a.pgm", "in/none.pgm"}, temp.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_NE(run.err.find("Can not read in/none.pgm\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(temp / "a.pgm"));
}

TEST(AnalysisSteps, ThresholdsAndBlurKeepWideTypes) {
    testsupport::TempDir temp;
    WritePgm16(temp / "wide.pgm", 4, 1, {50, 100, 5000, 60000});
    auto run =
        iotest::runPixvat({"-thres", "100", "5000", "-output", "t.tif", "wide.pgm"}, temp.path());
    // Thresholds 100 and 5000 are inclusive: both values survive, while 50 and 60000 become 0.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto image = iotest::readImage(temp / "t.tif");
    ASSERT_TRUE(image);
    // The output's pixel code is pinned and its values are read as 16-bit words.
    ASSERT_EQ(image->pixelCode, 66u);
    const std::vector<int> want{0, 100, 5000, 0};
    for (unsigned x = 0; x < 4; ++x)
        EXPECT_EQ(iotest::wordAt(*image, x, 0), want[x]) << x;

    // -gaussian with no size leaves the 16-bit row unchanged.
    run = iotest::runPixvat({"-gaussian", "-output", "g.tif", "wide.pgm"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    image = iotest::readImage(temp / "g.tif");
    ASSERT_TRUE(image);
    const std::vector<int> same{50, 100, 5000, 60000};
    for (unsigned x = 0; x < 4; ++x)
        EXPECT_EQ(iotest::wordAt(*image, x, 0), same[x]) << x;

    WritePgm(temp / "flat.pgm", 9, 9, std::vector<unsigned char>(81, 123));
    run = iotest::runPixvat(
        {"-gaussian", "2", "-erosion", "1", "100000", "-output", "f.pgm", "flat.pgm"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(PgmVoxels(temp / "f.pgm", 81), std::vector<unsigned char>(81, 0));
    run = iotest::runPixvat({"-gaussian", "2", "-output", "f.pgm", "flat.pgm"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The blur alone keeps a flat image flat at 123, borders included.
    EXPECT_EQ(PgmVoxels(temp / "f.pgm", 81), std::vector<unsigned char>(81, 123));
}
