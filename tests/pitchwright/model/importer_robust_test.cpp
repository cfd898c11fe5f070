// The importer's RAV builder over documents whose objects are not all quads: every quad writes
// inside the vertex list whatever comes before it.
#include "pitchwright/model/skarpOps.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

using namespace pitchwright;

namespace {

class ImporterRobustTest : public testsupport::ScriptedTest {};

TEST_F(ImporterRobustTest, ShortObjectsBeforeQuadsStayInsideTheLists) {
    skarpOps::ImporterState state;
    state.settings = skarpOps::importerDefaults(true);
    // Vertex counts and texture entries per object; the texture index may name no entry.
    const std::vector<std::vector<std::pair<int, int>>> documents = {
        {{3, 1}, {4, 2}, {4, 1}, {4, 1}},
        {{0, 0}, {1, 1}, {2, 1}, {4, 1}},
        {{4, 1}},
        {{0, 1}, {0, 1}, {0, 1}, {4, 1}, {4, 3}},
    };
    for (const auto& shape : documents) {
        stadium::RavDocument document;
        for (const auto& [vertices, textures] : shape) {
            stadium::RavObject object;
            object.vertices.resize(static_cast<std::size_t>(vertices));
            for (std::size_t k = 0; k < object.vertices.size(); ++k)
                object.vertices[k].x = static_cast<float>(k);
            object.textures.resize(static_cast<std::size_t>(textures));
            for (auto& texture : object.textures)
                texture.textureIndex = 5;
            object.vertexCount = static_cast<std::int16_t>(vertices);
            object.textureCount = static_cast<std::int16_t>(textures);
            document.objects.push_back(object);
        }
        document.objectCount = static_cast<std::int16_t>(document.objects.size());
        const auto part = skarpOps::BuildPartRAV(document, state, {});
        ASSERT_TRUE(part);
        EXPECT_EQ(part->vertexCount, static_cast<std::int32_t>(part->vertices.size()));
        for (const auto index : part->indices)
            EXPECT_LT(index, part->vertexCount);
    }
}

} // namespace
