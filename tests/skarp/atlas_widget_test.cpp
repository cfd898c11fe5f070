// The atlas editor's window controls driven with real pointer and key events, offscreen.
#include "skarp/atlas/AtlasEditorWidget.h"
#include "tests/common/test_support.h"
#include "tests/skarp/atlas_fixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace skarp;

namespace {

template <class T = QWidget>
T* child(QWidget& window, const QString& name) {
    auto* found = window.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

/// One variant of the editor under test, shown by its name in test names and messages.
struct Variant {
    const char* name;
    const AtlasVariant* variant;
};

void PrintTo(const Variant& variant, std::ostream* out) {
    *out << variant.name;
}

/// A host window of the editor's size with the editor in it, shown and active.
class AtlasWindow : public testsupport::ScriptedTest,
                    public ::testing::WithParamInterface<Variant> {
protected:
    void open(std::initializer_list<std::pair<int, int>> sizes) {
        int n = 0;
        for (const auto& [w, h] : sizes)
            table.add(
                {"tex" + std::to_string(++n) + ".bmp", "", atlastest::picture(w, h, 0xFF336699)});
        editor = new AtlasEditorWidget(variant(), table, &host);
        host.setFixedSize(editor->size());
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        editor->DoLoad();
    }
    const AtlasVariant& variant() const { return *GetParam().variant; }
    /// Editor units of a pixel figure.
    double u(double pixels) const { return pixels * variant().unitsPerPixelX; }
    QWidget* box(int i) { return child(host, QStringLiteral("picTex_%1").arg(i)); }
    QWidget* handle(int h) { return child(host, QStringLiteral("picHandle_%1").arg(h)); }
    QWidget* picBg() { return child(host, QStringLiteral("picBg")); }
    /// A box's or handle's rectangle on the atlas, pixels.
    QRect onAtlas(QWidget* w) { return w->geometry().translated(-picBg()->pos()); }
    /// The point of the window where a point of the atlas (pixels) shows.
    QPoint shown(QPoint onAtlas) { return picBg()->mapTo(&host, onAtlas); }
    /// Scrolls the atlas view, as its scroll bars do, until a point of the atlas shows.
    void scrollTo(QPoint onAtlas) {
        const QPoint onCanvas = picBg()->mapToParent(onAtlas);
        editor->atlasView()->ensureVisible(onCanvas.x(), onCanvas.y(), 8, 8);
    }
    /// A left-button drag as a pointer makes it: pressed on whatever widget of the window lies
    /// at `from`, moved and released through the widget that then holds the pointer. Returns
    /// the widget pressed.
    QWidget* drag(QPoint from, QPoint to) {
        QWidget* hit = host.childAt(from);
        if (!hit)
            return nullptr;
        QTest::mousePress(hit, Qt::LeftButton, {}, hit->mapFrom(&host, from));
        QWidget* holder = QWidget::mouseGrabber() ? QWidget::mouseGrabber() : hit;
        QTest::mouseMove(holder, holder->mapFrom(&host, to));
        QTest::mouseRelease(holder, Qt::LeftButton, {}, holder->mapFrom(&host, to));
        return hit;
    }
    QPushButton* button(const char* name) {
        return child<QPushButton>(host, QString::fromLatin1(name));
    }
    void selectInList(int i) {
        auto* list = child<QTreeWidget>(host, QStringLiteral("lvTex"));
        const QRect item = list->visualItemRect(list->topLevelItem(i - 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    }
    std::vector<bool> mapped() const {
        std::vector<bool> result;
        for (int i = 1; i <= editor->editor().count(); ++i)
            result.push_back(editor->editor().box(i).visible);
        return result;
    }

    AtlasTable table;
    QWidget host;
    AtlasEditorWidget* editor = nullptr;
};

} // namespace

TEST_P(AtlasWindow, LoadsTexturesAndNarrowsTheWindow) {
    open({{512, 512}, {64, 32}});
    EXPECT_EQ(onAtlas(box(1)), QRect(0, 0, 512, 512));
    EXPECT_EQ(onAtlas(box(2)), QRect(224, 240, 64, 32));
    EXPECT_EQ(editor->editor().box(2).left, u(224));
    EXPECT_FALSE(box(1)->isVisible());
    EXPECT_FALSE(box(2)->isVisible());
    EXPECT_FALSE(handle(1)->isVisible());
    auto* list = child<QTreeWidget>(host, QStringLiteral("lvTex"));
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "tex2.bmp");
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    EXPECT_EQ(list->hasFocus(), variant().focusAfterLoad) << "only Skarp takes the focus";

    const int wide = host.width();
    child<QComboBox>(host, QStringLiteral("cboTexsize"))->setCurrentIndex(1);
    EXPECT_EQ(host.width(), wide - 256);
    EXPECT_EQ(picBg()->width(), 256);
    EXPECT_EQ(onAtlas(box(2)), QRect(224, 240, 64, 32));
    child<QComboBox>(host, QStringLiteral("cboTexsize"))->setCurrentIndex(0);
    EXPECT_EQ(host.width(), wide);
}

TEST_P(AtlasWindow, BoxDroppedTwoPixelsFromTheLeftEdgeLandsAtZero) {
    open({{64, 32}});
    QSignalSpy status(editor, &AtlasEditorWidget::dragStatusChanged);
    QTest::mouseClick(button("cmdMap"), Qt::LeftButton);
    ASSERT_TRUE(box(1)->isVisible());
    EXPECT_TRUE(handle(1)->isVisible());
    EXPECT_EQ(onAtlas(handle(1)), QRect(218, 234, 6, 6));

    QTest::mousePress(box(1), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(editor->editor().dragging());
    EXPECT_FALSE(handle(1)->isVisible());
    EXPECT_TRUE(box(1)->hasFocus());
    QTest::mouseMove(picBg(), QPoint(100, 200));
    EXPECT_EQ(onAtlas(box(1)), QRect(90, 190, 64, 32));
    QTest::mouseMove(picBg(), QPoint(12, 200));
    QTest::mouseRelease(picBg(), Qt::LeftButton, {}, QPoint(12, 200));
    EXPECT_FALSE(editor->editor().dragging());
    EXPECT_EQ(editor->editor().box(1).left, 0);
    EXPECT_EQ(onAtlas(box(1)), QRect(0, 190, 64, 32));
    EXPECT_TRUE(handle(1)->isVisible());
    if (variant().dragStatus) {
        ASSERT_FALSE(status.isEmpty());
        EXPECT_EQ(status.last().at(0).toString(), "(0, 190) 64x32");
    } else {
        EXPECT_TRUE(status.isEmpty());
    }
}

TEST_P(AtlasWindow, HandleKeepsThePointerWhileHidden) {
    open({{64, 32}});
    QTest::mouseClick(button("cmdMap"), Qt::LeftButton);
    QTest::mousePress(handle(8), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(editor->editor().resizing());
    EXPECT_FALSE(handle(8)->isVisible());
    // Handle 8 stood at (288, 272): the pointer moves 10 right and 5 down in two steps.
    QTest::mouseMove(picBg(), QPoint(295, 277));
    QTest::mouseMove(picBg(), QPoint(301, 280));
    QTest::mouseRelease(picBg(), Qt::LeftButton, {}, QPoint(301, 280));
    EXPECT_FALSE(editor->editor().resizing());
    EXPECT_EQ(onAtlas(box(1)), QRect(224, 240, 74, 37));
    EXPECT_EQ(onAtlas(handle(8)), QRect(298, 277, 6, 6));
    EXPECT_TRUE(handle(8)->isVisible());
    EXPECT_TRUE(box(1)->hasFocus()) << "a handle passes the focus to the selected box";

    // Arrow keys on the focused box: Ctrl moves 5 pixels, Shift resizes.
    QTest::keyClick(box(1), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(box(1), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(editor->editor().box(1).left, u(229));
    EXPECT_EQ(onAtlas(box(1)), QRect(229, 240, 74, 38));
}

TEST_P(AtlasWindow, MapUnmapByPointerAndKeyboard) {
    open({{64, 32}, {64, 32}, {32, 16}});
    selectInList(2);
    EXPECT_EQ(editor->editor().selectedItem(), 2);
    // Ctrl + Space only toggles the selected texture.
    button("cmdMap")->setFocus();
    QTest::keyClick(button("cmdMap"), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(mapped(), (std::vector<bool>{false, true, false}));
    QTest::keyClick(button("cmdMap"), Qt::Key_Space);
    EXPECT_EQ(mapped(), (std::vector<bool>{false, false, false}));
    // Ctrl + click: every texture mapped on the release, then the click unmaps #2 again.
    QTest::mouseClick(button("cmdMap"), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(mapped(), (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(child<QTreeWidget>(host, QStringLiteral("lvTex"))->hasFocus());
    // A Ctrl + right click changes nothing.
    QTest::mouseClick(button("cmdMap"), Qt::RightButton, Qt::ControlModifier);
    EXPECT_EQ(mapped(), (std::vector<bool>{true, false, true}));

    // Reset with Ctrl puts every box back at its natural size in the centre.
    QTest::mousePress(box(1), Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseMove(picBg(), QPoint(50, 50));
    QTest::mouseRelease(picBg(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(editor->editor().selectedItem(), 1) << "auto-select";
    EXPECT_NE(onAtlas(box(1)), QRect(224, 240, 64, 32));
    QTest::mouseClick(button("cmdReset"), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(onAtlas(box(1)), QRect(224, 240, 64, 32));
    EXPECT_EQ(mapped(), (std::vector<bool>{true, false, true}));
}

TEST_P(AtlasWindow, CheckBoundsButtonShowsTheResult) {
    open({{64, 32}});
    ui.expectMessage({"Check Bounds", "Not all textures mapped!", platform::Icon::Information,
                      platform::Buttons::Ok},
                     platform::Answer::Ok);
    QTest::mouseClick(button("cmdCheckBounds"), Qt::LeftButton);
}

TEST_P(AtlasWindow, BoxPastTheAtlasEdgeStaysVisibleAndCanBeMovedBack) {
    open({{64, 32}});
    QTest::mouseClick(button("cmdMap"), Qt::LeftButton);
    const QPoint home = shown({0, 0});
    // Ten pixels past the left edge: the part outside shows beside the atlas.
    EXPECT_EQ(drag(shown({234, 250}), shown({0, 250})), box(1));
    EXPECT_EQ(editor->editor().box(1).left, u(-10));
    EXPECT_EQ(onAtlas(box(1)), QRect(-10, 240, 64, 32));
    EXPECT_EQ(host.childAt(shown({-5, 250})), box(1));
    EXPECT_EQ(shown({0, 0}), home) << "the atlas keeps its place";
    ui.expectMessage({"Check Bounds", "Texture 'tex1.bmp' is out of image boundaries.",
                      platform::Icon::Information, platform::Buttons::Ok},
                     platform::Answer::Ok);
    QTest::mouseClick(button("cmdCheckBounds"), Qt::LeftButton);

    // Grabbed by the part outside and moved back.
    EXPECT_EQ(drag(shown({-5, 250}), shown({25, 250})), box(1));
    EXPECT_EQ(onAtlas(box(1)), QRect(20, 240, 64, 32));
    ui.expectMessage({"Check Bounds", "All bounds are fine.", platform::Icon::Information,
                      platform::Buttons::Ok},
                     platform::Answer::Ok);
    QTest::mouseClick(button("cmdCheckBounds"), Qt::LeftButton);

    // Moved by keys past the right edge, the box brings the bar across but not the one down.
    for (int step = 0; step < 100; ++step)
        QTest::keyClick(box(1), Qt::Key_Right, Qt::ControlModifier);
    ASSERT_EQ(onAtlas(box(1)), QRect(520, 240, 64, 32));
    // The view shows or hides its bars once the events that follow a change have run.
    QApplication::processEvents();
    EXPECT_GT(editor->atlasView()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(editor->atlasView()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(shown({0, 0}), home);
    for (int step = 0; step < 100; ++step)
        QTest::keyClick(box(1), Qt::Key_Left, Qt::ControlModifier);

    // Far past the right edge: the view scrolls to it, the atlas still in its place until then.
    EXPECT_EQ(drag(shown({30, 250}), shown({600, 250})), box(1));
    EXPECT_EQ(onAtlas(box(1)), QRect(590, 240, 64, 32));
    EXPECT_EQ(shown({0, 0}), home);
    EXPECT_GT(editor->atlasView()->horizontalScrollBar()->maximum(), 0);
    scrollTo({660, 250});
    EXPECT_EQ(drag(shown({620, 250}), shown({300, 250})), box(1));
    EXPECT_EQ(onAtlas(box(1)), QRect(270, 240, 64, 32));
    EXPECT_TRUE(editor->CheckBounds(false));
}

TEST_P(AtlasWindow, BoxDroppedBackFromPastTheTopLeftStaysUnderThePointer) {
    open({{64, 32}});
    QTest::mouseClick(button("cmdMap"), Qt::LeftButton);
    // Grabbed 10 pixels into the box and dropped far past the left and top edges.
    EXPECT_EQ(drag(shown({234, 250}), shown({-290, -270})), box(1));
    ASSERT_EQ(onAtlas(box(1)), QRect(-300, -280, 64, 32));
    scrollTo({-290, -270});
    // Dragged back into the atlas: the canvas shrinks, and neither the box nor the atlas may
    // move on the screen when the button goes up.
    const QPoint grip = shown({-290, -270});
    ASSERT_EQ(host.childAt(grip), box(1));
    const QPoint drop = grip + QPoint(400, 390);
    const QPoint corner = shown({0, 0});
    EXPECT_EQ(drag(grip, drop), box(1));
    EXPECT_EQ(onAtlas(box(1)), QRect(100, 110, 64, 32));
    EXPECT_EQ(editor->editor().box(1).left, u(100));
    EXPECT_EQ(box(1)->mapTo(&host, QPoint(10, 10)), drop);
    EXPECT_EQ(shown({0, 0}), corner);

    // What has scrolled out of view is given up with the next change, again without moving
    // what shows.
    scrollTo({520, 520});
    const QPoint boxOnScreen = box(1)->mapTo(&host, QPoint(0, 0));
    QTest::keyClick(box(1), Qt::Key_Right);
    EXPECT_EQ(box(1)->mapTo(&host, QPoint(0, 0)), boxOnScreen + QPoint(1, 0));
    const QSize canvas = editor->atlasView()->widget()->size();
    EXPECT_LE(canvas.width(), 512 + 2 * AtlasEditorWidget::kMargin);
    EXPECT_LE(canvas.height(), 512 + 2 * AtlasEditorWidget::kMargin);
}

TEST_P(AtlasWindow, EveryCornerHandleOfABoxLargerThanTheAtlasIsReached) {
    open({{600, 560}});
    QTest::mouseClick(button("cmdMap"), Qt::LeftButton);
    // Centred: 44 pixels past the atlas on the left and right, 24 above and below.
    ASSERT_EQ(onAtlas(box(1)), QRect(-44, -24, 600, 560));
    const struct {
        int handle;
        QPoint pull;    // where the pointer goes from the handle
        QMargins grows; // what the box gains on each side
    } corners[] = {{1, {-10, -8}, {10, 8, 0, 0}},
                   {3, {10, -8}, {0, 8, 10, 0}},
                   {6, {-10, 8}, {10, 0, 0, 8}},
                   {8, {10, 8}, {0, 0, 10, 8}}};
    for (const auto& c : corners) {
        SCOPED_TRACE(c.handle);
        const QRect before = onAtlas(box(1));
        // The handle's centre, from the box: corner handles touch its corners diagonally.
        const int x = c.pull.x() < 0 ? before.left() - 3 : before.right() + 4;
        const int y = c.pull.y() < 0 ? before.top() - 3 : before.bottom() + 4;
        scrollTo({x, y});
        EXPECT_EQ(host.childAt(shown({x, y})), handle(c.handle));
        EXPECT_EQ(drag(shown({x, y}), shown({x, y}) + c.pull), handle(c.handle));
        EXPECT_EQ(onAtlas(box(1)), before.marginsAdded(c.grows));
        const AtlasBox& b = editor->editor().box(1);
        EXPECT_EQ(QRectF(b.left, b.top, b.width, b.height),
                  QRectF(u(before.left()), u(before.top()), u(before.width()), u(before.height()))
                      .marginsAdded(QMarginsF(u(c.grows.left()), u(c.grows.top()),
                                              u(c.grows.right()), u(c.grows.bottom()))));
    }
}

TEST_P(AtlasWindow, GenTextureRestoresTheScreenAndReportsAFailedWrite) {
    open({{64, 32}});
    QTest::mouseClick(button("cmdMap"), Qt::LeftButton);
    testsupport::TempDir dir;
    EXPECT_TRUE(editor->GenTexture(dir / "tp00.bmp"));
    EXPECT_TRUE(std::filesystem::exists(dir / "tp00.bmp"));
    EXPECT_TRUE(box(1)->isVisible());
    EXPECT_TRUE(handle(1)->isVisible());
    EXPECT_EQ(table.atlasTextures[0].Left, u(224));
    EXPECT_EQ(table.atlasTextures[0].Right, u(288));

    const auto missing = dir / "gone" / "tp00.bmp";
    ui.expectMessage(
        {variant().programTitle,
         "Cannot write the bitmap file " + missing.string() + "\r\n(No such file or directory)",
         platform::Icon::Exclamation, platform::Buttons::Ok},
        platform::Answer::Ok);
    EXPECT_FALSE(editor->GenTexture(missing));
    EXPECT_TRUE(box(1)->isVisible());
    EXPECT_TRUE(handle(1)->isVisible());
}

// Printed by name, the variant ends each test's name: .../Skarp, .../Importer.
INSTANTIATE_TEST_SUITE_P(Variants, AtlasWindow,
                         ::testing::Values(Variant{"Skarp", &kSkarpVariant},
                                           Variant{"Importer", &kImporterVariant}));
