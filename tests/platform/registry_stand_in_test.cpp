// The registry stand-in: values from the per-user file, and Brindle's folder defaulting to the
// executable's folder that holds our brindle, never to the program folder.
#include "platform/settings/ProgramFolder.h"
#include "platform/settings/RegistryStandIn.h"
#include "tests/common/test_support.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::writeFile;

namespace {

const char* kBrindle = "HKEY_CURRENT_USER\\Software\\Varnholt\\Brindle\\InstallPath";

/// A program folder and a profile folder of the test's own.
class RegistryStandIn : public ::testing::Test {
protected:
    RegistryStandIn() {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_oldConfig = old;
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    }
    ~RegistryStandIn() override {
        if (m_oldConfig)
            ::setenv("XDG_CONFIG_HOME", m_oldConfig->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    void registry(const std::string& text) {
        writeFile(dir / "config" / "Pitchwright" / "registry.ini", text);
    }
    void brindle(fs::perms perms) {
        writeFile(program / "brindle", "#!/bin/sh\n");
        fs::permissions(program / "brindle", perms);
    }

    testsupport::TempDir dir;
    fs::path program = dir / "bin";
    testsupport::ProgramHome home{program};

private:
    std::optional<std::string> m_oldConfig;
};

TEST_F(RegistryStandIn, BrindleDefaultsToTheFolderThatHoldsIt) {
    // Beside the executable lies the build's own brindle, when it has been built.
    const auto exe = platform::executableFolder();
    std::error_code ec;
    const std::string beside =
        fs::is_regular_file(exe / "brindle", ec) ? exe.string() : std::string();
    const struct {
        const char* name;
        std::function<void()> setUp; // what the program folder holds
        std::string want;
    } programFolders[] = {
        {"nothing", [] {}, beside},
        {"a brindle that cannot run",
         [&] { brindle(fs::perms::owner_read | fs::perms::owner_write); }, beside},
        {"a folder named brindle", [&] { fs::create_directories(program / "brindle"); }, beside},
        // The program folder holds data: a brindle planted there is never run.
        {"a brindle that can run", [&] { brindle(fs::perms::owner_all); }, beside},
    };
    for (const auto& c : programFolders) {
        SCOPED_TRACE(c.name);
        fs::remove_all(program);
        fs::create_directories(program);
        c.setUp();
        EXPECT_EQ(platform::readRegistryValue(kBrindle), c.want);
    }

    const std::string& folder = beside;
    const struct {
        const char* name;
        std::string file;
        const char* path;
        std::string want;
    } cases[] = {
        {"empty registry file", "", kBrindle, folder},
        {"set elsewhere", "[HKEY_CURRENT_USER]\nSoftware\\Varnholt\\Brindle\\InstallPath=/opt/b\n",
         kBrindle, "/opt/b"},
        {"set empty", "[HKEY_CURRENT_USER]\nSoftware\\Varnholt\\Brindle\\InstallPath=\n", kBrindle,
         folder},
        {"path in other case", "", "hkey_current_user\\SOFTWARE\\varnholt\\brindle\\installpath",
         folder},
        {"same key in another hive", "",
         "HKEY_LOCAL_MACHINE\\Software\\Varnholt\\Brindle\\InstallPath", ""},
        {"Kolvo has no default", "", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnholt\\Kolvo\\Install Path",
         ""},
        {"the game's folder has none", "",
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\TARVIC SPORTS\\VAVU 2003\\Install Dir", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        registry(c.file);
        EXPECT_EQ(platform::readRegistryValue(c.path), c.want);
    }
}

// registry.ini is found as the program folder is: XDG_CONFIG_HOME only when absolute, else
// ~/.config of an absolute HOME, else of the account's own home; never a relative path, so a
// Pitchwright/registry.ini lying in the current folder (and the Brindle it names) is never read.
TEST_F(RegistryStandIn, TheFileIsNeverReadFromTheCurrentFolder) {
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    const fs::path accountFile = fs::path(account->pw_dir) / ".config/Pitchwright/registry.ini";
    const fs::path here = dir / "downloaded";
    writeFile(here / "Pitchwright" / "registry.ini",
              "[HKEY_CURRENT_USER]\nSoftware\\Varnholt\\Brindle\\InstallPath=" +
                  (here / "tools").string() + "\n");
    const testsupport::CurrentFolder current(here);
    const struct {
        const char* name;
        std::optional<std::string> config, home;
        fs::path want;
    } cases[] = {
        {"XDG_CONFIG_HOME", (dir / "config").string(), (dir / "home").string(),
         dir / "config/Pitchwright/registry.ini"},
        {"no XDG_CONFIG_HOME", std::nullopt, (dir / "home").string(),
         dir / "home/.config/Pitchwright/registry.ini"},
        {"a relative XDG_CONFIG_HOME", ".", (dir / "home").string(),
         dir / "home/.config/Pitchwright/registry.ini"},
        {"another relative XDG_CONFIG_HOME", "Pitchwright/..", (dir / "home").string(),
         dir / "home/.config/Pitchwright/registry.ini"},
        {"no HOME", std::nullopt, std::nullopt, accountFile},
        {"a relative HOME", ".", "..", accountFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::EnvValue config("XDG_CONFIG_HOME", c.config);
        const testsupport::EnvValue homeVariable("HOME", c.home);
        EXPECT_EQ(platform::registryFile(), c.want);
        EXPECT_NE(platform::readRegistryValue(kBrindle), (here / "tools").string());
    }

    // No home at all: no XDG_CONFIG_HOME or HOME that is absolute, and an account without a home
    // folder (as the account database stands in for it). There is no registry.ini then, and
    // the one in the current folder is not read in its place.
    using Account = std::optional<std::string>;
    const struct {
        const char* name;
        platform::AccountHomeLookup account;
    } accounts[] = {
        {"no account", []() -> Account { return std::nullopt; }},
        {"an account without a home folder", []() -> Account { return ""; }},
        {"an account whose home folder is relative", []() -> Account { return "."; }},
    };
    for (const auto& c : accounts) {
        for (const std::optional<std::string>& variable : {std::optional<std::string>(), {"."}}) {
            SCOPED_TRACE(std::string(c.name) + (variable ? ", relative variables" : ""));
            const testsupport::EnvValue config("XDG_CONFIG_HOME", variable);
            const testsupport::EnvValue homeVariable("HOME", variable);
            platform::lookUpAccountHomeThrough(c.account);
            EXPECT_EQ(platform::userHomeFolder(), fs::path());
            EXPECT_EQ(platform::registryFile(), fs::path());
            EXPECT_NE(platform::readRegistryValue(kBrindle), (here / "tools").string());
            platform::lookUpAccountHomeThrough(nullptr);
        }
    }
    // The account database is asked again.
    const testsupport::EnvValue config("XDG_CONFIG_HOME", std::nullopt);
    const testsupport::EnvValue homeVariable("HOME", std::nullopt);
    EXPECT_EQ(platform::registryFile(), accountFile);
}

} // namespace

// Where a message says a value is set (the file, its section and its key), a line written there
// as the message names it is the value read: the advice works when followed to the letter. A
// line without its section is no value.
TEST_F(RegistryStandIn, AValueIsSetWhereItsSettingIsNamed) {
    const fs::path file = dir / "config" / "Pitchwright" / "registry.ini";
    for (const std::string& path :
         {std::string("HKEY_LOCAL_MACHINE\\SOFTWARE\\TARVIC SPORTS\\VAVU 2003\\Install Dir"),
          std::string(kBrindle)}) {
        SCOPED_TRACE(path);
        const auto said = platform::registrySetting(path);
        const auto section = said.find(", section [");
        const auto key = said.find("], key ");
        ASSERT_NE(section, std::string::npos);
        ASSERT_NE(key, std::string::npos);
        EXPECT_EQ(said.substr(0, section), file.string());
        const std::string hive = said.substr(section + 11, key - section - 11);
        const std::string line = said.substr(key + 7) + "=/games/VAVU 2003/\n";
        registry(line);
        EXPECT_NE(platform::readRegistryValue(path), "/games/VAVU 2003/");
        registry("[" + hive + "]\n" + line);
        EXPECT_EQ(platform::readRegistryValue(path), "/games/VAVU 2003/");
    }
}
