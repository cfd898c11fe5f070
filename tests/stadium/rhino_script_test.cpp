// The RhinoScript writer: coordinate texts, the script's lines, layer turns, and refusals that
// leave the target alone.
#include "stadium/RhinoScript.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

using namespace stadium;
using platform::ScriptedPlatform;

namespace {

// One quad as its texture name and four vertex lines without the colour item, which ravLines
// appends.
struct QuadText {
    std::string texture;
    std::array<std::string, 4> vertices; // "x, y, z, u, v"
};

// The usual crowd quad of Quorl's export: (u, v) = (0, 1), (1, 1), (1, 0), (0, 0).
QuadText crowdQuad(const std::string& texture, int x0 = 0) {
    // The quad spans x0 to x0 + 200 in x and 0 to 40 in y at z 3000, the corners listed with the
    // (u, v) pairs shown above.
    const std::string a = std::to_string(x0), b = std::to_string(x0 + 200);
    return {texture,
            {a + ", 0, 3000, 0, 1", b + ", 0, 3000, 1, 1", b + ", 40, 3000, 1, 0",
             a + ", 40, 3000, 0, 0"}};
}

std::vector<std::string> ravLines(const std::vector<QuadText>& quads) {
    // Object 0 is always an empty "stand" object and each quad follows as its own object, so
    // OBJECTS is quads + 1. There are 6 header lines, 11 per quad and the end marker: two quads
    // give 29 lines, the line the "fewer quads than counted" case reports.
    std::vector<std::string> lines = {"EXMODE=29",    "OBJECTS=" + std::to_string(quads.size() + 1),
                                      "Object 0:",    "\tNAME=stand",
                                      "\tVERTEXES=0", "\tTEXTURES=0"};
    for (std::size_t i = 0; i < quads.size(); ++i) {
        lines.push_back("Object " + std::to_string(i + 1) + ":");
        lines.push_back("\tNAME=crowd");
        lines.push_back("\tVERTEXES=4");
        for (const std::string& v : quads[i].vertices)
            lines.push_back("\t\t" + v + ", C8C8C8");
        lines.push_back("\tTEXTURES=1");
        lines.push_back("\t\tNAME=" + quads[i].texture);
        lines.push_back("\t\t\tORDERCOUNT=4");
        lines.push_back("\t\t\tORDER=0, 1, 2, 3");
    }
    lines.push_back("[End of file]");
    return lines;
}

// Every line, the last one included, ends with CRLF, the form the script text is compared in.
std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// The lines every expected script opens with; they name the eight layers rwh0-rwh3 and rwa0-rwa3
// that faces are later moved to.
const std::vector<std::string> kHeader = {"setactiveviewport top",
                                          "-Layer",
                                          "New rwh0",
                                          "New rwh1",
                                          "New rwh2",
                                          "New rwh3",
                                          "New rwa0",
                                          "New rwa1",
                                          "New rwa2",
                                          "New rwa3",
                                          "enter"};

// The lines of one face after its 3DFace line.
std::vector<std::string> faceLines(int number, const std::string& textureFile,
                                   const std::string& layer) {
    // number is the object's number in the file, so the first quad object is 1.
    std::vector<std::string> lines = {
        "selall", "-properties", "object",      "name object" + std::to_string(number),
        "enter",  "enter",       "-properties", "material",
        "object", "rhinoceros",  "texture",     textureFile,
        "enter",  "enter"};
    // The -changelayer line appears only when a layer is given; in the away test, the board
    // texture adba gets no such line.
    if (!layer.empty())
        lines.push_back("-changelayer " + layer);
    lines.push_back("selall");
    lines.push_back("hide");
    return lines;
}

std::string script(const std::vector<QuadText>& quads, const std::string& texturePath) {
    // Starts at 99 so that the failure message shows whether a refusal wrote a line number.
    std::size_t bad = 99;
    const auto text = RhinoScript::scriptFromRavText(ravLines(quads), texturePath, bad);
    EXPECT_TRUE(text.has_value()) << "bad line " << bad;
    return text.value_or("");
}

} // namespace

// coordinateText divides by 100 and rounds to three decimals, dropping a leading zero and trailing
// zeros. For example, 1234.56 gives 12.3456 and then "12.346", 12.35 gives .1235 and then ".124",
// and -0.04 gives -.0004, which rounds to "0" with no sign. Reading stops at the comma in "1e3,
// 5", and text with no number gives 0.
TEST(RhinoCoordinates, HundredthsRoundedOnTheDecimalDigits) {
    const struct {
        const char* field;
        const char* want;
    } cases[] = {
        {"1234.56", "12.346"}, {"1234.5678", "12.346"},
        {"250", "2.5"},        {"50", ".5"},
        {"-1000", "-10"},      {"0", "0"},
        {"12.35", ".124"},     {"-12.35", "-.124"},
        {"0.05", ".001"},      {"-0.04", "0"},
        {"-0", "0"},           {"99999.95", "1000"},
        {"1e3, 5", "10"},      {"  7.5E-1", ".008"},
        {"abc", "0"},          {"+300", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(RhinoScript::coordinateText(c.field), c.want);
    }
}

// With no quads, only the empty object 0 exists, so the script is the header followed by show.
TEST(RhinoScriptText, OneObjectWritesOnlyTheHeaderAndShow) {
    std::vector<std::string> want = kHeader;
    want.push_back("show");
    EXPECT_EQ(script({}, "C:\\tex\\"), crlf(want));
}

TEST(RhinoScriptText, HomeQuadsTakeTheHomeLayersInTurn) {
    std::vector<std::string> want = kHeader;
    // Each corner is written as file x, z and y, each divided by 100, in the order A (1, 1), B (0,
    // 1), C (0, 0), D (1, 0). For example, (200, 0, 3000) becomes 2,30,0 and (0, 40, 3000) becomes
    // 0,30,.4.
    const std::string face = "3DFace 2,30,0 0,30,0 0,30,.4 2,30,.4";
    want.push_back(face);
    for (auto line : faceLines(1, "C:\\tex\\rwh0.bmp", "rwh0"))
        want.push_back(line);
    want.push_back(face);
    for (auto line : faceLines(2, "C:\\tex\\rwh1.bmp", "rwh1"))
        want.push_back(line);
    want.push_back("show");
    // Both quads use rowa, and the home counter gives them rwh0 and then rwh1, with the matching
    // .bmp files.
    EXPECT_EQ(script({crowdQuad("rowa"), crowdQuad("rowa")}, "C:\\tex\\"), crlf(want));
}

TEST(RhinoScriptText, AwayCountsApartAndOtherTexturesKeepTheirName) {
    // Five away quads with a home quad and a board among them: away goes rwa0..rwa3, rwa0.
    const std::string text =
        script({crowdQuad("rowb"), crowdQuad("rowc"), crowdQuad("rowb"), crowdQuad("adba"),
                crowdQuad("rowb"), crowdQuad("rowb"), crowdQuad("rowb")},
               "t/");
    std::vector<std::string> files, layers;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Every script line ends with CRLF, and getline keeps the CR.
        line.pop_back(); // the CR
        if (line.ends_with(".bmp"))
            files.push_back(line);
        if (line.starts_with("-changelayer "))
            layers.push_back(line.substr(13));
    }
    EXPECT_EQ(files,
              (std::vector<std::string>{"t/rwa0.bmp", "t/rwh0.bmp", "t/rwa1.bmp", "t/adba.bmp",
                                        "t/rwa2.bmp", "t/rwa3.bmp", "t/rwa0.bmp"}));
    // rowc takes rwh0 from the separate home counter, and the adba board keeps its own file name
    // and gets no layer. Neither of them moves the away counter, which wraps back to rwa0 after
    // rwa3.
    EXPECT_EQ(layers, (std::vector<std::string>{"rwa0", "rwh0", "rwa1", "rwa2", "rwa3", "rwa0"}));
}

TEST(RhinoScriptText, CornersFaceAndDegenerateQuads) {
    // Corners go round by texture coordinates: A (1, 1), B (0, 1), C (0, 0), D (1, 0).
    QuadText q{"adba",
               {"1234.5678, 100, -25, 0.5, 1", "0, 0, 0, 0, 0", "1234.5678, 0, 0, 1, 0",
                "0, 100, -25, 0, 1"}};
    // With u = 1, vertex 0 is corner A. In file order the corners are A, C, D, B, and the face
    // lists them as A, B, C, D: A is (1234.5678, 100, -25), giving 12.346,-.25,1.
    q.vertices[0] = "1234.5678, 100, -25, 1, 1";
    EXPECT_NE(script({q}, "").find("3DFace 12.346,-.25,1 0,-.25,1 0,0,0 12.346,0,0\r\n"),
              std::string::npos);
    // All four at one first and third coordinate: nothing, and no layer turn is used.
    const QuadText flat{
        "rowa",
        {"100, 0, 200, 1, 1", "100, 50, 200, 0, 1", "100, 100, 200, 0, 0", "100, 150, 200, 1, 0"}};
    // The skipped flat quad still takes object number 1, so the next face is object2, and it gets
    // rwh0 because the flat quad used no layer turn.
    const std::string text = script({flat, crowdQuad("rowa")}, "");
    EXPECT_EQ(text.find("name object1"), std::string::npos);
    EXPECT_NE(text.find("name object2\r\nenter"), std::string::npos);
    EXPECT_NE(text.find("-changelayer rwh0"), std::string::npos);
    // Corners that cannot be told apart keep their file order.
    const QuadText tied{"x", {"1, 0, 0, 0, 0", "2, 0, 0, 0, 0", "3, 0, 0, 0, 0", "4, 0, 0, 0, 0"}};
    // All four corners share (u, v) = (0, 0), so x values 1 to 4 come out as .01 to .04 in the
    // order they appear in the file.
    EXPECT_NE(script({tied}, "").find("3DFace .01,0,0 .02,0,0 .03,0,0 .04,0,0\r\n"),
              std::string::npos);
}

TEST(RhinoScriptText, TexturePathWithABlankIsQuoted) {
    EXPECT_NE(script({crowdQuad("rowa")}, "C:\\my tex\\").find("\"C:\\my tex\\rwh0.bmp\"\r\n"),
              std::string::npos);
}

class RhinoScriptFile : public testsupport::ScriptedTest {};

TEST_F(RhinoScriptFile, ReadsLfAndCrLfAlike) {
    testsupport::TempDir dir;
    const auto lines = ravLines({crowdQuad("rowa"), crowdQuad("rowb")});
    std::string lf;
    for (const std::string& line : lines)
        lf += line + "\n";
    testsupport::writeFile(dir / "crlf.txt", crlf(lines));
    testsupport::writeFile(dir / "lf.txt", lf);
    // makescript reads a file with CRLF lines and one with LF lines; both outputs must match each
    // other and match scriptFromRavText on the same lines.
    ASSERT_TRUE(RhinoScript::makescript(dir / "crlf.txt", dir / "a.txt", "t\\"));
    ASSERT_TRUE(RhinoScript::makescript(dir / "lf.txt", dir / "b.txt", "t\\"));
    EXPECT_EQ(testsupport::readFile(dir / "a.txt"),
              script({crowdQuad("rowa"), crowdQuad("rowb")}, "t\\"));
    EXPECT_EQ(testsupport::readFile(dir / "a.txt"), testsupport::readFile(dir / "b.txt"));
}

TEST_F(RhinoScriptFile, MalformedInputLeavesTheTargetAlone) {
    const auto good = ravLines({crowdQuad("rowa"), crowdQuad("rowb")});
    const struct {
        const char* name;
        std::size_t line; // 1-based line that is changed (0: none) and reported
        std::string replacement;
        std::size_t cutAfter; // keep only this many lines (0: all)
        std::size_t reported;
    } cases[] = {
        {"no objects", 2, "OBJECTS=0", 0, 2},
        {"fewer quads than counted", 2, "OBJECTS=4", 0, 29},
        {"object 0 with vertices", 5, "\tVERTEXES=4", 0, 5},
        {"vertex line with four commas", 10, "\t\t1, 2, 3, 4, 5", 0, 10},
        {"missing ORDER=", 17, "\t\t\tORDERS", 0, 17},
        {"a triangle", 9, "\tVERTEXES=3", 0, 9},
        {"cut inside a quad", 0, "", 20, 21},
        {"a coordinate beyond the number range", 11, "\t\t1e999, 0, 0, 0, 0, C8C8C8", 0, 11},
    };
    testsupport::TempDir dir;
    // Each case edits one line or cuts the list, and the message must name the reported line. The
    // "cut inside a quad" case keeps 20 lines and reports 21, one past the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lines = good;
        if (c.line)
            lines[c.line - 1] = c.replacement;
        if (c.cutAfter)
            lines.resize(c.cutAfter);
        testsupport::writeFile(dir / "in.txt", crlf(lines));
        // The target is filled beforehand, so the check after makescript shows that a refusal
        // leaves an existing target file as it was.
        testsupport::writeFile(dir / "out.txt", "old script");
        ui.expectMessage({"VORN Pitchwright",
                          "The file " + (dir / "in.txt").string() +
                              " is not RAV exported text of crowd quads: line " +
                              std::to_string(c.reported) +
                              " is not as expected. Nothing was written.",
                          platform::Icon::Exclamation, platform::Buttons::Ok},
                         platform::Answer::Ok);
        EXPECT_FALSE(RhinoScript::makescript(dir / "in.txt", dir / "out.txt", "t\\"));
        EXPECT_EQ(testsupport::readFile(dir / "out.txt"), "old script");
    }
}

TEST_F(RhinoScriptFile, UnreadableInputAndUnwritableTargetAreReported) {
    testsupport::TempDir dir;
    ui.expectMessage({"VORN Pitchwright",
                      "Cannot read the RAV exported text " + (dir / "missing.txt").string() + ".",
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    EXPECT_FALSE(RhinoScript::makescript(dir / "missing.txt", dir / "out.txt", ""));
    // An input that cannot be read creates no target at all.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));

    testsupport::writeFile(dir / "in.txt", crlf(ravLines({crowdQuad("rowa")})));
    // The "no folder" directory is never created, so writing the target must fail after a good
    // input has been read.
    const auto target = dir / "no folder" / "out.txt";
    ui.expectMessage({"VORN Pitchwright",
                      "Cannot write the RhinoScript file " + target.string() + ".",
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    EXPECT_FALSE(RhinoScript::makescript(dir / "in.txt", target, ""));
}
