// drovik: unpacking stadium archives (ustar) and extracting pictures from FSH archives into a
// folder, hostile and damaged inputs included.
#include "standins/drovik/drovik.h"
#include "tests/common/test_support.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every fixture-driven test reads its inputs from the "standins" subfolder of the shared test data
// folder.
fs::path fixture(const std::string& name) {
    return testsupport::testDataDir() / "standins" / name;
}

using testsupport::folderNames;

// The stadium archive must unpack silently: status 0, an empty message stream and exactly these
// three members. The two binary members must also match separate reference fixtures byte for byte.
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

// A 1500-byte member spans three 512-byte blocks (2 × 512 + 476), so the block padding is read.
// The empty member has a header and no data. The blank in its name checks that names are not split
// on spaces.
TEST(DrovikUnpack, ArchiveMadeByTarIsRead) {
    if (!testsupport::haveTool("tar"))
        GTEST_SKIP() << "tar is not installed";
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "src" / "with blank.txt", std::string(1500, 'x'));
    testsupport::writeFile(dir / "src" / "empty", "");
    // Tar runs inside src, so the member names are stored without any folder part.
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
    // Appending with -rf puts a second "empty" member after the first. Unpacking over the same
    // folder must leave the later contents and no extra file.
    const auto appended = testsupport::runProgram(
        "tar", {"--format=ustar", "-rf", (dir / "a.tar").string(), "empty"}, dir / "src");
    ASSERT_EQ(appended.exitCode, 0) << appended.err;
    // The message stream is shared with the first unpack, so its text is only printed here as
    // context when the check fails.
    EXPECT_EQ(drovik::unpack(dir / "a.tar", dir / "out", messages), 0) << messages.str();
    EXPECT_EQ(testsupport::readFile(dir / "out" / "empty"), "later");
    EXPECT_EQ(folderNames(dir / "out"), (std::vector<std::string>{"empty", "with blank.txt"}));
}

// The hostile archive mixes one plain member with names and types that must not be written, such
// as parent paths, absolute paths, subfolders, backslashes, links, folders, FIFOs and devices.
TEST(DrovikUnpack, HostileMembersAreSkippedWithAWarning) {
    testsupport::TempDir dir;
    const auto out = dir / "out";
    fs::create_directory(out);
    // A link already in the folder is replaced, never written through.
    testsupport::writeFile(dir / "victim.txt", "untouched");
    // plain.txt starts as a symlink to a file outside the output folder. Afterwards it must be a
    // regular file while victim.txt keeps "untouched", so the link was replaced rather than
    // followed.
    fs::create_symlink(dir / "victim.txt", out / "plain.txt");
    std::ostringstream messages;
    EXPECT_EQ(drovik::unpack(fixture("hostile_names.big"), out, messages), 0);
    EXPECT_EQ(folderNames(out), std::vector<std::string>{"plain.txt"});
    EXPECT_FALSE(fs::is_symlink(out / "plain.txt"));
    EXPECT_EQ(testsupport::readFile(out / "plain.txt"), "plain");
    EXPECT_EQ(testsupport::readFile(dir / "victim.txt"), "untouched");
    // Nothing may appear beside the output folder, and nothing may appear at the absolute path
    // named by a member.
    EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"out", "victim.txt"}));
    EXPECT_FALSE(fs::exists("/tmp/absolute.txt"));
    // Only the prefix "warning: skipped NAME: " is matched, so the reason text after it can change
    // without breaking the test.
    for (const char* name :
         {"../escape.txt", "/tmp/absolute.txt", "sub/inner.txt", "back\\slash.txt", "evil_link",
          "hard_link", "folder/", "fifo", "device"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(messages.str().find(std::string("warning: skipped ") + name + ": "),
                  std::string::npos);
    }
}

// Every damaged input must give status 1 and exactly one line ending in "; nothing unpacked", and
// it must leave the folder empty. Errors found after the first header still leave nothing written.
// Feeding static.fsh as an archive checks the ustar magic test.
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

// All seven tags are extracted into one folder, and each one writes TAG.png. Every file is
// compared with its own reference picture.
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
    // When pngcheck is installed, it also checks that the tp03 output is a well-formed PNG.
    if (testsupport::haveTool("pngcheck")) {
        const auto check = testsupport::runProgram("pngcheck", {(dir / "tp03.png").string()});
        EXPECT_EQ(check.exitCode, 0) << check.out;
    }
}

// Failed extractions give status 1 and a message without the "; nothing unpacked" suffix. "tp0" is
// a prefix of the real tag "tp00", yet it finds no entry, so tags are matched whole.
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
    // A tag that holds a path separator must fail without writing anywhere. Only the status and
    // the empty folder are checked, not the message.
    EXPECT_EQ(drovik::extract(fixture("static.fsh"), "../tp00", dir.path(), messages), 1);
    EXPECT_TRUE(folderNames(dir.path()).empty());
}

// A ustar archive of plain members with the given names and contents, and its end marker.
std::string ustarArchive(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string archive;
    for (const auto& [name, data] : members) {
        // Each header is one 512-byte block. The zero fill also supplies the NUL terminators for
        // every field set below.
        std::string header(512, '\0');
        const auto put = [&header](std::size_t at, const std::string& text) {
            header.replace(at, text.size(), text);
        };
        // The value is written in octal, zero-padded to the given width, e.g. octal(0644, 7) gives
        // "0000644".
        const auto octal = [](std::uint64_t value, int digits) {
            char text[24];
            std::snprintf(text, sizeof text, "%0*llo", digits, (unsigned long long)value);
            return std::string(text);
        };
        // These are the ustar field offsets: name at 0, mode 100, uid 108, gid 116, size 124,
        // mtime 136, checksum 148, typeflag 156, magic 257 and version 263.
        put(0, name);
        put(100, octal(0644, 7));
        put(108, octal(0, 7));
        put(116, octal(0, 7));
        put(124, octal(data.size(), 11));
        put(136, octal(0, 11));
        // The checksum is the byte sum of the header taken while its own eight bytes are spaces.
        // That is why the spaces are placed before summing.
        put(148, "        ");
        header[156] = '0';
        put(257, "ustar");
        put(263, "00");
        unsigned sum = 0;
        for (const char c : header)
            sum += static_cast<unsigned char>(c);
        // Six octal digits and a NUL overwrite bytes 148–154. Byte 155 keeps its space from the
        // blank fill.
        put(148, octal(sum, 6));
        header[154] = '\0';
        // The data is padded to a whole block. An 11-byte member gets (512 − 11) % 512 = 501 zero
        // bytes, and a 512-byte member gets (512 − 0) % 512 = 0.
        archive += header + data + std::string((512 - data.size() % 512) % 512, '\0');
    }
    // Two zero blocks (1024 bytes) form the end marker that the unpacker requires.
    return archive + std::string(1024, '\0');
}

// The shim that makes the file system refuse swaps or links, or fail a chosen rename.
std::string shim() {
    // The shim is loaded through LD_PRELOAD. Its behaviour is chosen by the PW_SHIM_* variables
    // that the tests add next to it.
    return "LD_PRELOAD=" + (testsupport::binDir() / "fs_shim.so").string();
}

// Thousands of members unpack with few files open at once, each target identified once: 5,000
// members within 256 open files.
TEST(DrovikProgram, ThousandsOfMembersUnpackWithFewFilesOpen) {
    // prlimit caps the process at 256 descriptors, far below 5,000 members, so the unpacker cannot
    // hold one descriptor per member. The 120-second bound lets r.ended report a hang.
    testsupport::TempDir dir;
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < 5000; ++i) {
        const std::string number = std::to_string(i);
        members.push_back({std::string("m").append(number), std::string("member ").append(number)});
    }
    testsupport::writeFile(dir / "many.big", ustarArchive(members));
    fs::create_directory(dir / "out");
    // A pre-existing m4999 must be replaced: the count stays at 5,000 and its contents become
    // "member 4999".
    testsupport::writeFile(dir / "out" / "m4999", "old");
    const auto r = testsupport::runProgramFor(
        std::chrono::seconds(120), "prlimit",
        {"--nofile=256", (testsupport::binDir() / "drovik").string(), "-u", "../many.big"},
        dir / "out");
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(folderNames(dir / "out").size(), 5000u);
    EXPECT_EQ(testsupport::readFile(dir / "out" / "m4999"), "member 4999");
}

// On file systems that cannot swap names, and also have no hard links, a member that cannot be
// put in place still takes every old file back.
TEST(DrovikProgram, FileSystemsWithoutSwapOrLinksKeepTheOldFiles) {
    const std::vector<std::pair<std::string, std::string>> members = {
        {"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}};
    // There are three file system behaviours: the default, one with no name swap, and one with
    // neither name swap nor hard links. Each must give the same all-or-nothing result.
    const struct {
        const char* name;
        std::vector<std::string> env;
    } systems[] = {
        {"names swapped", {}},
        {"no swap", {"PW_SHIM_NOEXCHANGE=1"}},
        {"no swap, no links", {"PW_SHIM_NOEXCHANGE=1", "PW_SHIM_NOLINK=1"}},
    };
    for (const auto& system : systems) {
        SCOPED_TRACE(system.name);
        testsupport::TempDir dir;
        testsupport::writeFile(dir / "in.big", ustarArchive(members));
        fs::create_directory(dir / "out");
        testsupport::writeFile(dir / "out" / "a.txt", "old a");
        testsupport::writeFile(dir / "out" / "c.txt", "old c");
        auto env = system.env;
        env.push_back(shim());
        // A single rename onto c.txt fails. The expected message carries strerror(EIO), and the
        // folder must return to old a.txt, old c.txt and no b.txt.
        env.push_back("PW_SHIM_FAIL_RENAME_TO=/c.txt");
        env.push_back("PW_SHIM_FAIL_ONCE=1");
        const auto drovik = testsupport::binDir() / "drovik";
        auto r = testsupport::runProgram(drovik, {"-u", "../in.big"}, dir / "out", env);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "drovik: member c.txt: cannot write ./c.txt: " +
                             std::string(std::strerror(EIO)) + "; nothing unpacked\n");
        EXPECT_EQ(folderNames(dir / "out"), (std::vector<std::string>{"a.txt", "c.txt"}));
        EXPECT_EQ(testsupport::readFile(dir / "out" / "a.txt"), "old a");
        EXPECT_EQ(testsupport::readFile(dir / "out" / "c.txt"), "old c");

        // The last two entries, the rename failure settings, are dropped. The shim and the
        // system's variables stay, so the rerun succeeds under the same file system behaviour.
        env.pop_back();
        env.pop_back();
        r = testsupport::runProgram(drovik, {"-u", "../in.big"}, dir / "out", env);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(folderNames(dir / "out"), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
        EXPECT_EQ(testsupport::readFile(dir / "out" / "c.txt"), "new c");
    }
}

// Members whose names are hard links of one file are two targets, each written whole; a name
// of that file that no member replaces keeps the old contents, and drovik says so.
TEST(DrovikProgram, MembersThatAreHardLinksOfOneFileAreEachUnpacked) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "in.big", ustarArchive({{"a.txt", "new a"}, {"b.txt", "new b"}}));
    fs::create_directory(dir / "out");
    testsupport::writeFile(dir / "out" / "a.txt", "old");
    // a.txt, b.txt and keep.txt are three names of one file before unpacking.
    fs::create_hard_link(dir / "out" / "a.txt", dir / "out" / "b.txt");
    fs::create_hard_link(dir / "out" / "a.txt", dir / "out" / "keep.txt");
    const auto r =
        testsupport::runProgram(testsupport::binDir() / "drovik", {"-u", "../in.big"}, dir / "out");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // a.txt has two other names. b.txt is itself a member target, so only keep.txt keeps the old
    // contents, giving the count 1. The same holds for b.txt.
    const std::string link = ": 1 other name of this file (a hard link) keeps the old contents\n";
    EXPECT_EQ(r.err, "Warning: ./a.txt" + link + "Warning: ./b.txt" + link);
    EXPECT_EQ(testsupport::readFile(dir / "out" / "a.txt"), "new a");
    EXPECT_EQ(testsupport::readFile(dir / "out" / "b.txt"), "new b");
    // keep.txt still reads "old", so members are written as new files, not into the shared one.
    EXPECT_EQ(testsupport::readFile(dir / "out" / "keep.txt"), "old");
    EXPECT_EQ(folderNames(dir / "out"), (std::vector<std::string>{"a.txt", "b.txt", "keep.txt"}));
}

// Inputs past what drovik reads are refused before anything is read, with little memory; memory
// that runs out below that bound is a message too, never an abort.
TEST(DrovikProgram, InputsTooLargeOrShortOfMemoryEndWithAMessage) {
    testsupport::TempDir dir;
    // truncate makes sparse files, so sizes of 200 GiB, 5 GiB and 512 MiB take almost no disk
    // space.
    const auto sparse = [&](const char* name, std::uint64_t bytes) {
        testsupport::writeFile(dir / name, "");
        ASSERT_EQ(::truncate((dir / name).c_str(), static_cast<off_t>(bytes)), 0);
    };
    sparse("huge.big", std::uint64_t(200) << 30);
    sparse("huge.fsh", std::uint64_t(5) << 30);
    sparse("big.big", std::uint64_t(512) << 20);
    const auto drovik = (testsupport::binDir() / "drovik").string();
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    } runs[] = {
        {"an archive over 1 GiB",
         {drovik, "-u", "huge.big"},
         "drovik: huge.big: it is larger than the 1073741824 bytes drovik reads; nothing "
         "unpacked\n"},
        {"an FSH file over 4 GiB",
         {drovik, "-e", "huge.fsh", "tp00"},
         "drovik: huge.fsh: it is larger than the 4294967295 bytes drovik reads\n"},
        {"memory short of a 512 MB archive",
         {"--as=268435456", drovik, "-u", "big.big"},
         "drovik: big.big: not enough memory; nothing unpacked\n"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        // Runs whose first argument is a "--" option go through prlimit. The others start drovik
        // directly.
        const bool limited = run.args.front().starts_with("--");
        const auto r =
            limited ? testsupport::runProgram("prlimit", run.args, dir.path())
                    : testsupport::runProgram(run.args.front(),
                                              {run.args.begin() + 1, run.args.end()}, dir.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, run.message);
        // A peak resident size under 100 MiB shows that oversized inputs are refused without being
        // read into memory.
        EXPECT_LT(r.maxResidentKb, 100 * 1024);
    }
    // None of the runs may create a file beside its inputs.
    EXPECT_EQ(folderNames(dir.path()),
              (std::vector<std::string>{"big.big", "huge.big", "huge.fsh"}));
}

// Both modes must work with relative output into the working folder. The FSH file unpacked first
// is then extracted by its full path.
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
    // No arguments, -u without an archive, and an unknown option must each give status 2 and the
    // usage text.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-u"}, {"-x", "a"}}) {
        r = testsupport::runProgram(drovik, args, dir.path());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage: drovik -u ARCHIVE.big"), std::string::npos);
    }
}

} // namespace
