// Tests of Quorl's lock on a RAV file, through the batch tool in processes of its own: readers
// share it, an edit waits for another's and says so, and write-back never lands on a file that
// another program put at the path.
#include "tests/quorl/quorl_test_support.h"

#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>

extern char** environ;

using quorltest::copyFixture;
using quorltest::fixture;
using quorltest::OutsideLock;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

using namespace std::chrono_literals;

/// The batch tool started in the background, its standard error read while it runs and its
/// standard output kept in a file.
class Background {
public:
    Background(const TempDir& dir, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv = {})
        : m_outPath((dir / "coretool.out").string()) {
        int errPipe[2];
        if (::pipe2(errPipe, O_CLOEXEC) != 0)
            return;
        const std::string program = (testsupport::binDir() / "coretool").string();
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e)
            envp.push_back(*e);
        for (const std::string& e : extraEnv)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, m_outPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        posix_spawn_file_actions_addclose(&actions, errPipe[0]);
        if (::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) !=
            0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(errPipe[1]);
        m_err = errPipe[0];
    }
    ~Background() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_err >= 0)
            ::close(m_err);
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    /// Reads standard error until it holds `text`; false when the program ended without it.
    bool errShows(const std::string& text) {
        while (err.find(text) == std::string::npos) {
            if (!readErr())
                return false;
        }
        return true;
    }
    /// Waits until the program has stopped itself (SIGSTOP); false when it ended instead.
    bool stopped() {
        int status = 0;
        if (::waitpid(m_pid, &status, WUNTRACED) != m_pid || !WIFSTOPPED(status)) {
            m_pid = -1;
            return false;
        }
        return true;
    }
    /// Lets a stopped program go on.
    void resume() { ::kill(m_pid, SIGCONT); }
    /// Waits for the end; the exit status (-1 for a signal), with `out` and `err` complete.
    int finish() {
        while (readErr()) {
        }
        int status = 0;
        const bool ended = m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid;
        m_pid = -1;
        out = readFile(m_outPath);
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string out, err;

private:
    /// Adds what standard error has to `err`; false at its end.
    bool readErr() {
        char buffer[256];
        ssize_t n = 0;
        do
            n = ::read(m_err, buffer, sizeof buffer);
        while (n < 0 && errno == EINTR);
        if (n <= 0)
            return false;
        err.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    std::string m_outPath;
    pid_t m_pid = -1;
    int m_err = -1;
};

std::string changedMeanwhile(const std::string& rav) {
    return rav + " was changed by another program while Quorl worked on it; nothing was written";
}

TEST(RavLock, ReadOnlyCommandsRunBesideAnotherReadersLock) {
    TempDir dir;
    const std::string rav = copyFixture(dir, "stadium.rav");
    // Held far longer than the runs may take: a command that waits for it is killed.
    OutsideLock reader(rav, LOCK_SH, 60s);
    ASSERT_TRUE(reader.held());
    const std::vector<std::vector<std::string>> commands = {
        {"rav-export-dw", rav, (dir / "out.dw").string()},
        {"rav-export-ascii", rav, (dir / "out.txt").string()},
        {"rav-info", rav},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        const auto r = testsupport::runProgramFor(20s, testsupport::binDir() / "coretool", args);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_FALSE(readFile(dir / "out.dw").empty());
}

TEST(RavLock, AnEditWaitsForAnotherQuorlSaysSoAndThenApplies) {
    TempDir dir;
    const std::string rav = copyFixture(dir, "stadium.rav");
    const std::string original = readFile(rav);
    const std::string alone = (dir / "alone.rav").string();
    testsupport::writeFile(alone, original);
    ASSERT_EQ(quorltest::coretool({"rav-move", alone, "1", "0", "0"}).exitCode, 0);

    OutsideLock editor(rav, LOCK_EX, 20s);
    ASSERT_TRUE(editor.held());
    Background move(dir, {"rav-move", rav, "1", "0", "0"});
    EXPECT_TRUE(move.errShows("waiting for another Quorl to finish with " + rav + "\n"))
        << move.err;
    EXPECT_EQ(readFile(rav), original);
    editor.release();
    EXPECT_EQ(move.finish(), 0) << move.out;
    EXPECT_EQ(move.err, "waiting for another Quorl to finish with " + rav + "\n");
    EXPECT_EQ(readFile(rav), readFile(alone));
}

TEST(RavLock, AFilePutAtThePathJustBeforeTheSwapIsPutBack) {
    TempDir dir;
    const std::string rav = copyFixture(dir, "stadium.rav");
    const std::string other = copyFixture(dir, "q7.rav");
    const std::string replacing = readFile(other);
    // The command stops itself just before its first rename, the one that puts the new file
    // in place: the last look at the path has passed, and another program moves its file there.
    Background move(dir, {"rav-move", rav, "1", "2", "3"},
                    {"LD_PRELOAD=" + (testsupport::binDir() / "fs_shim.so").string(),
                     "PW_SHIM_SIGNAL_AT_RENAME=1:" + std::to_string(SIGSTOP)});
    ASSERT_TRUE(move.stopped());
    std::filesystem::rename(other, rav);
    move.resume();
    EXPECT_EQ(move.finish(), 1);
    EXPECT_NE(move.out.find("ERROR|" + changedMeanwhile(rav) + "\n"), std::string::npos)
        << move.out;
    EXPECT_EQ(move.out.find("Successfully"), std::string::npos) << move.out;
    std::filesystem::remove(dir / "coretool.out");
    EXPECT_EQ(testsupport::folderContents(dir.path()),
              (std::map<std::string, std::string>{{"stadium.rav", replacing}}));
}

} // namespace
