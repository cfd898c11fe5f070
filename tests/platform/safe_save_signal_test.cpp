// Saves and the signals that end a program: whichever thread a signal lands on and whenever it
// comes, the program ends by that signal, leaves no hidden file, and every set stands whole.
#include "platform/SafeSave.h"
#include "platform/process/EndingSignals.h"
#include "tests/common/test_support.h"
#include "tests/platform/safe_save_test_support.h"
#include "tests/platform/system_calls.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <poll.h>
#include <random>
#include <set>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::FileContents;
using platform::Placement;
using platform::SafeSaveFile;
using platform::SafeSaveSet;
using platform::saveFileContents;
using platform::saveFileSetContents;
using savetests::FirstPlacement;
using systemcalls::Side;
using testsupport::folderNames;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

/// In a child process: signals that dump core end it without writing one, and a test that
/// fails by waiting for ever leaves no process behind once it is stopped.
void childOfThisTest() {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

/// The names in `dir` that start with a dot.
std::vector<std::string> hiddenNames(const fs::path& dir) {
    std::vector<std::string> hidden;
    for (const std::string& name : folderNames(dir)) {
        if (name[0] == '.')
            hidden.push_back(name);
    }
    return hidden;
}

/// On a thread that blocks `sig`: waits until another thread has taken the `sig` sent to the
/// process.
void waitUntilTaken(int sig) {
    for (;;) {
        sigset_t pending;
        ::sigpending(&pending);
        if (!sigismember(&pending, sig))
            return;
        ::sched_yield();
    }
}

std::string memberName(int saver, int size, int member) {
    return "set" + std::to_string(saver) + "_" + std::to_string(member) + "_of" +
           std::to_string(size);
}

const int kSetSizes[] = {2, 6};

/// Saves without end a single file and a set of each size in turn, every file of a round
/// holding the same text. The first saver tells `ready` once its first round is saved ('+'),
/// or failed ('-').
[[noreturn]] void saveForEver(const fs::path& dir, int saver, int ready) {
    for (long round = 0;; ++round) {
        const std::string text =
            "saver " + std::to_string(saver) + " round " + std::to_string(round);
        std::string error = saveFileContents(dir / ("single" + std::to_string(saver)), text);
        for (const int size : kSetSizes) {
            std::vector<FileContents> set;
            for (int member = 0; member < size; ++member)
                set.push_back({dir / memberName(saver, size, member), text});
            if (error.empty())
                error = saveFileSetContents(set);
        }
        if (round == 0 && ready >= 0) {
            const char answer = error.empty() ? '+' : '-';
            if (::write(ready, &answer, 1) != 1)
                std::_Exit(3);
        }
    }
}

/// What the sets in `dir` hold that they should not: a set of which some members are missing
/// or that holds more than one round.
std::vector<std::string> mixedSets(const fs::path& dir, int savers) {
    std::vector<std::string> mixed;
    for (int saver = 1; saver <= savers; ++saver) {
        for (const int size : kSetSizes) {
            std::string members;
            int present = 0;
            bool oneRound = true;
            std::string first;
            for (int member = 0; member < size; ++member) {
                const fs::path path = dir / memberName(saver, size, member);
                const bool exists = fs::exists(path);
                const std::string text = exists ? readFile(path) : "missing";
                present += exists;
                if (member == 0)
                    first = text;
                oneRound = oneRound && text == first;
                members += " [" + text + "]";
            }
            if (present != 0 && (present != size || !oneRound))
                mixed.push_back(memberName(saver, size, 0) + ":" + members);
        }
    }
    return mixed;
}

} // namespace

// A signal held back while a set is put in place ends the program once the set stands, even
// where the placing thread blocks it, as threads that leave signals to another one do: here the
// saving thread blocks it, and the process gets it at the second rename, taken by the main
// thread.
TEST(SafeSaveSignals, AHeldBackSignalEndsTheProgramWhereThePlacingThreadBlocksIt) {
    for (const int sig : platform::endingSignals()) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        writeFile(dir / "a.png", "old a");
        writeFile(dir / "b.png", "old b");
        const auto saveOnABlockingThread = [&] {
            childOfThisTest();
            static int s_signal;
            s_signal = sig;
            // The handlers are in place from the first save on.
            if (!saveFileContents(dir / "first.png", "first").empty())
                std::_Exit(2);
            std::string error = "not saved";
            std::thread saver([&] {
                sigset_t only;
                sigemptyset(&only);
                sigaddset(&only, sig);
                ::pthread_sigmask(SIG_BLOCK, &only, nullptr);
                systemcalls::runBeforeRename(
                    2,
                    [](void*) {
                        ::kill(::getpid(), s_signal);
                        waitUntilTaken(s_signal);
                    },
                    nullptr);
                const FileContents set[] = {{dir / "a.png", "new a"}, {dir / "b.png", "new b"}};
                error = saveFileSetContents(set);
            });
            saver.join();
            std::fprintf(stderr, "lived on after the save: %s\n",
                         error.empty() ? "saved" : error.c_str());
            std::_Exit(error.empty() ? 0 : 1);
        };
        EXPECT_EXIT(saveOnABlockingThread(), testing::KilledBySignal(sig), "");
        EXPECT_EQ(readFile(dir / "a.png"), "new a");
        EXPECT_EQ(readFile(dir / "b.png"), "new b");
        EXPECT_EQ(folderNames(dir.path()),
                  (std::vector<std::string>{"a.png", "b.png", "first.png"}));
    }
}

// A signal sent to the thread that syncs a large file behind its writes ends the program as on
// any other thread, its hidden file removed: the save's own signals are let in there, and one
// the program handles itself, which that thread blocks, is passed to the whole process as the
// thread ends.
TEST(SafeSaveSignals, ASignalSentToTheBackgroundSyncThreadIsNotLost) {
    const std::string chunk(1 << 20, 'n');
    const auto saveLargeFile = [&](const fs::path& target, int sig) {
        SafeSaveFile out;
        if (!out.open(target, nullptr))
            std::_Exit(2);
        // The first data sync is the one behind the writes, at 16 MB.
        systemcalls::signalAtDataSync(1, sig);
        for (int mb = 0; mb < 17; ++mb)
            std::fwrite(chunk.data(), 1, chunk.size(), out.file());
        const bool saved = out.commit(nullptr);
        systemcalls::signalAtDataSync(0, 0);
        std::fprintf(stderr, "lived on after the save: %s\n", saved ? "saved" : "failed");
        std::_Exit(saved ? 0 : 1);
    };
    for (const int sig : platform::endingSignals()) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        writeFile(dir / "big.tif", "old");
        EXPECT_EXIT((childOfThisTest(), saveLargeFile(dir / "big.tif", sig)),
                    testing::KilledBySignal(sig), "");
        EXPECT_EQ(readFile(dir / "big.tif"), "old");
        EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"big.tif"});
    }
    TempDir dir;
    const auto handledByTheProgram = [&] {
        childOfThisTest();
        struct sigaction own {};
        own.sa_handler = [](int) { std::_Exit(42); };
        ::sigaction(SIGUSR1, &own, nullptr);
        saveLargeFile(dir / "big.tif", SIGUSR1);
    };
    EXPECT_EXIT(handledByTheProgram(), testing::ExitedWithCode(42), "");
}

// An ending signal's handler that claims the process while another thread starts a hold, the
// two meeting exactly: the claim sees the hold and leaves the end to it, so the process ends by
// the signal only once that hold is over.
TEST(SafeSaveSignals, AClaimThatMeetsAHoldStartingLeavesTheEndToThatHold) {
    TempDir dir;
    static std::atomic<int> s_step{0};
    const auto claimAroundAHold = [&] {
        childOfThisTest();
        if (!saveFileContents(dir / "first.png", "first").empty())
            std::_Exit(2);
        std::thread holder([&] {
            while (s_step.load() != 1)
                ::sched_yield();
            {
                platform::EndingSignalHold hold;
                s_step.store(2);
                while (s_step.load() != 3)
                    ::sched_yield();
                writeFile(dir / "hold.txt", "over");
            }
            for (;;)
                ::pause();
        });
        // The handler has read the state; now the other thread starts its hold.
        platform::setBeforeClaimHook([] {
            s_step.store(1);
            while (s_step.load() != 2)
                ::sched_yield();
        });
        std::raise(SIGTERM);
        platform::setBeforeClaimHook(nullptr);
        s_step.store(3);
        holder.join();
        std::_Exit(0);
    };
    EXPECT_EXIT(claimAroundAHold(), testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(readFile(dir / "hold.txt"), "over") << "the process ended before the hold was over";
}

// A set that fails tells why only once its new files are gone: a signal that ends the program
// while the failure is told (here from the warning hook, as the empty file claimed for keeping
// the second old file aside cannot be removed) leaves no hidden file with the set's data.
TEST(SafeSaveSignals, ASetThatFailsLeavesNoNewDataWhenASignalComesAsItTellsWhy) {
    TempDir dir;
    writeFile(dir / "a.png", "old a");
    writeFile(dir / "b.png", "old b");
    const auto failThenSignal = [&] {
        childOfThisTest();
        platform::setFirstPlacement(platform::Placement::RenameAside);
        platform::setSaveWarningHook([](const std::string&) { std::raise(SIGTERM); });
        // a.png aside, a.png in place, then b.png cannot go aside.
        systemcalls::failRenames({0, 0, EIO});
        systemcalls::failEmptyHiddenUnlinks(true);
        const FileContents set[] = {{dir / "a.png", "new a"}, {dir / "b.png", "new b"}};
        const std::string error = saveFileSetContents(set);
        std::fprintf(stderr, "lived on: %s\n", error.c_str());
        std::_Exit(1);
    };
    EXPECT_EXIT(failThenSignal(), testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(readFile(dir / "a.png"), "old a");
    EXPECT_EQ(readFile(dir / "b.png"), "old b");
    for (const std::string& name : hiddenNames(dir.path()))
        EXPECT_EQ(fs::file_size(dir / name), 0u) << name << " holds the set's new data";
}

// A child forked while another thread places a set, or once a signal has claimed the process
// for its end, starts afresh: its own save goes ahead and its own signal ends it at once.
TEST(SafeSaveSignals, AForkedChildSavesAndEndsByItsOwnSignal) {
    const struct {
        const char* name;
        bool claimed; // the parent got SIGTERM before it forked
    } cases[] = {{"while another thread places a set", false},
                 {"after a signal claimed the parent", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "a.png", "old a");
        writeFile(dir / "b.png", "old b");
        fs::create_directory(dir / "child");
        const auto forkWhileAnotherThreadPlaces = [&] {
            childOfThisTest();
            static bool s_claim;
            static std::atomic<int> s_step;
            s_claim = c.claimed;
            s_step = 0;
            if (!saveFileContents(dir / "first.png", "first").empty())
                std::_Exit(2);
            std::thread saver([&] {
                systemcalls::runBeforeRename(
                    1,
                    [](void*) {
                        if (s_claim) {
                            ::kill(::getpid(), SIGTERM);
                            waitUntilTaken(SIGTERM);
                        }
                        s_step = 1;
                        while (s_step != 2)
                            ::sched_yield();
                    },
                    nullptr);
                const FileContents set[] = {{dir / "a.png", "new a"}, {dir / "b.png", "new b"}};
                saveFileSetContents(set);
            });
            while (s_step != 1)
                ::sched_yield();
            const pid_t child = ::fork();
            if (child == 0) {
                childOfThisTest();
                if (!saveFileContents(dir / "child" / "out.png", "child").empty())
                    std::_Exit(2);
                std::raise(SIGUSR1);
                std::_Exit(3);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            std::string names;
            for (const std::string& name : folderNames(dir / "child"))
                names += " " + name;
            std::fprintf(stderr, "child: %s; holds%s\n",
                         WIFSIGNALED(status)
                             ? strsignal(WTERMSIG(status))
                             : ("exit " + std::to_string(WEXITSTATUS(status))).c_str(),
                         names.c_str());
            s_step = 2;
            saver.join();
            std::_Exit(0);
        };
        EXPECT_EXIT(
            forkWhileAnotherThreadPlaces(),
            [&](int status) {
                return c.claimed ? testing::KilledBySignal(SIGTERM)(status)
                                 : testing::ExitedWithCode(0)(status);
            },
            "^child: User defined signal 1; holds out.png\n$");
        EXPECT_EQ(readFile(dir / "a.png"), "new a");
        EXPECT_EQ(readFile(dir / "b.png"), "new b");
        EXPECT_EQ(folderNames(dir.path()),
                  (std::vector<std::string>{"a.png", "b.png", "child", "first.png"}));
    }
}

namespace {

/// Waits at most `seconds` for `child` to end; false, with the child killed and reaped, where
/// it did not, so that a child that hangs fails its test at once rather than the suite's run.
bool waitBounded(pid_t child, int seconds, int& status) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    pollfd ended{fd, POLLIN, 0};
    const bool done = fd >= 0 && ::poll(&ended, 1, seconds * 1000) == 1;
    if (fd >= 0)
        ::close(fd);
    if (!done)
        ::kill(child, SIGKILL);
    return ::waitpid(child, &status, 0) == child && done;
}

/// A stress child that neither saves nor ends within this is taken to hang.
constexpr int kStressBoundSeconds = 60;

/// Programs that keep saving singles and sets get an ending signal at a random moment, hundreds
/// of times: each ends by that signal, with no hidden file left and no set part of one round
/// and part of another (or part missing), whichever thread takes the signal and whatever the
/// others are doing. `savers` threads save, each its own files, the main thread among them
/// where `mainSaves`, else it only waits, as a window program's does.
void endSavingProgramsBySignals(int savers, bool mainSaves) {
    constexpr int kTrials = 300;
    std::mt19937 random(49);
    std::vector<std::string> wrongEnds, leftovers, mixed;
    TempDir base;
    for (int trial = 0; trial < kTrials; ++trial) {
        const auto signals = platform::endingSignals();
        const int sig = signals[static_cast<std::size_t>(trial) % signals.size()];
        const fs::path dir = base / std::to_string(trial);
        fs::create_directory(dir);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            childOfThisTest();
            std::vector<std::thread> threads;
            const int others = mainSaves ? savers - 1 : savers;
            for (int saver = 1; saver <= others; ++saver)
                threads.emplace_back(saveForEver, dir, saver, saver == 1 ? ready[1] : -1);
            if (mainSaves)
                saveForEver(dir, savers, others == 0 ? ready[1] : -1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        pollfd first{ready[0], POLLIN, 0};
        const bool saving = ::poll(&first, 1, kStressBoundSeconds * 1000) == 1 &&
                            ::read(ready[0], &answer, 1) == 1 && answer == '+';
        ::close(ready[0]);
        if (saving)
            ::usleep(random() % 30000);
        ::kill(child, sig);
        int status = 0;
        const std::string trace = "trial " + std::to_string(trial) + ", " + strsignal(sig) + ": ";
        ASSERT_TRUE(waitBounded(child, kStressBoundSeconds, status))
            << trace << "the program did not end within " << kStressBoundSeconds << " s";
        ASSERT_TRUE(saving) << trace << "the first round of saves failed";
        if (!WIFSIGNALED(status) || WTERMSIG(status) != sig)
            wrongEnds.push_back(trace + (WIFSIGNALED(status)
                                             ? strsignal(WTERMSIG(status))
                                             : "exit " + std::to_string(WEXITSTATUS(status))));
        for (const std::string& name : hiddenNames(dir))
            leftovers.push_back(trace + name);
        for (const std::string& set : mixedSets(dir, savers))
            mixed.push_back(trace + set);
        fs::remove_all(dir);
    }
    const auto list = [](const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines)
            text += "\n  " + line;
        return text;
    };
    EXPECT_EQ(wrongEnds.size(), 0u) << "ended otherwise than by their signal:" << list(wrongEnds);
    EXPECT_EQ(leftovers.size(), 0u) << "hidden files left:" << list(leftovers);
    EXPECT_EQ(mixed.size(), 0u) << "mixed sets:" << list(mixed);
}

} // namespace

TEST(SafeSaveSignalStress, ThreeSavingThreads) {
    endSavingProgramsBySignals(3, true);
}

TEST(SafeSaveSignalStress, OneSavingThreadBesideAnIdleMainThread) {
    endSavingProgramsBySignals(1, false);
}

namespace {

/// A way of placing as a commit meets it: the first way a set tries, whether the targets hold
/// old files, how many are saved together, and whether one rename fails so that the set is
/// taken back.
struct Way {
    const char* name;
    Placement first;
    int files;     // 1: a single file, through SafeSaveFile; else a set
    bool existing; // the targets hold old files, else they are new
    // The rename of the commit that fails with EIO (0: none): the set is taken back.
    int failingRename;
    // The calls that change or sync names, data syncs aside, in order: L a link, R a rename
    // (or a swap of names), F a folder sync, U an unlink. It shows that the way named is taken.
    const char* calls;
};

// A single file is renamed over its old one where names can be neither swapped nor linked, and
// so is every new target; a set then renames its old files aside.
const Way kWays[] = {
    {"a single file, names swapped", Placement::Exchange, 1, true, 0, "RFU"},
    {"a single file, old file linked aside", Placement::LinkAside, 1, true, 0, "LRFU"},
    {"a single file renamed over the old one", Placement::RenameAside, 1, true, 0, "RF"},
    {"a single new file renamed into place", Placement::Exchange, 1, false, 0, "RF"},
    {"a set, names swapped", Placement::Exchange, 2, true, 0, "RRFUU"},
    {"a set, old files linked aside", Placement::LinkAside, 2, true, 0, "LRLRFUU"},
    {"a set, old files renamed aside", Placement::RenameAside, 2, true, 0, "RRRRFUU"},
    {"a set of new files renamed into place", Placement::Exchange, 2, false, 0, "RRF"},
    {"a set, names swapped, taken back", Placement::Exchange, 2, true, 2, "RRRFUU"},
    {"a set, old files linked aside, taken back", Placement::LinkAside, 2, true, 2, "LRLRURFUU"},
    {"a set, old files renamed aside, taken back", Placement::RenameAside, 2, true, 4, "RRRRRRFUU"},
    {"a set of new files, taken back", Placement::Exchange, 2, false, 2, "RRUFUU"},
};

std::string targetName(int file) {
    return std::string(1, static_cast<char>('a' + file)) + ".png";
}

/// Puts the old file of each target of `way` in `dir`, where it has one.
void writeOldTargets(const fs::path& dir, const Way& way) {
    for (int file = 0; file < way.files && way.existing; ++file)
        writeFile(dir / targetName(file), "old " + targetName(file));
}

/// Writes "new NAME" beside each target of `way` in `dir`, calls `armed` and commits, making
/// the rename that `way` names fail; true when the commit succeeded.
bool placeNewTargets(const fs::path& dir, const Way& way, const std::function<void()>& armed) {
    SafeSaveFile single;
    SafeSaveSet set;
    for (int file = 0; file < way.files; ++file) {
        const std::string bytes = "new " + targetName(file);
        std::FILE* out = nullptr;
        if (way.files == 1)
            out = single.open(dir / targetName(file), nullptr) ? single.file() : nullptr;
        else
            out = set.add(dir / targetName(file), nullptr);
        if (!out || std::fputs(bytes.c_str(), out) < 0 ||
            (way.files > 1 && !set.closeLast(nullptr)))
            return false;
    }
    if (way.failingRename > 0)
        systemcalls::failRename(way.failingRename, EIO);
    armed();
    return way.files == 1 ? single.commit(nullptr) : set.commit(nullptr);
}

/// The calls of `calls` that change or sync names, as Way::calls spells them.
std::string namingCalls(const std::vector<systemcalls::Record>& calls) {
    std::string letters;
    for (const systemcalls::Record& call : calls) {
        switch (call.call) {
        case systemcalls::Call::Link:
            letters += 'L';
            break;
        case systemcalls::Call::Rename:
            letters += 'R';
            break;
        case systemcalls::Call::FolderSync:
            letters += 'F';
            break;
        case systemcalls::Call::Unlink:
            letters += 'U';
            break;
        default:
            break;
        }
    }
    return letters;
}

/// A call as a trace shows it: its kind and name, a hidden name's random letters left out.
std::string describe(const systemcalls::Record& call) {
    static const char* const kKinds[] = {"data sync",  "folder sync", "file system sync",
                                         "write-back", "rename to",   "link to",
                                         "unlink"};
    std::string name = call.name;
    if (name.starts_with(".") && name.size() > 6)
        name.replace(name.size() - 6, 6, "XXXXXX");
    return std::string(kKinds[static_cast<int>(call.call)]) + (name.empty() ? "" : " " + name);
}

/// What is wrong with `dir` once a save of `way` ended: a hidden file, a target that is neither
/// old nor new, a set part old and part new; empty when nothing is.
std::string wrongState(const fs::path& dir, const Way& way) {
    std::string wrong;
    for (const std::string& name : hiddenNames(dir))
        wrong += " hidden file " + name + ";";
    std::set<std::string> states;
    for (int file = 0; file < way.files; ++file) {
        const fs::path target = dir / targetName(file);
        const bool exists = fs::exists(target);
        const std::string bytes = exists ? readFile(target) : "";
        if (bytes == "new " + targetName(file))
            states.insert("new");
        else if (way.existing ? bytes == "old " + targetName(file) : !exists)
            states.insert("old");
        else
            wrong.append(" ")
                .append(targetName(file))
                .append(" holds [")
                .append(exists ? bytes : "nothing")
                .append("];");
    }
    if (states.size() > 1)
        wrong += " part of the set old, part new;";
    return wrong;
}

/// An ending signal and the way it comes: sent to the saving thread alone, or to the process
/// (as `kill` sends it) while another thread waits and takes it whenever the saving one blocks it.
struct Delivery {
    int sig;
    bool toProcess;
};

const Delivery kDeliveries[] = {{SIGTERM, false}, {SIGTERM, true}, {SIGINT, false}, {SIGINT, true}};

/// In a child: saves the new files of `way` in `dir` as `delivery` sends its signal on `side` of
/// the `call`th call of the commit, and waits for the end that signal brings. Exits 1 where the
/// program outlived the signal or never sent it.
[[noreturn]] void placeWithASignal(const fs::path& dir, const Way& way, int call, Side side,
                                   Delivery delivery) {
    childOfThisTest();
    static int s_signal;
    static std::atomic<bool> s_sent;
    s_signal = delivery.sig;
    s_sent = false;
    if (delivery.toProcess) {
        std::thread([] {
            for (;;)
                ::pause();
        }).detach();
    }
    void (*const toThread)(void*) = [](void*) {
        s_sent = true;
        ::tgkill(::getpid(), ::gettid(), s_signal);
    };
    void (*const toWholeProcess)(void*) = [](void*) {
        s_sent = true;
        ::kill(::getpid(), s_signal);
        waitUntilTaken(s_signal);
    };
    placeNewTargets(dir, way, [&] {
        systemcalls::runAtCall(call, side, delivery.toProcess ? toWholeProcess : toThread, nullptr);
    });
    // Taken by the other thread, the signal ends the program from there, perhaps a moment
    // after the save returned.
    if (delivery.toProcess && s_sent) {
        for (;;)
            ::pause();
    }
    std::_Exit(1);
}

} // namespace

// A program that is saving, in a single file or in a set, by any way of placing (names swapped,
// old files linked aside, renamed aside, or the new file simply renamed over), and taking a set
// back after a failure, gets an ending signal before or after any call of its commit: the data
// syncs, each rename, link and unlink, the folder sync. The signal goes to the saving thread, or
// to the process while another thread waits, as `kill` sends it. Whichever point and route, the
// program ends by that signal, no hidden file stays, and every target is old or new: a set all
// old or all new.
TEST(SafeSaveSignals, ASignalAtAnyPointOfEveryWayOfPlacingLeavesEachTargetOldOrNew) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        FirstPlacement first(way.first);
        // The commit's calls, from a save that no signal meets.
        std::vector<systemcalls::Record> calls;
        {
            TempDir dry;
            writeOldTargets(dry.path(), way);
            const bool saved =
                placeNewTargets(dry.path(), way, [] { systemcalls::startRecording(); });
            calls = systemcalls::stopRecording();
            ASSERT_EQ(saved, way.failingRename == 0);
            ASSERT_EQ(namingCalls(calls), way.calls) << "another way of placing was taken";
        }
        std::string faults;
        for (std::size_t call = 0; call < calls.size(); ++call) {
            for (const Side side : {Side::Before, Side::After}) {
                for (const Delivery& delivery : kDeliveries) {
                    const std::string trace =
                        std::string(strsignal(delivery.sig)) +
                        (delivery.toProcess ? " to the process" : " to the saving thread") +
                        (side == Side::Before ? " before " : " after ") + describe(calls[call]) +
                        ":";
                    TempDir dir;
                    writeOldTargets(dir.path(), way);
                    const pid_t child = ::fork();
                    ASSERT_GE(child, 0);
                    if (child == 0)
                        placeWithASignal(dir.path(), way, static_cast<int>(call) + 1, side,
                                         delivery);
                    int status = 0;
                    ASSERT_TRUE(waitBounded(child, kStressBoundSeconds, status))
                        << trace << " the program did not end within " << kStressBoundSeconds
                        << " s";
                    std::string fault = wrongState(dir.path(), way);
                    if (!WIFSIGNALED(status))
                        fault += " exit " + std::to_string(WEXITSTATUS(status)) + ";";
                    else if (WTERMSIG(status) != delivery.sig)
                        fault += std::string(" ended by ") + strsignal(WTERMSIG(status)) + ";";
                    if (!fault.empty())
                        faults += "\n  " + trace + fault;
                }
            }
        }
        EXPECT_TRUE(faults.empty()) << faults;
    }
}
