// The mesh pipeline's stages: gathering with axis maps and texture remapping, shading,
// snapping (against a plain pairwise pass), welding and stripping.
#include "stadium/meshPipeline.h"
#include "stadium/triStrip.h"
#include "tests/stadium/threeds_builder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace stadium;
using namespace stadium::meshPipeline;
using mdl3DS::Mesh3DS;
using mdl3DS::Model3DS;
using threedstest::mesh;
using threedstest::modelOf;

namespace {

// Fields go in the order x, y, z, colour, u, v; colour and texture coordinates default to 0, so
// most expectations give only a position.
OIFVertex at(float x, float y, float z, std::uint32_t colour = 0, float u = 0, float v = 0) {
    return {x, y, z, colour, u, v};
}

// Each coordinate is scaled by 100 and y and z are swapped with no sign change, so (1, 2, 3)
// becomes (100, 300, 200). The default mapping, by the expectations below, negates the new z.
GamePoint skarpAxes(float x, float y, float z) {
    return {100.0f * x, 100.0f * z, 100.0f * y};
}

} // namespace

// Two meshes of 2 and 3 vertices. Each face is written as three vertex numbers followed by a
// fourth value.
TEST(Gather, AxesTextureCoordinatesAndFaceOffsets) {
    const Model3DS model = modelOf({
        mesh({{1, 2, 3}, {0, 0, 0}}, {{0, 1, 1, 0}}, {{0.25f, 0.5f}}),
        mesh({{4, 5, 6}, {7, 8, 9}, {1, 1, 1}}, {{2, 1, 0, 0}, {0, 1, 3, 0}}),
    });
    const TriangleMesh out = gather3DS(model);
    ASSERT_EQ(out.vertices.size(), 5u);
    // With the default mapping (x, y, z) becomes (100x, 100z, -100y), so (1, 2, 3) gives (100,
    // 300, -200). The mesh's only texture vertex supplies u 0.25 and v 0.5.
    EXPECT_EQ(out.vertices[0], at(100, 300, -200, 0, 0.25f, 0.5f));
    // The first mesh has one texture vertex for two vertices; the second none.
    EXPECT_EQ(out.vertices[1], at(0, 0, -0.0f));
    EXPECT_EQ(out.vertices[2], at(400, 600, -500));
    // Faces are offset by the vertices before their mesh; one naming vertex 3 of 3 is left out.
    EXPECT_EQ(out.triangles, (std::vector<std::uint32_t>{0, 1, 1, 4, 3, 2}));

    // A single gather run replaces the axis map, sets the colour of every vertex and adds a
    // per-mesh texture callback.
    GatherOptions skarp;
    skarp.axisMap = skarpAxes;
    skarp.colour = 0xFFD0D0DA;
    std::vector<std::string> seen;
    // Each call records "vertexCount:span size", so the expected list shows one call per mesh, in
    // mesh order, each given exactly that mesh's slice of the gathered vertices.
    skarp.remapTexture = [&seen](const Mesh3DS& m, std::span<OIFVertex> vertices) {
        seen.push_back(std::to_string(m.vertexCount) + ":" + std::to_string(vertices.size()));
        for (OIFVertex& v : vertices)
            v.u = 1.0f - v.u;
    };
    const TriangleMesh s = gather3DS(model, skarp);
    // skarpAxes keeps z positive (200). The callback flips u from 0.25 to 0.75, and the colour
    // comes from the options.
    EXPECT_EQ(s.vertices[0], at(100, 300, 200, 0xFFD0D0DA, 0.75f, 0.5f));
    // Vertex 4 is the second mesh's (1, 1, 1). It has no texture vertex, so u 0 is flipped to 1.
    EXPECT_EQ(s.vertices[4], at(100, 100, 100, 0xFFD0D0DA, 1.0f, 0.0f));
    EXPECT_EQ(seen, (std::vector<std::string>{"2:2", "3:3"}));
}

// The expectations follow grey = 240 - 210 * d / dmax, with alpha 0xFF. Here the distances are 0,
// 5, 10, 10 and 5 and dmax is 10, so 5 gives 240 - 105 = 135 (0x87). Both precision settings must
// give identical bytes.
TEST(Shade, GreyByDistance) {
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "single precision" : "double precision");
        std::vector<OIFVertex> v = {at(0, 0, 0), at(3, 4, 0), at(0, 0, -10), at(6, 0, 8),
                                    at(0, 5, 0)};
        shade(v, {Shading::Mode::Distance, 0, single});
        EXPECT_EQ(v[0].colour, 0xFFF0F0F0u); // origin: 240
        EXPECT_EQ(v[1].colour, 0xFF878787u); // half the farthest distance: 135
        EXPECT_EQ(v[2].colour, 0xFF1E1E1Eu); // farthest: 30
        EXPECT_EQ(v[3].colour, 0xFF1E1E1Eu);
        EXPECT_EQ(v[4].colour, 0xFF878787u);
    }
    // 240 - 210 * 0.25 = 187.5 rounds to the even 188; 240 - 210 * 0.75 = 82.5 to 82.
    std::vector<OIFVertex> quarters = {at(1, 0, 0), at(3, 0, 0), at(4, 0, 0)};
    // A default-constructed Shading shades by distance here. Distances 1, 3 and 4 give dmax 4,
    // which yields the two grey levels worked out above.
    shade(quarters, {});
    EXPECT_EQ(quarters[0].colour, 0xFFBCBCBCu);
    EXPECT_EQ(quarters[1].colour, 0xFF525252u);

    // When every vertex sits at the origin (dmax 0), each vertex, including the one at -0, gets
    // the near grey 240.
    std::vector<OIFVertex> origin = {at(0, 0, 0), at(-0.0f, 0, 0)};
    shade(origin, {});
    EXPECT_EQ(origin[0].colour, 0xFFF0F0F0u);
    EXPECT_EQ(origin[1].colour, 0xFFF0F0F0u);

    std::vector<OIFVertex> flat = {at(1, 2, 3, 5)};
    shade(flat, {Shading::Mode::Flat});
    // Flat mode replaces colour 5 with grey 110 (0x6E) and an alpha byte of 0. Keep then leaves
    // that value untouched.
    EXPECT_EQ(flat[0].colour, 0x006E6E6Eu);
    shade(flat, {Shading::Mode::Keep});
    EXPECT_EQ(flat[0].colour, 0x006E6E6Eu);
}

// Distances are in gathered units, 100 per model unit, which is why the case names speak of model
// units. A pair snaps only when every axis differs by strictly less than the distance, so being
// exactly the distance apart never snaps.
TEST(Snap, DistancesAreStrict) {
    const struct {
        const char* name;
        double distance;
        float apart;
        bool snaps;
    } cases[] = {
        {"0.5 model units with mergeDist 1", 100, 50, true},
        {"1 model unit with mergeDist 1", 100, 100, false},
        {"49 units with MergeDist 0.5", 50, 49, true},
        {"50 units with MergeDist 0.5", 50, 50, false},
        {"distance 0", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second vertex is offset by +apart in x and -apart in z, so differences of both signs
        // are checked.
        std::vector<OIFVertex> v = {at(10, 20, 30, 1, 0.5f), at(10 + c.apart, 20, 30 - c.apart, 2)};
        snap(v, c.distance);
        // Snapping copies only the position. The moved vertex keeps colour 2, does not take u 0.5
        // from the first vertex, and the first vertex never moves.
        EXPECT_EQ(v[1], c.snaps ? at(10, 20, 30, 2) : at(10 + c.apart, 20, 30 - c.apart, 2));
        EXPECT_EQ(v[0], at(10, 20, 30, 1, 0.5f));
    }
    // Moved vertices carry their new position: 90 moves onto 0, and from there no longer reaches
    // 150, which it would have pulled from its old place.
    std::vector<OIFVertex> chain = {at(0, 0, 0), at(90, 0, 0), at(150, 0, 0), at(300, 0, 0)};
    // Distance 100: 90 is 90 from 0 and snaps. 150 is then 150 from both vertices at 0 and stays.
    // 300 is 150 from 150 and stays.
    snap(chain, 100);
    EXPECT_EQ(chain,
              (std::vector<OIFVertex>{at(0, 0, 0), at(0, 0, 0), at(150, 0, 0), at(300, 0, 0)}));
}

namespace {

// The pairwise pass as the builders describe it, as the reference for the grid.
void snapReference(std::vector<OIFVertex>& v, double d) {
    // Each earlier vertex i pulls every later j, using i's position as it stands after earlier
    // passes. That is how moves chain.
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        for (std::size_t j = i + 1; j < v.size(); ++j) {
            // Differences are taken in float and compared with the double distance. A NaN
            // difference compares false, so it never snaps. An infinite coordinate against an
            // equal one gives inf - inf = NaN, and against an infinite distance (HUGE_VAL) every
            // finite difference passes.
            const float dx = v[i].x - v[j].x, dy = v[i].y - v[j].y, dz = v[i].z - v[j].z;
            if (std::fabs(dx) < d && std::fabs(dy) < d && std::fabs(dz) < d) {
                v[j].x = v[i].x;
                v[j].y = v[i].y;
                v[j].z = v[i].z;
            }
        }
    }
}

// A byte comparison tells -0 from 0 and matches NaNs by their bits, which a field-by-field ==
// would not.
bool sameBits(const std::vector<OIFVertex>& a, const std::vector<OIFVertex>& b) {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(OIFVertex)) == 0;
}

} // namespace

TEST(Snap, GridMatchesThePairwisePass) {
    // A fixed seed makes every round reproducible, and the failing round number is reported.
    std::mt19937 random(7);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int round = 0; round < 300; ++round) {
        // Clustered points on a coarse lattice plus jitter, so that chains, exact ties at the
        // distance and cell borders all occur.
        const int n = round % 50 == 49 ? 3000 : 2 + round % 200;
        // Six distances in turn, including 1e6 and an infinite one under which every finite pair
        // snaps.
        const double distance = std::array<double, 6>{
            1, 25, 50, 100, 1e6, HUGE_VAL}[static_cast<std::size_t>(round % 6)];
        std::uniform_int_distribution<int> lattice(-8, 8);
        std::uniform_int_distribution<int> jitter(-3, 3);
        std::vector<OIFVertex> v;
        for (int i = 0; i < n; ++i) {
            const auto coord = [&] {
                // Coordinates are multiples of 12.5 between -237.5 and 237.5 (lattice * 25 +
                // jitter * 12.5). Differences therefore land exactly on 25, 50 and 100.
                return static_cast<float>(lattice(random) * 25 + jitter(random) * 12.5);
            };
            v.push_back(at(coord(), coord(), coord(), static_cast<std::uint32_t>(i)));
        }
        // Every seventh round puts NaN or infinity into one y coordinate.
        if (round % 7 == 0)
            v[static_cast<std::size_t>(round) % v.size()].y = round % 2 ? nan : inf;
        // Every eleventh round makes the first x a negative zero.
        if (round % 11 == 0)
            v[0].x = -0.0f;
        std::vector<OIFVertex> want = v;
        snapReference(want, distance);
        snap(v, distance);
        ASSERT_TRUE(sameBits(v, want)) << "round " << round;
    }
    // Coordinates too far out for the grid take the pairwise path.
    std::vector<OIFVertex> far = {at(3e38f, 0, 0), at(3e38f, 1, 0), at(-3e38f, 0, 0)};
    std::vector<OIFVertex> want = far;
    // The first two points differ only by 1 in y, so the second snaps. 3e38 - (-3e38) overflows to
    // infinity, which is not below 10.
    snapReference(want, 10);
    snap(far, 10);
    EXPECT_TRUE(sameBits(far, want));
}

// Vertices equal in every field share one output vertex, numbered in first-occurrence order, and
// triangle indices are rewritten to those numbers.
TEST(Weld, FirstOccurrenceOrderAndExactEquality) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<OIFVertex> v = {
        at(1, 2, 3, 7, 0, 0), // 0 -> 0
        at(1, 2, 3, 7, 0, 1), // 1 -> 1: other v
        at(1, 2, 3, 7, 0, 0), // 2 -> 0
        at(1, 2, 3, 8, 0, 0), // 3 -> 2: other colour
        at(-0.0f, 0, 0, 1),   // 4 -> 3
        at(0, 0, 0, 1),       // 5 -> 3: 0 equals -0
        at(nan, 0, 0),        // 6 -> 4: NaN equals nothing
        at(nan, 0, 0),        // 7 -> 5
        at(1, 2, 3, 7, 0, 1), // 8 -> 1
    };
    // Index 9 names no vertex of the nine.
    std::vector<std::uint32_t> triangles = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 2, 8};
    const std::vector<OIFVertex> welded = weld(v, triangles);
    ASSERT_EQ(welded.size(), 6u);
    EXPECT_EQ(welded[0], v[0]);
    EXPECT_EQ(welded[1], v[1]);
    EXPECT_EQ(welded[2], v[3]);
    // Vertex 5 (+0) maps onto vertex 4, and the output keeps vertex 4's negative zero.
    EXPECT_TRUE(std::signbit(welded[3].x)); // the first occurrence is kept as it was
    // Entries past the vertices are left for the strip's check.
    EXPECT_EQ(triangles, (std::vector<std::uint32_t>{0, 1, 0, 2, 3, 3, 4, 5, 1, 9, 0, 1}));
}

TEST(Weld, ManyVerticesStayInOrder) {
    // Every vertex twice, in two runs: the second run welds onto the first.
    std::vector<OIFVertex> v;
    // The 5000 vertices of a run are all distinct: x = i % 71 and y = i / 71 differ for every i,
    // and u = i / 5000 does too.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 5000; ++i)
            v.push_back(at(static_cast<float>(i % 71), static_cast<float>(i / 71), 0, 0,
                           static_cast<float>(i) / 5000.0f));
    }
    // 0 and 5000 are the same vertex in the two runs, so both map to 0. 9999 is the last vertex of
    // the second run and maps to 4999.
    std::vector<std::uint32_t> triangles = {0, 5000, 9999};
    const auto welded = weld(v, triangles);
    ASSERT_EQ(welded.size(), 5000u);
    for (std::size_t i = 0; i < welded.size(); ++i)
        ASSERT_EQ(welded[i], v[i]);
    EXPECT_EQ(triangles, (std::vector<std::uint32_t>{0, 0, 4999}));
}

TEST(Strip, DecodesToTheTrianglesWithTheirWinding) {
    std::mt19937 random(11);
    for (int round = 0; round < 50; ++round) {
        // Vertex counts run from 3 up to 3 + 49 * 37 = 1816.
        const std::uint32_t vertexCount = 3 + static_cast<std::uint32_t>(round) * 37;
        std::uniform_int_distribution<std::uint32_t> vertex(0, vertexCount - 1);
        std::vector<std::uint32_t> triangles;
        for (int t = 0; t < 20 + round * 40; ++t) {
            // Neighbouring vertex numbers, so that triangles share edges as in a real mesh.
            const std::uint32_t a = vertex(random);
            // The triangle is a, a + 1 or a + 2, then a + 3. With 3 vertices, (a + 3) % 3 is a, so
            // every triangle of round 0 is degenerate.
            triangles.insert(triangles.end(),
                             {a, (a + 1 + t % 2) % vertexCount, (a + 3) % vertexCount});
        }
        triangles.insert(triangles.end(), {1, 1, 2}); // degenerate: not drawn
        // The decoded strip must give the same triangles with the same winding; the degenerate
        // triangle is expected to vanish.
        const auto strip = stripTriangles(triangles, vertexCount);
        ASSERT_EQ(threedstest::decodeStrip(strip), threedstest::triangleSet(triangles))
            << "round " << round;
    }
}

TEST(Strip, IndicesPastTheVerticesAreLeftOut) {
    // Triangle 2, 3, 4 uses 4, which is past 4 vertices, and 0, 2, 70000 is out too. Only the
    // first two triangles remain.
    const std::vector<std::uint32_t> triangles = {0, 1, 2, 1, 3, 2, 2, 3, 4, 0, 2, 70000};
    const auto strip = stripTriangles(triangles, 4);
    EXPECT_EQ(threedstest::decodeStrip(strip),
              threedstest::triangleSet(std::vector<int>{0, 1, 2, 1, 3, 2}));
    for (const auto i : strip)
        EXPECT_LT(i, 4);
    EXPECT_TRUE(stripTriangles({}, 0).empty());

    std::vector<std::uint32_t> list = triangles;
    // The return value is the number of triangles dropped, and the list is compacted in place to
    // the valid ones.
    EXPECT_EQ(dropInvalidTriangles(list, 4), 2u);
    EXPECT_EQ(list, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));
}

TEST(Strip, HandlesLiveUntilCleanedUp) {
    const std::int16_t triangles[] = {0, 1, 2, 2, 1, 3};
    // Each call returns its own handle. Two triangles and one triangle over the same array let the
    // counts tell the two handles apart.
    const auto first = triStrip::StripTriangles(2, triangles);
    const auto second = triStrip::StripTriangles(1, triangles);
    EXPECT_NE(first, second);
    // The count is read first, to size the buffer that GetTriStripData fills.
    const auto n = triStrip::GetTriStripCount(first);
    std::vector<std::int16_t> strip(static_cast<std::size_t>(n));
    triStrip::GetTriStripData(first, strip.data());
    EXPECT_EQ(threedstest::decodeStrip(strip),
              threedstest::triangleSet(std::vector<int>{0, 1, 2, 2, 1, 3}));
    triStrip::CleanUpData(first);
    // Cleaning up one handle leaves its count at 0 and does not touch the other, whose one
    // triangle still strips to 3 indices.
    EXPECT_EQ(triStrip::GetTriStripCount(first), 0);
    EXPECT_EQ(triStrip::GetTriStripCount(second), 3);
    triStrip::CleanUpData(second);
}

TEST(BuildStrip, TooManyVerticesMakesNoStrip) {
    TriangleMesh m;
    // 32769 vertices is one past the 32768 that signed 16-bit indices 0 to 32767 can address.
    for (int i = 0; i < 32769; ++i)
        m.vertices.push_back(at(static_cast<float>(i), 0, 0));
    m.triangles = {0, 1, 2};
    const StripMesh refused = buildStrip(m, {});
    EXPECT_TRUE(refused.tooManyVertices());
    EXPECT_TRUE(refused.strip.empty());

    m.vertices.pop_back();
    const StripMesh fits = buildStrip(m, {});
    EXPECT_FALSE(fits.tooManyVertices());
    // At 32768 vertices the strip is built, and the vertices come through unchanged in number.
    EXPECT_EQ(fits.vertices.size(), 32768u);
    EXPECT_EQ(threedstest::decodeStrip(fits.strip),
              threedstest::triangleSet(std::vector<int>{0, 1, 2}));
}
