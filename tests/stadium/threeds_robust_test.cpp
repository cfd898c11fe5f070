// The 3DS reader and converter on hostile files: damaged fixtures named after their fault, every
// prefix and byte-flipped copies of good files. Each read ends with a consistent model, and a
// message whenever something was lost; nothing reads outside the file.
#include "stadium/OIFFile.h"
#include "stadium/OIFOps.h"
#include "stadium/mdl3DS.h"
#include "tests/common/test_support.h"
#include "tests/stadium/threeds_fixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>

using namespace stadium;
using namespace stadium::mdl3DS;
using platform::Buttons;
using platform::Icon;
using threedstest::fixture;

namespace {

const char* const kDamaged =
    "The 3ds file is damaged. Only the parts that could be read were loaded.";

class Robust3DS : public testsupport::ScriptedTest {
protected:
    // Reads from an exactly sized heap copy, so that AddressSanitizer sees any read past the
    // end.
    Model3DS readCopy(const std::string& bytes) {
        auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
        if (!bytes.empty())
            std::memcpy(copy.get(), bytes.data(), bytes.size());
        Model3DS model;
        read3DSBytes(binaryOps::ByteView(copy.get(), bytes.size()), model);
        return model;
    }

    // Counts agree with the arrays, every face names a vertex of its mesh, and the model
    // converts (or is refused with a message) without trouble.
    void expectConsistent(const Model3DS& model) {
        ASSERT_EQ(model.meshCount, static_cast<std::int32_t>(model.meshes.size()));
        ASSERT_EQ(model.materialCount, static_cast<std::int32_t>(model.materials.size()));
        for (const Mesh3DS& m : model.meshes) {
            ASSERT_EQ(m.vertexCount, static_cast<std::int32_t>(m.vertices.size()));
            ASSERT_EQ(m.faceCount, static_cast<std::int32_t>(m.faces.size()));
            ASSERT_EQ(m.texVertCount, static_cast<std::int32_t>(m.texVerts.size()));
            for (const Face3DS& f : m.faces) {
                for (const std::int16_t i : {f.a, f.b, f.c})
                    ASSERT_LT(static_cast<std::uint16_t>(i), m.vertices.size());
            }
        }
        OIFFile oif = OIFOps::newEmptyOif();
        if (auto part = convert3DSToPart(model, oif, true, 1, 0, 0)) {
            for (const std::int16_t i : part->indices) {
                ASSERT_GE(i, 0);
                ASSERT_LT(i, part->vertexCount);
            }
        }
    }
};

} // namespace

TEST_F(Robust3DS, DamagedFilesKeepWhatCouldBeRead) {
    const struct {
        const char* file;
        int materials, meshes;
        int vertices, faces; // of the last mesh
    } cases[] = {
        // The edit chunk's loop stops at the zero length: the second material is lost.
        {"chunk_length_0.3ds", 1, 0, 0, 0},
        // The second named object reaches past its parent and the file's end.
        {"chunk_length_past_end.3ds", 1, 1, 4, 2},
        // Vertex count 0xFFFF with three vertices of data.
        {"count_ffff_short_data.3ds", 0, 1, 3, 1},
        // One face names vertex 7 of 3: it is dropped, the other kept.
        {"face_index_past_vertices.3ds", 0, 1, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ui.expectMessage({"VORN Pitchwright", kDamaged, Icon::Exclamation, Buttons::Ok},
                         platform::Answer::Ok);
        Model3DS model;
        read3DS(fixture(c.file), model);
        EXPECT_FALSE(ui.progressVisible);
        EXPECT_EQ(model.materialCount, c.materials);
        ASSERT_EQ(model.meshCount, c.meshes);
        if (c.meshes > 0) {
            EXPECT_EQ(model.meshes.back().vertexCount, c.vertices);
            EXPECT_EQ(model.meshes.back().faceCount, c.faces);
        }
        expectConsistent(model);
    }
}

TEST_F(Robust3DS, FaceBeforeItsVerticesIsKept) {
    ui.lenient = true;
    Model3DS model;
    read3DS(fixture("face_index_past_vertices.3ds"), model);
    ASSERT_EQ(model.meshCount, 1);
    EXPECT_EQ(model.meshes[0].faces, (std::vector<Face3DS>{{2, 1, 0, 0}}));
}

TEST_F(Robust3DS, EveryPrefixIsReported) {
    ui.lenient = true;
    for (const char* name : {"materials_meshes.3ds", "cube.3ds"}) {
        const std::string bytes = testsupport::readFile(fixture(name));
        ASSERT_FALSE(bytes.empty()) << name;
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            SCOPED_TRACE(testing::Message() << name << " cut to " << n << " bytes");
            ui.messages.clear();
            const Model3DS model = readCopy(bytes.substr(0, n));
            ASSERT_EQ(ui.messages.size(), 1u);
            expectConsistent(model);
        }
        ui.messages.clear();
        expectConsistent(readCopy(bytes));
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST_F(Robust3DS, FlippedBytesNeverBreakTheReader) {
    ui.lenient = true;
    std::mt19937 random(20030);
    for (const char* name : {"materials_meshes.3ds", "cube.3ds"}) {
        const std::string bytes = testsupport::readFile(fixture(name));
        ASSERT_FALSE(bytes.empty()) << name;
        std::uniform_int_distribution<std::size_t> at(0, bytes.size() - 1);
        std::uniform_int_distribution<int> value(0, 255);
        for (int round = 0; round < 3000; ++round) {
            std::string copy = bytes;
            const int flips = 1 + round % 4;
            for (int f = 0; f < flips; ++f)
                copy[at(random)] = static_cast<char>(value(random));
            SCOPED_TRACE(testing::Message() << name << " round " << round);
            expectConsistent(readCopy(copy));
        }
    }
}

TEST_F(Robust3DS, HugeCountsAndLengths) {
    ui.lenient = true;
    // Counts of 0xFFFF in every list chunk, lengths of 0xFFFFFFFF and of 5, nested deeply.
    std::string counts;
    threedstest::putU16(counts, 0xFFFF);
    const std::string lists = threedstest::chunk(0x4110, counts) +
                              threedstest::chunk(0x4140, counts) +
                              threedstest::chunk(0x4120, counts + "\1\0\2\0\3\0\0\0");
    const std::string files[] = {
        threedstest::file3ds(
            threedstest::chunk(0x4000, std::string("a\0", 2) + threedstest::chunk(0x4100, lists))),
        std::string("\x4d\x4d\xff\xff\xff\xff\x3d\x3d\xff\xff\xff\xff", 12),
        std::string("\x4d\x4d\x10\x00\x00\x00\x3d\x3d\x05\x00\x00\x00\x00\x00\x00\x00", 16),
        std::string("\x4d\x4d\x05\x00\x00\x00", 6),
    };
    for (const auto& f : files) {
        ui.messages.clear();
        const Model3DS model = readCopy(f);
        EXPECT_EQ(ui.messages.size(), 1u);
        expectConsistent(model);
    }
}
