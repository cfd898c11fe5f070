// Replacing file contents through links, into pipes and devices, keeping owner, mode, ACL and
// extended attributes, and refusing what no rename may replace.
#include "platform/SafeSave.h"
#include "platform/process/EndingSignals.h"
#include "platform/save/Syncs.h"
#include "tests/common/test_support.h"
#include "tests/platform/safe_save_test_support.h"

#include <acl/libacl.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using platform::FileContents;
using platform::Placement;
using platform::SafeSaveFile;
using platform::SafeSaveSet;
using platform::saveFileContents;
using platform::saveFileSetContents;
using savetests::becomeNobody;
using savetests::FirstPlacement;
using savetests::kPlacements;
using savetests::setInodeFlag;
using testsupport::folderNames;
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
    EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"fresh.bin", "old.bin"}));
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
    EXPECT_EQ(folderNames(dir / "real"), (std::vector<std::string>{"missing.txt", "model.oif"}));

    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    EXPECT_EQ(saveFileContents(dir / "loop1", "x"), std::strerror(ELOOP));
}

TEST(SafeSave, FeedsPipesAndDevicesInPlace) {
    TempDir dir;
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No process reads it: refused at once (it would block for ever).
    const auto saveToALonePipe = [&] {
        ::alarm(5);
        std::fprintf(stderr, "%s\n", saveFileContents(fifo, "nobody reads").c_str());
        std::_Exit(1);
    };
    EXPECT_EXIT(saveToALonePipe(), testing::ExitedWithCode(1), "^no process reads the pipe\n$");
    // A reader that is there gets the bytes.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(saveFileContents(fifo, "through the pipe"), "");
    char received[64] = {};
    EXPECT_EQ(::read(reader, received, sizeof received), 16);
    ::close(reader);
    EXPECT_EQ(std::string(received), "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"pipe"});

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
    EXPECT_EQ(folderNames(dir.path()).size(), ::geteuid() != 0 ? 2u : 1u);
}

// A copy of another file is saved as bytes are: whole or not at all; only a regular file is
// read.
TEST(SafeSave, CopiesAFileIntoPlace) {
    TempDir dir;
    std::string big(200000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31);
    writeFile(dir / "stad1.big", big);
    writeFile(dir / "copy.big", "old copy");
    EXPECT_EQ(platform::saveFileCopy(dir / "stad1.big", dir / "copy.big"), "");
    EXPECT_EQ(readFile(dir / "copy.big"), big);
    EXPECT_EQ(platform::saveFileCopy(dir / "missing.big", dir / "copy.big"), std::strerror(ENOENT));
    EXPECT_EQ(platform::saveFileCopy(dir.path(), dir / "copy.big"), std::strerror(EISDIR));
    EXPECT_EQ(readFile(dir / "copy.big"), big);
    EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"copy.big", "stad1.big"}));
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
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"text.txt"});

    SafeSaveFile out;
    ASSERT_TRUE(out.open(dir / "text.txt", nullptr));
    std::fputs("whole", out.file());
    EXPECT_TRUE(out.commit(nullptr));
    EXPECT_EQ(out.file(), nullptr);
    EXPECT_EQ(readFile(dir / "text.txt"), "whole");
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"text.txt"});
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
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"view.wrl"});

    // The old file stays whole under the name given back; the caller owns it.
    SafeSaveFile second;
    ASSERT_TRUE(second.open(dir / "view.wrl", nullptr));
    std::fputs("two", second.file());
    ASSERT_TRUE(second.commit(nullptr, &kept));
    EXPECT_EQ(readFile(dir / "view.wrl"), "two");
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.parent_path(), dir.path());
    EXPECT_EQ(readFile(kept), "one");
    EXPECT_EQ(folderNames(dir.path()).size(), 2u);
}

// A write that fails partway leaves the old file and is told by its own reason, whenever it
// failed and whatever errno says by the time of commit(): stdio keeps only that a write failed.
TEST(SafeSave, AWriteThatFailsPartwayLeavesTheOldFileAndIsToldByItsReason) {
    const struct {
        const char* name;
        std::size_t bytes;
        bool failsInCommit; // the bytes fit in the stream's buffer, flushed by commit()
    } cases[] = {
        {"in the flush of commit()", 10000, true},
        {"while written, errno changed since", 300000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "model.oif", "old contents");
        const auto saveOverTheLimit = [&] {
            limitFileSize(4096);
            SafeSaveFile out;
            if (!out.open(dir / "model.oif", nullptr))
                std::_Exit(2);
            const std::string bytes(c.bytes, 'n');
            const bool written =
                std::fwrite(bytes.data(), 1, bytes.size(), out.file()) == bytes.size();
            if (written != c.failsInCommit)
                std::_Exit(3);
            errno = EAGAIN;
            std::string error;
            const bool committed = out.commit(&error);
            std::fprintf(stderr, "%s\n", committed ? "committed" : error.c_str());
            std::_Exit(committed ? 0 : 1);
        };
        EXPECT_EXIT(saveOverTheLimit(), testing::ExitedWithCode(1),
                    std::string("^").append(std::strerror(EFBIG)).append("\n$"));
        EXPECT_EQ(readFile(dir / "model.oif"), "old contents");
        EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"model.oif"});
    }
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
    EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"atlas.bmp", "model.oif"}));

    // One file named twice (here once through a link): refused before anything is written.
    fs::create_symlink("model.oif", dir / "link.oif");
    const FileContents twice[] = {{dir / "model.oif", "one"}, {dir / "link.oif", "two"}};
    std::size_t failed = 9;
    EXPECT_EQ(saveFileSetContents(twice, &failed), "the same file is named twice");
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(readFile(dir / "model.oif"), "model");
    EXPECT_EQ(folderNames(dir.path()),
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
    EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"atlas.bmp", "moved"}));
}

TEST(SafeSaveSet, AFileThatFailsPartwayChangesNoTarget) {
    TempDir dir;
    writeFile(dir / "atlas.bmp", "old atlas");
    writeFile(dir / "model.oif", "old model");
    const auto saveOverTheLimit = [&] {
        limitFileSize(4096);
        SafeSaveSet set;
        std::FILE* model = set.add(dir / "model.oif", nullptr);
        std::FILE* atlas = set.add(dir / "atlas.bmp", nullptr);
        if (!model || !atlas)
            std::_Exit(2);
        // As in the single-file test: every byte still in the buffer when commit begins, so
        // only commit's own checks can see the failure.
        std::vector<char> buffer(1 << 16);
        std::setvbuf(atlas, buffer.data(), _IOFBF, buffer.size());
        const std::string big(10000, 'b');
        if (std::fputs("small model", model) < 0 ||
            std::fwrite(big.data(), 1, big.size(), atlas) != big.size())
            std::_Exit(3);
        std::string error;
        std::size_t failed = 9;
        const bool committed = set.commit(&error, &failed);
        std::fprintf(stderr, "%zu %s\n", failed, committed ? "committed" : error.c_str());
        std::_Exit(committed ? 0 : 1);
    };
    EXPECT_EXIT(saveOverTheLimit(), testing::ExitedWithCode(1),
                std::string("1 ") + std::strerror(EFBIG));
    EXPECT_EQ(readFile(dir / "atlas.bmp"), "old atlas");
    EXPECT_EQ(readFile(dir / "model.oif"), "old model");
    EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"atlas.bmp", "model.oif"}));
}

// Every way of keeping the old files puts a whole set in place with modes kept, or takes every
// target back when one file cannot be placed, and leaves no hidden file either way.
TEST(SafeSaveSet, EveryWayOfKeepingOldFilesPutsAllInPlaceOrNone) {
    for (const auto& way : kPlacements) {
        SCOPED_TRACE(way.name);
        FirstPlacement first(way.first);
        TempDir dir;
        writeFile(dir / "atlas.bmp", "old atlas");
        ::chmod((dir / "atlas.bmp").c_str(), 0640);
        writeFile(dir / "sub/model.oif", "old model");
        fs::create_symlink("atlas.bmp", dir / "link.bmp");
        {
            const FileContents files[] = {{dir / "fresh.txt", "fresh"},
                                          {dir / "link.bmp", "new atlas"},
                                          {dir / "sub/model.oif", "new model"}};
            EXPECT_EQ(saveFileSetContents(files), "");
        }
        EXPECT_EQ(readFile(dir / "fresh.txt"), "fresh");
        EXPECT_EQ(readFile(dir / "atlas.bmp"), "new atlas");
        EXPECT_EQ(modeOf(dir / "atlas.bmp"), 0640u);
        EXPECT_TRUE(fs::is_symlink(dir / "link.bmp"));
        EXPECT_EQ(readFile(dir / "sub/model.oif"), "new model");
        EXPECT_EQ(folderNames(dir.path()),
                  (std::vector<std::string>{"atlas.bmp", "fresh.txt", "link.bmp", "sub"}));
        EXPECT_EQ(folderNames(dir / "sub"), std::vector<std::string>{"model.oif"});

        // The last file's folder moves away with its temporary file: the others come back.
        SafeSaveSet set;
        std::FILE* fresh = set.add(dir / "fresh.txt", nullptr);
        std::FILE* atlas = set.add(dir / "atlas.bmp", nullptr);
        std::FILE* other = set.add(dir / "other.txt", nullptr);
        std::FILE* model = set.add(dir / "sub/model.oif", nullptr);
        ASSERT_TRUE(fresh && atlas && other && model);
        std::fputs("fresher", fresh);
        std::fputs("newer atlas", atlas);
        std::fputs("other", other);
        std::fputs("newer model", model);
        fs::rename(dir / "sub", dir / "moved");
        std::string error;
        std::size_t failed = 9;
        EXPECT_FALSE(set.commit(&error, &failed));
        EXPECT_EQ(error, std::strerror(ENOENT));
        EXPECT_EQ(failed, 3u);
        EXPECT_EQ(readFile(dir / "fresh.txt"), "fresh");
        EXPECT_EQ(readFile(dir / "atlas.bmp"), "new atlas");
        EXPECT_EQ(modeOf(dir / "atlas.bmp"), 0640u);
        EXPECT_EQ(readFile(dir / "moved/model.oif"), "new model");
        EXPECT_EQ(folderNames(dir.path()),
                  (std::vector<std::string>{"atlas.bmp", "fresh.txt", "link.bmp", "moved"}));
    }
}

// One identity per target: names that reach one file by other spellings are refused, or the
// later replaces the earlier where the caller asks so.
TEST(SafeSaveSet, TwoNamesOfOneFileAreRefusedOrTheLaterReplacesTheEarlier) {
    TempDir dir;
    fs::create_directories(dir / "sub");
    writeFile(dir / "old.txt", "old");
    const struct {
        const char* name;
        std::string first, second;
    } cases[] = {
        {"a new file, through a folder and back", "new.txt", "sub/../new.txt"},
        {"an old file, through a folder and back", "old.txt", "sub/../old.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SafeSaveSet set;
        ASSERT_TRUE(set.add(dir / c.first, nullptr));
        std::string error;
        EXPECT_FALSE(set.add(dir / c.second, &error));
        EXPECT_EQ(error, "the same file is named twice");
        EXPECT_EQ(set.size(), 1u);
    }

    SafeSaveSet set;
    std::FILE* first = set.add(dir / "old.txt", nullptr);
    ASSERT_TRUE(first);
    std::fputs("first", first);
    auto later = std::make_unique<SafeSaveFile>();
    ASSERT_TRUE(later->open(dir / "sub/../old.txt", nullptr));
    std::fputs("later", later->file());
    std::size_t index = 9;
    EXPECT_TRUE(set.take(std::move(later), nullptr, SafeSaveSet::SameTarget::Replace, &index));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(set.size(), 1u);
    EXPECT_TRUE(set.commit(nullptr));
    EXPECT_EQ(readFile(dir / "old.txt"), "later");
    EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"old.txt", "sub"}));

    // Two names that symbolic links lead to one file are refused even where the later file
    // may replace the earlier: neither name would get what it was given.
    fs::create_symlink("old.txt", dir / "v0");
    fs::create_symlink("old.txt", dir / "v1");
    SafeSaveSet linked;
    ASSERT_TRUE(linked.add(dir / "v0", nullptr));
    auto second = std::make_unique<SafeSaveFile>();
    ASSERT_TRUE(second->open(dir / "v1", nullptr));
    std::string error;
    EXPECT_FALSE(linked.take(std::move(second), &error, SafeSaveSet::SameTarget::Replace));
    EXPECT_EQ(error, "the same file is named twice");
    EXPECT_EQ(linked.size(), 1u);
}

// Closed now and placed later: the complete file waits beside the target under the name
// temporaryPath() gives, for libraries that open files by name.
TEST(SafeSave, ClosedFilesWaitBesideTheTargetUntilCommitted) {
    TempDir dir;
    writeFile(dir / "scan.tif", "old");
    SafeSaveFile out;
    ASSERT_TRUE(out.open(dir / "scan.tif", nullptr));
    const fs::path temporary = out.temporaryPath();
    EXPECT_EQ(temporary.parent_path(), dir.path());
    EXPECT_TRUE(temporary.filename().string().starts_with(".scan.tif."));
    std::fputs("new", out.file());
    EXPECT_TRUE(out.close(nullptr));
    EXPECT_EQ(out.file(), nullptr);
    EXPECT_EQ(readFile(temporary), "new");
    EXPECT_EQ(readFile(dir / "scan.tif"), "old");
    EXPECT_TRUE(out.commit(nullptr));
    EXPECT_EQ(readFile(dir / "scan.tif"), "new");
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"scan.tif"});

    // Many files, one stream open at a time: a set of 600 files within 64 open files.
    const auto saveMany = [&] {
        const rlimit files{64, 64};
        ::setrlimit(RLIMIT_NOFILE, &files);
        std::vector<std::string> bytes;
        std::vector<FileContents> contents;
        for (int i = 0; i < 600; ++i)
            bytes.push_back("file " + std::to_string(i));
        for (int i = 0; i < 600; ++i)
            contents.push_back({dir / ("many/f" + std::to_string(i)), bytes[i]});
        const std::string error = saveFileSetContents(contents);
        std::fprintf(stderr, "%s\n", error.empty() ? "saved" : error.c_str());
        std::_Exit(error.empty() ? 0 : 1);
    };
    fs::create_directories(dir / "many");
    EXPECT_EXIT(saveMany(), testing::ExitedWithCode(0), "saved");
    EXPECT_EQ(folderNames(dir / "many").size(), 600u);
    EXPECT_EQ(readFile(dir / "many/f599"), "file 599");
}

// Names up to the system's 255 bytes can be saved: the temporary file's name is cut to fit,
// never inside a UTF-8 character.
TEST(SafeSave, LongNamesGetTemporaryNamesThatFit) {
    const struct {
        const char* name;
        std::string file;
        std::size_t kept; // bytes of the name the temporary name keeps
    } cases[] = {
        {"short", "model.oif", 9},
        {"247 bytes: kept whole", std::string(247, 'a'), 247},
        {"255 bytes: cut", std::string(255, 'b'), 247},
        {"cut before a two-byte character", std::string(246, 'c').append("\xc3\xa9x"), 246},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string hidden = ".";
        hidden.append(c.file, 0, c.kept).append(".XXXXXX");
        EXPECT_EQ(platform::hiddenNamePattern(dir / c.file), (dir / hidden).string());
        EXPECT_EQ(saveFileContents(dir / c.file, "old"), "");
        EXPECT_EQ(saveFileContents(dir / c.file, "new"), "");
        const FileContents set[] = {{dir / c.file, "set"}, {dir / "other", "other"}};
        EXPECT_EQ(saveFileSetContents(set), "");
        EXPECT_EQ(readFile(dir / c.file), "set");
        EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{c.file, "other"}));
        fs::remove(dir / c.file);
        fs::remove(dir / "other");
    }
    EXPECT_EQ(platform::hiddenNamePattern("plain"), ".plain.XXXXXX");
}

// A temporary file goes when a signal ends the program or the program calls exit(); the target
// stays as it was.
TEST(SafeSave, TemporaryFilesGoWhenSignalsOrExitEndTheProgram) {
    TempDir dir;
    writeFile(dir / "model.oif", "old");
    const auto writeThen = [&](const std::function<void()>& end) {
        SafeSaveFile out;
        if (!out.open(dir / "model.oif", nullptr) || !fs::exists(out.temporaryPath()))
            std::_Exit(2);
        std::fputs("half a model", out.file());
        std::fflush(out.file());
        end();
        std::_Exit(4);
    };
    // Every signal whose default action ends the program.
    for (const int sig : platform::endingSignals()) {
        SCOPED_TRACE(strsignal(sig));
        EXPECT_EXIT(writeThen([sig] {
                        const rlimit noCore{0, 0};
                        ::setrlimit(RLIMIT_CORE, &noCore);
                        std::raise(sig);
                    }),
                    testing::KilledBySignal(sig), "");
        EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"model.oif"});
    }
    // A file grown past the size limit: the system's own signal, met while writing.
    EXPECT_EXIT(writeThen([&] {
                    const rlimit limit{4096, 4096};
                    ::setrlimit(RLIMIT_FSIZE, &limit);
                    SafeSaveFile big;
                    big.open(dir / "big.bin", nullptr);
                    const std::string bytes(10000, 'n');
                    std::fwrite(bytes.data(), 1, bytes.size(), big.file());
                    std::fflush(big.file());
                }),
                testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"model.oif"});
    EXPECT_EXIT(writeThen([] { std::exit(3); }), testing::ExitedWithCode(3), "");
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"model.oif"});
    EXPECT_EQ(readFile(dir / "model.oif"), "old");
}

namespace {

/// The access ACL of a file as short text, or "" where the file system has none.
std::string aclText(const fs::path& path) {
    acl_t acl = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (!acl)
        return {};
    char* text = ::acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE);
    std::string result = text ? text : "";
    ::acl_free(text);
    ::acl_free(acl);
    return result;
}

std::string xattrOf(const fs::path& path, const char* name) {
    char value[256] = {};
    const ssize_t got = ::getxattr(path.c_str(), name, value, sizeof value - 1);
    return got < 0 ? std::string("none: ") + std::strerror(errno) : std::string(value, got);
}

} // namespace

// The new file takes the old one's ACL and extended attributes, single or in a set: named
// users keep their access and the owning group gets no more than before (its bits are the
// ACL's mask).
TEST(SafeSave, KeepsTheAclAndExtendedAttributesWithoutWideningTheGroup) {
    TempDir dir;
    const fs::path file = dir / "o.png";
    writeFile(file, "old");
    ::chmod(file.c_str(), 0640);
    acl_t acl = ::acl_from_text("u::rw-,u:nobody:rw-,g::r--,m::rw-,o::---");
    ASSERT_TRUE(acl);
    const bool acls = ::acl_set_file(file.c_str(), ACL_TYPE_ACCESS, acl) == 0;
    ::acl_free(acl);
    if (!acls)
        GTEST_SKIP() << "no ACLs on this file system";
    const bool xattrs = ::setxattr(file.c_str(), "user.origin", "by hand", 7, 0) == 0;
    const std::string before = aclText(file);
    ASSERT_NE(before.find("u:nobody:rw-"), std::string::npos) << before;

    EXPECT_EQ(saveFileContents(file, "single"), "");
    EXPECT_EQ(aclText(file), before);
    const FileContents set[] = {{file, "in a set"}, {dir / "other", "other"}};
    EXPECT_EQ(saveFileSetContents(set), "");
    EXPECT_EQ(readFile(file), "in a set");
    EXPECT_EQ(aclText(file), before);
    EXPECT_EQ(modeOf(file), 0660u) << "the group bits stay the ACL's mask";
    if (xattrs) {
        EXPECT_EQ(xattrOf(file, "user.origin"), "by hand");
    }
}

// A saver who cannot give the new file the old owner and group (another user saving a file
// that others may write) gets it as their own, with a mode that grants nobody more than the
// old one did; a file no rename may replace is refused before anything is written.
TEST(SafeSave, AnotherUsersFileGrantsNobodyMoreAndUnreplaceableFilesAreRefusedAtOnce) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two users";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const fs::path file = dir / "shared.oif";
    writeFile(file, "old");
    ASSERT_EQ(::chown(file.c_str(), 1234, 1234), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0646), 0);
    const auto saveAsNobody = [&](const fs::path& target) {
        becomeNobody();
        std::fprintf(stderr, "%s\n", saveFileContents(target, "new").c_str());
        std::_Exit(0);
    };
    EXPECT_EXIT(saveAsNobody(file), testing::ExitedWithCode(0), "^\n$");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(info.st_uid, 65534u);
    // Old: owner rw, group r, others rw. The saver had rw (as one of the others); the old
    // owner and the old group keep theirs through named entries; the saver's group, whose
    // members may be in the old group too, gets what both had.
    EXPECT_EQ(info.st_mode & 07777, 0666u);
    EXPECT_EQ(aclText(file), "u::rw-,u:1234:rw-,g::r--,g:1234:r--,m::rw-,o::rw-");

    // A folder that lets only owners replace their files, and another user's file in it.
    fs::create_directories(dir / "sticky");
    ::chmod((dir / "sticky").c_str(), 01777);
    writeFile(dir / "sticky/theirs.png", "theirs");
    ASSERT_EQ(::chown((dir / "sticky/theirs.png").c_str(), 1234, 1234), 0);
    ::chmod((dir / "sticky/theirs.png").c_str(), 0666);
    const auto openAsNobody = [&](const fs::path& target) {
        becomeNobody();
        SafeSaveFile out;
        std::string error;
        std::fprintf(stderr, "%s\n", out.open(target, &error) ? "opened" : error.c_str());
        std::_Exit(0);
    };
    EXPECT_EXIT(openAsNobody(dir / "sticky/theirs.png"), testing::ExitedWithCode(0),
                "^Operation not permitted \\(the folder lets only the owner replace a file, and "
                "it is another user's\\)\n$");
    EXPECT_EQ(folderNames(dir / "sticky"), std::vector<std::string>{"theirs.png"});

    // Files that only grow or never change.
    writeFile(dir / "log.txt", "kept");
    const struct {
        int flag;
        const char* reason;
    } flags[] = {{FS_APPEND_FL, "the file is append-only"},
                 {FS_IMMUTABLE_FL, "the file is immutable"}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.reason);
        if (!setInodeFlag(dir / "log.txt", f.flag, true))
            continue;
        SafeSaveFile out;
        std::string error;
        EXPECT_FALSE(out.open(dir / "log.txt", &error));
        setInodeFlag(dir / "log.txt", f.flag, false);
        EXPECT_EQ(error, std::string(std::strerror(EPERM)) + " (" + f.reason + ")");
        EXPECT_EQ(readFile(dir / "log.txt"), "kept");
    }
    EXPECT_EQ(folderNames(dir.path()),
              (std::vector<std::string>{"log.txt", "shared.oif", "sticky"}));
}

namespace {

// How many pages of the file the system holds in memory.
std::size_t cachedPages(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size == 0)
        return 0;
    void* map = ::mmap(nullptr, info.st_size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident((info.st_size + page - 1) / page);
    const bool known = map != MAP_FAILED && ::mincore(map, info.st_size, resident.data()) == 0;
    if (map != MAP_FAILED)
        ::munmap(map, info.st_size);
    return known ? std::count_if(resident.begin(), resident.end(),
                                 [](unsigned char r) { return r & 1; })
                 : 0;
}

// A synced file of `bytes` bytes, read once so that its pages are cached.
void writeCached(const std::filesystem::path& path, std::size_t bytes) {
    const std::string contents(bytes, 'c');
    testsupport::writeFile(path, contents);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fdatasync(fd), 0);
    ::close(fd);
    ASSERT_EQ(readFile(path), contents);
}

} // namespace

// The file a save is about to replace lets its cached pages go and keeps its bytes; a link
// to a file, a FIFO and a missing name are left alone, and nothing blocks.
TEST(SafeSave, TheFileToBeReplacedLetsItsCachedPagesGo) {
    testsupport::TempDir temp;
    const std::size_t bytes = std::size_t(1) << 20;
    writeCached(temp / "old", bytes);
    writeCached(temp / "linked", bytes);
    std::filesystem::create_symlink("linked", temp / "link");
    ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
    if (cachedPages(temp / "old") == 0)
        GTEST_SKIP() << "this file system keeps no page cache mincore can see";
    // tmpfs and ramfs keep their files' data in the page cache itself: there is nothing to let go.
    struct statfs held {};
    if (::statfs(temp.path().c_str(), &held) == 0 &&
        (held.f_type == TMPFS_MAGIC || held.f_type == RAMFS_MAGIC))
        GTEST_SKIP() << "this file system keeps its files in the page cache";

    platform::save::releaseCachedPages((temp / "old").string());
    platform::save::releaseCachedPages((temp / "link").string());
    platform::save::releaseCachedPages((temp / "fifo").string());
    platform::save::releaseCachedPages((temp / "missing").string());
    EXPECT_EQ(cachedPages(temp / "old"), 0u);
    EXPECT_GT(cachedPages(temp / "linked"), 0u);
    EXPECT_EQ(readFile(temp / "old"), std::string(bytes, 'c'));
}
