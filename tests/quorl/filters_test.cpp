// Tests of the DesignWorkshop and Lightwave filters.
#include "quorl/DesignWorkshopFilter.h"
#include "quorl/LightwaveFilter.h"
#include "quorl/QuorlCommands.h"
#include "tests/quorl/quorl_test_support.h"

#include <array>
#include <gtest/gtest.h>
#include <regex>

using quorltest::copyFixture;
using quorltest::fixture;
using quorltest::LoadedCopy;
using quorltest::Log;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

using Lines = std::vector<std::pair<std::string, int>>;

std::uint32_t be32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    // Builds the value most significant byte first, so bytes 0x00 0x00 0x01 0x18 give 280; the
    // unsigned char cast stops bytes above 0x7F from sign-extending into the upper bits, and
    // bytes.at throws std::out_of_range if fewer than four bytes remain after `at`.
    for (int b = 0; b < 4; ++b)
        v = v << 8 | static_cast<unsigned char>(bytes.at(at + b));
    return v;
}

/// Exports the fixture through the filter, moves the object `moved` in the RAV file on disk,
/// imports the export back and writes it: the RAV file has every byte it had before, which only
/// an import that brings the object's points back gives.
template <class Filter>
void expectRoundTripKeepsEveryByte(const std::string& name, const char* extension,
                                   std::size_t moved) {
    // The helper runs several times per test, so the trace tags any failure with the fixture and
    // the extension it came from.
    SCOPED_TRACE(name + " through " + extension);
    TempDir dir;
    const std::string rav = copyFixture(dir, name);
    // The untouched bytes are kept so the final comparison has something to match.
    const std::string before = readFile(rav);
    const std::string out = (dir / "out").string() + extension;
    Filter filter;
    quorl::RAVfile file;
    Log log;
    file.SetOutput(log.callback());
    // The export is taken before any change, so it holds the original points of every object.
    ASSERT_TRUE(quorl::ExportFromRav(file, filter, rav, out, log.callback()));
    ASSERT_TRUE(file.Read(rav));
    // Shifting every vertex of object `moved` by one in x makes the written RAV file differ only
    // in that object's points.
    for (auto& v : file.objects.at(moved).vertices)
        v.x += 1;
    ASSERT_TRUE(file.WriteObjects());
    file.Free();
    // Without this check the final equality would also pass for a write that changed nothing.
    ASSERT_NE(readFile(rav), before);
    // The import reads the earlier export back into the file on disk; only restoring the moved
    // object's points gives back `before` byte for byte.
    ASSERT_TRUE(quorl::ImportToRav(file, filter, rav, out, log.callback()));
    EXPECT_EQ(readFile(rav), before);
}

// Besides the byte-for-byte match with the fixture, the searches pin parts of the format: CRLF
// line ends, the object count line and a full material entry with its first point.
TEST(DesignWorkshopFilter, ExportEqualsTheHandMadeFile) {
    LoadedCopy copy("q7.rav");
    quorl::DesignWorkshopFilter filter;
    filter.SetOutput(copy.log.callback());
    const auto out = copy.dir / "q7.dw";
    ASSERT_TRUE(filter.Export(out.string(), &copy.rav));
    EXPECT_EQ(readFile(out), readFile(fixture("q7.dw")));
    const std::string text = readFile(out);
    EXPECT_NE(text.find("//\tNumber of Objects: 4\r\n"), std::string::npos);
    EXPECT_NE(text.find("Mat: 2\r\nName:\r\nColor: 65535 64000 56000\r\nnumVerts: 4\r\n"
                        "1.000000 3.000000 2.000000 1\r\n"),
              std::string::npos);
    // The entry of object 3 names no texture: material textureCount + 1.
    EXPECT_NE(text.find("Mat: 4\r\n"), std::string::npos);
    // Export logs exactly this one message and nothing else.
    EXPECT_EQ(
        copy.log.texts(),
        (std::vector<std::string>{"Output from Q7 DesignWorkshop filter rerooted to this output"}));
}

TEST(DesignWorkshopFilter, RoundTripsKeepEveryByte) {
    // Object 4 of q7.rav and object 3 of stadium.rav are the ones shifted before the import.
    expectRoundTripKeepsEveryByte<quorl::DesignWorkshopFilter>("q7.rav", ".dw", 4);
    // Objects that are not Q7 are left out of the text and take no polyline back.
    expectRoundTripKeepsEveryByte<quorl::DesignWorkshopFilter>("stadium.rav", ".dw", 3);
}

TEST(DesignWorkshopFilter, ImportTakesMaterialsAndSwappedPoints) {
    LoadedCopy copy("q7.rav");
    quorl::DesignWorkshopFilter filter;
    filter.SetOutput(copy.log.callback());
    // Messages logged while loading are dropped so only those from the import are compared.
    copy.log.lines.clear();
    std::string text = readFile(fixture("q7.dw"));
    // Object 1: material 3, first point moved; object 2: material 0 keeps its entry; object 3:
    // three points only; object 4: a point ending in 2 stops its reading.
    const auto replace = [&](const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    // This runs first, so the entry that held Mat: 2 now reads Mat: 3; the search at 97 adds the
    // point "-3000" so it reaches a different entry instead of this one.
    replace("Mat: 2", "Mat: 3");
    // The new point spreads its numbers over a tab, a line break and spaces; the checks below read
    // 7.5 into x, -1 into z and 9 into y, so the second and third numbers of a point go to z and
    // y.
    replace("1.000000 3.000000 2.000000 1", "7.5\t-1\r\n  9 1");
    replace("Mat: 3\r\nName:\r\nColor: 65535 64000 56000\r\nnumVerts: 4\r\n-3000",
            "Mat: 0\r\nName:\r\nColor: 65535 64000 56000\r\nnumVerts: 4\r\n-3000");
    // With numVerts 3 the object's points are refused and the one error line is logged, yet the
    // material is still applied.
    replace("Mat: 4\r\nName:\r\nColor: 65535 64000 56000\r\nnumVerts: 4",
            "Mat: 1\r\nName:\r\nColor: 65535 64000 56000\r\nnumVerts: 3");
    // The second point ends in 2, so its x of 6 is taken and the points after it keep their old
    // values.
    replace("-1.000000 -8.000000 -2.000000 1\r\n1.000000 -8.000000 -2.000000 1",
            "-1.000000 -8.000000 -2.000000 1\r\n6.000000 -8.000000 -2.000000 2");
    const auto in = copy.dir / "in.dw";
    writeFile(in, text);
    // The copy taken before the import lets the checks tell changed fields from kept ones.
    const quorl::RAVfile before = copy.rav;
    ASSERT_TRUE(filter.Import(in.string(), &copy.rav));
    EXPECT_EQ(copy.log.lines, (Lines{{"Error: Object 3 is not a Q7 object", 1}}));
    const auto& r = copy.rav;
    // Mat: 3 maps to textures[2] and Mat: 1 to textures[0], one below the material number, while
    // Mat: 0 leaves the record as it was.
    EXPECT_EQ(r.objects[1].orders[0].textureRecord, r.textures[2].recordOffset);
    EXPECT_EQ(r.objects[1].vertices[0].x, 7.5f);
    EXPECT_EQ(r.objects[1].vertices[0].z, -1.0f);
    EXPECT_EQ(r.objects[1].vertices[0].y, 9.0f);
    EXPECT_EQ(r.objects[2].orders[0].textureRecord, before.objects[2].orders[0].textureRecord);
    // Material 1 was taken before the vertex count refused the object's points.
    EXPECT_EQ(r.objects[3].orders[0].textureRecord, r.textures[0].recordOffset);
    EXPECT_EQ(r.objects[3].vertices[0].x, before.objects[3].vertices[0].x);
    EXPECT_EQ(r.objects[4].vertices[1].x, 6.0f);
    EXPECT_EQ(r.objects[4].vertices[2].x, before.objects[4].vertices[2].x);
}

TEST(DesignWorkshopFilter, AShortTextIsFatalAndNothingIsWrittenBack) {
    TempDir dir;
    const std::string rav = copyFixture(dir, "q7.rav");
    const std::string before = readFile(rav);
    std::string text = readFile(fixture("q7.dw"));
    // Cutting at the last "Polyline:" removes the entry of the final object, which makes the
    // import fail.
    text.resize(text.rfind("Polyline:"));
    const auto in = dir / "short.dw";
    writeFile(in, text);
    quorl::DesignWorkshopFilter filter;
    quorl::RAVfile file;
    Log log;
    file.SetOutput(log.callback());
    filter.SetOutput(log.callback());
    log.lines.clear();
    EXPECT_FALSE(quorl::ImportToRav(file, filter, rav, in.string(), log.callback()));
    EXPECT_EQ(log.lines, (Lines{{"Fatal error - aborting", 1}, {"Error while importing data", 1}}));
    // After the fatal error the RAV file on disk keeps its original bytes.
    EXPECT_EQ(readFile(rav), before);
}

TEST(DesignWorkshopFilter, ErrorsOpeningFiles) {
    LoadedCopy copy("q7.rav");
    quorl::DesignWorkshopFilter filter;
    filter.SetOutput(copy.log.callback());
    copy.log.lines.clear();
    // The directory "no" is never created, so opening the file for either direction fails.
    const std::string nowhere = (copy.dir / "no" / "x.dw").string();
    EXPECT_FALSE(filter.Export(nowhere, &copy.rav));
    EXPECT_FALSE(filter.Import(nowhere, &copy.rav));
    // An empty name also fails, but the log below holds just the two lines for `nowhere`.
    EXPECT_FALSE(filter.Export("", &copy.rav));
    EXPECT_EQ(copy.log.lines,
              (Lines{{"Error opening " + nowhere, 1}, {"Error opening " + nowhere, 1}}));
}

class Filters : public testsupport::ScriptedTest {};

// Each filter's Configure shows one message box, so two identical boxes are expected, each
// answered Ok.
TEST_F(Filters, ConfigureShowsNoConfiguration) {
    const platform::ScriptedPlatform::Message box{"Quorl", "No configuration", platform::Icon::None,
                                                  platform::Buttons::Ok};
    ui.expectMessage(box, platform::Answer::Ok);
    ui.expectMessage(box, platform::Answer::Ok);
    quorl::DesignWorkshopFilter dw;
    quorl::LightwaveFilter lw;
    dw.Configure();
    lw.Configure();
}

TEST(LightwaveFilter, TwoQuadsSharingAnEdgeGiveSixPoints) {
    LoadedCopy copy("two_quads.rav");
    // -0 is the same point as 0.
    copy.rav.objects[2].vertices[0].y = -0.0f;
    quorl::LightwaveFilter filter;
    const auto out = copy.dir / "two.lwo";
    ASSERT_TRUE(filter.Export(out.string(), &copy.rav));
    const std::string bytes = readFile(out);
    // 288 bytes is the 8 bytes of FORM and its length plus the 280 that the length field reports.
    ASSERT_EQ(bytes.size(), 288u);
    EXPECT_EQ(bytes.substr(0, 4), "FORM");
    EXPECT_EQ(be32(bytes, 4), 280u);
    EXPECT_EQ(bytes.substr(8, 16), std::string("LWOBSRFS\0\0\0\x14SKET", 16));
    EXPECT_EQ(filter.pointCount, 6);
    EXPECT_EQ(filter.polygonCount, 2);
    // POLS after the header (12), SRFS (28) and PNTS (8 + 72).
    const std::size_t pols = 12 + 28 + 80;
    EXPECT_EQ(bytes.substr(pols, 8), std::string("POLS\0\0\0\x18", 8));
    // Each polygon record here takes 12 bytes, so the second one begins 12 bytes into the POLS
    // body.
    const std::string second(bytes.data() + pols + 8 + 12, 12);
    EXPECT_EQ(second, std::string("\0\x04\0\x01\0\x04\0\x05\0\x02\0\x01", 12));
    // The first SURF chunk follows POLS at pols + 32 and is 68 bytes long; the second starts at
    // pols + 100 and, being 68 bytes too, ends exactly at 288.
    const std::string surf = bytes.substr(pols + 32, 68);
    EXPECT_EQ(surf, std::string("SURF\0\0\0\x3CSKETCH$1\0\0COLR\0\x04\xC8\xC8\xC8\0FLAG\0\x02\x01\0"
                                "DIFF\0\x02\x01\0TRAN\0\x02\0\0SPEC\0\x02\0\0GLOS\0\x02\0\0",
                                68));
    EXPECT_EQ(bytes.substr(pols + 100, 18), std::string("SURF\0\0\0\x3CSKETCH_1\0\0", 18));
}

TEST(LightwaveFilter, RoundTripSkipsObjectsAtTheOrigin) {
    // The object after the one at the origin still gets its own polygon back.
    expectRoundTripKeepsEveryByte<quorl::LightwaveFilter>("lightwave.rav", ".lwo", 4);
    // In q7.rav the object shifted is object 0.
    expectRoundTripKeepsEveryByte<quorl::LightwaveFilter>("q7.rav", ".lwo", 0);
}

TEST(LightwaveFilter, ImportGivesQuadsToFourVertexObjectsInOrder) {
    // The fixtures' quads: A (0,0)(1,0)(1,1)(0,1) and B (1,0)(2,0)(2,1)(1,1), at z = 0.
    using Quad = std::array<std::array<float, 3>, 4>;
    const Quad quads[] = {{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
                          {{{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}}};
    // A sentinel below every quad index marks objects whose vertices must stay as loaded.
    constexpr int kKept = -1;
    const struct {
        const char* file;
        Lines messages;
        std::array<int, 5> quadOf; // the quad each object of q7.rav receives, or kKept
    } cases[] = {
        {"triangle_first.lwo",
         {{"Object 0 is not a Q7 Object (not a rectangle)... skipping", 1}},
         {0, 1, kKept, kKept, kKept}},
        // The second polygon names a missing point: its object keeps its vertices and the
        // third polygon still goes to the third object.
        {"point_past_end.lwo",
         {{"Object 1 names a point that is not in the file... skipping", 1}},
         {0, kKept, 1, kKept, kKept}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        LoadedCopy copy("q7.rav");
        quorl::LightwaveFilter filter;
        filter.SetOutput(copy.log.callback());
        copy.log.lines.clear();
        const quorl::RAVfile before = copy.rav;
        ASSERT_TRUE(filter.Import(fixture(c.file).string(), &copy.rav));
        EXPECT_EQ(copy.log.lines, c.messages);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE("object " + std::to_string(i));
            for (int k = 0; k < 4; ++k) {
                const auto& v = copy.rav.objects[i].vertices[k];
                const auto& old = before.objects[i].vertices[k];
                const std::array<float, 3> want = c.quadOf[i] == kKept
                                                      ? std::array<float, 3>{old.x, old.y, old.z}
                                                      : quads[c.quadOf[i]][k];
                EXPECT_EQ((std::array<float, 3>{v.x, v.y, v.z}), want) << "vertex " << k;
            }
            // Every object keeps four uvs, whether or not it received a quad.
            EXPECT_EQ(copy.rav.objects[i].uvs.size(), 4u);
        }
    }
}

TEST(LightwaveFilter, ErrorsAndRefusals) {
    LoadedCopy copy("q7.rav");
    quorl::LightwaveFilter filter;
    filter.SetOutput(copy.log.callback());
    copy.log.lines.clear();
    const std::string notIff = fixture("not_iff.lwo").string();
    const std::string nowhere = (copy.dir / "no" / "x.lwo").string();
    // A file that is not IFF is refused before anything is imported.
    EXPECT_FALSE(filter.Import(notIff, &copy.rav));
    EXPECT_FALSE(filter.Import(nowhere, &copy.rav));
    EXPECT_FALSE(filter.Export(nowhere, &copy.rav));
    EXPECT_EQ(copy.log.lines, (Lines{{notIff + " is not a valid IFF Lightwave file", 1},
                                     {"Error opening " + nowhere, 1},
                                     {"Error opening " + nowhere + " for writing", 1}}));

    // 16,385 quads of four points each need 65,540 points: refused, no file.
    quorl::RAVfile many;
    // 16,385 objects of four points each need 4 × 16,385 = 65,540 points, four more than the
    // 65,536 allowed.
    many.objects.resize(16385);
    float n = 1;
    for (auto& o : many.objects) {
        o.type = 1;
        o.vertices.resize(4);
        for (auto& v : o.vertices)
            v = {n++, 0, 0};
    }
    copy.log.lines.clear();
    const auto out = copy.dir / "many.lwo";
    EXPECT_FALSE(filter.Export(out.string(), &many));
    EXPECT_EQ(copy.log.lines,
              (Lines{{"Error! 65540 points are needed, a Lightwave object holds at most 65536. "
                      "Nothing written",
                      1}}));
    // The refusal happens before the output file is created.
    EXPECT_FALSE(std::filesystem::exists(out));
    // 16,384 objects need exactly 65,536 points, the largest count accepted.
    many.objects.resize(16384);
    EXPECT_TRUE(filter.Export(out.string(), &many));
    EXPECT_EQ(filter.pointCount, 65536);
}

TEST(LightwaveFilter, SwapsReverseBytes) {
    EXPECT_EQ(quorl::LightwaveFilter::Swap32(0x11223344u), 0x44332211u);
    EXPECT_EQ(quorl::LightwaveFilter::Swap32(0x80000001u), 0x01000080u);
    EXPECT_EQ(quorl::LightwaveFilter::Swap16(0x1234), 0x3412);
    EXPECT_EQ(quorl::LightwaveFilter::Swap16(0xFF00), 0x00FF);
}

TEST(LightwaveFilter, ThirdPartyLwobSamplesImport) {
    // Samples come from the assimp test models if they are installed; otherwise the test is
    // skipped rather than failed.
    const std::filesystem::path samples = "/usr/share/assimp/models/LWO/LWOB";
    if (!std::filesystem::is_directory(samples))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    // Only the two per-object skip messages and the whole-file "no four-sided polygons" message
    // are allowed in the log.
    const std::regex message(
        R"(Object \d+ (is not a Q7 Object \(not a rectangle\)|names a point that is not in the file)\.\.\. skipping)"
        R"(|.*\.lwo holds no four-sided polygons\. Nothing imported)");
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(samples)) {
        if (entry.path().extension() != ".lwo")
            continue;
        SCOPED_TRACE(entry.path().string());
        ++files;
        LoadedCopy copy("q7.rav");
        quorl::LightwaveFilter filter;
        filter.SetOutput(copy.log.callback());
        copy.log.lines.clear();
        // A sample made of other polygons only has nothing to import.
        const bool imported = filter.Import(entry.path().string(), &copy.rav);
        // Import reports success exactly when at least one polygon was read, and every sample must
        // still yield some points.
        EXPECT_EQ(imported, filter.polygonCount > 0);
        EXPECT_GT(filter.pointCount, 0);
        for (const auto& [text, flag] : copy.log.lines) {
            EXPECT_TRUE(std::regex_match(text, message)) << text;
            EXPECT_EQ(flag, 1);
        }
        // Every quad of the sample names points that were read.
        for (const auto& polygon : filter.polygons) {
            for (const auto index : polygon)
                EXPECT_LT(index, filter.pointCount);
        }
    }
    // This keeps an installed but empty sample directory from passing without testing anything.
    EXPECT_GT(files, 0);
}

} // namespace
