// Tests of the RAV tools: moving and scaling, normalising texture coordinates, shading.
#include "quorl/QuorlCommands.h"
#include "quorl/RavTools.h"
#include "tests/quorl/quorl_test_support.h"

#include <gtest/gtest.h>

using quorltest::LoadedCopy;
using quorltest::Log;

namespace {

/// A loaded copy with a RavTools whose output goes to the same log.
struct ToolCopy : LoadedCopy {
    // Output from the tools goes to the same log as the loader's, and the loader's own messages
    // are cleared so each test compares only what the tool reports.
    explicit ToolCopy(const std::string& name) : LoadedCopy(name) {
        tools.SetOutput(log.callback());
        log.lines.clear();
    }
    /// The file as it is on disk now.
    quorl::RAVfile reread() {
        // The reread gets its own log, so reader messages never mix into `log`, which the tests
        // compare line by line. A failed read is recorded, but the possibly empty object is still
        // returned.
        quorl::RAVfile again;
        again.SetOutput(rereadLog.callback());
        EXPECT_TRUE(again.Read(path));
        return again;
    }
    quorl::RavTools tools;
    Log rereadLog;
};

// Gives the red channel of every colour in order. The shade tests compare red only, then check
// separately that green and blue follow it.
std::vector<int> reds(const quorl::RAVobject& o) {
    std::vector<int> out;
    for (const auto& c : o.colours)
        out.push_back(c.red);
    return out;
}

// BoxValue gives the number at the start of the text, or 0 when there is none. BoxNumber tells the
// two apart, so "0" holds a number while "" and "x1" do not. Reading stops at the first character
// that cannot continue a number: "7,5" gives 7 and "1e2" gives 100. A lone "-" or "." holds no
// digit.
TEST(RavTools, BoxValueReadsTheNumberAtTheStart) {
    const struct {
        const char* text;
        float want;
        bool holdsNumber;
    } cases[] = {{"12.5abc", 12.5f, true}, {"  -3", -3.0f, true}, {"", 0.0f, false},
                 {"x1", 0.0f, false},      {"1e2", 100.0f, true}, {".25", 0.25f, true},
                 {"0.1", 0.1f, true},      {"7,5", 7.0f, true},   {"-", 0.0f, false},
                 {".", 0.0f, false},       {" \t ", 0.0f, false}, {"0", 0.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The comparison is exact, so "0.1" must read to the same float as the literal 0.1f.
        EXPECT_EQ(quorl::BoxValue(c.text), c.want);
        EXPECT_EQ(quorl::BoxNumber(c.text).has_value(), c.holdsNumber);
    }
}

TEST(RavCommands, ScaleAndShadeRefuseABoxWithoutANumberBeforeReading) {
    // run treats tool 0 as a shade, so kMove and kScale must differ from 0 for the move and scale
    // rows to reach MoveScaleRav.
    constexpr int kShade = 0;
    const char* const scaleX = "Scale: the box X holds no number; nothing was changed";
    const char* const shade = "Shade: the box darkest Shade in % holds no number; nothing was "
                              "changed";
    // `want` is what vertex 1 of "east" (x = 5000, red 200) holds afterwards: its x for a
    // move or scale, its red for a shade.
    const struct {
        const char* name;
        int tool;
        std::vector<std::string> boxes;
        const char* refusal;
        float want;
    } cases[] = {
        {"scale empty X", quorl::RavTools::kScale, {"", "1", "1"}, scaleX, 0},
        {"scale abc X", quorl::RavTools::kScale, {"abc", "100", "100"}, scaleX, 0},
        {"scale minus X", quorl::RavTools::kScale, {"-", "1", "1"}, scaleX, 0},
        {"scale blank Y",
         quorl::RavTools::kScale,
         {"1", "  ", ""},
         "Scale: the box Y holds no number; nothing was changed",
         0},
        {"scale dot Z",
         quorl::RavTools::kScale,
         {"1", "1", "."},
         "Scale: the box Z holds no number; nothing was changed",
         0},
        {"scale by a typed 0", quorl::RavTools::kScale, {"0", "1", "1"}, nullptr, 0},
        {"scale by a leading 12", quorl::RavTools::kScale, {"12abc", "1", "1"}, nullptr, 60000},
        {"move adds 0 for no number", quorl::RavTools::kMove, {"", "abc", " "}, nullptr, 5000},
        {"shade empty", kShade, {""}, shade, 0},
        {"shade abc", kShade, {"abc"}, shade, 0},
        {"shade blanks", kShade, {"  "}, shade, 0},
        {"shade minus", kShade, {"-"}, shade, 0},
        {"shade a typed 0", kShade, {"0"}, nullptr, 0},
        {"shade a leading 50", kShade, {"50abc"}, nullptr, 100},
        {"shade -1 restores", kShade, {"-1"}, nullptr, 255},
    };
    // A shade uses only the first box. A move or scale passes all three boxes and the tool code.
    const auto run = [](const auto& c, quorl::RAVfile& rav, quorl::RavTools& tools,
                        const std::string& path) {
        return c.tool == kShade ? quorl::ShadeRav(rav, tools, path, c.boxes[0])
                                : quorl::MoveScaleRav(rav, tools, path, c.boxes[0], c.boxes[1],
                                                      c.boxes[2], c.tool);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh directory and copy of the fixture, so a case that writes cannot
        // change what the next one reads.
        testsupport::TempDir dir;
        const std::string path = quorltest::copyFixture(dir, "shade.rav");
        const std::string before = testsupport::readFile(path);
        Log log;
        quorl::RAVfile rav;
        quorl::RavTools tools;
        rav.SetOutput(log.callback());
        tools.SetOutput(log.callback());
        log.lines.clear();
        const bool ok = run(c, rav, tools, path);
        if (c.refusal) {
            EXPECT_FALSE(ok);
            // A refusal is a single log line carrying the flag 1, where success lines in the other
            // tests carry 0.
            EXPECT_EQ(log.lines, (std::vector<std::pair<std::string, int>>{{c.refusal, 1}}));
            EXPECT_EQ(testsupport::readFile(path), before);
            // Refused before the file is read: a missing file draws no word from the reader.
            log.lines.clear();
            // The same boxes on a file that does not exist give only the refusal again. This shows
            // the boxes are checked before any read is tried.
            EXPECT_FALSE(run(c, rav, tools, (dir / "none.rav").string()));
            EXPECT_EQ(log.texts(), std::vector<std::string>{c.refusal});
            continue;
        }
        EXPECT_TRUE(ok);
        quorl::RAVfile after;
        after.SetOutput(log.callback());
        ASSERT_TRUE(after.Read(path));
        const quorl::RAVobject& east = after.objects[0];
        // Scaling by a leading 12 turns x = 5000 into 60000, and a move keeps 5000 because each
        // empty box adds 0. A 50abc shade gives red 100 from 200, and -1 restores 255.
        EXPECT_EQ(c.tool == kShade ? float(east.colours[1].red) : east.vertices[1].x, c.want);
    }
}

TEST(RavTools, MoveAddsAndScaleMultipliesEveryVertex) {
    ToolCopy copy("stadium.rav");
    const quorl::RAVfile before = copy.reread();
    // kMove adds each argument to the matching coordinate. The log names the path and the number
    // of objects written back.
    EXPECT_TRUE(copy.tools.MoveScale(&copy.rav, 1, -2, 0.5f, quorl::RavTools::kMove));
    EXPECT_EQ(copy.log.texts(), (std::vector<std::string>{"Moving all vertexes in " + copy.path,
                                                          "Successfully written 5 objects"}));
    quorl::RAVfile moved = copy.reread();
    for (std::size_t i = 0; i < before.objects.size(); ++i) {
        for (std::size_t k = 0; k < before.objects[i].vertices.size(); ++k) {
            const auto& a = before.objects[i].vertices[k];
            const auto& b = moved.objects[i].vertices[k];
            EXPECT_EQ(b.x, a.x + 1);
            EXPECT_EQ(b.y, a.y - 2);
            EXPECT_EQ(b.z, a.z + 0.5f);
        }
        // Moving touches only vertices: each object keeps its count of texture coordinates.
        EXPECT_EQ(moved.objects[i].uvs.size(), before.objects[i].uvs.size());
    }
    copy.log.lines.clear();
    // The scale works on `moved`, the file as read after the move. Its results therefore build on
    // the moved values: x = (x + 1) * 2, y * 0 = 0, z * -1.
    EXPECT_TRUE(copy.tools.MoveScale(&moved, 2, 0, -1, quorl::RavTools::kScale));
    EXPECT_EQ(copy.log.texts(), (std::vector<std::string>{"Scaling all vertexes in " + copy.path,
                                                          "Successfully written 5 objects"}));
    const quorl::RAVfile scaled = copy.reread();
    const auto& v = scaled.objects[3].vertices[1];
    const auto& w = before.objects[3].vertices[1];
    EXPECT_EQ(v.x, (w.x + 1) * 2);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, -(w.z + 0.5f));
}

TEST(RavTools, NormalizeSetsTheUnitSquareAndWarnsForOtherObjects) {
    ToolCopy copy("stadium.rav");
    // Objects 0 and 2 are reported and skipped, and the file is still written with all 5 objects.
    EXPECT_TRUE(copy.tools.NormalizeQ7(&copy.rav));
    EXPECT_EQ(copy.log.lines, (std::vector<std::pair<std::string, int>>{
                                  {"Normalizing Q7 ravfile", 0},
                                  {"Warning! Object 0 is not a Q7 Object. Skipping", 0},
                                  {"Warning! Object 2 is not a Q7 Object. Skipping", 0},
                                  {"Successfully written 5 objects", 0}}));
    const quorl::RAVfile after = copy.reread();
    // Each normalised object ends with exactly four coordinates, going round the unit square from
    // (0, 0).
    for (int i : {3, 4}) {
        const auto& uvs = after.objects[i].uvs;
        ASSERT_EQ(uvs.size(), 4u);
        const float want[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(uvs[k].u, want[k][0]);
            EXPECT_EQ(uvs[k].v, want[k][1]);
        }
    }
    // A skipped object keeps its coordinates, here 0.25.
    EXPECT_EQ(after.objects[0].uvs[0].u, 0.25f);
}

TEST(RavTools, ShadeDarkensTowardTheOutermostVertices) {
    // Object "east" has x = 3750, 5000, 5000, 3750; "north" lies at |z| = 3500, the largest,
    // where the z term would divide by zero; the triangle is no Q7 object.
    const struct {
        const char* name;
        float percent;
        std::vector<int> east, north;
        const char* message;
    } cases[] = {
        {"half",
         50,
         {150, 100, 100, 150},
         {100, 100, 100, 100},
         "Successfully shaded 2 Q7 objects"},
        {"hundred acts as 99.99",
         100,
         {199, 199, 199, 199},
         {100, 100, 100, 100},
         "Successfully shaded 2 Q7 objects"},
        {"zero", 0, {100, 0, 0, 100}, {100, 100, 100, 100}, "Successfully shaded 2 Q7 objects"},
        {"restore",
         -1,
         {255, 255, 255, 255},
         {255, 255, 255, 255},
         "Successfully restored 2 Q7 objects"},
    };
    // In east, the outermost vertices (x = 5000) keep the given percent of red 200: 100 at 50 and
    // 0 at 0. Those at x = 3750 keep more: 150 at 50 and 100 at 0. A percent of 100 is taken as
    // 99.99, and 200 * 0.9999 truncates to 199.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from its own fresh copy, so no case shades values an earlier one
        // already changed.
        ToolCopy copy("shade.rav");
        EXPECT_TRUE(copy.tools.ShadeQ7(&copy.rav, c.percent));
        EXPECT_EQ(copy.log.lines, (std::vector<std::pair<std::string, int>>{{c.message, 0}}));
        const quorl::RAVfile after = copy.reread();
        EXPECT_EQ(reds(after.objects[0]), c.east);
        EXPECT_EQ(reds(after.objects[1]), c.north);
        // Shading writes red into green and blue as well, and leaves the fourth byte at its
        // fixture value 7.
        for (const auto& col : after.objects[0].colours) {
            EXPECT_EQ(col.green, col.red);
            EXPECT_EQ(col.blue, col.red);
            EXPECT_EQ(col.extra, 7);
        }
        // The triangle keeps red 70 in every case, a restore included.
        EXPECT_EQ(reds(after.objects[2]), (std::vector<int>{70, 70, 70}));
    }
}

TEST(RavTools, ShadingTwiceTruncatesEachTime) {
    ToolCopy copy("shade.rav");
    EXPECT_TRUE(copy.tools.ShadeQ7(&copy.rav, 50));
    // The second pass starts from the first pass's result: 150 * 0.75 = 112.5 truncates to 112,
    // and 100 * 0.5 gives 50.
    EXPECT_TRUE(copy.tools.ShadeQ7(&copy.rav, 50));
    // 200 -> 150 -> 112 at x = 3750; 200 -> 100 -> 50 at x = 5000.
    EXPECT_EQ(reds(copy.reread().objects[0]), (std::vector<int>{112, 50, 50, 112}));
}

TEST(RavTools, ShadeOutsideTheRangeWritesNothing) {
    // 100.1 lies just above the accepted range. NaN must be refused as well, although every
    // ordered comparison with it is false.
    for (const float percent : {150.0f, -5.0f, 100.1f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(percent);
        ToolCopy copy("shade.rav");
        const std::string before = testsupport::readFile(copy.path);
        EXPECT_FALSE(copy.tools.ShadeQ7(&copy.rav, percent));
        EXPECT_EQ(copy.log.lines,
                  (std::vector<std::pair<std::string, int>>{
                      {"Valid Shade % is between 0 and 100, type -1 for reset the shades", 1}}));
        // A refused shade leaves the file byte for byte as it was.
        EXPECT_EQ(testsupport::readFile(copy.path), before);
    }
}

TEST(RavTools, FailedWriteBackGivesNoSuccessMessage) {
    ToolCopy copy("stadium.rav");
    // With the file gone, the write-back treats it as changed by another program and returns false
    // before any success line is logged.
    std::filesystem::remove(copy.path);
    const std::string changed = copy.path + " was changed by another program while Quorl worked "
                                            "on it; nothing was written";
    EXPECT_FALSE(copy.tools.NormalizeQ7(&copy.rav));
    EXPECT_EQ(copy.log.texts().back(), changed);
    // The restore path (-1) goes through the same write-back check as normalising.
    EXPECT_FALSE(copy.tools.ShadeQ7(&copy.rav, -1));
    EXPECT_EQ(copy.log.texts().back(), changed);
}

} // namespace
