// The sweep of what replacements of a folder left beside it: only marked folders whose process
// died, never a folder somebody else made, never across into another file system; and the
// roll forward of the sub-folders of a folder that a swap put out of its place.
#include "platform/folder/FolderFiles.h"
#include "platform/folder/FolderMark.h"
#include "platform/folder/FolderRecord.h"
#include "platform/folder/FolderRemoval.h"
#include "platform/folder/FolderSwap.h"
#include "platform/folder/FolderSweep.h"
#include "tests/common/test_support.h"
#include "tests/platform/pipe_lock_table.h"
#include "tests/platform/system_calls.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testsupport::folderContents;
using testsupport::folderNames;
using testsupport::folderNamesShowingEmpty;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

// Beside the working folder once a sweep took all a creation left: the working folder, and the
// record of the creations' folders, emptied.
const std::vector<std::string> kNothingLeft{".temp-folders (empty)", "temp"};

// A sweep at the moment a folder is being made, between its making and its mark, takes nothing
// the maker needs: the empty folder under its passing name may go, and the maker makes another;
// the folder made, marked and locked, stays.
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

    // The record beside them notes the creations' folders; the dead one's entry goes with it.
    auto left = folderContents(dir.path());
    std::erase_if(left, [&died](const auto& entry) {
        return entry.first.rfind(died.made().filename().string(), 0) == 0 ||
               entry.first == ".temp-folders";
    });
    EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
    auto now = folderContents(dir.path());
    EXPECT_NE(now[".temp-folders"].find(running.made().filename().string()), std::string::npos);
    now.erase(".temp-folders");
    EXPECT_EQ(now, left);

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
// temp/ the user kept by hand, a hidden name typed by hand, a mark file that is not ours or that
// names no folder, or another one, a copy of a creation's folder put back once the sweep took the
// original (its mark's token no longer in the record), a dead folder the user renamed, and a
// folder under a passing name that holds more than its mark. Each is named once, in one line;
// the folder a creation that died made goes.
TEST(FolderSweep, FoldersThatNoCreationMadeStay) {
    TempDir dir;
    const auto folder = dir / "temp";
    writeFile(folder / "tp00.png", "my texture work");
    const int parent = ::open(dir.path().c_str(), platform::kParentOpen);
    ASSERT_GE(parent, 0);
    // Tokens the record notes as live, under the names given; the Tokn folders' names are noted
    // under another token than their marks carry (a copy of an earlier folder of that name).
    const std::string renamed = platform::newToken(), passing = platform::newToken();
    const std::string other(32, 'b');
    ASSERT_EQ(platform::noteFolder(parent, ".temp.Before", renamed), 0);
    ASSERT_EQ(platform::noteFolder(parent, ".temp.Pass01", passing), 0);
    for (const char* noted : {".temp.Tokn01", ".temp.Tokn02", ".temp.Tokn03"})
        ASSERT_EQ(platform::noteFolder(parent, noted, other), 0);
    ::close(parent);
    const std::string gone(32, 'a');
    const struct {
        const char* name;
        std::string mark; // the contents of a file named as the mark ("-": none)
        const char* more; // a file of the user's beside the mark, or null
    } cases[] = {
        {".temp.backup", "-", "tp00.png"},
        {".temp.Ab12Cd", "-", "tp00.png"},
        {".temp.Mark01", "folder swap 1: fresh, said the user\n", "tp00.png"},
        {".temp.Mark02", "", "tp00.png"},
        // Marks of the earlier forms name no folder or name it by an inode number, which a
        // copy can be given again: no such mark tells a creation's folder from a copy of it.
        {".temp.Mark03", "folder swap 1: fresh\n", "tp00.png"},
        {".temp.Mark04", "folder swap 1: retired\n", "tp00.png"},
        {".temp.Mark05", "folder swap 2: fresh 1\n.temp.Mark05\n", "tp00.png"},
        {".temp.Copy01", "folder swap 2: fresh " + gone + "\n.temp.Copy01\n", "notes.txt"},
        {".temp.Renamd", "folder swap 2: fresh " + renamed + "\n.temp.Before\n", "notes.txt"},
        {".temp~.Pass01", "folder swap 2: fresh " + passing + "\n.temp.Pass01\n", "notes.txt"},
        {".temp~.Copy02", "folder swap 2: fresh " + gone + "\n.temp.Copy02\n", nullptr},
        {".temp.Tokn01", "folder swap 2: fresh " + gone + "\n.temp.Tokn01\n", "notes.txt"},
        {".temp~.Tokn02", "folder swap 2: fresh " + gone + "\n.temp.Tokn02\n", nullptr},
        {".temp.Tokn03", "folder swap 2: fresh " + gone.substr(0, 4), nullptr},
    };
    for (const auto& c : cases) {
        fs::create_directories(dir / c.name);
        if (c.more)
            writeFile(dir / c.name / c.more, "the user's file");
        if (c.mark != "-")
            writeFile(dir / c.name / ".folder-swap", c.mark);
    }
    testsupport::FolderMaker died(folder);
    ASSERT_FALSE(died.made().empty());
    died.kill();
    auto left = folderContents(dir.path());
    std::erase_if(left, [&died](const auto& entry) {
        return entry.first.rfind(died.made().filename().string(), 0) == 0 ||
               entry.first == ".temp-folders";
    });
    const auto said = platform::sweepFoldersBeside(folder);
    EXPECT_EQ(said.rfind("left as it is: ", 0), 0u) << said;
    for (const auto& c : cases)
        EXPECT_NE(said.find((dir / c.name).string()), std::string::npos) << c.name;
    auto now = folderContents(dir.path());
    now.erase(".temp-folders");
    EXPECT_EQ(now, left);
    // Named once: the next sweep says nothing of them, and they stay.
    EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
    now = folderContents(dir.path());
    now.erase(".temp-folders");
    EXPECT_EQ(now, left);
}

// A user's copy of a dead creation's folder (cp -a, rsync, tar: a new folder with the mark
// copied) put back under its name stays whole and is named once, whether a sweep took the
// original first (its entry gone) or the user removed it by hand (its entry still live: the
// mark notes the original's birth time, which no copy has). The sweep that drops the last entry
// keeps the record, emptied in place: the folder's is the only inode number it frees.
TEST(FolderSweep, ACopyOfADeadCreationsFolderPutBackStays) {
    for (const bool entryLive : {false, true}) {
        SCOPED_TRACE(entryLive ? "original removed by hand" : "original taken by a sweep");
        TempDir dir, backup;
        const auto folder = dir / "temp";
        writeFile(folder / "tp00.png", "my texture work");
        if (entryLive && testsupport::birthTime(dir.path()).empty()) {
            std::printf("no birth times on this file system: a copy is told by its token only\n");
            continue;
        }
        testsupport::FolderMaker died(folder);
        ASSERT_FALSE(died.made().empty());
        died.kill();
        const auto name = died.made().filename();
        fs::copy(died.made(), backup / name, fs::copy_options::recursive);
        writeFile(backup / name / "notes.txt", "my notes on the stadium");
        const auto copy = folderContents(backup / name);
        ASSERT_EQ(copy.count(".folder-swap"), 1u);
        if (entryLive) {
            fs::remove_all(died.made());
        } else {
            struct stat before {};
            ASSERT_EQ(::stat((dir / ".temp-folders").c_str(), &before), 0);
            EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
            struct stat after {};
            ASSERT_EQ(::stat((dir / ".temp-folders").c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << "the record was made anew";
            EXPECT_EQ(folderNamesShowingEmpty(dir.path()), kNothingLeft);
        }
        fs::copy(backup / name, died.made(), fs::copy_options::recursive);

        EXPECT_EQ(platform::sweepFoldersBeside(folder),
                  "left as it is: " + died.made().string() +
                      " (nothing shows that a new project's creation left it)");
        EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
        EXPECT_EQ(folderContents(died.made()), copy);
        EXPECT_EQ(folderContents(folder),
                  (std::map<std::string, std::string>{{"tp00.png", "my texture work"}}));
    }
}

// The hidden folders beside the working folder in `dir`, sorted.
std::vector<std::string> hiddenFolders(const fs::path& dir) {
    auto names = folderNames(dir);
    std::erase_if(names, [](const std::string& name) {
        return name.rfind(".temp", 0) != 0 || name == ".temp-folders";
    });
    return names;
}

// On a file system that keeps no birth time (FAT through FUSE) nothing tells a creation's folder
// from a copy of it put back under its name: there a folder is taken only while it holds nothing
// but what its creation noted in the record, before anything moved, that it was to hold (the
// files a swap moves in or out, by name, size and the check sum of their bytes). Else it is left
// as it is and named once, as the folder of a creation that ended, which the user may remove: a
// folder killed while it was being filled, a copy put back with a file of the user's in it, with
// one of its files replaced by another of the user's, or edited in place to the same size. Where
// the file system keeps birth times, the folder killed while being filled is taken, and the copy
// left, by the birth time.
TEST(FolderSweep, WithoutBirthTimesOnlyAFolderHoldingWhatItsCreationNotedIsTaken) {
    enum Stage { Filling, MovingOneByOne, Retiring };
    enum Change { None, CopyWithNotes, FileReplaced, CopyEditedInPlace };
    const struct {
        const char* name;
        bool birthTimes;
        Stage stage;
        Change change;
        bool taken;
    } cases[] = {
        {"killed while filled, birth times", true, Filling, None, true},
        {"killed while filled, a copy with notes, birth times", true, Filling, CopyWithNotes,
         false},
        {"killed while filled", false, Filling, None, false},
        {"killed while filled, a copy with notes", false, Filling, CopyWithNotes, false},
        {"killed moving one by one", false, MovingOneByOne, None, true},
        {"killed moving one by one, a copy with notes", false, MovingOneByOne, CopyWithNotes,
         false},
        {"killed moving one by one, a file replaced", false, MovingOneByOne, FileReplaced, false},
        {"killed moving one by one, a copy edited to the same size", false, MovingOneByOne,
         CopyEditedInPlace, false},
        {"killed retiring", false, Retiring, None, true},
        {"killed retiring, a copy with notes", false, Retiring, CopyWithNotes, false},
        {"killed retiring, a file replaced", false, Retiring, FileReplaced, false},
        {"killed retiring, a copy edited to the same size", false, Retiring, CopyEditedInPlace,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir, backup;
        const auto folder = dir / "temp";
        writeFile(folder / "tp00.png", "old picture");
        writeFile(folder / "tp01.png", "old picture too");
        writeFile(folder / "sub" / "notes.txt", "the user's notes");
        if (c.birthTimes && testsupport::birthTime(dir.path()).empty()) {
            std::printf("no birth times on this file system\n");
            continue;
        }
        systemcalls::pretendNoBirthTimes(!c.birthTimes);
        if (c.stage == Filling) {
            testsupport::FolderMaker died(folder);
            ASSERT_FALSE(died.made().empty());
            died.kill();
        } else {
            // One by one: the exchange of the names fails (the first rename), the folder for the
            // old files takes its name (the second), the old files go into it, and the kill
            // comes before the second new file moves in. Retiring: the exchange is made, and the
            // kill comes as the sub-folder is to move back.
            const bool oneByOne = c.stage == MovingOneByOne;
            const auto killedInTheSwap = [&] {
                const auto fresh = platform::makeFolderBeside(folder, nullptr);
                writeFile(fresh / "a.png", "new picture");
                writeFile(fresh / "b.oif", "new model");
                if (oneByOne)
                    systemcalls::failRenames({EINVAL});
                systemcalls::signalAtRename(oneByOne ? 6 : 2, SIGKILL);
                platform::swapFolderIn(folder, fresh, nullptr);
                std::_Exit(0);
            };
            EXPECT_EXIT(killedInTheSwap(), testing::KilledBySignal(SIGKILL), "");
        }
        const auto left = hiddenFolders(dir.path());
        ASSERT_EQ(left.size(), c.stage == MovingOneByOne ? 2u : 1u);
        // The folder the user copies or changes: the one that holds the old pictures, or the one
        // the killed creation filled.
        const auto changed = dir / (c.stage == Filling                       ? left[0]
                                    : fs::exists(dir / left[0] / "tp00.png") ? left[0]
                                                                             : left[1]);
        if (c.change == CopyWithNotes || c.change == CopyEditedInPlace) {
            fs::copy(changed, backup / "copy", fs::copy_options::recursive);
            fs::remove_all(changed);
            fs::copy(backup / "copy", changed, fs::copy_options::recursive);
            if (c.change == CopyWithNotes) {
                writeFile(changed / "notes.txt", "my notes on the stadium");
            } else {
                // Corrected in place: the same number of bytes.
                std::fstream picture(changed / "tp00.png", std::ios::in | std::ios::out);
                picture.seekp(0);
                picture << "OLD";
            }
        } else if (c.change == FileReplaced) {
            writeFile(changed / "tp00.png", "the user's own picture, of another size");
        }
        const auto before = folderContents(changed);
        const auto said = platform::sweepFoldersBeside(folder);
        systemcalls::pretendNoBirthTimes(false);
        if (c.taken) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(hiddenFolders(dir.path()), std::vector<std::string>{});
            EXPECT_EQ(readFile(folder / "sub" / "notes.txt"), "the user's notes");
            continue;
        }
        // Without birth times the folder's mark and the record say what it is.
        EXPECT_EQ(said,
                  "left as it is: " + changed.string() +
                      (c.birthTimes
                           ? " (nothing shows that a new project's creation left it)"
                           : " (the folder of a new project whose creation ended before it was "
                             "done: the file system keeps no birth times, and nothing shows that "
                             "it holds only what the creation wrote. Once nothing in it is yours, "
                             "you may remove it)"));
        EXPECT_EQ(hiddenFolders(dir.path()), std::vector<std::string>{changed.filename()});
        if (!fs::exists(changed))
            continue;
        EXPECT_EQ(folderContents(changed), before);
        // Named once.
        EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
        EXPECT_EQ(folderContents(changed), before);
    }
}

// Where no birth time tells a creation's folder from a copy (FAT through FUSE), only a note with
// the sum of a file's bytes lets the folder holding it be taken: a note by size alone, as
// written before sums were noted, would take a file the user edited in place to the same size,
// so it decides nothing, and of the notes of one name the first with a sum counts. A folder
// not taken stays with the user's file as it was, and is named.
TEST(FolderSweep, OnlyANoteWithTheSumOfItsBytesLetsAFolderWithoutBirthTimeBeTaken) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    const std::string name = ".temp.Abc123";
    const std::string written = "the creation's picture";
    const std::string edited = "the user's own picture";
    ASSERT_EQ(written.size(), edited.size());
    const auto sumLine = [&](const std::string& bytes) {
        char line[128];
        std::snprintf(
            line, sizeof line, "= %s %zu:%016llx tp00.png\n", token.c_str(), bytes.size(),
            static_cast<unsigned long long>(platform::sumOfBytes(0, bytes.data(), bytes.size())));
        return std::string(line);
    };
    const std::string sizeLine =
        "= " + token + " " + std::to_string(written.size()) + " tp00.png\n";
    const struct {
        const char* name;
        std::string notes;
        const std::string& holds;
        bool taken;
    } cases[] = {
        {"noted with its sum", sumLine(written), written, true},
        {"noted by its size alone", sizeLine, written, false},
        {"edited in place, noted by its size alone", sizeLine, edited, false},
        {"edited in place, noted with its sum", sumLine(written), edited, false},
        {"by its size alone, then with its sum", sizeLine + sumLine(written), written, true},
        {"with its sum, then with the sum of the edit", sumLine(written) + sumLine(edited), edited,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto folder = dir / "temp";
        writeFile(folder / "tp00.png", "my texture work");
        writeFile(dir / name / ".folder-swap",
                  "folder swap 2: fresh " + token + "\n" + name + "\n");
        writeFile(dir / name / "tp00.png", c.holds);
        writeFile(dir / ".temp-folders", "+ " + token + " " + name + "\n" + c.notes);
        const auto said = platform::sweepFoldersBeside(folder);
        if (c.taken) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(folderNamesShowingEmpty(dir.path()), kNothingLeft);
            continue;
        }
        EXPECT_EQ(said, "left as it is: " + (dir / name).string() +
                            " (the folder of a new project whose creation ended before it was "
                            "done: the file system keeps no birth times, and nothing shows that it "
                            "holds only what the creation wrote. Once nothing in it is yours, you "
                            "may remove it)");
        EXPECT_EQ(readFile(dir / name / "tp00.png"), c.holds);
        EXPECT_EQ(readFile(folder / "tp00.png"), "my texture work");
    }
}

// A link under the mark's name is never followed: one planted before the mark is made keeps the
// mark from being written (the file it names outside stays as it was), and one put in place as
// the mark is opened, after its name was looked at, is not read, even where the file it names
// holds the mark of the very folder. That folder then stays, named as left as it is.
TEST(FolderSweep, ALinkUnderTheMarksNameIsNeverFollowed) {
    for (const bool planted : {true, false}) {
        SCOPED_TRACE(planted ? "planted before the mark is made" : "put in place as it is opened");
        TempDir dir, outside;
        const auto folder = dir / "temp";
        writeFile(folder / "tp00.png", "my texture work");
        const auto target = outside / "mine.txt";
        if (planted) {
            writeFile(target, "the user's notes");
            fs::create_directory(dir / ".temp~.Ab12Cd");
            fs::create_symlink(target, dir / ".temp~.Ab12Cd" / ".folder-swap");
            const int opened = ::open((dir / ".temp~.Ab12Cd").c_str(), platform::kFolderOpen);
            ASSERT_GE(opened, 0);
            errno = 0;
            EXPECT_FALSE(platform::markFolder(opened, platform::FolderMark::Fresh, ".temp.Ab12Cd",
                                              platform::newToken()));
            EXPECT_EQ(errno, EEXIST);
            ::close(opened);
            EXPECT_EQ(readFile(target), "the user's notes");
            EXPECT_TRUE(fs::is_symlink(dir / ".temp~.Ab12Cd" / ".folder-swap"));
            continue;
        }
        testsupport::FolderMaker died(folder);
        ASSERT_FALSE(died.made().empty());
        died.kill();
        const auto mark = died.made() / ".folder-swap";
        fs::copy_file(mark, target);
        const auto before = folderContents(died.made());
        // At each look at the mark's name in that folder: the mark file when its name is looked
        // at, a link to the copy outside when it is opened.
        struct stat info {};
        ASSERT_EQ(::stat(died.made().c_str(), &info), 0);
        struct Swap {
            fs::path mark, target;
            ino_t inode;
            int looks = 0;
        } swap{mark, target, info.st_ino};
        const std::string markText = readFile(mark);
        systemcalls::runBeforeLookingAt(
            ".folder-swap",
            [](int at, void* context) {
                auto& s = *static_cast<Swap*>(context);
                struct stat seen {};
                if (::fstat(at, &seen) != 0 || seen.st_ino != s.inode)
                    return false;
                // Never throwing: this runs inside the system call's stand-in.
                std::error_code ec;
                fs::remove(s.mark, ec);
                if (++s.looks % 2 == 0)
                    fs::create_symlink(s.target, s.mark, ec);
                else
                    fs::copy_file(s.target, s.mark, ec);
                return false;
            },
            &swap);
        const auto said = platform::sweepFoldersBeside(folder);
        systemcalls::runBeforeLookingAt(nullptr, nullptr, nullptr);
        ASSERT_GE(swap.looks, 2);
        EXPECT_EQ(said, "left as it is: " + died.made().string() +
                            " (nothing shows that a new project's creation left it)");
        std::error_code ec;
        fs::remove(mark, ec);
        fs::copy_file(target, mark, ec);
        EXPECT_EQ(folderContents(died.made()), before);
        EXPECT_EQ(readFile(target), markText);
    }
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
    EXPECT_EQ(folderNamesShowingEmpty(dir.path()),
              (std::vector<std::string>{".temp-folders (empty)", "elsewhere", "temp"}));
}

// A mark counts only in the folder it was written in. The user's copies of a folder that a
// creation that died left, or of the working folder while it carried the mark of a creation
// killed just before its swap, stay whole, whatever their names; the creation's own folder goes,
// and so does the mark left in the working folder.
TEST(FolderSweep, MarksCountOnlyInTheFolderTheyWereWrittenIn) {
    for (const bool killedAtTheSwap : {false, true}) {
        SCOPED_TRACE(killedAtTheSwap ? "working folder marked" : "fresh folder copied");
        TempDir dir;
        const auto folder = dir / "temp";
        writeFile(folder / "tp00.png", "my texture work");
        writeFile(folder / "sub" / "notes.txt", "the user's notes");
        auto copied = folder;
        if (killedAtTheSwap) {
            const auto killedAtTheExchange = [&] {
                const auto fresh = platform::makeFolderBeside(folder, nullptr);
                writeFile(fresh / "new.png", "new");
                // The first rename is the exchange of the names.
                systemcalls::signalAtRename(1, SIGKILL);
                platform::swapFolderIn(folder, fresh, nullptr);
                std::_Exit(0);
            };
            EXPECT_EXIT(killedAtTheExchange(), testing::KilledBySignal(SIGKILL), "");
            ASSERT_TRUE(fs::exists(folder / ".folder-swap"));
        } else {
            testsupport::FolderMaker died(folder);
            ASSERT_FALSE(died.made().empty());
            died.kill();
            copied = died.made();
        }
        for (const char* copy : {".temp.backup", ".temp.Cpy001"})
            fs::copy(copied, dir / copy, fs::copy_options::recursive);
        const auto backup = folderContents(dir / ".temp.backup");
        ASSERT_EQ(backup.count(".folder-swap"), 1u);

        // The copies are named, once, as left as they are; the record notes that they were.
        EXPECT_EQ(platform::sweepFoldersBeside(folder),
                  "left as it is: " + (dir / ".temp.Cpy001").string() + ", " +
                      (dir / ".temp.backup").string() +
                      " (nothing shows that a new project's creation left them)");
        EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
        EXPECT_EQ(
            folderNames(dir.path()),
            (std::vector<std::string>{".temp-folders", ".temp.Cpy001", ".temp.backup", "temp"}));
        EXPECT_EQ(folderContents(dir / ".temp.backup"), backup);
        EXPECT_EQ(folderContents(dir / ".temp.Cpy001"), backup);
        EXPECT_EQ(folderContents(folder),
                  (std::map<std::string, std::string>{{"sub", "<folder>"},
                                                      {"sub/notes.txt", "the user's notes"},
                                                      {"tp00.png", "my texture work"}}));
    }
}

// The folder of a creation that died (marked retired or fresh) and the user's unmarked folder
// beside it exchange names just as the sweep has read the mark: the sweep goes on with the
// folder whose mark it read, never with what its name now names. The user's folder keeps every
// file, under whichever name it now has, and nothing of it is moved into the working folder.
TEST(FolderSweep, FoldersThatExchangeNamesAsTheMarkIsReadKeepTheUsersFiles) {
    for (const auto kind : {platform::FolderMark::Retired, platform::FolderMark::Fresh}) {
        SCOPED_TRACE(kind == platform::FolderMark::Retired ? "retired" : "fresh");
        TempDir dir;
        const auto folder = dir / "temp";
        writeFile(folder / "tp00.png", "my texture work");
        const std::string deadName = ".temp.Dead01", userName = ".temp.abc123";
        writeFile(dir / deadName / "stad1.big", "unpacked by a creation that died");
        writeFile(dir / userName / "tp00.png", "the user's texture");
        writeFile(dir / userName / "sub" / "notes.txt", "the user's notes");
        struct stat dead {};
        {
            const int opened = ::open((dir / deadName).c_str(), platform::kFolderOpen);
            ASSERT_GE(opened, 0);
            const auto token = platform::newToken();
            const int parent = ::open(dir.path().c_str(), platform::kParentOpen);
            ASSERT_EQ(platform::noteFolder(parent, deadName, token), 0);
            ::close(parent);
            ASSERT_TRUE(platform::markFolder(opened, kind, deadName, token));
            ASSERT_EQ(::fstat(opened, &dead), 0);
            ::close(opened);
        }
        // What is to be there afterwards: all but the dead folder, with the user's folder under
        // the name the exchange gives it.
        std::map<std::string, std::string> expected;
        for (const auto& [name, contents] : folderContents(dir.path()))
            if (name.rfind(userName, 0) == 0)
                expected[deadName + name.substr(userName.size())] = contents;
            else if (name.rfind(deadName, 0) != 0 && name != ".temp-folders")
                expected[name] = contents;

        struct Exchange {
            fs::path dead, user;
            ino_t inode;
            bool done = false;
        } exchange{dir / deadName, dir / userName, dead.st_ino};
        systemcalls::runBeforeLookingAt(
            platform::kFolderMarkName,
            [](int at, void* context) {
                auto& e = *static_cast<Exchange*>(context);
                struct stat info {};
                if (::fstat(at, &info) != 0 || info.st_ino != e.inode)
                    return false;
                e.done = ::renameat2(AT_FDCWD, e.dead.c_str(), AT_FDCWD, e.user.c_str(),
                                     RENAME_EXCHANGE) == 0;
                return true;
            },
            &exchange);
        const auto said = platform::sweepFoldersBeside(folder);
        systemcalls::runBeforeLookingAt(nullptr, nullptr, nullptr);
        ASSERT_TRUE(exchange.done) << "the names were not exchanged as the mark was read";

        auto left = folderContents(dir.path());
        std::erase_if(left, [&userName](const auto& entry) {
            return entry.first.rfind(userName, 0) == 0 || entry.first == ".temp-folders";
        });
        EXPECT_EQ(left, expected) << said;
    }
}

// Whatever ends a process while it makes a folder beside the working folder, or while its sweep
// takes away the folder of a creation that died (a SIGKILL or an ending signal, after any of
// the steps), the next sweep takes what it left: nothing stays beside the working folder, which
// keeps its files.
TEST(FolderSweep, AnEndAtAnyStepOfMakingOrTakingAwayLeavesNothingForGood) {
    for (const int sig : {SIGKILL, SIGTERM}) {
        for (const bool making : {true, false}) {
            // Step 0: right after the folder is made; the others: right after the nth call of
            // those the test's stand-ins note (a sync, a rename, an unlink).
            for (int step = making ? 0 : 1; step <= 8; ++step) {
                SCOPED_TRACE(std::string(strsignal(sig)) + (making ? ", making" : ", sweeping") +
                             ", step " + std::to_string(step));
                TempDir dir;
                const auto folder = dir / "temp";
                writeFile(folder / "tp00.png", "my texture work");
                if (!making) {
                    testsupport::FolderMaker died(folder);
                    ASSERT_FALSE(died.made().empty());
                }
                const auto endAtTheStep = [&] {
                    const auto raiseIt = [](void* context) {
                        ::raise(*static_cast<const int*>(context));
                    };
                    void* context = const_cast<int*>(&sig);
                    if (step == 0)
                        systemcalls::runAfterMkdtemp(raiseIt, context);
                    else
                        systemcalls::runAtCall(step, systemcalls::Side::After, raiseIt, context);
                    if (making)
                        platform::makeFolderBeside(folder, nullptr);
                    else
                        platform::sweepFoldersBeside(folder);
                    std::_Exit(0);
                };
                // Ended by the signal, or done before the step came.
                EXPECT_EXIT(
                    endAtTheStep(), [](int) { return true; }, "");
                EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
                // The record stays, emptied, where this sweep took the last folder; where the
                // sweep that ended did, this one found it empty and removed it.
                auto left = folderNamesShowingEmpty(dir.path());
                std::erase(left, ".temp-folders (empty)");
                EXPECT_EQ(left, std::vector<std::string>{"temp"});
                EXPECT_EQ(folderNames(folder), std::vector<std::string>{"tp00.png"});
            }
        }
    }
}

// What a creation ended at any step leaves, as the folders and the record then lie, on any file
// system (on FAT through FUSE a folder loses its contents when renamed, and inode numbers change
// at each mount): the next sweep takes it all and says nothing; the record stays, emptied, where
// it took a folder, and goes where it took none.
TEST(FolderSweep, WhatACreationEndedAtAnyStepLeavesIsTaken) {
    const std::string token = platform::newToken();
    const std::string mark = "folder swap 2: fresh " + token + "\n.temp.Ab12Cd\n";
    // Marks as a file system without birth times has them, and as one that keeps them: the
    // folder's own birth time after the token (its beginning, where `cut` is given).
    const struct {
        const char* name;
        const char* folder;   // the folder left, or null
        std::string markText; // its mark file ("-": none)
        bool born = false;
        std::size_t cut = std::string::npos;
    } cases[] = {
        {"noted, not yet made", nullptr, "-"},
        {"made under its passing name", ".temp~.Ab12Cd", "-"},
        {"mark file made, not yet written", ".temp~.Ab12Cd", ""},
        {"mark torn by a power loss", ".temp~.Ab12Cd", mark.substr(0, 30)},
        {"marked under its passing name", ".temp~.Ab12Cd", mark},
        {"renamed, its mark lost on the way", ".temp.Ab12Cd", "-"},
        {"renamed, its mark lost and made again, not yet written", ".temp.Ab12Cd", ""},
        {"renamed, its mark lost and made again, torn", ".temp.Ab12Cd", mark.substr(0, 30)},
        {"under its name, mounted again (another inode)", ".temp.Ab12Cd", mark},
        {"marked with its birth time, torn within it", ".temp~.Ab12Cd", mark, true, 64},
        {"marked with its birth time under its passing name", ".temp~.Ab12Cd", mark, true},
        {"marked with its birth time under its name", ".temp.Ab12Cd", mark, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto folder = dir / "temp";
        writeFile(folder / "tp00.png", "my texture work");
        // Noted by a creation that ended: a process of its own.
        writeFile(dir / ".temp-folders", "+ " + token + " .temp.Ab12Cd\n");
        if (c.folder) {
            fs::create_directory(dir / c.folder);
            std::string text = c.markText;
            if (const auto birth = testsupport::birthTime(dir / c.folder); c.born) {
                text.insert(text.find('\n'), birth.empty() ? "" : " " + birth);
                text = text.substr(0, c.cut);
            }
            if (text != "-")
                writeFile(dir / c.folder / ".folder-swap", text);
        }
        EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
        // Emptied where the sweep took a folder, removed where it took none.
        EXPECT_EQ(folderNamesShowingEmpty(dir.path()),
                  c.folder ? kNothingLeft : std::vector<std::string>{"temp"});
        EXPECT_EQ(folderNames(folder), std::vector<std::string>{"tp00.png"});
    }
}

// The record is read safely whatever a crash or a hand left in it: lines torn or not of its
// forms say nothing, the next entry starts on a line of its own, and the folder it notes is
// taken once its process died. Something that is no record under its name makes a new folder
// refuse, saying what it is (a pipe is never opened, so never waited on), and the sweep takes
// nothing by it.
TEST(FolderSweep, ARecordTornOrInTheWayIsReadSafely) {
    TempDir dir;
    const auto folder = dir / "temp";
    writeFile(folder / "tp00.png", "my texture work");
    writeFile(dir / ".temp-folders", "+ not a token .temp.Ab12Cd\n! a/b\n+ 0123456789abcdef");
    testsupport::FolderMaker died(folder);
    ASSERT_FALSE(died.made().empty());
    died.kill();
    EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
    EXPECT_EQ(folderNamesShowingEmpty(dir.path()), kNothingLeft);

    const auto record = dir / ".temp-folders";
    const struct {
        const char* what;
        void (*make)(const fs::path&);
    } cases[] = {
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
        {"a pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a link", [](const fs::path& at) { fs::create_symlink("elsewhere", at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(record);
        c.make(record);
        const std::string inTheWay =
            record.string() +
            " is in the way: the name is kept for the record of a new project's folders, and "
            "this is " +
            c.what;
        std::string why;
        EXPECT_EQ(platform::makeFolderBeside(folder, &why), fs::path());
        EXPECT_EQ(why, inTheWay);
        EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{".temp-folders", "temp"}));
        EXPECT_EQ(platform::sweepFoldersBeside(folder), inTheWay);
    }
}

// A record of any length is read whole, in one pass: a dead creation's line past its first
// megabytes is found and the folder taken, a name told there is still known as told, and the
// sweep writes the record anew with what it still says.
TEST(FolderSweep, ARecordOfAnyLengthIsReadWholeAndCompacted) {
    TempDir dir;
    const auto folder = dir / "temp";
    writeFile(folder / "tp00.png", "my texture work");
    testsupport::FolderMaker died(folder);
    ASSERT_FALSE(died.made().empty());
    died.kill();
    const auto record = dir / ".temp-folders";
    const std::string noted = readFile(record);
    // A megabyte of closed entries of creations long gone, a megabyte of names told of folders
    // gone, the name told of a folder still there, then the dead creation's line.
    std::string grown;
    for (int i = 0; grown.size() < (1u << 20); ++i) {
        char token[33];
        std::snprintf(token, sizeof token, "%032d", i);
        grown += "+ " + std::string(token) + " .temp.h" + std::to_string(i) + "\n- " + token + "\n";
    }
    for (int i = 0; grown.size() < (2u << 20) + 100; ++i)
        grown += "! .temp.g" + std::to_string(i) + "\n";
    fs::create_directory(dir / ".temp.Told01");
    writeFile(record, grown + "! .temp.Told01\n" + noted);
    EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
    EXPECT_FALSE(fs::exists(died.made()));
    EXPECT_EQ(readFile(record), "! .temp.Told01\n");
}

// A record of "+ TOKEN NAME" lines of at least `bytes` bytes: each names a folder of its own
// (".temp.g" and a number), or with `repeated` that one folder.
std::string recordOfLines(std::size_t bytes, const std::string& repeated = {}) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) {
        char token[33];
        std::snprintf(token, sizeof token, "%032x", i);
        text += "+ " + std::string(token) + " " +
                (repeated.empty() ? ".temp.g" + std::to_string(i) : repeated) + "\n";
    }
    return text;
}

// The peak memory of this process since it last set it back (Linux's VmHWM), in kilobytes; -1
// where it cannot be read.
long peakMemoryKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Runs `work` in a child process, whose end tells whether it said `expected` and its peak
// memory grew by less than 4 MB.
void saysInLittleMemory(const std::function<std::string()>& work, const std::string& expected) {
    const auto workWithItsPeak = [&] {
        // The peak is set back to what the process holds now (clear_refs "5").
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = peakMemoryKb();
        const auto said = work();
        const long grown = peakMemoryKb() - before;
        std::fprintf(stderr, "the peak grew by %ld kB, and it said: %s\n", grown, said.c_str());
        std::_Exit(before > 0 && said == expected && grown < 4096 ? 0 : 1);
    };
    EXPECT_EXIT(workWithItsPeak(), testing::ExitedWithCode(0), "");
}

// Sweeps beside `folder` in a child process, whose end tells whether the sweep said `expected`
// and its peak memory grew by less than 4 MB.
void sweepsInLittleMemory(const fs::path& folder, const std::string& expected) {
    saysInLittleMemory([&] { return platform::sweepFoldersBeside(folder); }, expected);
}

// A record grown by a fault to megabytes of lines for folders long gone is read as a stream: a
// sweep keeps of it only what it says of the folders there (a dead creation's, whose line comes
// last), in memory that does not grow with the record (each line was kept: 16 MB took some 180
// MB), takes that folder, and writes the record anew with what it still says: nothing.
TEST(FolderSweep, ARecordOfManyLinesForFoldersGoneCostsNoMemoryOfItsSize) {
    TempDir dir;
    const auto folder = dir / "temp";
    writeFile(folder / "tp00.png", "my texture work");
    const auto record = dir / ".temp-folders";
    writeFile(record, recordOfLines(16u << 20));
    testsupport::FolderMaker died(folder);
    ASSERT_FALSE(died.made().empty());
    died.kill();
    sweepsInLittleMemory(folder, "");
    EXPECT_EQ(folderNamesShowingEmpty(dir.path()), kNothingLeft);
}

// A record grown by a fault whose lines repeat the name of a folder that is there costs the
// memory of the folder's one line, not of the record: a folder has one mark, and of the lines
// naming it only the one with the mark's token counts (each line was kept: 16 MB took some 280
// MB, at every start). Where the mark is missing and the folder holds nothing, a few of the
// lines count. The sweep does with the folder what it does without those lines, and the record
// is written anew without them.
TEST(FolderSweep, ARecordOfLinesNamingAFolderThereCostsTheMemoryOfItsOneLine) {
    enum Folder { Users, DeadCreations, EmptyUnmarked };
    const struct {
        const char* name;
        Folder folder;
    } cases[] = {
        {"a folder of the user's under a hidden name", Users},
        {"a dead creation's folder, its own line last", DeadCreations},
        {"an empty folder without a mark", EmptyUnmarked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto folder = dir / "temp";
        writeFile(folder / "tp00.png", "my texture work");
        const auto record = dir / ".temp-folders";
        std::string name = ".temp.Ab12Cd", noted;
        if (c.folder == DeadCreations) {
            testsupport::FolderMaker died(folder);
            ASSERT_FALSE(died.made().empty());
            died.kill();
            name = died.made().filename();
            noted = readFile(record);
        } else if (c.folder == Users) {
            writeFile(dir / name / "notes.txt", "my notes");
        } else {
            fs::create_directory(dir / name);
        }
        writeFile(record, recordOfLines(16u << 20, name) + noted);
        const std::string left = "left as it is: " + (dir / name).string() +
                                 " (nothing shows that a new project's creation left it)";
        sweepsInLittleMemory(folder, c.folder == Users ? left : "");
        if (c.folder == Users) {
            EXPECT_EQ(readFile(dir / name / "notes.txt"), "my notes");
            EXPECT_EQ(readFile(record), "! " + name + "\n");
        } else {
            EXPECT_EQ(folderNamesShowingEmpty(dir.path()), kNothingLeft);
        }
    }
}

// A record grown by a fault whose "= TOKEN SIZE:SUM NAME" lines, of the token the mark of a
// folder there names, note millions of entries costs the memory of what the folder holds: a
// note of an entry the folder does not hold decides nothing, and of the notes of one name the
// first counts (each line was kept, at every start: 16 MB took some 110 MB). The folder is what
// it is without them: taken where it holds only what its one true line notes, else named and
// left; and the record is written anew without them.
TEST(FolderSweep, ARecordOfNotesOfWhatAFolderThereHeldCostsTheMemoryOfWhatItHolds) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    const std::string name = ".temp.Abc123";
    const std::string notes = "my notes";
    const auto sum = platform::sumOfBytes(0, notes.data(), notes.size());
    const struct {
        const char* name;
        bool noted; // the entry's own note, with its sum, comes after the grown lines
        bool taken;
    } cases[] = {
        {"a file of the user's in it", false, false},
        {"only the file its creation noted", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto folder = dir / "temp";
        writeFile(folder / "tp00.png", "my texture work");
        // Its mark notes no birth time, as on FAT through FUSE: what it holds decides.
        writeFile(dir / name / ".folder-swap",
                  "folder swap 2: fresh " + token + "\n" + name + "\n");
        writeFile(dir / name / "notes.txt", notes);
        std::string text = "+ " + token + " " + name + "\n";
        for (int i = 0; text.size() < (16u << 20); ++i) {
            char line[128];
            std::snprintf(line, sizeof line, "= %s %d:%016x picture%09d.png\n", token.c_str(),
                          i % 65536, i, i);
            text += line;
        }
        // Notes of the same name after the one that counts say nothing.
        char own[128];
        std::snprintf(own, sizeof own, "= %s %zu:%016llx notes.txt\n", token.c_str(), notes.size(),
                      static_cast<unsigned long long>(sum));
        text = c.noted ? "+ " + token + " " + name + "\n" + own + text.substr(text.find('\n') + 1)
                       : text;
        text += "= " + token + " 8:0000000000000000 notes.txt\n";
        const auto record = dir / ".temp-folders";
        writeFile(record, text);
        const std::string left =
            "left as it is: " + (dir / name).string() +
            " (the folder of a new project whose creation ended before it was done: the file "
            "system keeps no birth times, and nothing shows that it holds only what the creation "
            "wrote. Once nothing in it is yours, you may remove it)";
        sweepsInLittleMemory(folder, c.taken ? "" : left);
        if (c.taken) {
            EXPECT_EQ(folderNamesShowingEmpty(dir.path()), kNothingLeft);
            continue;
        }
        EXPECT_EQ(readFile(dir / name / "notes.txt"), notes);
        // The note of the one entry it holds stays: of what it held only that says anything.
        EXPECT_EQ(readFile(record), "+ " + token + " " + name + "\n= " + token +
                                        " 8:0000000000000000 notes.txt\n! " + name + "\n");
    }
}

// A creation's folder taken away by the creation itself (its project could not be made) asks
// the record only whether the line of its mark's token is there: lines naming the folder under
// other tokens, and the notes of what it held, grown by a fault to megabytes, cost no memory
// (counting the lines of any token would hold them all). Without its mark's line it is not
// the creation's, whatever other lines say, and stays as it is.
TEST(FolderSweep, AFolderTakenAwayByItsCreationCountsOnlyItsMarksLine) {
    for (const bool ownLine : {true, false}) {
        SCOPED_TRACE(ownLine ? "its mark's line there" : "its mark's line gone");
        TempDir dir;
        const auto folder = dir / "temp";
        writeFile(folder / "tp00.png", "my texture work");
        const auto made = platform::makeFolderBeside(folder, nullptr);
        ASSERT_FALSE(made.empty());
        writeFile(made / "tp01.png", "new picture");
        const auto record = dir / ".temp-folders";
        const std::string noted = readFile(record);
        const std::string token = noted.substr(2, 32);
        std::string grown = recordOfLines(8u << 20, made.filename());
        for (int i = 0; grown.size() < (16u << 20); ++i)
            grown += "= " + token + " 7:000000000000000" + std::to_string(i % 10) + " picture" +
                     std::to_string(i) + ".png\n";
        writeFile(record, grown + (ownLine ? noted : std::string()));
        saysInLittleMemory(
            [&] { return platform::removeFolder(made); },
            ownLine ? "" : made.string() + " was not removed: it is not the folder marked for it");
        platform::releaseFolder(made);
        EXPECT_EQ(fs::exists(made), !ownLine);
        if (!ownLine) {
            EXPECT_EQ(readFile(made / "tp01.png"), "new picture");
        }
    }
}

// A record of many lines that repeat the name of a folder there is read in time that grows with
// it: each line is looked up by its token and name (looked up against every line of that name
// before it, 40,000 lines took 5 s, and these many minutes). Watched: a sweep still at it after
// a minute ends the process.
TEST(FolderSweep, ARecordOfLinesThatRepeatOneNameIsReadInTimeThatGrowsWithIt) {
    TempDir dir;
    const auto folder = dir / "temp";
    writeFile(folder / "tp00.png", "my texture work");
    writeFile(dir / ".temp-folders", recordOfLines(300000 * 48, ".temp.Ab12Cd"));
    fs::create_directory(dir / ".temp.Ab12Cd");
    const auto sweepWatched = [&] {
        ::alarm(60);
        std::_Exit(platform::sweepFoldersBeside(folder).empty() ? 0 : 1);
    };
    EXPECT_EXIT(sweepWatched(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(folderNamesShowingEmpty(dir.path()), kNothingLeft);
}

// Another program's lock on the record (a user's flock, a backup tool) holds a sweep up only
// for a moment: the sweep goes on without changing the record, and its line names the holder,
// or, where the lock table never opens (a pipe nobody writes to), nobody: the lookup of the
// holder is not waited for past its bound. Should the sweep wait without a bound, the test fails
// after a minute, the lock is let go and the pipe opened.
TEST(FolderSweep, ALockedRecordHoldsTheSweepOnlyAMoment) {
    for (const bool tableOpens : {true, false}) {
        SCOPED_TRACE(tableOpens ? "the lock table names the holder" : "the lock table never opens");
        TempDir dir;
        const auto folder = dir / "temp";
        writeFile(folder / "tp00.png", "my texture work");
        fs::create_directory(dir / ".temp.Ab12Cd");
        const auto record = dir / ".temp-folders";
        writeFile(record, "! .temp.gone00\n");
        std::optional<testsupport::HolderNamedFromOwnTable> named;
        std::optional<testsupport::PipeLockTable> pipe;
        if (tableOpens)
            named.emplace(record, ::getpid());
        else
            pipe.emplace();
        // Another open description of the record conflicts with the sweep's, as another
        // process's.
        const int held = ::open(record.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        std::atomic<bool> done{false};
        std::thread guard([&] {
            for (int i = 0; i < 600 && !done; ++i)
                ::usleep(100 * 1000);
            if (!done)
                ADD_FAILURE() << "the sweep waited for a minute";
            ::close(held);
            while (!done && pipe) {
                pipe->open();
                ::usleep(10 * 1000);
            }
        });
        const auto said = platform::sweepFoldersBeside(folder);
        done = true;
        guard.join();
        EXPECT_EQ(said, "left as it is: " + (dir / ".temp.Ab12Cd").string() +
                            " (nothing shows that a new project's creation left it); " +
                            record.string() + " is locked by another program" +
                            (tableOpens ? " (process " + std::to_string(::getpid()) + ")" : ""));
        EXPECT_EQ(readFile(record), "! .temp.gone00\n");
    }
}

// A sub-folder of a dead creation's folder that is moved out into the user's folder while the
// removal walks it: the way back up leads into the user's folder, which the removal sees by its
// identity and stops there. The user's files, and the sub-folder now theirs, stay; the dead folder
// keeps its mark for the next sweep, and one line says why.
TEST(FolderSweep, ASubFolderMovedDuringTheRemovalLeadsItNowhereElse) {
    TempDir dir;
    const auto folder = dir / "temp";
    writeFile(folder / "tp00.png", "my texture work");
    testsupport::FolderMaker died(folder);
    ASSERT_FALSE(died.made().empty());
    died.kill();
    const auto user = dir / "mine";
    // Built in steps: GCC 12 takes "f" + std::to_string(i) for an overlapping copy.
    const auto fileName = [](int i) { return fs::path("f").concat(std::to_string(i)); };
    // Whatever order the entries are read in, some of the dead folder's come after the one moved.
    for (int i = 0; i < 20; ++i) {
        writeFile(died.made() / "sub" / fileName(i), "unpacked");
        writeFile(user / fileName(i), "the user's file");
    }
    writeFile(died.made() / "sub" / "inner" / "moved-now.txt", "unpacked");
    struct Move {
        fs::path from, to;
        bool done = false;
    } move{died.made() / "sub" / "inner", user / "inner"};
    systemcalls::runBeforeLookingAt(
        "moved-now.txt",
        [](int, void* context) {
            auto& m = *static_cast<Move*>(context);
            m.done = ::rename(m.from.c_str(), m.to.c_str()) == 0;
            return true;
        },
        &move);
    const auto said = platform::sweepFoldersBeside(folder);
    systemcalls::runBeforeLookingAt(nullptr, nullptr, nullptr);
    ASSERT_TRUE(move.done);
    EXPECT_EQ(said,
              died.made().string() + " could not be removed: a folder in it was moved meanwhile");
    EXPECT_TRUE(fs::is_directory(user / "inner"));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(readFile(user / fileName(i)), "the user's file") << i;
    EXPECT_TRUE(fs::exists(died.made() / ".folder-swap"));
    EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
    EXPECT_EQ(folderNamesShowingEmpty(dir.path()),
              (std::vector<std::string>{".temp-folders (empty)", "mine", "temp"}));
}

// A dead creation's folder replaced by a link to the user's folder just as the sweep opens it
// (after it looked at the name): the open follows no link, so the user's folder, even one that
// carries that folder's mark, keeps every file; the link is left as it is and named.
TEST(FolderSweep, AFolderTurnedIntoALinkAsItIsOpenedIsNotFollowed) {
    TempDir dir;
    const auto folder = dir / "temp";
    writeFile(folder / "tp00.png", "my texture work");
    testsupport::FolderMaker died(folder);
    ASSERT_FALSE(died.made().empty());
    died.kill();
    const auto user = dir / "mine";
    writeFile(user / "notes.txt", "the user's notes");
    fs::copy_file(died.made() / ".folder-swap", user / ".folder-swap");
    struct Swap {
        fs::path dead, user;
        int calls = 0;
        bool done = false;
    } swap{died.made(), user};
    const std::string name = died.made().filename().string();
    systemcalls::runBeforeLookingAt(
        name.c_str(),
        [](int, void* context) {
            auto& s = *static_cast<Swap*>(context);
            // The first look reads its mark, for the lines of the record that count; the next is
            // at the name; the one after, the open.
            if (++s.calls < 3)
                return false;
            fs::remove_all(s.dead);
            fs::create_directory_symlink(s.user, s.dead);
            s.done = true;
            return true;
        },
        &swap);
    const auto said = platform::sweepFoldersBeside(folder);
    systemcalls::runBeforeLookingAt(nullptr, nullptr, nullptr);
    ASSERT_TRUE(swap.done);
    EXPECT_EQ(said, "left as it is: " + died.made().string() +
                        " (nothing shows that a new project's creation left it)");
    EXPECT_EQ(readFile(user / "notes.txt"), "the user's notes");
    EXPECT_TRUE(fs::is_symlink(died.made()));
}

// A folder of a creation that died, 10,000 levels deep (its path far longer than the system
// takes), goes with a handful of descriptors and in memory that grows with its depth at most:
// a path kept per level took gigabytes here, and a descriptor per level ran out of them.
TEST(FolderSweep, ADeepFolderGoesWithFewDescriptorsAndLittleMemory) {
    TempDir dir;
    const auto folder = dir / "temp";
    writeFile(folder / "tp00.png", "my texture work");
    testsupport::FolderMaker died(folder);
    ASSERT_FALSE(died.made().empty());
    died.kill();
    int at = ::open(died.made().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < 10000 && at >= 0; ++level) {
        const int next = ::mkdirat(at, "d", 0700) == 0
                             ? ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        ::close(at);
        at = next;
    }
    ASSERT_GE(at, 0);
    const int last = ::openat(at, "deepest.png", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(last, 0);
    ::close(last);
    ::close(at);
    const auto sweepWithLittle = [&] {
        rlimit descriptors{};
        ::getrlimit(RLIMIT_NOFILE, &descriptors);
        descriptors.rlim_cur = 64;
        ::setrlimit(RLIMIT_NOFILE, &descriptors);
        const auto said = platform::sweepFoldersBeside(folder);
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        // Kilobytes, and generous: the process's own share is counted too.
        std::_Exit(said.empty() && usage.ru_maxrss < 512 * 1024 ? 0 : 1);
    };
    EXPECT_EXIT(sweepWithLittle(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(folderNamesShowingEmpty(dir.path()), kNothingLeft);
}
