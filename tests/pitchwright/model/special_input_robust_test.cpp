// The stadium readers given a pipe, a link to /dev/zero or a folder where a file belongs: each
// command ends at once with the reader's own can't-open message, in little memory, and writes
// nothing; a huge file is refused by its size the same way.
#include "tests/common/test_support.h"

#include <algorithm>
#include <chrono>

namespace {

namespace fs = std::filesystem;
using testsupport::SpecialFile;
using testsupport::TempDir;

// Runs coretool in `folder`, killing it when it has not ended after 30 s: a reader that blocks
// never ends, while a sanitizer build on a loaded machine can take seconds to start.
testsupport::RunResult runCoretool(const std::vector<std::string>& args, const fs::path& folder) {
    return testsupport::runProgramFor(std::chrono::seconds(30), testsupport::binDir() / "coretool",
                                      args, folder);
}

constexpr SpecialFile kSpecialFiles[] = {SpecialFile::Fifo, SpecialFile::DevZero,
                                         SpecialFile::Folder};

TEST(SpecialInput, EveryReaderRefusesPipesDevicesAndFolders) {
    // Messages as the batch tool echoes them (TITLE|ICON|TEXT, CR LF written as \r\n).
    const struct {
        const char* input;
        std::vector<std::string> args; // IN stands for the input
        std::string message;           // expected on standard error, IN for the input
    } cases[] = {
        {"in.oif", {"oif-dump", "IN"}, "VORN Pitchwright|exclamation|Invalid OIF file!\n"},
        {"in.oif",
         {"oif-merge", "IN", "out.oif"},
         "VORN Pitchwright|exclamation|Invalid OIF file!\n"},
        {"in.3ds",
         {"3ds-dump", "IN"},
         "VORN Pitchwright|exclamation|Cannot open the 3ds file\\r\\nIN\n"},
        {"in.3ds",
         {"3ds-to-oif", "IN", "out.oif"},
         "VORN Pitchwright|exclamation|Cannot open the 3ds file\\r\\nIN\n"},
        {"in.txt",
         {"import-crowds", "IN", "out.oif", "--seed", "1"},
         "VORN Pitchwright|exclamation|Cannot open the RAV text file\\r\\nIN\n"},
        {"in.txt",
         {"rhino-script", "IN", "out.txt", "tex/"},
         "VORN Pitchwright|exclamation|Cannot read the RAV exported text IN.\n"},
        {"in.wrl", {"vrml-parse", "IN"}, "coretool: cannot read IN: "},
        {"in.png",
         {"texture-import", "home", "tp00", "IN"},
         "Pitchwright|exclamation|Cannot import the picture IN.\n"},
    };
    for (SpecialFile kind : kSpecialFiles) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.args[0]) + " on a " + testsupport::specialFileName(kind));
            TempDir dir;
            testsupport::makeSpecialFile(kind, dir / c.input);
            std::vector<std::string> args = c.args;
            for (auto& a : args) {
                if (a == "IN")
                    a = c.input;
            }
            const auto run = runCoretool(args, dir.path());
            ASSERT_TRUE(run.ended) << "still running after 30 s";
            EXPECT_NE(run.exitCode, 0);
            EXPECT_LT(run.maxResidentKb, 64 * 1024);
            std::string message = c.message;
            if (const auto at = message.find("IN"); at != std::string::npos)
                message.replace(at, 2, c.input);
            EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
            EXPECT_TRUE(testsupport::specialFileUnchanged(kind, dir / c.input));
            EXPECT_FALSE(fs::exists(dir / "out.oif"));
            EXPECT_FALSE(fs::exists(dir / "out.txt"));
        }
    }
}

// A 200 GB sparse file where a reader expects its file: refused by its size before anything
// is read, with the reader's own words that it is too large, in little memory.
TEST(SpecialInput, HugeFileIsRefusedByItsSize) {
    const struct {
        const char* input;
        std::vector<std::string> args; // IN stands for the input
        std::string message;           // expected on standard error, @ for the input
    } cases[] = {
        {"in.oif",
         {"oif-dump", "IN"},
         "VORN Pitchwright|exclamation|The OIF file @ is too large!\n"},
        {"in.3ds",
         {"3ds-dump", "IN"},
         "VORN Pitchwright|exclamation|The 3ds file is too large\\r\\n@\n"},
        {"in.txt",
         {"import-crowds", "IN", "out.oif", "--seed", "1"},
         "VORN Pitchwright|exclamation|The RAV text file is too large\\r\\n@\n"},
        {"in.txt",
         {"rhino-script", "IN", "out.txt", "tex/"},
         "VORN Pitchwright|exclamation|The RAV exported text @ is too large.\n"},
        {"in.png",
         {"texture-import", "home", "tp00", "IN"},
         "Pitchwright|exclamation|Cannot import the picture @: it is too large.\n"},
        {"in.wrl", {"vrml-parse", "IN"}, "coretool: cannot read @: File too large\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TempDir dir;
        testsupport::writeFile(dir / c.input, "");
        std::error_code ec;
        fs::resize_file(dir / c.input, std::uintmax_t{200} << 30, ec);
        if (ec)
            GTEST_SKIP() << "no sparse file of 200 GB here: " << ec.message();
        std::vector<std::string> args = c.args;
        std::replace(args.begin(), args.end(), std::string("IN"), std::string(c.input));
        const auto run = runCoretool(args, dir.path());
        ASSERT_TRUE(run.ended) << "still running after 30 s";
        EXPECT_NE(run.exitCode, 0);
        EXPECT_LT(run.maxResidentKb, 100 * 1024);
        std::string message = c.message;
        message.replace(message.find('@'), 1, c.input);
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir / "out.oif"));
        EXPECT_FALSE(fs::exists(dir / "out.txt"));
    }
    // A settings file that large is read as empty and not replaced.
    TempDir dir;
    testsupport::writeFile(dir / "config.ini", "");
    fs::resize_file(dir / "config.ini", std::uintmax_t{200} << 30);
    const auto get =
        runCoretool({"ini-get", dir.path().string(), "Startup", "Maximise"}, dir.path());
    EXPECT_EQ(get.out, "\n");
    EXPECT_LT(get.maxResidentKb, 100 * 1024);
    const auto set =
        runCoretool({"ini-set", dir.path().string(), "Startup", "Maximise", "1"}, dir.path());
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_EQ(fs::file_size(dir / "config.ini"), std::uintmax_t{200} << 30);
}

TEST(SpecialInput, SettingsFileThatIsNoRegularFileIsNeitherReadNorReplaced) {
    for (SpecialFile kind : kSpecialFiles) {
        SCOPED_TRACE(testsupport::specialFileName(kind));
        TempDir dir;
        testsupport::makeSpecialFile(kind, dir / "config.ini");
        const auto get =
            runCoretool({"ini-get", dir.path().string(), "Startup", "Maximise"}, dir.path());
        ASSERT_TRUE(get.ended) << "ini-get still running after 5 s";
        EXPECT_EQ(get.exitCode, 0);
        EXPECT_EQ(get.out, "\n");
        const auto set =
            runCoretool({"ini-set", dir.path().string(), "Startup", "Maximise", "1"}, dir.path());
        ASSERT_TRUE(set.ended) << "ini-set still running after 5 s";
        EXPECT_EQ(set.exitCode, 1);
        EXPECT_EQ(set.err, "could not write " + (dir / "config.ini").string() + "\n");
        EXPECT_TRUE(testsupport::specialFileUnchanged(kind, dir / "config.ini"));
    }
}

} // namespace
