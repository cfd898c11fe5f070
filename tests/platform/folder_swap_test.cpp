// A fresh folder beside another and its swap into that one's place, on file systems that can
// swap names and on those that cannot, with each rename of the swap failing in turn.
#include "platform/FolderSwap.h"
#include "tests/common/test_support.h"
#include "tests/platform/system_calls.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>

using testsupport::folderContents;
using testsupport::folderNames;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

TEST(FolderSwap, FreshFolderIsHiddenBesideAndTakesThePermissions) {
    TempDir dir;
    const auto folder = dir / "temp";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0751);
    std::string why;
    const auto fresh = platform::makeFolderBeside(folder, &why);
    ASSERT_FALSE(fresh.empty()) << why;
    EXPECT_EQ(fresh.parent_path(), dir.path());
    const auto name = fresh.filename().string();
    EXPECT_EQ(name.size(), std::strlen(".temp.XXXXXX"));
    EXPECT_EQ(name.rfind(".temp.", 0), 0u) << name;
    EXPECT_TRUE(fs::is_empty(fresh));
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    EXPECT_NE(platform::makeFolderBeside(folder, nullptr), fresh) << "each has a name of its own";

    // Nowhere to make it: no folder, and the reason.
    EXPECT_TRUE(platform::makeFolderBeside(dir / "missing" / "temp", &why).empty());
    EXPECT_EQ(why, std::strerror(ENOENT));
}

// A sweep at the moment a folder is being made, between its making and its lock, leaves it: it
// takes the folder for one in use, not for one whose process died.
TEST(FolderSwap, SweepWhileAFolderIsBeingMadeLeavesIt) {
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

// The swap with the renames answering as a file system would. Where two names cannot be swapped
// in one step the entries move one by one (the old files aside, then the new ones in; the
// sub-folder stays), and a failure moves them back. The old files' folder stays locked until
// released.
TEST(FolderSwap, SwapsOrLeavesBothAsTheyWere) {
    const std::string eio = std::strerror(EIO);
    enum Outcome { Swapped, MovedIn, Unchanged, OldLeftAside };
    const struct {
        const char* name;
        std::initializer_list<int> renames; // the answers of the renames, in order
        Outcome outcome;
        std::string why; // the reason's start
    } cases[] = {
        {"one step", {}, Swapped, ""},
        {"one by one", {EINVAL}, MovedIn, ""},
        {"one by one, no renameat2", {ENOSYS}, MovedIn, ""},
        {"the swap fails", {EIO}, Unchanged, eio},
        {"the old file cannot go aside", {EOPNOTSUPP, EIO}, Unchanged, eio},
        {"the new file cannot follow", {EINVAL, 0, 0, EIO}, Unchanged, eio},
        {"the old files cannot return",
         {EINVAL, 0, 0, 0, EIO, 0, EACCES},
         OldLeftAside,
         eio + "; not every file could be moved back (" + std::strerror(EACCES) +
             "): the old ones left are in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto folder = dir / "temp";
        writeFile(folder / "a.png", "old picture");
        writeFile(folder / "b.wrl", "old preview");
        writeFile(folder / "sub" / "kept.txt", "kept");
        const auto fresh = platform::makeFolderBeside(folder, nullptr);
        ASSERT_FALSE(fresh.empty());
        writeFile(fresh / "a.png", "new picture");
        writeFile(fresh / "c.oif", "new model");
        writeFile(fresh / "d.png", "new picture");
        const auto oldContents = folderContents(folder);
        const auto freshContents = folderContents(fresh);

        std::string why = "unchanged";
        systemcalls::failRenames(c.renames);
        const auto old = platform::swapFolderIn(folder, fresh, &why);
        systemcalls::failRenames({});
        // Whatever lies under a hidden name now is in use by this process: a sweep leaves it.
        EXPECT_EQ(platform::sweepFoldersBeside(folder), "");

        if (c.outcome == Swapped || c.outcome == MovedIn) {
            ASSERT_FALSE(old.empty());
            EXPECT_EQ(why, "unchanged");
            EXPECT_EQ(old == fresh, c.outcome == Swapped);
            auto now = freshContents, replaced = oldContents;
            if (c.outcome == MovedIn) {
                for (const char* kept : {"sub", "sub/kept.txt"}) {
                    now[kept] = replaced[kept];
                    replaced.erase(kept);
                }
            }
            EXPECT_EQ(folderContents(folder), now);
            EXPECT_EQ(folderContents(old), replaced);
            EXPECT_EQ(folderNames(dir.path()),
                      (std::vector<std::string>{old.filename().string(), "temp"}));
            platform::releaseFolder(old);
            EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
            EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"temp"});
            continue;
        }
        EXPECT_TRUE(old.empty());
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        EXPECT_EQ(folderContents(fresh), freshContents);
        if (c.outcome == OldLeftAside) {
            // The old file that could not return lies where the reason says, the others are back.
            const fs::path aside = why.substr(c.why.size());
            EXPECT_EQ(aside.parent_path(), dir.path());
            EXPECT_EQ(folderNames(aside).size(), 1u);
            auto both = folderContents(folder);
            both.merge(folderContents(aside));
            EXPECT_EQ(both, oldContents);
            continue;
        }
        EXPECT_EQ(folderContents(folder), oldContents);
        EXPECT_EQ(folderNames(dir.path()),
                  (std::vector<std::string>{fresh.filename().string(), "temp"}));
    }
}

// A signal that ends the program in the middle of the one-by-one move waits until the folder
// holds all the new files, or all the old ones where a move failed and everything went back;
// then it ends the program as it would have.
TEST(FolderSwap, ASignalDuringTheMoveWaitsUntilTheFolderIsWhole) {
    const struct {
        const char* name;
        std::initializer_list<int> renames;
        const char* holds;
    } cases[] = {
        {"moved in", {EINVAL}, "new"},
        {"moved back", {EINVAL, 0, 0, 0, 0, EIO}, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto folder = dir / "temp";
        for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
            writeFile(folder / name, "old");
        const auto moveWithASignalMidway = [&] {
            const auto fresh = platform::makeFolderBeside(folder, nullptr);
            for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
                writeFile(fresh / name, "new");
            systemcalls::failRenames(c.renames);
            // The third rename moves the second old file aside.
            systemcalls::signalAtRename(3, SIGTERM);
            std::string why;
            platform::swapFolderIn(folder, fresh, &why);
            std::_Exit(0);
        };
        EXPECT_EXIT(moveWithASignalMidway(), testing::KilledBySignal(SIGTERM), "");
        const auto contents = folderContents(folder);
        EXPECT_EQ(contents.size(), 4u);
        for (const auto& [name, bytes] : contents)
            EXPECT_EQ(bytes, c.holds) << name;
    }
}

// What a sweep removes beside the working folder: the fresh folders of processes that died, with
// all in them but what their links name. Folders in use, by another process or this one, stay,
// and so do the working folder, other names, and a link or a file under a fresh folder's name.
TEST(FolderSwap, SweepRemovesOnlyTheFoldersOfProcessesThatDied) {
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

    // What cannot be removed stays and is told, in one line; the rest goes.
    testsupport::FolderMaker stuck(folder);
    stuck.kill();
    systemcalls::failHiddenUnlinks(true);
    const auto said = platform::sweepFoldersBeside(folder);
    systemcalls::failHiddenUnlinks(false);
    EXPECT_EQ(said, stuck.made().string() + " could not be removed: " + std::strerror(EIO));
    EXPECT_TRUE(fs::is_empty(stuck.made()));
    EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
    EXPECT_FALSE(fs::exists(stuck.made()));
    EXPECT_EQ(platform::sweepFoldersBeside(dir / "missing" / "temp"), "");
}
