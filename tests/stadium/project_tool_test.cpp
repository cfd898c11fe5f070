// The batch tool's project commands, run as a reviewer would: new projects over a used working
// folder and from a stand-in game install (on file systems that can swap names and on those that
// cannot), the stadium table and the converter commands.
#include "tests/common/test_support.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* kEmptyProject = "editor|objectboxdoit false\n"
                            "editor|refreshPartsInterface\n"
                            "editor|objectboxdoit true\n"
                            "editor|selectFirstTextureSlot\n"
                            "project|Project1|-1|0\n"
                            "slots|tp00,tp01,tp02,tp03,tp04,tp05,SL00,SL01,SL02,gras,grsb,grsc,"
                            "adba,adbb,adbc,abna,abnb,abnc,afla,aflb,aflc,hbna,hbnb,hbnc,hfla,"
                            "hflb,hflc,rwa0,rwa1,rwa2,rwa3,rwh0,rwh1,rwh2,rwh3\n"
                            "uvpoints|0\n"
                            "viewpoint|Top|0|30000|0|x|-1.57\n"
                            "viewpoint|Panoramic|-6500|7000|10000|xy|-0.74\n"
                            "viewpoint|Centre|0|1000|0||0\n"
                            "viewpoint|Elevated|0|6000|6000|x|-0.74\n"
                            "viewpoint|Front|0|2000|15000||0\n"
                            "viewpoint|Right|-15000|3000|0|y|-1.57\n"
                            "line|0|0|255\n";

/// A program folder and a registry of its own; runs the batch tool with them.
struct ToolHome {
    testsupport::TempDir dir;
    fs::path home = dir / "A";
    ToolHome() { fs::create_directories(home); }
    void registry(const std::string& text) {
        testsupport::writeFile(dir / "config" / "Pitchwright" / "registry.ini", text);
    }
    /// A stand-in game install under `game` with stadium archive 1, and Brindle beside the
    /// programs, named by its registry line unless `brindleLine` is false.
    void standInInstall(const fs::path& game, bool brindleLine = true) {
        fs::create_directories(game / "data");
        fs::copy_file(testsupport::testDataDir() / "standins" / "stad1.big",
                      game / "data" / "stad1.big");
        registry("[HKEY_LOCAL_MACHINE]\nSOFTWARE\\TARVIC SPORTS\\VAVU 2003\\Install Dir=" +
                 game.string() + "/\n" +
                 (brindleLine ? "[HKEY_CURRENT_USER]\nSoftware\\Varnholt\\Brindle\\InstallPath=" +
                                    testsupport::binDir().string() + "\n"
                              : std::string()));
    }
    /// The open project's working files in temp/: a slot picture, a preview file, the hidden
    /// copy of the one before and a sub-folder.
    void openProjectFiles() {
        testsupport::writeFile(home / "temp" / "tp00.png", "the open project's picture");
        testsupport::writeFile(home / "temp" / "Top.wrl", "#VRML V2.0 utf8\n");
        testsupport::writeFile(home / "temp" / ".Top.wrl.k3J9aQ", "#VRML V2.0 utf8\n# before\n");
        testsupport::writeFile(home / "temp" / "keep" / "inner.txt", "kept");
    }
    testsupport::RunResult run(const std::vector<std::string>& args,
                               std::vector<std::string> env = {}) {
        env.push_back("PITCHWRIGHT_HOME=" + home.string());
        env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
        return testsupport::runProgram(testsupport::binDir() / "coretool", args, dir.path(), env);
    }
};

TEST(ProjectTool, NewEmptyProjectOverAUsedWorkingFolder) {
    ToolHome t;
    const auto temp = t.home / "temp";
    testsupport::writeFile(temp / "stadium.oif", "stale");
    testsupport::writeFile(temp / "tp00.png", "stale");
    testsupport::writeFile(temp / "sub" / "kept.txt", "kept");
    testsupport::writeFile(t.dir / "target.txt", "target");
    fs::create_symlink(t.dir / "target.txt", temp / "link");
    const auto r = t.run({"new-project", "0", "Project1"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kEmptyProject);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"sub"});
    EXPECT_EQ(testsupport::readFile(temp / "sub" / "kept.txt"), "kept");
    EXPECT_EQ(testsupport::readFile(t.dir / "target.txt"), "target");

    // A working folder that is a plain file: nothing is deleted anywhere.
    fs::remove_all(temp);
    testsupport::writeFile(temp, "a file");
    testsupport::writeFile(t.home / "config.ini", "[Startup]\nNewProj=1\n");
    const auto again = t.run({"new-project", "0", "Project1"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, kEmptyProject);
    EXPECT_EQ(again.err.rfind("VORN Pitchwright|exclamation|The working folder " + temp.string() +
                                  " cannot be used: ",
                              0),
              0u)
        << again.err;
    EXPECT_EQ(testsupport::readFile(temp), "a file");
    EXPECT_EQ(testsupport::readFile(t.home / "config.ini"), "[Startup]\nNewProj=1\n");
    EXPECT_EQ(testsupport::readFile(t.dir / "target.txt"), "target");
}

// Any start of the tool in a program folder removes what creations killed there left beside the
// working folder, and nothing that a running one uses.
TEST(ProjectTool, StartSweepsFoldersOfKilledCreations) {
    ToolHome t;
    t.openProjectFiles();
    const auto files = testsupport::folderContents(t.home / "temp");
    testsupport::FolderMaker killed(t.home / "temp"), running(t.home / "temp");
    ASSERT_FALSE(killed.made().empty());
    ASSERT_FALSE(running.made().empty());
    killed.kill();
    const auto r = t.run({"ext", "a.png"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "png\n");
    EXPECT_EQ(r.err, "");
    // The record beside notes the running creation's folder.
    EXPECT_EQ(
        testsupport::folderNames(t.home),
        (std::vector<std::string>{".temp-folders", running.made().filename().string(), "temp"}));
    EXPECT_EQ(testsupport::folderContents(t.home / "temp"), files);
}

/// The batch tool started in the background in a program folder of ToolHome's, its standard
/// output going to a file and its standard error read here line by line. Killed, should it still
/// run, when the object goes.
class RunningTool {
public:
    RunningTool(ToolHome& t, std::vector<std::string> args, const fs::path& out) {
        int err[2];
        if (::pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        // The ending signals at their default and none blocked, whatever this test was started
        // with.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        args.insert(args.begin(), "coretool");
        std::vector<std::string> env{"PITCHWRIGHT_HOME=" + t.home.string(),
                                     "XDG_CONFIG_HOME=" + (t.dir / "config").string()};
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        const auto program = testsupport::binDir() / "coretool";
        if (posix_spawn(&m_pid, program.c_str(), &actions, &attributes,
                        testsupport::argvOf(args).data(), testsupport::argvOf(env).data()) != 0)
            m_pid = 0;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(err[1]);
        m_err = err[0];
    }
    ~RunningTool() {
        if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_err >= 0)
            ::close(m_err);
    }
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;

    pid_t pid() const { return m_pid; }
    /// What the tool has said on standard error by the time it said `lines` lines, or gave up
    /// saying anything for a minute.
    std::string said(int lines) {
        char c = 0;
        pollfd waiting{m_err, POLLIN, 0};
        while (std::count(m_said.begin(), m_said.end(), '\n') < lines &&
               ::poll(&waiting, 1, 60 * 1000) == 1 && ::read(m_err, &c, 1) == 1)
            m_said += c;
        return m_said;
    }
    /// The tool's end as waitpid gives it, once it ended; a tool still running a minute from now
    /// is killed with SIGKILL.
    int end() {
        int status = 0;
        for (int i = 0; i < 600 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            ::usleep(100 * 1000);
        if (::waitpid(m_pid, &status, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = 0;
        return status;
    }

private:
    pid_t m_pid = 0;
    int m_err = -1;
    std::string m_said;
};

// A creation whose turn another process has says so at once on standard error, naming that
// process, and makes its project once the turn is free.
TEST(ProjectTool, ACreationThatMustWaitSaysForWhomAndGoesOnOnceItsTurnComes) {
    ToolHome t;
    t.openProjectFiles();
    // The turn is a lock on the program folder, which holds temp/: held here, as another
    // creation would hold it.
    const int turn = ::open(t.home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(turn, LOCK_EX), 0);
    // The holder is named from a lock table that says what the system's would: the system's own
    // may be too long to read in the time the wait gives the lookup.
    const auto table = t.dir / "locks";
    testsupport::writeFile(table, testsupport::lockTableNaming(t.home, ::getpid()));
    const auto out = t.dir / "out.txt";
    RunningTool tool(t, {"--lock-table", table.string(), "new-project", "0", "Project1"}, out);
    ASSERT_GT(tool.pid(), 0);
    // What it says at once, three lines, then again naming the process that has the turn.
    const auto wait = [&](const std::string& who) {
        return "Another Pitchwright (or the batch tool)" + who +
               " is making a new project in the same program folder:\n" + t.home.string() +
               "\nThis new project is made as soon as that one is done. Cancel gives this one "
               "up.\n";
    };
    EXPECT_EQ(tool.said(6), wait("") + wait(", process " + std::to_string(::getpid()) + ","));
    const auto files = testsupport::folderContents(t.home / "temp");
    EXPECT_EQ(files.count("tp00.png"), 1u) << "the working folder changed while it waited";

    ::close(turn);
    const int status = tool.end();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tool.said(1000);
    EXPECT_EQ(testsupport::readFile(out), kEmptyProject);
    EXPECT_EQ(
        testsupport::folderContents(t.home / "temp"),
        (std::map<std::string, std::string>{{"keep", "<folder>"}, {"keep/inner.txt", "kept"}}));
}

// What the system says the process `pid` sleeps in ("0" or empty where it does not tell).
std::string sleepsIn(pid_t pid) {
    std::string wchan;
    std::ifstream(fs::path("/proc") / std::to_string(pid) / "wchan") >> wchan;
    return wchan;
}

// A creation that finds the working folder locked by another program (a user's flock, a backup
// tool) says so, naming it, and then waits in the system's lock itself, outside the hold that
// keeps ending signals off while folders are put in place: SIGTERM or Ctrl+C ends it there at
// once, the working folder as it was, and the next start takes the folder it made beside it.
TEST(ProjectTool, AnEndingSignalEndsACreationWaitingForALockOnTheWorkingFolder) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        ToolHome t;
        t.openProjectFiles();
        const auto temp = t.home / "temp";
        const auto files = testsupport::folderContents(temp);
        const int locked = ::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(::flock(locked, LOCK_EX), 0);
        // Named from a table of the test's own, as in the wait for the turn.
        const auto table = t.dir / "locks";
        testsupport::writeFile(table, testsupport::lockTableNaming(temp, ::getpid()));
        RunningTool tool(t, {"--lock-table", table.string(), "new-project", "0", "Project1"},
                         t.dir / "out.txt");
        ASSERT_GT(tool.pid(), 0);
        const auto wait = [&](const std::string& who) {
            return "Another program" + who + " has locked the working folder:\n" + temp.string() +
                   "\nThis new project is made as soon as it lets go. Cancel gives this one up.\n";
        };
        EXPECT_EQ(tool.said(6), wait("") + wait(", process " + std::to_string(::getpid()) + ","));
        // Where the system tells what a process sleeps in ("0" while it runs), the tool is seen
        // blocked in the lock, not pausing between tries.
        bool told = false;
        std::string in;
        for (int i = 0; i < 600 && in.find("lock") == std::string::npos; ++i) {
            if (i > 0)
                ::usleep(100 * 1000);
            in = sleepsIn(tool.pid());
            told = told || (!in.empty() && in != "0");
        }
        if (told) {
            EXPECT_NE(in.find("lock"), std::string::npos) << in;
        }
        ::kill(tool.pid(), sig);
        const int status = tool.end();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(testsupport::folderContents(temp), files);
        ::close(locked);

        const auto next = t.run({"ext", "a.png"});
        EXPECT_EQ(next.err, "");
        EXPECT_EQ(testsupport::folderNamesShowingEmpty(t.home),
                  (std::vector<std::string>{".temp-folders (empty)", "temp"}));
        EXPECT_EQ(testsupport::folderContents(temp), files);
    }
}

TEST(ProjectTool, NewProjectFromAStandInInstall) {
    // Where names cannot be swapped, the files move one by one.
    const std::string shim = "LD_PRELOAD=" + (testsupport::binDir() / "fs_shim.so").string();
    // With the program folder elsewhere and no Brindle line, the brindle beside the programs
    // converts, as drovik beside them unpacks.
    const struct {
        const char* name;
        bool noExchange, brindleLine;
    } cases[] = {
        {"one swap", false, true}, {"two renames", true, true}, {"no Brindle line", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolHome t;
        const auto game = t.dir / "games" / "VAVU 2003";
        t.standInInstall(game, c.brindleLine);
        t.openProjectFiles();
        std::vector<std::string> env;
        if (c.noExchange)
            env = {shim, "PW_SHIM_NOEXCHANGE=1"};
        const auto r =
            t.run({"new-project", "1", "Red", "--out", (t.dir / "out.oif").string()}, env);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("project|Red|0|4\n"), std::string::npos);
        EXPECT_NE(r.out.find("line|0|0|255\n"
                             "part|0|Part 0|tp00|4|4\n"
                             "part|1|Part 1|rwh0|4|4\n"
                             "part|2|Part 2|tp00|4|4\n"
                             "part|3|Part 3|rwh0|4|4\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(testsupport::readFile(t.dir / "out.oif"),
                  testsupport::readFile(testsupport::testDataDir() / "stadium" / "merge_tags.oif"));
        // The new stadium only, and the old sub-folder; nothing left beside.
        EXPECT_EQ(testsupport::folderNames(t.home / "temp"),
                  (std::vector<std::string>{"OldTraffordODTexObj.texobj1019271060_static.fsh",
                                            "OldTraffordOD__OldTrafford_od__model1019271080__.o",
                                            "keep", "readme.txt", "skcd.png", "stad1.big",
                                            "stadium.oif", "tp00.png", "tp01.png", "tp02.png",
                                            "tp03.png", "tp04.png", "tp05.png"}));
        EXPECT_EQ(testsupport::readFile(t.home / "temp" / "keep" / "inner.txt"), "kept");
        EXPECT_EQ(testsupport::folderNamesShowingEmpty(t.home), (std::vector<std::string>{"temp"}));
    }
}

// Failures on the way (the shim fails the renames onto the name given; without swaps, a file's
// move into the working folder): drovik's unpack, Brindle's conversion and the swap into the
// working folder's place each make no project, write no OIF file, say why and leave the open
// project's working files byte for byte.
TEST(ProjectTool, NewProjectOnAFailingDiskMakesNoProjectAndSaysWhy) {
    ToolHome t;
    const auto game = t.dir / "game";
    t.standInInstall(game);
    t.openProjectFiles();
    const auto files = testsupport::folderContents(t.home / "temp");
    const std::string eio = std::strerror(EIO);
    const std::string statics = "OldTraffordODTexObj.texobj1019271060_static.fsh";
    const std::string notReplaced =
        "VORN Pitchwright|exclamation|The new project could not be made: the working folder " +
        (t.home / "temp").string() + " cannot be used: it could not be replaced by the new one (" +
        eio + "). Nothing was deleted.\n";
    const struct {
        const char* name;
        std::vector<std::string> shim;
        std::string said; // the fresh folder's name as .temp.XXXXXX
    } cases[] = {
        {"unpack",
         {"PW_SHIM_FAIL_RENAME_TO=_static.fsh"},
         "VORN Pitchwright|exclamation|The new project could not be made: drovik could not "
         "unpack " +
             (game / "data" / "stad1.big").string() +
             " (it ended with exit status 1).\\r\\n\\r\\ndrovik: member " + statics +
             ": cannot write ./" + statics + ": " + eio + "; nothing unpacked\n"},
        {"conversion",
         {"PW_SHIM_FAIL_RENAME_TO=stadium.oif"},
         "VORN Pitchwright|critical|Failed, Status log: \\r\\nConversion failed: cannot write " +
             (t.home / ".temp.XXXXXX" / "stadium.oif").string() + ": " + eio +
             "\nVORN Pitchwright|exclamation|The new project could not be made: the stadium's "
             "model OldTraffordOD__OldTrafford_od__model1019271080__.o could not be converted to "
             "OIF.\n"},
        {"swap", {"PW_SHIM_FAIL_RENAME_TO=/temp"}, notReplaced},
        {"moving a file in",
         {"PW_SHIM_NOEXCHANGE=1", "PW_SHIM_FAIL_RENAME_TO=/temp/stadium.oif"},
         notReplaced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(t.dir / "out.oif", "old");
        auto env = c.shim;
        env.push_back("LD_PRELOAD=" + (testsupport::binDir() / "fs_shim.so").string());
        const auto r =
            t.run({"new-project", "1", "Red", "--out", (t.dir / "out.oif").string()}, env);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(
            std::regex_replace(r.err, std::regex("/\\.temp\\.[A-Za-z0-9]{6}/"), "/.temp.XXXXXX/"),
            c.said);
        EXPECT_EQ(r.out, "") << "no project, no editor refresh";
        EXPECT_EQ(testsupport::readFile(t.dir / "out.oif"), "old");
        EXPECT_EQ(testsupport::folderContents(t.home / "temp"), files);
        EXPECT_EQ(testsupport::folderNamesShowingEmpty(t.home), (std::vector<std::string>{"temp"}));
    }
}

// A creation killed outright at any rename of its own (SIGKILL, as a crash would end it), where
// names can be swapped and where they cannot: once the next creation is made, nothing is left
// beside the working folder, no file of the killed one's stadium is in it, and its sub-folder is
// there with what it held.
TEST(ProjectTool, ACreationKilledAtAnyRenameLeavesNothingOnceTheNextIsMade) {
    const std::string shim = "LD_PRELOAD=" + (testsupport::binDir() / "fs_shim.so").string();
    for (const bool noExchange : {false, true}) {
        SCOPED_TRACE(noExchange ? "two renames" : "one swap");
        bool finished = false;
        for (int n = 1; n < 60 && !finished; ++n) {
            SCOPED_TRACE("killed at rename " + std::to_string(n));
            ToolHome t;
            t.standInInstall(t.dir / "game");
            t.openProjectFiles();
            // The tool runs a drovik that counts no renames of its own: the tool is killed, not
            // the programs it starts.
            const auto drovik = t.dir / "drovik";
            testsupport::writeFile(drovik, "#!/bin/sh\nunset PW_SHIM_SIGNAL_AT_RENAME\nexec '" +
                                               (testsupport::binDir() / "drovik").string() +
                                               "' \"$@\"\n");
            ::chmod(drovik.c_str(), 0755);
            std::vector<std::string> env = {shim};
            if (noExchange)
                env.push_back("PW_SHIM_NOEXCHANGE=1");
            auto killedEnv = env;
            killedEnv.push_back("PW_SHIM_SIGNAL_AT_RENAME=" + std::to_string(n) + ":9");
            finished = t.run({"new-project", "1", "Red", "--out", (t.dir / "out.oif").string(),
                              "--drovik", drovik.string()},
                             killedEnv)
                           .exitCode == 0;
            const auto next = t.run({"new-project", "0", "Project1"}, env);
            EXPECT_EQ(next.exitCode, 0);
            EXPECT_EQ(next.err, "");
            EXPECT_EQ(testsupport::folderNamesShowingEmpty(t.home),
                      std::vector<std::string>{"temp"});
            EXPECT_EQ(testsupport::folderContents(t.home / "temp"),
                      (std::map<std::string, std::string>{{"keep", "<folder>"},
                                                          {"keep/inner.txt", "kept"}}));
        }
        EXPECT_TRUE(finished) << "no creation got through without being killed";
    }
}

TEST(ProjectTool, StadiumTableConvertersAndArguments) {
    ToolHome t;
    auto r = t.run({"stadium-table"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 59);
    EXPECT_EQ(r.out.rfind("entry|0|None [No template]\nentry|1|Old Trafford (OD) - stad1.big\n", 0),
              0u);
    EXPECT_NE(r.out.find("\nrow|0|1|stad1.big|OldTraffordOD__OldTrafford_od__model1019271080__.o|"
                         "OldTraffordODTexObj.texobj1019271060_static.fsh\n"),
              std::string::npos);

    // No Brindle line: the brindle beside the tool is Brindle's folder, and the front-end's
    // own checks come next.
    r = t.run({"convert-o-to-oif", "in.o", "out.oif"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "VORN Pitchwright|none|Invalid O File\n");
    t.registry("[HKEY_CURRENT_USER]\nSoftware\\Varnholt\\Brindle\\InstallPath=" +
               testsupport::binDir().string() + "\n");
    r = t.run({"convert-oif-to-o",
               (testsupport::testDataDir() / "stadium" / "merge_tags.oif").string(), "out.o"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testsupport::readFile(t.dir / "out.o"),
              testsupport::readFile(testsupport::testDataDir() / "standins" / "stadium.o"));
    r = t.run({"convert-o-to-oif", "out.o", "back.oif"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testsupport::readFile(t.dir / "back.oif"),
              testsupport::readFile(testsupport::testDataDir() / "stadium" / "merge_tags.oif"));
    r = t.run({"rhino-path"});
    EXPECT_EQ(r.out, "\n");

    for (const auto& args : std::vector<std::vector<std::string>>{{"new-project", "x", "P"},
                                                                  {"new-project", "1"},
                                                                  {"stadium-table", "1"},
                                                                  {"convert-o-to-oif", "a"},
                                                                  {"rhino-path", "x"}}) {
        EXPECT_EQ(t.run(args).exitCode, 2) << args[0];
    }
}

TEST(ProjectTool, ConversionsThatMakeNoFileExitWithOne) {
    ToolHome t;
    t.registry("[HKEY_CURRENT_USER]\nSoftware\\Varnholt\\Brindle\\InstallPath=" +
               testsupport::binDir().string() + "\n");
    const fs::path oif = testsupport::testDataDir() / "stadium" / "merge_tags.oif";
    const fs::path o = testsupport::testDataDir() / "standins" / "stadium.o";
    fs::create_directories(t.dir / "folder.o");
    fs::create_directories(t.dir / "folder.oif");
    fs::copy_file(oif, t.dir / "in.oif");
    const struct {
        std::vector<std::string> args;
        std::string message; // the start of the message on standard error
    } cases[] = {
        {{"convert-oif-to-o", oif.string(), "folder.o"},
         "Brindle|exclamation|No O file has been made!\n"},
        {{"convert-o-to-oif", o.string(), "folder.oif"},
         "VORN Pitchwright|critical|Failed, Status log: "},
        {{"convert-oif-to-o", "in.oif", "./in.oif"},
         "VORN Pitchwright|exclamation|The O file ./in.oif is the OIF file itself."},
        {{"convert-oif-to-o", "missing.oif", "out.o"}, "VORN Pitchwright|none|Invalid OIF File\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2]);
        const auto r = t.run(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    }
    EXPECT_TRUE(fs::is_empty(t.dir / "folder.o"));
    EXPECT_TRUE(fs::is_empty(t.dir / "folder.oif"));
    EXPECT_EQ(testsupport::readFile(t.dir / "in.oif"), testsupport::readFile(oif));
}

} // namespace
