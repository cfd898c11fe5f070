// Where windows go: a child window inside its parent's visible area and beside a window to
// avoid, and a window larger than the screen fitted to it with its content scrolling.
#include "platform/qt/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each case is traced by its name. In "past the right and bottom edges", the window spans x
// 900–1100 and y 550–650 in a 1000×600 area. It moves back by 100 and by 50, to (800, 500). In
// "beside what it avoids", the shortest way off the avoided rectangle is upward, by 150, which
// gives (350, 0).
TEST(WindowPlacement, PlaceInsideMovesOnlyAsFarAsNeededAndBesideWhatItAvoids) {
    const QRect area(0, 0, 1000, 600);
    const struct {
        const char* name;
        QRect window, avoid;
        QPoint want;
    } cases[] = {
        {"inside already", {100, 100, 200, 100}, {}, {100, 100}},
        {"past the right and bottom edges", {900, 550, 200, 100}, {}, {800, 500}},
        {"past the left and top edges", {-30, -5, 200, 100}, {}, {0, 0}},
        {"larger than the area", {-50, -20, 1200, 700}, {}, {0, 0}},
        {"wider than the area", {300, 550, 1200, 100}, {}, {0, 500}},
        {"beside what it avoids, the nearest side",
         {350, 150, 200, 100},
         {300, 100, 400, 300},
         {350, 0}},
        {"moved into the area, then beside", {900, 150, 200, 100}, {300, 100, 560, 300}, {800, 0}},
        {"no room beside: where it was moved",
         {150, 120, 800, 250},
         {100, 100, 800, 300},
         {150, 120}},
        {"off what it avoids: not moved", {0, 0, 200, 100}, {300, 100, 400, 300}, {0, 0}},
    };
    for (const auto& c : cases) {
        // Names the failing case in gtest's output, since all cases share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::placeInside(c.window, area, c.avoid), c.want);
    }
}

TEST(WindowPlacement, AWindowLargerThanTheScreenIsFittedAndItsContentScrolls) {
    // The available geometry leaves out panels and docks, so the window's whole frame must fit
    // inside what is left.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    // The owner is shown first so that it has a real frame and position on screen for centreOn and
    // the window manager.
    owner.show();
    const struct {
        const char* name;
        QSize content;
        bool scrolls;
    } cases[] = {
        {"larger than the screen", screen.size() + QSize(300, 200), true},
        {"smaller than the screen", screen.size() / 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A window that belongs to another, as the importer does: the owner's frame tells how
        // large the window manager's frame will be.
        QWidget window(&owner, platform::ownedWindowFlags());
        auto* content = new QWidget;
        content->setFixedSize(c.content);
        auto* area = new platform::ScrollingContent(content, &window);
        (new QVBoxLayout(&window))->addWidget(area);
        // Without zero margins, the layout would add space around the scroll area, and the
        // window's size hint would no longer equal the content size checked below.
        window.layout()->setContentsMargins(0, 0, 0, 0);
        window.resize(window.sizeHint());
        ASSERT_EQ(window.size(), c.content) << "it asks for its whole content";
        platform::centreOn(&window, &owner);
        window.show();
        // frameGeometry includes the window manager's decorations, so this checks the fitted
        // window with its frame.
        EXPECT_TRUE(screen.contains(window.frameGeometry()));
        EXPECT_EQ(content->size(), c.content);
        EXPECT_EQ(area->horizontalScrollBar()->isVisible(), c.scrolls);
        EXPECT_EQ(area->verticalScrollBar()->isVisible(), c.scrolls);
        if (c.scrolls) {
            // The bars reach the whole content.
            EXPECT_EQ(area->horizontalScrollBar()->maximum(),
                      c.content.width() - area->viewport()->width());
            EXPECT_EQ(area->verticalScrollBar()->maximum(),
                      c.content.height() - area->viewport()->height());
        } else {
            // A window that fits keeps exactly its requested size.
            EXPECT_EQ(window.size(), c.content);
        }
    }
}

} // namespace
