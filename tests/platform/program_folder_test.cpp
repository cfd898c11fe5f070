// The program folder: the executable's folder in a build tree, a folder of the user's own for an
// installed copy (marked by the install), the environment's override before both; and the first
// start of an installed copy, which makes that folder with the shipped settings.
#include "platform/process/Process.h"
#include "platform/settings/ProgramFolder.h"
#include "tests/common/test_support.h"

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::EnvValue;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

/// An installed copy's folder of executables (with its mark and shipped config.ini), a build
/// tree's folder, and a home folder.
class ProgramFolderTest : public ::testing::Test {
protected:
    ProgramFolderTest() {
        writeFile(installed / platform::kInstalledMark, "");
        writeFile(installed / "config.ini", "[Startup]\nShipped=1\n");
        writeFile(built / "config.ini", "[Startup]\nBuilt=1\n");
    }
    testsupport::TempDir dir;
    fs::path installed = dir / "usr-lib";
    fs::path built = dir / "bin";
    fs::path home = dir / "home";
    EnvValue homeVar{"HOME", home.string()};
    EnvValue dataVar{"XDG_DATA_HOME", std::nullopt};
    EnvValue programVar{"PITCHWRIGHT_HOME", std::nullopt};
};

TEST_F(ProgramFolderTest, TheInstallsMarkChoosesAFolderOfTheUsersOwn) {
    const fs::path own = home / ".local" / "share" / "Pitchwright";
    const struct {
        const char* name;
        std::optional<std::string> data, program;
        fs::path exeFolder, want;
    } cases[] = {
        {"build tree", std::nullopt, std::nullopt, built, built},
        {"installed", std::nullopt, std::nullopt, installed, own},
        {"installed, XDG_DATA_HOME", (dir / "data").string(), std::nullopt, installed,
         dir / "data" / "Pitchwright"},
        {"installed, relative XDG_DATA_HOME is not used", "data", std::nullopt, installed, own},
        {"installed, empty XDG_DATA_HOME", "", std::nullopt, installed, own},
        {"installed, PITCHWRIGHT_HOME", std::nullopt, (dir / "mine").string(), installed,
         dir / "mine"},
        {"build tree, PITCHWRIGHT_HOME", std::nullopt, (dir / "mine").string(), built,
         dir / "mine"},
        // Taken as it names a folder now: the programs started get its files' paths, and they
        // run in a folder of their own.
        {"build tree, relative PITCHWRIGHT_HOME", std::nullopt, "mine", built,
         fs::current_path() / "mine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EnvValue data("XDG_DATA_HOME", c.data);
        const EnvValue program("PITCHWRIGHT_HOME", c.program);
        EXPECT_EQ(platform::programFolderFor(c.exeFolder), c.want);
    }

    // The mark is a file: a folder of that name marks nothing.
    fs::remove(installed / platform::kInstalledMark);
    fs::create_directories(installed / platform::kInstalledMark);
    EXPECT_EQ(platform::programFolderFor(installed), installed);
}

TEST_F(ProgramFolderTest, SkarpHasAFolderAndAVariableOfItsOwn) {
    platform::setProgramHomeVariable("SKARP_HOME");
    platform::setUserProgramFolderName("Skarp");
    {
        const EnvValue program("PITCHWRIGHT_HOME", (dir / "pw").string());
        EXPECT_EQ(platform::programFolderFor(installed), home / ".local" / "share" / "Skarp");
        const EnvValue skarp("SKARP_HOME", (dir / "sk").string());
        EXPECT_EQ(platform::programFolderFor(installed), dir / "sk");
    }
    platform::setProgramHomeVariable("PITCHWRIGHT_HOME");
    platform::setUserProgramFolderName("Pitchwright");
}

TEST_F(ProgramFolderTest, TheFirstStartOfAnInstalledCopyMakesTheFolderWithTheShippedSettings) {
    const fs::path own = home / ".local" / "share" / "Pitchwright";
    EXPECT_EQ(platform::prepareProgramFolder(installed), "");
    EXPECT_EQ(readFile(own / "config.ini"), "[Startup]\nShipped=1\n");
    EXPECT_EQ(testsupport::folderNames(own), std::vector<std::string>{"config.ini"});

    // Whatever lies in the folder is never written through: the copy is made under a fresh
    // name, and config.ini becomes a file of its own.
    fs::remove(own / "config.ini");
    writeFile(dir / "notes.txt", "my notes");
    fs::create_symlink(dir / "notes.txt", own / ".config.ini.part");
    EXPECT_EQ(platform::prepareProgramFolder(installed), "");
    EXPECT_EQ(readFile(dir / "notes.txt"), "my notes");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(own / "config.ini")));
    EXPECT_EQ(readFile(own / "config.ini"), "[Startup]\nShipped=1\n");
    EXPECT_EQ(testsupport::folderNames(own),
              (std::vector<std::string>{".config.ini.part", "config.ini"}));

    // The user's settings are never replaced.
    writeFile(own / "config.ini", "[Startup]\nNewProj=1\n");
    EXPECT_EQ(platform::prepareProgramFolder(installed), "");
    EXPECT_EQ(readFile(own / "config.ini"), "[Startup]\nNewProj=1\n");

    // A dangling link is the user's too: nothing is written where it points.
    fs::remove(own / "config.ini");
    fs::create_symlink(dir / "elsewhere.ini", own / "config.ini");
    EXPECT_EQ(platform::prepareProgramFolder(installed), "");
    EXPECT_FALSE(fs::exists(dir / "elsewhere.ini"));

    // Nothing is made for a build tree or a folder the environment names.
    fs::remove_all(home);
    EXPECT_EQ(platform::prepareProgramFolder(built), "");
    {
        const EnvValue program("PITCHWRIGHT_HOME", (dir / "mine").string());
        EXPECT_EQ(platform::prepareProgramFolder(installed), "");
    }
    EXPECT_FALSE(fs::exists(home));
    EXPECT_FALSE(fs::exists(dir / "mine"));
}

TEST_F(ProgramFolderTest, AFolderThatCannotBeMadeIsNamed) {
    // A plain file where the folder's parent should be.
    writeFile(home / ".local" / "share", "a file");
    const auto why = platform::prepareProgramFolder(installed);
    EXPECT_EQ(why.rfind("the program folder " +
                            (home / ".local" / "share" / "Pitchwright").string() +
                            " cannot be made (",
                        0),
              0u)
        << why;
    EXPECT_EQ(readFile(home / ".local" / "share"), "a file");
}

// Without HOME, or with one that is no absolute path (it would name a folder of wherever the
// program was started), the account's home folder serves.
TEST_F(ProgramFolderTest, WithoutHomeTheAccountsHomeFolderServes) {
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>("home"),
          std::optional<std::string>(".")}) {
        SCOPED_TRACE(value.value_or("unset"));
        const EnvValue noHome("HOME", value);
        EXPECT_EQ(platform::userHomeFolder(), fs::path(account->pw_dir));
        EXPECT_EQ(platform::programFolderFor(installed),
                  fs::path(account->pw_dir) / ".local" / "share" / "Pitchwright");
    }
}

// A window program takes the user's folders named by relative paths out of its environment at
// its start, before the window library and the programs it starts read them: they take the
// folders under the home folder instead, as userBaseFolder does. Absolute ones stay. A HOME that
// is missing, empty or relative becomes the account's home folder.
TEST_F(ProgramFolderTest, RelativeUserFoldersLeaveTheEnvironment) {
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    const struct {
        const char* variable;
        std::optional<std::string> value, want;
    } cases[] = {
        {"XDG_CONFIG_HOME", "relcfg", std::nullopt},
        {"XDG_CONFIG_HOME", ".", std::nullopt},
        {"XDG_CONFIG_HOME", "", std::nullopt},
        {"XDG_CONFIG_HOME", (dir / "config").string(), (dir / "config").string()},
        {"XDG_DATA_HOME", "reldata", std::nullopt},
        {"XDG_DATA_HOME", (dir / "data").string(), (dir / "data").string()},
        {"XDG_CACHE_HOME", "relcache", std::nullopt},
        {"XDG_STATE_HOME", "./state", std::nullopt},
        {"XDG_CACHE_HOME", std::nullopt, std::nullopt},
        {"HOME", "relhome", std::string(account->pw_dir)},
        {"HOME", "", std::string(account->pw_dir)},
        {"HOME", std::nullopt, std::string(account->pw_dir)},
        {"HOME", home.string(), home.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value.value_or("(unset)"));
        const EnvValue variable(c.variable, c.value);
        platform::dropRelativeUserFolders();
        const char* now = std::getenv(c.variable);
        EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.want);
    }
}

// Where /proc/self/exe cannot be read there is no executable's folder: the current folder is
// never taken in its place, so nothing lying there is a shipped program, the install's mark or
// the guide, and what needs the folder says why it has none.
TEST_F(ProgramFolderTest, WithoutTheExecutablesPathThereIsNoExecutablesFolder) {
    const fs::path here = dir / "downloaded";
    for (const char* name : {"drovik", "brindle", "xdg-open"}) {
        writeFile(here / name, "#!/bin/sh\ntouch \"$0.ran\"\n");
        fs::permissions(here / name, fs::perms::owner_all);
    }
    writeFile(here / platform::kInstalledMark, "");
    writeFile(here / "help" / "index.html", "planted");
    const testsupport::CurrentFolder current(here);
    const EnvValue path("PATH", "/nonexistent");
    platform::readExecutableThrough(dir / "no-such-link");
    EXPECT_EQ(platform::executablePath(), fs::path());
    EXPECT_EQ(platform::executableFolder(), fs::path());
    EXPECT_FALSE(platform::installedAt(platform::executableFolder()));
    EXPECT_EQ(platform::programFolder(), fs::path());
    EXPECT_EQ(platform::prepareProgramFolder(platform::executableFolder()),
              platform::kNoProgramFolderWithoutExecutable);
    EXPECT_STREQ(platform::noProgramFolderReason(), platform::kNoProgramFolderWithoutExecutable);
    EXPECT_EQ(platform::shippedPath("help"), fs::path());
    for (const char* name : {"drovik", "brindle", "xdg-open"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(platform::shippedProgram(name), fs::path());
        EXPECT_EQ(platform::findProgram(name), std::nullopt);
    }
    EXPECT_FALSE(platform::spawnProcess(platform::shippedProgram("drovik"), {}));
    EXPECT_EQ(platform::lastStartError(), platform::kNoExecutableFolder);
    {
        // A folder of the user's own still serves, and the guide is looked for there only.
        const EnvValue program("PITCHWRIGHT_HOME", (dir / "mine").string());
        EXPECT_EQ(platform::programFolder(), dir / "mine");
        EXPECT_EQ(platform::shippedPath("help"), dir / "mine" / "help");
        EXPECT_EQ(platform::prepareProgramFolder(platform::executableFolder()), "");
        EXPECT_STREQ(platform::noProgramFolderReason(), platform::kNoUserProgramFolder);
    }
    platform::readExecutableThrough({});
    EXPECT_EQ(platform::executableFolder(), fs::read_symlink("/proc/self/exe").parent_path());
    for (const char* name : {"drovik", "brindle", "xdg-open"})
        EXPECT_FALSE(fs::exists(here / (std::string(name) + ".ran"))) << name;
}

// The same on a system whose /proc is hidden: a file system of no processes mounted over it.
TEST_F(ProgramFolderTest, AHiddenProcLeavesNoExecutablesFolder) {
    const auto seen = testsupport::inOwnMountNamespace([] {
        if (::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            return std::string("cannot mount");
        return std::string("[") + platform::executablePath().string() + "][" +
               platform::shippedProgram("drovik").string() + "]";
    });
    if (!seen || *seen == "cannot mount")
        GTEST_SKIP() << "no mount namespace of the test's own can be made here";
    EXPECT_EQ(*seen, "[][]");
}

// The programs shipped with the toolset come from beside the executable only: the program folder
// holds data, and a drovik or brindle lying there (stale, or planted) is never run. The guide of
// the user's own is still read from there.
TEST_F(ProgramFolderTest, ShippedProgramsComeFromBesideTheExecutableOnly) {
    const EnvValue program("PITCHWRIGHT_HOME", (dir / "mine").string());
    for (const char* name : {"drovik", "brindle"}) {
        SCOPED_TRACE(name);
        writeFile(dir / "mine" / name, "#!/bin/sh\n");
        fs::permissions(dir / "mine" / name, fs::perms::owner_all);
        EXPECT_EQ(platform::shippedProgram(name), platform::executableFolder() / name);
        EXPECT_NE(platform::findProgram(name), std::optional(dir / "mine" / name));
    }
    writeFile(dir / "mine" / "help" / "index.html", "mine");
    EXPECT_EQ(platform::shippedPath("help"), dir / "mine" / "help");
}

// Without XDG_DATA_HOME, HOME or an account (a user id the system does not know, as containers
// run), an installed copy has no program folder: it says so and makes nothing, neither a
// folder of the user's nor anything beside its executables; a build tree keeps its own.
TEST_F(ProgramFolderTest, WithoutAnAccountAnInstalledCopyHasNoProgramFolder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking a user id without an account takes root";
    uid_t stranger = 52345;
    while (::getpwuid(stranger))
        ++stranger;
    // Beside the executables everything may be written by that user.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    ASSERT_EQ(::chown(installed.c_str(), stranger, stranger), 0);
    const auto seen = testsupport::inChildProcess([&]() -> std::optional<std::string> {
        ::unsetenv("HOME");
        if (::setresgid(stranger, stranger, stranger) != 0 ||
            ::setresuid(stranger, stranger, stranger) != 0)
            return std::nullopt;
        return platform::programFolderFor(installed).string() + "|" +
               platform::prepareProgramFolder(installed) + "|" +
               platform::programFolderFor(built).string();
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, std::string("|") + platform::kNoUserProgramFolder + "|" + built.string());
    EXPECT_EQ(testsupport::folderNames(installed),
              (std::vector<std::string>{"config.ini", platform::kInstalledMark}));
}

TEST_F(ProgramFolderTest, ShippedSettingsThatCannotBeReadAreNamed) {
    fs::remove(installed / "config.ini");
    const auto why = platform::prepareProgramFolder(installed);
    const fs::path own = home / ".local" / "share" / "Pitchwright";
    EXPECT_EQ(why.rfind("the shipped settings cannot be copied into " + own.string() + " (", 0), 0u)
        << why;
    EXPECT_EQ(testsupport::folderNames(own), std::vector<std::string>{}) << "no half file stays";
}

} // namespace
