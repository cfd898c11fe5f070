// Replacing file contents through links, into pipes and devices, and keeping mode and owner.
#include "platform/SafeSave.h"
#include "tests/common/test_support.h"

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using platform::FileContents;
using platform::SafeSaveFile;
using platform::SafeSaveSet;
using platform::saveFileContents;
using platform::saveFileSetContents;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

/// Names in a folder, so a test can see that no temporary file stayed behind.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// In a child process: no file may grow past `bytes` from here on, and a write past it fails
/// with an error instead of ending the process.
void limitFileSize(rlim_t bytes) {
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace

TEST(SafeSave, ReplacesRegularFilesKeepingTheirModeAndCreatesNewOnes) {
    TempDir dir;
    writeFile(dir / "old.bin", "old contents, longer than the new");
    ::chmod((dir / "old.bin").c_str(), 0640);
    EXPECT_EQ(saveFileContents(dir / "old.bin", "new"), "");
    EXPECT_EQ(readFile(dir / "old.bin"), "new");
    EXPECT_EQ(modeOf(dir / "old.bin"), 0640u);

    const mode_t mask = ::umask(027);
    EXPECT_EQ(saveFileContents(dir / "fresh.bin", std::string("a\0b", 3)), "");
    ::umask(mask);
    EXPECT_EQ(readFile(dir / "fresh.bin"), std::string("a\0b", 3));
    EXPECT_EQ(modeOf(dir / "fresh.bin"), 0640u);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"fresh.bin", "old.bin"}));
}

TEST(SafeSave, WritesThroughLinksToTheirFinalTarget) {
    TempDir dir;
    fs::create_directories(dir / "real");
    writeFile(dir / "real/model.oif", "old");
    ::chmod((dir / "real/model.oif").c_str(), 0600);
    // A relative link to a relative link, resolved each against its own folder.
    fs::create_symlink("real/model.oif", dir / "middle");
    fs::create_directories(dir / "links");
    fs::create_symlink("../middle", dir / "links/outer");
    fs::create_symlink("real/missing.txt", dir / "dangling");

    EXPECT_EQ(saveFileContents(dir / "links/outer", "new"), "");
    EXPECT_TRUE(fs::is_symlink(dir / "links/outer"));
    EXPECT_TRUE(fs::is_symlink(dir / "middle"));
    EXPECT_EQ(readFile(dir / "real/model.oif"), "new");
    EXPECT_EQ(modeOf(dir / "real/model.oif"), 0600u);

    // A link whose target does not exist yet creates that target.
    EXPECT_EQ(saveFileContents(dir / "dangling", "made"), "");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(readFile(dir / "real/missing.txt"), "made");
    EXPECT_EQ(namesIn(dir / "real"), (std::vector<std::string>{"missing.txt", "model.oif"}));

    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    EXPECT_EQ(saveFileContents(dir / "loop1", "x"), std::strerror(ELOOP));
}

TEST(SafeSave, FeedsPipesAndDevicesInPlace) {
    TempDir dir;
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readFile(fifo); });
    EXPECT_EQ(saveFileContents(fifo, "through the pipe"), "");
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"pipe"});

    // A device's failure is reported at commit, not lost.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(saveFileContents("/dev/full", std::string(1 << 16, 'x')), std::strerror(ENOSPC));
    }
}

TEST(SafeSave, RefusesFoldersAndUnwritableFilesLeavingThemAsTheyWere) {
    TempDir dir;
    fs::create_directories(dir / "folder");
    EXPECT_EQ(saveFileContents(dir / "folder", "x"), std::strerror(EISDIR));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(saveFileContents(dir / "no-such-folder/file", "x"), std::strerror(ENOENT));
    EXPECT_EQ(saveFileContents("", "x"), std::strerror(ENOENT));

    if (::geteuid() != 0) {
        writeFile(dir / "locked", "keep");
        ::chmod((dir / "locked").c_str(), 0444);
        EXPECT_EQ(saveFileContents(dir / "locked", "lost"), std::strerror(EACCES));
        EXPECT_EQ(readFile(dir / "locked"), "keep");
    }
    EXPECT_EQ(namesIn(dir.path()).size(), ::geteuid() != 0 ? 2u : 1u);
}

TEST(SafeSave, StreamingSaveChangesNothingUntilCommitted) {
    TempDir dir;
    writeFile(dir / "text.txt", "old");
    {
        SafeSaveFile out;
        std::string error;
        ASSERT_TRUE(out.open(dir / "text.txt", &error)) << error;
        std::fputs("half", out.file());
        EXPECT_EQ(readFile(dir / "text.txt"), "old");
    }
    EXPECT_EQ(readFile(dir / "text.txt"), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"text.txt"});

    SafeSaveFile out;
    ASSERT_TRUE(out.open(dir / "text.txt", nullptr));
    std::fputs("whole", out.file());
    EXPECT_TRUE(out.commit(nullptr));
    EXPECT_EQ(out.file(), nullptr);
    EXPECT_EQ(readFile(dir / "text.txt"), "whole");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"text.txt"});
}

TEST(SafeSave, CommitCanKeepTheReplacedFile) {
    TempDir dir;
    // No old file: nothing is kept.
    fs::path kept = "unchanged";
    SafeSaveFile first;
    ASSERT_TRUE(first.open(dir / "view.wrl", nullptr));
    std::fputs("one", first.file());
    ASSERT_TRUE(first.commit(nullptr, &kept));
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"view.wrl"});

    // The old file stays whole under the name given back; the caller owns it.
    SafeSaveFile second;
    ASSERT_TRUE(second.open(dir / "view.wrl", nullptr));
    std::fputs("two", second.file());
    ASSERT_TRUE(second.commit(nullptr, &kept));
    EXPECT_EQ(readFile(dir / "view.wrl"), "two");
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.parent_path(), dir.path());
    EXPECT_EQ(readFile(kept), "one");
    EXPECT_EQ(namesIn(dir.path()).size(), 2u);
}

TEST(SafeSave, AWriteThatFailsPartwayLeavesTheOldFileAndIsReported) {
    TempDir dir;
    writeFile(dir / "model.oif", "old contents");
    const auto saveOverTheLimit = [&] {
        limitFileSize(4096);
        SafeSaveFile out;
        if (!out.open(dir / "model.oif", nullptr))
            std::_Exit(2);
        // A buffer larger than the bytes: all of them reach the file only in commit's flush,
        // which stops at the limit with part of them written.
        std::vector<char> buffer(1 << 16);
        std::setvbuf(out.file(), buffer.data(), _IOFBF, buffer.size());
        const std::string bytes(10000, 'n');
        if (std::fwrite(bytes.data(), 1, bytes.size(), out.file()) != bytes.size())
            std::_Exit(3);
        std::string error;
        const bool committed = out.commit(&error);
        std::fprintf(stderr, "%s\n", committed ? "committed" : error.c_str());
        std::_Exit(committed ? 0 : 1);
    };
    EXPECT_EXIT(saveOverTheLimit(), testing::ExitedWithCode(1), std::strerror(EFBIG));
    EXPECT_EQ(readFile(dir / "model.oif"), "old contents");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"model.oif"});
}

TEST(SafeSaveSet, PutsEveryFileInPlaceRemovingWhatItKept) {
    TempDir dir;
    writeFile(dir / "atlas.bmp", "old atlas");
    ::chmod((dir / "atlas.bmp").c_str(), 0640);
    const FileContents files[] = {{dir / "atlas.bmp", "new atlas"}, {dir / "model.oif", "model"}};
    EXPECT_EQ(saveFileSetContents(files), "");
    EXPECT_EQ(readFile(dir / "atlas.bmp"), "new atlas");
    EXPECT_EQ(modeOf(dir / "atlas.bmp"), 0640u);
    EXPECT_EQ(readFile(dir / "model.oif"), "model");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"atlas.bmp", "model.oif"}));

    // One file named twice (here once through a link): refused before anything is written.
    fs::create_symlink("model.oif", dir / "link.oif");
    const FileContents twice[] = {{dir / "model.oif", "one"}, {dir / "link.oif", "two"}};
    std::size_t failed = 9;
    EXPECT_EQ(saveFileSetContents(twice, &failed), "the same file is named twice");
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(readFile(dir / "model.oif"), "model");
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"atlas.bmp", "link.oif", "model.oif"}));
}

TEST(SafeSaveSet, AFileThatCannotBePutInPlaceTakesTheOthersBack) {
    TempDir dir;
    writeFile(dir / "atlas.bmp", "old atlas");
    writeFile(dir / "sub/model.oif", "old model");
    SafeSaveSet set;
    std::FILE* fresh = set.add(dir / "fresh.txt", nullptr);
    std::FILE* atlas = set.add(dir / "atlas.bmp", nullptr);
    std::FILE* model = set.add(dir / "sub/model.oif", nullptr);
    ASSERT_TRUE(fresh && atlas && model);
    std::fputs("fresh", fresh);
    std::fputs("new atlas", atlas);
    std::fputs("new model", model);
    // The last file's folder moves away with its temporary file: it cannot be renamed in.
    fs::rename(dir / "sub", dir / "moved");
    std::string error;
    std::size_t failed = 9;
    EXPECT_FALSE(set.commit(&error, &failed));
    EXPECT_EQ(error, std::strerror(ENOENT));
    EXPECT_EQ(failed, 2u);
    EXPECT_EQ(readFile(dir / "atlas.bmp"), "old atlas");
    EXPECT_EQ(readFile(dir / "moved/model.oif"), "old model");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"atlas.bmp", "moved"}));
}

TEST(SafeSaveSet, AFileThatFailsPartwayChangesNoTarget) {
    TempDir dir;
    writeFile(dir / "atlas.bmp", "old atlas");
    writeFile(dir / "model.oif", "old model");
    const auto saveOverTheLimit = [&] {
        limitFileSize(4096);
        const std::string big(10000, 'b');
        const FileContents files[] = {{dir / "model.oif", "small model"}, {dir / "atlas.bmp", big}};
        std::size_t failed = 9;
        const std::string error = saveFileSetContents(files, &failed);
        std::fprintf(stderr, "%zu %s\n", failed, error.c_str());
        std::_Exit(error.empty() ? 0 : 1);
    };
    EXPECT_EXIT(saveOverTheLimit(), testing::ExitedWithCode(1),
                std::string("1 ") + std::strerror(EFBIG));
    EXPECT_EQ(readFile(dir / "atlas.bmp"), "old atlas");
    EXPECT_EQ(readFile(dir / "model.oif"), "old model");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"atlas.bmp", "model.oif"}));
}
