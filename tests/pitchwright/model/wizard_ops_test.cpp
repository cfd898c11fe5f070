// The lighting and transformation wizards below their windows.
#include "pitchwright/model/wizardOps.h"
#include "stadium/OIFOps.h"

#include <gtest/gtest.h>

using namespace pitchwright;

namespace {

stadium::OIFFile modelOf(const std::vector<std::vector<std::array<float, 3>>>& parts) {
    stadium::OIFFile model = stadium::OIFOps::newEmptyOif();
    for (const auto& points : parts) {
        stadium::OIFPart part;
        part.name = "Part";
        for (const auto& p : points) {
            stadium::OIFVertex v;
            v.x = p[0];
            v.y = p[1];
            v.z = p[2];
            v.u = 0.25f;
            v.v = 0.5f;
            part.vertices.push_back(v);
        }
        part.vertexCount = static_cast<std::int32_t>(points.size());
        stadium::OIFOps::appendOifPart(part, model);
    }
    return model;
}

std::array<float, 3> at(const stadium::OIFFile& model, std::size_t part, std::size_t vertex) {
    const stadium::OIFVertex& v = model.parts[part].vertices[vertex];
    return {v.x, v.y, v.z};
}

} // namespace

// The cases show each grey falling linearly from the value at the origin down to 30 at the
// furthest vertex. With "80" that is 198 at distance 0, 114 at distance 50 of 100 (84 below 198
// and 84 above 30), and 30 at distance 100. Empty or non-numeric text gives 30 everywhere.
TEST(Lighting, GreyByDistanceFromTheOrigin) {
    const struct {
        const char* origin;
        std::uint32_t atOrigin, halfway, furthest;
    } cases[] = {
        {"80", 0xFFC6C6C6, 0xFF727272, 0xFF1E1E1E}, // 198, 114, 30
        {"50", 0xFF878787, 0xFF525252, 0xFF1E1E1E}, // 135, 82 (52.5 to even 52), 30
        {"150", 0xFFF0F0F0, 0xFF878787, 0xFF1E1E1E}, {"", 0xFF1E1E1E, 0xFF1E1E1E, 0xFF1E1E1E},
        {"abc", 0xFF1E1E1E, 0xFF1E1E1E, 0xFF1E1E1E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        // The distances are 50 in part 0 and 100 in part 1. The halfway grey of part 0 depends on
        // the 100 found only in part 1, so the furthest distance is taken over all parts.
        stadium::OIFFile model = modelOf({{{0, 0, 0}, {30, 40, 0}}, {{}, {0, 0, 100}}});
        model.parts[1].vertices[0].x = 0; // (0, 0, 0) again, in the second part
        wizardOps::applyLighting(model, c.origin);
        EXPECT_EQ(model.parts[0].vertices[0].colour, c.atOrigin);
        EXPECT_EQ(model.parts[0].vertices[1].colour, c.halfway);
        EXPECT_EQ(model.parts[1].vertices[1].colour, c.furthest);
    }
    // Every vertex at the origin: the brightest grey, no 0 / 0.
    stadium::OIFFile flat = modelOf({{{0, 0, 0}, {0, 0, 0}}});
    wizardOps::applyLighting(flat, "80");
    EXPECT_EQ(flat.parts[0].vertices[1].colour, 0xFFC6C6C6);
    // A model with no parts must pass through lighting without failing and stays empty.
    stadium::OIFFile empty = stadium::OIFOps::newEmptyOif();
    wizardOps::applyLighting(empty, "80");
    EXPECT_EQ(empty.parts.size(), 0u);
}

TEST(Transformation, StepsInTheirOrderOnSelectedParts) {
    // Each run starts from a fresh model: part 0 holds (1, 0, 0) and part 1 holds (2, 4, 6). Both
    // parts are selected unless a list is given.
    const auto run = [](wizardOps::TransformBoxes boxes,
                        std::vector<bool> selected = {true, true}) {
        stadium::OIFFile model = modelOf({{{1, 0, 0}}, {{2, 4, 6}}});
        wizardOps::doTransform(model, boxes, selected);
        return model;
    };
    // Boxes left at their defaults change neither the position nor the texture u.
    stadium::OIFFile same = run({});
    EXPECT_EQ(at(same, 0, 0), (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(same.parts[0].vertices[0].u, 0.25f);

    // A scale of 50 on x, with only part 1 selected, takes its x from 2 to 1.
    wizardOps::TransformBoxes half;
    half.scalex1 = "50";
    stadium::OIFFile halved = run(half, {false, true});
    EXPECT_EQ(at(halved, 0, 0), (std::array<float, 3>{1, 0, 0})); // not selected
    EXPECT_EQ(at(halved, 1, 0), (std::array<float, 3>{1, 4, 6}));

    // Rotations are compared with a tolerance because a 90-degree turn leaves rounding residue.
    const auto near = [](std::array<float, 3> got, std::array<float, 3> want) {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[std::size_t(k)], want[std::size_t(k)], 1e-6);
    };
    wizardOps::TransformBoxes turnY;
    turnY.rotatey = "90";
    near(at(run(turnY), 0, 0), {0, 0, -1});
    // With both boxes set, (1, 0, 0) ends at (0, 1, 0). That holds only if the y turn comes first,
    // giving (0, 0, -1), and the x turn then maps it to (0, 1, 0).
    wizardOps::TransformBoxes turnXY = turnY;
    turnXY.rotatex = "90";
    near(at(run(turnXY), 0, 0), {0, 1, 0});

    // Translation comes before mirroring: 1 + 10 = 11, mirrored to -11. Mirroring first would give
    // -1 + 10 = 9. Flipping u takes 0.25 to 0.75.
    wizardOps::TransformBoxes mirror;
    mirror.translatex = "10";
    mirror.mirrorx = true;
    mirror.flipu = true;
    stadium::OIFFile mirrored = run(mirror);
    EXPECT_EQ(at(mirrored, 0, 0), (std::array<float, 3>{-11, 0, 0}));
    EXPECT_EQ(mirrored.parts[0].vertices[0].u, 0.75f);
    // Applying a u flip a second time brings u back to 0.25.
    wizardOps::doTransform(mirrored,
                           [] {
                               wizardOps::TransformBoxes flip;
                               flip.flipu = true;
                               return flip;
                           }(),
                           {true, true});
    EXPECT_EQ(mirrored.parts[0].vertices[0].u, 0.25f);

    // An explicitly empty scale text zeroes the coordinate: y goes from 4 to 0.
    wizardOps::TransformBoxes emptyScale;
    emptyScale.scaley1 = "";
    EXPECT_EQ(at(run(emptyScale), 1, 0), (std::array<float, 3>{2, 0, 6}));
    // A list shorter than the model leaves the parts beyond it alone.
    EXPECT_EQ(at(run(half, {true}), 1, 0), (std::array<float, 3>{2, 4, 6}));
}

// The filter returns the key to accept it, or 0 to refuse it. A '.' is refused on empty text or
// after an earlier '.'. A second leading '0' is refused. Letters and '-' are refused. The control
// codes 8 and 13 pass through whatever the text.
TEST(Lighting, KeyFilterOfTheBoxes) {
    const struct {
        const char* text;
        int key, want;
    } cases[] = {{"", '5', '5'}, {"", '.', 0},    {"1.", '.', 0},   {"1", '.', '.'},
                 {"0", '0', 0},  {"0", '5', '5'}, {"10", '0', '0'}, {"", 'a', 0},
                 {"-", '5', 0},  {"12", 8, 8},    {"", '-', 0},     {"", 13, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" + " << c.key);
        EXPECT_EQ(wizardOps::lightingKeyFilter(c.key, c.text), c.want);
    }
}
