// Skarp's preview under a real X server (Xvfb): the device line, the first frame's camera and
// the temporary atlas removed after Close, the keyboard back where it was.
#include "skarp/app/XDXView.h"
#include "skarp/app/frmMain.h"
#include "skarp/app/frmPreview.h"
#include "skarp/atlas/AtlasEditorWidget.h"
#include "tests/common/window_checks.h"
#include "tests/skarp/skarp_window_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace skarp;

TEST(SkarpPreview, ShowsTheSoftwareDeviceAndRemovesTheAtlasAfterClose) {
    platform::ScriptedPlatform ui;
    ui.onUnexpected = [](const std::string& what) { ADD_FAILURE() << what; };
    platform::ScopedPlatform scope(ui);
    skarptest::SkarpScene scene;
    frmMain w;
    ASSERT_TRUE(skarptest::loadSideBySide(w, scene));
    std::filesystem::path atlas;
    skarptest::whenModal([&](QWidget* d) {
        auto* preview = qobject_cast<frmPreview*>(d);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(d->windowTitle(), "Skarp - Preview");
        atlas = preview->texturePath();
        EXPECT_TRUE(std::filesystem::exists(atlas));
        EXPECT_EQ(d->findChild<QLabel*>("lblDevice")->text(), "Device: SW");
        EXPECT_TRUE(preview->timer().isActive());
        EXPECT_EQ(preview->view()->ViewMode(), 1);
        // The start camera moved up by 50.
        EXPECT_FLOAT_EQ(preview->view()->state().view.m[3][1], -450);
        EXPECT_TRUE(windowcheck::captionsCut(d).empty())
            << windowcheck::lines(windowcheck::captionsCut(d));
        EXPECT_TRUE(windowcheck::controlsOutOfReach(d).empty())
            << windowcheck::lines(windowcheck::controlsOutOfReach(d));
        EXPECT_TRUE(windowcheck::ownerFaults(d, &w).empty())
            << windowcheck::lines(windowcheck::ownerFaults(d, &w));
        d->findChild<QPushButton*>("cmdClose")->click();
    });
    // The selected box has the keyboard before the preview and again once it is closed.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* box = w.findChild<QWidget*>("picTex_1");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(QApplication::focusWidget(), box);
    w.cmdPreview_Click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == box; }, 2000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : std::string("no control"));
    EXPECT_FALSE(atlas.empty());
    EXPECT_FALSE(std::filesystem::exists(atlas));
    EXPECT_EQ(w.built.allVertices.size(), 7u);
    EXPECT_EQ(w.built.allVertices[0].colour, 0xFFD0D0DAu);
}
