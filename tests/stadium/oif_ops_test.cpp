// Building, appending, joining and merging OIF parts.
#include "stadium/OIFOps.h"
#include "tests/common/test_support.h"
#include "tests/stadium/threeds_builder.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace stadium;
using Indices = std::vector<std::int16_t>;

namespace {

// Vertices differ only in x, with colour opaque black, so x shows where each vertex ended up.
OIFVertex vertexAt(float x) {
    return OIFVertex{x, 0, 0, 0xFF000000u, 0, 0};
}

// A part of n vertices (x = first, first + 1, ...) and the given strip.
OIFPart makePart(const char* tag, int vertices, Indices indices, float first = 0) {
    // The counts are set from the arrays, so every built part starts consistent.
    OIFPart part;
    part.name = std::string("Part ") + tag;
    part.texture = tag;
    for (int i = 0; i < vertices; ++i)
        part.vertices.push_back(vertexAt(first + static_cast<float>(i)));
    part.vertexCount = vertices;
    part.indices = std::move(indices);
    part.indexCount = static_cast<std::int32_t>(part.indices.size());
    return part;
}

// Corner x values are base to base + 3, so the output order reveals any reordering of the corners.
Quad makeQuad(float base) {
    Quad q;
    for (int c = 0; c < 4; ++c)
        q.corner[static_cast<std::size_t>(c)] = vertexAt(base + static_cast<float>(c));
    return q;
}

void expectCountsMatch(const OIFPart& part) {
    EXPECT_EQ(part.vertexCount, static_cast<std::int32_t>(part.vertices.size()));
    EXPECT_EQ(part.indexCount, static_cast<std::int32_t>(part.indices.size()));
}

} // namespace

TEST(OifOps, NewEmptyOif) {
    const OIFFile model = OIFOps::newEmptyOif();
    EXPECT_EQ(model.fileType, "OIF1");
    EXPECT_EQ(model.header.magic, "OiFF");
    EXPECT_EQ(model.header.version, 1);
    EXPECT_EQ(model.header.fileType, 1);
    // The size stays 0 until a write fills it in; the bare-header test reads 24 back.
    EXPECT_EQ(model.header.fileSize, 0);
    EXPECT_EQ(model.header.long12, 0);
    EXPECT_EQ(model.header.long16, 0);
    EXPECT_EQ(model.header.partCount, 0);
    EXPECT_TRUE(model.parts.empty());
    EXPECT_TRUE(model.trailer.empty());
    EXPECT_TRUE(model.spare.empty());
    EXPECT_EQ(newPolygonList(), PolygonList{});
}

TEST(OifOps, AppendOifPart) {
    OIFFile model = OIFOps::newEmptyOif();
    // These parts lie beyond partCount 0.
    model.parts.push_back(makePart("old1", 1, {})); // stale entries beyond partCount 0
    model.parts.push_back(makePart("old2", 1, {}));
    OIFFile& same = OIFOps::appendOifPart(makePart("tp00", 4, {0, 1, 2, 3}), model);
    EXPECT_EQ(&same, &model);
    // Appending keeps only the first partCount parts before adding the new one, so the stale
    // entries are gone.
    ASSERT_EQ(model.parts.size(), 1u);
    EXPECT_EQ(model.header.partCount, 1);
    EXPECT_EQ(model.parts[0].texture, "tp00");

    const OIFPart second = makePart("rwh0", 3, {0, 1, 2});
    OIFOps::appendOifPart(second, model);
    ASSERT_EQ(model.header.partCount, 2);
    ASSERT_EQ(model.parts.size(), 2u);
    EXPECT_EQ(model.parts[1], second);
}

TEST(OifOps, QuadsToOifPart) {
    PolygonPart polygon;
    polygon.tag = "adba";
    polygon.quads = {makeQuad(0)};
    polygon.quadCount = 1;
    OIFPart one = OIFOps::quadsToOifPart(polygon);
    EXPECT_EQ(one.texture, "adba");
    EXPECT_EQ(one.name, "");
    ASSERT_EQ(one.vertexCount, 4);
    std::vector<float> xs;
    for (const auto& v : one.vertices)
        xs.push_back(v.x);
    // Each quad's corners come out in the order 1, 0, 2, 3 as a four-index strip.
    EXPECT_EQ(xs, (std::vector<float>{1, 0, 2, 3})) << "corners 1, 0, 2, 3";
    EXPECT_EQ(one.indices, (Indices{0, 1, 2, 3}));
    expectCountsMatch(one);

    polygon.quads = {makeQuad(0), makeQuad(10), makeQuad(20)};
    polygon.quadCount = 2; // the count decides
    const OIFPart two = OIFOps::quadsToOifPart(polygon);
    EXPECT_EQ(two.vertexCount, 8);
    // Vertex 4 is the second quad's corner 1, which is 10 + 1.
    EXPECT_EQ(two.vertices[4].x, 11);
    // Quads are joined by repeating the last index of one strip and the first of the next (3, 3,
    // 4, 4), with the second quad's indices shifted by 4.
    EXPECT_EQ(two.indices, (Indices{0, 1, 2, 3, 3, 4, 4, 5, 6, 7}));
    polygon.quadCount = 3;
    EXPECT_EQ(OIFOps::quadsToOifPart(polygon).indices,
              (Indices{0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 7, 8, 8, 9, 10, 11}));
    expectCountsMatch(two);

    polygon.quads.clear();
    polygon.quadCount = 0;
    const OIFPart none = OIFOps::quadsToOifPart(polygon);
    EXPECT_EQ(none.vertexCount, 0);
    EXPECT_EQ(none.indexCount, 0);
}

TEST(OifOps, MergeOifPartsOfTwoQuads) {
    const OIFPart a = makePart("tp00", 4, {0, 1, 2, 3});
    const OIFPart b = makePart("tp01", 4, {0, 1, 2, 3}, 100);
    // B's indices are shifted by A's 4 vertices and joined through 3, 3, 4, 4. The name and
    // texture are taken from A.
    const auto joined = OIFOps::mergeOifParts(a, b);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->indices, (Indices{0, 1, 2, 3, 3, 4, 4, 5, 6, 7}));
    EXPECT_EQ(joined->vertexCount, 8);
    EXPECT_EQ(joined->vertices[4].x, 100);
    EXPECT_EQ(joined->name, a.name);
    EXPECT_EQ(joined->texture, "tp00");
    expectCountsMatch(*joined);
}

TEST(OifOps, MergeOifPartsKeepsEveryTriangleFacing) {
    // A with 0 to 6 indices: even counts give the plain join, odd ones repeat A's last index once
    // more, and an A without indices takes B's strip as it is.
    const Indices bStrip{0, 1, 2, 3, 4};
    const struct {
        Indices a;
        Indices want;
    } cases[] = {
        {{}, {3, 4, 5, 6, 7}},
        {{0}, {0, 0, 0, 3, 3, 4, 5, 6, 7}},
        {{0, 1}, {0, 1, 1, 3, 3, 4, 5, 6, 7}},
        {{0, 1, 2}, {0, 1, 2, 2, 2, 3, 3, 4, 5, 6, 7}},
        {{0, 1, 2, 0}, {0, 1, 2, 0, 0, 3, 3, 4, 5, 6, 7}},
        {{0, 1, 2, 0, 1}, {0, 1, 2, 0, 1, 1, 1, 3, 3, 4, 5, 6, 7}},
        {{2, 1, 0, 2, 1, 0}, {2, 1, 0, 2, 1, 0, 0, 3, 3, 4, 5, 6, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.size() << " indices in A");
        const OIFPart a = makePart("tp00", 3, c.a);
        const OIFPart b = makePart("tp00", 5, bStrip);
        const auto joined = OIFOps::mergeOifParts(a, b);
        ASSERT_TRUE(joined);
        EXPECT_EQ(joined->indices, c.want);
        // The expected triangles are A's decoded strip plus B's strip shifted by A's 3 vertices,
        // sorted so the two sides compare as sets.
        auto want = threedstest::decodeStrip(c.a);
        Indices shifted;
        for (const auto i : bStrip)
            shifted.push_back(static_cast<std::int16_t>(i + 3));
        for (const auto& t : threedstest::decodeStrip(shifted))
            want.push_back(t);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(threedstest::decodeStrip(joined->indices), want);
    }
    // A B without indices adds nothing to the strip, but its 2 vertices are still appended, giving
    // 5.
    const auto noB = OIFOps::mergeOifParts(makePart("tp00", 3, {0, 1, 2}), makePart("tp00", 2, {}));
    ASSERT_TRUE(noB);
    EXPECT_EQ(noB->indices, (Indices{0, 1, 2}));
    EXPECT_EQ(noB->vertexCount, 5);
}

TEST(OifOps, MergeOifPartsStopsAtTheIndexRange) {
    // 32764 + 4 = 32768 vertices keeps the top index at 32767. One more vertex (32769) makes the
    // merge return nothing.
    const OIFPart big = makePart("tp00", 32764, {0, 1, 32763});
    const auto fits = OIFOps::mergeOifParts(big, makePart("tp00", 4, {0, 1, 2, 3}));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->vertexCount, 32768);
    EXPECT_EQ(fits->indices.back(), 32767);
    EXPECT_FALSE(OIFOps::mergeOifParts(big, makePart("tp00", 5, {0, 1, 2, 3, 4})));
}

TEST(OifOps, MergePartsWithSameTexture) {
    OIFFile model = OIFOps::newEmptyOif();
    for (const char* tag : {"tp00", "rwh0", "tp00", "rwh0"})
        OIFOps::appendOifPart(makePart(tag, 4, {0, 1, 2, 3}), model);
    model.parts[2].name = "Second tp00";

    OIFFile crowd = model;
    // With true, the two rwh0 parts join into the second slot, and the two tp00 parts stay
    // separate and unchanged.
    OIFOps::mergePartsWithSameTexture(crowd, true);
    ASSERT_EQ(crowd.header.partCount, 3);
    ASSERT_EQ(crowd.parts.size(), 3u);
    EXPECT_EQ(crowd.parts[0], model.parts[0]);
    EXPECT_EQ(crowd.parts[1].texture, "rwh0");
    EXPECT_EQ(crowd.parts[1].indices, (Indices{0, 1, 2, 3, 3, 4, 4, 5, 6, 7}));
    EXPECT_EQ(crowd.parts[2].name, "Second tp00");

    OIFFile all = model;
    // With false, each texture's parts join in first-occurrence order, keeping the first part's
    // name, and the model's own reference is returned.
    OIFFile& same = OIFOps::mergePartsWithSameTexture(all, false);
    EXPECT_EQ(&same, &all);
    ASSERT_EQ(all.header.partCount, 2);
    ASSERT_EQ(all.parts.size(), 2u);
    EXPECT_EQ(all.parts[0].name, model.parts[0].name);
    EXPECT_EQ(all.parts[0].texture, "tp00");
    EXPECT_EQ(all.parts[0].vertexCount, 8);
    EXPECT_EQ(all.parts[1].texture, "rwh0");
    for (const auto& part : all.parts)
        expectCountsMatch(part);

    OIFFile one = OIFOps::newEmptyOif();
    OIFOps::appendOifPart(makePart("rwh1", 4, {0, 1, 2, 3}), one);
    const OIFFile before = one;
    // A model with a single part comes back equal to what it was.
    EXPECT_EQ(OIFOps::mergePartsWithSameTexture(one, false), before);
}

TEST(OifOps, MergeLeavesPartsSeparateRatherThanPassTheIndexRange) {
    OIFFile model = OIFOps::newEmptyOif();
    for (const int vertices : {20000, 10000, 20000, 12000, 2000})
        OIFOps::appendOifPart(makePart("rwa0", vertices, {0, 1, 2}), model);
    OIFOps::mergePartsWithSameTexture(model, true);
    // 20000 + 10000 + 2000 fill the first; 20000 + 12000 the second.
    ASSERT_EQ(model.header.partCount, 2);
    EXPECT_EQ(model.parts[0].vertexCount, 32000);
    EXPECT_EQ(model.parts[1].vertexCount, 32000);
    EXPECT_EQ(model.parts[1].texture, "rwa0");
    // Every merged part holds 32000 vertices, so no index exceeds 31999.
    for (const auto& part : model.parts)
        EXPECT_LE(*std::max_element(part.indices.begin(), part.indices.end()), 31999);
}

TEST(OifOps, AddPartVertexAndIndex) {
    OIFPart part;
    OIFOps::addPartVertex(part, vertexAt(5));
    EXPECT_EQ(part.vertexCount, 1);
    ASSERT_EQ(part.vertices.size(), 1u);
    EXPECT_EQ(part.vertices[0], vertexAt(5));
    OIFOps::addPartIndex(part, 0);
    // A negative index is stored as given, and the count follows.
    OIFOps::addPartIndex(part, -3);
    EXPECT_EQ(part.indexCount, 2);
    EXPECT_EQ(part.indices, (Indices{0, -3}));
}
