// A fresh folder beside another and its swap into that one's place, on file systems that can
// swap names and on those that cannot, with each rename of the swap failing in turn.
#include "platform/folder/FolderFiles.h"
#include "platform/folder/FolderRemoval.h"
#include "platform/folder/FolderSwap.h"
#include "platform/folder/FolderSweep.h"
#include "tests/common/test_support.h"
#include "tests/platform/system_calls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <regex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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
    // Empty but for the mark that says a creation made it.
    EXPECT_EQ(folderContents(fresh),
              (std::map<std::string, std::string>{
                  {".folder-swap", testsupport::folderMarkText("fresh", fresh)}}));
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    EXPECT_NE(platform::makeFolderBeside(folder, nullptr), fresh) << "each has a name of its own";

    // Nowhere to make it: no folder, and the reason.
    EXPECT_TRUE(platform::makeFolderBeside(dir / "missing" / "temp", &why).empty());
    EXPECT_EQ(why, std::strerror(ENOENT));
}

// A folder this process made and takes away drops its line from the record even where its mark
// is lost: as it is renamed on its way out (FAT through FUSE loses what a folder holds when it
// renames it), or before. With the process's last folder the record goes, so that a copy of the
// folder put back under its name later is not taken for the creation's.
TEST(FolderSwap, AFolderTakenAwayLeavesTheRecordEvenWithoutItsMark) {
    for (const bool onTheWay : {true, false}) {
        SCOPED_TRACE(onTheWay ? "lost as it is renamed" : "lost before");
        TempDir dir;
        const auto folder = dir / "temp";
        fs::create_directory(folder);
        const auto made = platform::makeFolderBeside(folder, nullptr);
        ASSERT_FALSE(made.empty());
        fs::path mark = made / ".folder-swap";
        const auto loseMark = [](void* context) {
            std::error_code ec;
            fs::remove(*static_cast<fs::path*>(context), ec);
        };
        if (onTheWay)
            systemcalls::runBeforeRename(1, loseMark, &mark);
        else
            loseMark(&mark);
        const int parent = ::open(dir.path().c_str(), platform::kParentOpen);
        const int opened = ::open(made.c_str(), platform::kFolderOpen);
        EXPECT_EQ(platform::removeEmptiedFolder(parent, made.filename(), opened), 0);
        systemcalls::runBeforeRename(0, nullptr, nullptr);
        ::close(opened);
        ::close(parent);
        platform::releaseFolder(made);
        EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"temp"});
    }
}

// The swap with the renames answering as a file system would. Where two names cannot be swapped
// in one step the entries move one by one (the folder for the old files is made and given its
// name, the old files go into it, then the new ones in; the sub-folder stays), and a failure
// moves them back. Either way the sub-folder ends in the new
// folder, and the old files' folder is marked for a sweep and stays locked until released. Old
// files that cannot be moved back go to a visible kept folder, which a sweep never takes.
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
        {"the old file cannot go aside", {EOPNOTSUPP, 0, EIO}, Unchanged, eio},
        {"the new file cannot follow", {EINVAL, 0, 0, 0, EIO}, Unchanged, eio},
        {"the old files cannot return",
         {EINVAL, 0, 0, 0, 0, EIO, 0, EACCES},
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
        ASSERT_EQ(freshContents.at(".folder-swap"), testsupport::folderMarkText("fresh", fresh));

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
            now.erase(".folder-swap");
            for (const char* kept : {"sub", "sub/kept.txt"}) {
                now[kept] = replaced[kept];
                replaced.erase(kept);
            }
            // The old files' folder is marked under the name it has now, the swapped one as
            // retired, the one they moved into as fresh.
            replaced[".folder-swap"] =
                testsupport::folderMarkText(c.outcome == Swapped ? "retired" : "fresh", old);
            EXPECT_EQ(folderContents(folder), now);
            EXPECT_EQ(folderContents(old), replaced);
            // The record of the creation's folders lies beside them while one is left.
            EXPECT_EQ(folderNames(dir.path()),
                      (std::vector<std::string>{".temp-folders", old.filename().string(), "temp"}));
            platform::releaseFolder(old);
            EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
            EXPECT_EQ(testsupport::folderNamesShowingEmpty(dir.path()),
                      (std::vector<std::string>{"temp"}));
            continue;
        }
        EXPECT_TRUE(old.empty());
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        EXPECT_EQ(folderContents(fresh), freshContents);
        if (c.outcome == OldLeftAside) {
            // The old file that could not return lies where the reason says, the others are back;
            // that folder is a visible one beside, and a sweep leaves it.
            const fs::path kept = why.substr(c.why.size());
            EXPECT_EQ(kept.parent_path(), dir.path());
            EXPECT_TRUE(std::regex_match(kept.filename().string(),
                                         std::regex("temp-kept-[0-9]{8}-[0-9]{6}")))
                << kept;
            EXPECT_EQ(folderNames(kept).size(), 1u);
            auto both = folderContents(folder);
            both.merge(folderContents(kept));
            EXPECT_EQ(both, oldContents);
            EXPECT_EQ(folderNames(dir.path()),
                      (std::vector<std::string>{".temp-folders", fresh.filename().string(), "temp",
                                                kept.filename().string()}));
            platform::releaseFolder(fresh);
            EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
            EXPECT_EQ(testsupport::folderNamesShowingEmpty(dir.path()),
                      (std::vector<std::string>{"temp", kept.filename().string()}));
            continue;
        }
        EXPECT_EQ(folderContents(folder), oldContents);
        EXPECT_EQ(folderNames(dir.path()),
                  (std::vector<std::string>{".temp-folders", fresh.filename().string(), "temp"}));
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
        {"moved back", {EINVAL, 0, 0, 0, 0, 0, EIO}, "old"},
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
            // The second rename names the folder for the old files, the fourth moves the second
            // old file into it.
            systemcalls::signalAtRename(4, SIGTERM);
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

// An ending signal that arrives while the sub-folders come back after the one-step swap waits
// until they are all in the new folder, as they come under the same hold as the swap. A swap
// killed outright there (SIGKILL, a crash) leaves them in the old folder, marked retired, and the
// next sweep moves them on. Either way the old files go at the next sweep. A sub-folder whose
// name the new folder took meanwhile goes to a visible kept folder, which the line names and
// which no later sweep takes.
TEST(FolderSwap, SubFoldersEndInTheNewFolderWhateverEndsTheSwap) {
    const std::map<std::string, std::string> whole = {{"a", "<folder>"},
                                                      {"a/notes.txt", "the user's notes"},
                                                      {"b", "<folder>"},
                                                      {"b/more.txt", "more"},
                                                      {"new.png", "new"}};
    const struct {
        int sig;
        bool nameTaken; // a file of a sub-folder's name comes into the new folder before the sweep
    } cases[] = {
        {SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGKILL, false}, {SIGKILL, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.nameTaken ? ", name taken" : ""));
        TempDir dir;
        const auto folder = dir / "temp";
        writeFile(folder / "old.png", "old");
        writeFile(folder / "a" / "notes.txt", "the user's notes");
        writeFile(folder / "b" / "more.txt", "more");
        const auto swapWithASignal = [&] {
            const auto fresh = platform::makeFolderBeside(folder, nullptr);
            writeFile(fresh / "new.png", "new");
            // The first rename swaps the names, the second brings a sub-folder back.
            systemcalls::signalAtRename(2, c.sig);
            platform::swapFolderIn(folder, fresh, nullptr);
            std::_Exit(0);
        };
        EXPECT_EXIT(swapWithASignal(), testing::KilledBySignal(c.sig), "");
        if (c.sig != SIGKILL)
            EXPECT_EQ(folderContents(folder), whole);
        else
            EXPECT_EQ(folderContents(folder).count("new.png"), 1u);
        if (c.nameTaken) {
            fs::remove_all(folder / "a");
            writeFile(folder / "a", "a file of that name");
        }

        const auto said = platform::sweepFoldersBeside(folder);
        const auto names = testsupport::folderNamesShowingEmpty(dir.path());
        if (!c.nameTaken) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(names, (std::vector<std::string>{".temp-folders (empty)", "temp"}));
            EXPECT_EQ(folderContents(folder), whole);
            continue;
        }
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names[0], ".temp-folders (empty)");
        const auto kept = dir / names[2];
        EXPECT_TRUE(std::regex_match(names[2], std::regex("temp-kept-[0-9]{8}-[0-9]{6}")))
            << names[2];
        EXPECT_EQ(said, "the sub-folder a (" + std::string(std::strerror(ENOTDIR)) +
                            ") could not be moved into " + folder.string() + "; it is kept in " +
                            kept.string());
        EXPECT_EQ(testsupport::readFile(kept / "a" / "notes.txt"), "the user's notes");
        EXPECT_EQ(testsupport::readFile(folder / "b" / "more.txt"), "more");
        // The record, found empty, goes with this sweep.
        EXPECT_EQ(platform::sweepFoldersBeside(folder), "");
        EXPECT_EQ(testsupport::folderNamesShowingEmpty(dir.path()),
                  std::vector<std::string>(names.begin() + 1, names.end()));
    }
}

// Under the mark's name in the working folder only a mark of ours gives way to the mark of the
// swap. A pipe (never opened, so never waited on), a link, a folder or a file of the user's stops
// the swap before anything changes, and the reason names it; a mark that a creation that died
// left there goes.
TEST(FolderSwap, OnlyAMarkOfOursGivesWayToTheSwapsMark) {
    using testsupport::SpecialFile;
    const struct {
        const char* name;
        std::optional<SpecialFile> special;
        const char* bytes; // the file's, where it is no special file
        bool swapped;
    } cases[] = {
        {"a pipe", SpecialFile::Fifo, nullptr, false},
        {"a link to a device", SpecialFile::DevZero, nullptr, false},
        {"a folder", SpecialFile::Folder, nullptr, false},
        {"the user's file", std::nullopt, "my notes", false},
        {"a mark left by a creation that died", std::nullopt, "folder swap 1: retired\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto folder = dir / "temp";
        writeFile(folder / "a.png", "old picture");
        const auto mark = folder / ".folder-swap";
        if (c.special)
            testsupport::makeSpecialFile(*c.special, mark);
        else
            writeFile(mark, c.bytes);
        const auto fresh = platform::makeFolderBeside(folder, nullptr);
        ASSERT_FALSE(fresh.empty());
        writeFile(fresh / "a.png", "new picture");

        std::string why = "swapped";
        const auto old = platform::swapFolderIn(folder, fresh, &why);
        if (c.swapped) {
            EXPECT_EQ(old, fresh);
            EXPECT_EQ(folderNames(folder), std::vector<std::string>{"a.png"});
            EXPECT_EQ(testsupport::readFile(folder / "a.png"), "new picture");
            continue;
        }
        EXPECT_TRUE(old.empty());
        EXPECT_EQ(why, mark.string() + " is in the way: the name is kept for the mark of a new "
                                       "project, and this is none");
        EXPECT_EQ(folderNames(folder), (std::vector<std::string>{".folder-swap", "a.png"}));
        EXPECT_EQ(testsupport::readFile(folder / "a.png"), "old picture");
        if (c.special)
            EXPECT_TRUE(testsupport::specialFileUnchanged(*c.special, mark));
        else
            EXPECT_EQ(testsupport::readFile(mark), c.bytes);
        EXPECT_EQ(testsupport::readFile(fresh / "a.png"), "new picture");
    }
}

// A mark is on disk before its folder can be left under the name the mark gives: its data is
// synced, then the folder that holds it, before the fresh folder takes its hidden name or the
// old one swaps names with it.
TEST(FolderSwap, AMarkIsSyncedBeforeItsFolderTakesTheName) {
    using systemcalls::Call;
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "the old folder's mark" : "the fresh folder's mark");
        TempDir dir;
        const auto folder = dir / "temp";
        writeFile(folder / "a.png", "old picture");
        fs::path fresh;
        if (swap)
            fresh = platform::makeFolderBeside(folder, nullptr);
        systemcalls::startRecording();
        if (swap)
            platform::swapFolderIn(folder, fresh, nullptr);
        else
            fresh = platform::makeFolderBeside(folder, nullptr);
        const auto records = systemcalls::stopRecording();
        ASSERT_FALSE(fresh.empty());
        // The fresh folder is marked under its passing name, ".temp~." and the same letters;
        // the old one under its own.
        std::string marked = "temp", named = "temp";
        if (!swap) {
            named = fresh.filename().string();
            const auto dot = named.rfind('.');
            marked = std::string(named, 0, dot).append("~").append(named, dot);
        }
        const auto at = [&records](Call call, const std::string& name) {
            const auto found = std::find_if(records.begin(), records.end(), [&](const auto& r) {
                return r.call == call && r.name == name;
            });
            return found - records.begin();
        };
        const auto size = static_cast<std::ptrdiff_t>(records.size());
        const auto dataSync = at(Call::DataSync, ".folder-swap");
        const auto folderSync = at(Call::FolderSync, marked);
        const auto rename = at(Call::Rename, named);
        EXPECT_LT(dataSync, size);
        EXPECT_LT(folderSync, size);
        EXPECT_LT(rename, size);
        EXPECT_LT(dataSync, folderSync);
        EXPECT_LT(folderSync, rename);
    }
}

// Another program's lock on the record of the folders made beside the working folder is waited
// for before anything changes, by a new folder and by the swap: the wait is asked about the
// record, round by round, and given up it ends at once, everything as it was (no folder made,
// nothing moved, the record unchanged). Watched: a wait still going half a minute after it was
// given up (blocking in the system's lock) fails the test, and the lock is let go.
TEST(FolderSwap, ALockOnTheRecordIsWaitedForAndAWaitGivenUpEndsIt) {
    for (const bool swapping : {false, true}) {
        SCOPED_TRACE(swapping ? "the swap" : "a new folder");
        TempDir dir;
        const auto folder = dir / "temp";
        writeFile(folder / "a.png", "old picture");
        const auto record = dir / ".temp-folders";
        fs::path fresh;
        if (swapping) {
            fresh = platform::makeFolderBeside(folder, nullptr);
            ASSERT_FALSE(fresh.empty());
            writeFile(fresh / "a.png", "new picture");
        } else {
            writeFile(record, "! .temp.gone00\n");
        }
        const auto before = folderContents(dir.path());
        const int held = ::open(record.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        std::atomic<bool> done{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 300 && !done; ++i)
                ::usleep(100 * 1000);
            if (!done)
                ADD_FAILURE() << "the wait went on after it was given up";
            ::close(held);
        });
        std::vector<fs::path> asked;
        const platform::LockWait wait = [&asked](const fs::path& locked, bool again) {
            EXPECT_EQ(again, !asked.empty());
            asked.push_back(locked);
            return asked.size() < 3 ? platform::LockWaitStep::TryAgain
                                    : platform::LockWaitStep::GiveUp;
        };
        std::string why = "unchanged";
        const auto made = swapping ? platform::swapFolderIn(folder, fresh, &why, wait)
                                   : platform::makeFolderBeside(folder, &why, wait);
        done = true;
        watchdog.join();
        EXPECT_EQ(made, fs::path());
        EXPECT_EQ(why, "");
        EXPECT_EQ(asked, std::vector<fs::path>(3, record));
        EXPECT_EQ(folderContents(dir.path()), before);
        if (swapping)
            platform::releaseFolder(fresh);
    }
}
