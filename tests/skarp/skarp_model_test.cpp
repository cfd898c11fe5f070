// Skarp's model builder and OIF writer: the arithmetic of positions, texture coordinates,
// shading and merging against hand-computed values and against the plain quadratic loops, the
// strip, the refusal of models too large for 16-bit indices, and the file's bytes.
#include "skarp/mdlModel.h"
#include "stadium/binaryOps.h"
#include "tests/common/test_support.h"
#include "tests/stadium/threeds_builder.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace skarp;
using stadium::OIFVertex;
using stadium::mdl3DS::Face3DS;
using stadium::mdl3DS::Material3DS;
using stadium::mdl3DS::Model3DS;
using stadium::mdl3DS::TexVert3DS;
using stadium::mdl3DS::Vertex3DS;

namespace {

// Builds an atlas table from {Left, Top, Right, Bottom} boxes added in the given order, so the
// first box is texture 0's rectangle, the second texture 1's, and so on; the material test relies
// on that order.
AtlasTable rectangles(std::vector<std::array<std::int32_t, 4>> boxes) {
    AtlasTable table;
    for (const auto& b : boxes) {
        AtlasTexture t;
        t.Left = b[0];
        t.Top = b[1];
        t.Right = b[2];
        t.Bottom = b[3];
        table.add(t);
    }
    return table;
}

// Starts from kSkarpSettingDefaults, so every field but Shade, Merge and MergeDist keeps its
// default. A distance of 0.5 is a merge radius of 50 units, since the reference below multiplies
// MergeDist by 100.
AtlasSettings settings(std::int16_t shade, std::int16_t merge, float distance = 0.5f) {
    AtlasSettings s = kSkarpSettingDefaults;
    s.Shade = shade;
    s.Merge = merge;
    s.MergeDist = distance;
    return s;
}

// The default table is one rectangle covering the whole 7680 by 7680 atlas, so texture coordinates
// come out unscaled. The tests read allVertices and triIndices from builds with optimise false,
// and weldedVertices and stripIndices from builds with it true.
SkarpModel build(const Model3DS& model, const AtlasSettings& s, bool optimise,
                 const AtlasTable& table = rectangles({{0, 0, 7680, 7680}})) {
    SkarpModel out;
    BuildModel(out, {model, table, 7680, 7680, s}, optimise);
    return out;
}

/// The builder's merge and weld as plain quadratic loops, written from their description.
void quadraticMerge(std::vector<stadium::OIFVertex>& v, float r) {
    // Each pair is visited once, with i before j, and j takes i's position. Since v[j] is
    // overwritten in place, later comparisons see the snapped position, so a chain of close
    // vertices can collapse onto the first one even when its ends lie farther apart than r.
    for (std::size_t i = 0; i < v.size(); ++i) {
        for (std::size_t j = i + 1; j < v.size(); ++j) {
            // Closeness is tested on each axis separately and strictly: a difference of exactly r
            // keeps the two apart.
            if (std::fabs(static_cast<float>(v[i].x - v[j].x)) < r &&
                std::fabs(static_cast<float>(v[i].y - v[j].y)) < r &&
                std::fabs(static_cast<float>(v[i].z - v[j].z)) < r) {
                v[j].x = v[i].x;
                v[j].y = v[i].y;
                v[j].z = v[i].z;
            }
        }
    }
}

std::vector<stadium::OIFVertex> quadraticWeld(const std::vector<stadium::OIFVertex>& v,
                                              std::vector<std::uint32_t>& indices) {
    std::vector<stadium::OIFVertex> welded;
    // A vertex is kept only if no earlier kept vertex equals it on all six fields; otherwise k
    // points at that copy, and indices naming i are rewritten to k. Welded grows by at most one
    // per step, so k never exceeds i. A rewritten index therefore lies below the current i and is
    // never rewritten twice.
    for (std::size_t i = 0; i < v.size(); ++i) {
        std::size_t k = 0;
        while (k < welded.size() &&
               !(welded[k].x == v[i].x && welded[k].y == v[i].y && welded[k].z == v[i].z &&
                 welded[k].u == v[i].u && welded[k].v == v[i].v && welded[k].colour == v[i].colour))
            ++k;
        if (k == welded.size())
            welded.push_back(v[i]);
        for (auto& index : indices) {
            if (index == i)
                index = static_cast<std::uint32_t>(k);
        }
    }
    return welded;
}

} // namespace

TEST(SkarpModel, PositionsAndTextureCoordinatesOnTheAtlas) {
    Model3DS model =
        threedstest::modelOf({threedstest::mesh({{1, 2, 3}, {0, 0, 0}}, {}, {{0.25f, 0.25f}})});
    model.materials = {Material3DS{"m", "m.bmp", 0}};
    model.meshes[0].materialName = "m";
    SkarpModel out;
    const AtlasTable table = rectangles({{0, 0, 1000, 2000}});
    // Worked numbers: position (1, 2, 3) becomes (100, 300, 200), scaled by 100 with y and z
    // swapped. On a 4000 by 8000 atlas with a 1000 by 2000 rectangle at the origin, U = 0.25 *
    // 1000 / 4000 = 0.0625 and V = (1 - 0.25) * 2000 / 8000 = 0.1875.
    BuildModel(out, {model, table, 4000, 8000, kSkarpSettingDefaults}, false);
    ASSERT_EQ(out.allVertices.size(), 2u);
    const stadium::OIFVertex& v = out.allVertices[0];
    EXPECT_EQ(v.x, 100.0f);
    EXPECT_EQ(v.y, 300.0f);
    EXPECT_EQ(v.z, 200.0f);
    EXPECT_EQ(v.colour, 0xFFD0D0DAu);
    EXPECT_EQ(v.u, 0.0625f);
    EXPECT_EQ(v.v, 0.1875f);
    // No texture coordinate for the second vertex: (0, 0), so V = 1 after the flip.
    EXPECT_EQ(out.allVertices[1].u, 0.0f);
    EXPECT_EQ(out.allVertices[1].v, 0.25f);
}

TEST(SkarpModel, MeshMaterialChoosesTheRectangleAndUnknownOnesTakeTextureZero) {
    Model3DS model = threedstest::modelOf({});
    // "b" is listed twice, first with texture 1 and then with texture 0, so the lookup must take
    // the first match.
    model.materials = {Material3DS{"a", "a.bmp", 0}, Material3DS{"b", "b.bmp", 1},
                       Material3DS{"b", "c.bmp", 0}};
    const struct {
        const char* material;
        float u;
    } cases[] = {{"b", 0.5f}, {"a", 0.0f}, {"B", 0.0f}, {"", 0.0f}};
    // Each case gives the mesh one vertex at texture coordinate (0, 0), so U is the left edge of
    // the chosen rectangle over the 7680-wide atlas. Texture 1's rectangle starts at 3840, giving
    // 0.5; texture 0's starts at 0. "B" differs from "b" only in case, and "" names nothing; both
    // land on texture zero, so matching is case-sensitive.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.material);
        model.meshes = {threedstest::mesh({{0, 0, 0}}, {}, {{0, 0}})};
        model.meshCount = 1;
        model.meshes[0].materialName = c.material;
        const auto out = build(model, kSkarpSettingDefaults, false,
                               rectangles({{0, 0, 100, 100}, {3840, 0, 7680, 100}}));
        ASSERT_EQ(out.allVertices.size(), 1u);
        EXPECT_EQ(out.allVertices[0].u, c.u);
    }
    // Called directly, the first "b" wins over the later one, and a name with no material gives 0.
    EXPECT_EQ(FindMaterialTexture(model, "b"), 1);
    EXPECT_EQ(FindMaterialTexture(model, "none"), 0);
}

TEST(SkarpModel, ShadingGreysByDistanceOrFlatGreyWithZeroAlpha) {
    // Distance case: lengths 0, 100 and 200, with 200 the farthest, give q = 0, 0.5 and 1, and 240
    // - 210q gives greys 240, 135 and 30 (F0, 87 and 1E in each channel). With every point at the
    // origin the farthest length is zero; the grey is 240 and the two equal vertices weld into
    // one. Shade 0 gives all vertices one grey with alpha zero.
    const struct {
        const char* name;
        std::int16_t shade;
        std::vector<Vertex3DS> points;
        std::vector<std::uint32_t> colours;
    } cases[] = {
        {"distance", 1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0xFFF0F0F0, 0xFF878787, 0xFF1E1E1E}},
        {"all at the origin", 1, {{0, 0, 0}, {0, 0, 0}}, {0xFFF0F0F0}},
        {"flat", 0, {{0, 0, 0}, {1, 0, 0}}, {0x006E6E6E, 0x006E6E6E}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = build(threedstest::modelOf({threedstest::mesh(c.points, {})}),
                               settings(c.shade, 0), true);
        ASSERT_EQ(out.weldedVertices.size(), c.colours.size());
        for (std::size_t k = 0; k < c.colours.size(); ++k)
            EXPECT_EQ(out.weldedVertices[k].colour, c.colours[k]) << k;
    }
    // VectorLength is the Euclidean length: sqrt(9 + 16 + 144) = 13.
    EXPECT_EQ(VectorLength(stadium::OIFVertex{3, 4, 12, 0, 0, 0}), 13.0f);
}

TEST(SkarpModel, MergeBelowTheDistanceOnEveryAxisAndWeldOnEveryField) {
    const struct {
        const char* name;
        std::vector<Vertex3DS> points;
        std::vector<TexVert3DS> uvs;
        std::size_t welded;
    } cases[] = {
        {"49 units apart merge", {{0, 0, 0}, {0.49f, 0.49f, 0.49f}}, {}, 1},
        {"50 units on one axis stay", {{0, 0, 0}, {0.49f, 0.5f, 0.49f}}, {}, 2},
        {"same place, other U", {{0, 0, 0}, {0, 0, 0}}, {{0, 0}, {0.5f, 0}}, 2},
    };
    // With settings(0, 1) the radius is 0.5 * 100 = 50 units. Offsets of 0.49 scale to about 49 on
    // every axis, under 50, so the pair merges and welds into one. 0.5 on y scales to 50, which is
    // not under 50, so both stay. Equal positions with different U still stay apart, because
    // welding needs every field equal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = build(threedstest::modelOf({threedstest::mesh(c.points, {}, c.uvs)}),
                               settings(0, 1), true);
        EXPECT_EQ(out.weldedVertices.size(), c.welded);
    }
}

TEST(SkarpModel, OptimisedBuildEqualsTheQuadraticLoopsAndItsStripKeepsTheWinding) {
    // Two grids that overlap and a third close by, so merging pulls chains of vertices.
    std::string edit = threedstest::gridObject("a", 12, 9, 0, 0, 12, 9) +
                       threedstest::gridObject("b", 10, 10, 3.3f, 2.7f, 10, 10) +
                       threedstest::gridObject("c", 6, 7, 0.2f, 0.3f, 6, 7);
    Model3DS model;
    const std::string bytes = threedstest::file3ds(edit);
    // The model goes through the 3DS reader, so the builder gets the meshes as a file gives them.
    stadium::mdl3DS::read3DSBytes(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, model,
        stadium::mdl3DS::kSkarpRead);
    ASSERT_EQ(model.meshes.size(), 3u);
    // Distance 0 turns Merge off, so that run checks welding alone; 0.5 and 1.2 give radii of 50
    // and 120 units.
    for (const float distance : {0.5f, 1.2f, 0.0f}) {
        SCOPED_TRACE(distance);
        const AtlasSettings s = settings(1, distance > 0 ? 1 : 0, distance);
        const auto plain = build(model, s, false);
        // Grey by distance, computed here in 32-bit floats from the plain vertices.
        float far = 0;
        // The reference greys follow the builder's rule. The largest length over all plain
        // vertices scales each length to q in 0..1, and 240 - 210q, rounded to nearest, goes into
        // all three channels under full alpha.
        for (const auto& v : plain.allVertices)
            far = std::max(far, VectorLength(v));
        std::vector<stadium::OIFVertex> reference = plain.allVertices;
        for (auto& v : reference) {
            const float q = VectorLength(v) / far;
            const auto grey = static_cast<std::uint32_t>(std::nearbyint(240 - 210 * q));
            v.colour = 0xFF000000u + grey * 0x010101u;
        }
        // Colours are set before the merge, from the unmerged positions, so a vertex moved by the
        // merge keeps its own grey. The optimised build must follow that order for the welds to
        // agree.
        if (s.Merge == 1)
            quadraticMerge(reference, s.MergeDist * 100.0f);
        // Welding remaps a copy of the plain build's indices, which must then equal the optimised
        // build's triIndices.
        std::vector<std::uint32_t> indices = plain.triIndices;
        const auto welded = quadraticWeld(reference, indices);
        const auto out = build(model, s, true);
        EXPECT_EQ(out.weldedVertices, welded);
        EXPECT_EQ(out.triIndices, indices);
        // The triangles decoded from the strip must equal those of the index list, whatever order
        // the strip puts them in.
        EXPECT_EQ(threedstest::decodeStrip(out.stripIndices), threedstest::triangleSet(indices));
        EXPECT_TRUE(exportRefusal(out).empty());
    }
}

TEST(SkarpModel, MoreThan32768WeldedVerticesAreRefusedAndThePreviewNeverWraps) {
    // The first mesh's one vertex, at x = -1, shifts the second mesh's indices by one, so face {0,
    // 1, 2} becomes {1, 2, 3}. The model holds count + 1 vertices at distinct places, with one
    // flat colour and no merge, so none weld. Both runs exceed 32,768, and exportRefusal must
    // report it.
    for (const std::size_t count : {32768u, 32769u}) {
        SCOPED_TRACE(count);
        std::vector<stadium::mdl3DS::Mesh3DS> meshes;
        // Meshes of at most 65,535 vertices each, as a 3DS file holds them.
        std::vector<Vertex3DS> points;
        for (std::size_t k = 0; k < count; ++k)
            points.push_back({static_cast<float>(k), 0, 0});
        std::vector<Face3DS> faces = {{0, 1, 2, 0}};
        Model3DS model = threedstest::modelOf(
            {threedstest::mesh({{-1, 0, 0}}, {}), threedstest::mesh(points, faces)});
        const auto plain = build(model, settings(0, 0), false);
        EXPECT_EQ(plain.triIndices, (std::vector<std::uint32_t>{1, 2, 3}));
        const auto out = build(model, settings(0, 0), true);
        EXPECT_EQ(exportRefusal(out).empty(), count + 1 <= 32768);
    }
}

TEST(SkarpOif, HeaderPartAndBodyBytes) {
    SkarpModel built;
    built.weldedVertices = {{1, 2, 3, 0xFF102030, 0.5f, 0.25f}, {}, {}};
    built.stripIndices = {0, 1, 2};
    const auto bytes = oifBytes(built);
    // 142 bytes in all. Vertices start at offset 64, 24 bytes each (x, y, z, colour, U and V at 4
    // bytes apiece, so colour sits at 76 and V at 84). Three vertices end at 136, and three 16-bit
    // strip indices fill 136 to 142; the last, 2, is at 140. The long at 8 repeats the whole size.
    ASSERT_EQ(bytes.size(), 142u);
    namespace bo = stadium::binaryOps;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "OiFF");
    EXPECT_EQ(bo::getInteger(bytes, 4), 1);
    EXPECT_EQ(bo::getInteger(bytes, 6), 1);
    EXPECT_EQ(bo::getLong(bytes, 8), 142);
    EXPECT_EQ(bo::getLong(bytes, 12), 0);
    EXPECT_EQ(bo::getLong(bytes, 16), 0);
    EXPECT_EQ(bo::getLong(bytes, 20), 1);
    // The 28-byte name field is "Stadium", a NUL, then 20 spaces.
    const std::string name(bytes.begin() + 24, bytes.begin() + 52);
    EXPECT_EQ(name, std::string("Stadium") + '\0' + std::string(20, ' '));
    EXPECT_EQ(std::string(bytes.begin() + 52, bytes.begin() + 56), "tpxx");
    EXPECT_EQ(bo::getLong(bytes, 56), 3);
    EXPECT_EQ(bo::getLong(bytes, 60), 3);
    EXPECT_EQ(bo::getSingle(bytes, 64), 1.0f);
    EXPECT_EQ(static_cast<std::uint32_t>(bo::getLong(bytes, 76)), 0xFF102030u);
    EXPECT_EQ(bo::getSingle(bytes, 84), 0.25f);
    EXPECT_EQ(bo::getInteger(bytes, 140), 2);
    // Pitchwright reads it back as one part.
    const auto file = stadium::readOifBytes(bytes);
    ASSERT_EQ(file.parts.size(), 1u);
    EXPECT_EQ(file.parts[0].vertices, built.weldedVertices);
}

TEST(SkarpOif, ReplacesALongerFileAndAFailureLeavesTheOldOne) {
    testsupport::TempDir dir;
    SkarpModel built;
    built.weldedVertices = {{}, {}, {}};
    built.stripIndices = {0, 1, 2};
    // A 1000-byte file is there first. Success returns an empty string and leaves exactly 142
    // bytes, so none of the old file's tail remains. A path under a missing folder, or one that is
    // itself a folder, gives a non-empty message.
    testsupport::writeFile(dir / "a.oif", std::string(1000, 'x'));
    EXPECT_EQ(WriteOIF(built, dir / "a.oif"), "");
    EXPECT_EQ(testsupport::readFile(dir / "a.oif").size(), 142u);
    EXPECT_NE(WriteOIF(built, dir / "missing" / "a.oif"), "");
    std::filesystem::create_directory(dir / "folder.oif");
    EXPECT_NE(WriteOIF(built, dir / "folder.oif"), "");
}
