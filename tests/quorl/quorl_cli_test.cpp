// Tests of Quorl's batch subcommands: RAV summary, text export and import through coretool.
#include "tests/quorl/quorl_test_support.h"

#include <chrono>
#include <gtest/gtest.h>

using quorltest::copyFixture;
using quorltest::coretool;
using quorltest::fixture;
using quorltest::le32;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Runs rav-info on the stadium fixture and expects the full listing on stdout with nothing on
// stderr. It then runs a damaged fixture, which must fail with exit code 1.
TEST(QuorlCli, RavInfoListsObjectsAndTextures) {
    const auto r = coretool({"rav-info", fixture("stadium.rav").string()});
    EXPECT_EQ(r.exitCode, 0);
    // Messages reach stdout prefixed by their level, INFO or ERROR. The listing gives five objects
    // and four textures, each with its index.
    EXPECT_EQ(r.out, "INFO|Output from RAVfile rerooted to this output\n"
                     "objects 5\n"
                     "object 0 name=abcdef type=1 vertexes=3 uvs=2 colours=1 textures=2\n"
                     "object 1 name=abc type=2 vertexes=0 uvs=0 colours=0 textures=0\n"
                     "object 2 name=empty type=1 vertexes=0 uvs=0 colours=0 textures=0\n"
                     "object 3 name=seat type=1 vertexes=4 uvs=4 colours=4 textures=1\n"
                     "object 4 name=board type=1 vertexes=4 uvs=4 colours=4 textures=2\n"
                     "textures 4\n"
                     "texture 0 name=tp00\n"
                     "texture 1 name=tp01\n"
                     "texture 2 name=rowa\n"
                     "texture 3 name=Adba\n");
    EXPECT_EQ(r.err, "");

    // A vertex count too large for the file makes the read fail; the message names the file and
    // the section where reading stopped, here Poly3.
    const std::string bad = fixture("vertex_count_huge.rav").string();
    const auto failed = coretool({"rav-info", bad});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out, "INFO|Output from RAVfile rerooted to this output\nERROR|" + bad +
                              " is not a valid RAV file (or a new format) [Section: Poly3]\n");
}

TEST(QuorlCli, ExportWritesTheTextAndReports) {
    TempDir dir;
    const std::string out = (dir / "out.txt").string();
    // Flags 29 and accuracy 2 match the name of the expected fixture, stadium_29_2.txt, which the
    // written text must equal byte for byte.
    const auto r = coretool({"rav-export-ascii", fixture("stadium.rav").string(), out, "--flags",
                             "29", "--accuracy", "2"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "INFO|Output from RAVfile rerooted to this output\n"
                     "INFO|Output from ASCII Text filter rerooted to this output\n"
                     "INFO|Successful exported data\n");
    EXPECT_EQ(readFile(out), readFile(fixture("stadium_29_2.txt")));

    // The folder no does not exist in the temporary directory, so opening the output fails; find
    // is used because other lines come before the two errors.
    const std::string nowhere = (dir / "no" / "out.txt").string();
    const auto failed = coretool({"rav-export-ascii", fixture("stadium.rav").string(), nowhere});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.out.find("ERROR|Error opening " + nowhere + "\nERROR|Error exporting data\n"),
              std::string::npos);
}

// Each case has a missing, extra or malformed argument, such as a non-number for --flags or a
// fraction for --accuracy. Every case must exit with 2 and print a usage line on stderr.
TEST(QuorlCli, WrongArgumentsExitWithTwo) {
    const std::string rav = fixture("stadium.rav").string();
    const std::vector<std::vector<std::string>> cases = {
        {"rav-export-ascii", rav},
        {"rav-export-ascii", rav, "out.txt", "--flags", "x"},
        {"rav-export-ascii", rav, "out.txt", "--accuracy", "2.5"},
        {"rav-export-ascii", rav, "out.txt", "extra"},
        {"rav-import-ascii", "in.txt"},
        {"rav-info"},
        {"rav-info", rav, rav},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size());
        const auto r = coretool(args);
        EXPECT_EQ(r.exitCode, 2);
        // The usage line starts with the subcommand that was given, so each subcommand must print
        // its own usage.
        EXPECT_TRUE(r.err.starts_with("usage: coretool " + args[0])) << r.err;
    }
}

TEST(QuorlCli, EditedCoordinateChangesOnlyItsVertexAndTheBox) {
    TempDir dir;
    // Works on a copy, so the fixture stays unchanged as the reference read further down.
    const std::string rav = copyFixture(dir, "stadium.rav");
    const std::string text = (dir / "stadium.txt").string();
    // The default export, without --flags or --accuracy, must still write this vertex with tab
    // indents, six decimals and CRLF line ends, or the search below finds nothing.
    ASSERT_EQ(coretool({"rav-export-ascii", rav, text}).exitCode, 0);

    // Object 3 ("seat"), vertex 1: x from 10 to 12.
    std::string edited = readFile(text);
    const std::string from = "\t\t10.000000, 0.000000, 55.500000\r\n";
    // ASSERT rather than EXPECT, because replace with npos would throw.
    const std::size_t at = edited.find(from);
    ASSERT_NE(at, std::string::npos);
    edited.replace(at, from.size(), "\t\t12.000000, 0.000000, 55.500000\r\n");
    writeFile(text, edited);

    const auto r = coretool({"rav-import-ascii", text, rav});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "INFO|Output from RAVfile rerooted to this output\n"
                     "INFO|Output from ASCII Text filter rerooted to this output\n"
                     "ERROR|Warning! Object 0 (abcdef) Texture (null) not in ravfile. Skipping "
                     "textures\n"
                     "INFO|Successful imported data... updating data\n"
                     "INFO|Successful updated data\n");

    const std::string before = readFile(fixture("stadium.rav"));
    const std::string after = readFile(rav);
    // The write-back happens in place, so the size must match and the two files can be compared
    // byte by byte.
    ASSERT_EQ(after.size(), before.size());
    // Where the seat's vertex 1 and its bounding box lie, taken from the file's own words.
    const std::size_t entry = static_cast<std::size_t>(le32(before, 32)) + 12 * 3;
    const std::size_t poly = static_cast<std::size_t>(le32(before, entry + 8));
    const std::size_t vertexHeader = static_cast<std::size_t>(le32(before, poly + 4));
    // The vertex array offset plus 12 skips vertex 0, which is three 4-byte floats; the x of
    // vertex 1 then spans the next 4 bytes.
    const std::size_t vertex1 = static_cast<std::size_t>(le32(before, vertexHeader + 4)) + 12;
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i])
            continue;
        changed.push_back(i);
        const bool inVertex = i >= vertex1 && i < vertex1 + 4;
        // The box spans 24 bytes, six floats, starting at poly + 28; only these bytes and the
        // edited x may differ.
        const bool inBox = i >= poly + 28 && i < poly + 52;
        EXPECT_TRUE(inVertex || inBox) << "byte " << i;
    }
    EXPECT_FALSE(changed.empty());
    EXPECT_EQ(quorltest::leFloat(after, vertex1), 12.0f);
    // poly + 40 is the fourth float of the box; the test expects it to hold the new x plus 2048.
    EXPECT_EQ(quorltest::leFloat(after, poly + 40), 12.0f + 2048.0f);
}

TEST(QuorlCli, ImportFailuresExitWithOne) {
    TempDir dir;
    const std::string rav = copyFixture(dir, "stadium.rav");
    const std::string missing = (dir / "missing.txt").string();
    const auto r = coretool({"rav-import-ascii", missing, rav});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("ERROR|Error opening " + missing + "\nERROR|Error while importing data\n"),
              std::string::npos);
    // A missing text must leave the RAV copy as it was, byte for byte.
    EXPECT_EQ(readFile(rav), readFile(fixture("stadium.rav")));

    const std::string bad = copyFixture(dir, "uv_count_huge.rav");
    // The text is minimal; the import fails because the RAV file cannot be read, and the output
    // names the Poly4 section.
    writeFile(dir / "in.txt", "EXMODE=3\r\nOBJECTS=0\r\n[End of file]\r\n");
    const auto unreadable = coretool({"rav-import-ascii", (dir / "in.txt").string(), bad});
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_NE(unreadable.out.find("[Section: Poly4]"), std::string::npos);
    EXPECT_EQ(readFile(bad), readFile(fixture("uv_count_huge.rav")));
}

TEST(QuorlCli, TextWithoutObjectsIsAFailedImportThatLeavesTheTargetAlone) {
    TempDir dir;
    const std::string rav = copyFixture(dir, "stadium.rav");
    // Backdating the copy by 48 hours makes any write show in the modification time, even one that
    // rewrites the same bytes.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(rav, old);
    const std::string text = (dir / "in.txt").string();
    const struct {
        const char* name;
        const char* text;
        const char* warning; // before the common end
    } cases[] = {
        {"empty file", "", "ERROR|Warning! Textfile has to few lines. Aborting\n"},
        {"no EXMODE and OBJECTS lines", "NAME=seat\r\nVERTEXES=4\r\n[End of file]\r\n", ""},
        {"no object in the export", "EXMODE=29\r\nOBJECTS=0\r\n[End of file]\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(text, c.text);
        const auto r = coretool({"rav-import-ascii", text, rav});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out,
                  std::string("INFO|Output from RAVfile rerooted to this output\n"
                              "INFO|Output from ASCII Text filter rerooted to this output\n") +
                      c.warning + "ERROR|Warning! Textfile " + text +
                      " holds no Objects. Nothing imported\n"
                      "ERROR|Error while importing data\n");
        EXPECT_EQ(std::filesystem::last_write_time(rav), old);
        EXPECT_EQ(readFile(rav), readFile(fixture("stadium.rav")));
    }
}

} // namespace
