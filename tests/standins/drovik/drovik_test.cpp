// drovik: unpacking stadium archives (ustar) and extracting pictures from FSH archives into a
// folder, hostile and damaged inputs included.
#include "standins/drovik/drovik.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace {

fs::path fixture(const std::string& name) {
    return testsupport::testDataDir() / "standins" / name;
}

std::vector<std::string> folderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DrovikUnpack, WritesEveryMemberOfAStadiumArchive) {
    testsupport::TempDir dir;
    std::ostringstream messages;
    EXPECT_EQ(drovik::unpack(fixture("stad1.big"), dir.path(), messages), 0);
    EXPECT_EQ(messages.str(), "");
    EXPECT_EQ(folderNames(dir.path()),
              (std::vector<std::string>{"OldTraffordODTexObj.texobj1019271060_static.fsh",
                                        "OldTraffordOD__OldTrafford_od__model1019271080__.o",
                                        "readme.txt"}));
    EXPECT_EQ(testsupport::readFile(dir / "OldTraffordOD__OldTrafford_od__model1019271080__.o"),
              testsupport::readFile(fixture("stadium.o")));
    EXPECT_EQ(testsupport::readFile(dir / "OldTraffordODTexObj.texobj1019271060_static.fsh"),
              testsupport::readFile(fixture("static.fsh")));
}

TEST(DrovikUnpack, ArchiveMadeByTarIsRead) {
    if (!testsupport::haveTool("tar"))
        GTEST_SKIP() << "tar is not installed";
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "src" / "with blank.txt", std::string(1500, 'x'));
    testsupport::writeFile(dir / "src" / "empty", "");
    const auto made = testsupport::runProgram(
        "tar", {"--format=ustar", "-cf", (dir / "a.tar").string(), "with blank.txt", "empty"},
        dir / "src");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    fs::create_directory(dir / "out");
    std::ostringstream messages;
    EXPECT_EQ(drovik::unpack(dir / "a.tar", dir / "out", messages), 0) << messages.str();
    EXPECT_EQ(testsupport::readFile(dir / "out" / "with blank.txt"), std::string(1500, 'x'));
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "empty"));

    // A member appended later under the same name replaces the earlier one.
    testsupport::writeFile(dir / "src" / "empty", "later");
    const auto appended = testsupport::runProgram(
        "tar", {"--format=ustar", "-rf", (dir / "a.tar").string(), "empty"}, dir / "src");
    ASSERT_EQ(appended.exitCode, 0) << appended.err;
    EXPECT_EQ(drovik::unpack(dir / "a.tar", dir / "out", messages), 0) << messages.str();
    EXPECT_EQ(testsupport::readFile(dir / "out" / "empty"), "later");
    EXPECT_EQ(folderNames(dir / "out"), (std::vector<std::string>{"empty", "with blank.txt"}));
}

TEST(DrovikUnpack, HostileMembersAreSkippedWithAWarning) {
    testsupport::TempDir dir;
    const auto out = dir / "out";
    fs::create_directory(out);
    // A link already in the folder is replaced, never written through.
    testsupport::writeFile(dir / "victim.txt", "untouched");
    fs::create_symlink(dir / "victim.txt", out / "plain.txt");
    std::ostringstream messages;
    EXPECT_EQ(drovik::unpack(fixture("hostile_names.big"), out, messages), 0);
    EXPECT_EQ(folderNames(out), std::vector<std::string>{"plain.txt"});
    EXPECT_FALSE(fs::is_symlink(out / "plain.txt"));
    EXPECT_EQ(testsupport::readFile(out / "plain.txt"), "plain");
    EXPECT_EQ(testsupport::readFile(dir / "victim.txt"), "untouched");
    EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"out", "victim.txt"}));
    EXPECT_FALSE(fs::exists("/tmp/absolute.txt"));
    for (const char* name :
         {"../escape.txt", "/tmp/absolute.txt", "sub/inner.txt", "back\\slash.txt", "evil_link",
          "hard_link", "folder/", "fifo", "device"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(messages.str().find(std::string("warning: skipped ") + name + ": "),
                  std::string::npos);
    }
}

TEST(DrovikUnpack, DamagedArchivesWriteNothing) {
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"bad_checksum.big", "header at byte 0 has a wrong checksum"},
        {"member_past_end.big", "member a.txt runs past the end of the archive"},
        {"no_end_marker.big", "the archive ends without its end marker"},
        {"static.fsh", "header at byte 0 is no ustar header"},
        {"missing.big", "it cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        testsupport::TempDir dir;
        std::ostringstream messages;
        EXPECT_EQ(drovik::unpack(fixture(c.file), dir.path(), messages), 1);
        EXPECT_EQ(messages.str(), "drovik: " + fixture(c.file).string() + ": " + c.message +
                                      "; nothing unpacked\n");
        EXPECT_TRUE(folderNames(dir.path()).empty());
    }
}

TEST(DrovikExtract, WritesTheFirstEntryOfTheTagAsPng) {
    testsupport::TempDir dir;
    for (const char* tag : {"skcd", "tp00", "tp01", "tp02", "tp03", "tp04", "tp05"}) {
        SCOPED_TRACE(tag);
        std::ostringstream messages;
        EXPECT_EQ(drovik::extract(fixture("static.fsh"), tag, dir.path(), messages), 0);
        EXPECT_EQ(messages.str(), "");
        // static.fsh holds a second, different tp00 after the first: the first one wins.
        EXPECT_EQ(testsupport::readFile(dir / (std::string(tag) + ".png")),
                  testsupport::readFile(fixture(std::string("picture_") + tag + ".png")));
    }
    if (testsupport::haveTool("pngcheck")) {
        const auto check = testsupport::runProgram("pngcheck", {(dir / "tp03.png").string()});
        EXPECT_EQ(check.exitCode, 0) << check.out;
    }
}

TEST(DrovikExtract, BadArchivesAndTagsWriteNothing) {
    const struct {
        const char* file;
        const char* tag;
        const char* message;
    } cases[] = {
        {"static.fsh", "xx00", "there is no entry named xx00"},
        {"static.fsh", "tp0", "there is no entry named tp0"},
        {"count_past_end.fsh", "skcd", "its directory of 100000 entries runs past the end"},
        {"offset_past_end.fsh", "skcd", "the entry skcd lies past the end"},
        {"length_past_end.fsh", "skcd", "the picture of skcd runs past the end"},
        {"not_png.fsh", "skcd", "the picture of skcd is no complete PNG file"},
        {"stadium.o", "skcd", "it is no FSH file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        testsupport::TempDir dir;
        std::ostringstream messages;
        EXPECT_EQ(drovik::extract(fixture(c.file), c.tag, dir.path(), messages), 1);
        EXPECT_EQ(messages.str(), "drovik: " + fixture(c.file).string() + ": " + c.message + "\n");
        EXPECT_TRUE(folderNames(dir.path()).empty());
    }
    testsupport::TempDir dir;
    std::ostringstream messages;
    EXPECT_EQ(drovik::extract(fixture("static.fsh"), "../tp00", dir.path(), messages), 1);
    EXPECT_TRUE(folderNames(dir.path()).empty());
}

TEST(DrovikProgram, CommandLineWorksInTheCurrentFolder) {
    testsupport::TempDir dir;
    const auto drovik = testsupport::binDir() / "drovik";
    auto r = testsupport::runProgram(drovik, {"-u", fixture("stad58.big").string()}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = testsupport::runProgram(
        drovik, {"-e", (dir / "GenSqOvalCNTexObj.texobj577392578125_static.fsh").string(), "tp05"},
        dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testsupport::readFile(dir / "tp05.png"),
              testsupport::readFile(fixture("picture_tp05.png")));
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-u"}, {"-x", "a"}}) {
        r = testsupport::runProgram(drovik, args, dir.path());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage: drovik -u ARCHIVE.big"), std::string::npos);
    }
}

} // namespace
