// The sweep of what replacements of a folder left beside it: only marked folders whose process
// died, never a folder somebody else made, never across into another file system; and the
// roll forward of the sub-folders of a folder that a swap put out of its place.
#include "platform/FolderSwap.h"
#include "platform/FolderSweep.h"
#include "tests/common/test_support.h"
#include "tests/platform/system_calls.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <regex>
#include <sys/stat.h>

using testsupport::folderContents;
using testsupport::folderNames;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

// A sweep at the moment a folder is being made, between its making and its mark, leaves it: it
// takes the folder for one in use, not for one whose process died.
TEST(FolderSweep, SweepWhileAFolderIsBeingMadeLeavesIt) {
    TempDir dir;
    const auto folder = dir / "temp";
    fs::create_directory(folder);
    struct Sweep {
        fs::path folder;
        std::string said = "no sweep ran";
    } sweep{folder};
    systemcalls::runAfterMkdtemp(
        [](void* context) {
            auto& s = *static_cast<Sweep*>(context);
            s.said = platform::sweepFoldersBeside(s.folder);
        },
        &sweep);
    const auto fresh = platform::makeFolderBeside(folder, nullptr);
    systemcalls::runAfterMkdtemp(nullptr, nullptr);
    EXPECT_EQ(sweep.said, "");
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(fs::is_directory(fresh));
    EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
    EXPECT_TRUE(fs::is_directory(fresh));
}

// What a sweep removes beside the working folder: the fresh folders of processes that died, with
// all in them but what their links name. Folders in use, by another process or this one, stay,
// and so do the working folder, other names, and a link or a file under a fresh folder's name.
TEST(FolderSweep, SweepRemovesOnlyTheFoldersOfProcessesThatDied) {
    TempDir dir, outside;
    const auto folder = dir / "temp";
    writeFile(folder / "tp00.png", "the open project's");
    writeFile(outside / "kept.txt", "kept");
    testsupport::FolderMaker died(folder), running(folder);
    ASSERT_FALSE(died.made().empty());
    ASSERT_FALSE(running.made().empty());
    fs::create_directory_symlink(outside.path(), died.made() / "link");
    died.kill();
    const auto mine = platform::makeFolderBeside(folder, nullptr);
    ASSERT_FALSE(mine.empty());
    fs::create_directory_symlink(outside.path(), dir / ".temp.L1nk00");
    writeFile(dir / ".temp.F1le00", "a file");
    for (const char* other : {".temp.abcde", ".temp.abcdefg", ".temp.ab-c.d", ".tmp.abcdef",
                              "temp.abcdef", ".temp2.abcdef", ".temp.abcdef.old"})
        writeFile(dir / other / "inner.txt", "not a fresh folder");

    auto left = folderContents(dir.path());
    std::erase_if(left, [&died](const auto& entry) {
        return entry.first.rfind(died.made().filename().string(), 0) == 0;
    });
    EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
    EXPECT_EQ(folderContents(dir.path()), left);

    // Once their processes are gone (or this one lets go), they go too.
    running.kill();
    platform::releaseFolder(mine);
    EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
    EXPECT_FALSE(fs::exists(running.made()));
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_EQ(folderNames(outside.path()), std::vector<std::string>{"kept.txt"});
    EXPECT_TRUE(fs::is_symlink(dir / ".temp.L1nk00"));
    EXPECT_EQ(folderNames(folder), std::vector<std::string>{"tp00.png"});

    // What cannot be removed stays and is told, in one line; the rest goes, the mark last, so
    // that the next sweep still knows the folder.
    testsupport::FolderMaker stuck(folder);
    stuck.kill();
    systemcalls::failHiddenUnlinks(true);
    const auto said = platform::sweepFoldersBeside(folder);
    systemcalls::failHiddenUnlinks(false);
    EXPECT_EQ(said, stuck.made().string() + " could not be removed: " + std::strerror(EIO));
    EXPECT_EQ(folderNames(stuck.made()), std::vector<std::string>{".folder-swap"});
    EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
    EXPECT_FALSE(fs::exists(stuck.made()));
    EXPECT_EQ(platform::sweepFoldersBeside(dir / "missing" / "temp"), "");
}

// Folders beside the working folder that no creation made stay, whatever their name: a copy of
// temp/ the user kept by hand, a hidden name typed by hand, a mark file that is not ours. The
// folder a creation that died made goes.
TEST(FolderSweep, FoldersThatNoCreationMadeStay) {
    TempDir dir;
    const auto folder = dir / "temp";
    writeFile(folder / "tp00.png", "my texture work");
    const struct {
        const char* name;
        const char* mark; // the contents of a file named as the mark, or null
    } cases[] = {
        {".temp.backup", nullptr},
        {".temp.Ab12Cd", nullptr},
        {".temp.Mark01", "folder swap 1: fresh, said the user\n"},
        {".temp.Mark02", ""},
    };
    for (const auto& c : cases) {
        writeFile(dir / c.name / "tp00.png", "my texture work");
        if (c.mark)
            writeFile(dir / c.name / ".folder-swap", c.mark);
    }
    testsupport::FolderMaker died(folder);
    ASSERT_FALSE(died.made().empty());
    died.kill();
    auto left = folderContents(dir.path());
    std::erase_if(left, [&died](const auto& entry) {
        return entry.first.rfind(died.made().filename().string(), 0) == 0;
    });
    EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
    EXPECT_EQ(folderContents(dir.path()), left);
}

// A mount point inside a folder that a creation left is never entered: the files of the other
// file system stay, the folder with them, and one line names the mount point. Once it is gone,
// the next sweep takes the rest.
TEST(FolderSweep, SweepNeverEntersAMountPoint) {
    TempDir dir;
    const auto folder = dir / "temp";
    fs::create_directories(folder);
    writeFile(dir / "elsewhere" / "keep.txt", "a file on another file system");
    const auto seen = testsupport::inOwnMountNamespace([&] {
        const auto made = platform::makeFolderBeside(folder, nullptr);
        writeFile(made / "stad1.big", "unpacked");
        fs::create_directories(made / "sub" / "shared");
        if (!testsupport::bindMount(dir / "elsewhere", made / "sub" / "shared"))
            return std::string("no mount");
        // As a creation that died leaves it.
        platform::releaseFolder(made);
        return platform::sweepFoldersBeside(folder) + "\n" + made.string();
    });
    if (!seen || *seen == "no mount")
        GTEST_SKIP() << "no mount namespace of our own here";
    const fs::path made = seen->substr(seen->find('\n') + 1);
    EXPECT_EQ(seen->substr(0, seen->find('\n')),
              (made / "sub" / "shared").string() +
                  " is the mount point of another file system and stays");
    EXPECT_EQ(readFile(dir / "elsewhere" / "keep.txt"), "a file on another file system");
    EXPECT_EQ(folderNames(made), (std::vector<std::string>{".folder-swap", "sub"}));
    EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
    EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"elsewhere", "temp"}));
}

// A swap killed outright (SIGKILL, a crash) after the names were swapped and before the
// sub-folders came back: the next sweep moves them on into the new folder and removes the old
// files. A sub-folder whose name the new folder took meanwhile goes to a visible kept folder,
// which the line names and which no later sweep takes.
TEST(FolderSweep, SubFoldersOfAKilledSwapRollForward) {
    for (const bool nameTaken : {false, true}) {
        SCOPED_TRACE(nameTaken ? "name taken" : "name free");
        TempDir dir;
        const auto folder = dir / "temp";
        writeFile(folder / "old.png", "old");
        writeFile(folder / "sub" / "notes.txt", "the user's notes");
        const auto swapKilledMidway = [&] {
            const auto fresh = platform::makeFolderBeside(folder, nullptr);
            writeFile(fresh / "new.png", "new");
            // The first rename swaps the names, the second brings the sub-folder back.
            systemcalls::signalAtRename(2, SIGKILL);
            platform::swapFolderIn(folder, fresh, nullptr);
            std::_Exit(0);
        };
        EXPECT_EXIT(swapKilledMidway(), testing::KilledBySignal(SIGKILL), "");
        EXPECT_EQ(folderNames(folder), std::vector<std::string>{"new.png"});
        if (nameTaken)
            writeFile(folder / "sub", "a file of that name");

        const auto said = platform::sweepFoldersBeside(folder);
        auto names = folderNames(dir.path());
        if (!nameTaken) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(names, std::vector<std::string>{"temp"});
            EXPECT_EQ(folderContents(folder),
                      (std::map<std::string, std::string>{{"new.png", "new"},
                                                          {"sub", "<folder>"},
                                                          {"sub/notes.txt", "the user's notes"}}));
            continue;
        }
        ASSERT_EQ(names.size(), 2u);
        const auto kept = dir / names[1];
        EXPECT_TRUE(std::regex_match(names[1], std::regex("temp-kept-[0-9]{8}-[0-9]{6}")))
            << names[1];
        EXPECT_EQ(said, "the sub-folder sub (" + std::string(std::strerror(ENOTDIR)) +
                            ") could not be moved into " + folder.string() + "; it is kept in " +
                            kept.string());
        EXPECT_EQ(readFile(kept / "sub" / "notes.txt"), "the user's notes");
        EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
        EXPECT_EQ(folderNames(dir.path()), names);
    }
}
