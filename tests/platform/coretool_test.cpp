// The batch tool's platform subcommands, as the other tests and reviewers use them.
#include "tests/common/test_support.h"

#include <sys/stat.h>
#include <thread>

using testsupport::binDir;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {
testsupport::RunResult coretool(const std::vector<std::string>& args) {
    // Runs the built coretool from binDir with the given arguments and returns its exit code and
    // output.
    return runProgram(binDir() / "coretool", args);
}
} // namespace

TEST(Coretool, IniGetCutsLongValues) {
    TempDir dir;
    writeFile(dir / "config.ini", "[Previews]\r\nZoomAmount=" + std::string(300, '7') + "\r\n");
    const auto r = coretool({"ini-get", dir.path().string(), "Previews", "ZoomAmount"});
    EXPECT_EQ(r.exitCode, 0);
    // A value of 300 characters is read back as its first 254 characters, followed by a newline.
    EXPECT_EQ(r.out, std::string(254, '7') + "\n");
}

TEST(Coretool, IniSetKeepsEveryOtherLine) {
    TempDir dir;
    writeFile(dir / "config.ini", "[Startup]\r\nMaximise=1\r\nNewProj=0\r\n; note\r\n\r\n"
                                  "[Crowd Wizard]\r\nCrowdHeight=150\r\n");
    EXPECT_EQ(coretool({"ini-set", dir.path().string(), "Startup", "NewProj", "1"}).exitCode, 0);
    // Only the value of NewProj changes. The comment, the blank line, the CRLF endings and the
    // other section stay byte for byte.
    EXPECT_EQ(readFile(dir / "config.ini"), "[Startup]\r\nMaximise=1\r\nNewProj=1\r\n; note\r\n\r\n"
                                            "[Crowd Wizard]\r\nCrowdHeight=150\r\n");
}

TEST(Coretool, ShellWaitCountsEventTicksWhileWaiting) {
    // With 0 as its first argument, the tool waits for sleep 1 and prints the ticks it counted, at
    // least 5 over that second.
    const auto r = coretool({"shell-wait", "0", "sleep", "1"});
    EXPECT_EQ(r.exitCode, 0);
    int ticks = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "ticks %d", &ticks), 1) << r.out;
    EXPECT_GE(ticks, 5);

    TempDir dir;
    const auto other = coretool({"shell-wait", "2", "touch", (dir / "x").string()});
    // With 2, the tool reports a single tick, and the file touch would make must not exist
    // afterwards.
    EXPECT_EQ(other.out, "ticks 1\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

// Web pages and the help viewer as the windows start them: the opener of PATH's absolute
// folders runs, and what it starts by name in turn never comes from the current folder, which
// an empty PATH entry would name.
TEST(Coretool, WhatTheOpenerStartsNeverComesFromTheCurrentFolder) {
    TempDir dir;
    const fs::path here = dir / "downloaded";
    const fs::path system = dir / "system";
    for (const fs::path& folder : {here, system}) {
        // Both folders get a script under each name that appends its own path and argument to ran.
        // Only the system's xdg-open goes on to start www-browser by name.
        for (const char* name : {"xdg-open", "www-browser"}) {
            std::string body = "echo \"" + (folder / name).string() + " $1\" >> \"" +
                               (dir / "ran").string() + "\"\n";
            if (folder == system && std::string(name) == "xdg-open")
                body += "www-browser \"$1\"\n";
            writeFile(folder / name, "#!/bin/sh\n" + body);
            fs::permissions(folder / name, fs::perms::owner_all);
        }
    }
    // PATH begins with an empty entry. The expected log holds only the copies in system, so
    // neither the tool nor the opener may pick the copies in here.
    const testsupport::EnvValue path("PATH", std::string(":") + system.string() + ":/usr/bin:/bin");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"open-address", "https://example.org/"},
          std::vector<std::string>{"shell-wait", "1", "xdg-open", "https://example.org/"}}) {
        SCOPED_TRACE(args.front());
        // ran is removed first, so each round's log holds only that round's starts.
        fs::remove(dir / "ran");
        EXPECT_EQ(runProgram(binDir() / "coretool", args, here).exitCode, 0);
        EXPECT_EQ(readFile(dir / "ran"),
                  (system / "xdg-open").string() + " https://example.org/\n" +
                      (system / "www-browser").string() + " https://example.org/\n");
    }
}

TEST(Coretool, ArgumentErrors) {
    // Exit code 2 for no command, an unknown command, too few arguments, and a style that is not a
    // number.
    EXPECT_EQ(coretool({}).exitCode, 2);
    EXPECT_EQ(coretool({"no-such-command"}).exitCode, 2);
    EXPECT_EQ(coretool({"ini-get", "only-one"}).exitCode, 2);
    EXPECT_EQ(coretool({"shell-wait", "x", "true"}).exitCode, 2);
    // ext gives the lower-case extension of a Windows-style path: "Stadium.3DS" gives "3ds".
    const auto ext = coretool({"ext", "C:\\Models\\Stadium.3DS"});
    EXPECT_EQ(ext.out, "3ds\n");
}

TEST(Coretool, SavesGoThroughLinksAndIntoPipes) {
    TempDir dir;
    const auto oif = testsupport::testDataDir() / "stadium/stadium_one_part.oif";
    const auto rav = testsupport::testDataDir() / "quorl/stadium.rav";
    fs::create_directories(dir / "real");
    fs::create_directories(dir / "home");
    const struct {
        const char* name;
        std::string target; // file the link points at, in real/
        std::vector<std::string> args;
    } cases[] = {
        {"oif-copy", "model.oif", {"oif-copy", oif.string(), (dir / "link").string()}},
        {"ini-set", "config.ini", {"ini-set", (dir / "home").string(), "Startup", "NewProj", "1"}},
        {"rav-export-ascii",
         "export.txt",
         {"rav-export-ascii", rav.string(), (dir / "link").string(), "--flags", "29"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path real = dir / "real" / c.target;
        // Every target starts with the same content, so the check below can tell that the save
        // changed it. Its mode is set so the test can check that the save keeps it.
        writeFile(real, "[Startup]\r\nNewProj=0\r\n");
        fs::permissions(real,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        // ini-set writes config.ini inside the folder it is given, so that case links
        // home/config.ini. The others write straight to link.
        const fs::path link = c.target == "config.ini" ? dir / "home/config.ini" : dir / "link";
        fs::remove(link);
        fs::create_symlink(real, link);
        const auto r = coretool(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        // The link must still be a link afterwards, with the new content in the file it points at.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_NE(readFile(real), "[Startup]\r\nNewProj=0\r\n");
        EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    EXPECT_EQ(readFile(dir / "real/model.oif"), readFile(oif));
    EXPECT_EQ(readFile(dir / "real/config.ini"), "[Startup]\r\nNewProj=1\r\n");

    // A pipe is fed and stays a pipe.
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO blocks until both ends are open, so the reading runs on its own thread while
    // the tool writes.
    std::thread reader([&] { received = readFile(fifo); });
    const auto fed = coretool({"oif-copy", oif.string(), fifo.string()});
    reader.join();
    EXPECT_EQ(fed.exitCode, 0);
    EXPECT_EQ(received, readFile(oif));
    EXPECT_TRUE(fs::is_fifo(fifo));

    // A folder as the target is an error that leaves it as it is.
    fs::create_directories(dir / "folder");
    const auto folder = coretool({"rav-export-ascii", rav.string(), (dir / "folder").string()});
    // The export into a folder fails with exit code 1 and an ERROR line that names the folder. The
    // copy only has to fail. Either way the folder stays empty.
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_NE(folder.out.find("ERROR|Error opening " + (dir / "folder").string() + "\n"),
              std::string::npos)
        << folder.out;
    EXPECT_NE(coretool({"oif-copy", oif.string(), (dir / "folder").string()}).exitCode, 0);
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}
