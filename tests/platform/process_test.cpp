// Child processes: argument lists, program search, closing only our own children, and every
// child reaped when it ends.
#include "platform/Platform.h"
#include "platform/process/EndingSignals.h"
#include "platform/process/CommandLine.h"
#include "platform/process/Process.h"
#include "tests/common/test_support.h"
#include "tests/platform/process_calls.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace platform;

TEST(Process, SplitCommandLineTakesQuotesAsBoundaries) {
    const struct {
        const char* line;
        std::vector<std::string> want;
    } cases[] = {
        {"pixvat -output \"C:\\my temp\\a.png\" -png \"x y.bmp\"",
         {"pixvat", "-output", "C:\\my temp\\a.png", "-png", "x y.bmp"}},
        {"  spaced   out ", {"spaced", "out"}},
        {"\"\"", {""}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(splitCommandLine(c.line), c.want);
    }
}

TEST(Process, StartsWaitsAndReportsMissingPrograms) {
    EXPECT_FALSE(spawnProcess("no-such-program-here", {}));
    EXPECT_FALSE(spawnProcess("/no/such/program", {}));
    const auto id = spawnProcess("true", {});
    ASSERT_TRUE(id);
    for (int i = 0; i < 200 && childRunning(*id); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(childRunning(*id));
}

TEST(Process, AStartThatFailsNamesTheSystemsReason) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "not-executable", "#!/bin/sh\n");
    // A program in the current folder is never found by its bare name, neither on its own nor
    // through PATH's empty and relative entries, which stand for the current folder.
    testsupport::writeFile(dir / "only-here", "#!/bin/sh\n");
    std::filesystem::permissions(dir / "only-here", std::filesystem::perms::owner_all);
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (path + "::.").c_str(), 1);
    const struct {
        const char* name;
        std::filesystem::path program;
        std::filesystem::path folder;
        const char* reason;
    } starts[] = {
        {"no such program", "no-such-program-here", {}, "No such file or directory"},
        {"a file that may not be run", dir / "not-executable", {}, "Permission denied"},
        {"a folder that is not there", "true", dir / "missing folder", "No such file or directory"},
        {"a program in the current folder only", "only-here", {}, "No such file or directory"},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.name);
        EXPECT_FALSE(spawnProcess(s.program, {}, s.folder, ChildStreams::Discarded));
        EXPECT_EQ(lastStartError(), s.reason);
    }
    ::setenv("PATH", path.c_str(), 1);
    std::filesystem::current_path(before);
    // A start that succeeds leaves no reason behind.
    EXPECT_TRUE(spawnProcess("true", {}, {}, ChildStreams::Discarded));
    EXPECT_EQ(lastStartError(), "");
}

TEST(Process, TerminateEndsARunningChild) {
    const auto id = spawnProcess("sleep", {"30"});
    ASSERT_TRUE(id);
    EXPECT_TRUE(childRunning(*id));
    const auto start = std::chrono::steady_clock::now();
    terminateChild(*id);
    EXPECT_FALSE(childRunning(*id));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Not our child: nothing happens.
    terminateChild(1);
}

TEST(Process, StartsInTheGivenFolderWithoutChangingOurs) {
    testsupport::TempDir dir;
    const auto before = std::filesystem::current_path();
    const auto id = spawnProcess("sh", {"-c", "pwd > here.txt"}, dir.path());
    ASSERT_TRUE(id);
    for (int i = 0; i < 500 && childRunning(*id); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(testsupport::readFile(dir / "here.txt"),
              std::filesystem::canonical(dir.path()).string() + "\n");
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_FALSE(spawnProcess("sh", {"-c", "true"}, dir / "missing folder"));
}

namespace {

// For its lifetime, our standard output and error lead into a file and our standard input
// reads the given text, as a terminal would hand them to every child that inherits them.
class RedirectedStreams {
public:
    RedirectedStreams(const std::filesystem::path& printed, const std::string& typed) {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int fd = 0; fd < 3; ++fd)
            m_saved[fd] = ::dup(fd);
        const int out = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::close(out);
        int input[2];
        if (::pipe(input) == 0) {
            EXPECT_EQ(::write(input[1], typed.data(), typed.size()), ssize_t(typed.size()));
            ::close(input[1]);
            ::dup2(input[0], STDIN_FILENO);
            ::close(input[0]);
        }
    }
    ~RedirectedStreams() {
        for (int fd = 0; fd < 3; ++fd) {
            ::dup2(m_saved[fd], fd);
            ::close(m_saved[fd]);
        }
    }
    RedirectedStreams(const RedirectedStreams&) = delete;
    RedirectedStreams& operator=(const RedirectedStreams&) = delete;

private:
    int m_saved[3] = {-1, -1, -1};
};

} // namespace

TEST(Process, AHiddenProgramPrintsNowhereAndReadsNothing) {
    const struct {
        const char* name;
        int style;
        const char* printed;
        const char* read;
    } cases[] = {{"hidden", platform::kHidden, "", ""},
                 {"shown", platform::kNormalFocus, "out\nerr\n", "typed\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        platform::SilentPlatform ui;
        {
            RedirectedStreams streams(dir / "printed.txt", "typed\n");
            const auto id =
                ui.startProcess("sh", {"-c", "echo out; echo err >&2; cat > read.txt; touch ran"},
                                c.style, dir.path());
            ASSERT_TRUE(id);
            for (int i = 0; i < 500 && ui.processRunning(*id); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_FALSE(ui.processRunning(*id));
        }
        EXPECT_TRUE(std::filesystem::exists(dir / "ran"));
        EXPECT_EQ(testsupport::readFile(dir / "printed.txt"), c.printed);
        EXPECT_EQ(testsupport::readFile(dir / "read.txt"), c.read);
        // A program that cannot be started is reported whichever way it would have run.
        EXPECT_FALSE(ui.startProcess("/no/such/program", {}, c.style));
    }
}

// Whoever waits for a hidden program is told once how it ended and the end of its error stream;
// a child that prints more than is kept never blocks on it.
TEST(Process, AHiddenProgramsEndIsToldOnce) {
    const std::string lots(70000, 'x');
    const struct {
        const char* name;
        std::string script;
        ChildEnd want;
    } cases[] = {
        {"exit status",
         "echo first >&2; echo 'last words' >&2; exit 3",
         {3, 0, "first\nlast words\n"}},
        {"signal", "echo going >&2; kill -9 $$", {-1, 9, "going\n"}},
        {"more than is kept",
         "head -c 1000000 /dev/zero >&2; printf '" + lots + "' >&2; exit 0",
         {0, 0, lots.substr(lots.size() - 65536)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SilentPlatform ui;
        const auto id = ui.startHiddenProcess("sh", {"-c", c.script});
        ASSERT_TRUE(id);
        for (int i = 0; i < 1000 && ui.processRunning(*id); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(ui.processRunning(*id));
        EXPECT_EQ(ui.processEnd(*id), c.want);
        EXPECT_EQ(ui.processEnd(*id), std::nullopt);
    }
}

// A watched program prints where we do, and its end is told once without error text; the end of
// one started the plain way is not kept at all, so nothing piles up for programs nobody watches.
TEST(Process, AWatchedProgramsEndIsToldOnce) {
    const struct {
        const char* name;
        const char* script;
        ChildEnd want;
    } cases[] = {{"succeeds", "echo shown >&2; exit 0", {0, 0, ""}},
                 {"fails", "echo shown >&2; exit 4", {4, 0, ""}},
                 {"killed", "echo shown >&2; kill -9 $$", {-1, 9, ""}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        SilentPlatform ui;
        std::optional<platform::ProcessId> watched, plain;
        {
            RedirectedStreams streams(dir / "printed.txt", "");
            watched = ui.startWatchedProcess("sh", {"-c", c.script}, platform::kNormalFocus);
            plain = ui.startProcess("sh", {"-c", c.script}, platform::kNormalFocus);
            ASSERT_TRUE(watched && plain);
            for (int i = 0; i < 500 && (ui.processRunning(*watched) || ui.processRunning(*plain));
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(ui.processRunning(*watched));
        EXPECT_EQ(ui.processEnd(*watched), c.want);
        EXPECT_EQ(ui.processEnd(*watched), std::nullopt);
        EXPECT_EQ(ui.processEnd(*plain), std::nullopt);
        EXPECT_EQ(testsupport::readFile(dir / "printed.txt"), "shown\nshown\n");
    }
    EXPECT_FALSE(
        SilentPlatform().startWatchedProcess("/no/such/program", {}, platform::kNormalFocus));
}

// Reads one line from the child, waiting up to two seconds.
std::optional<std::string> lineFrom(LineChild& child) {
    for (int i = 0; i < 200; ++i) {
        if (auto line = child.readLine(10))
            return line;
        if (child.ended())
            break;
    }
    return std::nullopt;
}

TEST(Process, LineChildTalksAndEndsWhenItsInputCloses) {
    testsupport::TempDir dir;
    std::optional<LineChild> child;
    {
        // What the hidden child prints to its error stream reaches none of ours.
        RedirectedStreams streams(dir / "printed.txt", "");
        child = LineChild::start("sh", {"-c", "echo err >&2; while read -r l; do echo \"got $l\"; "
                                              "done; printf 'last\\r\\nno line end'"});
    }
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->writeLine("one two"));
    EXPECT_EQ(lineFrom(*child), "got one two");
    child->closeInput();
    EXPECT_EQ(lineFrom(*child), "last");
    EXPECT_EQ(lineFrom(*child), std::nullopt);
    EXPECT_TRUE(child->ended());
    for (int i = 0; i < 200 && childRunning(child->id()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(childRunning(child->id()));
    EXPECT_EQ(testsupport::readFile(dir / "printed.txt"), "");
}

TEST(Process, WritingToAChildThatHasGoneFailsQuietly) {
    auto child = LineChild::start("sh", {"-c", "exit 0"});
    ASSERT_TRUE(child);
    for (int i = 0; i < 200 && childRunning(child->id()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Without MSG_NOSIGNAL this would end the test program with SIGPIPE.
    bool wrote = true;
    for (int i = 0; i < 100 && wrote; ++i)
        wrote = child->writeLine(std::string(4096, 'x'));
    EXPECT_FALSE(wrote);
    EXPECT_EQ(lineFrom(*child), std::nullopt);
    EXPECT_TRUE(child->ended());
    EXPECT_FALSE(LineChild::start("/no/such/program", {}));
}

// True while `pid` is a child of ours that has ended and not been reaped: a defunct process.
// The look (WNOWAIT) reaps nothing itself.
bool defunct(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// A program started and never looked at again (a browser, a tool from a menu, a helper whose
// connection is dropped) is reaped when it ends, not left defunct until we end.
TEST(Process, AProgramNobodyWaitsForIsReapedWhenItEnds) {
    const struct {
        const char* name;
        std::function<std::optional<std::int64_t>()> start;
    } cases[] = {
        {"shown", [] { return SilentPlatform().startProcess("true", {}, kNormalFocus); }},
        {"hidden", [] { return SilentPlatform().startProcess("true", {}, kHidden); }},
        {"hidden, error kept", [] { return SilentPlatform().startHiddenProcess("true", {}); }},
        {"line child dropped",
         []() -> std::optional<std::int64_t> {
             auto child = LineChild::start("cat", {});
             return child ? std::optional(child->id()) : std::nullopt;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = c.start();
        ASSERT_TRUE(id);
        const pid_t pid = static_cast<pid_t>(*id);
        siginfo_t info{};
        // Ended: either still waiting to be reaped or reaped already.
        for (int i = 0; i < 500; ++i) {
            info = {};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                info.si_pid == pid)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int i = 0; i < 500 && defunct(pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(defunct(pid));
    }
}

namespace {

/// The number of threads of this process.
int threadCount() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

} // namespace

// One thread watches every started program, however many run: 200 children running add at
// most that one thread, and each is reaped and told as ended with its exit status and error
// text once it ends.
TEST(Process, OneThreadWatchesEveryChild) {
    constexpr int kChildren = 200;
    // The watcher is there already once one child was started.
    ASSERT_TRUE(spawnProcess("true", {}));
    const int before = threadCount();
    std::vector<std::int64_t> ids;
    for (int i = 0; i < kChildren; ++i) {
        const auto id = spawnProcess(
            "sh", {"-c", "sleep 2; echo \"child " + std::to_string(i) + "\" >&2; exit 7"}, {},
            ChildStreams::ErrorKept);
        ASSERT_TRUE(id) << i;
        ids.push_back(*id);
    }
    EXPECT_LE(threadCount(), before) << "threads with " << kChildren << " children running";
    for (int i = 0; i < kChildren; ++i) {
        SCOPED_TRACE(i);
        const pid_t pid = static_cast<pid_t>(ids[static_cast<std::size_t>(i)]);
        for (int tries = 0; tries < 2000 && std::filesystem::exists("/proc/" + std::to_string(pid));
             ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(defunct(pid));
        EXPECT_FALSE(childRunning(ids[static_cast<std::size_t>(i)]));
        EXPECT_EQ(takeChildEnd(ids[static_cast<std::size_t>(i)]),
                  (ChildEnd{7, 0, "child " + std::to_string(i) + "\n"}));
    }
}

// Once a child has ended, the system may hand its process id to a new process, even to our next
// child. The ended child's id still answers for it alone: it is told as ended, with its exit
// status and error text, and closing it touches nothing else. Making the system hand out the id
// again takes root.
TEST(Process, AnEndedChildsIdNeverNamesTheProcessThatGotItsPidNext) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "choosing the next process id takes root";
    const auto first =
        spawnProcess("sh", {"-c", "echo boom >&2; exit 3"}, {}, ChildStreams::ErrorKept);
    ASSERT_TRUE(first);
    const pid_t pid = static_cast<pid_t>(*first);
    // Reaped by the watcher, not by a look of ours.
    for (int tries = 0; tries < 1000 && std::filesystem::exists("/proc/" + std::to_string(pid));
         ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
    std::optional<std::int64_t> second;
    for (int tries = 0; tries < 200 && !second; ++tries) {
        std::ofstream("/proc/sys/kernel/ns_last_pid") << pid - 1;
        const auto made = spawnProcess("sleep", {"30"});
        ASSERT_TRUE(made);
        if (static_cast<pid_t>(*made) == pid)
            second = made;
        else
            terminateChild(*made);
    }
    if (!second)
        GTEST_SKIP() << "the system did not hand out " << pid << " again";
    EXPECT_NE(*second, *first);
    EXPECT_FALSE(childRunning(*first));
    EXPECT_EQ(takeChildEnd(*first), (ChildEnd{3, 0, "boom\n"}));
    terminateChild(*first);
    EXPECT_TRUE(childRunning(*second));
    EXPECT_EQ(::kill(pid, 0), 0) << "the process that got the id next was ended";
    terminateChild(*second);
    EXPECT_FALSE(childRunning(*second));
}

namespace {

/// Waits up to ten seconds for the child with this id to be told as ended.
void waitForTheEnd(std::int64_t id) {
    for (int i = 0; i < 1000 && childRunning(id); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

/// For its lifetime, waits through process descriptors are refused as on an older system.
class OlderSystem {
public:
    OlderSystem() { processcalls::refuseWaitsThroughDescriptors(true); }
    ~OlderSystem() { processcalls::refuseWaitsThroughDescriptors(false); }
    OlderSystem(const OlderSystem&) = delete;
    OlderSystem& operator=(const OlderSystem&) = delete;
};

} // namespace

// Where the system gives process descriptors but cannot wait through them, each child is waited
// for by its pid instead: one that runs is told as running, and each end as it was.
TEST(Process, WhereWaitsThroughADescriptorAreRefusedEachEndIsStillKnown) {
    const OlderSystem older;
    const struct {
        const char* name;
        const char* script;
        ChildEnd want;
    } cases[] = {
        {"exit status", "echo 'last words' >&2; exit 3", {3, 0, "last words\n"}},
        {"success", "exit 0", {0, 0, ""}},
        {"signal", "kill -9 $$", {-1, 9, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        // It runs until the test lets it go on.
        const auto id = spawnProcess(
            "sh", {"-c", std::string("while [ ! -e go ]; do sleep 0.01; done; ") + c.script},
            dir.path(), ChildStreams::ErrorKept);
        ASSERT_TRUE(id);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(childRunning(*id));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(takeChildEnd(*id), std::nullopt);
        testsupport::writeFile(dir / "go", "");
        waitForTheEnd(*id);
        EXPECT_FALSE(childRunning(*id));
        EXPECT_EQ(takeChildEnd(*id), c.want);
    }
}

namespace {

/// The processor time this process has used so far, in seconds.
double processorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

// A program whose descriptor limit drops below the number of descriptors its watcher waits on
// cannot poll them any more: the watcher then looks at its children once a tick, and uses next
// to no processor time while it waits; its children's ends are known all the same.
TEST(Process, AWatcherThatCannotPollUsesNoProcessorWhileItWaits) {
    const auto lowLimitWhileChildrenRun = [] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::vector<std::int64_t> running;
        for (int i = 0; i < 3; ++i) {
            const auto id = spawnProcess("sleep", {"30"}, {}, ChildStreams::ErrorKept);
            if (!id)
                std::_Exit(2);
            running.push_back(*id);
        }
        // It ends once the limit is low, so the watcher wakes and polls again.
        const auto ending = spawnProcess("sh", {"-c", "sleep 0.2; echo done >&2; exit 4"}, {},
                                         ChildStreams::ErrorKept);
        if (!ending)
            std::_Exit(2);
        // Seven descriptors are watched: the wake-up, and a process descriptor and an error
        // stream for each child.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 4;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        const double before = processorSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double used = processorSeconds() - before;
        std::fprintf(stderr, "processor seconds used over two seconds: %.3f\n", used);
        // Known once looked at on a tick, whether or not this look comes first.
        waitForTheEnd(*ending);
        const bool known = takeChildEnd(*ending) == ChildEnd{4, 0, "done\n"};
        for (const auto id : running)
            terminateChild(id);
        std::_Exit(used < 0.5 && known ? 0 : 1);
    };
    EXPECT_EXIT(lowLimitWhileChildrenRun(), testing::ExitedWithCode(0), "");
}

namespace {

struct BehindTheBack {
    pid_t child = 0; // the child that is reaped behind terminateChild's back
    pid_t other = 0; // the process that got its pid next, or 0
    bool reaped = false;
};

/// Reaps the child behind the platform's back and starts a process that takes its pid.
void reapAndReuseThePid(void* context) {
    auto& behind = *static_cast<BehindTheBack*>(context);
    ::kill(behind.child, SIGKILL);
    siginfo_t info{};
    behind.reaped = ::waitid(P_PID, static_cast<id_t>(behind.child), &info, WEXITED) == 0;
    for (int tries = 0; tries < 200 && behind.reaped && behind.other == 0; ++tries) {
        std::ofstream("/proc/sys/kernel/ns_last_pid") << behind.child - 1;
        char sleepName[] = "sleep";
        char seconds[] = "30";
        char* argv[] = {sleepName, seconds, nullptr};
        pid_t pid = 0;
        // posix_spawn runs no fork handlers: the platform's lock is held here.
        if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0)
            return;
        if (pid == behind.child) {
            behind.other = pid;
        } else {
            ::kill(pid, SIGKILL);
            ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED);
        }
    }
}

} // namespace

// A child reaped behind the platform's back, whose pid went to another process at once: asking
// the child to end reaches only the child (through its process descriptor), never the process
// that has its pid now. Making the system hand out the pid again takes root.
TEST(Process, TerminateNeverReachesTheProcessThatGotAReapedChildsPid) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "choosing the next process id takes root";
    const auto id = spawnProcess("sleep", {"30"});
    ASSERT_TRUE(id);
    BehindTheBack behind;
    behind.child = static_cast<pid_t>(*id);
    processcalls::runAfterWaitFindsRunning(reapAndReuseThePid, &behind);
    terminateChild(*id);
    processcalls::runAfterWaitFindsRunning(nullptr, nullptr);
    ASSERT_TRUE(behind.reaped);
    if (behind.other == 0)
        GTEST_SKIP() << "the system did not hand out " << behind.child << " again";
    EXPECT_FALSE(childRunning(*id));
    // A signal that ends a process takes it at once, though it may not have run since: the one
    // sent now is what ends it only when no other was sent before.
    ::kill(behind.other, SIGKILL);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(behind.other), &info, WEXITED), 0);
    EXPECT_EQ(info.si_code, CLD_KILLED);
    EXPECT_EQ(info.si_status, SIGKILL)
        << "the process that got the pid was sent " << strsignal(info.si_status);
}

namespace {

/// The signal mask as /proc shows it (SigBlk): 16 hex digits, signal n at bit n - 1.
std::string maskText(const sigset_t& mask) {
    unsigned long long bits = 0;
    for (int sig = 1; sig <= 64; ++sig)
        if (sigismember(&mask, sig) == 1)
            bits |= 1ull << (sig - 1);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", bits);
    return text;
}

/// The mask a program started now shows, as its own /proc status line says.
std::string startedProgramsMask() {
    auto child = LineChild::start("grep", {"^SigBlk:", "/proc/self/status"});
    if (!child)
        return "not started";
    const auto line = lineFrom(*child);
    return line ? line->substr(line->find_first_not_of(" \t", 7)) : "nothing read";
}

} // namespace

// A started program gets the signal mask this program was started with, whatever the starting
// thread blocks at the moment: a hold, or a thread that leaves every signal to another one.
TEST(Process, AStartedProgramGetsTheMaskWeWereStartedWith) {
    const std::string want = maskText(startSignalMask());
    const struct {
        const char* name;
        std::function<std::string()> start;
    } cases[] = {
        {"as it is", startedProgramsMask},
        {"inside a hold",
         [] {
             const EndingSignalHold hold;
             return startedProgramsMask();
         }},
        {"every signal blocked",
         [] {
             sigset_t all, before;
             sigfillset(&all);
             ::pthread_sigmask(SIG_SETMASK, &all, &before);
             auto mask = startedProgramsMask();
             ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
             return mask;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.start(), want);
    }
}

// Whatever a parent passed on that would hurt a program of ours that starts others is set right
// as it starts, and what it starts inherits that: SIGCHLD ignored would have the system reap
// every child before its end could be read; a soft descriptor limit below the hard one would
// let only some hundreds of children run.
TEST(Process, AProgramThatStartsOthersSetsRightWhatItWasStartedWith) {
    const struct {
        const char* name;
        const char* startState;           // bash line run before coretool starts in its place (dash
                                          // would not ignore SIGCHLD)
        std::vector<std::string> started; // what coretool starts: it prints what it inherited
        const char* want;
    } cases[] = {
        // Read by the started program itself: a shell between would set SIGCHLD its own way.
        // SIGCHLD (17) is the lowest bit of the fifth hex digit from the right.
        {"SIGCHLD ignored",
         "trap '' CHLD",
         {"sed", "-n",
          "s/^SigIgn:[[:space:]]*[0-9a-f]*[13579bdf][0-9a-f]\\{4\\}$/ignored/p; "
          "s/^SigIgn:.*/default/p",
          "/proc/self/status"},
         "default\n"},
        {"descriptor limit lowered",
         "ulimit -Sn 64",
         {"sh", "-c", "[ \"$(ulimit -Sn)\" = \"$(ulimit -Hn)\" ] && echo raised || ulimit -Sn"},
         "raised\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{
            "-c", std::string(c.startState) + "; exec \"$0\" shell-wait 1 \"$@\"",
            (testsupport::binDir() / "coretool").string()};
        arguments.insert(arguments.end(), c.started.begin(), c.started.end());
        const auto r = testsupport::runProgram("/bin/bash", arguments);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find("ticks")), c.want);
    }
}
