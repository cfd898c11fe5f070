// The window programs' application object: memory that runs out in an event handler or while
// the windows are built ends the program with a message and status 1, never an abort; so does a
// start without a window system, in one line that names the cause.
#include "tests/common/test_support.h"
#include "tests/platform/slow_mount_stand_in.h"
#include "tests/platform/x_server_stand_in.h"
#include "tests/platform/x_window_manager_stand_in.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

/// A virtual X server of the test's own (Xvfb) on a display number it picks, letting in only
/// clients with the cookie in `authority`; name() is empty when it did not start.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::filesystem::path& authority) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return;
        m_read = pipeEnds[0];
        ::fcntl(m_read, F_SETFD, FD_CLOEXEC);
        // Xvfb writes the display number it took to this descriptor once it accepts clients.
        // Without -noreset it starts afresh each time its last client leaves, dropping the
        // connections being made meanwhile: the tests' starts run side by side.
        std::string fd = std::to_string(pipeEnds[1]);
        std::vector<std::string> args = {"Xvfb",      "-displayfd", fd,          "-noreset",
                                         "-nolisten", "tcp",        "-auth",     authority,
                                         "-screen",   "0",          "320x240x24"};
        auto argv = testsupport::argvOf(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        std::string number;
        pollfd waiting{m_read, POLLIN, 0};
        char c = 0;
        while (m_pid > 0 && ::poll(&waiting, 1, 20000) == 1 && ::read(m_read, &c, 1) == 1 &&
               c != '\n')
            number += c;
        if (c == '\n' && !number.empty())
            m_name = ":" + number;
    }
    ~VirtualDisplay() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGCONT);
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_read >= 0)
            ::close(m_read);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    const std::string& name() const { return m_name; }
    unsigned number() const { return static_cast<unsigned>(std::stoul(m_name.substr(1))); }
    /// The server stops (SIGSTOP): it answers nothing, to anyone, until it ends.
    void stop() { ::kill(m_pid, SIGSTOP); }

private:
    pid_t m_pid = -1;
    int m_read = -1;
    std::string m_name;
};

/// The cookie the test's virtual displays let in.
constexpr std::string_view kRightCookie = "\x01\x23\x45\x67\x89\xab\xcd\xef\x01\x23\x45"
                                          "\x67\x89\xab\xcd\xef";

/// X authority files for the test's virtual displays: the cookie they let in, and another.
struct Cookies {
    Cookies() {
        testsupport::writeFile(right, testsupport::xAuthorityBytes({testsupport::anyDisplayCookie(
                                          std::string(kRightCookie))}));
        testsupport::writeFile(wrong, testsupport::xAuthorityBytes(
                                          {testsupport::anyDisplayCookie("0123456789abcdef")}));
    }
    testsupport::TempDir dir;
    std::filesystem::path right = dir / "right", wrong = dir / "wrong";
};

/// A display of the test's own under a window manager of the test's own that takes each window
/// asked to be mapped as `takes` says.
struct ManagedDisplay {
    ManagedDisplay(const Cookies& cookies, testsupport::WindowManagerStandIn::Takes takes)
        : x(cookies.right), manager(x.name().empty() ? 65535 : x.number(), kRightCookie, takes) {}
    bool running() const { return !x.name().empty() && manager.running(); }
    const std::string& name() const { return x.name(); }
    unsigned number() const { return x.number(); }
    VirtualDisplay x;
    testsupport::WindowManagerStandIn manager;
};

/// A working display of the test's own, the cookie it lets in, and a runtime folder of the
/// test's own (no Wayland display there), for one start.
struct OwnDisplay {
    OwnDisplay() { std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all); }
    /// The settings of a start on the display, with the cookie and the runtime folder.
    std::vector<std::string> settings() const {
        return {"DISPLAY=" + x.name(), "XAUTHORITY=" + cookies.right.string(),
                "XDG_RUNTIME_DIR=" + dir.path().string()};
    }
    Cookies cookies;
    VirtualDisplay x{cookies.right};
    testsupport::TempDir dir; // the runtime folder, and the test's files
};

/// The program run through env with the display and session variables unset, then `settings`
/// added.
testsupport::RunResult runWithout(const std::string& program,
                                  const std::vector<std::string>& settings,
                                  const std::vector<std::string>& args = {},
                                  std::chrono::seconds limit = std::chrono::seconds(60)) {
    // The session's services too: a start on a working display meets them, and a test gives
    // its own where it wants one.
    std::vector<std::string> envArgs = {"-u", "DISPLAY",         "-u", "WAYLAND_DISPLAY",
                                        "-u", "QT_QPA_PLATFORM", "-u", "XDG_SESSION_TYPE",
                                        "-u", "SESSION_MANAGER", "-u", "DBUS_SESSION_BUS_ADDRESS"};
    envArgs.insert(envArgs.end(), settings.begin(), settings.end());
    envArgs.push_back((testsupport::binDir() / program).string());
    envArgs.insert(envArgs.end(), args.begin(), args.end());
    return testsupport::runProgramFor(limit, "env", envArgs);
}

/// A program started with the display variables unset, then `settings` added, and `args`; it is
/// ended after `limit`.
struct Start {
    std::string program;
    std::vector<std::string> settings, args;
    std::chrono::seconds limit = std::chrono::seconds(60);
};

/// Each start run at once, the results in their order: a display that never answers holds
/// each run for the whole wait.
std::vector<testsupport::RunResult> runAllWithout(const std::vector<Start>& starts) {
    std::vector<std::future<testsupport::RunResult>> runs;
    for (const auto& start : starts)
        runs.push_back(std::async(std::launch::async, [&start] {
            return runWithout(start.program, start.settings, start.args, start.limit);
        }));
    std::vector<testsupport::RunResult> results;
    for (auto& run : runs)
        results.push_back(run.get());
    return results;
}

TEST(GuardedApplication, OutOfMemoryIsAMessageAndStatusOne) {
    for (const char* where : {"handler", "start"}) {
        SCOPED_TRACE(where);
        const auto run = testsupport::runProgramFor(
            std::chrono::seconds(20), testsupport::binDir() / "guarded_probe", {where});
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("Out of memory. The program ends.\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "Probe|critical|Out of memory. The program ends.\n");
    }
}

TEST(GuardedApplication, UserFoldersNamedByRelativePathsAreNotUsed) {
    // Started from a folder of its own with the user's folders named relative to it, or with
    // no HOME at all (a service, a launcher, env -i): the importer's settings, a file dialog's
    // state and the window library's other folders go under the home folder (the account's,
    // where HOME is missing), as with the variables unset, and nothing where it was started or
    // in the root folder. Absolute ones are used as they are. They are settled before the
    // application object is made, which sees them so.
    testsupport::TempDir dir;
    const auto home = dir / "home";
    const struct {
        const char* name;
        bool homeSet;
        std::string config, data, cache;
        std::filesystem::path wantConfig, wantData, wantCache;
    } cases[] = {
        {"relative", true, "relcfg", "reldata", "relcache", home / ".config", home / ".local/share",
         home / ".cache"},
        {"the current folder", true, ".", "./", "", home / ".config", home / ".local/share",
         home / ".cache"},
        {"absolute", true, (dir / "cfg").string(), (dir / "dat").string(), (dir / "cch").string(),
         dir / "cfg", dir / "dat", dir / "cch"},
        {"no HOME, relative", false, "relcfg", "reldata", "relcache", home / ".config",
         home / ".local/share", home / ".cache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = dir / (std::string("started ") + c.name);
        std::filesystem::create_directories(started);
        std::filesystem::create_directories(home);
        std::vector<std::string> settings = {"-C", started.string()};
        if (c.homeSet)
            settings.push_back("HOME=" + home.string());
        else
            settings.insert(settings.end(),
                            {"-u", "HOME", "PW_PROBE_ACCOUNT_HOME=" + home.string()});
        settings.insert(settings.end(),
                        {"XDG_CONFIG_HOME=" + c.config, "XDG_DATA_HOME=" + c.data,
                         "XDG_CACHE_HOME=" + c.cache, "XDG_STATE_HOME=" + c.config});
        const auto run = runWithout("guarded_probe", settings, {"user files"});
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const bool absolute = c.wantConfig != home / ".config";
        EXPECT_EQ(run.out, "made with HOME=" + home.string() +
                               " XDG_CONFIG_HOME=" + (absolute ? c.config : "(unset)") +
                               "\nconfig=" + c.wantConfig.string() + "\ndata=" +
                               c.wantData.string() + "\ncache=" + c.wantCache.string() + "\n");
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(started))
            left.push_back(entry.path().lexically_relative(started).string());
        EXPECT_EQ(left, std::vector<std::string>()) << "written under the folder started from";
        EXPECT_TRUE(std::filesystem::is_regular_file(c.wantConfig / "Pitchwright" /
                                                     "VORN Pitchwright.ini"));
        EXPECT_TRUE(std::filesystem::is_regular_file(c.wantConfig / "QtProject.conf"));
        std::filesystem::remove_all(home);
    }
}

TEST(GuardedApplication, WindowProgramsWithoutADisplaySayWhatTheyNeedAndEndWithOne) {
    // As on a server or over plain ssh: no display at all, or one that nobody serves (display
    // numbers that high are never in use); or a display that does not take this user's cookie,
    // whose X library would put the server's words first; or a hung server that takes the
    // connection and never answers, where the X library would wait without end. The display is
    // the one Qt's X plugin would use: named after -display (Qt's own argument), else by
    // DISPLAY.
    Cookies cookies;
    VirtualDisplay x(cookies.right);
    ASSERT_NE(x.name(), "") << "Xvfb did not start";
    testsupport::SilentXServer silent(testsupport::SilentXServer::Where::Abstract);
    ASSERT_NE(silent.display(), "");
    const std::string rightCookie = "XAUTHORITY=" + cookies.right.string();
    const struct {
        const char* name;
        std::vector<std::string> env;
        std::string reason;
        std::vector<std::string> args = {};
    } displays[] = {
        {"none", {}, "DISPLAY is not set"},
        {"refused", {"DISPLAY=:65000"}, "the display :65000 refuses the connection"},
        {"wrong cookie",
         {"DISPLAY=" + x.name(), "XAUTHORITY=" + cookies.wrong.string()},
         "the display " + x.name() + " refuses this user's authorization (check XAUTHORITY)"},
        {"silent",
         {"DISPLAY=" + silent.display()},
         "the display " + silent.display() + " does not answer"},
        {"a host whose name is not found",
         {"DISPLAY=no-such-host.invalid:0"},
         "the host no-such-host.invalid of the display no-such-host.invalid:0 cannot be found"},
        {"silent, named on the command line",
         {},
         "the display " + silent.display() + " does not answer",
         {"-display", silent.display()}},
        {"silent, named on the command line while DISPLAY names a working one",
         {"DISPLAY=" + x.name(), rightCookie},
         "the display " + silent.display() + " does not answer",
         {"--display", silent.display()}},
        {"refused, named on the command line",
         {},
         "the display :65000 refuses the connection",
         {"-display", ":65000"}}};
    // Brindle, started by Pitchwright alone, takes no arguments of Qt's.
    const std::vector<std::string> programs = {"pitchwright", "skarp", "quorl", "brindle"};
    std::vector<Start> starts;
    std::vector<std::size_t> display; // of each start
    for (const auto& program : programs) {
        for (std::size_t i = 0; i < std::size(displays); ++i) {
            if (program == "brindle" && !displays[i].args.empty())
                continue;
            starts.push_back({program, displays[i].env, displays[i].args});
            display.push_back(i);
        }
    }
    const auto runs = runAllWithout(starts);
    for (std::size_t s = 0; s < runs.size(); ++s) {
        const std::string& program = starts[s].program;
        const auto& d = displays[display[s]];
        SCOPED_TRACE(program + ", display " + d.name);
        const auto& run = runs[s];
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1) << "not an abort (134) with a core dump";
        EXPECT_EQ(run.err, program + ": no display to open windows on (" + d.reason +
                               "); start it from a desktop session, or with ssh -X\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST(GuardedApplication, AStartWithoutAWindowSystemNamesTheCauseMet) {
    Cookies cookies;
    VirtualDisplay x(cookies.right);
    ASSERT_NE(x.name(), "") << "Xvfb did not start";
    const std::string rightCookie = "XAUTHORITY=" + cookies.right.string();
    testsupport::XServerStandIn hangingUp("");
    ASSERT_NE(hangingUp.display(), "");
    testsupport::XServerStandIn full(testsupport::xSetupFailure("Maximum number of clients"));
    ASSERT_NE(full.display(), "");
    // A hung server on this machine's socket, and a remote one that takes the connection.
    testsupport::SilentXServer silent(testsupport::SilentXServer::Where::Abstract);
    ASSERT_NE(silent.display(), "");
    testsupport::XServerStandIn silentRemote("", true);
    ASSERT_NE(silentRemote.display(), "");
    // A display that stops answering once the program asks for its first window.
    const unsigned number = static_cast<unsigned>(std::stoul(x.name().substr(1)));
    testsupport::XRelay stopping(number, std::chrono::milliseconds(0),
                                 testsupport::XRelay::Silence::AtMap);
    ASSERT_NE(stopping.display(), "");
    // A display at its client limit but for one slot.
    testsupport::XRelay oneSlot(number, std::chrono::milliseconds(0),
                                testsupport::XRelay::Silence::Never,
                                testsupport::XRelay::Others::Full);
    ASSERT_NE(oneSlot.display(), "");
    // A window manager that takes no window asked to be mapped, and answers nothing.
    ManagedDisplay holding(cookies, testsupport::WindowManagerStandIn::Takes::Nothing);
    ASSERT_TRUE(holding.running()) << "Xvfb or the window manager did not start";
    // No Wayland server has a socket in this runtime folder.
    testsupport::TempDir runtime;
    const auto pipe = runtime / "xauthority", held = runtime / "held";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
    // Sparse: far more than can be read in the step's bound, though it takes no room.
    const auto huge = runtime / "huge-xauthority";
    { std::ofstream{huge}; }
    std::filesystem::resize_file(huge, std::uintmax_t{200} << 30);
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    const std::string runtimeSetting = "XDG_RUNTIME_DIR=" + runtime.path().string();

    const std::string display = "guarded_probe: no display to open windows on (";
    const std::string plugin = "guarded_probe: cannot open windows (";
    const std::string available = "; available platform plugins: {list}";
    const std::string advice = "; start it from a desktop session, or with ssh -X\n";
    // The display is the one Qt's X plugin would use: named after -display or --display (the
    // last one; not in any other spelling, nor as another option's value), else by DISPLAY.
    const struct {
        const char* name;
        std::vector<std::string> env;
        std::string err; // {list}: Qt's plugins, with xcb and offscreen among them
        std::vector<std::string> args = {};
    } starts[] = {
        {"no display variable", {}, display + "DISPLAY is not set)" + advice},
        {"nothing listens",
         {"DISPLAY=:65000.0"},
         display + "the display :65000.0 refuses the connection)" + advice},
        {"the server hangs up",
         {"DISPLAY=" + hangingUp.display()},
         display + "the display " + hangingUp.display() + " closed the connection)" + advice},
        {"the server refuses for its own reason",
         {"DISPLAY=" + full.display()},
         display + "the display " + full.display() +
             " closed the connection, saying \"Maximum number of clients\")" + advice},
        {"a cookie the server refuses",
         {"DISPLAY=" + x.name(), "XAUTHORITY=" + cookies.wrong.string()},
         display + "the display " + x.name() +
             " refuses this user's authorization (check XAUTHORITY))" + advice},
        {"no cookie",
         {"DISPLAY=" + x.name(), "XAUTHORITY=" + (cookies.dir / "missing").string()},
         display + "the display " + x.name() +
             " refuses this user's authorization (check XAUTHORITY))" + advice},
        {"a screen the display lacks",
         {"DISPLAY=" + x.name() + ".5", rightCookie},
         display + "the display " + x.name() + " has no screen 5)" + advice},
        {"not a display name",
         {"DISPLAY=garbage"},
         display + "the display name \"garbage\" is not valid)" + advice},
        {"a name that breaks the line",
         {"DISPLAY=:1\n2"},
         display + "the display name \":1?2\" is not valid)" + advice},
        {"a path of a server's socket, which the X library does not take",
         {"DISPLAY=/tmp/.X11-unix/X" + x.name().substr(1)},
         display + "the display name \"/tmp/.X11-unix/X" + x.name().substr(1) + "\" is not valid)" +
             advice},
        {"an authorization file that is a pipe, on a working display",
         {"DISPLAY=" + x.name(), "XAUTHORITY=" + pipe.string()},
         display + "the authorization file " + pipe.string() +
             " is not a regular file (check XAUTHORITY))" + advice},
        {"an authorization file that cannot be read in time, on a working display",
         {"DISPLAY=" + x.name(), "XAUTHORITY=" + huge.string()},
         display + "the authorization file " + huge.string() +
             " could not be read in time (check XAUTHORITY))" + advice},
        {"a thread that the system does not give",
         {"DISPLAY=" + x.name(), rightCookie, "PW_SHIM_NO_THREADS=1",
          "LD_PRELOAD=" + (testsupport::binDir() / "fs_shim.so").string()},
         "guarded_probe: cannot open windows (a thread cannot be started: Resource temporarily "
         "unavailable)\n"},
        {"a Wayland display that is gone",
         {"WAYLAND_DISPLAY=wayland-65000"},
         display + "the Wayland display wayland-65000 does not answer, and DISPLAY is not set)" +
             advice},
        {"a window manager that does not answer",
         {"DISPLAY=" + holding.name(), rightCookie, "PW_PROBE_RUN_SECONDS=30"},
         "guarded_probe: the window manager of the display " + holding.name() +
             " does not answer\n"},
        {"the start held by a pipe that no one writes, the display answering",
         {"DISPLAY=" + x.name(), rightCookie, "PW_PROBE_OPEN=" + held.string()},
         "guarded_probe: the file " + held.string() + " does not answer\n"},
        {"the start held by a pipe that no one writes, the display letting in no second "
         "connection",
         {"DISPLAY=" + oneSlot.display(), rightCookie, "PW_PROBE_OPEN=" + held.string()},
         "guarded_probe: the file " + held.string() + " does not answer\n"},
        {"the start held by a pipe that no one writes on a thread the program waits for",
         {"DISPLAY=" + x.name(), rightCookie, "PW_PROBE_OPEN_ON_THREAD=" + held.string()},
         "guarded_probe: the file " + held.string() + " does not answer\n"},
        {"the start held by a pipe that no one writes, elsewhere than on X",
         {"QT_QPA_PLATFORM=offscreen", "PW_PROBE_OPEN=" + held.string()},
         "guarded_probe: the file " + held.string() + " does not answer\n"},
        {"the start held where the system does not tell on what, the display answering",
         {"DISPLAY=" + x.name(), rightCookie, "PW_PROBE_LOOK=" + (runtime / "hung" / "f").string(),
          "PW_SHIM_HANG_BELOW=" + (runtime / "hung").string(),
          "LD_PRELOAD=" + (testsupport::binDir() / "fs_shim.so").string()},
         "guarded_probe: the start waits on something that does not answer (the display " +
             x.name() + " answers)\n"},
        {"a display that stops answering before the first window shows",
         {"DISPLAY=" + stopping.display(), rightCookie, "PW_PROBE_RUN_SECONDS=15"},
         display + "the display " + stopping.display() + " does not answer)" + advice},
        {"a display that never answers",
         {"DISPLAY=" + silent.display()},
         display + "the display " + silent.display() + " does not answer)" + advice},
        {"a remote display that never answers",
         {"DISPLAY=" + silentRemote.display()},
         display + "the display " + silentRemote.display() + " does not answer)" + advice},
        {"a display host whose name is not found",
         {"DISPLAY=no-such-host.invalid:0"},
         display +
             "the host no-such-host.invalid of the display no-such-host.invalid:0 cannot be "
             "found)" +
             advice},
        {"a display that never answers, named after -display",
         {},
         display + "the display " + silent.display() + " does not answer)" + advice,
         {"-display", silent.display()}},
        {"a remote display that never answers, named after --display, DISPLAY working",
         {"DISPLAY=" + x.name(), rightCookie},
         display + "the display " + silentRemote.display() + " does not answer)" + advice,
         {"--display", silentRemote.display()}},
        {"nothing listens at the display named after -display, DISPLAY not set",
         {},
         display + "the display :65000 refuses the connection)" + advice,
         {"-display", ":65000"}},
        {"a display host whose name is not found, named after -display, DISPLAY working",
         {"DISPLAY=" + x.name(), rightCookie},
         display +
             "the host no-such-host.invalid of the display no-such-host.invalid:0 cannot be "
             "found)" +
             advice,
         {"-display", "no-such-host.invalid:0"}},
        {"not a display name, after -display, DISPLAY working",
         {"DISPLAY=" + x.name(), rightCookie},
         display + "the display name \"garbage\" is not valid)" + advice,
         {"-display", "garbage"}},
        {"the last -display counts",
         {"DISPLAY=" + x.name(), rightCookie},
         display + "the display " + silent.display() + " does not answer)" + advice,
         {"-display", x.name(), "-display", silent.display()}},
        {"-display=NAME is no option of Qt's",
         {},
         display + "DISPLAY is not set)" + advice,
         {"-display=" + silent.display()}},
        {"-display as the value of -title",
         {},
         display + "DISPLAY is not set)" + advice,
         {"-title", "-display", silent.display()}},
        {"a Wayland display that is gone, and an X display that never answers",
         {"WAYLAND_DISPLAY=wayland-65000", "DISPLAY=" + silent.display()},
         display + "the Wayland display wayland-65000 does not answer, and the display " +
             silent.display() + " does not answer)" + advice},
        {"no such plugin, on a working display",
         {"QT_QPA_PLATFORM=bogus", "DISPLAY=" + x.name(), rightCookie},
         plugin + "there is no platform plugin \"bogus\")" + available + "\n"},
        {"a display that never answers, before another plugin asked for",
         {"DISPLAY=" + silent.display(), "QT_QPA_PLATFORM=xcb;offscreen"},
         display + "the display " + silent.display() + " does not answer)" + advice},
        {"a display named after -display that never answers, before another plugin asked for",
         {"DISPLAY=" + x.name(), rightCookie, "QT_QPA_PLATFORM=xcb;offscreen"},
         display + "the display " + silent.display() + " does not answer)" + advice,
         {"-display", silent.display()}},
        {"no such plugin, then a display that refuses",
         {"QT_QPA_PLATFORM=bogus;xcb", "DISPLAY=:65000"},
         plugin +
             "there is no platform plugin \"bogus\", and the display :65000 refuses the "
             "connection)" +
             available + advice},
    };
    // The probe started on the window system its settings name, in the runtime folder above.
    const auto runProbes = [&](const auto& table) {
        std::vector<Start> probes;
        for (const auto& entry : table) {
            probes.push_back({"guarded_probe", {runtimeSetting}, {"window system"}});
            probes.back().settings.insert(probes.back().settings.end(), entry.env.begin(),
                                          entry.env.end());
            probes.back().args.insert(probes.back().args.end(), entry.args.begin(),
                                      entry.args.end());
        }
        return runAllWithout(probes);
    };
    const auto runs = runProbes(starts);
    for (std::size_t i = 0; i < std::size(starts); ++i) {
        const auto& s = starts[i];
        const auto& run = runs[i];
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        const auto list = s.err.find("{list}");
        if (list == std::string::npos) {
            EXPECT_EQ(run.err, s.err);
            continue;
        }
        const std::string before = s.err.substr(0, list), after = s.err.substr(list + 6);
        ASSERT_GE(run.err.size(), before.size() + after.size()) << run.err;
        EXPECT_EQ(run.err.substr(0, before.size()), before);
        EXPECT_EQ(run.err.substr(run.err.size() - after.size()), after);
        const std::string plugins =
            ", " + run.err.substr(before.size(), run.err.size() - before.size() - after.size()) +
            ",";
        EXPECT_EQ(plugins.find_first_of(";\n"), std::string::npos) << run.err;
        for (const char* name : {", xcb,", ", offscreen,"})
            EXPECT_NE(plugins.find(name), std::string::npos) << run.err;
    }

    // The working display itself serves, on the screen it has, also named after -display while
    // DISPLAY names one that never answers; the programs this one starts then get the display it
    // opened windows on, and the program its arguments where the X plugin did not take them. A
    // session manager or a session bus that never answers (their libraries would wait there
    // without end), wherever it is named, is told in one line at the step's bound, and the
    // program starts again without it.
    testsupport::SilentXServer silentService(testsupport::SilentXServer::Where::Path,
                                             runtime / "service"),
        fullService(testsupport::SilentXServer::Where::Path, runtime / "full"),
        tcpService(testsupport::SilentXServer::Where::Tcp);
    ASSERT_NE(silentService.display(), "");
    ASSERT_NE(fullService.display(), "");
    ASSERT_NE(tcpService.display(), "");
    fullService.fill();
    // A display of its own for a program that runs on after its start, where the other starts
    // would speak to it.
    VirtualDisplay quiet(cookies.right);
    ASSERT_NE(quiet.name(), "") << "Xvfb did not start";
    // A display over a slow link: each answer comes late, and the display's step, of 120
    // questions each asked once the last is answered, takes longer than a step's bound: the step
    // is bounded by the display's silence, not as a whole.
    testsupport::XRelay slow(number, std::chrono::milliseconds(100),
                             testsupport::XRelay::Silence::Never);
    ASSERT_NE(slow.display(), "");
    // The user's own session bus where the D-Bus library looks without an address.
    testsupport::TempDir busRuntime;
    std::filesystem::permissions(busRuntime.path(), std::filesystem::perms::owner_all);
    testsupport::SilentXServer ownBus(testsupport::SilentXServer::Where::Path, busRuntime / "bus");
    ASSERT_NE(ownBus.display(), "");
    // The session manager's library connects to a local socket only when it is named with this
    // machine's name.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const std::string tcpPort = std::to_string(
        6000 + std::stoi(tcpService.display().substr(tcpService.display().rfind(':') + 1)));
    const std::string withoutManager = "guarded_probe: the session manager at ";
    const std::string managerEnd = " does not answer; starting without session management\n";
    const std::string withoutBus = "guarded_probe: the session bus at ";
    const std::string busEnd = " does not answer; starting without it (no screen reader)\n";
    // A window manager's rule takes the first window off the screen, as a program's is started
    // iconic or on a desktop that is not shown: the window is never exposed, and the display
    // answers. Each display has a window manager of its own.
    using Takes = testsupport::WindowManagerStandIn::Takes;
    ManagedDisplay iconicDisplay(cookies, Takes::Iconic), framedDisplay(cookies, Takes::Framed);
    ASSERT_TRUE(iconicDisplay.running()) << "Xvfb or the window manager did not start";
    ASSERT_TRUE(framedDisplay.running()) << "Xvfb or the window manager did not start";
    // A window manager starting as the program asks for its first window lets the request go.
    ManagedDisplay startingDisplay(cookies, Takes::Starting);
    ASSERT_TRUE(startingDisplay.running()) << "Xvfb or the window manager did not start";
    struct Working {
        std::vector<std::string> env;
        std::string out;
        std::vector<std::string> args = {};
        std::string err = "";
    };
    std::vector<Working> working = {
        {{"DISPLAY=" + x.name(), rightCookie}, "started xcb, DISPLAY=" + x.name() + "\n"},
        {{"DISPLAY=" + x.name() + ".0", rightCookie}, "started xcb, DISPLAY=" + x.name() + ".0\n"},
        {{"DISPLAY=" + silent.display(), rightCookie},
         "started xcb, DISPLAY=" + x.name() + "\n",
         {"-display", x.name()}},
        {{"DISPLAY=" + x.name(), rightCookie,
          "SESSION_MANAGER=local/" + std::string(host) + ":" + silentService.display()},
         "started xcb, DISPLAY=" + x.name() + "\n",
         {},
         withoutManager + "local/" + host + ":" + silentService.display() + managerEnd},
        {{"DISPLAY=" + x.name(), rightCookie, "SESSION_MANAGER=tcp/127.0.0.1:" + tcpPort},
         "started xcb, DISPLAY=" + x.name() + "\n",
         {},
         withoutManager + "tcp/127.0.0.1:" + tcpPort + managerEnd},
        {{"DISPLAY=" + x.name(), rightCookie,
          "DBUS_SESSION_BUS_ADDRESS=unix:path=" + fullService.display()},
         "started xcb, DISPLAY=" + x.name() + "\n",
         {},
         withoutBus + "unix:path=" + fullService.display() + busEnd},
        {{"DISPLAY=" + x.name(), rightCookie,
          "DBUS_SESSION_BUS_ADDRESS=unix:path=" + silentService.display()},
         "started xcb, DISPLAY=" + x.name() + "\n",
         {},
         withoutBus + "unix:path=" + silentService.display() + busEnd},
        {{"DISPLAY=" + x.name(), rightCookie,
          "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (runtime / "none").string() +
              ";unix:path=" + silentService.display()},
         "started xcb, DISPLAY=" + x.name() + "\n",
         {},
         withoutBus + "unix:path=" + (runtime / "none").string() +
             ";unix:path=" + silentService.display() + busEnd},
        {{"DISPLAY=" + x.name(), rightCookie,
          "DBUS_SESSION_BUS_ADDRESS=tcp:host=127.0.0.1,port=" + tcpPort},
         "started xcb, DISPLAY=" + x.name() + "\n",
         {},
         withoutBus + "tcp:host=127.0.0.1,port=" + tcpPort + busEnd},
        {{"DISPLAY=" + x.name(), rightCookie, "XDG_RUNTIME_DIR=" + busRuntime.path().string()},
         "started xcb, DISPLAY=" + x.name() + "\n",
         {},
         withoutBus + (busRuntime / "bus").string() + busEnd},
        // The start is over once the first window shows: the program runs on, also where its
        // display has nothing more to say.
        {{"DISPLAY=" + quiet.name(), rightCookie, "PW_PROBE_RUN_SECONDS=15"},
         "started xcb, DISPLAY=" + quiet.name() + "\n"},
        {{"DISPLAY=" + slow.display(), rightCookie, "PW_PROBE_ROUND_TRIPS=120"},
         "started xcb, DISPLAY=" + slow.display() + "\n"},
        {{"DISPLAY=" + iconicDisplay.name(), rightCookie, "PW_PROBE_RUN_SECONDS=15"},
         "started xcb, DISPLAY=" + iconicDisplay.name() + "\n"},
        {{"DISPLAY=" + framedDisplay.name(), rightCookie, "PW_PROBE_RUN_SECONDS=15"},
         "started xcb, DISPLAY=" + framedDisplay.name() + "\n"},
        {{"DISPLAY=" + startingDisplay.name(), rightCookie, "PW_PROBE_RUN_SECONDS=15"},
         "started xcb, DISPLAY=" + startingDisplay.name() + "\n"},
        {{"QT_QPA_PLATFORM=offscreen;xcb"},
         "started offscreen, DISPLAY=, arguments -display " + silent.display() + "\n",
         {"-display", silent.display()}},
    };
    // Another user's bus socket where the D-Bus library looks without an address (root started
    // with a user's XDG_RUNTIME_DIR): the library passes it over and would start a bus of its own,
    // left running after the program; none is started. Only root can give a socket away.
    testsupport::TempDir foreignRuntime;
    std::filesystem::permissions(foreignRuntime.path(), std::filesystem::perms::owner_all);
    testsupport::SilentXServer foreignBus(testsupport::SilentXServer::Where::Path,
                                          foreignRuntime / "bus");
    ASSERT_NE(foreignBus.display(), "");
    if (::geteuid() == 0 && ::chown(foreignBus.display().c_str(), 65534, 65534) == 0)
        working.push_back(
            {{"DISPLAY=" + x.name(), rightCookie,
              "XDG_RUNTIME_DIR=" + foreignRuntime.path().string(),
              "PW_PROBE_TELL=DBUS_SESSION_BUS_ADDRESS"},
             "started xcb, DISPLAY=" + x.name() + ", DBUS_SESSION_BUS_ADDRESS=disabled:\n"});
    const auto workingRuns = runProbes(working);
    for (std::size_t i = 0; i < std::size(working); ++i) {
        const auto& w = working[i];
        const auto& run = workingRuns[i];
        SCOPED_TRACE(w.out + w.err);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, w.out);
        EXPECT_EQ(run.err, w.err);
    }
}

} // namespace

namespace {

/// The processes whose environment holds `mark` ("NAME=VALUE"), zombies aside.
std::vector<pid_t> processesMarked(const std::string& mark) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        std::string environment;
        try {
            environment = testsupport::readFile("/proc/" + std::string(entry->d_name) + "/environ");
        } catch (...) {
            continue;
        }
        if (environment.find(std::string("\0", 1) + mark + std::string("\0", 1)) !=
                std::string::npos ||
            environment.starts_with(mark + std::string("\0", 1)))
            found.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return found;
}

/// Waits for the processes marked to be gone, 20 s at most; true when they are. Those left are
/// ended, not to outlive the test.
bool goneInTime(const std::string& mark) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!processesMarked(mark).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto left = processesMarked(mark);
    for (const pid_t pid : left)
        ::kill(pid, SIGKILL);
    return left.empty();
}

TEST(GuardedApplication, NoLookAtTheAuthorizationFileOutlivesTheProgram) {
    // The authorization file lies on a mount that no longer answers: the look at it, in a
    // process of its own, waits there without end. The program ends at the step's bound, or is
    // killed meanwhile; the look's process ends with it.
    OwnDisplay own;
    ASSERT_NE(own.x.name(), "") << "Xvfb did not start";
    const auto hung = own.dir / "hung";
    const std::string mark = "PW_TEST_MARK=authorization-look-" + std::to_string(::getpid());
    auto settings = own.settings(); // the authorization file named last is the one taken
    settings.insert(settings.end(),
                    {"XAUTHORITY=" + (hung / "Xauthority").string(),
                     "PW_SHIM_HANG_BELOW=" + hung.string(),
                     "LD_PRELOAD=" + (testsupport::binDir() / "fs_shim.so").string(), mark});
    {
        SCOPED_TRACE("the program ends at the step's bound");
        const auto run = runWithout("guarded_probe", settings, {"window system"});
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "guarded_probe: no display to open windows on (the authorization file " +
                               (hung / "Xauthority").string() +
                               " could not be read in time (check XAUTHORITY)); start it from a "
                               "desktop session, or with ssh -X\n");
        EXPECT_TRUE(goneInTime(mark)) << "the look's process outlives the program";
    }
    {
        SCOPED_TRACE("the program is killed while it looks");
        std::vector<std::string> args = {
            "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
        args.insert(args.end(), settings.begin(), settings.end());
        args.push_back((testsupport::binDir() / "guarded_probe").string());
        args.push_back("window system");
        auto argv = testsupport::argvOf(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t program = -1;
        ASSERT_EQ(posix_spawnp(&program, "env", &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The program (env became it) and the look's process.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (processesMarked(mark).size() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(processesMarked(mark).size(), 2u);
        ::kill(program, SIGKILL);
        ::waitpid(program, nullptr, 0);
        EXPECT_TRUE(goneInTime(mark)) << "the look's process outlives the program";
    }
}

TEST(GuardedApplication, ADisplayThatStopsAnsweringIsToldWhileTheProgramIsWoken) {
    // The program waits on its first window, a timer of its own waking it ten times a second,
    // when its display stops answering (the server stopped): the start ends with the display's
    // line, as where nothing wakes the program.
    OwnDisplay own;
    ASSERT_NE(own.x.name(), "") << "Xvfb did not start";
    const auto ticking = own.dir / "ticking";
    auto settings = own.settings();
    settings.push_back("PW_PROBE_TICK_FILE=" + ticking.string());
    auto run = std::async(std::launch::async,
                          [&] { return runWithout("guarded_probe", settings, {"window system"}); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(ticking) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(ticking)) << "the probe did not start";
    own.x.stop();
    const auto result = run.get();
    ASSERT_TRUE(result.ended) << "still running, the display silent";
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "guarded_probe: no display to open windows on (the display " +
                              own.x.name() +
                              " does not answer); start it from a desktop session, or with ssh "
                              "-X\n");
}

TEST(GuardedApplication, ADisplayThatAnswersTheProgramIsNeverBlamed) {
    // The display lets the program in but not the watch's own connection: a server at its client
    // limit but for one slot, an authorization that works once, a forwarder that passes one
    // connection and never answers a second. A window manager takes the first window where it is
    // never exposed (started iconic, or put on a desktop that is not shown), or the first window
    // comes long after the start over a slow link. Or a window manager starting as a window
    // program asks for its first windows lets the requests go. The display answers the program:
    // the start goes on, in each of the window programs too.
    Cookies cookies;
    using Takes = testsupport::WindowManagerStandIn::Takes;
    ManagedDisplay iconicDisplay(cookies, Takes::Iconic), framedDisplay(cookies, Takes::Framed),
        startingDisplay(cookies, Takes::Starting),
        startingIconicDisplay(cookies, Takes::StartingIconic);
    ASSERT_TRUE(iconicDisplay.running()) << "Xvfb or the window manager did not start";
    ASSERT_TRUE(framedDisplay.running()) << "Xvfb or the window manager did not start";
    ASSERT_TRUE(startingDisplay.running()) << "Xvfb or the window manager did not start";
    ASSERT_TRUE(startingIconicDisplay.running()) << "Xvfb or the window manager did not start";
    testsupport::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    using Others = testsupport::XRelay::Others;
    const struct {
        const char* others;
        Others kind;
    } kinds[] = {{"refused at the client limit", Others::Full},
                 {"refused for its cookie", Others::Unknown},
                 {"never answered", Others::Unanswered}};
    const struct {
        const char* takes;
        unsigned display;
    } windowManagers[] = {{"started iconic", iconicDisplay.number()},
                          {"on a desktop that is not shown", framedDisplay.number()}};
    struct Row {
        std::string name;
        std::unique_ptr<testsupport::XRelay> relay;
        Start start;
    };
    std::vector<Row> rows;
    const auto add = [&](std::string name, unsigned display, Others others,
                         std::chrono::milliseconds delay, const std::string& program,
                         std::vector<std::string> settings) {
        auto relay = std::make_unique<testsupport::XRelay>(
            display, delay, testsupport::XRelay::Silence::Never, others);
        settings.insert(settings.end(),
                        {"DISPLAY=" + relay->display(), "XAUTHORITY=" + cookies.right.string(),
                         "XDG_RUNTIME_DIR=" + dir.path().string()});
        const auto home = dir / std::to_string(rows.size());
        if (program != "guarded_probe")
            settings.insert(settings.end(),
                            {"XDG_CONFIG_HOME=" + (home / "config").string(),
                             "PITCHWRIGHT_HOME=" + (home / "pitchwright").string(),
                             "SKARP_HOME=" + (home / "skarp").string(), "HOME=" + home.string()});
        Start start{program, settings, {}};
        if (program == "guarded_probe")
            start.args = {"window system"};
        else if (program == "brindle")
            start.args = {"/run"};
        // The programs run on: they are ended a while after a step's bound.
        if (program != "guarded_probe")
            start.limit = std::chrono::seconds(16);
        rows.push_back({std::move(name), std::move(relay), std::move(start)});
    };
    for (const auto& k : kinds) {
        for (const auto& w : windowManagers)
            add(std::string("a second connection ") + k.others + ", the first window " + w.takes,
                w.display, k.kind, std::chrono::milliseconds(0), "guarded_probe",
                {"PW_PROBE_RUN_SECONDS=15"});
    }
    for (const auto& k : kinds)
        add(std::string("a second connection ") + k.others +
                ", over a slow link: the first window comes after a step's bound",
            framedDisplay.number(), k.kind, std::chrono::milliseconds(100), "guarded_probe",
            {"PW_PROBE_ROUND_TRIPS=120"});
    for (const char* program : {"pitchwright", "skarp", "quorl", "brindle"}) {
        add(std::string(program) + ", a second connection refused, on a desktop not shown",
            framedDisplay.number(), Others::Full, std::chrono::milliseconds(0), program, {});
        add(std::string(program) + ", a second connection never answered, started iconic",
            iconicDisplay.number(), Others::Unanswered, std::chrono::milliseconds(0), program, {});
        add(std::string(program) + ", its first windows asked for while the window manager starts",
            startingDisplay.number(), Others::Pass, std::chrono::milliseconds(0), program, {});
        add(std::string(program) + ", its first windows asked for while the window manager " +
                "starts, then started iconic",
            startingIconicDisplay.number(), Others::Pass, std::chrono::milliseconds(0), program,
            {});
    }
    std::vector<Start> starts;
    for (const auto& row : rows) {
        ASSERT_NE(row.relay->display(), "") << row.name;
        starts.push_back(row.start);
    }
    const auto runs = runAllWithout(starts);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const auto& run = runs[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run.err.find("does not answer"), std::string::npos) << run.err;
        if (row.start.program != "guarded_probe") {
            EXPECT_FALSE(run.ended) << "ended with status " << run.exitCode << ": " << run.err;
            continue;
        }
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "started xcb, DISPLAY=" + row.relay->display() + "\n");
        EXPECT_EQ(run.err, "");
    }
    // A window the window manager took iconic is never asked to be mapped again: that would
    // show it.
    EXPECT_EQ(startingIconicDisplay.manager.mapsOfTaken(), 0);
}

TEST(GuardedApplication, AProgramFolderThatDoesNotAnswerIsNamed) {
    // Pitchwright's program folder on a mount that no longer answers, on a display that does:
    // the line names the folder.
    OwnDisplay own;
    ASSERT_NE(own.x.name(), "") << "Xvfb did not start";
    const auto hung = own.dir / "hung";
    auto settings = own.settings();
    settings.insert(settings.end(),
                    {"XDG_CONFIG_HOME=" + (own.dir / "config").string(),
                     "PITCHWRIGHT_HOME=" + (hung / "home").string(),
                     "PW_SHIM_HANG_BELOW=" + hung.string(),
                     "LD_PRELOAD=" + (testsupport::binDir() / "fs_shim.so").string()});
    const auto run = runWithout("pitchwright", settings);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "pitchwright: the program folder " + (hung / "home").string() + " does not answer\n");
}

/// The line of a start that ends for want of a display that answers.
std::string displaySilent(const std::string& program, const std::string& display) {
    return program + ": no display to open windows on (the display " + display +
           " does not answer); start it from a desktop session, or with ssh -X\n";
}

TEST(GuardedApplication, AStartHeldWhereTheSystemHidesItsThreadsEnds) {
    // A sandbox hides /proc (an empty file system over it): the start's watch cannot read what a
    // thread is held on, nor list the program's threads. A start held on a pipe no one writes
    // still ends at its bound, naming no file; where the time the program's thread has run
    // cannot be read either, the whole step is bounded. A display over a slow link, whose start
    // outlasts a step's bound, still serves with /proc hidden.
    OwnDisplay own;
    ASSERT_NE(own.x.name(), "") << "Xvfb did not start";
    const auto held = own.dir / "held";
    ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
    testsupport::XRelay slow(own.x.number(), std::chrono::milliseconds(100),
                             testsupport::XRelay::Silence::Never);
    ASSERT_NE(slow.display(), "");
    const std::string shim = "LD_PRELOAD=" + (testsupport::binDir() / "fs_shim.so").string();
    const std::string somethingElse =
        "guarded_probe: the start waits on something that does not answer (the display " +
        own.x.name() + " answers)\n";
    const struct {
        const char* name;
        std::vector<std::string> env;
        int status;
        std::string out, err;
    } starts[] = {
        {"/proc hidden",
         {"PW_PROBE_HIDE_PROC=1", "PW_PROBE_OPEN=" + held.string()},
         1,
         "",
         somethingElse},
        {"/proc hidden, no clock of the thread's time",
         {"PW_PROBE_HIDE_PROC=1", "PW_PROBE_OPEN=" + held.string(), "PW_SHIM_NO_CPU_CLOCK=1", shim},
         1,
         "",
         somethingElse},
        {"no clock of the thread's time, /proc there",
         {"PW_PROBE_OPEN=" + held.string(), "PW_SHIM_NO_CPU_CLOCK=1", shim},
         1,
         "",
         "guarded_probe: the file " + held.string() + " does not answer\n"},
        {"/proc hidden, over a slow link",
         {"PW_PROBE_HIDE_PROC=1", "DISPLAY=" + slow.display(), "PW_PROBE_ROUND_TRIPS=120"},
         0,
         "started xcb, DISPLAY=" + slow.display() + "\n",
         ""},
    };
    std::vector<Start> runs;
    for (const auto& start : starts) {
        runs.push_back({"guarded_probe", own.settings(), {"window system"}});
        runs.back().settings.insert(runs.back().settings.end(), start.env.begin(), start.env.end());
    }
    const auto results = runAllWithout(runs);
    for (std::size_t i = 0; i < std::size(starts); ++i) {
        SCOPED_TRACE(starts[i].name);
        const auto& run = results[i];
        ASSERT_TRUE(run.ended) << "still running: " << run.err;
        if (run.out == "cannot hide /proc\n")
            GTEST_SKIP() << "/proc cannot be hidden here (a mount namespace takes root)";
        EXPECT_EQ(run.exitCode, starts[i].status);
        EXPECT_EQ(run.out, starts[i].out);
        EXPECT_EQ(run.err, starts[i].err);
    }
}

/// A session bus of the test's own (dbus-daemon) that answers, with no service to start;
/// address() is empty where none could be started.
class SessionBus {
public:
    explicit SessionBus(const std::filesystem::path& folder) {
        const auto socket = folder / "bus", config = folder / "bus.conf";
        testsupport::writeFile(
            config, "<busconfig><type>session</type><listen>unix:path=" + socket.string() +
                        "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
                        "user=\"*\"/><allow send_destination=\"*\" eavesdrop=\"true\"/><allow "
                        "eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        std::vector<std::string> args = {"dbus-daemon", "--nofork", "--nopidfile",
                                         "--config-file=" + config.string()};
        auto argv = testsupport::argvOf(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_pid > 0 && !std::filesystem::exists(socket) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (m_pid > 0 && std::filesystem::exists(socket))
            m_address = "unix:path=" + socket.string();
    }
    ~SessionBus() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
    const std::string& address() const { return m_address; }

private:
    pid_t m_pid = -1;
    std::string m_address;
};

TEST(GuardedApplication, ADisplaySilentAfterTheSessionBusIsNotBlamedOnIt) {
    // The session bus answers; the display falls silent at the look-up of the window manager's
    // state, the start's own first question on the program's connection: the display is told,
    // and the program does not start again without the bus.
    OwnDisplay own;
    ASSERT_NE(own.x.name(), "") << "Xvfb did not start";
    SessionBus bus(own.dir.path());
    if (bus.address().empty())
        GTEST_SKIP() << "no dbus-daemon here";
    testsupport::XRelay silent(own.x.number(), std::chrono::milliseconds(0),
                               testsupport::XRelay::Silence::AtWindowStateLookUp);
    ASSERT_NE(silent.display(), "");
    auto settings = own.settings();
    settings.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address());
    auto working = settings;
    settings.push_back("DISPLAY=" + silent.display());
    const auto runs = runAllWithout({{"guarded_probe", settings, {"window system"}},
                                     {"guarded_probe", working, {"window system"}}});
    ASSERT_TRUE(runs[0].ended);
    EXPECT_EQ(runs[0].exitCode, 1);
    EXPECT_EQ(runs[0].err, displaySilent("guarded_probe", silent.display()));
    ASSERT_TRUE(runs[1].ended);
    EXPECT_EQ(runs[1].exitCode, 0) << runs[1].err;
    EXPECT_EQ(runs[1].out, "started xcb, DISPLAY=" + own.x.name() + "\n");
    EXPECT_EQ(runs[1].err, "");
}

TEST(GuardedApplication, AFileOnAMountThatAnswersLateIsNamed) {
    // A mount whose server answers each look-up long after a step's bound (or no more): the
    // program's thread waits in the kernel, where no signal reaches it. The user's configuration
    // there holds the window library while the application object is made, before the window
    // system starts; a file there holds the start once it has; Pitchwright's program folder
    // lies there, or only its temp/, linked there; the session bus's socket lies there, which
    // holds the thread that connects to it for good (the program cannot start again without the
    // bus, as it can where the bus only does not answer). The display answers: the line names
    // the file, and the link that leads there.
    OwnDisplay own;
    ASSERT_NE(own.x.name(), "") << "Xvfb did not start";
    const auto mount = own.dir / "mnt", home = own.dir / "home";
    std::filesystem::create_directories(home / "pitchwright");
    std::filesystem::create_symlink(mount / "temp", home / "pitchwright" / "temp");
    struct Row {
        const char* name;
        Start start;
        std::string err;
    };
    const auto program = [&](const std::string& name, std::vector<std::string> env) {
        auto settings = own.settings();
        settings.push_back("HOME=" + home.string());
        settings.insert(settings.end(), env.begin(), env.end());
        return Start{name, settings,
                     name == "guarded_probe" ? std::vector<std::string>{"window system"}
                                             : std::vector<std::string>{}};
    };
    const std::string logging = (mount / "config" / "QtProject" / "qtlogging.ini").string();
    std::vector<Row> rows = {
        {"the configuration there, before the window system",
         program("guarded_probe", {"XDG_CONFIG_HOME=" + (mount / "config").string()}),
         "guarded_probe: the file " + logging + " does not answer\n"},
        {"a file there, after the window system",
         program("guarded_probe", {"PW_PROBE_LOOK=" + (mount / "f").string()}),
         "guarded_probe: the file " + (mount / "f").string() + " does not answer\n"},
        {"the program folder there",
         program("pitchwright", {"PITCHWRIGHT_HOME=" + (mount / "home").string()}),
         "pitchwright: the program folder " + (mount / "home").string() + " does not answer\n"},
        {"the session bus's socket there",
         program("guarded_probe",
                 {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (mount / "bus").string()}),
         "guarded_probe: the file " + (mount / "bus").string() + " does not answer\n"},
        {"temp/ linked there",
         program("pitchwright", {"PITCHWRIGHT_HOME=" + (home / "pitchwright").string()}),
         "pitchwright: the file " + (mount / "temp").string() + " does not answer (the link " +
             (home / "pitchwright" / "temp").string() + " leads there)\n"},
    };
    for (const char* name : {"skarp", "quorl"})
        rows.push_back({name, program(name, {"XDG_CONFIG_HOME=" + (mount / "config").string()}),
                        std::string(name) + ": the file " + logging + " does not answer\n"});
    // Mounted, and the programs run, in a mount namespace of the test's own: nothing else meets
    // the mount.
    const auto said = testsupport::inOwnMountNamespace([&] {
        testsupport::SlowMount slow(mount, std::chrono::seconds(14));
        if (!slow.running())
            return std::string("no mount");
        std::vector<Start> starts;
        for (const auto& row : rows)
            starts.push_back(row.start);
        std::string told;
        for (const auto& run : runAllWithout(starts))
            told += std::to_string(run.exitCode) + (run.ended ? "" : " running") + "|" + run.err +
                    '\x1e';
        return told;
    });
    if (!said || *said == "no mount")
        GTEST_SKIP() << "no FUSE mount of the test's own here (it takes root and /dev/fuse)";
    std::size_t at = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto end = said->find('\x1e', at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(said->substr(at, end - at), "1|" + row.err);
        at = end + 1;
    }
}

TEST(GuardedApplication, TheStartIsOverOnceTheDisplayTakesAWindowAndAsksNoMore) {
    // The display takes the first window: mapped, started iconic, put on a desktop that is not
    // shown, or taken only when asked again by a window manager that was starting. The start is
    // then over: its questions on the program's connection stop (no request, and no timer of
    // theirs, while the program idles after it), and no window a window manager has taken is
    // asked to be mapped again (which it would take as the user's asking to show an iconic
    // window). Where the program's thread
    // waits past a step's bound once its window is asked for, only the watch's own questions
    // tell the window taken, and the start is over all the same.
    Cookies cookies;
    VirtualDisplay plain(cookies.right);
    ASSERT_NE(plain.name(), "") << "Xvfb did not start";
    using Takes = testsupport::WindowManagerStandIn::Takes;
    ManagedDisplay iconic(cookies, Takes::Iconic), framed(cookies, Takes::Framed),
        starting(cookies, Takes::Starting), startingIconic(cookies, Takes::StartingIconic);
    for (const ManagedDisplay* display : {&iconic, &framed, &starting, &startingIconic})
        ASSERT_TRUE(display->running()) << "Xvfb or the window manager did not start";
    testsupport::TempDir runtime;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    const struct {
        const char* name;
        std::string display;
        bool waits;
    } rows[] = {
        {"mapped", plain.name(), false},
        {"started iconic", iconic.name(), false},
        {"on a desktop not shown", framed.name(), false},
        {"taken when asked again", starting.name(), false},
        {"started iconic when asked again", startingIconic.name(), false},
        {"mapped, the program waiting", plain.name(), true},
        {"started iconic, the program waiting", iconic.name(), true},
        {"on a desktop not shown, the program waiting", framed.name(), true},
    };
    std::vector<Start> starts;
    for (const auto& row : rows) {
        starts.push_back({"guarded_probe",
                          {"DISPLAY=" + row.display, "XAUTHORITY=" + cookies.right.string(),
                           "XDG_RUNTIME_DIR=" + runtime.path().string(), "PW_PROBE_RUN_SECONDS=6",
                           "PW_PROBE_IDLE_REQUESTS=1"},
                          {"window system"}});
        if (row.waits)
            starts.back().settings.push_back("PW_PROBE_WAIT_AFTER_SHOW=12");
    }
    const auto runs = runAllWithout(starts);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const auto& run = runs[i];
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out,
                  "started xcb, DISPLAY=" + rows[i].display + ", idle requests 0, idle timers 0\n");
        EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(iconic.manager.mapsOfTaken(), 0);
    EXPECT_EQ(startingIconic.manager.mapsOfTaken(), 0);
}

} // namespace
