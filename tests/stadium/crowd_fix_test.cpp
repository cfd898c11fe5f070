// The crowd corner order and row-height fixing.
#include "stadium/RAVOps.h"

#include <gtest/gtest.h>

using namespace stadium;

namespace {

OIFVertex vtx(float x, float y, float z, float u, float v, std::uint32_t colour = 0) {
    OIFVertex out;
    out.x = x;
    out.y = y;
    out.z = z;
    out.u = u;
    out.v = v;
    out.colour = colour;
    return out;
}

// vertexCount is taken from the vector's size, and the object has one "rowa" texture order.
RavObject object(std::vector<OIFVertex> vertices) {
    RavObject o;
    o.vertexCount = static_cast<std::int16_t>(vertices.size());
    o.vertices = std::move(vertices);
    o.textureCount = 1;
    o.textures.push_back(RavOrder{"rowa", 0, {}, 0});
    return o;
}

// Whether a draw of the fixing mirrors: the same seed tells it beforehand.
bool mirrors(std::uint64_t seed) {
    // A generator with the same seed makes the same first draw, so this predicts whether
    // fixCrowdQuad mirrors. A draw of 0 means mirrored.
    myOps::RandomSource twin(seed);
    return myOps::randomBetween(0, 1, true, twin) == 0;
}

// A row 2000 long and 500 high as Quorl stores it: (u, v) = (0, 1), (1, 1), (1, 0), (0, 0).
std::vector<OIFVertex> row() {
    // The colours number the stored vertices 1 to 4, so a test can see which slot ends up where.
    return {vtx(0, 0, 0, 0, 1, 0xFF000001), vtx(2000, 0, 0, 1, 1, 0xFF000002),
            vtx(2000, 500, 0, 1, 0, 0xFF000003), vtx(0, 500, 0, 0, 0, 0xFF000004)};
}

} // namespace

TEST(CrowdCorners, OrderFromTextureCoordinates) {
    const struct {
        const char* name;
        std::array<double, 4> u, v;
        std::optional<CrowdCorners> want;
    } cases[] = {
        {"crowd quad", {0, 1, 1, 0}, {1, 1, 0, 0}, CrowdCorners{1, 0, 3, 2}},
        {"other order", {1, 0, 0, 1}, {0, 0, 1, 1}, CrowdCorners{3, 2, 1, 0}},
        {"tie, A 1 B 0", {0, 1, 0.5, 0.5}, {0.9, 1, 0, 0}, CrowdCorners{1, 0, 2, 3}},
        {"tie, A 2 B 1", {0.5, 0, 1, 0.5}, {0, 0.9, 1, 0}, CrowdCorners{2, 1, 0, 3}},
        {"tie, A 2 B 3", {0.2, 0.2, 1, 0}, {0, 0, 1, 0.9}, CrowdCorners{2, 3, 1, 0}},
        {"tie, A 3 B 2", {0.5, 0.5, 0, 1}, {0, 0, 0.9, 1}, CrowdCorners{3, 2, 1, 0}},
        {"tie, A 3 B 1", {0.5, 0, 0.5, 1}, {0, 0.9, 0, 1}, CrowdCorners{3, 1, 2, 0}},
        {"tie, A 3 B 0", {0, 0.5, 0.5, 1}, {0.9, 0, 0, 1}, CrowdCorners{3, 0, 1, 2}},
        {"no largest u + v", {1, 1, 0, 0}, {1, 1, 0, 0}, std::nullopt},
        {"no largest v", {1, 0, 0.25, 0}, {1, 0.5, 0.5, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(crowdCornerOrder(c.u, c.v), c.want);
    }
}

TEST(RowHeights, RebuildsTheRowFromItsCorners) {
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        myOps::RandomSource random(seed);
        // Crowd height 0 leaves every height as it was.
        const RavObject fixed = RAVOps::fixCrowdQuad(object(row()), 0, random);
        // A = vertex 1, B = vertex 0, C = vertex 3, D = vertex 2; span 2000 / 500 / 4 = 1.
        const bool m = mirrors(seed);
        // Each slot k takes the position of role k in A, B, C, D order but keeps its own colour. v
        // is 1 on A and B and 0 on C and D, and the u of span 1 sits at A and D unless the quad is
        // mirrored.
        const std::vector<OIFVertex> want = {
            vtx(2000, 0, 0, m ? 1 : 0, 1, 0xFF000001), vtx(0, 0, 0, m ? 0 : 1, 1, 0xFF000002),
            vtx(0, 500, 0, m ? 0 : 1, 0, 0xFF000003), vtx(2000, 500, 0, m ? 1 : 0, 0, 0xFF000004)};
        EXPECT_EQ(fixed.vertices, want);
        EXPECT_EQ(fixed.textures, object(row()).textures);
    }
}

TEST(RowHeights, StoredOrderDoesNotMatterButColoursStay) {
    const std::vector<OIFVertex> base = row();
    // The same four vertices, stored in another order.
    const std::vector<OIFVertex> shuffled = {base[2], base[0], base[3], base[1]};
    // Equal seeds make both calls draw the same mirroring.
    myOps::RandomSource a(7), b(7);
    const RavObject one = RAVOps::fixCrowdQuad(object(base), 0, a);
    const RavObject two = RAVOps::fixCrowdQuad(object(shuffled), 0, b);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(one.vertices[k].x, two.vertices[k].x);
        EXPECT_EQ(one.vertices[k].y, two.vertices[k].y);
        EXPECT_EQ(one.vertices[k].u, two.vertices[k].u);
        EXPECT_EQ(one.vertices[k].v, two.vertices[k].v);
        // Colour follows the storage slot, not the corner that moved into it.
        EXPECT_EQ(two.vertices[k].colour, shuffled[k].colour);
    }
}

TEST(RowHeights, CrowdHeightRaisesTheTopCorners) {
    // Top corners at 80 and 130 above a sloping bottom edge at 10 and 20.
    std::vector<OIFVertex> vs = {vtx(0, 10, 0, 0, 1), vtx(3000, 20, 0, 1, 1),
                                 vtx(3000, 130, 0, 1, 0), vtx(0, 80, 0, 0, 0)};
    myOps::RandomSource random(11);
    // Crowd height 250 rebuilds the top corners from the bottom ones.
    const RavObject fixed = RAVOps::fixCrowdQuad(object(vs), 250, random);
    // A = (3000, 20), B = (0, 10), C above B, D above A.
    EXPECT_EQ(fixed.vertices[0].y, 20);
    EXPECT_EQ(fixed.vertices[1].y, 10);
    // C is B.y + 250 = 260 and D is A.y + 250 = 270, each directly above its bottom corner's x.
    EXPECT_EQ(fixed.vertices[2].y, 260);
    EXPECT_EQ(fixed.vertices[3].y, 270);
    EXPECT_EQ(fixed.vertices[2].x, 0);
    EXPECT_EQ(fixed.vertices[3].x, 3000);
    // Span: 3000 long, D.y - B.y = 260 high.
    const float span = static_cast<float>(3000.0 / 260.0 / 4.0);
    // max is used because mirroring decides whether vertex 0 or vertex 1 carries the span.
    EXPECT_FLOAT_EQ(std::max(fixed.vertices[0].u, fixed.vertices[1].u), span);

    // A flat quad at crowd height 0 has no height and so no span.
    std::vector<OIFVertex> flat = {vtx(0, 0, 0, 0, 1), vtx(100, 0, 0, 1, 1), vtx(100, 0, 50, 1, 0),
                                   vtx(0, 0, 50, 0, 0)};
    // All y are 0, so the height and the span are 0. This call makes the generator's second draw.
    const RavObject fixedFlat = RAVOps::fixCrowdQuad(object(flat), 0, random);
    for (const OIFVertex& v : fixedFlat.vertices)
        EXPECT_EQ(v.u, 0);
}

TEST(RowHeights, OnlyClassifiableFourVertexObjectsChange) {
    RavDocument doc;
    // Objects of 3 and 5 vertices are skipped. The third ties on u + v, and only the last is a row
    // that can be fixed.
    doc.objects = {
        object({row()[0], row()[1], row()[2]}),
        object({row()[0], row()[1], row()[2], row()[3], row()[0]}),
        object({vtx(0, 0, 0, 1, 1), vtx(1, 0, 0, 1, 1), vtx(1, 1, 0, 0, 0), vtx(0, 1, 0, 0, 0)}),
        object(row())};
    // The fixed quad has no texture orders, yet fixRowHeights still rebuilds it.
    doc.objects[3].textures.clear(); // texture entries are not looked at
    doc.objects[3].textureCount = 0;
    doc.objectCount = 4;
    const RavDocument before = doc;
    myOps::RandomSource random(5), twin(5);
    RAVOps::fixRowHeights(doc, 0, random);
    EXPECT_EQ(doc.objects[0], before.objects[0]);
    EXPECT_EQ(doc.objects[1], before.objects[1]);
    EXPECT_EQ(doc.objects[2], before.objects[2]); // no strictly largest u + v: unchanged
    // The twin shows what one fixCrowdQuad call with the same seed gives.
    EXPECT_EQ(doc.objects[3], RAVOps::fixCrowdQuad(before.objects[3], 0, twin));
    EXPECT_EQ(random.next(), twin.next()) << "one draw for the one fixed quad";
}

TEST(RowHeights, AboutHalfOfTheQuadsAreMirrored) {
    RavDocument doc;
    for (int i = 0; i < 6000; ++i)
        doc.objects.push_back(object(row()));
    doc.objectCount = 6000;
    myOps::RandomSource random(2003);
    RAVOps::fixRowHeights(doc, 0, random);
    int mirrored = 0;
    for (const RavObject& o : doc.objects)
        mirrored += o.vertices[0].u != 0 ? 1 : 0;
    // 3000 expected; the standard deviation is under 40.
    EXPECT_GT(mirrored, 2800);
    EXPECT_LT(mirrored, 3200);
}
