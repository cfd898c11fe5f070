// Tests of the batch subcommands of Quorl's filters and tools, and of two of them at once on one
// RAV file.
#include "quorl/RavTools.h"
#include "tests/quorl/quorl_test_support.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using quorltest::copyFixture;
using quorltest::coretool;
using quorltest::fixture;
using quorltest::Log;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Exports the fixture to DesignWorkshop and checks the text byte for byte against the stored
// q7.dw. It then imports a shortened copy of that text and expects the fatal path: exit 1, the two
// error lines in order, and the RAV file left as it was.
TEST(QuorlToolsCli, DesignWorkshopExportAndFatalImport) {
    TempDir dir;
    const std::string rav = copyFixture(dir, "q7.rav");
    const std::string dw = (dir / "out.dw").string();
    const auto exported = coretool({"rav-export-dw", rav, dw});
    EXPECT_EQ(exported.exitCode, 0);
    EXPECT_EQ(exported.out, "INFO|Output from RAVfile rerooted to this output\n"
                            "INFO|Output from Q7 DesignWorkshop filter rerooted to this output\n"
                            "INFO|Successful exported data\n");
    EXPECT_EQ(readFile(dw), readFile(fixture("q7.dw")));

    std::string text = readFile(dw);
    // Keeps only the text before the last "Polyline:", so the final polyline is missing and the
    // import has to abort part way.
    text.resize(text.rfind("Polyline:"));
    writeFile(dir / "short.dw", text);
    // Taken before the import so the last check shows a fatal import writes nothing back.
    const std::string before = readFile(rav);
    const auto failed = coretool({"rav-import-dw", (dir / "short.dw").string(), rav});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.out.find("ERROR|Fatal error - aborting\nERROR|Error while importing data\n"),
              std::string::npos);
    EXPECT_EQ(readFile(rav), before);
}

// Exports a small fixture and checks that the output is exactly 288 bytes.
TEST(QuorlToolsCli, LightwaveExportIsAnLwobObject) {
    TempDir dir;
    const std::string lwo = (dir / "two.lwo").string();
    const auto r = coretool({"rav-export-lwo", fixture("two_quads.rav").string(), lwo});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(std::filesystem::file_size(lwo), 288u);
    // The `file` check runs only where that tool is installed; elsewhere the size check stands
    // alone.
    if (testsupport::haveTool("file")) {
        const auto judged = runProgram("file", {"-b", lwo});
        EXPECT_NE(judged.out.find("LWOB"), std::string::npos) << judged.out;
    }
}

// Each tool reads its numbers from box texts, as a dialog would give them. Each exit status shows
// whether the RAV file was written: 1 with the file unchanged on refusal, 0 after a write.
TEST(QuorlToolsCli, ToolsTakeBoxTextsAndExitZeroOnlyWhenWritten) {
    TempDir dir;
    const std::string rav = copyFixture(dir, "shade.rav");
    const std::string before = readFile(rav);
    // 150 is outside the 0 to 100 range the message names, so nothing is shaded and the output
    // ends with that error.
    const auto refused = coretool({"rav-shade", rav, "150"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "INFO|Output from RAVfile rerooted to this output\n"
                           "INFO|Output from RavTools rerooted to this output\n"
                           "ERROR|Valid Shade % is between 0 and 100, type -1 for reset the "
                           "shades\n");
    EXPECT_EQ(readFile(rav), before);

    // A percent sign after the number is accepted.
    const auto shaded = coretool({"rav-shade", rav, "50%"});
    EXPECT_EQ(shaded.exitCode, 0);
    EXPECT_NE(shaded.out.find("INFO|Successfully shaded 2 Q7 objects\n"), std::string::npos);
    // Y is "abc" and Z has a leading space, yet the move still succeeds and writes all three
    // objects. Scale treats a box like this differently in the next test.
    const auto moved = coretool({"rav-move", rav, "1.5", "abc", " -2"});
    EXPECT_EQ(moved.exitCode, 0);
    EXPECT_NE(moved.out.find("INFO|Moving all vertexes in " + rav +
                             "\nINFO|Successfully written 3 objects\n"),
              std::string::npos);
    // A scale of 1 on every axis and a normalize each count as a successful write, exit 0.
    EXPECT_EQ(coretool({"rav-scale", rav, "1", "1", "1"}).exitCode, 0);
    EXPECT_EQ(coretool({"rav-normalize", rav}).exitCode, 0);
    const auto info = coretool({"rav-info", rav});
    EXPECT_NE(info.out.find("object 2 name=tri type=1 vertexes=3"), std::string::npos);

    // A path that does not exist is reported with exit 1, not 2; exit 2 is kept for wrong
    // arguments.
    const auto missing = coretool({"rav-normalize", (dir / "none.rav").string()});
    EXPECT_EQ(missing.exitCode, 1);
}

// For scale and shade, a box with no number, including an empty one, stops the command before any
// write. The output is exactly the two reroute lines plus one error that names the box.
TEST(QuorlToolsCli, ScaleAndShadeRefuseABoxWithoutANumber) {
    TempDir dir;
    const std::string rav = copyFixture(dir, "shade.rav");
    const std::string before = readFile(rav);
    const struct {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"rav-scale", rav, "abc", "100", "100"},
         "ERROR|Scale: the box X holds no number; nothing was changed\n"},
        {{"rav-shade", rav, ""},
         "ERROR|Shade: the box darkest Shade in % holds no number; nothing was changed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const auto r = coretool(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, std::string("INFO|Output from RAVfile rerooted to this output\n"
                                     "INFO|Output from RavTools rerooted to this output\n") +
                             c.line);
        EXPECT_EQ(readFile(rav), before);
    }
}

// Covers FSH commands: listing the entries, importing texture names into a RAV file (declined, too
// many picks, picked, default), and generating a .tpl layout.
TEST(QuorlToolsCli, FshInfoImportNamesAndTpl) {
    TempDir dir;
    const std::string fsh = fixture("abc.fsh").string();
    const auto info = coretool({"fsh-info", fsh});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_EQ(info.out, "INFO|Output from FSHfile rerooted to this output\n"
                        "entries 3\n0|A|40\n1|B   |56\n2|C!c1|72\n");

    const std::string rav = copyFixture(dir, "names.rav");
    const std::string ten = fixture("ten.fsh").string();
    // --no answers the confirmation with no. The question goes to standard error as
    // "Quorl|question|text" and the command exits 1.
    const auto declined = coretool({"fsh-import-names", rav, ten, "--no"});
    EXPECT_EQ(declined.exitCode, 1);
    EXPECT_EQ(declined.err, "Quorl|question|Warning! This option creates a new FSH name order in "
                            "the ravfile. All texture associations may become invalid (wrong "
                            "textures). Continue?\n");
    // Six picks for a file with five texture slots (rav-info lists textures 0 to 4 below) is a
    // wrong argument, exit 2.
    EXPECT_EQ(coretool({"fsh-import-names", rav, ten, "--select", "1,2,3,4,5,6"}).exitCode, 2);
    // Picks fill the slots in the order given, so entry 7 lands in slot 0. Slots that get no pick
    // are set to NULL.
    const auto named = coretool({"fsh-import-names", rav, ten, "--select", "7,2,5"});
    EXPECT_EQ(named.exitCode, 0);
    EXPECT_NE(named.out.find("INFO|Succefully written texture data\n"), std::string::npos);
    const auto after = coretool({"rav-info", rav});
    EXPECT_NE(after.out.find("texture 0 name=tx03\ntexture 1 name=tx05\ntexture 2 name=mm55\n"
                             "texture 3 name=NULL\ntexture 4 name=NULL\n"),
              std::string::npos);
    // Without --select the picker's opening choice: the five alphabetically first names.
    EXPECT_EQ(coretool({"fsh-import-names", rav, ten}).exitCode, 0);
    // rav-info confirms that this time all five slots got a name.
    const auto opened = coretool({"rav-info", rav});
    EXPECT_NE(opened.out.find("texture 0 name=Ab01\ntexture 1 name=aB02\ntexture 2 name=q100\n"
                              "texture 3 name=mm55\ntexture 4 name=TX00\n"),
              std::string::npos);

    // The extension is upper case here, yet the layout is still written beside the archive as
    // x.tpl.
    std::filesystem::copy_file(fixture("abc.fsh"), dir / "x.FSH");
    const auto tpl = coretool({"fsh-tpl", (dir / "x.FSH").string()});
    EXPECT_EQ(tpl.exitCode, 0);
    EXPECT_EQ(tpl.out, "INFO|Output from FSHfile rerooted to this output\n"
                       "INFO|Output from RavTools rerooted to this output\n"
                       "INFO|Generating TPages...\n"
                       "INFO|1 TPages required...writing file\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "x.tpl"));
    // An archive whose selected entry is too large for a texture page fails with exit 1.
    const auto large = coretool({"fsh-tpl", fixture("too_large.fsh").string(), "--select", "1"});
    EXPECT_EQ(large.exitCode, 1);
}

// Each command refuses when its output resolves to its input, including through a symlink. `kept`
// is the file whose bytes must not change. `named` is the path the refusal quotes, which is the
// output argument as given.
TEST(QuorlToolsCli, CommandsRefuseToWriteTheFileTheyRead) {
    TempDir dir;
    const std::string rav = copyFixture(dir, "stadium.rav");
    const std::string link = (dir / "link.txt").string();
    std::filesystem::create_symlink(rav, link);
    // An archive named ….tpl would be replaced by its own layout.
    const std::string tpl = (dir / "self.tpl").string();
    std::filesystem::copy_file(fixture("abc.fsh"), tpl);
    const struct {
        std::vector<std::string> args;
        std::string kept, named;
    } cases[] = {
        {{"rav-export-ascii", rav, rav}, rav, rav},
        {{"rav-export-ascii", rav, link}, rav, link},
        {{"rav-import-ascii", link, rav}, rav, rav},
        {{"rav-export-dw", rav, rav}, rav, rav},
        {{"rav-import-dw", rav, rav}, rav, rav},
        {{"rav-export-lwo", rav, rav}, rav, rav},
        {{"rav-import-lwo", rav, rav}, rav, rav},
        {{"fsh-import-names", rav, rav, "--select", "0"}, rav, rav},
        {{"fsh-tpl", tpl}, tpl, tpl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
        const std::string before = readFile(c.kept);
        const auto r = coretool(c.args);
        EXPECT_EQ(r.exitCode, 1);
        // The refusal comes before anything is read.
        const std::string refusal = "ERROR|Error! The input and the output are the same file (" +
                                    c.named + "). Nothing written\n";
        // Everything from the first error on must be exactly the refusal line. Only the reroute
        // announcements may come before it, so no read error appears.
        EXPECT_EQ(r.out.substr(r.out.find("ERROR|")), refusal);
        EXPECT_EQ(readFile(c.kept), before);
    }
}

// Runs coretool, killing it when it has not ended after 20 s (a reader that blocks, or a lock
// that is never let go, fails the test instead of hanging it).
testsupport::RunResult boundedCoretool(const std::vector<std::string>& args) {
    return testsupport::runProgramFor(std::chrono::seconds(20), testsupport::binDir() / "coretool",
                                      args);
}

// Two moves started together on one file must both be applied. The result is compared with the
// bytes from two moves run one after the other.
TEST(QuorlToolsCli, TwoCommandsOnOneRavFileBothLand) {
    TempDir dir;
    const std::string original = readFile(fixture("stadium.rav"));
    const std::string rav = (dir / "t.rav").string();
    const std::string twice = (dir / "twice.rav").string();
    writeFile(twice, original);
    ASSERT_EQ(coretool({"rav-move", twice, "1", "2", "3"}).exitCode, 0);
    ASSERT_EQ(coretool({"rav-move", twice, "1", "2", "3"}).exitCode, 0);
    const std::string movedTwice = readFile(twice);

    // Five rounds, because whether the two runs overlap depends on timing.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        writeFile(rav, original);
        testsupport::RunResult other;
        // `other` is written by the thread and read only after join().
        std::thread second([&] { other = boundedCoretool({"rav-move", rav, "1", "2", "3"}); });
        const auto first = boundedCoretool({"rav-move", rav, "1", "2", "3"});
        second.join();
        EXPECT_EQ(first.exitCode, 0);
        EXPECT_EQ(other.exitCode, 0);
        EXPECT_EQ(readFile(rav), movedTwice);
    }

    // A command that has read the file holds it: one started meanwhile waits, then works on
    // the first one's result.
    writeFile(rav, original);
    // `held` reads the file in this process with Read's default lock mode. The command started
    // below then has to wait for that lock.
    Log log;
    quorl::RAVfile held;
    held.SetOutput(log.callback());
    ASSERT_TRUE(held.Read(rav));
    testsupport::RunResult other;
    std::thread waiting([&] { other = boundedCoretool({"rav-move", rav, "1", "2", "3"}); });
    // Gives the waiting command time to start and block. The next check shows it has not written
    // anything yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(readFile(rav), original);
    quorl::RavTools tools;
    tools.SetOutput(log.callback());
    // The in-process move writes its result. Only after that can the waiting command finish:
    // join() returns while `held` is still in scope, so the write-back itself must release the
    // lock.
    EXPECT_TRUE(tools.MoveScale(&held, 1, 2, 3, quorl::RavTools::kMove));
    waiting.join();
    EXPECT_TRUE(other.ended);
    EXPECT_EQ(other.exitCode, 0);
    // The waiting move was applied on top of the first one's result.
    EXPECT_EQ(readFile(rav), movedTwice);
}

TEST(QuorlToolsCli, FailedWriteBackLeavesTheRavFileAsItWas) {
    TempDir dir;
    const std::string rav = copyFixture(dir, "stadium.rav");
    const std::string before = readFile(rav);
    // A file size limit below the file's size: the command is killed by the signal on the
    // write that passes it, half way through the new file.
    const auto run =
        testsupport::runProgramFor(std::chrono::seconds(20), "prlimit",
                                   {"--fsize=600", (testsupport::binDir() / "coretool").string(),
                                    "rav-move", rav, "10", "20", "30"});
    // `ended` must be true, meaning the run was not cut off by the 20-second bound; the non-zero
    // exit comes from the size-limit signal.
    ASSERT_TRUE(run.ended);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(readFile(rav), before);
}

// Wrong argument lists exit with 2 and print a usage line for that subcommand on standard error.
// The cases include too few or too many arguments, a --select list that is not numeric, and index
// 9 in an archive of three entries.
TEST(QuorlToolsCli, WrongArgumentsExitWithTwo) {
    const std::string rav = fixture("stadium.rav").string();
    const std::string fsh = fixture("abc.fsh").string();
    const std::vector<std::vector<std::string>> cases = {
        {"rav-export-dw", rav},
        {"rav-import-lwo", "in.lwo", rav, "extra"},
        {"rav-move", rav, "1", "2"},
        {"rav-shade", rav},
        {"rav-normalize"},
        {"fsh-info"},
        {"fsh-tpl", fsh, "--select", "1,x"},
        {"fsh-tpl", fsh, "--select", "0,9"},
        {"fsh-import-names", rav},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + std::to_string(args.size()));
        const auto r = coretool(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage: coretool " + args[0]), std::string::npos) << r.err;
    }
}

} // namespace
