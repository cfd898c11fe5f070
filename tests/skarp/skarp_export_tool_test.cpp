// skarp-export through coretool: loading with the texture questions, the layout, the refusals
// and the files written (sizes, header, vertices, strip, bitmap size).
#include "stadium/OIFFile.h"
#include "tests/common/test_support.h"
#include "tests/skarp/bitmap_fixture.h"
#include "tests/stadium/threeds_builder.h"

#include <gtest/gtest.h>

using testsupport::RunResult;
using testsupport::TempDir;

namespace {

// Runs the built coretool binary with these arguments and gives back its exit code and the text of
// its output and error streams.
RunResult coretool(const std::vector<std::string>& args) {
    return testsupport::runProgram(testsupport::binDir() / "coretool", args);
}

using skarptest::bitmap;
using threedstest::materialChunk;

/// A model of two materials ("WALL.BMP", "roof.bmp") and two meshes: a triangle and a quad
/// sharing nothing; the quad's two triangles share an edge.
struct Scene {
    TempDir dir;
    Scene() {
        using threedstest::meshObject;
        // The material names differ in case from the files on disk ("WALL.BMP" against
        // tex/wall.bmp), and the first test expects the lower-case file to be found for it.
        const std::string edit =
            materialChunk("Wall", "WALL.BMP") + materialChunk("Roof", "roof.bmp") +
            meshObject("tri", {{1, 2, 3}, {2, 2, 3}, {1, 3, 3}}, {{0, 0}, {1, 0}, {0, 1}},
                       {{0, 1, 2}}, "Wall") +
            meshObject("quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                       {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2}, {0, 2, 3}}, "Roof");
        testsupport::writeFile(dir / "model.3ds", threedstest::file3ds(edit));
        std::filesystem::create_directory(dir / "tex");
        bitmap(dir / "tex" / "wall.bmp", 64, 32);
        bitmap(dir / "tex" / "roof.bmp", 32, 32);
        // One line per texture: name, a field, then left, top, width and height in layout units;
        // the roof starts where the wall ends, at 960.
        layout("WALL.BMP|x|0|0|960|480|1\nroof.bmp|x|960|0|480|480|1\n");
    }
    // Overwrites the default layout, so a case can give its own before running.
    void layout(const std::string& text) { testsupport::writeFile(dir / "layout.txt", text); }
    // Arguments in the order the tool takes them: subcommand, model, texture folder, layout, OIF
    // output, bitmap output, then any options.
    std::vector<std::string> args(std::vector<std::string> more = {}) const {
        std::vector<std::string> a = {"skarp-export",
                                      (dir / "model.3ds").string(),
                                      (dir / "tex").string(),
                                      (dir / "layout.txt").string(),
                                      (dir / "out.oif").string(),
                                      (dir / "out.bmp").string()};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
};

} // namespace

TEST(SkarpExportTool, WritesTheOifAndTheAtlas) {
    Scene s;
    const RunResult r = coretool(s.args({"--shade", "0"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string tex = (s.dir / "tex").string() + "/";
    // The textures are printed with their resolved paths and left, top, right, bottom: the roof's
    // 960|0|480|480 becomes 960|0|1440|480.
    EXPECT_EQ(r.out, "material|Wall|0\nmaterial|Roof|1\n"
                     "texture|0|WALL.BMP|" +
                         tex +
                         "wall.bmp|0|0|960|480\n"
                         "texture|1|roof.bmp|" +
                         tex + "roof.bmp|960|0|1440|480\n");
    const auto oif = stadium::readOifFile(s.dir / "out.oif");
    ASSERT_EQ(oif.parts.size(), 1u);
    const auto& part = oif.parts[0];
    // The file is a 64-byte header, 24 bytes per vertex and 2 per index, with nothing else in it.
    EXPECT_EQ(testsupport::readFile(s.dir / "out.oif").size(),
              64 + 24 * part.vertices.size() + 2 * part.indices.size());
    // Seven vertices: three from the triangle and four from the quad, whose two triangles share
    // vertices 3 and 5 without copying them.
    ASSERT_EQ(part.vertices.size(), 7u);
    // The 3DS point (1, 2, 3) comes out as 100, 300, 200, the second and third coordinates swapped
    // and all scaled by 100.
    const stadium::OIFVertex first{100, 300, 200, 0x006E6E6E, 0, 480.0f / 7680};
    EXPECT_EQ(part.vertices[0], first);
    // The strip is decoded into a set of triangles, so only which triangles it draws is checked,
    // not the order it draws them in.
    EXPECT_EQ(threedstest::decodeStrip(part.indices),
              threedstest::triangleSet(std::vector<int>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
    const std::string bmp = testsupport::readFile(s.dir / "out.bmp");
    ASSERT_GE(bmp.size(), 26u);
    // Offset 18 of a BMP header holds the image width, here 512 pixels.
    EXPECT_EQ(stadium::binaryOps::getLong(
                  {reinterpret_cast<const std::uint8_t*>(bmp.data()), bmp.size()}, 18),
              512);
}

TEST(SkarpExportTool, MissingTexturesAreAskedForAndACancelEndsTheLoad) {
    Scene s;
    std::filesystem::rename(s.dir / "tex" / "wall.bmp", s.dir / "wall-elsewhere.bmp");
    std::filesystem::remove(s.dir / "tex" / "roof.bmp");
    const std::string tex = (s.dir / "tex").string() + "/";
    // One answer is given for two questions: the moved wall file serves the first, and the load
    // ends at the one for roof.bmp, with exit 1 and neither output file made.
    const RunResult r = coretool(s.args({"--answer", (s.dir / "wall-elsewhere.bmp").string()}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "open|Select file for WALL.BMP|" + tex +
                         "|All (*.*)| *.*\n"
                         "open|Select file for roof.bmp|" +
                         tex + "|All (*.*)| *.*\n");
    EXPECT_FALSE(std::filesystem::exists(s.dir / "out.oif"));
    EXPECT_FALSE(std::filesystem::exists(s.dir / "out.bmp"));
}

TEST(SkarpExportTool, RefusalsWriteNothing) {
    const struct {
        const char* name;
        std::string layout;
        std::string message;
    } cases[] = {
        {"overlap", "WALL.BMP|x|0|0|960|480|1\nroof.bmp|x|900|0|480|480|1\n",
         "Skarp|exclamation|Texture cannot be properly made. Please check bounds!\n"},
        {"unmapped", "WALL.BMP|x|0|0|960|480|1\n",
         "Skarp|exclamation|Texture cannot be properly made. Please check bounds!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.layout(c.layout);
        const RunResult r = coretool(s.args());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(std::filesystem::exists(s.dir / "out.oif"));
        EXPECT_FALSE(std::filesystem::exists(s.dir / "out.bmp"));
    }
    Scene s;
    // An option value that cannot be read ends with exit 2, apart from the refusals' exit 1.
    const RunResult r = coretool(s.args({"--merge", "x"}));
    EXPECT_EQ(r.exitCode, 2);
}

TEST(SkarpExportTool, ModelsWithoutTexturesEndTheLoad) {
    Scene s;
    const RunResult missing = coretool({"skarp-export", (s.dir / "none.3ds").string(),
                                        (s.dir / "tex").string(), (s.dir / "layout.txt").string(),
                                        (s.dir / "o.oif").string(), (s.dir / "o.bmp").string()});
    EXPECT_EQ(missing.exitCode, 1);
    // Searched for rather than matched whole, since the error stream may hold more than this
    // message for a model that does not exist.
    EXPECT_NE(missing.err.find("Skarp|critical|There are no textures in this 3ds file!\n"),
              std::string::npos)
        << missing.err;
    const std::filesystem::path assimp = "/usr/share/assimp/models/3DS";
    // The remaining checks use the system's assimp test models and are skipped where they are not
    // installed.
    if (!std::filesystem::exists(assimp / "fels.3ds"))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    const RunResult fels = coretool({"skarp-export", (assimp / "fels.3ds").string(),
                                     assimp.string(), (s.dir / "layout.txt").string(),
                                     (s.dir / "o.oif").string(), (s.dir / "o.bmp").string()});
    EXPECT_EQ(fels.exitCode, 1);
    EXPECT_EQ(fels.err, "Skarp|critical|There are no textures in this 3ds file!\n");
    // Upper-case names of an old file find the shipped lower-case JPEGs without a question.
    s.layout("size 512x512\nIMAGE1.JPG|x|0|0|3840|3840|1\nCWALL02.JPG|x|3840|0|3840|3840|1\n"
             "IMAGE2.JPG|x|0|3840|7680|3840|1\n");
    const RunResult test1 = coretool({"skarp-export", (assimp / "test1.3ds").string(),
                                      assimp.string(), (s.dir / "layout.txt").string(),
                                      (s.dir / "o.oif").string(), (s.dir / "o.bmp").string()});
    EXPECT_EQ(test1.exitCode, 0) << test1.err;
    EXPECT_EQ(test1.err, "");
}

TEST(SkarpExportTool, AFailedOrRefusedExportKeepsEveryFile) {
    const struct {
        const char* name;
        std::string model;
        std::string oif;
        std::string bmp;
        std::string err;
    } cases[] = {
        // coretool shows the message boxes' line breaks as \r\n.
        {"too many vertices", "big.3ds", "out.oif", "out.bmp",
         "The model has 33200 distinct vertices; an OIF part holds at most 32768.\\r\\nNothing was "
         "written."},
        {"OIF folder missing", "model.3ds", "nodir/out.oif", "out.bmp",
         "Cannot write the OIF file {dir}nodir/out.oif\\r\\n(No such file or directory)"},
        {"bitmap folder missing", "model.3ds", "out.oif", "nodir/out.bmp",
         "Cannot write the bitmap file {dir}nodir/out.bmp\\r\\n(No such file or directory)"},
        {"OIF over the model", "model.3ds", "model.3ds", "out.bmp",
         "The OIF file {dir}model.3ds is the 3DS model; nothing was written."},
        {"bitmap over a texture", "model.3ds", "out.oif", "tex/wall.bmp",
         "The bitmap file {dir}tex/wall.bmp is the texture WALL.BMP; nothing was written."},
        {"one file for both", "model.3ds", "out.oif", "out.oif",
         "The OIF file {dir}out.oif is the bitmap file; nothing was written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        // 8300 quads that share no vertices give 8300 × 4 = 33200 distinct vertices, past the
        // 32768 one OIF part holds.
        testsupport::writeFile(
            s.dir / "big.3ds",
            threedstest::file3ds(materialChunk("Wall", "WALL.BMP") +
                                 threedstest::separateQuadsObject("big", 8300, "Wall")));
        // Outputs already present before the run, so the folder comparison shows they are left as
        // they were.
        testsupport::writeFile(s.dir / "out.oif", "old OIF");
        testsupport::writeFile(s.dir / "out.bmp", "old bitmap");
        // Captured after every file is written, so any file created, removed or changed by the run
        // fails the comparison.
        const auto before = testsupport::folderContents(s.dir.path());
        const std::string dir = s.dir.path().string() + "/";
        const RunResult r = coretool({"skarp-export", dir + c.model, dir + "tex",
                                      dir + "layout.txt", dir + c.oif, dir + c.bmp});
        EXPECT_EQ(r.exitCode, 1);
        std::string err = c.err;
        // Each message holds at most one "{dir}", and only the first one found is replaced with
        // the test folder's path.
        if (const auto at = err.find("{dir}"); at != std::string::npos)
            err.replace(at, 5, dir);
        EXPECT_EQ(r.err, "Skarp|exclamation|" + err + "\n");
        EXPECT_EQ(testsupport::folderContents(s.dir.path()), before);
    }
}
