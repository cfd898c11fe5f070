// Robustness of the driver: odd requests to the image operations, special and huge files named
// as inputs, failed slice writes and image lists with names that yield nothing. Run again under
// AddressSanitizer by ./test.
#include "pixvat/image/PvImageBase.h"
#include "tests/pixvat/formats/io_test_support.h"

#include <chrono>
#include <gtest/gtest.h>
#include <set>

namespace {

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

// Runs pixvat in a folder, killed after 20 s: a run that blocks has not ended.
testsupport::RunResult runCut(const std::vector<std::string>& args,
                              const std::filesystem::path& dir) {
    return testsupport::runProgramFor(std::chrono::seconds(20), testsupport::binDir() / "pixvat",
                                      args, dir);
}

// A FIFO without a writer, a link to /dev/zero and a folder given as inputs: every reader
// (image formats, image lists, landmark files, operand images) refuses them at once with its
// own can't-open message and status 255, reads nothing and writes nothing.
TEST(SpecialInputs, RefusedByEveryReaderWithoutBlocking) {
    testsupport::TempDir temp;
    std::filesystem::copy_file(iotest::fixture("gray8_comments.pgm"), temp / "a.pgm");
    testsupport::writeFile(temp / "dst.txt", "4 2\n2 1\n1 1\n2 1\n2 0\n1 0\n0 1\n");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } runs[] = {
        {{"-output", "o.png", "-png", "in.ps"}, "Can not open file in.ps!"},
        {{"-output", "o.png", "-png", "in.mit"}, "Can not open file in.mit!"},
        {{"-output", "o.png", "-png", "in.txt"}, "Can not open file in.txt!"},
        {{"-output", "o.png", "-png", "in.pgm"}, "Can not open file in.pgm!"},
        {{"-output", "o.png", "-png", "in.hdr"}, "in.hdr -- Can not open header file!"},
        {{"-list", "-output", "o.tif", "-tif", "in.list"}, "Can not open list file in.list!"},
        {{"-output", "o.tif", "-tif", "-morphing", "1", "in.txt", "dst.txt", "a.pgm", "a.pgm"},
         "Can not open the source landmark file in.txt"},
        {{"-output", "o.png", "-iadd", "in.pgm", "a.pgm"}, "Can not read in.pgm"},
    };
    using testsupport::SpecialFile;
    for (SpecialFile kind : {SpecialFile::Fifo, SpecialFile::DevZero, SpecialFile::Folder}) {
        SCOPED_TRACE(testsupport::specialFileName(kind));
        for (const char* name : {"in.ps", "in.mit", "in.txt", "in.pgm", "in.hdr", "in.list"}) {
            const auto path = temp / name;
            std::filesystem::remove(path);
            testsupport::makeSpecialFile(kind, path);
        }
        for (const auto& run : runs) {
            SCOPED_TRACE(run.args.back());
            const auto r = runCut(run.args, temp.path());
            ASSERT_TRUE(r.ended) << "still running after 20 s";
            EXPECT_EQ(r.exitCode, 255) << r.err;
            EXPECT_NE((r.out + r.err).find(run.message), std::string::npos) << r.out << r.err;
            EXPECT_FALSE(std::filesystem::exists(temp / "o.png"));
            EXPECT_FALSE(std::filesystem::exists(temp / "o.tif"));
        }
    }
}

// A 200 GB sparse file given to each reader that reads its file whole: refused by its size
// before anything is read or allocated, with the reader's own message and 255, in little memory.
TEST(HugeInputs, RefusedByTheirSizeBeforeTheyAreRead) {
    testsupport::TempDir temp;
    std::filesystem::copy_file(iotest::fixture("gray8_comments.pgm"), temp / "a.pgm");
    testsupport::writeFile(temp / "dst.txt", "4 2\n2 1\n1 1\n2 1\n2 0\n1 0\n0 1\n");
    for (const char* name : {"in.ps", "in.txt", "in.list"}) {
        testsupport::writeFile(temp / name, "");
        std::error_code ec;
        std::filesystem::resize_file(temp / name, std::uintmax_t{200} << 30, ec);
        if (ec)
            GTEST_SKIP() << "no sparse file of 200 GB here: " << ec.message();
    }
    const struct {
        std::vector<std::string> args;
        const char* message;
    } runs[] = {
        {{"-output", "o.png", "-png", "in.ps"}, "in.ps -- File too large for an EPS image!"},
        {{"-output", "o.png", "-png", "in.txt"}, "in.txt -- File too large for a TXT image!"},
        {{"-list", "-output", "o.tif", "-tif", "in.list"}, "List file in.list is too large!"},
        {{"-output", "o.tif", "-tif", "-morphing", "1", "in.txt", "dst.txt", "a.pgm", "a.pgm"},
         "File in.txt is too large for a landmark file!"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.args.back());
        const auto r = runCut(run.args, temp.path());
        ASSERT_TRUE(r.ended) << "still running after 20 s";
        EXPECT_EQ(r.exitCode, 255) << r.err;
        EXPECT_NE((r.out + r.err).find(run.message), std::string::npos) << r.out << r.err;
        EXPECT_LT(r.maxResidentKb, 100 * 1024);
        EXPECT_FALSE(std::filesystem::exists(temp / "o.png"));
        EXPECT_FALSE(std::filesystem::exists(temp / "o.tif"));
    }
}

// One file per slice (the frames of -morphing with -output): when a slice can not be written
// (a folder holds its name) the run ends with 255, no new slice file is left and the old ones
// stay byte for byte, also when the writer's failure ends the program at once (AVI); once the
// way is clear every slice is written.
TEST(SliceOutput, AFailedSliceLeavesNoNewFileAndNoOldOneReplaced) {
    const struct {
        const char* extension;
        const char* option;
        const char* message;
    } cases[] = {
        {"tif", "-tif", "Can not open file out2.tif!"},
        {"avi", "-avi", "PvAVIWriter::Open: Can not open file out2.avi to write!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        testsupport::TempDir temp;
        const std::string ext = c.extension;
        std::filesystem::copy_file(iotest::fixture("gray8_comments.pgm"), temp / "a.pgm");
        testsupport::writeFile(temp / "s.txt", "3 1\n3 0\n0 0\n2 0\n1 1\n");
        testsupport::writeFile(temp / "d.txt", "3 1\n3 0\n0 0\n2 1\n1 0\n");
        testsupport::writeFile(temp / ("out0." + ext), "old 0");
        testsupport::writeFile(temp / ("out3." + ext), "old 3");
        std::filesystem::create_directory(temp / ("out2." + ext));
        const std::vector<std::string> args = {"-output", "out." + ext, c.option, "-morphing", "2",
                                               "s.txt",   "d.txt",      "a.pgm",  "a.pgm"};
        const auto names = [&] {
            std::set<std::string> found;
            for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
                found.insert(entry.path().filename().string());
            return found;
        };
        auto r = iotest::runPixvat(args, temp.path());
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("written successfully"), std::string::npos) << r.err;
        EXPECT_EQ(names(), (std::set<std::string>{"a.pgm", "s.txt", "d.txt", "out0." + ext,
                                                  "out2." + ext, "out3." + ext}));
        EXPECT_EQ(testsupport::readFile(temp / ("out0." + ext)), "old 0");
        EXPECT_EQ(testsupport::readFile(temp / ("out3." + ext)), "old 3");

        std::filesystem::remove(temp / ("out2." + ext));
        r = iotest::runPixvat(args, temp.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (int k = 0; k < 4; ++k) {
            const std::string name = "out" + std::to_string(k) + "." + ext;
            EXPECT_NE(r.err.find("Image " + name + " written successfully!\n"), std::string::npos);
            EXPECT_GT(testsupport::readFile(temp / name).size(), 8u) << name;
        }
    }
}

// Slice names that symbolic links lead to one file name it twice: the run is refused and
// nothing is written, rather than the later slice landing under the earlier one's name.
TEST(SliceOutput, NamesThatLinksLeadToOneFileAreRefused) {
    testsupport::TempDir temp;
    testsupport::writeFile(temp / "v3.raw", std::string(192, '\x5a'));
    testsupport::writeFile(temp / "real.pgm", "OLD");
    testsupport::writeFile(temp / "v2.pgm", "OLD");
    std::filesystem::create_symlink("real.pgm", temp / "v0.pgm");
    std::filesystem::create_symlink("real.pgm", temp / "v1.pgm");
    const auto before = testsupport::folderContents(temp.path());
    const auto r = iotest::runPixvat(
        {"-iraw", "8", "8", "3", "0", "0", "0", "-output", "v.pgm", "-pgm", "v3.raw"}, temp.path());
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.err.find("v1.pgm -- Can not replace the file (the same file is named twice)!"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("written successfully"), std::string::npos) << r.err;
    EXPECT_EQ(testsupport::folderContents(temp.path()), before);
}

// A list naming an image that yields nothing: the reader warns, the name is skipped and the
// volume has one slice less; the run succeeds.
TEST(ImageLists, ANameThatYieldsNoImageIsSkipped) {
    testsupport::TempDir temp;
    const auto root = testsupport::testDataDir().parent_path().parent_path();
    const auto r = iotest::runPixvat({"-list", "-output", (temp / "o.tif").string(), "-tif",
                                      "tests/data/pixvat/list_missing_member.list"},
                                     root);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("PvImageReader::ReadFile: Warning, Can not open file missing.pgm!"),
              std::string::npos)
        << r.err;
    const auto volume = iotest::readImage(temp / "o.tif");
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->depth, 2u);
}

// A list that names a small file again and again: its images and the volume made of them are
// held together to the bound of one read of the files they come from (a blank 8000 x 8000 PNG
// of 8 KB is 64 MB of image, within the floor twice over but not three times), and the run
// ends with 255 and no output. One name reads.
TEST(ImageLists, ASmallFileNamedAgainAndAgainIsRefused) {
    testsupport::TempDir temp;
    testsupport::writeFile(temp / "blank.png", iotest::blankPng(8000, 8000, 1, 0));
    testsupport::writeFile(temp / "one.list", "blank.png\n");
    testsupport::writeFile(temp / "many.list", "blank.png\nblank.png\nblank.png\nblank.png\n");
    auto r = iotest::runPixvat({"-list", "-output", "o.raw", "-raw", "many.list"}, temp.path());
    EXPECT_EQ(r.exitCode, 255) << r.err;
    EXPECT_NE(r.out.find("Images of list file many.list are larger than their files!\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(temp / "o.raw"));
    r = iotest::runPixvat({"-list", "-output", "o.raw", "-raw", "one.list"}, temp.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(std::filesystem::file_size(temp / "o.raw"), 64'000'000u);
}

} // namespace
