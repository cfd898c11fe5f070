// The -morphing and -mkmean command lines, and the batch tool's matrix and warp commands.
#include "tests/common/test_support.h"
#include "tests/pixvat/formats/io_test_support.h"

#include <fstream>
#include <set>

namespace {

void WritePgm(const std::filesystem::path& path, unsigned w, unsigned h,
              const std::vector<unsigned char>& values) {
    std::string bytes = "P5 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
    bytes.append(values.begin(), values.end());
    testsupport::writeFile(path, bytes);
}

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
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("    Morphing(3)...done!"), std::string::npos);
    EXPECT_EQ(run.err.find("Warping"), std::string::npos);
    for (int k = 0; k < 5; ++k) {
        // Named after the last argument, written as TIFF.
        const std::string frame =
            testsupport::readFile(temp / ("dst" + std::to_string(k) + ".pgm"));
        ASSERT_GE(frame.size(), 4u);
        EXPECT_EQ(frame.substr(0, 4), std::string("II*\0", 4));
    }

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
        run =
            iotest::runPixvat({"-morphing", "1", name, "a.lm", "src.pgm", "dst.pgm"}, temp.path());
        EXPECT_EQ(run.exitCode, 255);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST(AnalysisSteps, MultispectralLabelsAndReadFailures) {
    testsupport::TempDir temp;
    std::vector<unsigned char> a, b;
    for (int i = 0; i < 64; ++i) {
        a.push_back(i < 32 ? 20 : 200);
        b.push_back(i % 2 ? 40 : 180);
    }
    WritePgm(temp / "ch1.pgm", 8, 8, a);
    WritePgm(temp / "ch2.pgm", 8, 8, b);
    auto run = iotest::runPixvat({"-mkmean", "4", "ch1.pgm", "ch2.pgm"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("4 spectral K-means segmentation..."), std::string::npos);
    const std::string seg = testsupport::readFile(temp / "ch2.seg.pgm");
    ASSERT_GT(seg.size(), 64u);
    // Four groups of 16, each one label.
    std::set<int> labels(seg.end() - 64, seg.end());
    EXPECT_EQ(labels.size(), 4u);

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
    EXPECT_EQ(run.out, "0.59999999999999998 -0.69999999999999973\n"
                       "-0.20000000000000001 0.39999999999999997\n");
    testsupport::writeFile(temp / "empty.txt", "");
    run = Coretool({"pv-inverse", "empty.txt"}, temp.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.err, "Matrix Inverse: Matrix is empty!\n");
    testsupport::writeFile(temp / "ragged.txt", "1 2\n3\n");
    EXPECT_EQ(Coretool({"pv-inverse", "ragged.txt"}, temp.path()).exitCode, 2);

    testsupport::writeFile(temp / "data.txt", "3 4\n-1 0\n1 0\n1 4\n");
    run = Coretool({"pv-eigen", "data.txt"}, temp.path());
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "mean 1 2");
    testsupport::writeFile(temp / "one.txt", "1 2\n");
    run = Coretool({"pv-eigen", "one.txt"}, temp.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "false\n");

    // A 16-bit image is warped as its 8-bit copy.
    std::string bytes = "P5 4 3 65535\n";
    bytes.append(24, '\x01');
    testsupport::writeFile(temp / "wide.pgm", bytes);
    testsupport::writeFile(temp / "lm.txt", "3 1 3 0 0 0 3 0 0 2\n");
    run = Coretool({"pv-warp", "wide.pgm", "lm.txt", "lm.txt", "out.tif"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("ThinPlateWarp: Warning, Unsupported pixel format 66!"),
              std::string::npos);
    EXPECT_NE(run.err.find("    Warping(3)..."), std::string::npos);
}
