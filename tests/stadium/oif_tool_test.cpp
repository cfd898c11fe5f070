// The batch tool's OIF subcommands, run as a user would run them.
#include "stadium/OIFFile.h"
#include "tests/common/test_support.h"
#include "tests/stadium/oif_fixtures.h"

#include <gtest/gtest.h>

using testsupport::runProgram;

using oiftest::fixture;
using oiftest::longAt;

namespace {

// Runs the built coretool from binDir as a process of its own and returns its exit code and
// captured output, so each test drives the tool the way a shell user would.
testsupport::RunResult coretool(const std::vector<std::string>& args) {
    return runProgram(testsupport::binDir() / "coretool", args);
}

} // namespace

TEST(OifTool, NewWritesTheBareHeader) {
    testsupport::TempDir dir;
    const auto r = coretool({"oif-new", (dir / "e.oif").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The bare file is 24 bytes: the 12 fixed bytes given here followed by 12 zero bytes.
    EXPECT_EQ(testsupport::readFile(dir / "e.oif"),
              std::string("\x4f\x69\x46\x46\x01\x00\x01\x00\x18\x00\x00\x00", 12) +
                  std::string(12, '\0'));
}

TEST(OifTool, CopyKeepsOrDropsTheTrailer) {
    testsupport::TempDir dir;
    auto r = coretool(
        {"oif-copy", fixture("trailer_long12_5.oif").string(), (dir / "five.oif").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A file whose trailer is kept comes out byte for byte the same as its source.
    EXPECT_EQ(testsupport::readFile(dir / "five.oif"),
              testsupport::readFile(fixture("trailer_long12_5.oif")));

    r = coretool(
        {"oif-copy", fixture("trailer_long12_0.oif").string(), (dir / "zero.oif").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string copy = testsupport::readFile(dir / "zero.oif");
    // Here the copy is 100 bytes shorter than its source, and the 32-bit value at offset 8 must
    // equal the copy's new size, so the tool has to rewrite that field when it drops bytes.
    EXPECT_EQ(copy.size() + 100, testsupport::readFile(fixture("trailer_long12_0.oif")).size());
    EXPECT_EQ(longAt(copy, 8), static_cast<std::int32_t>(copy.size()));
}

TEST(OifTool, DumpShowsHeaderAndParts) {
    auto r = coretool({"oif-dump", fixture("names_and_tags.oif").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The header fields come on the first line, then one line per part as index|name|tag|two
    // counts. Names keep their leading spaces, as in "  Two lead", and an empty name leaves two
    // bars together.
    EXPECT_EQ(r.out, "OiFF 1 1 496 0 0 4 0\n"
                     "0|ABCDEFGHIJKLMNOPQRSTUVWXYZ01|tp00|4|4\n"
                     "1|Roof|tp00|0|0\n"
                     "2|  Two lead|ab|4|3\n"
                     "3|| abc|4|5\n");
    r = coretool({"oif-dump", fixture("trailer_long12_5.oif").string()});
    EXPECT_EQ(r.out, "OiFF 1 1 268 5 -7 1 100\n0|Stadium|tpxx|4|4\n");
}

TEST(OifTool, MergeWithAndWithoutCrowdOnly) {
    testsupport::TempDir dir;
    auto r = coretool({"oif-merge", fixture("merge_tags.oif").string(),
                       (dir / "crowd.oif").string(), "--crowd-only"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = coretool({"oif-dump", (dir / "crowd.oif").string()});
    // With --crowd-only the result keeps three parts, parts 0 and 2 still tagged tp00 with counts
    // 4 and 4.
    EXPECT_EQ(r.out, "OiFF 1 1 564 0 0 3 0\n"
                     "0|Part 0|tp00|4|4\n"
                     "1|Part 1|rwh0|8|10\n"
                     "2|Part 2|tp00|4|4\n");

    r = coretool({"oif-merge", fixture("merge_tags.oif").string(), (dir / "all.oif").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = coretool({"oif-dump", (dir / "all.oif").string()});
    // Without the flag only two parts remain, and part 0, tagged tp00, now has counts 8 and 10.
    EXPECT_EQ(r.out, "OiFF 1 1 528 0 0 2 0\n"
                     "0|Part 0|tp00|8|10\n"
                     "1|Part 1|rwh0|8|10\n");
    const auto merged = stadium::readOifFile(dir / "all.oif");
    ASSERT_EQ(merged.parts.size(), 2u);
    // The index list shows how 8 vertices give 10 indices: the runs 0–3 and 4–7 are joined by
    // repeating 3 and 4.
    EXPECT_EQ(merged.parts[1].indices, (std::vector<std::int16_t>{0, 1, 2, 3, 3, 4, 4, 5, 6, 7}));
}

TEST(OifTool, AnOutputThatCannotBeWrittenIsReportedWithTheReason) {
    testsupport::TempDir dir;
    // A directory in the place of the output makes the write fail. Both commands must exit 1, name
    // the path with the system's reason, and leave the directory empty, so no partial output lands
    // inside it.
    std::filesystem::create_directory(dir / "folder.oif");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"oif-merge", fixture("merge_tags.oif").string(),
                                   (dir / "folder.oif").string()},
          std::vector<std::string>{"oif-part-export", fixture("merge_tags.oif").string(), "0",
                                   (dir / "folder.oif").string()}}) {
        SCOPED_TRACE(args[0]);
        const auto r = coretool(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err,
                  "coretool: cannot write " + (dir / "folder.oif").string() + ": Is a directory\n");
        EXPECT_TRUE(std::filesystem::is_empty(dir / "folder.oif"));
    }
}

TEST(OifTool, RefusedFilesAreReported) {
    testsupport::TempDir dir;
    const struct {
        const char* fixtureName;
        const char* err;
    } cases[] = {
        {"wrong_magic_OIFF.oif", "VORN Pitchwright|exclamation|Invalid OIF file!\n"},
        {"type_2.oif", "VORN Pitchwright|exclamation|Not a stadium OIF file.\\r\\n\\r\\nInvalid "
                       "OIF file type!\n"},
        {"count_past_end.oif", "VORN Pitchwright|exclamation|Invalid OIF file!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixtureName);
        // Each refused input goes through all three commands. The message is printed to stderr as
        // title|icon|text, with the text's \r\n line breaks shown escaped, and stdout stays empty.
        for (const std::string command : {"oif-dump", "oif-copy", "oif-merge"}) {
            std::vector<std::string> args{command, fixture(c.fixtureName).string()};
            if (command != "oif-dump")
                args.push_back((dir / "out.oif").string());
            const auto r = coretool(args);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.out, "");
            // No run may create out.oif, so the same path serves every case.
            EXPECT_FALSE(std::filesystem::exists(dir / "out.oif")) << "nothing is written";
        }
    }
    // A copy given only one path is a usage error, which exits 2 rather than the 1 of a refused
    // file.
    EXPECT_EQ(coretool({"oif-copy", "only-one"}).exitCode, 2);
}
