// drovik's readers on truncated and byte-flipped copies of every fixture: each call either
// refuses with a reason or gives members and pictures that lie inside the bytes.
#include "standins/drovik/drovik.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

// Either the archive is refused with a reason, or every member's offset and size lie inside the
// given bytes.
void checkArchive(std::string_view bytes) {
    std::string error;
    const auto members = drovik::readArchive(bytes, &error);
    if (!members) {
        EXPECT_FALSE(error.empty());
        return;
    }
    for (const auto& m : *members) {
        EXPECT_LE(m.offset, bytes.size());
        // The bound is written as a difference, so that offset + size is never computed.
        EXPECT_LE(m.size, bytes.size() - m.offset);
        // The result is not checked; the call only has to complete for every member.
        drovik::skipReason(m);
    }
}

// For each tag, either a refusal with a reason or a picture that is a view into the input bytes,
// which the pointer bounds prove.
void checkFsh(std::string_view bytes) {
    for (const char* tag : {"skcd", "tp00", "tp05", "zz00"}) {
        std::string error;
        const auto png = drovik::fshPicture(bytes, tag, &error);
        if (!png) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_GE(png->data(), bytes.data());
        EXPECT_LE(png->data() + png->size(), bytes.data() + bytes.size());
    }
}

TEST(DrovikRobust, TruncatedAndFlippedFixtures) {
    const auto dir = testsupport::testDataDir() / "standins";
    for (const char* name : {"stad1.big", "hostile_names.big", "member_past_end.big", "static.fsh",
                             "count_past_end.fsh", "not_png.fsh"}) {
        SCOPED_TRACE(name);
        const auto bytes = testsupport::readFile(dir / name);
        ASSERT_FALSE(bytes.empty());
        // Files ending in .big are read as archives; the others are read as fsh files.
        const bool archive = std::string_view(name).ends_with(".big");
        const auto check = [archive](std::string_view b) {
            archive ? checkArchive(b) : checkFsh(b);
        };
        // Archives are cut and flipped at every 61st byte, fsh files at every 3rd. For example, a
        // 610-byte archive is read cut to 0, 61, …, 549 bytes, which is 10 prefixes.
        const std::size_t step = archive ? 61 : 3;
        for (std::size_t n = 0; n < bytes.size(); n += step)
            check(std::string_view(bytes).substr(0, n));
        for (std::size_t i = 0; i < bytes.size(); i += step) {
            std::string flipped = bytes;
            // The complement changes all eight bits of the chosen byte.
            flipped[i] = static_cast<char>(~flipped[i]);
            check(flipped);
        }
    }
}

TEST(DrovikRobust, DamagedHostileArchivesWriteOnlyPlainFilesIntoTheFolder) {
    namespace fs = std::filesystem;
    const auto bytes =
        testsupport::readFile(testsupport::testDataDir() / "standins" / "hostile_names.big");
    ASSERT_FALSE(bytes.empty());
    testsupport::TempDir dir;
    const auto out = dir / "deep" / "out";
    // Every 97th byte is XORed with 0x2F. The archive is written to disk because unpack reads from
    // a path.
    for (std::size_t i = 0; i < bytes.size(); i += 97) {
        std::string flipped = bytes;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x2F);
        testsupport::writeFile(dir / "archive.big", flipped);
        // The output folder is created afresh each round and removed after it, so each round
        // starts with an empty folder.
        fs::create_directories(out);
        std::ostringstream messages;
        drovik::unpack(dir / "archive.big", out, messages);
        // Every entry left in the output folder must be a plain file, not a folder, link or other
        // kind.
        for (const auto& entry : fs::directory_iterator(out))
            EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        fs::remove_all(out);
    }
    // Nothing beside the output folder or above it.
    std::vector<std::string> names;
    // After the last remove_all, "deep" stays behind empty. So exactly two names show that nothing
    // was written beside or above the output folder.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        names.push_back(fs::relative(entry.path(), dir.path()).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"archive.big", "deep"}));
}

namespace fs = std::filesystem;

fs::path fixture(const std::string& name) {
    return testsupport::testDataDir() / "standins" / name;
}

TEST(DrovikRobust, RefusalsNameTheMemberAndLeaveArchiveAndFolderAsTheyWere) {
    const struct {
        const char* name;
        const char* archive;
        const char* inTheWay; // "folder", "fifo", "archive link" or nothing
        std::string message;
    } cases[] = {
        {"a member named as the archive", "drovik-member-named-as-archive.big", "",
         "drovik: member drovik-member-named-as-archive.big would replace the archive being "
         "read; nothing unpacked\n"},
        {"a member named as the link to the archive", "drovik-member-named-as-archive.big",
         "archive link",
         "drovik: member drovik-member-named-as-archive.big would replace the archive being "
         "read; nothing unpacked\n"},
        {"a folder in the way of the second member", "drovik-partial-extract-on-error.big",
         "folder", "drovik: member b.txt: ./b.txt exists and is no plain file; nothing unpacked\n"},
        {"a pipe in the way of the second member", "drovik-partial-extract-on-error.big", "fifo",
         "drovik: member b.txt: ./b.txt exists and is no plain file; nothing unpacked\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const auto folder = dir / "work";
        fs::create_directory(folder);
        const std::string in = c.inTheWay;
        // The archive is placed outside the work folder, which gets a relative link to it under
        // the archive's own name.
        if (in == "archive link") {
            fs::copy_file(fixture(c.archive), dir / "elsewhere.big");
            fs::create_symlink("../elsewhere.big", folder / c.archive);
        } else {
            fs::copy_file(fixture(c.archive), folder / c.archive);
        }
        if (in == "folder")
            fs::create_directory(folder / "b.txt");
        if (in == "fifo") {
            ASSERT_EQ(::mkfifo((folder / "b.txt").c_str(), 0600), 0);
        }
        // Snapshot of the whole temporary folder, compared after the run to show that nothing was
        // added, removed or changed.
        const auto before = testsupport::folderContents(dir.path());
        // As Pitchwright runs it: in the folder, with the archive's name; cut short should it
        // ever block on the pipe.
        const auto r = testsupport::runProgramFor(
            std::chrono::seconds(20), testsupport::binDir() / "drovik", {"-u", c.archive}, folder);
        // ended is false only when the run had to be cut off at the time limit.
        ASSERT_TRUE(r.ended) << "still running after 20 s";
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(testsupport::folderContents(dir.path()), before);
    }
}

TEST(DrovikRobust, FoldersPipesAndDevicesAsInputAreRefusedWithoutBlocking) {
    testsupport::TempDir dir;
    const auto out = dir / "out";
    fs::create_directory(out);
    fs::create_directory(dir / "folder.big");
    ASSERT_EQ(::mkfifo((dir / "pipe.big").c_str(), 0600), 0);
    // The link to /dev/zero is an input that never ends.
    fs::create_symlink("/dev/zero", dir / "zero.big");
    // Run as a program that is cut short should a reader ever block or read without end.
    const auto drovik = testsupport::binDir() / "drovik";
    // Each input is tried with -u and then with -e; both must be refused with exit code 1.
    for (const char* name : {"folder.big", "pipe.big", "zero.big"}) {
        SCOPED_TRACE(name);
        const auto input = (dir / name).string();
        auto r = testsupport::runProgramFor(std::chrono::seconds(20), drovik, {"-u", input}, out);
        ASSERT_TRUE(r.ended) << "still running after 20 s";
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "drovik: " + input + ": it cannot be opened; nothing unpacked\n");
        r = testsupport::runProgramFor(std::chrono::seconds(20), drovik, {"-e", input, "tp00"},
                                       out);
        ASSERT_TRUE(r.ended) << "still running after 20 s";
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "drovik: " + input + ": it cannot be opened\n");
    }
    // No refusal may leave anything in the output folder.
    EXPECT_TRUE(fs::is_empty(out));
}

} // namespace
