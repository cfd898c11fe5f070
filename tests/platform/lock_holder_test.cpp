// The holder of a whole-file lock, as the system's lock table names it.
#include "platform/folder/LockHolder.h"
#include "tests/common/test_support.h"
#include "tests/platform/pipe_lock_table.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testsupport::TempDir;

TEST(LockHolder, ReadsTheHolderOfOneFileFromTheTable) {
    // Devices in hexadecimal, inodes in decimal; the last line has no line end.
    const char* table = "1: POSIX  ADVISORY  WRITE 100 fe:00:42 0 EOF\n"
                        "2: FLOCK  ADVISORY  WRITE 200 fe:01:42 0 EOF\n"
                        "3: -> FLOCK  ADVISORY  WRITE 300 fe:00:43 0 EOF\n"
                        "4: FLOCK  ADVISORY  WRITE 0 fe:00:44 0 EOF\n"
                        "5: OFDLCK ADVISORY  READ  -1 fe:00:45 0 EOF\n"
                        "6: FLOCK  ADVISORY  WRITE 500 103:0a:46 0 EOF\n"
                        "7: FLOCK  ADVISORY  WRITE 400 fe:00:42 0 EOF";
    const struct {
        const char* name;
        unsigned major, minor;
        unsigned long long inode;
        std::optional<pid_t> holder;
    } cases[] = {
        {"held, after a record lock on the file", 254, 0, 42, 400},
        {"the same inode on another device", 254, 1, 42, 200},
        {"only waited for", 254, 0, 43, std::nullopt},
        {"held from outside this process's ids", 254, 0, 44, std::nullopt},
        {"an open file description's record lock", 254, 0, 45, std::nullopt},
        {"a device number of three digits", 259, 10, 46, 500},
        {"no lock at all", 254, 0, 47, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::lockHolderIn(table, c.major, c.minor, c.inode), c.holder);
    }
    EXPECT_EQ(platform::lockHolderIn("", 254, 0, 42), std::nullopt);
    EXPECT_EQ(platform::lockHolderIn("1: FLOCK ADVISORY WRITE 12 fe:00\n", 254, 0, 0),
              std::nullopt);
}

// A folder that another process has locked names that process, whichever descriptor asks; once
// it has ended, nobody.
TEST(LockHolder, NamesTheProcessThatHasAFolderLocked) {
    TempDir dir;
    int locked[2], end[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(end), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(locked[0]);
        ::close(end[1]);
        const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        char done = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        if (::write(locked[1], &done, 1) != 1)
            std::_Exit(1);
        while (::read(end[0], &done, 1) > 0) {
        }
        std::_Exit(0);
    }
    ASSERT_GT(child, 0);
    ::close(locked[1]);
    ::close(end[0]);
    char done = 0;
    ASSERT_EQ(::read(locked[0], &done, 1), 1);
    ASSERT_EQ(done, 'y');

    EXPECT_EQ(platform::lockHolder(dir.path()), child);
    const int own = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(platform::lockHolder(own), child);
    ::close(own);
    EXPECT_EQ(platform::lockHolder(dir / "missing"), std::nullopt);
    TempDir other;
    EXPECT_EQ(platform::lockHolder(other.path()), std::nullopt);

    ::close(end[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(locked[0]);
    EXPECT_EQ(platform::lockHolder(dir.path()), std::nullopt);
}

// A lock handed from the process that took it to one it started (as `flock FILE COMMAND` hands
// it), which then ends, names the process that holds it now, not the one the system's lock table
// still names; once that one has ended too, nobody.
TEST(LockHolder, ALockHandedOnNamesTheProcessThatHoldsItNow) {
    TempDir dir;
    const auto file = dir / "record";
    testsupport::writeFile(file, "");
    int told[2], end[2];
    ASSERT_EQ(::pipe(told), 0);
    ASSERT_EQ(::pipe(end), 0);
    const pid_t taker = ::fork();
    if (taker == 0) {
        ::close(told[0]);
        ::close(end[1]);
        const int fd = ::open(file.c_str(), O_RDONLY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            std::_Exit(1);
        // The one it hands the lock to keeps the descriptor, and so the lock, until told.
        if (::fork() == 0) {
            const pid_t self = ::getpid();
            if (::write(told[1], &self, sizeof self) != sizeof self)
                std::_Exit(1);
            ::close(told[1]);
            char done = 0;
            while (::read(end[0], &done, 1) > 0) {
            }
            std::_Exit(0);
        }
        std::_Exit(0);
    }
    ASSERT_GT(taker, 0);
    ::close(told[1]);
    ::close(end[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(taker, &status, 0), taker);
    pid_t keeper = 0;
    ASSERT_EQ(::read(told[0], &keeper, sizeof keeper), static_cast<ssize_t>(sizeof keeper));
    ::close(told[0]);

    EXPECT_EQ(platform::lockHolder(file), keeper);
    ::close(end[1]);
    // The keeper is not this process's child: it has ended once the lock is free.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    ::close(fd);
    for (int i = 0; i < 500 && ::kill(keeper, 0) == 0; ++i)
        ::usleep(10 * 1000);
    EXPECT_EQ(platform::lockHolder(file), std::nullopt);
}

// True when the process `pid` has ended and waits to be reaped.
bool isZombie(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// A process of another user whose open files this one may not look at (root's backup tool, an
// administrator's `flock FILE COMMAND`) is named as the lock table names it while it is alive;
// once it has ended, or while it is a zombie, while one it handed the lock to holds it, nobody
// this user can look at holds it, and nobody is named. As root only: the lookup runs as nobody.
TEST(LockHolder, AnotherUsersProcessIsNamedWhileItIsAlive) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to look as another user";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const auto file = dir / "record";
    testsupport::writeFile(file, "");
    enum Taker { Holding, Ended, Zombie };
    const struct {
        const char* name;
        Taker taker;
    } cases[] = {
        {"the process that took it holds it", Holding},
        {"handed on, the one that took it ended", Ended},
        {"handed on, the one that took it a zombie", Zombie},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int told[2], end[2];
        ASSERT_EQ(::pipe(told), 0);
        ASSERT_EQ(::pipe(end), 0);
        const pid_t taker = ::fork();
        if (taker == 0) {
            ::close(told[0]);
            ::close(end[1]);
            const int fd = ::open(file.c_str(), O_RDONLY);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                std::_Exit(1);
            char done = 0;
            if (c.taker != Holding && ::fork() != 0)
                std::_Exit(0); // the one it handed the lock to goes on
            if (::write(told[1], &done, 1) != 1)
                std::_Exit(1);
            while (::read(end[0], &done, 1) > 0) {
            }
            std::_Exit(0);
        }
        ASSERT_GT(taker, 0);
        ::close(told[1]);
        ::close(end[0]);
        char done = 0;
        ASSERT_EQ(::read(told[0], &done, 1), 1);
        ::close(told[0]);
        if (c.taker == Ended) {
            ASSERT_EQ(::waitpid(taker, nullptr, 0), taker);
        }
        for (int i = 0; c.taker == Zombie && i < 500 && !isZombie(taker); ++i)
            ::usleep(10 * 1000);
        const auto named = testsupport::inChildProcess([&]() -> std::optional<std::string> {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                return std::nullopt;
            return std::to_string(platform::lockHolder(file).value_or(0));
        });
        EXPECT_EQ(named, std::to_string(c.taker == Holding ? taker : 0));
        ::close(end[1]);
        if (c.taker != Ended)
            ::waitpid(taker, nullptr, 0);
        // The lock is free once the one holding it has ended.
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        for (int i = 0; i < 500 && ::flock(fd, LOCK_EX | LOCK_NB) != 0; ++i)
            ::usleep(10 * 1000);
        ::close(fd);
    }
}

// A table given in place of the system's is read for every lookup until the system's is asked
// for again: it names whom it says, and one that cannot be read names nobody.
TEST(LockHolder, ReadsATableGivenInPlaceOfTheSystems) {
    TempDir dir;
    const int own = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(own, LOCK_EX), 0);
    testsupport::writeFile(dir / "locks", testsupport::lockTableNaming(dir.path(), 4711));
    platform::readLockTableFrom(dir / "locks");
    EXPECT_EQ(platform::lockHolder(dir.path()), 4711);
    EXPECT_EQ(platform::HolderLookup(dir.path()).awaitHolder(), 4711);
    EXPECT_EQ(platform::lockHolder(dir / "locks"), std::nullopt);
    platform::readLockTableFrom(dir / "missing");
    EXPECT_EQ(platform::lockHolder(dir.path()), std::nullopt);
    platform::readLockTableFrom({});
    EXPECT_EQ(platform::lockHolder(dir.path()), ::getpid());
    ::close(own);
}

// A lock table that never opens (a pipe nobody writes to): a lookup is not waited for past its
// bound, and however many are asked meanwhile, one thread at most looks (one more for each would
// stay behind for as long as the table does not open). Once it opens, the lookups go on as
// before. Watched: a lookup still waited for after half a minute fails the test, and the pipe is
// opened so that it ends.
TEST(LockHolder, ALookupThatNeverReturnsIsNotWaitedForAndTakesOneThread) {
    TempDir dir;
    std::atomic<bool> done{false};
    {
        const testsupport::PipeLockTable table;
        std::thread watchdog([&] {
            for (int i = 0; i < 300 && !done; ++i)
                ::usleep(100 * 1000);
            if (!done)
                ADD_FAILURE() << "a lookup was waited for past its bound";
            while (!done) {
                table.open();
                ::usleep(10 * 1000);
            }
        });
        for (int i = 0; i < 5; ++i) {
            const platform::HolderLookup lookup(dir.path(), std::chrono::milliseconds(100));
            EXPECT_EQ(lookup.awaitHolder(), std::nullopt);
            EXPECT_TRUE(lookup.over());
        }
        EXPECT_EQ(testsupport::lookupThreads(), 1u);
        done = true;
        watchdog.join();
        // Opened, the table lets the thread end.
        EXPECT_TRUE(table.letGo());
    }
    const int own = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(own, LOCK_EX), 0);
    testsupport::writeFile(dir / "table", testsupport::lockTableNaming(dir.path(), 4711));
    platform::readLockTableFrom(dir / "table");
    EXPECT_EQ(platform::HolderLookup(dir.path()).awaitHolder(), 4711);
    platform::readLockTableFrom({});
    ::close(own);
}
