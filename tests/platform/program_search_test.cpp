// Where started programs come from and what they find around them: nothing lying in the current
// folder, or named by a relative path or PATH entry, runs, neither by our start nor by what the
// started program starts in turn.
#include "platform/process/Process.h"
#include "platform/settings/ProgramFolder.h"
#include "tests/common/test_support.h"

#include <chrono>
#include <pwd.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::CurrentFolder;
using testsupport::EnvValue;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

void writeScript(const fs::path& file, const std::string& body) {
    writeFile(file, "#!/bin/sh\n" + body);
    fs::permissions(file, fs::perms::owner_all);
}

// Waits for a started child to end; false when it still runs after a minute (a hung child).
bool ended(std::int64_t id) {
    for (int i = 0; i < 6000 && platform::childRunning(id); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !platform::childRunning(id);
}

// The account's own home where this user may enter it, else "/": where a program is started
// when HOME names nothing usable.
fs::path accountHomeOrRoot() {
    const passwd* account = ::getpwuid(::geteuid());
    std::error_code ec;
    if (account && account->pw_dir && fs::path(account->pw_dir).is_absolute() &&
        fs::is_directory(account->pw_dir, ec) && ::access(account->pw_dir, X_OK) == 0)
        return account->pw_dir;
    return "/";
}

} // namespace

TEST(ProgramSearch, OnlyPathsAbsoluteFoldersAreSearched) {
    const fs::path standard = [] {
        const EnvValue none("PATH", std::nullopt);
        return platform::programSearchFolders().front();
    }();
    EXPECT_TRUE(standard.is_absolute()) << standard;
    const struct {
        const char* name;
        std::optional<std::string> path;
        std::vector<fs::path> want; // empty: the system's standard folders
    } cases[] = {
        {"plain", "/a:/b", {"/a", "/b"}},
        {"empty entries", ":/a::/b:", {"/a", "/b"}},
        {"dot and relative", ".:./bin:bin:/a:../x", {"/a"}},
        {"a tilde is no home without a shell", "~/bin:/a", {"/a"}},
        {"only relative ones", ".:bin:", {}},
        {"empty", "", {}},
        {"unset", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EnvValue path("PATH", c.path);
        const auto folders = platform::programSearchFolders();
        if (c.want.empty()) {
            ASSERT_FALSE(folders.empty());
            EXPECT_EQ(folders.front(), standard);
            for (const auto& folder : folders)
                EXPECT_TRUE(folder.is_absolute()) << folder;
        } else {
            EXPECT_EQ(folders, c.want);
        }
    }
}

// A program named by a relative path would be a file of the current folder: it is refused with
// a reason of its own, whether or not such a file lies there.
TEST(ProgramSearch, AProgramNamedByARelativePathIsNeverStarted) {
    testsupport::TempDir dir;
    writeScript(dir / "viewers" / "show", "touch \"$0.ran\"\n");
    writeScript(dir / "show", "touch \"$0.ran\"\n");
    const CurrentFolder here(dir.path());
    for (const char* program : {"viewers/show", "./show", "./viewers/show"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(platform::findProgram(program), std::nullopt);
        EXPECT_FALSE(platform::spawnProcess(program, {}, {}, platform::ChildStreams::Discarded));
        EXPECT_EQ(platform::lastStartError(),
                  "it is named by a relative path, which is not taken from the current folder");
    }
    EXPECT_EQ(platform::findProgram(dir / "viewers" / "show"), dir / "viewers" / "show");
    EXPECT_FALSE(fs::exists(dir / "viewers" / "show.ran"));
    EXPECT_FALSE(fs::exists(dir / "show.ran"));
}

TEST(ProgramSearch, AStartedProgramRunsInTheUsersHomeUnlessTheCallerNamesAFolder) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "here" / "home");
    const CurrentFolder here(dir / "here");
    const struct {
        const char* name;
        std::optional<std::string> home;
        fs::path want;
    } cases[] = {
        {"HOME", (dir / "home").string(), fs::canonical(dir / "home")},
        {"no HOME", std::nullopt, accountHomeOrRoot()},
        {"a relative HOME", "home", accountHomeOrRoot()},
        {"a HOME that is not there", (dir / "gone").string(), "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EnvValue home("HOME", c.home);
        EXPECT_EQ(fs::canonical(platform::defaultWorkingFolder()), fs::canonical(c.want));
        fs::remove(dir / "pwd");
        const auto id =
            platform::spawnProcess("sh", {"-c", "pwd -P > \"$0\"", (dir / "pwd").string()});
        ASSERT_TRUE(id);
        ASSERT_TRUE(ended(*id));
        EXPECT_EQ(readFile(dir / "pwd"), fs::canonical(c.want).string() + "\n");
    }
    // A folder the caller names is kept.
    const auto id = platform::spawnProcess("sh", {"-c", "pwd -P > \"$0\"", (dir / "pwd").string()},
                                           dir / "home");
    ASSERT_TRUE(id);
    ASSERT_TRUE(ended(*id));
    EXPECT_EQ(readFile(dir / "pwd"), fs::canonical(dir / "home").string() + "\n");
}

// The desktop's opener started for a web page, with an opener and its helpers planted in the
// folder the user started from and in the folders PATH's relative entries lead to there: the
// system's opener runs, in the user's home, with PATH's absolute folders only, so that none of
// the helpers it looks up by name comes from the planted ones.
TEST(ProgramSearch, APlantedOpenerAndItsHelpersNeverRun) {
    testsupport::TempDir dir;
    const fs::path here = dir / "downloaded";
    const fs::path system = dir / "system";
    const char* helpers[] = {"xdg-open", "x-www-browser", "www-browser",
                             "which",    "run-mailcap",   "sensible-browser",
                             "gio",      "kde-open",      "planted-only"};
    for (const fs::path& folder : {here, here / "bin", here / "~" / "bin"}) {
        for (const char* name : helpers)
            writeScript(folder / name, "echo \"" + (folder / name).string() + "\" >> \"" +
                                           (dir / "ran").string() + "\"\n");
    }
    // The system's opener says where it runs and with what PATH, where each helper would be
    // found, and runs the one that only the planted folders hold.
    std::string look;
    for (const char* name : helpers)
        look += "command -v " + std::string(name) + " >> \"" + (dir / "found").string() + "\"\n";
    writeScript(system / "xdg-open",
                "pwd -P > \"" + (dir / "seen").string() + "\"\necho \"$PATH\" >> \"" +
                    (dir / "seen").string() + "\"\necho \"$1\" >> \"" + (dir / "seen").string() +
                    "\"\n" + look + "planted-only \"$1\" 2> /dev/null\nexit 0\n");
    fs::create_directories(dir / "home");
    const EnvValue home("HOME", (dir / "home").string());
    const CurrentFolder current(here);
    const std::string sys = system.string();
    for (const std::string& path :
         {":" + sys + ":/usr/bin:/bin", sys + ":/usr/bin:/bin:", sys + "::/usr/bin:/bin",
          ".:" + sys + ":/usr/bin:/bin", "bin:" + sys + ":/usr/bin:/bin",
          "./bin:" + sys + ":/usr/bin:/bin", "~/bin:" + sys + ":/usr/bin:/bin"}) {
        SCOPED_TRACE("PATH=" + path);
        fs::remove(dir / "ran");
        fs::remove(dir / "seen");
        fs::remove(dir / "found");
        const EnvValue searched("PATH", path);
        const auto id = platform::openAddress("https://example.org/page");
        ASSERT_TRUE(id) << platform::lastStartError();
        ASSERT_TRUE(ended(*id));
        EXPECT_EQ(readFile(dir / "ran"), "");
        EXPECT_EQ(readFile(dir / "seen"), fs::canonical(dir / "home").string() + "\n" + sys +
                                              ":/usr/bin:/bin\nhttps://example.org/page\n");
        const auto found = readFile(dir / "found");
        EXPECT_EQ(found.find(here.string()), std::string::npos) << found;
        EXPECT_EQ(found.find(sys + "/xdg-open"), 0u) << found;
    }
}
