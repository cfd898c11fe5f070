// The batch tool's 3DS commands, and the acceptance check on written files: the strip of the
// imported part, decoded, draws exactly the input faces in game axes with their winding.
#include "stadium/OIFFile.h"
#include "stadium/mdl3DS.h"
#include "tests/common/test_support.h"
#include "tests/stadium/threeds_fixtures.h"

#include <gtest/gtest.h>
#include <tuple>

using namespace stadium;
using testsupport::runProgram;
using threedstest::fixture;

namespace {

// Path of the batch tool binary in the test binaries' folder; each test runs it as a separate
// program.
std::filesystem::path coretool() {
    return testsupport::binDir() / "coretool";
}

// A corner by value: position and texture coordinates.
using Corner = std::tuple<float, float, float, float, float>;
using ValueTriangle = std::array<Corner, 3>;

// Rotates the corners so that the smallest one by tuple order comes first while keeping their
// cyclic order. A face therefore compares equal whichever corner a strip starts it from, but a
// reversed winding stays different. Example: corners valued 3, 1, 2 give {1, 2, 3}; corners 3, 2,
// 1 give {1, 3, 2}.
ValueTriangle turned(const Corner& a, const Corner& b, const Corner& c) {
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

// The faces of every mesh, each corner mapped by hand to game axes (100 x, 100 z, -100 y);
// faces whose corners coincide are not drawn.
std::vector<ValueTriangle> expectedTriangles(const mdl3DS::Model3DS& model) {
    std::vector<ValueTriangle> out;
    for (const auto& mesh : model.meshes) {
        // The index is read as unsigned 16-bit, so a negative int16 names a high vertex number. A
        // mesh with fewer texture vertices than the index gets u and v of 0.
        const auto corner = [&mesh](std::int16_t index) {
            const auto i = static_cast<std::uint16_t>(index);
            const auto& p = mesh.vertices[i];
            const float u = i < mesh.texVerts.size() ? mesh.texVerts[i].u : 0.0f;
            const float v = i < mesh.texVerts.size() ? mesh.texVerts[i].v : 0.0f;
            // Game x is 100 x, game y is 100 z and game z is -100 y. Example: the vertex (1, 2, 3)
            // becomes (100, 300, -200).
            return Corner{100.0f * p.x, 100.0f * p.z, -100.0f * p.y, u, v};
        };
        for (const auto& f : mesh.faces) {
            const Corner a = corner(f.a), b = corner(f.b), c = corner(f.c);
            // Faces with two equal corners are left out, because the strip does not draw them.
            if (a != b && b != c && a != c)
                out.push_back(turned(a, b, c));
        }
    }
    // Both lists are sorted so that face order does not matter. Duplicates are kept, so a face
    // must be drawn exactly as often as the file lists it.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<ValueTriangle> stripTriangles(const OIFPart& part) {
    std::vector<ValueTriangle> out;
    // Each decoded triangle holds three vertex indices. at() throws on an index outside the part's
    // vertices, so such an index fails the test.
    for (const auto& t : threedstest::decodeStrip(part.indices)) {
        const auto corner = [&part](int i) {
            const OIFVertex& v = part.vertices.at(static_cast<std::size_t>(i));
            return Corner{v.x, v.y, v.z, v.u, v.v};
        };
        out.push_back(turned(corner(t[0]), corner(t[1]), corner(t[2])));
    }
    std::sort(out.begin(), out.end());
    return out;
}

class Tool3DS : public testsupport::ScriptedTest {
protected:
    // Lenient, so that messages raised while reading 3ds files during the checks do not fail the
    // test.
    void SetUp() override { ui.lenient = true; }

    // Imports the file into a model of five empty parts with the batch tool and checks the
    // written part against the file's faces.
    void checkImport(const std::filesystem::path& file) {
        SCOPED_TRACE(file.string());
        testsupport::TempDir dir;
        const auto out = dir / "out.oif";
        // With five parts already in the model, the imported part is appended as the sixth, at
        // index 5.
        const auto run =
            runProgram(coretool(), {"3ds-to-oif", file.string(), out.string(), "--parts", "5"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string bytes = testsupport::readFile(out);
        // The offset is 24 + 200 + 28 = 252 for five parts; the four bytes there must be zero.
        const std::size_t tag = 24 + 5 * 40 + 28;
        // The file must be long enough for substr to return four full bytes.
        ASSERT_GT(bytes.size(), tag + 4);
        EXPECT_EQ(bytes.substr(tag, 4), std::string(4, '\0'));

        const OIFFile oif = readOifFile(out);
        // The five empty parts plus the imported one.
        ASSERT_EQ(oif.header.partCount, 6);
        const OIFPart& part = oif.parts[5];
        EXPECT_EQ(part.name.trimmed(), "Part 5");
        EXPECT_EQ(part.texture.view(), "tp00");
        mdl3DS::Model3DS model;
        mdl3DS::read3DS(file, model);
        EXPECT_EQ(stripTriangles(part), expectedTriangles(model));
    }
};

} // namespace

TEST_F(Tool3DS, Dump) {
    const auto run = runProgram(coretool(), {"3ds-dump", fixture("materials_meshes.3ds").string()});
    // Each line is "material|name|texture" or "mesh|name|vertices|faces|material"; a field with no
    // value is left empty.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "material|Brick|brick.bmp\n"
                       "material|Plain|\n"
                       "mesh|Wall|4|2|Brick\n"
                       "mesh|Floor|3|1|\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(Tool3DS, ImportedStripsDrawTheInputFaces) {
    for (const char* name : {"materials_meshes.3ds", "cube.3ds"})
        checkImport(fixture(name));
    // The built-in fixtures are checked before this skip, so they run even without the extra
    // models.
    if (!std::filesystem::is_directory(threedstest::assimpModels()))
        GTEST_SKIP() << "needs the assimp-testmodels package";
    for (const auto& entry : std::filesystem::directory_iterator(threedstest::assimpModels())) {
        // Only files whose first two bytes are MM are imported; the other entries in the folder
        // are passed over.
        if (testsupport::readFile(entry.path()).substr(0, 2) == "MM")
            checkImport(entry.path());
    }
}

TEST_F(Tool3DS, RefusalsEndWithoutOutput) {
    testsupport::TempDir dir;
    const auto out = dir / "out.oif";
    const auto invalid = runProgram(
        coretool(), {"3ds-to-oif", fixture("wrong_first_chunk.3ds").string(), out.string()});
    // Refusing a file ends with exit code 1 and creates no output file.
    EXPECT_EQ(invalid.exitCode, 1);
    EXPECT_NE(invalid.err.find("VORN Pitchwright|none|not a valid 3ds file!\n"), std::string::npos)
        << invalid.err;
    EXPECT_FALSE(std::filesystem::exists(out));

    const auto damaged =
        runProgram(coretool(), {"3ds-dump", fixture("count_ffff_short_data.3ds").string()});
    // A damaged file still exits with 0 and dumps what was read, with the message on the error
    // stream.
    EXPECT_EQ(damaged.exitCode, 0);
    EXPECT_EQ(damaged.out, "mesh|Short|3|1|\n");
    EXPECT_EQ(damaged.err, "VORN Pitchwright|exclamation|The 3ds file is damaged. Only the parts "
                           "that could be read were loaded.\n");

    // A --parts value that is not a number is an argument error, with exit code 2.
    EXPECT_EQ(runProgram(coretool(), {"3ds-to-oif", "a", "b", "--parts", "x"}).exitCode, 2);
}
