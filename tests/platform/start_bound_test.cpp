// The bound on a window program's start: a step that outlasts it is told in its one line and
// ends the program with status 1, whatever the signal mask the program was started with; a step
// that ends in time, or a start that is over, is not. A step bounded by its silence ends the
// program only once it has waited its bound without an answer.
#include "platform/start/DisplayCheck.h"
#include "platform/start/StartBound.h"
#include "platform/start/ThreadWait.h"
#include "tests/common/test_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

char g_name[] = "program";
char* g_argv[] = {g_name, nullptr};

/// Arms the bound as a program's start does, with SIGALRM blocked first when `blocked`, and
/// a start held on a file told as "program: the file FILE does not answer" when `namesFiles`.
void arm(bool blocked, bool namesFiles = false) {
    if (blocked) {
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    }
    platform::FileLine line;
    if (namesFiles)
        line = [](const std::string& file) {
            return "program: the file " + file + " does not answer";
        };
    platform::armStartBound(1, g_argv, line);
}

TEST(StartBound, AStepThatOutlastsItsBoundIsToldAndEndsTheProgram) {
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "the signal blocked at start" : "as usual");
        EXPECT_EXIT(
            {
                arm(blocked);
                platform::enterStartStep("program: the display :9 does not answer", 20ms);
                // A step that ends in time gives way to the next, whose line is the one told.
                platform::enterStartStep("program: the session bus at x does not answer", 100ms);
                // Waiting as a library does: a signal does not end the sleep's loop.
                for (;;)
                    std::this_thread::sleep_for(1s);
            },
            testing::ExitedWithCode(1), "^program: the session bus at x does not answer\n$");
    }
}

TEST(StartBound, AStartThatIsOverIsNotBounded) {
    EXPECT_EXIT(
        {
            arm(false);
            platform::enterStartStep("program: the display :9 does not answer", 50ms);
            platform::endStartBound();
            std::this_thread::sleep_for(300ms);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}

TEST(StartBound, EachStepHasTheWholeBoundFromItsOwnStart) {
    // Steps that each end well within the bound, though together they outlast it.
    for (const bool silence : {false, true}) {
        SCOPED_TRACE(silence ? "bounded by silence" : "bounded whole");
        EXPECT_EXIT(
            {
                arm(false);
                for (int step = 0; step < 4; ++step) {
                    const std::string line = "program: step " + std::to_string(step);
                    if (silence)
                        platform::enterStartStepBoundingSilence(line, 1s);
                    else
                        platform::enterStartStep(line, 1s);
                    std::this_thread::sleep_for(400ms);
                }
                platform::endStartBound();
                std::exit(0);
            },
            testing::ExitedWithCode(0), "^$");
    }
}

TEST(StartBound, AStepBoundedBySilenceEndsOnlyAWaitWithoutAnAnswer) {
    EXPECT_EXIT(
        {
            arm(false);
            platform::enterStartStepBoundingSilence("program: the display :9 does not answer",
                                                    500ms);
            // Answers that come late but come, as over a slow link, for three bounds.
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < 1500ms)
                std::this_thread::sleep_for(100ms);
            // Work of the program's own, for three bounds more.
            volatile unsigned long sum = 0;
            while (std::chrono::steady_clock::now() - start < 3000ms)
                sum = sum + 1;
            std::fputs("answered\n", stderr);
            // No answer at all.
            std::this_thread::sleep_for(1h);
        },
        testing::ExitedWithCode(1), "^answered\nprogram: the display :9 does not answer\n$");
}

TEST(StartBound, AStepIsPassedWhereItsSignalCannotReachTheWaitingThread) {
    // The waiting thread held where no signal is taken (in the kernel, by a mount that no longer
    // answers; here with the signal blocked), once the bound's own thread watches.
    EXPECT_EXIT(
        {
            arm(false);
            platform::enterStartStepBoundingSilence("program: the display :9 does not answer");
            platform::enterStartStep("program: the program folder /x does not answer", 200ms);
            sigset_t alarm;
            sigemptyset(&alarm);
            sigaddset(&alarm, SIGALRM);
            ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
            std::this_thread::sleep_for(20s);
            std::exit(3); // not passed
        },
        testing::ExitedWithCode(1), "^program: the program folder /x does not answer\n$");
}

TEST(StartBound, AStepHeldOnAFileNamesIt) {
    // The program's thread held opening a pipe no one writes, or waiting for a thread of its own
    // that is; or held on no file (a sleep). A step's own line for a file, where it has one, is
    // told before the program's.
    testsupport::TempDir dir;
    const auto pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto open = [&] { ::close(::open(pipe.c_str(), O_RDONLY)); };
    const struct {
        const char* name;
        bool namesFiles, stepsOwn;
        std::function<void()> wait;
        std::string line;
    } cases[] = {
        {"held on its own", true, false, open,
         "program: the file " + pipe.string() + " does not answer"},
        {"waiting for a thread held", true, false, [&] { std::thread(open).join(); },
         "program: the file " + pipe.string() + " does not answer"},
        {"the step's own line", true, true, open, "program: held on " + pipe.string()},
        {"held on no file", true, false, [] { std::this_thread::sleep_for(1h); },
         "program: the step does not answer"},
        {"no line for a file", false, false, open, "program: the step does not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                arm(false, c.namesFiles);
                platform::FileLine own;
                if (c.stepsOwn)
                    own = [](const std::string& file) { return "program: held on " + file; };
                platform::enterStartStepBoundingSilence("program: the step does not answer", 500ms,
                                                        own);
                c.wait();
                std::exit(3);
            },
            testing::ExitedWithCode(1), "^" + c.line + "\n$");
    }
}

TEST(StartBound, TheLookAtTheAuthorizationFileEndsBeforeItsStepsBound) {
    // An authorization file far too large to be read in the step's bound (sparse: it takes no
    // room): the start's look gives it up first, and the program says so itself; it is never
    // ended by the bound with the look still reading.
    testsupport::TempDir dir;
    const auto huge = dir / "Xauthority";
    { std::ofstream{huge}; }
    std::filesystem::resize_file(huge, std::uintmax_t{1} << 40);
    EXPECT_EXIT(
        {
            arm(false);
            platform::enterStartStep("program: the step's bound passed");
            const auto look = platform::lookAtXAuthority(huge, platform::kXAuthorityLookWait);
            std::fputs(look == platform::XAuthorityLook::TooSlow ? "given up\n" : "read\n", stderr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^given up\n$");
}

TEST(ThreadWait, TheFileAThreadIsHeldOnIsNamed) {
    // Threads held opening a pipe no one writes (by its path, and by a path from a folder's
    // descriptor), reading one, and held on no file at all.
    testsupport::TempDir dir;
    const auto pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // A reader waiting to open the pipe is let go by a writer's opening it.
    const auto openWriter = [&] {
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    };
    const struct {
        const char* name;
        std::function<void()> wait, release;
        std::optional<std::string> file;
    } threads[] = {
        {"opening by its path", [&] { ::close(::open(pipe.c_str(), O_RDONLY)); }, openWriter,
         pipe.string()},
        {"opening from a folder", [&] { ::close(::openat(folder, "pipe", O_RDONLY)); }, openWriter,
         pipe.string()},
        {"reading a pipe of its own",
         [&] {
             char c;
             (void)!::read(ends[0], &c, 1);
         },
         [&] { (void)!::write(ends[1], "x", 1); }, std::nullopt},
        {"sleeping", [] { std::this_thread::sleep_for(500ms); }, [] {}, std::nullopt},
    };
    for (const auto& t : threads) {
        SCOPED_TRACE(t.name);
        std::atomic<pid_t> id{0};
        std::thread thread([&] {
            id = ::gettid();
            t.wait();
        });
        while (id == 0)
            std::this_thread::yield();
        std::this_thread::sleep_for(200ms); // in its call by now
        EXPECT_EQ(platform::fileAThreadWaitsOn(id), t.file);
        t.release();
        thread.join();
    }
    ::close(folder);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(ThreadWait, AnotherThreadHeldOnAFileIsNamed) {
    // A thread held opening a pipe no one writes is named; one asleep, or one of those left out,
    // is not.
    testsupport::TempDir dir;
    const auto pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<pid_t> held{0}, asleep{0};
    std::thread opener([&] {
        held = ::gettid();
        ::close(::open(pipe.c_str(), O_RDONLY));
    });
    std::thread sleeper([&] {
        asleep = ::gettid();
        std::this_thread::sleep_for(2s);
    });
    while (held == 0 || asleep == 0)
        std::this_thread::yield();
    std::this_thread::sleep_for(200ms); // in their calls by now
    EXPECT_EQ(platform::fileAnotherThreadWaitsOn({::gettid()}, 100ms), pipe.string());
    EXPECT_EQ(platform::fileAnotherThreadWaitsOn({::gettid(), held}, 100ms), std::nullopt);
    // The pipe itself answers a look: it is no mount that holds the thread for good.
    EXPECT_EQ(platform::pathHeldThatDoesNotAnswer({::gettid()}, 100ms), std::nullopt);
    // The opener is let go by a writer.
    const int writer = ::open(pipe.c_str(), O_WRONLY);
    opener.join();
    ::close(writer);
    sleeper.join();
}

TEST(ThreadWait, AFileHeldOnIsTracedToTheFolderLinkThatLeadsThere) {
    // A program folder whose temp/ leads into a mount (by an absolute link) and whose config.ini
    // leads elsewhere (by a relative one): a file held on is told by the link that leads there,
    // or lies in the folder or on the way to it, or elsewhere.
    testsupport::TempDir dir;
    const auto folder = dir / "home", mount = dir / "mnt";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(dir / "shared");
    std::filesystem::create_symlink(mount / "temp", folder / "temp");
    std::filesystem::create_symlink("../shared/config.ini", folder / "config.ini");
    testsupport::writeFile(folder / "file.txt", "not a link");
    auto links = platform::linksIn(folder);
    std::sort(links.begin(), links.end(),
              [](const auto& a, const auto& b) { return a.link < b.link; });
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].link, folder / "config.ini");
    EXPECT_EQ(links[0].target, dir / "shared" / "config.ini");
    EXPECT_EQ(links[1].link, folder / "temp");
    EXPECT_EQ(links[1].target, mount / "temp");
    const struct {
        const char* name;
        std::filesystem::path file;
        std::optional<std::filesystem::path> link; // the link named
        bool onTheWay;                             // to the folder
    } cases[] = {
        {"where the link leads", mount / "temp", folder / "temp", false},
        {"in where it leads", mount / "temp" / "stadium.oif", folder / "temp", false},
        {"beside where it leads", mount / ".temp-folders", folder / "temp", false},
        {"on the way there", mount, folder / "temp", false},
        {"the link as named", folder / "temp" / "x", folder / "temp", true},
        {"a relative link", dir / "shared" / "config.ini", folder / "config.ini", false},
        {"in the folder", folder / "file.txt", std::nullopt, true},
        {"the folder itself", folder, std::nullopt, true},
        {"on the way to the folder", dir.path(), std::nullopt, true},
        {"elsewhere", "/elsewhere/file", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto link = platform::linkTo(c.file, folder, links);
        EXPECT_EQ(link ? std::optional(link->link) : std::nullopt, c.link);
        EXPECT_EQ(platform::onTheWay(c.file, folder), c.onTheWay);
    }
    EXPECT_TRUE(platform::linksIn(dir / "missing").empty());
}

TEST(StartBound, TheEnvironmentOfAStartAgainChangesOneVariable) {
    ::setenv("PW_START_BOUND_TEST", "before", 1);
    const auto with = platform::environmentWith("PW_START_BOUND_TEST", "after");
    const auto without = platform::environmentWith("PW_START_BOUND_TEST", nullptr);
    EXPECT_EQ(std::count(with.begin(), with.end(), "PW_START_BOUND_TEST=after"), 1);
    EXPECT_EQ(std::count(with.begin(), with.end(), "PW_START_BOUND_TEST=before"), 0);
    EXPECT_EQ(
        std::count_if(without.begin(), without.end(),
                      [](const std::string& v) { return v.starts_with("PW_START_BOUND_TEST="); }),
        0);
    EXPECT_EQ(with.size(), without.size() + 1);
    ::unsetenv("PW_START_BOUND_TEST");
}

} // namespace
