// The batch tool's RAV and crowd subcommands, run as a user would run them.
#include "stadium/OIFFile.h"
#include "stadium/RAVOps.h"
#include "tests/common/test_support.h"
#include "tests/stadium/oif_fixtures.h"

#include <gtest/gtest.h>

using namespace stadium;
using oiftest::fixture;
using testsupport::runProgram;

namespace {

// Runs the built coretool binary from the test binary directory as its own process, so each test
// sees only the exit code and the text the tool wrote to standard output and standard error.
testsupport::RunResult coretool(const std::vector<std::string>& args) {
    return runProgram(testsupport::binDir() / "coretool", args);
}

// The scripted base supplies the ui object, through which a test expects a message box and scripts
// its answer.
class CrowdTool : public testsupport::ScriptedTest {};

OIFFile readModel(const std::filesystem::path& path) {
    // Reads the written model back with the library's own reader, so tests check the file on disk
    // rather than anything the tool printed.
    return readOifFile(path);
}

std::vector<std::string> partNames(const OIFFile& model) {
    std::vector<std::string> names;
    // Part names are fixed-width, space-padded fields. Trimming each one lets the expected lists
    // use plain strings such as "Part 3 [rwh0]".
    for (const OIFPart& part : model.parts)
        names.emplace_back(part.name.trimmed());
    return names;
}

} // namespace

TEST(CrowdToolDump, ShowsModeObjectsAndVertices) {
    // The whole output is compared as text. It holds one leading number, then for each object a
    // name|vertex count|n line and one x,y,z,u,v,colour line per vertex. Numbers appear in
    // shortest form (10.5, -2) and colours as eight upper-case hex digits. The leading space of "
    // two entries" shows that names are printed untrimmed.
    const auto r = coretool({"rav-dump", fixture("rav_layout.txt").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "29\n"
                     "stand front|4|1\n"
                     "10.5,-2,3.25,0.5,1,FF80FF00\n"
                     "20,0,0,1,1,FF000000\n"
                     "20,5,0,1,0,FFC8C8C8\n"
                     "10,5,0,0,0,FF0A0B0C\n"
                     " two entries|4|2\n"
                     "0,0,0,0,0,FF000000\n"
                     "0,0,0,0,0,FF000000\n"
                     "0,0,0,0,0,FF000000\n"
                     "0,0,0,0,0,FF000000\n");
}

TEST(CrowdToolDump, HostileTextEndsWithAMessage) {
    // A file that stops partway through the vertices makes the tool exit with 1 and print nothing
    // on standard output. The message goes to standard error as title|icon|text, with each line
    // break written as the four characters \r\n. That is why the expected string doubles its
    // backslashes.
    const auto r = coretool({"rav-dump", fixture("ends_inside_vertices.txt").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "VORN Pitchwright|exclamation|Invalid RAV text file!\\r\\n\\r\\n" +
                         fixture("ends_inside_vertices.txt").string() +
                         "\\r\\nThe file ends after line 29, before vertex 2 of object 2.\n");
}

TEST_F(CrowdTool, ImportCrowdsNamesHomeThenAwayParts) {
    testsupport::TempDir dir;
    // --seed fixes the random draws, so the second run below must match byte for byte. --parts 3
    // puts three plain parts first, and --height 250 is the row height checked for each quad.
    const auto r =
        coretool({"import-crowds", fixture("crowd_rows.txt").string(), (dir / "c.oif").string(),
                  "--seed", "7", "--parts", "3", "--height", "250"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const OIFFile model = readModel(dir / "c.oif");
    EXPECT_EQ(partNames(model), (std::vector<std::string>{
                                    "Part 0", "Part 1", "Part 2", "Part 3 [rwh0]", "Part 4 [rwh1]",
                                    "Part 5 [rwh2]", "Part 6 [rwh3]", "Part 7 [rwa0]",
                                    "Part 8 [rwa1]", "Part 9 [rwa2]", "Part 10 [rwa3]"}));
    int quads = 0;
    // Index 3 skips the three parts made by --parts 3.
    for (std::size_t i = 3; i < model.parts.size(); ++i) {
        const OIFPart& part = model.parts[i];
        const int k = part.vertexCount / 4;
        EXPECT_EQ(part.vertexCount, 4 * k);
        // A part holds k quads of 4 vertices each. The first quad takes 4 indices and each further
        // quad 6 more, so k = 1 gives 4, k = 2 gives 10, and an empty part has none.
        EXPECT_EQ(part.indexCount, k == 0 ? 0 : 6 * k - 2);
        // Every row is 250 high now: the strip holds the fixed rows' corners B, C, A, D.
        for (int q = 0; q < k; ++q) {
            // Points at this quad's four vertices. Vertex 1 must sit one row height above vertex
            // 0, and vertex 3 one row height above vertex 2.
            const OIFVertex* v = &part.vertices[static_cast<std::size_t>(4 * q)];
            EXPECT_EQ(v[0].y + 250, v[1].y);
            EXPECT_EQ(v[2].y + 250, v[3].y);
        }
        quads += k;
    }
    // The quad total is counted over all eight crowd parts, since a single part may hold none.
    EXPECT_EQ(quads, 4);

    // The same seed makes the same file.
    const auto again =
        coretool({"import-crowds", fixture("crowd_rows.txt").string(), (dir / "d.oif").string(),
                  "--seed", "7", "--parts", "3", "--height", "250"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // Identical bytes from the two runs show that the file depends only on the input and the seed.
    EXPECT_EQ(testsupport::readFile(dir / "c.oif"), testsupport::readFile(dir / "d.oif"));
}

TEST_F(CrowdTool, ImportBoardsWritesTheBandLimitsAsFloats) {
    testsupport::TempDir dir;
    const auto r =
        coretool({"import-boards", fixture("boards.txt").string(), (dir / "b.oif").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const OIFFile model = readModel(dir / "b.oif");
    EXPECT_EQ(partNames(model),
              (std::vector<std::string>{"Part 0 [adba]", "Part 1 [adbb]", "Part 2 [adbc]"}));
    EXPECT_EQ(model.parts[0].vertexCount, 8);
    EXPECT_EQ(model.parts[1].vertexCount, 8);
    EXPECT_EQ(model.parts[2].vertexCount, 4);
    // The values are searched for as raw four-byte little-endian floats anywhere in the file. This
    // checks their stored binary form, not just the value read back.
    const std::string bytes = testsupport::readFile(dir / "b.oif");
    EXPECT_NE(bytes.find(std::string("\xC3\xF5\xA8\x3E", 4)), std::string::npos); // 0.33f
    EXPECT_NE(bytes.find(std::string("\xC3\xF5\x28\x3F", 4)), std::string::npos); // 0.66f
}

TEST_F(CrowdTool, ImportBannersInGroupOrder) {
    testsupport::TempDir dir;
    const auto r = coretool({"import-banners", fixture("banners.txt").string(),
                             (dir / "b.oif").string(), "--parts", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The expected list fixes the order of the appended banner parts, and that they follow the one
    // part made by --parts 1.
    EXPECT_EQ(
        partNames(readModel(dir / "b.oif")),
        (std::vector<std::string>{"Part 0", "Part 1 [hbna]", "Part 2 [hbnc]", "Part 3 [hfla]"}));
}

TEST(CrowdToolImport, HostileTextAppendsNothing) {
    testsupport::TempDir dir;
    for (const char* file : {"vertex_too_few_items.txt", "quad_with_three_vertices.txt"}) {
        SCOPED_TRACE(file);
        const auto r = coretool(
            {"import-crowds", fixture(file).string(), (dir / "x.oif").string(), "--seed", "1"});
        EXPECT_EQ(r.exitCode, 1);
        // rfind from position 0 checks that standard error starts with the title and exclamation
        // fields, whatever the rest of the message says.
        EXPECT_EQ(r.err.rfind("VORN Pitchwright|exclamation|", 0), 0u) << r.err;
        // No output file may appear, so a failed read writes nothing at all, not even an empty or
        // partial model.
        EXPECT_FALSE(std::filesystem::exists(dir / "x.oif"));
    }
}

TEST(CrowdToolImport, A3dsFileThatIsNotOneWritesNothing) {
    testsupport::TempDir dir;
    const std::string in = fixture("3ds/wrong_first_chunk.3ds").string();
    // The same invalid 3DS input goes to two subcommands, and each must refuse it the same way.
    const std::vector<std::vector<std::string>> commands = {
        {"import-crowds", in, (dir / "x.oif").string(), "--seed", "1"},
        {"import-boards", in, (dir / "x.oif").string()}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        const auto r = coretool(command);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("not a valid 3ds file!"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "x.oif"));
    }
}

TEST(CrowdToolRows, RowCountFromTheBlockDepth) {
    // This is the stand the wizard tests use: 2000 wide and rising 300 over a depth of 900. p1 and
    // p2 lie at the front bottom, p0 and p3 at the back top.
    const std::vector<std::string> block = {"crowd-rows", "--p0",     "2000,300,900", "--p1",
                                            "2000,0,0",   "--p2",     "0,0,0",        "--p3",
                                            "0,300,900",  "--height", "300"};
    auto args = block;
    args.insert(args.end(), {"--spacing", "150"});
    auto r = coretool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A spacing of 150 over the 900 depth gives 6 rows.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "rows 6");
    // The sixth row, index 5, lies 5 × 150 = 750 deep. The block rises 50 per 150 of depth, so its
    // lower edge sits 5 × 50 = 250 high, and its upper edge adds the 300 row height to reach 550.
    EXPECT_NE(r.out.find("\n5|2000,550,750|2000,250,750|0,250,750|0,550,750|3.8462\n"),
              std::string::npos)
        << r.out;

    args = block;
    args.insert(args.end(), {"--spacing", "140"});
    r = coretool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 900 / 140 is about 6.43, and the partial row still counts, giving 7.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "rows 7");

    args = block;
    // With --rows the count is given directly. A count of 0 is reported as "rows 0" with exit code
    // 0, not refused.
    args.insert(args.end(), {"--rows", "0"});
    r = coretool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "rows 0\n");

    r = coretool({"crowd-rows", "--p0", "1,2"});
    // A point with two coordinates where three are needed is a usage error. It is signalled by
    // exit code 2, not the 1 used for bad input.
    EXPECT_EQ(r.exitCode, 2);
}

TEST_F(CrowdTool, ReadsQuorlsOwnExport) {
    // Quorl exports its crowd RAV file with the four flags Pitchwright needs.
    testsupport::TempDir dir;
    const auto quorl = testsupport::testDataDir() / "quorl";
    // The binary crowd file is converted to text with --flags 29. The result must read back as the
    // four crowd objects and equal the reference crowd_29_6.txt.
    const auto r = coretool({"rav-export-ascii", (quorl / "crowd.rav").string(),
                             (dir / "crowd.txt").string(), "--flags", "29"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const RavDocument doc = RAVOps::readRavText(dir / "crowd.txt");
    ASSERT_EQ(doc.objectCount, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const RavObject& o = doc.objects[i];
        EXPECT_EQ(o.name, "crowd" + std::to_string(i));
        ASSERT_EQ(o.vertices.size(), 4u);
        ASSERT_EQ(o.textures.size(), 1u);
        // Even-numbered objects carry rowa and odd ones rowb, each texture placed on all four
        // vertices in order.
        EXPECT_EQ(o.textures[0].name, i % 2 == 0 ? "rowa" : "rowb");
        EXPECT_EQ(o.textures[0].indices, (std::vector<std::int16_t>{0, 1, 2, 3}));
    }
    EXPECT_EQ(doc, RAVOps::readRavText(quorl / "crowd_29_6.txt"));

    // And its crowd import makes both sides.
    const auto imported = coretool({"import-crowds", (dir / "crowd.txt").string(),
                                    (dir / "crowd.oif").string(), "--seed", "3"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    const OIFFile model = readModel(dir / "crowd.oif");
    ASSERT_EQ(model.header.partCount, 8);
    EXPECT_EQ(model.parts[0].texture.str(), "rwh0");
    EXPECT_EQ(model.parts[7].texture.str(), "rwa3");

    // Every stadium export with the four flags reads; one without texture placements and
    // colours is refused, not misread.
    for (const char* name : {"stadium_29_2.txt", "stadium_31_0.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RAVOps::readRavText(quorl / name).objectCount, 5);
    }
    // The refusal shows a message box whose text holds real carriage-return line-feed pairs,
    // unlike the escaped form the command-line tool prints. The test scripts an Ok answer to it.
    ui.expectMessage({"VORN Pitchwright",
                      "Invalid RAV text file!\r\n\r\n" + (quorl / "stadium_3_6.txt").string() +
                          "\r\nLine 6: a vertex line needs 6 items (x, y, z, u, v, colour), "
                          "this one has 3.",
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    // A refused file yields a default RavDocument, not the objects read before the bad line.
    EXPECT_EQ(RAVOps::readRavText(quorl / "stadium_3_6.txt"), RavDocument{});
}

TEST_F(CrowdTool, ImportsQuadsFromA3dsModel) {
    testsupport::TempDir dir;
    const auto boards = coretool(
        {"import-boards", fixture("quads.3ds").string(), (dir / "b.oif").string(), "--parts", "1"});
    ASSERT_EQ(boards.exitCode, 0) << boards.err;
    EXPECT_EQ(partNames(readModel(dir / "b.oif")),
              (std::vector<std::string>{"Part 0", "Part 1 [adba]", "Part 2 [adbb]"}));

    const auto banners = coretool(
        {"import-banners", fixture("quads.3ds").string(), (dir / "n.oif").string(), "--away"});
    ASSERT_EQ(banners.exitCode, 0) << banners.err;
    EXPECT_EQ(partNames(readModel(dir / "n.oif")),
              (std::vector<std::string>{"Part 0 [abna]", "Part 1 [afla]"}));

    // The rowb quad is the away crowd, the quad without a texture name the home crowd.
    const auto crowds = coretool({"import-crowds", fixture("quads.3ds").string(),
                                  (dir / "c.oif").string(), "--seed", "5", "--height", "300"});
    ASSERT_EQ(crowds.exitCode, 0) << crowds.err;
    const OIFFile model = readModel(dir / "c.oif");
    // Each side gets four numbered parts, home at indices 0 to 3 and away from index 4, though the
    // model has one crowd quad per side.
    ASSERT_EQ(model.header.partCount, 8);
    EXPECT_EQ(model.parts[0].texture.str(), "rwh0");
    EXPECT_EQ(model.parts[4].texture.str(), "rwa0");
}
