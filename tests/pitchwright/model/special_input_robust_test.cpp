// The stadium readers given a pipe, a link to /dev/zero or a folder where a file belongs: each
// command ends at once with the reader's own can't-open message, in little memory, and writes
// nothing.
#include "tests/common/test_support.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;

struct BoundedRun {
    bool ended = false; // false: still running after the limit, then killed
    int exitCode = -1;
    long maxResidentKb = 0;
    std::string out;
    std::string err;
};

// Runs coretool in `folder`, killing it when it has not ended after `limit`.
BoundedRun runCoretool(const std::vector<std::string>& args, const fs::path& folder,
                       std::chrono::seconds limit = std::chrono::seconds(5)) {
    BoundedRun run;
    TempDir logs;
    std::vector<std::string> strings{(testsupport::binDir() / "coretool").string()};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (logs / "out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (logs / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return run;
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.ended = true;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.maxResidentKb = usage.ru_maxrss;
    run.out = readFile(logs / "out");
    run.err = readFile(logs / "err");
    return run;
}

enum class Kind { Pipe, DevZero, Folder };

// Puts a special file at `path`: a pipe nobody writes to, a link to /dev/zero, or a folder.
void makeSpecial(Kind kind, const fs::path& path) {
    if (kind == Kind::Pipe)
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else if (kind == Kind::DevZero)
        fs::create_symlink("/dev/zero", path);
    else
        fs::create_directory(path);
}

bool unchanged(Kind kind, const fs::path& path) {
    switch (kind) {
    case Kind::Pipe:
        return fs::is_fifo(fs::symlink_status(path));
    case Kind::DevZero:
        return fs::is_symlink(fs::symlink_status(path)) && fs::read_symlink(path) == "/dev/zero";
    case Kind::Folder:
        return fs::is_directory(fs::symlink_status(path)) && fs::is_empty(path);
    }
    return false;
}

TEST(SpecialInput, EveryReaderRefusesPipesDevicesAndFolders) {
    // Messages as the batch tool echoes them (TITLE|ICON|TEXT, CR LF written as \r\n).
    const struct {
        const char* input;
        std::vector<std::string> args; // IN stands for the input
        std::string message;           // expected on standard error, IN for the input
    } cases[] = {
        {"in.oif", {"oif-dump", "IN"}, "VORN Pitchwright|exclamation|Invalid OIF file!\n"},
        {"in.oif",
         {"oif-merge", "IN", "out.oif"},
         "VORN Pitchwright|exclamation|Invalid OIF file!\n"},
        {"in.3ds",
         {"3ds-dump", "IN"},
         "VORN Pitchwright|exclamation|Cannot open the 3ds file\\r\\nIN\n"},
        {"in.3ds",
         {"3ds-to-oif", "IN", "out.oif"},
         "VORN Pitchwright|exclamation|Cannot open the 3ds file\\r\\nIN\n"},
        {"in.txt",
         {"import-crowds", "IN", "out.oif", "--seed", "1"},
         "VORN Pitchwright|exclamation|Cannot open the RAV text file\\r\\nIN\n"},
        {"in.txt",
         {"rhino-script", "IN", "out.txt", "tex/"},
         "VORN Pitchwright|exclamation|Cannot read the RAV exported text IN.\n"},
        {"in.wrl", {"vrml-parse", "IN"}, "coretool: cannot read IN: "},
        {"in.png",
         {"texture-import", "home", "tp00", "IN"},
         "Pitchwright|exclamation|Cannot import the picture IN.\n"},
    };
    for (Kind kind : {Kind::Pipe, Kind::DevZero, Kind::Folder}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.args[0]) + " on a " +
                         (kind == Kind::Pipe      ? "pipe"
                          : kind == Kind::DevZero ? "link to /dev/zero"
                                                  : "folder"));
            TempDir dir;
            makeSpecial(kind, dir / c.input);
            std::vector<std::string> args = c.args;
            for (auto& a : args) {
                if (a == "IN")
                    a = c.input;
            }
            const auto run = runCoretool(args, dir.path());
            ASSERT_TRUE(run.ended) << "still running after 5 s";
            EXPECT_NE(run.exitCode, 0);
            EXPECT_LT(run.maxResidentKb, 64 * 1024);
            std::string message = c.message;
            if (const auto at = message.find("IN"); at != std::string::npos)
                message.replace(at, 2, c.input);
            EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
            EXPECT_TRUE(unchanged(kind, dir / c.input));
            EXPECT_FALSE(fs::exists(dir / "out.oif"));
            EXPECT_FALSE(fs::exists(dir / "out.txt"));
        }
    }
}

TEST(SpecialInput, SettingsFileThatIsNoRegularFileIsNeitherReadNorReplaced) {
    for (Kind kind : {Kind::Pipe, Kind::DevZero, Kind::Folder}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TempDir dir;
        makeSpecial(kind, dir / "config.ini");
        const auto get =
            runCoretool({"ini-get", dir.path().string(), "Startup", "Maximise"}, dir.path());
        ASSERT_TRUE(get.ended) << "ini-get still running after 5 s";
        EXPECT_EQ(get.exitCode, 0);
        EXPECT_EQ(get.out, "\n");
        const auto set =
            runCoretool({"ini-set", dir.path().string(), "Startup", "Maximise", "1"}, dir.path());
        ASSERT_TRUE(set.ended) << "ini-set still running after 5 s";
        EXPECT_EQ(set.exitCode, 1);
        EXPECT_EQ(set.err, "could not write " + (dir / "config.ini").string() + "\n");
        EXPECT_TRUE(unchanged(kind, dir / "config.ini"));
    }
}

} // namespace
