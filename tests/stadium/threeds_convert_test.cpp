// 3DS model to OIF part: welding, shading, snapping, naming, the refusals and the import into a
// model.
#include "stadium/OIFFile.h"
#include "stadium/OIFOps.h"
#include "stadium/mdl3DS.h"
#include "tests/common/test_support.h"
#include "tests/stadium/threeds_fixtures.h"

#include <gtest/gtest.h>

using namespace stadium;
using namespace stadium::mdl3DS;
using platform::Buttons;
using platform::Icon;
using threedstest::mesh;
using threedstest::modelOf;

namespace {

// Using ScriptedTest lets each conversion's progress calls and messages be checked.
class Convert3DS : public testsupport::ScriptedTest {};

// A cube from (0, 0, 0) to (1, 1, 1), one texture vertex per corner, outward faces.
Mesh3DS unitCube() {
    std::vector<Vertex3DS> v;
    std::vector<TexVert3DS> t;
    for (int i = 0; i < 8; ++i) {
        // Bit 0 of i gives x, bit 1 gives y and bit 2 gives z, so corner 5 is (1, 0, 1) and corner
        // 7 is (1, 1, 1); u and v follow x and y.
        v.push_back({static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1),
                     static_cast<float>((i >> 2) & 1)});
        t.push_back({static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1)});
    }
    // Twelve triangles, two per side of the cube, each using only the four corners of that side.
    return mesh(v,
                {{0, 2, 3, 0},
                 {0, 3, 1, 0},
                 {4, 5, 7, 0},
                 {4, 7, 6, 0},
                 {0, 1, 5, 0},
                 {0, 5, 4, 0},
                 {2, 6, 7, 0},
                 {2, 7, 3, 0},
                 {0, 4, 6, 0},
                 {0, 6, 2, 0},
                 {1, 3, 7, 0},
                 {1, 7, 5, 0}},
                t);
}

// Appends n default parts; the next converted part is then named after the count, so n = 5 gives
// "Part 5".
OIFFile modelWithParts(int n) {
    OIFFile oif = OIFOps::newEmptyOif();
    for (int i = 0; i < n; ++i)
        OIFOps::appendOifPart(OIFPart{}, oif);
    return oif;
}

// Flattens faces to three indices each, dropping the fourth field, in the form triangleSet reads.
std::vector<std::int32_t> asInts(const std::vector<Face3DS>& faces) {
    std::vector<std::int32_t> out;
    for (const Face3DS& f : faces)
        out.insert(out.end(), {f.a, f.b, f.c});
    return out;
}

} // namespace

TEST_F(Convert3DS, CubeWeldsShadesAndStrips) {
    const Model3DS model = modelOf({unitCube()});
    // Shading is on and snapping off here; no two corners share a position, so welding keeps all
    // 8.
    const auto part = convert3DSToPart(model, OIFOps::newEmptyOif(), true, 1, 0, 0);
    ASSERT_TRUE(part);
    // Conversion shows the progress window with its text and hides it again.
    EXPECT_EQ(ui.progressLog, (std::vector<std::string>{"show:Loading 3ds file...", "hide"}));
    ASSERT_EQ(part->vertexCount, 8);
    ASSERT_EQ(part->vertices.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const OIFVertex& v = part->vertices[static_cast<std::size_t>(i)];
        // (x, y, z) becomes (100 x, 100 z, -100 y); u, v stay.
        EXPECT_EQ(v.x, 100.0f * static_cast<float>(i & 1));
        EXPECT_EQ(v.y, 100.0f * static_cast<float>((i >> 2) & 1));
        EXPECT_EQ(v.z, -100.0f * static_cast<float>((i >> 1) & 1));
        EXPECT_EQ(v.u, static_cast<float>(i & 1));
        // With shading every vertex gets alpha 0xFF and a grey with three equal channels, kept
        // within 30 to 240.
        EXPECT_EQ(v.colour >> 24, 0xFFu);
        const std::uint32_t grey = v.colour & 0xFF;
        EXPECT_EQ(v.colour & 0xFFFFFF, grey * 0x010101u);
        EXPECT_GE(grey, 30u);
        EXPECT_LE(grey, 240u);
    }
    // Brightness falls with distance from the origin: 240 (0xF0) at distance 0, down to 30 (0x1E)
    // at the far corner, sqrt(3) away.
    EXPECT_EQ(part->vertices[0].colour, 0xFFF0F0F0u); // at the origin
    EXPECT_EQ(part->vertices[7].colour, 0xFF1E1E1Eu); // farthest
    // One edge long: 240 - 210 / sqrt(3) = 118.76 gives 119.
    EXPECT_EQ(part->vertices[1].colour, 0xFF777777u);
    EXPECT_EQ(part->indexCount, static_cast<std::int32_t>(part->indices.size()));
    // Both sides become sorted sets of canonically turned triangles, so any strip order passes but
    // each cube triangle must appear with its winding, exactly once.
    EXPECT_EQ(threedstest::decodeStrip(part->indices),
              threedstest::triangleSet(asInts(model.meshes[0].faces)));
}

TEST_F(Convert3DS, SharedCornersWeldAcrossMeshes) {
    const struct {
        const char* name;
        TexVert3DS cornerUV;
        int welded;
        std::vector<int> triangles;
    } cases[] = {{"same texture coordinate", {0, 0}, 5, {0, 1, 2, 0, 3, 4}},
                 {"other texture coordinate", {0.5f, 0}, 6, {0, 1, 2, 3, 4, 5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both meshes hold (1,1,1) and (1,2,1). With the same uv (0,0), (1,1,1) welds to vertex 0,
        // giving 5 vertices; with (0.5, 0) it stays apart, giving 6. (1,2,1) never welds, its uvs
        // (0,1) and (0.5,1) differing.
        const Model3DS model = modelOf({
            mesh({{1, 1, 1}, {2, 1, 1}, {1, 2, 1}}, {{0, 1, 2, 0}}, {{0, 0}, {1, 0}, {0, 1}}),
            mesh({{1, 1, 1}, {1, 2, 1}, {0, 2, 1}}, {{0, 1, 2, 0}},
                 {c.cornerUV, {0.5f, 1}, {1, 1}}),
        });
        const auto part = convert3DSToPart(model, OIFOps::newEmptyOif(), true, 1, 0, 0);
        ASSERT_TRUE(part);
        EXPECT_EQ(part->vertexCount, c.welded);
        EXPECT_EQ(threedstest::decodeStrip(part->indices), threedstest::triangleSet(c.triangles));
    }
}

TEST_F(Convert3DS, FlatGreyAndSnapping) {
    // Two vertices 0.5 model units apart (50 game units) snap with mergeDist 1, and then weld.
    const Model3DS model = modelOf(
        {mesh({{0, 0, 0}, {0.5f, 0, 0}, {3, 0, 0}, {3, 1, 0}}, {{0, 2, 3, 0}, {1, 2, 3, 0}})});
    const auto snapped = convert3DSToPart(model, OIFOps::newEmptyOif(), true, 0, 1, 1);
    ASSERT_TRUE(snapped);
    // Vertex 1, 50 game units away, snaps onto vertex 0, and with one flat colour the pair welds:
    // 4 vertices become 3, all 0x006E6E6E with alpha 0.
    EXPECT_EQ(snapped->vertexCount, 3);
    for (const OIFVertex& v : snapped->vertices)
        EXPECT_EQ(v.colour, 0x006E6E6Eu);

    // Shading runs before snapping, so the snapped pair keeps two colours: two vertices.
    const auto shaded = convert3DSToPart(model, OIFOps::newEmptyOif(), true, 1, 1, 1);
    ASSERT_TRUE(shaded);
    EXPECT_EQ(shaded->vertexCount, 4);
    // Vertex 1 still sits at x 0, so it was snapped; only its own shade keeps it apart from vertex
    // 0.
    EXPECT_EQ(shaded->vertices[1].x, 0.0f);
}

TEST_F(Convert3DS, PartNameTagAndProcessFlag) {
    const Model3DS model = modelOf({unitCube()});
    const OIFFile five = modelWithParts(5);
    // The name is "Part " plus the number of parts already in the model, padded with blanks to 28
    // characters; the texture field is four zero bytes.
    const auto part = convert3DSToPart(model, five, true, 1, 0, 0);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->name.view(), "Part 5" + std::string(22, ' '));
    EXPECT_EQ(part->texture.view(), std::string(4, '\0'));

    // With the flag false the part is still named but carries no geometry at all.
    const auto bare = convert3DSToPart(model, OIFOps::newEmptyOif(), false, 1, 0, 0);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name.view(), "Part 0" + std::string(22, ' '));
    EXPECT_EQ(bare->vertexCount, 0);
    EXPECT_EQ(bare->indexCount, 0);
    EXPECT_TRUE(bare->vertices.empty());
    EXPECT_TRUE(bare->indices.empty());
}

TEST_F(Convert3DS, ImportedPartIsWrittenWithAZeroTag) {
    testsupport::TempDir dir;
    // A 4 x 3 grid: 12 vertices at distinct positions, so nothing welds and all 12 reach the part.
    testsupport::writeFile(dir / "cube.3ds", threedstest::file3ds(threedstest::gridObject(
                                                 "Grid", 4, 3, -1, -1, 3, 2)));
    Model3DS model;
    OIFFile oif = modelWithParts(5);
    // Importing appends the converted part, so 5 parts become 6.
    ASSERT_TRUE(import3DSFile(dir / "cube.3ds", model, oif));
    ASSERT_EQ(oif.header.partCount, 6);
    const auto bytes = buildOifBytes(oif);
    // Header 24 bytes, five empty parts of 40 bytes, then the new part's name and tag.
    const std::size_t tag = 24 + 5 * 40 + 28;
    // The tag is stored as four zero bytes in the file.
    EXPECT_EQ(std::string(bytes.begin() + tag, bytes.begin() + tag + 4), std::string(4, '\0'));
    const OIFFile back = readOifBytes(bytes);
    ASSERT_EQ(back.header.partCount, 6);
    EXPECT_EQ(back.parts[5].name.view(), "Part 5" + std::string(22, ' '));
    // Read back, the part's texture is "tp00" although its stored tag is zero.
    EXPECT_EQ(back.parts[5].texture.view(), "tp00");
    EXPECT_EQ(back.parts[5].vertexCount, 12);
}

TEST_F(Convert3DS, EmptyModelAddsNoPart) {
    Model3DS model;
    model.materials = {{"Only", "a.bmp", 0}};
    model.materialCount = 1;
    // A model with materials but no meshes converts to nothing and leaves the progress window
    // hidden.
    EXPECT_FALSE(convert3DSToPart(model, OIFOps::newEmptyOif(), true, 1, 0, 0));
    EXPECT_FALSE(ui.progressVisible);

    // An invalid file leaves the model empty: its message, then nothing is added.
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "bad.3ds", "not 3ds");
    ui.expectMessage({"VORN Pitchwright", "not a valid 3ds file!", Icon::None, Buttons::Ok},
                     platform::Answer::Ok);
    OIFFile oif = modelWithParts(2);
    const OIFFile before = oif;
    // After the invalid-file message, import3DSFile returns false and leaves oif equal to its copy
    // taken before.
    EXPECT_FALSE(import3DSFile(dir / "bad.3ds", model, oif));
    EXPECT_EQ(oif, before);
}

TEST_F(Convert3DS, TooManyVerticesAreRefused) {
    // Two meshes of 16,385 distinct vertices: 32,770 in all.
    testsupport::TempDir dir;
    // 113 x 145 = 16,385 vertices per grid; the second begins at y 200, so none meet the first and
    // 32,770 remain, two over 32,768.
    const std::string big = threedstest::gridObject("A", 113, 145, 0, 0, 1000, 1000) +
                            threedstest::gridObject("B", 113, 145, 0, 200, 1000, 1000);
    testsupport::writeFile(dir / "big.3ds", threedstest::file3ds(big));
    ui.expectMessage({"VORN Pitchwright",
                      "The 3ds model cannot be imported: it has 32770 different vertices, and one "
                      "part can hold at most 32768.",
                      Icon::Exclamation, Buttons::Ok},
                     platform::Answer::Ok);
    Model3DS model;
    OIFFile oif = modelWithParts(3);
    const OIFFile before = oif;
    // The refusal returns false and leaves oif exactly as it was.
    EXPECT_FALSE(import3DSFile(dir / "big.3ds", model, oif));
    EXPECT_EQ(oif, before);
    EXPECT_FALSE(ui.progressVisible);
    // The progress window was shown and is hidden again after the refusal.
    EXPECT_EQ(ui.progressLog.back(), "hide");
}

TEST_F(Convert3DS, DuplicateVerticesCountOnceTowardsTheLimit) {
    // The same mesh twice: 40,000 vertices gathered, 20,000 after welding.
    testsupport::TempDir dir;
    // A 200 x 100 grid with u = x / 200 and v = y / 100; the second copy matches the first in
    // position and uv, so each of its vertices welds, leaving 200 x 100 = 20,000.
    const std::string grid = threedstest::gridObject("A", 200, 100, 0, 0, 200, 100);
    testsupport::writeFile(dir / "twice.3ds", threedstest::file3ds(grid + grid));
    Model3DS model;
    OIFFile oif = OIFOps::newEmptyOif();
    ASSERT_TRUE(import3DSFile(dir / "twice.3ds", model, oif));
    EXPECT_EQ(oif.parts[0].vertexCount, 20000);
    // Both copies' triangles are in the strip, on the same vertex numbers.
    std::vector<std::int32_t> faces = asInts(model.meshes[0].faces);
    const std::vector<std::int32_t> once = faces;
    faces.insert(faces.end(), once.begin(), once.end());
    // Each triangle appears twice in the expected set, so the strip must keep both copies instead
    // of dropping the repeat.
    EXPECT_EQ(threedstest::decodeStrip(oif.parts[0].indices), threedstest::triangleSet(faces));
}
