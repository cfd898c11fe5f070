// stadium-import through coretool: the texture questions, the layout, the refusals and the
// files written for 3DS and RAV text sources.
#include "stadium/OIFFile.h"
#include "tests/common/test_support.h"
#include "tests/skarp/bitmap_fixture.h"
#include "tests/stadium/threeds_builder.h"

#include <gtest/gtest.h>

using testsupport::RunResult;
using testsupport::TempDir;

namespace {

// Runs the built coretool binary with the given arguments and collects its exit code, standard
// output and standard error.
RunResult coretool(const std::vector<std::string>& args) {
    return testsupport::runProgram(testsupport::binDir() / "coretool", args);
}

using skarptest::bitmap;
using threedstest::materialChunk;

/// Materials naming a.bmp, a.bmp, A.bmp, nothing and c.bmp (missing from the texture folder,
/// present beside it), one triangle using the first material.
struct Scene {
    TempDir dir;
    std::string tex;
    Scene() {
        using threedstest::meshObject;
        const std::string edit = materialChunk("one", "a.bmp") + materialChunk("two", "a.bmp") +
                                 materialChunk("three", "A.bmp") + materialChunk("none", "") +
                                 materialChunk("four", "c.bmp") +
                                 meshObject("tri", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}},
                                            {{0, 0}, {1, 0}, {1, 1}}, {{0, 1, 2}}, "one");
        testsupport::writeFile(dir / "model.3ds", threedstest::file3ds(edit));
        std::filesystem::create_directory(dir / "tex");
        // This is the texture folder's path with a trailing "/", in the form the tool prints in
        // prompts and texture lines.
        tex = (dir / "tex").string() + "/";
        bitmap(dir / "tex" / "a.bmp", 256, 128);
        bitmap(dir / "tex" / "A.bmp", 16, 16);
        // c-elsewhere.bmp lies outside the texture folder, so c.bmp can only be found through the
        // file request, which is answered with --answer.
        bitmap(dir / "c-elsewhere.bmp", 32, 32);
        // The printed rectangle adds the third and fourth numbers to the first two. A.bmp at 256,0
        // with 16 and 16 therefore appears as 256|0|272|16.
        layout("a.bmp|x|0|0|256|128|1\nA.bmp|x|256|0|16|16|1\nc.bmp|x|300|0|32|32|1\n");
    }
    void layout(const std::string& text) { testsupport::writeFile(dir / "layout.txt", text); }
    std::vector<std::string> args(const std::string& source,
                                  std::vector<std::string> more = {}) const {
        // The arguments are the command, source, texture folder, layout, output OIF and output
        // bitmap, in that order, followed by options. Later tests overwrite elements 4 and 5 to
        // redirect the outputs.
        std::vector<std::string> a = {"stadium-import",           (dir / source).string(),
                                      (dir / "tex").string(),     (dir / "layout.txt").string(),
                                      (dir / "out.oif").string(), (dir / "out.bmp").string()};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    // The Scene never creates out.oif or out.bmp, so if either file exists the tool wrote it.
    bool wroteNothing() const {
        return !std::filesystem::exists(dir / "out.oif") &&
               !std::filesystem::exists(dir / "out.bmp");
    }
};

} // namespace

TEST(StadiumImportTool, ThreeDsSourceSharesEntriesAsksForMissingFilesAndAppends) {
    Scene s;
    // --answer replies to the one file request, and --parts 2 makes the new part the third, named
    // Part 2.
    const RunResult r = coretool(
        s.args("model.3ds", {"--answer", (s.dir / "c-elsewhere.bmp").string(), "--parts", "2"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The file request is echoed on standard error as open, title, folder, filter name and filter
    // pattern, separated by bars.
    EXPECT_EQ(r.err, "open|Select file for c.bmp|" + s.tex + "|All (*.*)| *.*\n");
    // Standard output gives each material's entry (three is 1, none keeps 0), then each texture's
    // entry, name, path and rectangle. c.bmp keeps its name but points at the chosen file, with a
    // rectangle from 300,0 to 332,32.
    EXPECT_EQ(r.out, "material|one|0\nmaterial|two|0\nmaterial|three|1\nmaterial|none|0\n"
                     "material|four|2\n"
                     "texture|0|a.bmp|" +
                         s.tex + "a.bmp|0|0|256|128\ntexture|1|A.bmp|" + s.tex +
                         "A.bmp|256|0|272|16\ntexture|2|c.bmp|" +
                         (s.dir / "c-elsewhere.bmp").string() + "|300|0|332|32\n");
    const auto oif = stadium::readOifFile(s.dir / "out.oif");
    ASSERT_EQ(oif.parts.size(), 3u);
    const auto& part = oif.parts[2];
    EXPECT_EQ(part.name.str(), "Part 2 [tp00]               ");
    ASSERT_EQ(part.vertices.size(), 3u);
    // FlipV is on for a 3DS source: (1, 1) becomes (1, 0) and lands at (0.5, 0).
    const stadium::OIFVertex farthest{0, 0, -200, 0xFF1E1E1E, 0.5f, 0};
    EXPECT_EQ(part.vertices[2], farthest);
    EXPECT_EQ(part.vertices[0].colour, 0xFFF0F0F0u);
    EXPECT_EQ(threedstest::decodeStrip(part.indices),
              threedstest::triangleSet(std::vector<int>{0, 1, 2}));
    const std::string bmp = testsupport::readFile(s.dir / "out.bmp");
    ASSERT_GE(bmp.size(), 26u);
    const stadium::binaryOps::ByteView bytes{reinterpret_cast<const std::uint8_t*>(bmp.data()),
                                             bmp.size()};
    // Offsets 18 and 22 of a BMP header hold the width and height. With no size line in the
    // layout, the atlas is 512 by 512.
    EXPECT_EQ(stadium::binaryOps::getLong(bytes, 18), 512);
    EXPECT_EQ(stadium::binaryOps::getLong(bytes, 22), 512);
}

TEST(StadiumImportTool, RefusalsWriteNothing) {
    const struct {
        const char* name;
        std::string source;
        std::string layout;
        std::vector<std::string> more;
        std::string err;
    } cases[] = {
        {"cancel", "model.3ds", "", {}, "open|Select file for c.bmp|{tex}|All (*.*)| *.*\n"},
        {"unmapped",
         "model.3ds",
         "a.bmp|x|0|0|256|128|1\n",
         {"--answer", "{dir}c-elsewhere.bmp"},
         "open|Select file for c.bmp|{tex}|All (*.*)| *.*\n"
         "VORN Pitchwright|exclamation|Texture cannot be properly made. Please check bounds!\n"},
        {"extension",
         "model.obj",
         "",
         {},
         "VORN Pitchwright|none|File extension is not supported!\n"},
    };
    // Each case must exit with 1, print exactly the expected standard error and leave neither
    // output file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        // An empty layout in a case keeps the Scene's three-line layout. The unmapped case
        // replaces it with one that lacks c.bmp, so the chosen file has no rectangle.
        if (!c.layout.empty())
            s.layout(c.layout);
        // model.obj exists in every case, but only the extension case uses it as the source.
        testsupport::writeFile(s.dir / "model.obj", "o x\n");
        std::vector<std::string> more;
        for (std::string m : c.more) {
            // A leading {dir} becomes a path inside the case's folder, so --answer names the real
            // c-elsewhere.bmp.
            if (m.rfind("{dir}", 0) == 0)
                m = (s.dir / m.substr(5)).string();
            more.push_back(m);
        }
        std::string err = c.err;
        // Only the first {tex} is replaced, which is all any expected text holds.
        if (const auto at = err.find("{tex}"); at != std::string::npos)
            err.replace(at, 5, s.tex);
        const RunResult r = coretool(s.args(c.source, more));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, err);
        EXPECT_TRUE(s.wroteNothing());
    }
    Scene s;
    // Unparseable option values exit with 2, unlike the refusals' 1.
    EXPECT_EQ(coretool(s.args("model.3ds", {"--shade", "x"})).exitCode, 2);
    EXPECT_EQ(coretool(s.args("model.3ds", {"--parts", "-1"})).exitCode, 2);
}

TEST(StadiumImportTool, RavTextBuildsItsSingleTextureQuads) {
    Scene s;
    // A three-vertex object before a quad, an object of two textures, then a quad.
    testsupport::writeFile(s.dir / "rav.txt", "EXMODE=29\nOBJECTS=3\n"
                                              "Object 0:\n\tNAME=t\n\tVERTEXES=3\n"
                                              "\t\t0, 0, 0, 0, 1, 808080\n"
                                              "\t\t1, 0, 0, 1, 1, 808080\n"
                                              "\t\t1, 1, 0, 1, 0, 808080\n"
                                              "\tTEXTURES=1\n\t\tNAME=a\n"
                                              "\t\t\tORDERCOUNT=3\n\t\t\tORDER=0, 1, 2\n"
                                              "Object 1:\n\tNAME=q\n\tVERTEXES=4\n"
                                              "\t\t0, 0, 5, 0, 1, 808080\n"
                                              "\t\t2, 0, 5, 1, 1, 808080\n"
                                              "\t\t2, 2, 5, 1, 0, 808080\n"
                                              "\t\t0, 2, 5, 0, 0, 808080\n"
                                              "\tTEXTURES=2\n\t\tNAME=a\n"
                                              "\t\t\tORDERCOUNT=1\n\t\t\tORDER=0\n"
                                              "\t\tNAME=b\n\t\t\tORDERCOUNT=1\n\t\t\tORDER=0\n"
                                              "Object 2:\n\tNAME=q\n\tVERTEXES=4\n"
                                              "\t\t0, 0, 9, 0, 1, 808080\n"
                                              "\t\t2, 0, 9, 1, 1, 808080\n"
                                              "\t\t2, 2, 9, 1, 0, 808080\n"
                                              "\t\t0, 2, 9, 0, 0, 808080\n"
                                              "\tTEXTURES=1\n\t\tNAME=a\n"
                                              "\t\t\tORDERCOUNT=4\n\t\t\tORDER=0, 1, 2, 3\n"
                                              "[End of file]\n");
    // The size line sets the atlas to 256 by 512. a.bmp's 256 by 128 rectangle therefore maps u
    // 0..1 to 0..1 and v 0..1 to 0..0.25, the only values the loop below accepts.
    s.layout("size 256x512\na.bmp|x|0|0|256|128|1\n");
    // --slot keeps the first four characters, rwa1, as the tag, and --shade 0 gives the flat
    // colour 0x006E6E6E.
    const RunResult r = coretool(s.args("rav.txt", {"--slot", "rwa1 wall", "--shade", "0"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "texture|0|a.bmp|" + s.tex + "a.bmp|0|0|256|128\n");
    const auto oif = stadium::readOifFile(s.dir / "out.oif");
    ASSERT_EQ(oif.parts.size(), 1u);
    const auto& part = oif.parts[0];
    EXPECT_EQ(part.name.str(), "Part 0 [rwa1]               ");
    EXPECT_EQ(part.texture.str(), "rwa1");
    // The quad's four corners and the entries no quad fills, welded into one.
    ASSERT_EQ(part.vertices.size(), 5u);
    for (const auto& v : part.vertices) {
        EXPECT_EQ(v.colour, 0x006E6E6Eu);
        EXPECT_TRUE(v.u == 0 || v.u == 1) << v.u;
        EXPECT_TRUE(v.v == 0 || v.v == 0.25f) << v.v;
    }
    // The one quad makes two triangles.
    EXPECT_EQ(threedstest::decodeStrip(part.indices).size(), 2u);
    const std::string bmp = testsupport::readFile(s.dir / "out.bmp");
    ASSERT_GE(bmp.size(), 26u);
    // The width is 256, taken from the layout's size line.
    EXPECT_EQ(stadium::binaryOps::getLong(
                  {reinterpret_cast<const std::uint8_t*>(bmp.data()), bmp.size()}, 18),
              256);
}

// Each case starts from the Scene plus big.3ds and stale out.oif and out.bmp. The folder listing
// must be the same before and after the failed run.
TEST(StadiumImportTool, AFailedOrRefusedImportKeepsEveryFile) {
    const struct {
        const char* name;
        std::string source;
        std::string oif;
        std::string bmp;
        std::string err;
    } cases[] = {
        // coretool shows the message boxes' line breaks as \r\n.
        {"too many vertices", "big.3ds", "out.oif", "out.bmp",
         "Pitchwright|exclamation|The model cannot be imported: it has 33200 different vertices, "
         "and one part can hold at most 32768."},
        {"OIF folder missing", "model.3ds", "nodir/out.oif", "out.bmp",
         "VORN Pitchwright|exclamation|Cannot write the OIF file {dir}nodir/out.oif\\r\\n(No such "
         "file or directory)"},
        {"bitmap folder missing", "model.3ds", "out.oif", "nodir/out.bmp",
         "VORN Pitchwright|exclamation|Cannot write the bitmap file {dir}nodir/out.bmp\\r\\n(No "
         "such file or directory)"},
        {"bitmap over the source", "model.3ds", "out.oif", "model.3ds",
         "VORN Pitchwright|exclamation|The bitmap file {dir}model.3ds is the source file; nothing "
         "was written."},
        {"bitmap over a texture", "model.3ds", "out.oif", "tex/a.bmp",
         "VORN Pitchwright|exclamation|The bitmap file {dir}tex/a.bmp is the texture a.bmp; "
         "nothing was written."},
        {"OIF over the bitmap", "model.3ds", "out.bmp", "out.bmp",
         "VORN Pitchwright|exclamation|The OIF file {dir}out.bmp is the bitmap file; nothing was "
         "written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        // big.3ds holds 8300 separate quads, so 8300 × 4 = 33200 vertices, which is over the 32768
        // limit. It names only a.bmp, so no file request is made.
        testsupport::writeFile(
            s.dir / "big.3ds",
            threedstest::file3ds(materialChunk("one", "a.bmp") +
                                 threedstest::separateQuadsObject("big", 8300, "one")));
        // These are outputs of an earlier run that a refused import must not replace.
        testsupport::writeFile(s.dir / "out.oif", "old OIF");
        testsupport::writeFile(s.dir / "out.bmp", "old bitmap");
        const auto before = testsupport::folderContents(s.dir.path());
        const std::string dir = s.dir.path().string() + "/";
        std::vector<std::string> args = s.args(c.source);
        // Elements 4 and 5 are the OIF and bitmap outputs. Each case points them at a missing
        // folder, the source, a texture or each other.
        args[4] = dir + c.oif;
        args[5] = dir + c.bmp;
        // Only model.3ds names c.bmp, and it must be answered for the import to get as far as
        // writing.
        if (c.source == "model.3ds")
            args.insert(args.end(), {"--answer", dir + "c-elsewhere.bmp"});
        const RunResult r = coretool(args);
        EXPECT_EQ(r.exitCode, 1);
        std::string err = c.err;
        if (const auto at = err.find("{dir}"); at != std::string::npos)
            err.replace(at, 5, dir);
        // For model.3ds cases, the file request line comes before the refusal message.
        const std::string asked = c.source == "model.3ds"
                                      ? "open|Select file for c.bmp|" + s.tex + "|All (*.*)| *.*\n"
                                      : "";
        EXPECT_EQ(r.err, asked + err + "\n");
        EXPECT_EQ(testsupport::folderContents(s.dir.path()), before);
    }
}
