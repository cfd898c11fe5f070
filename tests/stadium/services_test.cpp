// config.ini, extensions, text and byte files, registry, processes and the program started last.
#include "stadium/CloseWindow.h"
#include "stadium/fileOps.h"
#include "tests/common/test_support.h"

#include <cstdlib>

using namespace stadium;
using testsupport::readFile;
using testsupport::ScriptedTest;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {} // namespace

// The cases show how getFileExtension picks its result: only the text after the last dot of the
// final path component counts, lower-cased. So "C:\\my.folder\\noext" gives "" because its only
// dot lies in a folder name, and "a.tar.GZ" gives "gz", not "tar.gz". A trailing dot, an empty
// path and a name without a dot all give "".
TEST(FileOps, FileExtension) {
    const struct {
        const char *path, *want;
    } cases[] = {
        {"C:\\models\\Model.3DS", "3ds"},
        {"/home/me/b.OIF", "oif"},
        {"C:\\my.folder\\noext", ""},
        {"/my.folder/noext", ""},
        {"ends.with.dot.", ""},
        {"", ""},
        {"plain", ""},
        {"a.tar.GZ", "gz"},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE puts the path into any failure message, so a failing case in the loop can
        // be told apart from the others.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileOps::getFileExtension(c.path), c.want);
    }
}

TEST(FileOps, ConfigLivesInTheProgramFolder) {
    TempDir dir;
    // While home lives, the program folder is the temporary folder, so config.ini is created there
    // and the test can read it back.
    testsupport::ProgramHome home(dir.path());
    // An unset key reads as the empty string, even before config.ini exists.
    EXPECT_EQ(fileOps::getConfig("Startup", "Maximise"), "");
    ASSERT_TRUE(fileOps::setConfig("Startup", "Maximise", "1"));
    EXPECT_EQ(fileOps::getConfig("Startup", "Maximise"), "1");
    // setConfig writes a bracketed section line and a key=value line, each ending with a single
    // newline.
    EXPECT_EQ(readFile(dir / "config.ini"), "[Startup]\nMaximise=1\n");
}

TEST(FileOps, ReadTextLines) {
    TempDir dir;
    // This file mixes CRLF endings with a last line that has none; each CR is stripped while the
    // leading tab is kept.
    writeFile(dir / "crlf.txt", "Object 1\r\n\tname\r\nlast");
    writeFile(dir / "lf.txt", "a\nb\n");
    writeFile(dir / "empty.txt", "");
    EXPECT_EQ(*fileOps::readTextLines(dir / "crlf.txt"),
              (std::vector<std::string>{"Object 1", "\tname", "last"}));
    // A final newline does not add an empty last line.
    EXPECT_EQ(*fileOps::readTextLines(dir / "lf.txt"), (std::vector<std::string>{"a", "b"}));
    // An empty file yields one empty line, not an empty list.
    EXPECT_EQ(*fileOps::readTextLines(dir / "empty.txt"), std::vector<std::string>{""});
    // A missing file gives an empty result, which tells it apart from an empty file.
    EXPECT_FALSE(fileOps::readTextLines(dir / "missing.txt"));
}

TEST(FileOps, AppendFileBytes) {
    TempDir dir;
    // The source holds a zero byte, so the final check proves the copy is byte-exact rather than
    // cut at the first zero.
    writeFile(dir / "src", std::string("ab\0c", 4));
    // dst does not exist yet, so the first append has to create it.
    ASSERT_TRUE(fileOps::appendFileBytes(dir / "dst", dir / "src"));
    ASSERT_TRUE(fileOps::appendFileBytes(dir / "dst", dir / "src"));
    // A missing source still reports success and adds nothing, since the final content holds
    // exactly two copies.
    ASSERT_TRUE(fileOps::appendFileBytes(dir / "dst", dir / "missing"));
    EXPECT_EQ(readFile(dir / "dst"), std::string("ab\0cab\0c", 8));
}

// ScriptedTest supplies ui, a scripted platform whose registry, process starts, message pumps and
// expected messages these tests set and inspect.
class Services : public ScriptedTest {};

TEST_F(Services, GameInstallDirEndsWithASeparator) {
    // With no registry value the result is a lone backslash: a separator is added even to an empty
    // path.
    EXPECT_EQ(fileOps::getGameInstallDir(), "\\");
    ui.registry["HKEY_LOCAL_MACHINE\\SOFTWARE\\TARVIC SPORTS\\VAVU 2003\\Install Dir"] =
        "/games/vavu";
    // A path without a trailing separator gains '/' here, while one already ending in a backslash
    // comes back unchanged.
    EXPECT_EQ(fileOps::getGameInstallDir(), "/games/vavu/");
    ui.registry["HKEY_LOCAL_MACHINE\\SOFTWARE\\TARVIC SPORTS\\VAVU 2003\\Install Dir"] =
        "C:\\Games\\VAVU\\";
    EXPECT_EQ(fileOps::getGameInstallDir(), "C:\\Games\\VAVU\\");
}

TEST_F(Services, ShellAndWaitStyles) {
    // Another style starts nothing and passes the loop once.
    TempDir dir;
    // With style 2 the touch command is never run, yet the call returns true after exactly one
    // pump, so no file is made.
    EXPECT_TRUE(fileOps::shellAndWait("touch", {(dir / "made").string()}, 2));
    EXPECT_EQ(ui.pumps, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "made"));

    // The single-string overload takes a whole command line; the quotes keep the path with a blank
    // as one argument, and style 0 really runs it.
    EXPECT_TRUE(fileOps::shellAndWait("touch \"" + (dir / "with blank").string() + "\"", 0));
    EXPECT_TRUE(std::filesystem::exists(dir / "with blank"));
    // A program that cannot be started makes shellAndWait return false.
    EXPECT_FALSE(fileOps::shellAndWait("no-such-program-anywhere", {}, 0));
}

TEST_F(Services, OutsideProgramsComeFromConfig) {
    TempDir dir;
    testsupport::ProgramHome home(dir.path());
    // With no [Programs] entry "hh.exe" maps to xdg-open, while any other name runs as itself.
    EXPECT_EQ(fileOps::outsideProgram("hh.exe"), std::vector<std::string>{"xdg-open"});
    EXPECT_EQ(fileOps::outsideProgram("kolvo"), std::vector<std::string>{"kolvo"});
    // The configured value is split like a command line: the quoted path stays one word with its
    // blank, and the quotes are dropped.
    fileOps::setConfig("Programs", "hh.exe", "\"/opt/help viewer/hv\" --new");
    EXPECT_EQ(fileOps::outsideProgram("hh.exe"),
              (std::vector<std::string>{"/opt/help viewer/hv", "--new"}));
}

// A [Programs] command named by a relative path is the program folder's, where config.ini
// lies, never one of the current folder; a bare name is still looked up as every program is.
TEST_F(Services, ARelativeProgramsPathIsTakenFromTheProgramFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "own");
    // The program folder is a subfolder of the current folder, so a relative path resolved against
    // the wrong one gives a different, detectable result.
    testsupport::ProgramHome home(dir / "own");
    const testsupport::CurrentFolder current(dir.path());
    const struct {
        const char* name;
        const char* value;
        std::vector<std::string> want;
    } cases[] = {
        {"a folder and the name",
         "viewers/show --new",
         {(dir / "own" / "viewers" / "show").string(), "--new"}},
        {"from the folder itself", "./show", {(dir / "own" / "show").string()}},
        {"quoted with a blank",
         "\"my viewers/show\" --new",
         {(dir / "own" / "my viewers/show").string(), "--new"}},
        {"a bare name", "gedit --new-window", {"gedit", "--new-window"}},
    };
    // With recordStarts set, ui keeps each program start in ui.starts, which the browser check
    // reads.
    ui.recordStarts = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same value goes under notepad and browser, so outsideProgram and browserView must
        // resolve it alike.
        ASSERT_TRUE(fileOps::setConfig("Programs", "notepad", c.value));
        EXPECT_EQ(fileOps::outsideProgram("notepad"), c.want);
        fileOps::setConfig("Programs", "browser", c.value);
        ASSERT_TRUE(platform::showDocument(fileOps::browserView("https://example.org/")));
        auto arguments = c.want;
        arguments.erase(arguments.begin());
        arguments.push_back("https://example.org/");
        EXPECT_EQ(ui.starts.back(), (platform::ScriptedPlatform::Start{c.want.front(), arguments,
                                                                       platform::kNormalFocus}));
    }
}

TEST_F(Services, StartProgramReportsAFailedStart) {
    // The expected message quotes the command with its surrounding blanks kept.
    ui.expectMessage({"Error", "Could not start process:   no-such-converter /run  ",
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    CloseWindow::StartProgram("  no-such-converter /run  ", 0);
    // A failed start leaves the recorded process id at 0.
    EXPECT_EQ(CloseWindow::startedProcessId(), 0);
    CloseWindow::StartProgram("   ", 0); // nothing started, nothing shown
}

TEST_F(Services, CloseProgramWindowsEndsOnlyTheProgramStartedLast) {
    // A process started directly through ui is not recorded by CloseWindow, so it has to survive
    // CloseProgramWindows.
    const auto other = ui.startProcess("sleep", {"30"}, 0);
    ASSERT_TRUE(other);
    CloseWindow::StartProgram("sleep 30", 0);
    const auto first = CloseWindow::startedProcessId();
    ASSERT_NE(first, 0);
    // Only the process whose id StartProgram recorded is ended.
    CloseWindow::CloseProgramWindows();
    EXPECT_FALSE(ui.processRunning(first));
    EXPECT_TRUE(ui.processRunning(*other));
    CloseWindow::CloseProgramWindows(); // already gone: nothing more happens
    // The other process is ended by hand so it does not outlive the test.
    ui.closeProcess(*other);
}
