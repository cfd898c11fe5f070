// The 3DS reader: materials and meshes of hand-made and exported files, the refusals, Skarp's
// way of reading, and agreement with lib3ds's 3dsdump on the files assimp ships.
#include "stadium/mdl3DS.h"
#include "tests/common/test_support.h"
#include "tests/stadium/threeds_fixtures.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace stadium;
using namespace stadium::mdl3DS;
using platform::Buttons;
using platform::Icon;
using threedstest::fixture;

namespace {

// Using ScriptedTest lets each read's progress calls and messages be checked.
class Read3DS : public testsupport::ScriptedTest {};

// The progress calls a default read makes: shown with its text, then hidden.
const std::vector<std::string> kProgress = {"show:Loading 3ds file...", "hide"};

} // namespace

TEST_F(Read3DS, MaterialsAndMeshes) {
    Model3DS model;
    read3DS(fixture("materials_meshes.3ds"), model);
    EXPECT_EQ(ui.progressLog, kProgress);

    ASSERT_EQ(model.materialCount, 2);
    ASSERT_EQ(model.materials.size(), 2u);
    EXPECT_EQ(model.materials[0].name, "Brick");
    EXPECT_EQ(model.materials[0].textureFile, "brick.bmp");
    // The second material has no texture map: its file stays empty, not the first one's.
    EXPECT_EQ(model.materials[1].name, "Plain");
    EXPECT_EQ(model.materials[1].textureFile, "");
    EXPECT_EQ(model.materials[1].textureIndex, 0);

    // The light "Lamp" adds no mesh.
    ASSERT_EQ(model.meshCount, 2);
    ASSERT_EQ(model.meshes.size(), 2u);
    const Mesh3DS& wall = model.meshes[0];
    EXPECT_EQ(wall.name, "Wall");
    EXPECT_EQ(wall.vertexCount, 4);
    EXPECT_EQ(wall.vertices, (std::vector<Vertex3DS>{{0, 0, 0}, {2, 0, 0}, {2, 0, 3}, {0, 0, 3}}));
    EXPECT_EQ(wall.texVertCount, 4);
    EXPECT_EQ(wall.texVerts, (std::vector<TexVert3DS>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(wall.faceCount, 2);
    // The fourth face field is kept as it is read from the file, here 7 and 3.
    EXPECT_EQ(wall.faces, (std::vector<Face3DS>{{0, 1, 2, 7}, {0, 2, 3, 3}}));
    // A 3 x 3 identity followed by 5, 6, 7 fills the twelve floats.
    EXPECT_EQ(wall.matrix, (std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7}));
    // Its faces use Plain, then Brick: the last group's material counts.
    EXPECT_EQ(wall.materialName, "Brick");

    // The second mesh has no texture vertices, no matrix and no material.
    const Mesh3DS& floor = model.meshes[1];
    EXPECT_EQ(floor.name, "Floor");
    EXPECT_EQ(floor.vertexCount, 3);
    EXPECT_EQ(floor.faceCount, 1);
    EXPECT_EQ(floor.texVertCount, 0);
    EXPECT_TRUE(floor.texVerts.empty());
    // Without a matrix in the file the twelve floats stay zero, not identity.
    EXPECT_EQ(floor.matrix, (std::array<float, 12>{}));
    EXPECT_EQ(floor.materialName, "");
}

TEST_F(Read3DS, OtherChunksChangeNothing) {
    // The same content with keyframer data, a light, colours, smoothing groups and a chunk of
    // an unknown id between the known ones.
    Model3DS plain, extras;
    read3DS(fixture("materials_meshes_plain.3ds"), plain);
    read3DS(fixture("materials_meshes.3ds"), extras);
    // The whole models must compare equal, so any trace of the extra chunks would fail here.
    EXPECT_EQ(extras, plain);
}

TEST_F(Read3DS, ExportedCube) {
    Model3DS model;
    read3DS(fixture("cube.3ds"), model);
    ASSERT_EQ(model.meshCount, 1);
    // 20 vertices and 20 texture vertices are kept as stored: the reader itself welds nothing.
    EXPECT_EQ(model.meshes[0].vertexCount, 20);
    EXPECT_EQ(model.meshes[0].texVertCount, 20);
    EXPECT_EQ(model.meshes[0].faceCount, 12);
    // The texture is found through the mesh's material name, not stored on the mesh.
    EXPECT_EQ(materialTextureFile(model, model.meshes[0].materialName), "wall.png");
}

TEST_F(Read3DS, ASecondReadReplacesTheFirst) {
    Model3DS model;
    read3DS(fixture("materials_meshes.3ds"), model);
    // A default read clears the model first: one mesh remains, and the materials are only the cube
    // file's two, the second named Wall_1.
    read3DS(fixture("cube.3ds"), model);
    EXPECT_EQ(model.meshCount, 1);
    EXPECT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.materialCount, 2);
    EXPECT_EQ(model.materials[1].name, "Wall_1");
}

TEST_F(Read3DS, SkarpReadsWithoutProgressOrClearing) {
    Model3DS model;
    // kSkarpRead neither shows progress nor clears, so the second file's content is appended: 1 +
    // 2 meshes and 2 + 2 materials.
    read3DS(fixture("cube.3ds"), model, kSkarpRead);
    read3DS(fixture("materials_meshes.3ds"), model, kSkarpRead);
    EXPECT_TRUE(ui.progressLog.empty());
    EXPECT_EQ(model.meshCount, 3);
    EXPECT_EQ(model.materialCount, 4);
    EXPECT_EQ(model.meshes[0].name, "Cube_Cube_0");
    EXPECT_EQ(model.meshes[2].name, "Floor");
}

TEST_F(Read3DS, NotA3dsFile) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "empty.3ds", "");
    const struct {
        std::filesystem::path path;
        ReadOptions options;
        const char* title;
    } cases[] = {
        {fixture("wrong_first_chunk.3ds"), kPitchwrightRead, "VORN Pitchwright"},
        {dir / "empty.3ds", kPitchwrightRead, "VORN Pitchwright"},
        {fixture("wrong_first_chunk.3ds"), kSkarpRead, "Skarp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string() + " " + c.title);
        // Only the message title differs with the options; the text is the same.
        ui.expectMessage({c.title, "not a valid 3ds file!", Icon::None, Buttons::Ok},
                         platform::Answer::Ok);
        Model3DS model;
        // Only options that clear first get a filled model beforehand, which the failing read must
        // then empty.
        if (c.options.clearFirst)
            read3DS(fixture("cube.3ds"), model); // replaced by nothing
        read3DS(c.path, model, c.options);
        // A rejected file leaves an empty model and no progress window showing.
        EXPECT_EQ(model, Model3DS{});
        EXPECT_FALSE(ui.progressVisible);
    }
}

TEST_F(Read3DS, AFileThatCannotBeOpened) {
    testsupport::TempDir dir;
    const auto missing = dir / "missing.3ds";
    ui.expectMessage({"VORN Pitchwright", "Cannot open the 3ds file\r\n" + missing.string(),
                      Icon::Exclamation, Buttons::Ok},
                     platform::Answer::Ok);
    Model3DS model;
    read3DS(fixture("cube.3ds"), model);
    // A file that cannot be opened also clears the model read before; its message names the path
    // after a CRLF.
    read3DS(missing, model);
    EXPECT_EQ(model, Model3DS{});
}

TEST(MaterialTextureFile, FirstMaterialOfThatName) {
    Model3DS model;
    model.materials = {{"Stone", "a.bmp", 0}, {"stone", "b.bmp", 0}, {"Stone", "c.bmp", 0}};
    model.materialCount = 3;
    const struct {
        const char *name, *want;
    } cases[] = {{"Stone", "a.bmp"}, {"stone", "b.bmp"}, {"STONE", ""}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(materialTextureFile(model, c.name), c.want);
    }
    // Only the counted materials exist.
    model.materialCount = 0;
    EXPECT_EQ(materialTextureFile(model, "Stone"), "");
}

TEST(ChunkHelpers, HeaderCStringAndSkip) {
    // A 0x4000 chunk of 8 data bytes, then two stray bytes outside it.
    const std::string data = threedstest::chunk(0x4000, std::string("Box\0rest", 8)) + "zz";
    const binaryOps::ByteView bytes(reinterpret_cast<const std::uint8_t*>(data.data()),
                                    data.size());
    mdl3DS::Reader3DS reader{bytes, 0};
    const Chunk3DS chunk = read3DSChunkHeader(reader);
    EXPECT_EQ(chunk.id, 0x4000);
    // The length includes the 6-byte header: 6 + 8 = 14.
    EXPECT_EQ(chunk.length, 14u);
    EXPECT_EQ(chunk.start, 0u);
    EXPECT_EQ(readCString(reader), "Box");
    // Header 6 + "Box" 3 + its ending 0 = 10.
    EXPECT_EQ(reader.offset, 10u);
    // Skipping moves to start + length, past "rest", however much of the chunk was read.
    skip3DSChunk(reader, chunk);
    EXPECT_EQ(reader.offset, 14u);
    // A text without its 0 ends at the data's end; a header needs 6 bytes.
    EXPECT_EQ(readCString(reader), "zz");
    // No bytes remain after "zz", so this header read gives length 0.
    EXPECT_EQ(read3DSChunkHeader(reader).length, 0u);
}

namespace {

// Multisets keep repeated names counted while ignoring order, so two listings compare by content
// alone.
struct Listing {
    std::multiset<std::string> meshes;    // "name vertices=N faces=M"
    std::multiset<std::string> materials; // "name|texture"
};

// What lib3ds's 3dsdump reports: "  NAME vertices=N faces=M" per mesh, and per material its
// "  name:" line and the "    name:" line under "  texture1_map:".
Listing listWith3dsdump(const std::filesystem::path& file) {
    Listing out;
    // Option -t lists meshes; only lines with exactly two leading blanks and " vertices=" count as
    // mesh lines.
    const auto meshes = testsupport::runProgram("3dsdump", {"-t", file.string()});
    std::istringstream m(meshes.out);
    for (std::string line; std::getline(m, line);) {
        if (line.rfind("  ", 0) == 0 && line[2] != ' ' && line.find(" vertices=") != line.npos)
            out.meshes.insert(line.substr(2));
    }
    // Option -m lists materials; a material is stored only at the next "  name:" line or at the
    // end, since its texture line comes after its name.
    const auto materials = testsupport::runProgram("3dsdump", {"-m", file.string()});
    std::istringstream t(materials.out);
    std::string name, texture;
    bool inTexture1 = false, any = false;
    // Returns the text after the first colon, with leading blanks skipped.
    const auto value = [](const std::string& line) {
        return line.substr(line.find_first_not_of(' ', line.find(':') + 1));
    };
    for (std::string line; std::getline(t, line);) {
        if (line.rfind("  name:", 0) == 0) {
            if (any)
                out.materials.insert(name + "|" + texture);
            name = value(line);
            texture.clear();
            any = true;
        } else if (line.rfind("  ", 0) == 0 && line[2] != ' ') {
            // Any other line with two leading blanks opens a new block; only the name under
            // texture1_map is taken as the texture.
            inTexture1 = line == "  texture1_map:";
        } else if (inTexture1 && line.rfind("    name:", 0) == 0) {
            // A "    name:" line of just 9 characters has nothing after the colon, which means no
            // texture.
            texture = line.size() > 9 ? value(line) : "";
        }
    }
    if (any)
        out.materials.insert(name + "|" + texture);
    return out;
}

} // namespace

TEST_F(Read3DS, AgreesWith3dsdump) {
    if (!testsupport::haveTool("3dsdump") ||
        !std::filesystem::is_directory(threedstest::assimpModels()))
        GTEST_SKIP() << "needs lib3ds's 3dsdump and the assimp-testmodels package";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(threedstest::assimpModels())) {
        const auto& path = entry.path();
        // Only files starting with "MM", the bytes of the 0x4D4D main chunk id, are read and
        // compared.
        std::string head = testsupport::readFile(path).substr(0, 2);
        if (head != "MM")
            continue; // pictures and notes
        SCOPED_TRACE(path.string());
        ++files;
        Model3DS model;
        // A default read, as the program itself makes, is what gets compared.
        read3DS(path, model);
        Listing ours;
        for (const auto& m : model.meshes)
            ours.meshes.insert(m.name + " vertices=" + std::to_string(m.vertexCount) +
                               " faces=" + std::to_string(m.faceCount));
        for (const auto& m : model.materials)
            ours.materials.insert(m.name + "|" + m.textureFile);
        const Listing theirs = listWith3dsdump(path);
        EXPECT_EQ(ours.meshes, theirs.meshes);
        EXPECT_EQ(ours.materials, theirs.materials);
    }
    // At least ten files must have been compared, so an empty or wrong folder fails instead of
    // passing quietly.
    EXPECT_GE(files, 10);
}
