// The crowd generator: rows of a block and the crowd parts they are spread over.
#include "stadium/CrowdModule.h"
#include "stadium/OIFOps.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace stadium;

namespace {

OIFVertex at(float x, float y, float z) {
    OIFVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// A stand 2000 wide rising 300 over a depth of 900: front edge at z 0, back edge at z 900.
Quad block() {
    Quad b;
    b.corner[0] = at(2000, 300, 900); // back right
    b.corner[1] = at(2000, 0, 0);     // front right
    b.corner[2] = at(0, 0, 0);        // front left
    b.corner[3] = at(0, 300, 900);    // back left
    return b;
}

// The expected strip of a crowd part of k quads: 0 1 2 3, then L, V-4, V-4 .. V-1 per quad.
std::vector<std::int16_t> stripOf(int k) {
    // The strip is built as the crowd parts are expected to build it: 4q to 4q+3 for quad q.
    std::vector<std::int16_t> out;
    for (int q = 0; q < k; ++q) {
        // Repeating the last index and then the next quad's first index gives two degenerate
        // triangles, so separate quads join into one strip.
        if (q > 0) {
            out.push_back(out.back());
            out.push_back(static_cast<std::int16_t>(4 * q));
        }
        for (int c = 0; c < 4; ++c)
            out.push_back(static_cast<std::int16_t>(4 * q + c));
    }
    return out;
}

// Existing parts are named "Old <tag>", so a test can tell them from generated ones.
OIFFile modelWith(const std::vector<const char*>& tags) {
    OIFFile model = OIFOps::newEmptyOif();
    for (const char* tag : tags) {
        OIFPart part;
        part.name = std::string("Old ") + tag;
        part.texture = tag;
        OIFOps::appendOifPart(part, model);
    }
    return model;
}

// Quad i has corner c at (i, c, 0), so each corner is unique and can be traced to its slot.
std::vector<Quad> numberedQuads(int n) {
    std::vector<Quad> quads(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < 4; ++c)
            quads[static_cast<std::size_t>(i)].corner[c] =
                at(static_cast<float>(i), static_cast<float>(c), 0);
    }
    return quads;
}

} // namespace

TEST(CrowdRows, RowCountFromSpacing) {
    const struct {
        float spacing;
        int want;
    } cases[] = {{150, 6}, {140, 7}, {900, 1}, {1000, 1}, {899, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spacing);
        std::int16_t rows = 99;
        myOps::RandomSource random(1);
        // The arguments are row height 300 and texture length 520. A positive spacing overwrites
        // the in/out row count, here 99.
        const auto quads = CrowdModule::makeCrowdRows(block(), rows, 300, 520, c.spacing, random);
        EXPECT_EQ(rows, c.want);
        EXPECT_EQ(quads.size(), static_cast<std::size_t>(c.want));
    }
}

TEST(CrowdRows, RowsStandUprightStepByStep) {
    std::int16_t rows = 0;
    myOps::RandomSource random(3);
    const auto quads = CrowdModule::makeCrowdRows(block(), rows, 300, 520, 150, random);
    ASSERT_EQ(quads.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto& c = quads[i].corner;
        // Row i sits 150 i deep and 50 i high, following the block's 300 over 900 slope. Its top
        // corners are 300 straight above the bottom, at the same z. v is 1 at the bottom and 0 at
        // the top.
        const float y = 50.0f * static_cast<float>(i), z = 150.0f * static_cast<float>(i);
        EXPECT_EQ(c[2], (OIFVertex{0, y, z, 0xFFD0D0DA, c[2].u, 1}));
        EXPECT_EQ(c[1], (OIFVertex{2000, y, z, 0xFFD0D0DA, c[1].u, 1}));
        EXPECT_EQ(c[3], (OIFVertex{0, y + 300, z, 0xFFD0D0DA, c[2].u, 0}));
        EXPECT_EQ(c[0], (OIFVertex{2000, y + 300, z, 0xFFD0D0DA, c[1].u, 0}));
    }
}

TEST(CrowdRows, FixedRowCountStopsShortOfTheBackEdge) {
    std::int16_t rows = 10;
    myOps::RandomSource random(4);
    // Spacing 0 uses the given 10 rows and a step of 900 / 10 = 90. The last row sits at z 810 and
    // y 810 * 300 / 900 = 270, short of the back edge at 900.
    const auto quads = CrowdModule::makeCrowdRows(block(), rows, 250, 520, 0, random);
    ASSERT_EQ(quads.size(), 10u);
    EXPECT_EQ(rows, 10);
    EXPECT_FLOAT_EQ(quads[9].corner[2].z, 810);
    EXPECT_FLOAT_EQ(quads[9].corner[1].y, 270);
    for (const Quad& q : quads) {
        EXPECT_EQ(q.corner[0].y - q.corner[1].y, 250);
        EXPECT_EQ(q.corner[3].y - q.corner[2].y, 250);
    }
}

TEST(CrowdRows, TextureRepeatsAlongTheRowFromARandomStart) {
    Quad b = block();
    b.corner[0].x = b.corner[1].x = 1040; // rows 1040 long: two copies of a 520 texture
    std::int16_t rows = 4;
    myOps::RandomSource random(5), twin(5);
    const auto quads = CrowdModule::makeCrowdRows(b, rows, 300, 520, 0, random);
    ASSERT_EQ(quads.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The twin replays each row's random start r. A row 1040 long holds 1040 / 520 = 2 texture
        // copies, so the other end's u is r + 2.
        const float r = static_cast<float>(myOps::randomBetween(0, 1, false, twin));
        const float end = static_cast<float>(static_cast<double>(r) + 2.0);
        const auto& c = quads[i].corner;
        const bool even = i % 2 == 0;
        // Rows alternate direction: even rows start at the left corners and odd rows at the right.
        EXPECT_FLOAT_EQ(c[2].u, even ? r : end); // even rows start on the left
        EXPECT_EQ(c[3].u, c[2].u);
        EXPECT_FLOAT_EQ(c[1].u, even ? end : r);
        EXPECT_EQ(c[0].u, c[1].u);
    }
}

TEST(CrowdRows, RowCountsBelowOneGiveNoRows) {
    myOps::RandomSource random(6);
    // With spacing 0, a count of 0 or below makes no rows and is left as given.
    for (const std::int16_t given : {0, -3}) {
        std::int16_t rows = given;
        EXPECT_TRUE(CrowdModule::makeCrowdRows(block(), rows, 300, 520, 0, random).empty());
        EXPECT_EQ(rows, given);
    }
    std::int16_t rows = 5;
    // A negative spacing makes no rows and leaves a count below 1.
    EXPECT_TRUE(CrowdModule::makeCrowdRows(block(), rows, 300, 520, -150, random).empty());
    EXPECT_LT(rows, 1);
    // More rows than 16 bits count: none, and the count says so.
    rows = 5;
    // 900 / 0.001 is 900,000 rows, more than an int16_t holds, so none are made and the count is
    // set to 0.
    EXPECT_TRUE(CrowdModule::makeCrowdRows(block(), rows, 300, 520, 0.001f, random).empty());
    EXPECT_EQ(rows, 0);
    // A zero-sized block still gives rows, of no length.
    Quad point;
    rows = 3;
    // A default quad has all corners equal. Each row then has zero length, and its two ends get
    // the same u.
    const auto flat = CrowdModule::makeCrowdRows(point, rows, 0, 520, 0, random);
    ASSERT_EQ(flat.size(), 3u);
    EXPECT_EQ(flat[0].corner[1].u, flat[0].corner[2].u);
}

TEST(CrowdParts, FourNamedPartsWithStripsOfTheirQuads) {
    OIFFile model = modelWith({"tp00", "tp01", "tp02", "tp03", "tp04"});
    const std::vector<Quad> quads = numberedQuads(40);
    myOps::RandomSource random(8), twin(8);
    // With true, the four parts are tagged rwh0 to rwh3, appended after the five existing parts
    // and numbered by their index.
    CrowdModule::makeCrowdParts(model, quads, true, random);
    ASSERT_EQ(model.header.partCount, 9);
    std::vector<std::vector<Quad>> expected(4);
    for (const Quad& q : quads)
        expected[static_cast<std::size_t>(myOps::randomBetween(0, 3, true, twin))].push_back(q);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const OIFPart& part = model.parts[5 + k];
        EXPECT_EQ(std::string(part.name.trimmed()),
                  "Part " + std::to_string(5 + k) + " [rwh" + std::to_string(k) + "]");
        EXPECT_EQ(part.texture.str(), "rwh" + std::to_string(k));
        const int n = static_cast<int>(expected[k].size());
        ASSERT_EQ(part.vertexCount, 4 * n);
        EXPECT_EQ(part.indices, stripOf(n));
        EXPECT_EQ(part.indexCount, n == 0 ? 0 : 6 * n - 2);
        for (int q = 0; q < n; ++q) {
            const auto& c = expected[k][static_cast<std::size_t>(q)].corner;
            const auto* v = &part.vertices[static_cast<std::size_t>(4 * q)];
            // The part's vertices take each quad's corners in the order 1, 0, 2, 3.
            EXPECT_EQ(v[0], c[1]);
            EXPECT_EQ(v[1], c[0]);
            EXPECT_EQ(v[2], c[2]);
            EXPECT_EQ(v[3], c[3]);
        }
    }
    EXPECT_EQ(stripOf(3),
              (std::vector<std::int16_t>{0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 7, 8, 8, 9, 10, 11}));

    OIFFile away = modelWith({});
    // With false, the four tags are rwa0 to rwa3. All four parts are created even though only one
    // gets the single quad.
    CrowdModule::makeCrowdParts(away, numberedQuads(1), false, random);
    ASSERT_EQ(away.header.partCount, 4);
    int filled = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(away.parts[k].texture.str(), "rwa" + std::to_string(k));
        filled += away.parts[k].vertexCount > 0 ? 1 : 0; // empty parts stay
    }
    EXPECT_EQ(filled, 1);
}

TEST(CrowdParts, QuadsSpreadOneSixthOneThirdOneThirdOneSixth) {
    OIFFile model = modelWith({});
    myOps::RandomSource random(6000);
    CrowdModule::makeCrowdParts(model, numberedQuads(6000), true, random);
    ASSERT_EQ(model.header.partCount, 4);
    const int expected[4] = {1000, 2000, 2000, 1000}; // standard deviations 29 and 37
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // A tolerance of 150 quads is several times the stated standard deviations.
        EXPECT_NEAR(model.parts[k].vertexCount / 4, expected[k], 150);
    }
}

TEST(CrowdParts, NewPartsMergeIntoEarlierCrowdPartsOfTheirTag) {
    OIFFile model = modelWith({"tp00", "rwh2", "tp01"});
    // The existing rwh2 part gets one vertex, so growth in it can be seen.
    model.parts[1].vertices = {at(1, 2, 3)};
    model.parts[1].vertexCount = 1;
    model.parts[1].indices = {0};
    model.parts[1].indexCount = 1;
    myOps::RandomSource random(9);
    CrowdModule::makeCrowdParts(model, numberedQuads(30), true, random);
    // The rwh2 quads merge into the existing part 1. New parts are numbered as if rwh2 had a part
    // of its own, so the names go 3, 4, 6 and skip 5.
    ASSERT_EQ(model.header.partCount, 6);
    EXPECT_EQ(std::string(model.parts[1].name.trimmed()), "Old rwh2");
    EXPECT_GT(model.parts[1].vertexCount, 1);
    const char* names[6] = {"Old tp00",      "Old rwh2",      "Old tp01",
                            "Part 3 [rwh0]", "Part 4 [rwh1]", "Part 6 [rwh3]"};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(std::string(model.parts[i].name.trimmed()), names[i]);
}

TEST(CrowdParts, AFullPartHandsItsTagOnToAFurtherPart) {
    OIFFile model = modelWith({});
    myOps::RandomSource random(12);
    CrowdModule::makeCrowdParts(model, numberedQuads(40000), false, random);
    // About 13,333 quads each for rwa1 and rwa2: each fills a part of 8,192 and goes on.
    ASSERT_EQ(model.header.partCount, 6);
    std::size_t quads = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const OIFPart& part = model.parts[i];
        EXPECT_LE(part.vertexCount, 32768);
        // Every part, further ones included, holds a strip over its own quads starting at index 0.
        EXPECT_EQ(part.indices, stripOf(part.vertexCount / 4));
        quads += static_cast<std::size_t>(part.vertexCount / 4);
    }
    EXPECT_EQ(quads, 40000u);
    // The rwa1 and rwa2 parts at indexes 1 and 2 are filled to the limit of 32,768 vertices.
    EXPECT_EQ(model.parts[1].vertexCount, 32768);
    EXPECT_EQ(model.parts[2].vertexCount, 32768);
    const std::string further[2] = {std::string(model.parts[4].name.trimmed()),
                                    std::string(model.parts[5].name.trimmed())};
    // The further parts are numbered by their own positions, 4 and 5. Each takes one of the two
    // overflowing rwa tags, so the two differ.
    EXPECT_EQ(further[0].substr(0, 7), "Part 4 ");
    EXPECT_EQ(further[1].substr(0, 7), "Part 5 ");
    EXPECT_EQ(model.parts[4].texture.str().substr(0, 3), "rwa");
    EXPECT_NE(model.parts[4].texture, model.parts[5].texture);
}
