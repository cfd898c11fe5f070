// The stadium importer's texture tables and part builders.
#include "pitchwright/model/skarpOps.h"
#include "tests/common/test_support.h"
#include "tests/stadium/threeds_builder.h"

#include <gtest/gtest.h>

using namespace pitchwright;
using namespace pitchwright::skarpOps;
using platform::Icon;

namespace {

/// Every file loads as a 4 x 2 picture except those named "bad*".
std::shared_ptr<const skarp::AtlasPicture> fakePicture(const std::filesystem::path& file) {
    // A prefix test, so "bad.bmp" and "badge.bmp" both load as nothing; the tests use this to
    // model a file that exists but is no picture.
    if (file.filename().string().rfind("bad", 0) == 0)
        return nullptr;
    auto picture = std::make_shared<skarp::AtlasPicture>();
    picture->width = 4;
    picture->height = 2;
    // Eight pixels, matching width 4 times height 2.
    picture->pixels.assign(8, 0xFF0000FF);
    return picture;
}

// Only the name and texture file are set and every other field keeps its default, so a test that
// needs a preset texture index sets it afterwards.
stadium::mdl3DS::Material3DS material(std::string name, std::string file) {
    stadium::mdl3DS::Material3DS m;
    m.name = std::move(name);
    m.textureFile = std::move(file);
    return m;
}

/// One triangle: (0, 0, 0), (1, 0, 0), (0, 2, 0) with texture coordinates (0, 0), (1, 0.25),
/// (1, 1), using material "m".
stadium::mdl3DS::Mesh3DS triangleMesh(float offset = 0) {
    stadium::mdl3DS::Mesh3DS mesh;
    // The offset moves all three vertices along x only. Meshes built with offsets 0 and 0.001
    // therefore have corners that pair up 0.001 apart, with identical texture coordinates.
    mesh.vertices = {{offset, 0, 0}, {offset + 1, 0, 0}, {offset, 2, 0}};
    mesh.texVerts = {{0, 0}, {1, 0.25f}, {1, 1}};
    mesh.faces = {{0, 1, 2, 0}};
    mesh.vertexCount = 3;
    mesh.texVertCount = 3;
    mesh.faceCount = 1;
    mesh.materialName = "m";
    return mesh;
}

// The fixture's state points its texture folder at a fresh temporary folder. The scripted ui from
// ScriptedTest answers each file request and message box that the tests queue.
class ImporterOpsTest : public testsupport::ScriptedTest {
protected:
    // The trailing "/" makes texturePath a folder prefix, and the open-file requests are expected
    // to carry exactly this string as their initial folder.
    ImporterOpsTest() { state.texturePath = dir.path().string() + "/"; }
    // The content does not matter because fakePicture ignores it; only the file's existence and
    // name count.
    void touch(const std::string& name) { testsupport::writeFile(dir / name, "x"); }
    testsupport::TempDir dir;
    ImporterState state;
};

TEST_F(ImporterOpsTest, MaterialsShareEntriesByExactNameAndAskForMissingFiles) {
    touch("a.bmp");
    touch("A.bmp");
    touch("chosen.bmp");
    stadium::mdl3DS::Model3DS model;
    model.materials = {material("one", "a.bmp"), material("two", "a.bmp"),
                       material("three", "A.bmp"), material("none", ""), material("four", "c.bmp")};
    // The preset index on the material without a file shows that loading leaves such materials
    // untouched.
    model.materials[3].textureIndex = 7;
    model.materialCount = 5;
    // Only c.bmp is missing, so exactly one request is queued; its title names the material's
    // file, not the material.
    ui.expectOpenFile([&](const platform::FileRequest& request) {
        EXPECT_EQ(request.title, "Select file for c.bmp");
        EXPECT_EQ(request.filters,
                  (std::vector<std::pair<std::string, std::string>>{{"All (*.*)", " *.*"}}));
        EXPECT_EQ(request.initialFolder, state.texturePath);
        return platform::FileAnswer{dir / "chosen.bmp"};
    });
    ASSERT_TRUE(LoadTextures3DS(model, state, fakePicture));
    ASSERT_EQ(state.table.used(), 3u);
    // The entry keeps the material's file name, while its path points at the file the user chose.
    EXPECT_EQ(state.table.atlasTextures[2].Name, "c.bmp");
    EXPECT_EQ(state.table.atlasTextures[2].Path, (dir / "chosen.bmp").string());
    std::vector<std::int32_t> indices;
    for (const auto& m : model.materials)
        indices.push_back(m.textureIndex);
    EXPECT_EQ(indices, (std::vector<std::int32_t>{0, 0, 1, 7, 2}));
    EXPECT_EQ(FindMaterialTexture(model, "three"), 1);
    // Lookups are case-sensitive, and an unknown name returns 0, as an empty model does. A result
    // of 0 therefore cannot tell a miss from entry 0.
    EXPECT_EQ(FindMaterialTexture(model, "THREE"), 0);
    EXPECT_EQ(FindMaterialTexture(stadium::mdl3DS::Model3DS{}, "one"), 0);
}

// One fixture state serves three loads in turn: a cancelled request, a model with no texture
// names, then a case fallback plus a replacement.
TEST_F(ImporterOpsTest, CancelEmptyTablesAndBadPicturesAreReported) {
    stadium::mdl3DS::Model3DS model;
    model.materials = {material("one", "missing.bmp")};
    // Returning no answer stands for cancelling the dialog; the load then fails without any
    // message box.
    ui.expectOpenFile([](const platform::FileRequest&) { return std::nullopt; });
    EXPECT_FALSE(LoadTextures3DS(model, state, fakePicture));
    EXPECT_TRUE(ui.messages.empty());

    // When every material lacks a file there is no texture at all, and this is reported as a
    // critical message.
    model.materials = {material("one", "")};
    ui.expectMessage({"Pitchwright", "There are no textures in this 3ds file!", Icon::Critical},
                     platform::Answer::Ok);
    EXPECT_FALSE(LoadTextures3DS(model, state, fakePicture));

    // A file found only by letter case is taken; one that is no picture is said and asked for.
    touch("B.BMP");
    touch("bad.bmp");
    touch("good.bmp");
    // b.bmp exists only as B.BMP. In the previous test a.bmp and A.bmp both existed and the exact
    // spelling was taken, so the case-insensitive match is only a fallback.
    model.materials = {material("one", "b.bmp"), material("two", "bad.bmp")};
    // The loader first reports bad.bmp as unloadable, then asks for a replacement and gets
    // good.bmp.
    ui.expectMessage(
        {"Pitchwright",
         "The file " + (dir / "bad.bmp").string() + " is not a picture that can be loaded.",
         Icon::Exclamation},
        platform::Answer::Ok);
    ui.expectOpenFile([&](const platform::FileRequest& request) {
        EXPECT_EQ(request.title, "Select file for bad.bmp");
        return platform::FileAnswer{dir / "good.bmp"};
    });
    ASSERT_TRUE(LoadTextures3DS(model, state, fakePicture));
    // Entry 0 is B.BMP, so the two refused loads on this state left no entry in front of it; the
    // path keeps the spelling found on disk.
    EXPECT_EQ(state.table.atlasTextures[0].Path, (dir / "B.BMP").string());
    EXPECT_EQ(state.table.atlasTextures[1].Path, (dir / "good.bmp").string());
}

TEST_F(ImporterOpsTest, EachAskStartsOnTheFileChosenBefore) {
    touch("first.bmp");
    touch("second.bmp");
    stadium::mdl3DS::Model3DS model;
    model.materials = {material("one", "x.bmp"), material("two", "y.bmp")};
    model.materialCount = 2;
    // Each queued answer checks the preset name: empty before any choice, then the full path
    // chosen for x.bmp.
    ui.expectOpenFile([&](const platform::FileRequest& request) {
        EXPECT_EQ(request.fileName, "");
        return platform::FileAnswer{dir / "first.bmp"};
    });
    ui.expectOpenFile([&](const platform::FileRequest& request) {
        EXPECT_EQ(request.fileName, (dir / "first.bmp").string());
        return platform::FileAnswer{dir / "second.bmp"};
    });
    ASSERT_TRUE(LoadTextures3DS(model, state, fakePicture));
    EXPECT_EQ(state.table.atlasTextures[1].Path, (dir / "second.bmp").string());
}

// Vertex k sits at (x + k % 2, k / 2), with the same pair as its texture coordinates. Four
// vertices therefore give a unit square with corners (x,0), (x+1,0), (x,1) and (x+1,1).
stadium::RavObject ravObject(int vertices, std::vector<std::string> textures, float x = 0) {
    stadium::RavObject object;
    for (int k = 0; k < vertices; ++k) {
        stadium::OIFVertex v;
        v.x = x + static_cast<float>(k % 2);
        v.y = static_cast<float>(k / 2);
        v.u = static_cast<float>(k % 2);
        v.v = static_cast<float>(k / 2);
        object.vertices.push_back(v);
    }
    for (auto& name : textures) {
        stadium::RavOrder order;
        order.name = std::move(name);
        object.textures.push_back(order);
    }
    object.vertexCount = static_cast<std::int16_t>(vertices);
    object.textureCount = static_cast<std::int16_t>(object.textures.size());
    return object;
}

TEST_F(ImporterOpsTest, RavTexturesAndPartsFromSingleTextureQuads) {
    touch("rowb.bmp");
    touch("tri.bmp");
    stadium::RavDocument document;
    // Three vertices before a quad, two textures, an empty name, then two quads.
    document.objects = {ravObject(3, {"tri"}), ravObject(4, {"x", "y"}), ravObject(4, {""}),
                        ravObject(4, {"rowb"}, 10), ravObject(4, {"rowb"}, 20)};
    document.objectCount = 5;
    // Two entries result, with rowb.bmp at index 1 shared by both rowb quads; the RAV names gain
    // the .bmp extension.
    ASSERT_TRUE(LoadTexturesRAV(document, state, fakePicture));
    ASSERT_EQ(state.table.used(), 2u);
    EXPECT_EQ(state.table.atlasTextures[1].Name, "rowb.bmp");
    EXPECT_EQ(document.objects[4].textures[0].textureIndex, 1);
    // With Right 256 and Bottom 128, every remapped corner stays within u 0 to 0.5 and v 0 to
    // 0.25, as the loop below checks.
    state.table.atlasTextures[1].Right = 256;
    state.table.atlasTextures[1].Bottom = 128;

    // The RAV defaults leave FlipV off; the 3DS defaults used later turn it on.
    state.settings = importerDefaults(true);
    EXPECT_EQ(state.settings.FlipV, 0);
    BuildContext context;
    // partCount becomes the number in the part's name, which is padded with spaces to 28
    // characters.
    context.partCount = 3;
    const auto part = BuildPartRAV(document, state, context);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->name.str(), "Part 3 [tp00]               ");
    // Three quads (the one with an empty texture name is built into entry 0's rectangle); the
    // eight entries no quad fills weld with its corner at the origin.
    EXPECT_EQ(part->vertexCount, 12);
    for (const auto& v : part->vertices) {
        EXPECT_GE(v.u, 0.0f);
        EXPECT_LE(v.u, 0.5f);
        EXPECT_LE(v.v, 0.25f);
    }
    // Three quads of two triangles each give six triangles in the decoded strip.
    EXPECT_EQ(threedstest::decodeStrip(part->indices).size(), 6u);
}

TEST_F(ImporterOpsTest, RemapShadeNameAndStrip) {
    skarp::AtlasTexture texture;
    texture.Right = 256;
    texture.Bottom = 128;
    float u = 1, v = 1;
    // Each coordinate scales by the entry's extent over the atlas size: u = 1 × 256 / 512 = 0.5
    // and v = 1 × 128 / 512 = 0.25.
    remapToAtlas(u, v, texture, 512, 512);
    EXPECT_EQ(u, 0.5f);
    EXPECT_EQ(v, 0.25f);

    stadium::mdl3DS::Model3DS model;
    model.meshes = {triangleMesh()};
    model.meshCount = 1;
    model.materials = {material("m", "a.bmp")};
    state.table.add({"a.bmp", "a.bmp", fakePicture("a"), 0, 0, 256, 128});
    state.settings = importerDefaults(false);
    ASSERT_EQ(state.settings.FlipV, 1);
    BuildContext context;
    // A default context gives part number 0 and the tag tp00.
    auto part = BuildPart3DS(model, state, context);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->name.str(), "Part 0 [tp00]               ");
    EXPECT_EQ(part->texture.str(), "tp00");
    ASSERT_EQ(part->vertexCount, 3);
    const auto& p = part->vertices;
    // Axes: (100x, 100z, -100y); the origin is grey 240, the farthest vertex grey 30.
    EXPECT_EQ(p[2].z, -200.0f);
    EXPECT_EQ(p[0].colour, 0xFFF0F0F0u);
    EXPECT_EQ(p[2].colour, 0xFF1E1E1Eu);
    // FlipV: v 0.25 becomes 0.75 before the remap.
    EXPECT_EQ(p[1].u, 0.5f);
    EXPECT_EQ(p[1].v, 0.75f * 128 / 512);
    EXPECT_EQ(threedstest::decodeStrip(part->indices),
              threedstest::triangleSet(std::vector<int>{0, 1, 2}));

    // With shading off, every vertex gets one flat grey: 0x6E (110) in each channel with a zero
    // top byte. An empty slot text shows as four spaces in the name.
    state.settings.Shade = 0;
    context.slotText = "";
    context.partCount = 12;
    part = BuildPart3DS(model, state, context);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->name.str(), "Part 12 [    ]              ");
    for (const auto& vertex : part->vertices)
        EXPECT_EQ(vertex.colour, 0x006E6E6Eu);
    // The name stays 28 characters even with a nine-digit number and an eight-character tag, and
    // slotTag keeps only the first four characters.
    EXPECT_EQ(partName(123456789, "abcdefgh").size(), 28u);
    EXPECT_EQ(slotTag("rwa1extra"), "rwa1");

    // Every vertex at the origin: grey 240, no NaN.
    for (auto& vertex : model.meshes[0].vertices)
        vertex = {};
    state.settings.Shade = 1;
    part = BuildPart3DS(model, state, context);
    ASSERT_TRUE(part);
    for (const auto& vertex : part->vertices)
        EXPECT_EQ(vertex.colour, 0xFFF0F0F0u);
}

// Neither mesh's material "m" is in the model, so the lookup's fallback 0 names the only table
// entry.
TEST_F(ImporterOpsTest, MergingWeldingAndTheVertexLimit) {
    stadium::mdl3DS::Model3DS model;
    // Two triangles whose corners lie 0.001 apart with equal texture coordinates.
    model.meshes = {triangleMesh(), triangleMesh(0.001f)};
    model.meshCount = 2;
    state.table.add({"a.bmp", "a.bmp", fakePicture("a"), 0, 0, 256, 256});
    state.settings = importerDefaults(false);
    state.settings.Shade = 0;
    state.settings.Merge = 1;
    state.settings.MergeDist = 0;
    // With Merge on but MergeDist 0, corners 0.001 apart stay separate (6 vertices); MergeDist 0.5
    // welds each pair (3 vertices).
    EXPECT_EQ(BuildPart3DS(model, state, {})->vertexCount, 6);
    state.settings.MergeDist = 0.5f;
    EXPECT_EQ(BuildPart3DS(model, state, {})->vertexCount, 3);

    // Two meshes of 20,000 shared vertices weld; 33,000 distinct ones are refused.
    const auto grid = [](int count) {
        // Each grid has count distinct positions, 200 per row, with all texture coordinates zero;
        // each face takes three consecutive vertices.
        stadium::mdl3DS::Mesh3DS mesh;
        for (int k = 0; k < count; ++k)
            mesh.vertices.push_back({static_cast<float>(k % 200), static_cast<float>(k / 200), 0});
        mesh.texVerts.resize(static_cast<std::size_t>(count));
        for (int k = 0; k + 2 < count; k += 3)
            mesh.faces.push_back({static_cast<std::int16_t>(k), static_cast<std::int16_t>(k + 1),
                                  static_cast<std::int16_t>(k + 2), 0});
        mesh.vertexCount = count;
        mesh.texVertCount = count;
        mesh.faceCount = static_cast<std::int32_t>(mesh.faces.size());
        return mesh;
    };
    // Merge is off here, yet the two identical meshes weld to 20000 vertices, so exact duplicates
    // are shared whatever Merge says.
    state.settings.Merge = 0;
    model.meshes = {grid(20000), grid(20000)};
    const auto welded = BuildPart3DS(model, state, {});
    ASSERT_TRUE(welded);
    EXPECT_EQ(welded->vertexCount, 20000);
    model.meshes = {grid(33000)};
    ui.expectMessage({"Pitchwright",
                      "The model cannot be imported: it has 33000 different vertices, and one "
                      "part can hold at most 32768.",
                      Icon::Exclamation},
                     platform::Answer::Ok);
    EXPECT_FALSE(BuildPart3DS(model, state, {}));
    // The progress display is hidden again after the refusal.
    EXPECT_FALSE(ui.progressVisible);
}

} // namespace
