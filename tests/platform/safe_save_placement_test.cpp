// How saves put files in place: the order of syncs, renames and removals, placement under
// signals on any thread and under failing allocations, and kept files that cannot be removed.
#include "platform/SafeSave.h"
#include "platform/process/EndingSignals.h"
#include "platform/save/WriteBehind.h"
#include "tests/common/test_support.h"
#include "tests/platform/safe_save_test_support.h"
#include "tests/platform/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using platform::FileContents;
using platform::Placement;
using platform::SafeSaveFile;
using platform::SafeSaveSet;
using platform::saveFileContents;
using platform::saveFileSetContents;
using savetests::FirstPlacement;
using savetests::kPlacements;
using systemcalls::Call;
using testsupport::folderNames;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

/// Captures the save warnings while alive.
class Warnings {
public:
    Warnings() {
        platform::setSaveWarningHook([this](const std::string& w) { m_lines.push_back(w); });
    }
    ~Warnings() { platform::setSaveWarningHook({}); }
    Warnings(const Warnings&) = delete;
    Warnings& operator=(const Warnings&) = delete;
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

/// Each of `names` in `dir` holds "old NAME" or "new NAME": "old", "new", or "mixed".
std::string setState(const fs::path& dir, const std::vector<std::string>& names) {
    int olds = 0, news = 0;
    for (const auto& name : names) {
        const std::string bytes = readFile(dir / name);
        olds += bytes == "old " + name;
        news += bytes == "new " + name;
    }
    if (olds == int(names.size()))
        return "old";
    if (news == int(names.size()))
        return "new";
    return "mixed";
}

/// The names m0, m1, … of a set of `count` files.
std::vector<std::string> numberedNames(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i)
        names.push_back(std::string("m").append(std::to_string(i)));
    return names;
}

const std::vector<std::string> kSet = {"a.png", "b.png", "c.png", "d.png"};

/// Puts "old NAME" into each of `names` in `dir`.
void writeOldFiles(const fs::path& dir, const std::vector<std::string>& names) {
    for (const auto& name : names)
        writeFile(dir / name, "old " + name);
}

/// Saves "new NAME" into each of `names` as one set; the error, empty on success.
std::string saveNewFiles(const fs::path& dir, const std::vector<std::string>& names) {
    std::vector<std::string> bytes;
    for (const auto& name : names)
        bytes.push_back("new " + name);
    std::vector<FileContents> files;
    for (std::size_t i = 0; i < names.size(); ++i)
        files.push_back({dir / names[i], bytes[i]});
    return saveFileSetContents(files);
}

void writeOldSet(const fs::path& dir) {
    writeOldFiles(dir, kSet);
}

/// Saves the set's new contents; the error, empty on success.
std::string saveNewSet(const fs::path& dir) {
    return saveNewFiles(dir, kSet);
}

} // namespace

// A save is on disk before it counts: the new data is synced before the rename that replaces
// the old file, the folder after the last rename, and kept old files are removed only then.
TEST(SafeSavePlacement, SyncsTheDataBeforeTheRenameAndTheFolderAfterAndRemovesKeptFilesLast) {
    const auto names = numberedNames(5);
    for (const auto& way : kPlacements) {
        // Four files synced one by one, five on a local disk by one sync of its file system.
        for (const auto* set : {&kSet, &names}) {
            SCOPED_TRACE(std::string(way.name) + ", " + std::to_string(set->size()) + " files");
            FirstPlacement first(way.first);
            TempDir dir;
            writeOldFiles(dir.path(), *set);
            writeFile(dir / "one.oif", "old");
            systemcalls::pretendFileSystem(0xEF53);
            systemcalls::startRecording();
            ASSERT_EQ(saveNewFiles(dir.path(), *set), "");
            const auto calls = systemcalls::stopRecording();
            systemcalls::pretendFileSystem(0);
            EXPECT_EQ(setState(dir.path(), *set), "new");
            EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                    [](const auto& c) { return c.call == Call::FileSystemSync; }),
                      set->size() > 4 ? 1 : 0);

            std::size_t lastDataSync = calls.size(), firstReplace = calls.size(), lastReplace = 0;
            for (std::size_t i = 0; i < calls.size(); ++i) {
                const auto& c = calls[i];
                if (c.call == Call::DataSync || c.call == Call::FileSystemSync)
                    lastDataSync = i;
                if (c.call == Call::Rename &&
                    std::find(set->begin(), set->end(), c.name) != set->end()) {
                    firstReplace = std::min(firstReplace, i);
                    lastReplace = i;
                }
            }
            std::size_t folderSync = calls.size(), firstKeptRemoval = calls.size();
            for (std::size_t i = lastReplace + 1; i < calls.size(); ++i) {
                if (calls[i].call == Call::FolderSync)
                    folderSync = std::min(folderSync, i);
                if (calls[i].call == Call::Unlink && calls[i].name.starts_with("."))
                    firstKeptRemoval = std::min(firstKeptRemoval, i);
            }
            ASSERT_LT(firstReplace, calls.size()) << "no rename replaced a target";
            ASSERT_LT(lastDataSync, calls.size()) << "no data sync";
            EXPECT_LT(lastDataSync, firstReplace) << "the new data is synced before it replaces";
            ASSERT_LT(folderSync, calls.size()) << "no folder sync after the last rename";
            if (firstKeptRemoval < calls.size()) {
                EXPECT_GT(firstKeptRemoval, folderSync)
                    << "a kept file went before the folder sync";
            }

            // A single file: its data synced before its rename, its folder after.
            systemcalls::startRecording();
            ASSERT_EQ(saveFileContents(dir / "one.oif", "new"), "");
            bool synced = false, renamed = false, folderAfter = false;
            for (const auto& c : systemcalls::stopRecording()) {
                if (c.call == Call::DataSync && !renamed)
                    synced = true;
                if (c.call == Call::Rename && c.name == "one.oif")
                    renamed = true;
                if (c.call == Call::FolderSync && renamed)
                    folderAfter = true;
            }
            EXPECT_TRUE(synced && renamed && folderAfter);
            EXPECT_EQ(readFile(dir / "one.oif"), "new");
            EXPECT_EQ(folderNames(dir.path()).size(), set->size() + 1);
        }
    }
}

// An allocation that fails once the first old file has left its name must not leave a set
// part new, part old, nor lose an old file: nothing is allocated until the set stands.
TEST(SafeSavePlacement, AnAllocationThatFailsAfterTheFirstRenameLeavesNoMixedSet) {
    for (const auto& way : kPlacements) {
        SCOPED_TRACE(way.name);
        FirstPlacement first(way.first);
        TempDir dir;
        writeOldSet(dir.path());
        std::vector<std::string> bytes;
        for (const auto& name : kSet)
            bytes.push_back("new " + name);
        std::string error = "not committed";
        {
            SafeSaveSet set;
            for (std::size_t i = 0; i < kSet.size(); ++i) {
                std::FILE* out = set.add(dir / kSet[i], nullptr);
                ASSERT_TRUE(out);
                std::fputs(bytes[i].c_str(), out);
                ASSERT_TRUE(set.closeLast(nullptr));
            }
            systemcalls::failAllocationsFromRename(1);
            try {
                if (set.commit(nullptr))
                    error.clear();
            } catch (const std::bad_alloc&) {
                error = "out of memory";
            }
            systemcalls::allowAllocations();
        }
        const std::string state = setState(dir.path(), kSet);
        EXPECT_NE(state, "mixed") << error;
        EXPECT_EQ(state, error.empty() ? "new" : "old");
        EXPECT_EQ(folderNames(dir.path()), kSet);
    }
}

// Every signal whose default action ends the program waits while a set is placed, whichever
// thread it lands on: here the process gets it at the second rename and has an idle thread
// that does not block it. The set stands whole, nothing hidden is left, and then the signal
// ends the program as it would have.
TEST(SafeSavePlacement, EveryEndingSignalWaitsUntilTheSetStandsOnAnyThread) {
    for (const int sig : platform::endingSignals()) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        writeOldSet(dir.path());
        const auto saveWithAnIdleThread = [&] {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            std::thread idle([] {
                for (;;)
                    ::pause();
            });
            idle.detach();
            systemcalls::signalAtRename(2, sig);
            const std::string error = saveNewSet(dir.path());
            // The signal may still be on its way to the other thread.
            ::sleep(2);
            std::fprintf(stderr, "%s\n", error.empty() ? "saved" : error.c_str());
            std::_Exit(error.empty() ? 0 : 1);
        };
        EXPECT_EXIT(saveWithAnIdleThread(), testing::KilledBySignal(sig), "");
        EXPECT_EQ(setState(dir.path(), kSet), "new");
        EXPECT_EQ(folderNames(dir.path()), kSet);
    }
}

// A kept old file that cannot be removed is told, naming where its bytes stay; the save
// counts as done.
TEST(SafeSavePlacement, AKeptFileThatCannotBeRemovedIsNamedInAWarning) {
    TempDir dir;
    writeOldSet(dir.path());
    Warnings warnings;
    systemcalls::failHiddenUnlinks(true);
    const std::string error = saveNewSet(dir.path());
    systemcalls::failHiddenUnlinks(false);
    EXPECT_EQ(error, "");
    EXPECT_EQ(setState(dir.path(), kSet), "new");
    const auto names = folderNames(dir.path());
    ASSERT_EQ(warnings.lines().size(), names.size() - kSet.size());
    for (const auto& line : warnings.lines()) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(line.starts_with("the old contents of " + dir.path().string() + "/"));
        EXPECT_NE(line.find(" stay in " + dir.path().string() + "/."), std::string::npos);
        EXPECT_TRUE(line.ends_with(std::string(": ") + std::strerror(EIO)));
    }
    EXPECT_EQ(names.size(), 2 * kSet.size());
}

// Names are targets: two hard links of one file in a set each get a complete new file, and a
// save that leaves other names of the file with the old contents says how many, naming it.
TEST(SafeSavePlacement, HardLinksAreTargetsOfTheirOwnAndTheNamesLeftBehindAreTold) {
    TempDir dir;
    writeFile(dir / "s0.pgm", "old");
    fs::create_hard_link(dir / "s0.pgm", dir / "s1.pgm");
    fs::create_hard_link(dir / "s0.pgm", dir / "game.pgm");
    Warnings warnings;
    const FileContents slices[] = {{dir / "s0.pgm", "new s0"}, {dir / "s1.pgm", "new s1"}};
    EXPECT_EQ(saveFileSetContents(slices), "");
    EXPECT_EQ(readFile(dir / "s0.pgm"), "new s0");
    EXPECT_EQ(readFile(dir / "s1.pgm"), "new s1");
    EXPECT_EQ(readFile(dir / "game.pgm"), "old");
    const std::string one = ": 1 other name of this file (a hard link) keeps the old contents";
    EXPECT_EQ(warnings.lines(), (std::vector<std::string>{(dir / "s0.pgm").string() + one,
                                                          (dir / "s1.pgm").string() + one}));

    // One file saved alone, its two other names told; a set naming every name of a file has
    // nothing to tell.
    fs::create_hard_link(dir / "game.pgm", dir / "copy1.pgm");
    fs::create_hard_link(dir / "game.pgm", dir / "copy2.pgm");
    EXPECT_EQ(saveFileContents(dir / "game.pgm", "new game"), "");
    EXPECT_EQ(readFile(dir / "copy1.pgm"), "old");
    const FileContents both[] = {{dir / "copy1.pgm", "1"}, {dir / "copy2.pgm", "2"}};
    EXPECT_EQ(saveFileSetContents(both), "");
    ASSERT_EQ(warnings.lines().size(), 3u);
    EXPECT_EQ(warnings.lines()[2],
              (dir / "game.pgm").string() +
                  ": 2 other names of this file (hard links) keep the old contents");
    EXPECT_EQ(folderNames(dir.path()),
              (std::vector<std::string>{"copy1.pgm", "copy2.pgm", "game.pgm", "s0.pgm", "s1.pgm"}));
}

namespace {

/// Puts another file at a path, as a program that takes no lock (mv, a restore) would.
struct Replacer {
    fs::path other, target;
    static void run(void* self) {
        const auto& r = *static_cast<Replacer*>(self);
        fs::rename(r.other, r.target);
    }
};

} // namespace

// A file read, edited and written back replaces only the file it read: when another program
// replaced, rewrote or removed it meanwhile, even at the last moment before the name changes
// (as the names swap, as the old file gets its second name, as it is renamed aside), the save
// fails, says so, and leaves what the other program put there; nothing stays behind. In a set
// the other files stay as they were too.
TEST(SafeSavePlacement, ReplaceOnlyLeavesWhatAnotherProgramPutThere) {
    using Change = void (*)(const fs::path& target, const fs::path& other);
    const Change replace = [](const fs::path& t, const fs::path& o) { fs::rename(o, t); };
    const struct {
        const char* name;
        Placement first;
        Change change;   // before commit()
        Call lastMoment; // or the other program replaces the file just before the first of these
        bool inSet;
    } cases[] = {
        {"unchanged", Placement::Exchange, nullptr, Call::DataSync, false},
        {"unchanged, no swap", Placement::LinkAside, nullptr, Call::DataSync, false},
        {"unchanged, in a set renamed aside", Placement::RenameAside, nullptr, Call::DataSync,
         true},
        {"replaced", Placement::Exchange, replace, Call::DataSync, false},
        {"replaced, no swap", Placement::LinkAside, replace, Call::DataSync, false},
        {"replaced, no swap, no links", Placement::RenameAside, replace, Call::DataSync, false},
        {"rewritten in place", Placement::Exchange,
         [](const fs::path& t, const fs::path&) { writeFile(t, "theirs, longer"); }, Call::DataSync,
         false},
        {"removed", Placement::Exchange, [](const fs::path& t, const fs::path&) { fs::remove(t); },
         Call::DataSync, false},
        {"replaced as the names swap", Placement::Exchange, nullptr, Call::Rename, false},
        {"replaced as the old file is linked aside", Placement::LinkAside, nullptr, Call::Link,
         false},
        {"replaced as the old file is renamed aside, in a set", Placement::RenameAside, nullptr,
         Call::Rename, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FirstPlacement first(c.first);
        const fs::path target = dir / "T.rav", other = dir / "other.rav", beside = dir / "U.rav";
        writeFile(target, "read");
        writeFile(other, "theirs");
        writeFile(beside, "old U");
        const platform::FileStamp read = platform::fileStamp(target);
        auto out = std::make_unique<SafeSaveFile>();
        ASSERT_TRUE(out->open(target, nullptr));
        std::fputs("edited", out->file());
        ASSERT_TRUE(out->close(nullptr));
        out->replaceOnly(read);
        Replacer replacer{other, target};
        if (c.change)
            c.change(target, other);
        if (c.lastMoment == Call::Rename)
            systemcalls::runBeforeRename(1, Replacer::run, &replacer);
        if (c.lastMoment == Call::Link)
            systemcalls::runBeforeLink(1, Replacer::run, &replacer);
        std::string error;
        bool saved = false;
        if (c.inSet) {
            SafeSaveSet set;
            ASSERT_TRUE(set.take(std::move(out), nullptr));
            std::fputs("new U", set.add(beside, nullptr));
            saved = set.commit(&error);
        } else {
            saved = out->commit(&error);
            EXPECT_EQ(out->targetChanged(), !saved);
        }
        systemcalls::runBeforeRename(0, nullptr, nullptr);
        systemcalls::runBeforeLink(0, nullptr, nullptr);
        const bool changes = c.change || c.lastMoment != Call::DataSync;
        EXPECT_EQ(saved, !changes) << error;
        if (!changes) {
            EXPECT_EQ(readFile(target), "edited");
            continue;
        }
        EXPECT_EQ(error, "another program changed " + target.string() + " meanwhile");
        if (fs::exists(target)) {
            EXPECT_NE(readFile(target), "edited");
        }
        if (c.inSet) {
            EXPECT_EQ(readFile(beside), "old U");
        }
        for (const auto& name : folderNames(dir.path()))
            EXPECT_NE(name[0], '.') << name;
    }
}

// A file that may replace nothing (the stamp of no file) takes its name only while it is free:
// what another program puts there first, even at the last moment, stays, and the save says so.
// Where the file system cannot rename without replacing, a second name takes the free name;
// where it has no hard links either, a rename right after the look.
TEST(SafeSavePlacement, ReplaceOnlyNoFileTakesTheNameOnlyWhileItIsFree) {
    const struct {
        const char* name;
        int renameError;  // what the rename that replaces nothing answers (0: the system's own)
        bool noLinks;     // the file system has no hard links
        bool takenBefore; // another file comes before commit()
        Call lastMoment;  // or just before the first of these (DataSync: never)
    } cases[] = {
        {"free", 0, false, false, Call::DataSync},
        {"taken before", 0, false, true, Call::DataSync},
        {"taken as the name is taken", 0, false, false, Call::Rename},
        {"no rename that replaces nothing, free", EINVAL, false, false, Call::DataSync},
        {"no rename that replaces nothing, taken as the second name is made", EINVAL, false, false,
         Call::Link},
        {"no rename that replaces nothing, no links, free", EINVAL, true, false, Call::DataSync},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path target = dir / "config.ini", other = dir / "other.ini";
        writeFile(other, "theirs");
        SafeSaveFile out;
        ASSERT_TRUE(out.open(target, nullptr, platform::LinkHandling::Replace));
        std::fputs("new", out.file());
        ASSERT_TRUE(out.close(nullptr));
        out.replaceOnly(platform::FileStamp{});
        Replacer replacer{other, target};
        if (c.takenBefore)
            Replacer::run(&replacer);
        if (c.lastMoment == Call::Rename)
            systemcalls::runBeforeRename(1, Replacer::run, &replacer);
        if (c.lastMoment == Call::Link)
            systemcalls::runBeforeLink(1, Replacer::run, &replacer);
        if (c.renameError)
            systemcalls::failRename(1, c.renameError);
        systemcalls::failLinks(c.noLinks);
        std::string error;
        const bool saved = out.commit(&error);
        systemcalls::failLinks(false);
        systemcalls::runBeforeRename(0, nullptr, nullptr);
        systemcalls::runBeforeLink(0, nullptr, nullptr);
        const bool taken = c.takenBefore || c.lastMoment != Call::DataSync;
        EXPECT_EQ(saved, !taken) << error;
        EXPECT_EQ(out.targetChanged(), taken);
        EXPECT_EQ(readFile(target), taken ? "theirs" : "new");
        for (const auto& name : folderNames(dir.path()))
            EXPECT_NE(name[0], '.') << name;
    }
}

// The new data is on disk before any name changes, on every file system: a few files, or files
// on a file system that one sync of the whole file system does not reach (FUSE, unknown kinds),
// are synced one by one; a larger set on a local disk by one sync of its file system.
TEST(SafeSavePlacement, SetsAreSyncedFileByFileWhereAFileSystemSyncDoesNotReachThem) {
    const struct {
        const char* name;
        unsigned long type;
        std::size_t files, dataSyncs, fileSystemSyncs;
    } cases[] = {
        {"ext4, 3 files", 0xEF53, 3, 3, 0},     {"ext4, 6 files", 0xEF53, 6, 0, 1},
        {"FUSE, 3 files", 0x65735546, 3, 3, 0}, {"FUSE, 6 files", 0x65735546, 6, 6, 0},
        {"unknown, 6 files", 0x1234, 6, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto names = numberedNames(c.files);
        writeOldFiles(dir.path(), names);
        systemcalls::pretendFileSystem(c.type);
        systemcalls::startRecording();
        EXPECT_EQ(saveNewFiles(dir.path(), names), "");
        const auto calls = systemcalls::stopRecording();
        systemcalls::pretendFileSystem(0);
        std::size_t dataSyncs = 0, fileSystemSyncs = 0;
        for (const auto& call : calls) {
            dataSyncs += call.call == Call::DataSync && call.name.starts_with(".");
            fileSystemSyncs += call.call == Call::FileSystemSync;
        }
        EXPECT_EQ(dataSyncs, c.dataSyncs);
        EXPECT_EQ(fileSystemSyncs, c.fileSystemSyncs);
        EXPECT_EQ(setState(dir.path(), names), "new");
    }
}

// A data sync that fails leaves every target as it was, whatever the reason: the data may not
// be on disk. A device written in place fails too, but where it cannot be synced at all.
TEST(SafeSavePlacement, AFailedDataSyncFailsTheSaveWhateverItsReason) {
    for (const int code : {EIO, EINVAL, EROFS, ENOSPC}) {
        SCOPED_TRACE(std::strerror(code));
        TempDir dir;
        writeOldSet(dir.path());
        writeFile(dir / "one.oif", "old");
        systemcalls::failSyncs(Call::DataSync, code);
        const std::string single = saveFileContents(dir / "one.oif", "new");
        const std::string set = saveNewSet(dir.path());
        const std::string inPlace = saveFileContents("/dev/null", "new");
        systemcalls::failSyncs(Call::DataSync, 0);
        EXPECT_EQ(inPlace, code == EINVAL ? "" : std::strerror(code));
        EXPECT_EQ(single, std::strerror(code));
        EXPECT_EQ(set, std::strerror(code));
        EXPECT_EQ(readFile(dir / "one.oif"), "old");
        EXPECT_EQ(setState(dir.path(), kSet), "old");
        EXPECT_EQ(folderNames(dir.path()).size(), kSet.size() + 1);
    }
}

// A folder sync that fails takes the save back while the old files are kept. Once an old file
// was renamed over with no copy kept (names that can neither be swapped nor linked), the new
// file is all there is: the save stands, and the sync that failed is told.
TEST(SafeSavePlacement, AFailedFolderSyncTakesTheSaveBackOnlyWhileTheOldFileIsKept) {
    for (const auto& way : kPlacements) {
        SCOPED_TRACE(way.name);
        FirstPlacement first(way.first);
        TempDir dir;
        writeOldSet(dir.path());
        writeFile(dir / "one.oif", "old");
        Warnings warnings;
        systemcalls::failSyncs(Call::FolderSync, EIO);
        const std::string single = saveFileContents(dir / "one.oif", "new");
        const std::string set = saveNewSet(dir.path());
        systemcalls::failSyncs(Call::FolderSync, 0);
        // A set keeps its old files by renaming them aside; a single file never does.
        const bool replaced = way.first == Placement::RenameAside;
        EXPECT_EQ(set, std::strerror(EIO));
        EXPECT_EQ(setState(dir.path(), kSet), "old");
        EXPECT_EQ(single, replaced ? "" : std::strerror(EIO));
        EXPECT_EQ(readFile(dir / "one.oif"), replaced ? "new" : "old");
        EXPECT_EQ(warnings.lines(),
                  replaced ? std::vector<std::string>{"the folder " + dir.path().string() +
                                                      " could not be synced, so its new names "
                                                      "may not survive a power loss: " +
                                                      std::strerror(EIO)}
                           : std::vector<std::string>{});
        EXPECT_EQ(folderNames(dir.path()).size(), kSet.size() + 1);
    }
}

// Where hard links are refused, no file of the save stays beside its targets; one that cannot
// be removed is named in a warning.
TEST(SafeSavePlacement, NoFileOfTheSaveStaysUnnamedWhereLinksAreRefused) {
    for (const bool unlinksFail : {false, true}) {
        SCOPED_TRACE(unlinksFail ? "hidden files cannot be removed" : "hidden files go");
        FirstPlacement first(Placement::LinkAside);
        TempDir dir;
        writeOldSet(dir.path());
        writeFile(dir / "one.oif", "old");
        Warnings warnings;
        systemcalls::failLinks(true);
        systemcalls::failHiddenUnlinks(unlinksFail);
        const std::string set = saveNewSet(dir.path());
        const std::string single = saveFileContents(dir / "one.oif", "new");
        systemcalls::failHiddenUnlinks(false);
        systemcalls::failLinks(false);
        EXPECT_EQ(set, "");
        EXPECT_EQ(single, "");
        EXPECT_EQ(setState(dir.path(), kSet), "new");
        std::size_t left = 0;
        for (const auto& name : folderNames(dir.path())) {
            if (name[0] != '.')
                continue;
            ++left;
            const std::string path = (dir / name).string();
            EXPECT_TRUE(std::any_of(
                warnings.lines().begin(), warnings.lines().end(),
                [&](const std::string& w) { return w.find(path + ":") != std::string::npos; }))
                << name << " is named in no warning";
        }
        EXPECT_EQ(left, unlinksFail ? kSet.size() : 0u);
    }
}

// Saves the system allows are not refused: in a folder the saver may write into but not list,
// and over the saver's own file that they may write but not read. The new data is synced
// through the descriptor it was written through, never by opening the new file again.
TEST(SafeSavePlacement, SavesTheSystemAllowsAreNotRefused) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    // Root acts as another user, who falls into the others; anyone else is the owner.
    const bool root = ::geteuid() == 0;
    fs::create_directory(dir / "box");
    ::chmod((dir / "box").c_str(), root ? 0733 : 0333);
    const auto save = [&] {
        if (root)
            savetests::becomeNobody();
        std::string errors;
        const auto add = [&](const std::string& what, const std::string& error) {
            if (!error.empty())
                errors += what + ": " + error + "\n";
        };
        add("new in box", saveFileContents(dir / "box/n.oif", "new"));
        add("again in box", saveFileContents(dir / "box/n.oif", "again"));
        const FileContents set[] = {{dir / "box/a", "a"}, {dir / "box/b", "b"}};
        add("set in box", saveFileSetContents(set));
        add("write-only, first", saveFileContents(dir / "w.oif", "first"));
        ::chmod((dir / "w.oif").c_str(), 0200);
        add("write-only", saveFileContents(dir / "w.oif", "second"));
        std::fprintf(stderr, "%s", errors.c_str());
        std::_Exit(errors.empty() ? 0 : 1);
    };
    EXPECT_EXIT(save(), testing::ExitedWithCode(0), "^$");
    ::chmod((dir / "box").c_str(), 0755);
    EXPECT_EQ(readFile(dir / "box/n.oif"), "again");
    EXPECT_EQ(readFile(dir / "w.oif"), "second");
    EXPECT_EQ(folderNames(dir / "box"), (std::vector<std::string>{"a", "b", "n.oif"}));
}

// A folder that takes new names but lets none be removed or renamed over (append-only) would
// keep the hidden file of a save for good: the save is refused before anything is written.
TEST(SafeSavePlacement, AnAppendOnlyFolderIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    fs::create_directory(dir / "box");
    writeFile(dir / "box/x.tif", "old");
    if (!savetests::setInodeFlag(dir / "box", FS_APPEND_FL, true))
        GTEST_SKIP() << "no append-only folders here (needs root and a file system that has them)";
    std::string replacing, creating;
    SafeSaveFile out;
    EXPECT_FALSE(out.open(dir / "box/x.tif", &replacing));
    EXPECT_FALSE(out.open(dir / "box/new.tif", &creating));
    const FileContents set[] = {{dir / "box/x.tif", "new"}};
    const std::string inSet = saveFileSetContents(set);
    savetests::setInodeFlag(dir / "box", FS_APPEND_FL, false);
    const std::string reason = std::string(std::strerror(EPERM)) +
                               " (the folder is append-only: no file in it can be replaced)";
    EXPECT_EQ(replacing, reason);
    EXPECT_EQ(creating, reason);
    EXPECT_EQ(inSet, reason);
    EXPECT_EQ(folderNames(dir / "box"), std::vector<std::string>{"x.tif"});
    EXPECT_EQ(readFile(dir / "box/x.tif"), "old");
}

// A failed write-back is told by the system once, to whichever sync of the file comes first:
// the sync behind the writes of a large file, a start of its write-back, or the sync before the
// rename. Whichever hears it, the save fails and every old file stays; a set that syncs its
// file system in bulk too.
TEST(SafeSavePlacement, AWriteBackErrorHeardByAnySyncOfALargeFileFailsTheSave) {
    const struct {
        const char* name;
        Call call;
        int only;
        bool inSet; // a set of six, synced through its file system, hears it there too
    } cases[] = {
        {"the sync behind the writes", Call::DataSync, 1, true},
        {"a start of the write-back", Call::WriteBack, 2, true},
        {"the sync before the rename", Call::DataSync, 2, false},
    };
    std::string bytes(17 << 20, 'n');
    const auto names = numberedNames(6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "big.tif", "old");
        writeOldFiles(dir.path(), names);
        systemcalls::pretendFileSystem(0xEF53);
        systemcalls::failSyncs(c.call, EIO, c.only);
        const std::string single = saveFileContents(dir / "big.tif", bytes);
        std::string set = "not tried";
        if (c.inSet) {
            systemcalls::failSyncs(c.call, EIO, c.only);
            std::vector<FileContents> files = {{dir / names[0], bytes}};
            for (std::size_t i = 1; i < names.size(); ++i)
                files.push_back({dir / names[i], "new " + names[i]});
            set = saveFileSetContents(files);
        }
        systemcalls::failSyncs(c.call, 0);
        systemcalls::pretendFileSystem(0);
        EXPECT_EQ(single, std::strerror(EIO));
        EXPECT_TRUE(readFile(dir / "big.tif") == "old") << "the old file stays";
        if (c.inSet) {
            EXPECT_EQ(set, std::strerror(EIO));
            EXPECT_EQ(setState(dir.path(), names), "old");
        }
        EXPECT_EQ(folderNames(dir.path()).size(), names.size() + 1) << "no hidden file stays";
    }
}

// The disk starts writing a large new file while the rest of it is still being made, and what
// is written is synced in the background every 16 MB, so the sync before it takes its name
// waits for little; the bytes land whole either way.
TEST(SafeSavePlacement, TheWriteBackOfALargeFileStartsWhileItIsWritten) {
    TempDir dir;
    std::string bytes(17 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    SafeSaveFile out;
    ASSERT_TRUE(out.open(dir / "big.tif", nullptr));
    systemcalls::startRecording();
    for (std::size_t at = 0; at < bytes.size(); at += 1 << 20)
        ASSERT_EQ(std::fwrite(bytes.data() + at, 1, 1 << 20, out.file()), std::size_t(1 << 20));
    ASSERT_TRUE(out.commit(nullptr));
    const auto calls = systemcalls::stopRecording();
    const auto count = [&](Call what) {
        return std::count_if(calls.begin(), calls.end(), [&](const systemcalls::Record& c) {
            return c.call == what && c.name.starts_with(".big.tif.");
        });
    };
    EXPECT_EQ(count(Call::WriteBack), (17 << 20) / platform::save::kWriteBehindBytes)
        << "one start for each piece written";
    EXPECT_EQ(count(Call::DataSync), 2)
        << "one sync in the background at 16 MB, one before the rename";
    EXPECT_EQ(readFile(dir / "big.tif"), bytes);
}
