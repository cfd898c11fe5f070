// The atlas editor model on in-memory pictures: loading, the atlas size, an empty table and the
// atlas bitmap's rectangles and failure.
#include "skarp/AtlasEditor.h"
#include "tests/common/test_support.h"
#include "tests/skarp/atlas_fixtures.h"

#include <gtest/gtest.h>

using namespace skarp;

namespace {

// Item 1 is a 512 by 512 picture and item 2 a 64 by 32 one. The tests rely on this order for box
// and list indices.
AtlasTable twoTextures() {
    AtlasTable table;
    table.add({"big.bmp", "/t/big.bmp", atlastest::picture(512, 512, 0xFFFF0000)});
    table.add({"small.bmp", "/t/small.bmp", atlastest::picture(64, 32, 0xFF00FF00)});
    return table;
}

} // namespace

TEST(AtlasEditorLoad, NaturalSizeCentredUnmappedInBothVariants) {
    // The Skarp variant gives sizes at 15 times the pixel size (512 * 15 = 7680, 64 * 15 = 960),
    // while the importer uses pixels. The small box is centred in a square of side `big`, for
    // example (7680 - 960) / 2 = 3360 and (512 - 32) / 2 = 240.
    const struct {
        const AtlasVariant* variant;
        double big, smallLeft, smallTop, smallWidth, smallHeight;
    } cases[] = {{&kSkarpVariant, 7680, 3360, 3600, 960, 480},
                 {&kImporterVariant, 512, 224, 240, 64, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant->programTitle);
        AtlasTable table = twoTextures();
        AtlasEditor e(*c.variant, table);
        e.DoLoad();
        // Loading selects item 1 but maps nothing. Every box stays hidden with list image 1, all
        // eight handles are hidden, and the stacking follows table order.
        EXPECT_EQ(e.selectedItem(), 1);
        EXPECT_FALSE(e.dragging());
        EXPECT_FALSE(e.resizing());
        const AtlasBox& big = e.box(1);
        EXPECT_EQ(big.left, 0);
        EXPECT_EQ(big.top, 0);
        EXPECT_EQ(big.width, c.big);
        EXPECT_EQ(big.height, c.big);
        const AtlasBox& small = e.box(2);
        EXPECT_EQ(small.left, c.smallLeft);
        EXPECT_EQ(small.top, c.smallTop);
        EXPECT_EQ(small.width, c.smallWidth);
        EXPECT_EQ(small.height, c.smallHeight);
        for (int i = 1; i <= 2; ++i) {
            EXPECT_FALSE(e.box(i).visible);
            EXPECT_EQ(e.listImage(i), 1);
        }
        for (int h = 1; h <= 8; ++h)
            EXPECT_FALSE(e.handle(h).visible);
        EXPECT_EQ(e.stacking(), (std::vector<int>{1, 2}));

        // The narrow atlas halves the width and moves no box.
        e.cboTexsize_Click(1);
        EXPECT_EQ(e.atlasWidth(), c.big / 2);
        EXPECT_EQ(e.atlasHeight(), c.big);
        EXPECT_EQ(e.box(2).left, c.smallLeft);
    }
}

TEST(AtlasEditorLoad, OddSizesCentreOnHalfUnitsAndLargePicturesGoNegative) {
    AtlasTable table;
    table.add({"odd", "", atlastest::picture(63, 600, 0)});
    AtlasEditor e(kImporterVariant, table);
    e.DoLoad();
    // Centring is not rounded on load: (512 - 63) / 2 = 224.5. A picture taller than the atlas
    // starts above it: (512 - 600) / 2 = -44.
    EXPECT_EQ(e.box(1).left, 224.5);
    EXPECT_EQ(e.box(1).top, -44);
}

TEST(AtlasEditorLoad, EmptyTableIsSafe) {
    AtlasTable table;
    for (const AtlasVariant* variant : {&kSkarpVariant, &kImporterVariant}) {
        AtlasEditor e(*variant, table);
        e.DoLoad();
        EXPECT_EQ(e.selectedItem(), 0);
        // Every handler runs with no items at all. Each must leave the count and selection at 0
        // and show no handle.
        e.cmdMap_PointerClick(kLeftButton, kCtrlMask);
        e.cmdMap_Click();
        e.cmdReset_PointerClick(kLeftButton, kCtrlMask);
        e.lvTex_ItemClick(1);
        e.picTex_MouseDown(1, kLeftButton, 0, 0, 0);
        e.picTex_MouseMove(1, kLeftButton, 0, 10, 10);
        e.picTex_KeyDown(1, kKeyLeft, 0);
        e.picHandle_MouseDown(1, kLeftButton, 0, 0, 0);
        e.picHandle_MouseMove(1, kLeftButton, 0, 5, 5);
        e.picHandle_MouseUp(1, kLeftButton, 0, 5, 5);
        EXPECT_EQ(e.count(), 0);
        EXPECT_EQ(e.selectedItem(), 0);
        for (int h = 1; h <= 8; ++h)
            EXPECT_FALSE(e.handle(h).visible);
    }
}

// The fixture's `ui` lets a test script each message box the editor shows and the answer it gets.
class AtlasEditorGen : public testsupport::ScriptedTest {};

TEST_F(AtlasEditorGen, StoresRoundedRectanglesAndPaintsThemInPixels) {
    AtlasTable table = twoTextures();
    AtlasEditor e(kSkarpVariant, table);
    e.DoLoad();
    // The last field marks a box as mapped, so box 1 is mapped and box 2 is not.
    e.placeBox(1, {0, 0, 3840, 3840, true});
    // 7.5 twips rounds to 8 (half to even), 22.5 to 22.
    e.placeBox(2, {7.5, 3840, 960, 502.5, false});
    // Selecting the unmapped box 2 keeps the handles hidden after generating.
    e.lvTex_ItemClick(2);
    AtlasDrawing seen;
    testsupport::TempDir dir;
    // The painter records the drawing it is given and returns one zero pixel per atlas cell.
    const auto painter = [&](const AtlasDrawing& d) {
        seen = d;
        return std::vector<std::uint32_t>(static_cast<std::size_t>(d.width) * d.height, 0);
    };
    ASSERT_TRUE(e.GenTexture(dir / "atlas.bmp", painter));
    const auto& t = table.atlasTextures;
    EXPECT_EQ((std::vector<int>{t[0].Left, t[0].Top, t[0].Right, t[0].Bottom}),
              (std::vector<int>{0, 0, 3840, 3840}));
    // Stored edges are rounded from left + width and top + height: 7.5 + 960 = 967.5 gives 968,
    // and 3840 + 502.5 = 4342.5 gives 4342.
    EXPECT_EQ((std::vector<int>{t[1].Left, t[1].Top, t[1].Right, t[1].Bottom}),
              (std::vector<int>{8, 3840, 968, 4342}));
    // The drawing is in pixels, 7680 / 15 = 512. Item 2 is rounded again on the way down: 8 / 15
    // gives 1, 968 / 15 gives 65 and 4342 / 15 gives 289.
    EXPECT_EQ(seen.width, 512);
    EXPECT_EQ(seen.height, 512);
    EXPECT_EQ(seen.markText, "Skarp");
    EXPECT_EQ(seen.markX, 442);
    EXPECT_EQ(seen.markY, 480);
    ASSERT_EQ(seen.items.size(), 2u);
    EXPECT_EQ((std::vector<int>{seen.items[1].left, seen.items[1].top, seen.items[1].right,
                                seen.items[1].bottom}),
              (std::vector<int>{1, 256, 65, 289}));
    // Each box keeps its mapping; the handles stand around the selected box again only when
    // it is mapped.
    EXPECT_TRUE(e.box(1).visible);
    EXPECT_FALSE(e.box(2).visible);
    EXPECT_FALSE(e.handle(1).visible);
    const std::string bytes = testsupport::readFile(dir / "atlas.bmp");
    // A 24-bit BMP has a 54-byte header and 512 * 3 = 1536 bytes per row. 1536 is a multiple of 4,
    // so rows need no padding. Byte 28 is the header's bits-per-pixel field.
    ASSERT_EQ(bytes.size(), 54u + 512 * 512 * 3);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(bytes[28], 24);
}

TEST_F(AtlasEditorGen, UnwritableTargetIsReportedAndKeepsTheOldFile) {
    AtlasTable table = twoTextures();
    AtlasEditor e(kImporterVariant, table);
    e.DoLoad();
    // Mapping the selected item 1 shows its box and handles. The failed write below must leave
    // both as they were.
    e.cmdMap_Click();
    testsupport::TempDir dir;
    const auto painter = [](const AtlasDrawing& d) {
        return std::vector<std::uint32_t>(static_cast<std::size_t>(d.width) * d.height, 0);
    };
    // The folder is never created, so opening the file fails, and the message carries the system's
    // reason.
    const auto missing = dir / "no-such-folder" / "tp00.bmp";
    ui.expectMessage(
        {"VORN Pitchwright",
         "Cannot write the bitmap file " + missing.string() + "\r\n(No such file or directory)",
         platform::Icon::Exclamation, platform::Buttons::Ok},
        platform::Answer::Ok);
    EXPECT_FALSE(e.GenTexture(missing, painter));
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(e.box(1).visible);
    EXPECT_TRUE(e.handle(1).visible);

    // A painter that fails writes nothing over an existing bitmap.
    testsupport::writeFile(dir / "old.bmp", "old");
    ui.expectMessage({"VORN Pitchwright",
                      "Cannot write the bitmap file " + (dir / "old.bmp").string() +
                          "\r\n(the atlas could not be painted)",
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    // A painter that returns no pixels counts as a failure. It is reported with its own reason,
    // and the existing file keeps its content.
    EXPECT_FALSE(e.GenTexture(dir / "old.bmp",
                              [](const AtlasDrawing&) { return std::vector<std::uint32_t>{}; }));
    EXPECT_EQ(testsupport::readFile(dir / "old.bmp"), "old");
}
