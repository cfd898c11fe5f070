// The Crowd Building Wizard below its window: settings, blocks from a 3DS file or typed corners,
// the row check and the crowds it makes.
#include "stadium/CrowdWizardModel.h"
#include "stadium/OIFOps.h"
#include "tests/common/test_support.h"
#include "tests/stadium/threeds_builder.h"

#include <gtest/gtest.h>
#include <set>

using namespace stadium;
using CrowdWizard::CrowdWizardPages;

namespace {

// The stand of the wizard's own example, typed corner by corner (boxes 0 BL, 1 BR, 2 TR, 3 TL).
CrowdWizardPages manualStand() {
    CrowdWizardPages p;
    // With polyfrom at 1, the corners come from the three boxes instead of a 3DS file. The values
    // are text, as typed into the wizard, and they give a block 2000 wide that rises 300 over a
    // depth of 900.
    p.polyfrom = 1;
    p.xbox = {"0", "2000", "2000", "0"};
    p.ybox = {"0", "0", "300", "300"};
    p.zbox = {"0", "0", "900", "900"};
    p.rowheight = "300";
    p.crowdspacing = "150";
    return p;
}

Project projectWithParts(int count) {
    // Builds a model that already holds count plain parts, so tests can see the crowd parts
    // appended after them with running numbers.
    Project project;
    project.oif = OIFOps::newEmptyOif();
    for (int i = 0; i < count; ++i) {
        OIFPart part;
        part.name = "Part " + std::to_string(i);
        part.texture = "tp00";
        OIFOps::appendOifPart(part, project.oif);
    }
    return project;
}

std::vector<std::string> partNames(const Project& project) {
    std::vector<std::string> names;
    for (const OIFPart& part : project.oif.parts)
        names.emplace_back(part.name.trimmed());
    return names;
}

class CrowdWizardModel : public testsupport::ScriptedTest {};

} // namespace

TEST_F(CrowdWizardModel, TypedStandFillsSixRowsOfHomeCrowd) {
    Project project = projectWithParts(0);
    mdl3DS::Model3DS model;
    myOps::RandomSource random(7);
    // createCrowds returns nullopt when it refuses. Otherwise it returns the rows made for each
    // block. The seeded source makes the result reproducible.
    const auto rows = CrowdWizard::createCrowds(project, manualStand(), model, random);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, std::vector<int>{6});
    EXPECT_EQ(partNames(project), (std::vector<std::string>{"Part 0 [rwh0]", "Part 1 [rwh1]",
                                                            "Part 2 [rwh2]", "Part 3 [rwh3]"}));
    // Rows 2000 long at depths 0, 150 ... 750, standing 0, 50 ... 250 and 300 high.
    std::set<float> xs, depths, heights;
    std::size_t vertices = 0;
    for (const OIFPart& part : project.oif.parts) {
        for (const OIFVertex& v : part.vertices) {
            xs.insert(v.x);
            depths.insert(v.z);
            heights.insert(v.y);
            ++vertices;
        }
    }
    // Six rows of four corners give 24 vertices, spread over the four parts. Each row stands 50
    // higher than the row 150 in front of it, and its top is its bottom plus the 300 row height.
    // Bottoms 0 to 250 and tops 300 to 550 therefore make the twelve heights.
    EXPECT_EQ(vertices, 24u);
    EXPECT_EQ(xs, (std::set<float>{0, 2000}));
    EXPECT_EQ(depths, (std::set<float>{0, 150, 300, 450, 600, 750}));
    EXPECT_EQ(heights, (std::set<float>{0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550}));
}

TEST_F(CrowdWizardModel, MeshesOfFourVerticesAreBlocksInGameAxes) {
    testsupport::TempDir dir;
    using threedstest::meshObject;
    testsupport::writeFile(
        dir / "stand.3ds",
        threedstest::file3ds(
            meshObject("block", {{0, 0, 0}, {20, 0, 0}, {20, 9, 3}, {0, 9, 3}}, {},
                       {{0, 1, 2}, {0, 2, 3}}) +
            meshObject("triangle", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {}, {{0, 1, 2}})));
    CrowdWizardPages pages;
    pages.file3dsname = (dir / "stand.3ds").string();
    mdl3DS::Model3DS model;
    const auto blocks = CrowdWizard::crowdBlocks(pages, model);
    // The three-vertex mesh is skipped, and only the four-vertex mesh becomes a block.
    ASSERT_EQ(blocks.size(), 1u);
    const auto point = [&](std::size_t corner) {
        const OIFVertex& v = blocks[0].corner[corner];
        return std::array<float, 3>{v.x, v.y, v.z};
    };
    // Coordinates are scaled by 100, the 3DS z becomes the game y, and the 3DS y becomes the
    // negated game z, so (20, 9, 3) turns into (2000, 300, -900). The slots differ from the mesh
    // order: mesh vertex 0 lands in corner 2 and vertex 2 in corner 0, while 1 and 3 keep their
    // slots.
    EXPECT_EQ(point(2), (std::array<float, 3>{0, 0, 0}));         // Bottom Left
    EXPECT_EQ(point(1), (std::array<float, 3>{2000, 0, 0}));      // Bottom Right
    EXPECT_EQ(point(0), (std::array<float, 3>{2000, 300, -900})); // Top Right
    EXPECT_EQ(point(3), (std::array<float, 3>{0, 300, -900}));    // Top Left
}

TEST_F(CrowdWizardModel, FixedRowsRoundHalvesToEven) {
    const struct {
        const char* rows;
        int want;
    } cases[] = {{"12", 12}, {"12.5", 12}, {"13.5", 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        CrowdWizardPages pages = manualStand();
        // rowoption 0 takes the row count from noofrows instead of working it out from the
        // spacing.
        pages.rowoption = 0;
        pages.noofrows = c.rows;
        Project project = projectWithParts(0);
        mdl3DS::Model3DS model;
        const auto rows = CrowdWizard::createCrowds(project, pages, model);
        ASSERT_TRUE(rows.has_value());
        // 12.5 lies halfway and goes to the even 12, and 13.5 goes to the even 14.
        EXPECT_EQ(*rows, std::vector<int>{c.want});
    }
}

TEST_F(CrowdWizardModel, RowCountsTheGeneratorCannotFillAreRefused) {
    const struct {
        const char* name;
        int rowoption;
        const char* rows;
        const char* spacing;
        const char* reason;
    } cases[] = {
        {"fixed 0", 0, "0", "150", "no rows."},
        {"fixed empty", 0, "", "150", "no rows."},
        {"fixed 0.4", 0, "0.4", "150", "no rows."},
        {"spacing 0 with 0 rows", 1, "0", "0", "no rows."},
        {"negative spacing", 1, "10", "-150", "no rows."},
        {"fixed beyond 16 bits", 0, "40000", "150", "more than 32767 rows."},
        {"tiny spacing", 1, "10", "0.01", "more than 32767 rows."},
    };
    // Empty text and 0.4 both come to 0 rows. 40000 exceeds 32767, and a spacing of 0.01 over the
    // 900 depth would need about 90000 rows. A zero or negative spacing yields no rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CrowdWizardPages pages = manualStand();
        pages.rowoption = c.rowoption;
        pages.noofrows = c.rows;
        pages.crowdspacing = c.spacing;
        Project project = projectWithParts(2);
        // A copy taken before the call lets the test show that a refusal leaves the model
        // untouched.
        const Project before = project;
        mdl3DS::Model3DS model;
        ui.expectMessage({"Crowd Building Wizard",
                          std::string("The crowd cannot be made: it would get ") + c.reason +
                              " Give a number of rows from 1 to 32767, or a positive crowd "
                              "spacing.",
                          platform::Icon::Exclamation, platform::Buttons::Ok},
                         platform::Answer::Ok);
        EXPECT_FALSE(CrowdWizard::createCrowds(project, pages, model).has_value());
        EXPECT_EQ(project.oif, before.oif);
    }
}

TEST_F(CrowdWizardModel, HomeThenAwayKeepsBothSides) {
    Project project = projectWithParts(1);
    mdl3DS::Model3DS model;
    CrowdWizardPages pages = manualStand();
    ASSERT_TRUE(CrowdWizard::createCrowds(project, pages, model));
    // venuebutton 1 switches the second run to the away side. Its rwa parts are appended after the
    // home parts instead of replacing them.
    pages.venuebutton = 1;
    ASSERT_TRUE(CrowdWizard::createCrowds(project, pages, model));
    EXPECT_EQ(partNames(project),
              (std::vector<std::string>{"Part 0", "Part 1 [rwh0]", "Part 2 [rwh1]", "Part 3 [rwh2]",
                                        "Part 4 [rwh3]", "Part 5 [rwa0]", "Part 6 [rwa1]",
                                        "Part 7 [rwa2]", "Part 8 [rwa3]"}));
}

TEST_F(CrowdWizardModel, AnInvalidFileMakesNothing) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "bad.3ds", "not a model at all");
    CrowdWizardPages pages;
    pages.file3dsname = (dir / "bad.3ds").string();
    Project project = projectWithParts(1);
    mdl3DS::Model3DS model;
    // An unreadable 3DS file shows a plain message with no icon, unlike the refusals above.
    ui.expectMessage(
        {"VORN Pitchwright", "not a valid 3ds file!", platform::Icon::None, platform::Buttons::Ok},
        platform::Answer::Ok);
    const auto rows = CrowdWizard::createCrowds(project, pages, model);
    // Here the result is an empty list rather than nullopt, which sets an unreadable block file
    // apart from a refused row count. The model keeps its one part.
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->empty());
    EXPECT_EQ(project.oif.parts.size(), 1u);
}

TEST(CrowdWizardSettings, LeadingNumbersInShortestFormAndHomeOnlyForOne) {
    const struct {
        const char* value;
        const char* want;
    } numbers[] = {{"300.00", "300"}, {"150.50", "150.5"}, {"12abc", "12"},
                   {"", "0"},         {"abc", "0"},        {" -2.5x", "-2.5"}};
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.value);
        // Only the leading number of the text is kept, in shortest form, so trailing zeros,
        // letters and a leading space are dropped. Text with no number gives "0".
        EXPECT_EQ(CrowdWizard::settingNumberText(c.value), c.want);
    }

    testsupport::TempDir dir;
    // ProgramHome points the settings at the temporary folder. With no config.ini there the
    // defaults apply, and each config.ini written below is the one read.
    testsupport::ProgramHome home(dir.path());
    EXPECT_EQ(CrowdWizard::loadCrowdWizardSettings().rowheight, "0");
    EXPECT_FALSE(CrowdWizard::loadCrowdWizardSettings().home);
    const struct {
        const char* home;
        bool want;
    } homes[] = {{"1", true}, {"yes", false}, {"\"1 \"", false}, {"0", false}};
    for (const auto& c : homes) {
        SCOPED_TRACE(c.home);
        // The file uses CRLF line ends under a [Crowd Wizard] section. Only a Home value of
        // exactly 1 turns home on, and CrowdHeight goes through the same number shortening.
        testsupport::writeFile(dir / "config.ini", std::string("[Crowd Wizard]\r\nHome=") + c.home +
                                                       "\r\nCrowdHeight=300.00\r\n");
        const auto settings = CrowdWizard::loadCrowdWizardSettings();
        EXPECT_EQ(settings.home, c.want);
        EXPECT_EQ(settings.rowheight, "300");
    }
}

TEST(CrowdWizardTool, NextOnTheOptionsPageFromTheCommandLine) {
    testsupport::TempDir dir;
    const auto coretool = testsupport::binDir() / "coretool";
    // Four x,y,z points separated by semicolons, in the same corner order as manualStand's boxes.
    const std::string corners = "0,0,0;2000,0,0;2000,300,900;0,300,900";
    auto r = testsupport::runProgram(coretool, {"crowd-wizard", (dir / "a.oif").string(), "--seed",
                                                "3", "--parts", "2", "--corners", corners,
                                                "--height", "300", "--spacing", "150"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // --parts 2 puts two plain parts first, so the four home parts take indices 2 to 5 and rwh0 is
    // part 2.
    EXPECT_EQ(r.out, "rows 6\n");
    const OIFFile made = readOifFile(dir / "a.oif");
    ASSERT_EQ(made.parts.size(), 6u);
    EXPECT_EQ(made.parts[2].name.trimmed(), "Part 2 [rwh0]");

    r = testsupport::runProgram(coretool, {"crowd-wizard", (dir / "b.oif").string(), "--seed", "3",
                                           "--corners", corners, "--fixed", "--rows", "0"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Crowd Building Wizard|exclamation|The crowd cannot be made"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.oif"));

    r = testsupport::runProgram(coretool, {"rhino-script", "only-one-argument"});
    // A wrong number of arguments is a usage error with exit code 2.
    EXPECT_EQ(r.exitCode, 2);
}
