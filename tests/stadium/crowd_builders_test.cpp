// The crowd, board and banner builders that turn a document's quads into parts.
#include "stadium/OIFOps.h"
#include "stadium/RAVOps.h"
#include "tests/common/test_support.h"
#include "tests/stadium/oif_fixtures.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace stadium;
using oiftest::fixture;

namespace {

/// Records the refresh calls in order.
class RecordingEditor final : public EditorServices {
public:
    std::vector<std::string> calls;
    void refreshPartsInterface() override { calls.push_back("parts"); }
    // Records the part count at the moment of the refresh, so a test can check how many parts the
    // import left.
    void refreshPreviews(const OIFFile& model, const SceneSettings&) override {
        calls.push_back("previews " + std::to_string(model.header.partCount));
    }
    void refreshPreviewParts() override { calls.push_back("preview parts"); }
    // None of the expected call lists below contains these entries, so the imports checked here
    // never switch this setting.
    void setObjectBoxDoIt(bool on) override { calls.push_back(on ? "doit on" : "doit off"); }
};

// Builds a 100 by 40 quad: corner 0 at (x+100, 40), corner 1 at (x+100, 0), corner 2 at (x, 0) and
// corner 3 at (x, 40). Each corner's z is its own index, so any reordering of corners shows up in
// a comparison.
Quad quadAt(float x, std::uint32_t colour = 0xFF102030) {
    Quad q;
    const float xs[4] = {x + 100, x + 100, x, x};
    const float ys[4] = {40, 0, 0, 40};
    for (std::size_t k = 0; k < 4; ++k) {
        q.corner[k].x = xs[k];
        q.corner[k].y = ys[k];
        q.corner[k].z = static_cast<float>(k);
        q.corner[k].colour = colour;
    }
    return q;
}

// Makes one single-quad object per name, in order. Each quad is shifted 200 further along x, so
// object i can be told apart by position.
RavDocument documentOf(const std::vector<std::string>& textures) {
    RavDocument doc;
    for (std::size_t i = 0; i < textures.size(); ++i)
        RAVOps::addQuadsToRavDocument({quadAt(static_cast<float>(200 * i))}, textures[i], doc);
    return doc;
}

// Adds n placeholder parts named "Stadium" with texture tp00, so the parts an import adds are
// numbered from n onward.
Project projectWithParts(int n) {
    Project project;
    project.oif = OIFOps::newEmptyOif();
    for (int i = 0; i < n; ++i) {
        OIFPart part;
        part.name = "Stadium";
        part.texture = "tp00";
        OIFOps::appendOifPart(part, project.oif);
    }
    return project;
}

// Names are trimmed so the comparisons ignore any padding around them.
std::vector<std::string> partNames(const OIFFile& model) {
    std::vector<std::string> names;
    for (const OIFPart& part : model.parts)
        names.emplace_back(part.name.trimmed());
    return names;
}

class Builders : public testsupport::ScriptedTest {};

} // namespace

TEST(RavDocumentQuads, AddQuadsTradesFirstAndThirdCorner) {
    RavDocument doc;
    const std::vector<Quad> quads = {quadAt(0, 1), quadAt(200, 2), quadAt(400, 3)};
    // The document passed in is returned, not a copy.
    RavDocument& same = RAVOps::addQuadsToRavDocument(quads, "adbb", doc);
    EXPECT_EQ(&same, &doc);
    ASSERT_EQ(doc.objectCount, 3);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const RavObject& o = doc.objects[i];
        EXPECT_EQ(o.name, "");
        EXPECT_EQ(o.vertexCount, 4);
        EXPECT_EQ(o.vertices[0], quads[i].corner[2]);
        EXPECT_EQ(o.vertices[2], quads[i].corner[0]);
        ASSERT_EQ(o.textureCount, 1);
        // Each object gets exactly one texture order, carrying the given name.
        EXPECT_EQ(o.textures[0], (RavOrder{"adbb", 0, {}, 0}));
        EXPECT_EQ(RAVOps::quadFromObject(o), quads[i]);
    }
    // A second call appends to the objects already there and updates objectCount to match.
    RAVOps::addQuadsToRavDocument({quadAt(600)}, "x", doc);
    EXPECT_EQ(doc.objectCount, 4);
    EXPECT_EQ(doc.objects[3].textures[0].name, "x");
}

TEST_F(Builders, CrowdsSplitIntoHomeThenAwayParts) {
    // Quads from Quorl's layout: "rowb" is away, every other name (rowa here) home.
    Project project = projectWithParts(2);
    RavDocument doc = RAVOps::readRavText(fixture("crowd_rows.txt"));
    // A fixed seed makes the random split of quads between parts repeatable. The checks below
    // depend only on the totals.
    myOps::RandomSource random(42);
    ASSERT_TRUE(RAVOps::importRavCrowds(project, doc, true, 0, random));
    const std::vector<std::string> want = {
        "Stadium",       "Stadium",       "Part 2 [rwh0]", "Part 3 [rwh1]", "Part 4 [rwh2]",
        "Part 5 [rwh3]", "Part 6 [rwa0]", "Part 7 [rwa1]", "Part 8 [rwa2]", "Part 9 [rwa3]"};
    EXPECT_EQ(partNames(project.oif), want);
    ASSERT_EQ(project.oif.header.partCount, 10);
    int quads = 0;
    // Parts 2 to 9 are the new ones. Characters 8 to 11 of "Part N [tag]" are the tag, and it must
    // equal the part's texture.
    for (int i = 2; i < 10; ++i) {
        const OIFPart& part = project.oif.parts[static_cast<std::size_t>(i)];
        EXPECT_EQ(part.texture.str(), want[static_cast<std::size_t>(i)].substr(8, 4));
        const int k = part.vertexCount / 4;
        EXPECT_EQ(part.vertexCount, 4 * k);
        // A strip of k quads has 4 indices per quad plus 2 joining indices between neighbours: 4k
        // + 2(k-1) = 6k - 2. For example, 3 quads give 16.
        EXPECT_EQ(part.indexCount, k == 0 ? 0 : 6 * k - 2);
        quads += k;
    }
    // The fixture's four quads are spread over the eight parts in total.
    EXPECT_EQ(quads, 4);
    // The fixing ran on the document: vertex 0 is now A, the corner with the largest u + v.
    EXPECT_EQ(doc.objects[0].vertices[0].x, 200);
}

TEST_F(Builders, CrowdsOfOneSideOnlyAndTheAwayNameFromText) {
    Project project = projectWithParts(0);
    RavDocument doc = RAVOps::readRavText(fixture("rav_layout.txt"));
    // This layout gives only the four away parts, named from Part 0 because the project starts
    // empty.
    ASSERT_TRUE(RAVOps::importRavCrowds(project, doc, false));
    EXPECT_EQ(partNames(project.oif), (std::vector<std::string>{"Part 0 [rwa0]", "Part 1 [rwa1]",
                                                                "Part 2 [rwa2]", "Part 3 [rwa3]"}));

    Project home = projectWithParts(0);
    RavDocument rowa = documentOf({"rowa", "", "ROWB"});
    // "ROWB" counts as home because names are compared with case: only the four home parts appear,
    // not eight.
    ASSERT_TRUE(RAVOps::importRavCrowds(home, rowa, false));
    EXPECT_EQ(home.oif.header.partCount, 4);
    EXPECT_EQ(home.oif.parts[0].texture.str(), "rwh0");

    Project none = projectWithParts(1);
    RavDocument empty;
    // An empty document still counts as a success and adds no part.
    EXPECT_TRUE(RAVOps::importRavCrowds(none, empty, true));
    EXPECT_EQ(none.oif.header.partCount, 1);
}

TEST_F(Builders, AQuadOfThreeVerticesRefusesTheWholeImport) {
    const std::string text = "Object 1 (\"triangle\") has 3 vertices, but a quad needs 4.\r\n\r\n"
                             "Nothing was imported.";
    const platform::ScriptedPlatform::Message message{
        "VORN Pitchwright", text, platform::Icon::Exclamation, platform::Buttons::Ok};
    RavDocument doc = RAVOps::readRavText(fixture("quad_with_three_vertices.txt"));
    ASSERT_EQ(doc.objectCount, 2);
    // Copies are taken so the test can prove that a refused import changes neither the document
    // nor the project.
    const RavDocument before = doc;
    RecordingEditor editor;
    Project project = projectWithParts(1);
    const Project unchanged = project;

    // Each of the three importers finds the same bad object, shows the same message, and returns
    // false after the user's Ok.
    ui.expectMessage(message, platform::Answer::Ok);
    EXPECT_FALSE(RAVOps::importRavCrowds(project, doc, true));
    ui.expectMessage(message, platform::Answer::Ok);
    EXPECT_FALSE(RAVOps::importRavAdboards(project, doc, editor));
    ui.expectMessage(message, platform::Answer::Ok);
    EXPECT_FALSE(RAVOps::importRavBanners(project, doc, editor));
    EXPECT_EQ(project, unchanged);
    EXPECT_EQ(doc, before);
    // A refused import never refreshes the editor.
    EXPECT_TRUE(editor.calls.empty());

    // A vertex count that promises more than the object holds counts what is there.
    RavDocument lying = documentOf({"adba"});
    // vertexCount still says 4 while only one vertex remains. The message counts the real vertex,
    // uses the singular "vertex", and shows no quoted name for an unnamed object.
    lying.objects[0].vertices.resize(1);
    ui.expectMessage({"VORN Pitchwright",
                      "Object 0 has 1 vertex, but a quad needs 4.\r\n\r\nNothing was imported.",
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    EXPECT_FALSE(RAVOps::importRavAdboards(project, lying, editor));
}

TEST_F(Builders, BoardsTakeBandsInTurnAndGroupByName) {
    Project project = projectWithParts(3);
    RavDocument doc = documentOf({"adba", "adbb", "adbc", "adba", "adbb"});
    // An object with two texture entries is no quad and takes no band.
    RavObject two = doc.objects[0];
    // The duplicated entry makes this copy an object with two textures; textureCount is raised to
    // match.
    two.textures.push_back(two.textures[0]);
    two.textureCount = 2;
    // Inserted at index 1, so the quad objects are now 0, 2, 3, 4 and 5.
    doc.objects.insert(doc.objects.begin() + 1, two);
    doc.objectCount = 6;
    RecordingEditor editor;
    ASSERT_TRUE(RAVOps::importRavAdboards(project, doc, editor));

    // The three v bands are [0, 0.33], [0.33, 0.66] and [0.66, 1]. The nth quad object takes band
    // n % 3 whatever its name. For example, object 5 is n = 4 and takes band 1.
    const float top[3] = {0.0f, 0.33f, 0.66f}, bottom[3] = {0.33f, 0.66f, 1.0f};
    const std::size_t quadObjects[5] = {0, 2, 3, 4, 5};
    for (std::size_t n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        const auto& v = doc.objects[quadObjects[n]].vertices;
        const std::size_t t = n % 3;
        // Vertices 0 and 1 sit on the band's bottom, 2 and 3 on its top, and u runs 0, 1, 1, 0.
        EXPECT_EQ(std::make_pair(v[0].u, v[0].v), std::make_pair(0.0f, bottom[t]));
        EXPECT_EQ(std::make_pair(v[1].u, v[1].v), std::make_pair(1.0f, bottom[t]));
        EXPECT_EQ(std::make_pair(v[2].u, v[2].v), std::make_pair(1.0f, top[t]));
        EXPECT_EQ(std::make_pair(v[3].u, v[3].v), std::make_pair(0.0f, top[t]));
    }
    // The object with two textures took no band and keeps its old v.
    EXPECT_EQ(doc.objects[1].vertices[0].v, 0.0f);

    // One part per name, in the order adba, adbb, adbc, after the three existing parts.
    EXPECT_EQ(partNames(project.oif),
              (std::vector<std::string>{"Stadium", "Stadium", "Stadium", "Part 3 [adba]",
                                        "Part 4 [adbb]", "Part 5 [adbc]"}));
    // adba and adbb have two quads each and adbc one. The object with two textures is not counted.
    const int quads[3] = {2, 2, 1};
    for (int g = 0; g < 3; ++g) {
        const OIFPart& part = project.oif.parts[static_cast<std::size_t>(3 + g)];
        EXPECT_EQ(part.vertexCount, 4 * quads[g]);
        EXPECT_EQ(part.indexCount, 6 * quads[g] - 2);
    }
    // The part's vertices are the quad's corners 1, 0, 2, 3: document vertices 1, 2, 0, 3.
    const OIFPart& adba = project.oif.parts[3];
    EXPECT_EQ(adba.vertices[0], doc.objects[0].vertices[1]);
    EXPECT_EQ(adba.vertices[1], doc.objects[0].vertices[2]);
    EXPECT_EQ(adba.vertices[2], doc.objects[0].vertices[0]);
    EXPECT_EQ(adba.vertices[3], doc.objects[0].vertices[3]);
    EXPECT_EQ(adba.texture.str(), "adba");
    // One parts refresh, then one previews refresh with all six parts.
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"parts", "previews 6"}));

    // Any other name joins the third group, whose tag is adbc.
    Project other = projectWithParts(0);
    RavDocument adbx = documentOf({"adbx"});
    // The editor is reused here, so its calls keep piling up; they are not checked again.
    ASSERT_TRUE(RAVOps::importRavAdboards(other, adbx, editor));
    EXPECT_EQ(partNames(other.oif), (std::vector<std::string>{"Part 0 [adbc]"}));
}

TEST_F(Builders, BannersInGroupOrderWithTheLastQuadsSide) {
    Project project = projectWithParts(0);
    // The part names show the tag taking its first letter from the last quad's name, "abnc",
    // giving 'a'. Groups come in the order bna, bnc, fla.
    RavDocument doc = documentOf({"hbna", "hfla", "abnc"});
    RecordingEditor editor;
    ASSERT_TRUE(RAVOps::importRavBanners(project, doc, editor));
    EXPECT_EQ(partNames(project.oif),
              (std::vector<std::string>{"Part 0 [abna]", "Part 1 [abnc]", "Part 2 [afla]"}));
    for (const RavObject& o : doc.objects) {
        // Every banner quad is given the whole texture: u runs 0, 1, 1, 0 and v runs 1, 1, 0, 0.
        EXPECT_EQ(std::make_pair(o.vertices[0].u, o.vertices[0].v), std::make_pair(0.0f, 1.0f));
        EXPECT_EQ(std::make_pair(o.vertices[1].u, o.vertices[1].v), std::make_pair(1.0f, 1.0f));
        EXPECT_EQ(std::make_pair(o.vertices[2].u, o.vertices[2].v), std::make_pair(1.0f, 0.0f));
        EXPECT_EQ(std::make_pair(o.vertices[3].u, o.vertices[3].v), std::make_pair(0.0f, 0.0f));
    }
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"parts", "previews 3"}));

    // Kinds and variants: "bn" in characters 2 and 3, the last letter a, b or anything else.
    Project all = projectWithParts(0);
    // The last quad "hbna" makes the side letter 'h'. No name falls into group fla, and empty
    // groups make no part.
    RavDocument six = documentOf({"hflz", "hbnb", "hx", "hflb", "hbnz", "", "hbna"});
    ASSERT_TRUE(RAVOps::importRavBanners(all, six, editor));
    EXPECT_EQ(partNames(all.oif),
              (std::vector<std::string>{"Part 0 [hbna]", "Part 1 [hbnb]", "Part 2 [hbnc]",
                                        "Part 3 [hflb]", "Part 4 [hflc]"}));
    EXPECT_EQ(all.oif.parts[4].vertexCount, 12); // hflz, hx and the empty name

    // A last quad without a name leaves no side letter: the tag is padded.
    Project unnamed = projectWithParts(0);
    RavDocument noSide = documentOf({"hbna", ""});
    ASSERT_TRUE(RAVOps::importRavBanners(unnamed, noSide, editor));
    // With no side letter, the three-letter group code is followed by a space to fill the
    // four-character tag.
    EXPECT_EQ(unnamed.oif.parts[0].texture.str(), "bna ");
    EXPECT_EQ(partNames(unnamed.oif)[0], "Part 0 [bna ]");
}

TEST_F(Builders, BoardBandLimitsAreTheFloatsOf033And066) {
    Project project = projectWithParts(0);
    RavDocument doc = documentOf({"adba", "adba"});
    RecordingEditor editor;
    ASSERT_TRUE(RAVOps::importRavAdboards(project, doc, editor));
    const OIFPart& part = project.oif.parts[0];
    std::uint32_t bits = 0;
    // memcpy reads the float's exact bits. Part vertex 0 is quad 0's band bottom, and part vertex
    // 4 is quad 1's, which lies in the second band.
    std::memcpy(&bits, &part.vertices[0].v, 4); // quad 0, corner 1 = document vertex 1
    EXPECT_EQ(bits, 0x3EA8F5C3u);               // 0.33f
    std::memcpy(&bits, &part.vertices[4].v, 4);
    EXPECT_EQ(bits, 0x3F28F5C3u); // 0.66f
}

TEST_F(Builders, ABoardGroupPastTheIndexReachGoesOnInAFurtherPart) {
    Project project = projectWithParts(0);
    RavDocument doc;
    // 8,202 identical quads, all named adbb, so they form one group.
    std::vector<Quad> quads(8192 + 10, quadAt(0));
    RAVOps::addQuadsToRavDocument(quads, "adbb", doc);
    RecordingEditor editor;
    ASSERT_TRUE(RAVOps::importRavAdboards(project, doc, editor));
    EXPECT_EQ(partNames(project.oif), (std::vector<std::string>{"Part 0 [adbb]", "Part 1 [adbb]"}));
    // The first part takes 8,192 quads, which is 32,768 vertices; its last strip index is 32,767.
    // The other 10 quads, 40 vertices, go into a second part with the same tag.
    EXPECT_EQ(project.oif.parts[0].vertexCount, 32768);
    EXPECT_EQ(project.oif.parts[0].indices.back(), 32767);
    EXPECT_EQ(project.oif.parts[1].vertexCount, 40);
}

TEST_F(Builders, QuadsFromFourVertexMeshesOfA3dsModel) {
    mdl3DS::Model3DS model;
    mdl3DS::read3DS(fixture("quads.3ds"), model); // meshes of 4, 8, 4 and 3 vertices
    ASSERT_EQ(model.meshCount, 4);

    const RavDocument boards = RAVOps::ravDocumentFrom3DS(model, RAVOps::QuadKind::Board);
    // Only the two four-vertex meshes become quads. Board names are given in turn: adba, then
    // adbb.
    ASSERT_EQ(boards.objectCount, 2);
    EXPECT_EQ(boards.objects[0].textures[0].name, "adba");
    EXPECT_EQ(boards.objects[1].textures[0].name, "adbb");
    // Corner k from mesh vertex 2, 1, 0, 3: (x, y, z) becomes (100 x, 100 z, -100 y).
    const Quad q = RAVOps::quadFromObject(boards.objects[0]);
    // After x, y and z come colour, u and v: colour 0, with (u, v) of (1, 0), (1, 1), (0, 1) and
    // (0, 0) at corners 0 to 3.
    EXPECT_EQ(q.corner[0], (OIFVertex{2000, 200, -300, 0, 1, 0}));
    EXPECT_EQ(q.corner[1], (OIFVertex{2000, 0, 0, 0, 1, 1}));
    EXPECT_EQ(q.corner[2], (OIFVertex{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(q.corner[3], (OIFVertex{0, 200, -300, 0, 0, 0}));

    // Crowds: the material's texture file, empty without one; the rows raised to 250.
    const RavDocument crowds = RAVOps::ravDocumentFrom3DS(model, RAVOps::QuadKind::Crowd, 250);
    ASSERT_EQ(crowds.objectCount, 2);
    EXPECT_EQ(crowds.objects[0].textures[0].name, "rowb");
    EXPECT_EQ(crowds.objects[1].textures[0].name, "");
    for (const RavObject& o : crowds.objects) {
        const Quad c = RAVOps::quadFromObject(o);
        // The top corners 0 and 3 are placed exactly 250 above the bottom corners 1 and 2.
        EXPECT_EQ(c.corner[0].y, c.corner[1].y + 250);
        EXPECT_EQ(c.corner[3].y, c.corner[2].y + 250);
        EXPECT_EQ(c.corner[0].x, 2000);
    }
    // The second quad's bottom edge sits at y 100.
    EXPECT_EQ(RAVOps::quadFromObject(crowds.objects[1]).corner[1].y, 100);
}

TEST(RavDocumentQuads, BannerNamesRunInTurns) {
    mdl3DS::Model3DS model;
    for (int i = 0; i < 8; ++i) {
        mdl3DS::Mesh3DS mesh;
        // Every mesh's vertices are left at their default, since only the names are checked.
        mesh.vertexCount = i == 3 ? 5 : 4; // the fourth mesh is no quad
        mesh.vertices.resize(static_cast<std::size_t>(mesh.vertexCount));
        model.meshes.push_back(mesh);
    }
    model.meshCount = 8;
    std::vector<std::string> names;
    for (const RavObject& o :
         RAVOps::ravDocumentFrom3DS(model, RAVOps::QuadKind::Banner, 0, false).objects)
        names.push_back(o.textures[0].name);
    // Seven quads from eight meshes. Names cycle bna, fla, bnb, flb, bnc, flc, then wrap back to
    // bna, so the skipped mesh takes no turn.
    EXPECT_EQ(names,
              (std::vector<std::string>{"abna", "afla", "abnb", "aflb", "abnc", "aflc", "abna"}));
    EXPECT_EQ(
        RAVOps::ravDocumentFrom3DS(model, RAVOps::QuadKind::Banner).objects[1].textures[0].name,
        "hfla");
}
