// The four preview windows on a real display (xvfb-run): view setup, zoom buttons, keys, drag,
// the Perspective view's textures, vrmlshot's picture of a floor, and the tool strip under the
// Edit menu.
#include "pitchwright/app/CortonaViewer.h"
#include "pitchwright/app/VRMLView.h"
#include "pitchwright/app/vornselectobj.h"
#include "pitchwright/model/VRMLOps.h"
#include "tests/common/window_checks.h"
#include "tests/pitchwright/app/shell_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

using namespace pitchwright;
namespace fs = std::filesystem;

namespace {

class PreviewWindows : public shelltest::ShellTest {
protected:
    // A project of three parts with previews on and the real preview windows.
    void project(const std::string& previewsSection) {
        // The test's settings are written as a [Previews] section with CRLF line ends, under a
        // [Pitchwright] section that turns previews on.
        config("[Pitchwright]\r\nPreviews=1\r\n[Previews]\r\n" + previewsSection);
        // The main window is built first, so the real preview system can be built against it
        // before any project exists.
        window();
        auto real = std::make_unique<VornPreviews>(window());
        views = real.get();
        window().setPreviewSystem(std::move(real));
        // The fixture's counting previews pointer is cleared; the real system is installed in its
        // place.
        previews = nullptr;
        window().createnew(0, "Project1");
        window().project().oif = shelltest::partsModel(3);
        window().refreshPartsInterface(window().project().oif);
        window().loadviews();
        window().show();
    }
    // Slots 0 to 3 are Top, Right, Back and Perspective, as the setup test's table shows.
    CortonaViewer* viewer(int slot) { return views->viewer(slot); }
    fs::path temp(const std::string& name) { return home / "temp" / name; }
    stadium::Viewpoint& camera(int slot) {
        return window().state().previewViews[std::size_t(slot)];
    }
    // Removes every view's files, so a test can see which ones a command writes again.
    void forgetViewFiles() {
        for (const char* view : {"Top", "Right", "Back", "Perspective"}) {
            fs::remove(temp(std::string(view) + ".tmp"));
            fs::remove(temp(std::string(view) + ".wrl"));
        }
    }
    // Lists the view files that exist, in a fixed order: views in the order above, each with
    // ".tmp" before ".wrl".
    std::vector<std::string> viewFiles() {
        std::vector<std::string> names;
        for (const char* view : {"Top", "Right", "Back", "Perspective"}) {
            for (const char* ext : {".tmp", ".wrl"}) {
                if (fs::exists(temp(std::string(view) + ext)))
                    names.push_back(std::string(view) + ext);
            }
        }
        return names;
    }
    void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button,
                   Qt::MouseButtons held, QPoint at) {
        // sendEvent delivers the event at once, so the view's handler has run before this returns;
        // the global position is mapped from the target point.
        QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // Not owned here: the main window holds the preview system after setPreviewSystem.
    VornPreviews* views = nullptr;
};

TEST_F(PreviewWindows, ViewSetupPlacesLabelsAndShowsTheFourViews) {
    project("PerspectiveTex=1\r\n");
    const struct {
        const char* object;
        const char* name;
        QRect place;
    } cases[] = {{"topView", "Top", {123, 0, 448, 317}},
                 {"rightView", "Right", {571, 317, 448, 317}},
                 {"backView", "Back", {123, 317, 448, 317}},
                 {"perspectiveView", "Perspective", {571, 0, 448, 317}}};
    for (int k = 0; k < 4; ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.name);
        CortonaViewer* v = viewer(k);
        EXPECT_EQ(v->objectName(), QString::fromLatin1(c.object));
        EXPECT_EQ(v->windowTitle(), QString::fromLatin1(c.name));
        EXPECT_EQ(v->Label()->text(), QString::fromLatin1(c.name));
        EXPECT_EQ(v->geometry(), c.place);
        EXPECT_TRUE(v->isVisible());
        EXPECT_EQ(v->Cortona1()->sceneAddress().toStdString(), VRMLOps::viewFileAddress(c.name));
        EXPECT_TRUE(v->Cortona1()->loaded()) << v->Cortona1()->note().toStdString();
        EXPECT_EQ(v->Cortona1()->scene().shapes.size(), 3u);
        // With PerspectiveTex=1 only the Perspective view, slot 3, draws textures.
        EXPECT_EQ(v->Cortona1()->texturesEnabled(), k == 3);
        EXPECT_FALSE(v->titleActive());
        EXPECT_EQ(v->zoomin()->text(), QStringLiteral("+"));
        EXPECT_EQ(v->zoomout()->text(), QStringLiteral("-"));
        // The zoom buttons sit at the right end of the tool strip: "-" ends on its last pixel and
        // "+" touches it from the left.
        EXPECT_EQ(v->zoomout()->geometry().right(), v->Picture1()->width() - 1);
        EXPECT_EQ(v->zoomin()->geometry().right() + 1, v->zoomout()->x());
    }
    // PerspectiveTex other than "1": the Perspective view is untextured too.
    config("[Pitchwright]\r\nPreviews=1\r\n[Previews]\r\nPerspectiveTex=0\r\n");
    // loadviews reads the setting again, so a changed PerspectiveTex takes effect without a new
    // project.
    window().loadviews();
    EXPECT_FALSE(viewer(3)->Cortona1()->texturesEnabled());

    // A hidden part leaves the views at the next click in the list.
    QListWidget* box = window().selectObj()->objectbox();
    // Unselecting part 1 leaves two of the three shapes in the Top view.
    box->item(1)->setSelected(false);
    EXPECT_EQ(viewer(0)->Cortona1()->scene().shapes.size(), 2u);
}

TEST_F(PreviewWindows, CaptionsFitAndControlsTakeThePointer) {
    project("PerspectiveTex=0\r\n");
    // The views are children of the main window's workspace: their titles, names and buttons.
    const auto cut = windowcheck::captionsCut(&window());
    // Both checks return lists of problem widgets; an empty list passes, and lines() prints them
    // on failure.
    EXPECT_TRUE(cut.empty()) << windowcheck::lines(cut);
    const auto covered = windowcheck::controlsOutOfReach(&window());
    EXPECT_TRUE(covered.empty()) << windowcheck::lines(covered);
}

TEST_F(PreviewWindows, PlusOfBackZoomsBackWhileTopHadTheFocus) {
    project("ZoomAmount=500\r\n");
    // Top has the focus, yet the Back view's own "+" must move only the Back camera.
    viewer(0)->gotFocus();
    ASSERT_EQ(views->focusedView(), 0);
    forgetViewFiles();
    const float before = camera(2).posZ;
    QTest::mouseClick(viewer(2)->zoomin(), Qt::LeftButton);
    // ZoomAmount=500: one "+" brings the camera 500 nearer, and two "-" then leave it 500 farther
    // than it started.
    EXPECT_EQ(camera(2).posZ, before - 500);
    EXPECT_EQ(camera(0).posZ, 30000.0f);
    // Only the Back view's two files are written again; the other views' files stay deleted.
    EXPECT_EQ(viewFiles(), (std::vector<std::string>{"Back.tmp", "Back.wrl"}));
    EXPECT_TRUE(viewer(2)->Cortona1()->loaded());

    QTest::mouseClick(viewer(2)->zoomout(), Qt::LeftButton);
    QTest::mouseClick(viewer(2)->zoomout(), Qt::LeftButton);
    EXPECT_EQ(camera(2).posZ, before + 500);
}

TEST_F(PreviewWindows, KeysPanTheFocusedViewAndEveryKeyRewrites) {
    project("");
    QTest::mouseClick(viewer(1)->zoomin(), Qt::LeftButton); // ZoomAmount unset: no move
    // Without ZoomAmount, "+" leaves the Right camera at its starting distance of 20000.
    EXPECT_EQ(camera(1).posZ, 20000.0f);
    forgetViewFiles();
    QWidget* strip = viewer(1)->Picture1();
    QTest::keyClick(strip, Qt::Key_Left);
    QTest::keyClick(strip, Qt::Key_Up);
    // Left followed by Up moves the focused Right camera to these X and Y values and rewrites only
    // its two files.
    EXPECT_EQ(camera(1).posX, 1000.0f);
    EXPECT_EQ(camera(1).posY, 500.0f);
    EXPECT_EQ(viewFiles(), (std::vector<std::string>{"Right.tmp", "Right.wrl"}));
    forgetViewFiles();
    // A letter key also rewrites the focused view's files.
    QTest::keyClick(strip, Qt::Key_A);
    EXPECT_EQ(viewFiles(), (std::vector<std::string>{"Right.tmp", "Right.wrl"}));

    // Without a focused view nothing moves.
    viewer(1)->lostFocus();
    ASSERT_EQ(views->focusedView(), -1);
    QTest::keyClick(strip, Qt::Key_Right);
    // With the focus lost the key is ignored, so posX keeps the value set above.
    EXPECT_EQ(camera(1).posX, 1000.0f);
}

TEST_F(PreviewWindows, CameraMovesKeepTheGeometryAndAnotherWritersFileIsReadWhole) {
    project("ZoomAmount=500\r\n");
    viewer(0)->gotFocus();
    VRMLView* top = viewer(0)->Cortona1();
    ASSERT_EQ(top->scene().shapes.size(), 3u);
    for (int i = 1; i <= 3; ++i) {
        QTest::mouseClick(viewer(0)->zoomin(), Qt::LeftButton);
        // Each click takes 500 off the distance, so the third leaves 30000 - 1500 = 28500.
        EXPECT_EQ(top->scene().position[2], 30000.0f - 500 * i);
        EXPECT_EQ(top->scene().shapes.size(), 3u);
        // The view file is its own header followed by the shared parts geometry, byte for byte.
        EXPECT_EQ(testsupport::readFile(temp("Top.wrl")),
                  testsupport::readFile(temp("Top.tmp")) +
                      testsupport::readFile(temp("Parts.tmp")));
    }
    // The same header over other geometry, written by someone else: read whole.
    testsupport::writeFile(temp("Top.wrl"), testsupport::readFile(temp("Top.tmp")) +
                                                "   ]\r\n}\r\n   ]\r\n}\r\n   ]\r\n}\r\n");
    // Setting the same address makes the view read the file again.
    top->setSceneAddress(top->sceneAddress());
    EXPECT_TRUE(top->loaded());
    // The foreign file has the same header but no shapes after it, and the view shows it as it is:
    // no shapes, camera at 28500 from the header.
    EXPECT_EQ(top->scene().shapes.size(), 0u);
    EXPECT_EQ(top->scene().position[2], 28500.0f);
}

TEST_F(PreviewWindows, DragRotatesOnlyWhileTheLeftButtonIsHeld) {
    project("");
    viewer(3)->gotFocus();
    QWidget* view = viewer(3)->Cortona1();
    const float rotX = camera(3).rotX, rotY = camera(3).rotY;
    sendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {20, 20});
    sendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {20, 120});
    sendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {20, 120});
    // One degree in radians: atan(1) * 4 is pi, divided by 180.
    const float degree = static_cast<float>(std::atan(1.0) * 4 / 180);
    // The two held moves give two degrees about X and none about Y.
    EXPECT_FLOAT_EQ(camera(3).rotX, rotX + 2 * degree);
    EXPECT_EQ(camera(3).rotY, rotY);
    sendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {20, 120});
    // After the release a move of 200 pixels each way must leave the rotation as it was.
    sendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {220, 320});
    EXPECT_FLOAT_EQ(camera(3).rotX, rotX + 2 * degree) << "released: no rotation";
    EXPECT_NE(viewer(3)->Cortona1()->scene().transforms.size(), 0u);
    // The scene's second transform carries the camera's X rotation.
    EXPECT_FLOAT_EQ(viewer(3)->Cortona1()->scene().transforms[1].rotation.angle, camera(3).rotX);
}

TEST_F(PreviewWindows, ShippedSettingsGiveANewProjectFourViewsThatZoom) {
    // The settings file in the source tree becomes the config, so the test checks what those
    // settings give a new project.
    fs::copy_file(testsupport::sourceDir() / "platform" / "settings" / "default_config.ini",
                  home / "config.ini");
    auto real = std::make_unique<VornPreviews>(window());
    views = real.get();
    window().setPreviewSystem(std::move(real));
    previews = nullptr;
    window().show();
    trigger("mnuFileNew");
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(viewer(k), nullptr);
        EXPECT_TRUE(viewer(k)->isVisible());
        EXPECT_TRUE(viewer(k)->Cortona1()->loaded()) << viewer(k)->Cortona1()->note().toStdString();
    }
    // Those settings turn textures on for the Perspective view.
    EXPECT_TRUE(viewer(3)->Cortona1()->texturesEnabled());
    // The Back view's camera starts 20000 units out; "+" brings it 2000 nearer.
    QTest::mouseClick(viewer(2)->zoomin(), Qt::LeftButton);
    EXPECT_EQ(camera(2).posZ, 18000.0f);
    EXPECT_EQ(viewer(2)->Cortona1()->scene().position[2], 18000.0f);
}

TEST(VrmlShot, FloorQuadAndTextureQuadrantsWhereVrmlPutsThem) {
    testsupport::TempDir home;
    const fs::path data = testsupport::testDataDir() / "pitchwright" / "vrml";
    testsupport::writeFile(home / "config.ini", "[Pitchwright]\r\nPreviews=1\r\n");
    // coretool writes the view files for floor.oif into the home's temp folder, where vrmlshot
    // reads Top.wrl.
    const auto refresh = testsupport::runProgram(
        testsupport::binDir() / "coretool",
        {"vrml-refresh", home.path().string(), (data / "floor.oif").string()});
    ASSERT_EQ(refresh.exitCode, 0) << refresh.err;
    // The part names "fl00"; the picture is "FL00.png".
    fs::copy_file(data / "FL00.png", home / "temp" / "FL00.png");
    const struct {
        bool textured;
        QRgb topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {{true, qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)},
                 {false, qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(255, 255, 255),
                  qRgb(255, 255, 255)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textured ? "textured" : "untextured");
        const fs::path shot = home / "shot.png";
        std::vector<std::string> args = {(home / "temp" / "Top.wrl").string(), shot.string()};
        if (!c.textured)
            args.push_back("--untextured");
        const auto run = testsupport::runProgram(testsupport::binDir() / "vrmlshot", args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const QImage image(QString::fromStdString(shot.string()));
        ASSERT_EQ(image.size(), QSize(400, 300));
        // The floor (2000 units wide, 30000 away, pi/4 across 300 pixels) is about 24 pixels
        // wide around the centre: its far edge (model -Z) at the top after the 1.57 turn.
        EXPECT_EQ(image.pixel(194, 144) & 0xFFFFFF, c.topLeft & 0xFFFFFF);
        EXPECT_EQ(image.pixel(206, 144) & 0xFFFFFF, c.topRight & 0xFFFFFF);
        EXPECT_EQ(image.pixel(194, 156) & 0xFFFFFF, c.bottomLeft & 0xFFFFFF);
        EXPECT_EQ(image.pixel(206, 156) & 0xFFFFFF, c.bottomRight & 0xFFFFFF);
        EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFF, 0u) << "black background";
        // 20 pixels below the centre is outside the floor, so it is background.
        EXPECT_EQ(image.pixel(200, 170) & 0xFFFFFF, 0u);
    }
    // A pipe of the name the part gives is refused at once, never waited on: the floor is white.
    fs::remove(home / "temp" / "FL00.png");
    // The upper-case picture is removed and a FIFO takes the part's lower-case name.
    testsupport::makeSpecialFile(testsupport::SpecialFile::Fifo, home / "temp" / "fl00.png");
    const fs::path piped = home / "piped.png";
    const auto run =
        testsupport::runProgramFor(std::chrono::seconds(60), testsupport::binDir() / "vrmlshot",
                                   {(home / "temp" / "Top.wrl").string(), piped.string()});
    ASSERT_TRUE(run.ended) << "blocked on the pipe";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(QImage(QString::fromStdString(piped.string())).pixel(194, 144) & 0xFFFFFF, 0xFFFFFFu);

    // A file that cannot be shown: exit 1 and a message.
    testsupport::writeFile(home / "bad.wrl", "#VRML V2.0 utf8\nShape {");
    const auto bad =
        testsupport::runProgram(testsupport::binDir() / "vrmlshot",
                                {(home / "bad.wrl").string(), (home / "bad.png").string()});
    EXPECT_EQ(bad.exitCode, 1);
    // The error output names the file that failed.
    EXPECT_NE(bad.err.find("bad.wrl"), std::string::npos);
}

} // namespace

TEST_F(PreviewWindows, OptionsSwitchThePerspectiveTexturesAtOnce) {
    project("PerspectiveTex=1\r\n");
    ASSERT_TRUE(viewer(3)->Cortona1()->texturesEnabled());
    // The handler runs when the options dialog shows: it unchecks the view-textures box and
    // presses OK, so the trigger below returns with the dialog done.
    shelltest::whenShown<QDialog>([](QDialog* dialog) {
        dialog->findChild<QCheckBox*>("viewtextures")->setChecked(false);
        dialog->findChild<QPushButton*>("cmdOK")->click();
    });
    trigger("mnuToolsOptions");
    // The change applies at once, and the Top view stays untextured too.
    EXPECT_FALSE(viewer(3)->Cortona1()->texturesEnabled());
    EXPECT_FALSE(viewer(0)->Cortona1()->texturesEnabled());
}

TEST_F(PreviewWindows, TheToolStripIsAPictureBoxForTheEditMenu) {
    project("");
    // The Back view is made active and its tool strip takes the focus, which is what the Edit menu
    // acts on.
    window().workspace()->setActiveSubWindow(viewer(2));
    QWidget* strip = viewer(2)->Picture1();
    strip->setFocus();
    ASSERT_EQ(viewer(2)->focusWidget(), strip);
    const QSize stripSize = strip->size();
    // Emitting aboutToShow lets the Edit menu set its items' enabled states before one is read, as
    // a real opening would.
    const auto enabled = [&](const char* name) {
        emit window().findChild<QMenu*>(QStringLiteral("mnuEdit"))->aboutToShow();
        return window().action(QString::fromLatin1(name))->isEnabled();
    };
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText(QStringLiteral("abc"));
    EXPECT_TRUE(enabled("mnuEditCut"));
    EXPECT_TRUE(enabled("mnuEditCopy"));
    // Cut and Copy are on with the strip focused, but Paste needs an image on the clipboard, not
    // text.
    EXPECT_FALSE(enabled("mnuEditPaste")) << "text is no picture";

    QImage green(7, 3, QImage::Format_RGB32);
    green.fill(Qt::green);
    clipboard->setImage(green);
    EXPECT_TRUE(enabled("mnuEditPaste"));
    trigger("mnuEditPaste");
    // Paste puts the 7 by 3 image in the strip.
    EXPECT_EQ(static_cast<QLabel*>(strip)->pixmap().size(), QSize(7, 3));
    clipboard->clear();
    // The clipboard is cleared first, so the image found there after Cut comes from the strip.
    trigger("mnuEditCut");
    EXPECT_EQ(clipboard->image().pixel(0, 0), green.pixel(0, 0));
    EXPECT_TRUE(static_cast<QLabel*>(strip)->pixmap().isNull());
    // The strip keeps its size when its picture is cut.
    EXPECT_EQ(strip->size(), stripSize);
}

TEST_F(PreviewWindows, NewProjectKeepsTheMainWindowInItsPlace) {
    // As the program starts: the preview views installed before the main window first shows.
    config("[Pitchwright]\r\nPreviews=1\r\n");
    auto real = std::make_unique<VornPreviews>(window());
    views = real.get();
    window().setPreviewSystem(std::move(real));
    previews = nullptr;
    // The window is placed and shown before any project, and the native handle and frame recorded
    // once it is exposed.
    window().move(129, 179);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    const WId native = window().winId();
    const QRect place = window().frameGeometry();

    // The views' OpenGL arrives with the first project. A native window made anew then would
    // be placed afresh by a window manager (to the screen's corner).
    for (const char* round : {"first project", "second project"}) {
        SCOPED_TRACE(round);
        trigger("mnuFileNew");
        // Pending events run here, so a native window made anew or a move would show up in the
        // checks.
        QCoreApplication::processEvents();
        EXPECT_TRUE(viewer(0)->isVisible());
        // The same native window and frame after each new project: the views' OpenGL must not make
        // the main window anew.
        EXPECT_EQ(window().winId(), native);
        EXPECT_EQ(window().frameGeometry(), place);
    }
}
