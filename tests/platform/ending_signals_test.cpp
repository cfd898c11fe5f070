// The ending signals on every thread of ours: one sent to any thread the program started acts as
// it would on the main thread, and one the program was started with blocked stays blocked there.
#include "platform/process/EndingSignals.h"
#include "platform/process/Process.h"
#include "tests/common/test_support.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

/// The ids of this process's threads.
std::set<pid_t> threadsOfThisProcess() {
    std::set<pid_t> threads;
    DIR* dir = ::opendir("/proc/self/task");
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        if (entry->d_name[0] != '.')
            threads.insert(static_cast<pid_t>(std::atoi(entry->d_name)));
    }
    if (dir)
        ::closedir(dir);
    return threads;
}

/// The thread that was not there before, or 0.
pid_t newThread(const std::set<pid_t>& before) {
    for (int tries = 0; tries < 500; ++tries) {
        for (const pid_t thread : threadsOfThisProcess()) {
            if (!before.count(thread))
                return thread;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}

/// In a death test's child: no core file, and no process left once the test is stopped.
void childOfThisTest() {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

/// Sends `sig` to the thread `thread` of this process alone, then lives on for two seconds and
/// exits with 0: the signal was lost on that thread, or held there.
[[noreturn]] void signalThreadAndLiveOn(pid_t thread, int sig) {
    if (thread == 0)
        std::_Exit(3);
    ::syscall(SYS_tgkill, ::getpid(), thread, sig);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::_Exit(0);
}

} // namespace

// Each ending signal sent to a thread of ours alone ends the program by that signal: a thread
// started for work of its own, and the one that watches the started programs, which waits for
// as long as a browser runs.
TEST(EndingSignals, OneSentToAnyThreadOfOursEndsTheProgram) {
    const struct {
        const char* name;
        void (*start)();
    } kinds[] = {
        {"a started thread",
         [] {
             platform::startThread([] {
                 for (;;)
                     ::pause();
             }).detach();
         }},
        // It stays once it has watched a child, and its child keeps nothing of the test's open.
        {"the watcher of started programs", [] { platform::spawnProcess("true", {}); }},
        // The first child started from a thread that leaves every signal to another one: the
        // watcher takes the program's mask all the same.
        {"the watcher started while every signal is blocked",
         [] {
             sigset_t all, before;
             sigfillset(&all);
             ::pthread_sigmask(SIG_SETMASK, &all, &before);
             platform::spawnProcess("true", {});
             ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
         }},
        // One that blocks the signal and ends with it waiting: it is passed to the program.
        {"a started thread that blocks it and ends",
         [] {
             platform::startThread([] {
                 sigset_t all, pending;
                 sigfillset(&all);
                 ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
                 for (int tries = 0; tries < 5000; ++tries) {
                     sigemptyset(&pending);
                     ::sigpending(&pending);
                     if (!sigisemptyset(&pending))
                         return;
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 }
             }).detach();
         }},
    };
    for (const auto& kind : kinds) {
        for (const int sig : platform::endingSignals()) {
            SCOPED_TRACE(std::string(kind.name) + ", " + strsignal(sig));
            const auto sendToTheNewThread = [&] {
                childOfThisTest();
                const auto before = threadsOfThisProcess();
                kind.start();
                signalThreadAndLiveOn(newThread(before), sig);
            };
            EXPECT_EXIT(sendToTheNewThread(), testing::KilledBySignal(sig), "");
        }
    }
}

// A thread started while the starting thread blocks every signal (a hold, or a thread that
// leaves signals to another one) takes the program's mask all the same.
TEST(EndingSignals, AThreadTakesTheProgramsMaskNotTheStartingThreads) {
    const auto startWhileBlocked = [] {
        childOfThisTest();
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
        std::atomic<pid_t> thread{0};
        platform::startThread([&thread] {
            thread = static_cast<pid_t>(::syscall(SYS_gettid));
            for (;;)
                ::pause();
        }).detach();
        while (thread == 0)
            std::this_thread::yield();
        signalThreadAndLiveOn(thread, SIGTERM);
    };
    EXPECT_EXIT(startWhileBlocked(), testing::KilledBySignal(SIGTERM), "");
}

namespace {

/// Runs coretool with `arguments`, started with `blocked` blocked, and sends SIGTERM to each of
/// its threads but the main one once the first thread beside it has come; its exit status, or
/// 128 + the signal that ended it.
int coretoolSignalledOnItsThreads(const std::vector<std::string>& arguments,
                                  const sigset_t& blocked) {
    const std::string program = (testsupport::binDir() / "coretool").string();
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    auto argv = testsupport::argvOf(strings);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&attributes, &blocked);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int rc =
        posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0)
        return -1;
    const std::string tasks = "/proc/" + std::to_string(child) + "/task";
    bool sent = false;
    for (int tries = 0; tries < 1000 && !sent; ++tries) {
        DIR* dir = ::opendir(tasks.c_str());
        while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
            const pid_t thread = static_cast<pid_t>(std::atoi(entry->d_name));
            if (thread > 0 && thread != child) {
                ::syscall(SYS_tgkill, child, thread, SIGTERM);
                sent = true;
            }
        }
        if (dir)
            ::closedir(dir);
        if (!sent)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// A program started with SIGTERM blocked (its parent's choice, kept across exec) is not ended by
// it on the thread that watches its started programs; with nothing blocked it is.
TEST(EndingSignals, ASignalBlockedAtStartStaysBlockedOnTheWatcher) {
    sigset_t none, term;
    sigemptyset(&none);
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    const std::vector<std::string> wait = {"shell-wait", "0", "sleep", "1"};
    EXPECT_EQ(coretoolSignalledOnItsThreads(wait, term), 0);
    EXPECT_EQ(coretoolSignalledOnItsThreads(wait, none), 128 + SIGTERM);
}

namespace {

/// In a death test's child: ends the process with exit status 99 after ten seconds, from a
/// thread that takes no signal, should it not have ended by then.
void endAfterTenSeconds() {
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(10));
        std::_Exit(99);
    }).detach();
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

} // namespace

// A thread that ends the program with exit() inside a hold lets that hold go: the program ends,
// with its exit status, or by the ending signal that arrived during the hold.
TEST(EndingSignals, ExitInsideAHoldEndsTheProgram) {
    const auto exitInsideAHold = [](int sig) {
        childOfThisTest();
        endAfterTenSeconds();
        const platform::EndingSignalHold hold;
        if (sig != 0)
            ::kill(::getpid(), sig);
        std::exit(5);
    };
    EXPECT_EXIT(exitInsideAHold(0), testing::ExitedWithCode(5), "");
    EXPECT_EXIT(exitInsideAHold(SIGTERM), testing::KilledBySignal(SIGTERM), "");
    // The signal came on another thread, which claimed the program while the hold was on.
    const auto exitAfterAClaim = [] {
        childOfThisTest();
        endAfterTenSeconds();
        const platform::EndingSignalHold hold;
        std::atomic<bool> sent{false};
        platform::startThread([&sent] {
            ::kill(::getpid(), SIGTERM);
            sent = true;
            for (;;)
                ::pause();
        }).detach();
        while (!sent)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::exit(5);
    };
    EXPECT_EXIT(exitAfterAClaim(), testing::KilledBySignal(SIGTERM), "");
}
