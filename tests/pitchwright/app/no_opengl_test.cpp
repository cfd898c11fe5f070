// Pitchwright on platforms without OpenGL views (offscreen, minimal): a note in each preview
// view's place and everything else at work, in the main window and in the program itself; and
// one line, not an abort, on a platform that starts without a screen.
#include "pitchwright/app/CortonaViewer.h"
#include "pitchwright/app/vornselectobj.h"
#include "pitchwright/model/VRMLOps.h"
#include "stadium/OIFFile.h"
#include "tests/pitchwright/app/shell_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QTest>
#include <future>

using namespace pitchwright;
namespace fs = std::filesystem;

namespace {

class WithoutOpenGL : public shelltest::ShellTest {};

TEST_F(WithoutOpenGL, PreviewViewsShowANoteAndTheProjectWorksOn) {
    config("[Pitchwright]\r\nPreviews=1\r\n[Previews]\r\nPerspectiveTex=1\r\nZoomAmount=500\r\n");
    window();
    auto real = std::make_unique<VornPreviews>(window());
    VornPreviews* views = real.get();
    window().setPreviewSystem(std::move(real));
    window().show();
    window().createnew(0, "Project1");
    window().project().oif = shelltest::partsModel(3);
    window().refreshPartsInterface(window().project().oif);
    window().loadviews();
    // Drawn as the window system draws them: an OpenGL view would end the program here.
    QTest::qWait(50);
    window().grab();

    const char* const names[] = {"Top", "Right", "Back", "Perspective"};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(names[k]);
        CortonaViewer* v = views->viewer(k);
        EXPECT_TRUE(v->isVisible());
        auto* note = v->findChild<QLabel*>(QStringLiteral("Cortona1"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text().toStdString(),
                  "The 3D previews need OpenGL, which the platform offscreen does not offer");
        EXPECT_TRUE(note->isVisible());
        EXPECT_GT(note->height(), 0);
        // The view files are written as ever, for the view's address.
        EXPECT_EQ(views->sceneAddress(names[k]), VRMLOps::viewFileAddress(names[k]));
        EXPECT_TRUE(fs::exists(home / "temp" / (std::string(names[k]) + ".wrl")));
    }
    for (QWidget* widget : QApplication::allWidgets())
        EXPECT_EQ(qobject_cast<QOpenGLWidget*>(widget), nullptr)
            << widget->objectName().toStdString();

    // The camera buttons and the OIF Objects list work on the files.
    const float before = window().state().previewViews[0].posZ;
    QTest::mouseClick(views->viewer(0)->zoomin(), Qt::LeftButton);
    EXPECT_EQ(window().state().previewViews[0].posZ, before - 500);
    fs::remove(home / "temp" / "Parts.tmp");
    QListWidget* box = window().selectObj()->objectbox();
    ASSERT_EQ(box->count(), 3);
    box->item(1)->setSelected(false);
    EXPECT_TRUE(fs::exists(home / "temp" / "Parts.tmp"));

    // Saving the project's OIF.
    const auto target = home / "stadium.oif";
    ui.expectSaveFile([&](const platform::FileRequest&) {
        return std::optional<platform::FileAnswer>(platform::FileAnswer{target});
    });
    trigger("mnuFileSave");
    EXPECT_EQ(stadium::readOifFile(target).header.partCount, 3);
}

TEST(PitchwrightProgram, RunsOnPlatformsWithoutOpenGLAndEndsInOneLineWithoutAScreen) {
    // Each run gets a few seconds: past the start-up window's two, when the main window with
    // its preview views is first drawn. `timeout` ends a run still going then (status 124).
    // The offscreen platform is also tried beside an X display, where it makes OpenGL contexts
    // yet cannot show OpenGL views. The frame buffer platform on a device that is not there
    // starts without a screen, where no window can open.
    const struct {
        const char* name;
        std::string platformName; // "FB" stands for the missing device
        bool xDisplay;
        int status;
        const char* lastLine;
    } cases[] = {
        {"offscreen", "offscreen", false, 124, nullptr},
        {"minimal", "minimal", false, 124, nullptr},
        {"offscreen beside an X display", "offscreen", true, 124, nullptr},
        {"linuxfb without a screen", "linuxfb:fb=FB", false, 1,
         "pitchwright: cannot open windows (the platform plugin \"linuxfb\" has no screen)"}};
    const auto run = [](const auto& c) {
        testsupport::TempDir home;
        fs::create_directories(home / "rt");
        fs::permissions(home / "rt", fs::perms::owner_all);
        std::string platformName = c.platformName;
        if (const auto at = platformName.find("FB"); at != std::string::npos)
            platformName.replace(at, 2, (home / "fb0").string());
        std::vector<std::string> args = {"-c",
                                         "ulimit -c 0; exec timeout 6 env \"$@\"",
                                         "sh",
                                         "QT_QPA_PLATFORM=" + platformName,
                                         "PITCHWRIGHT_HOME=" + home.path().string(),
                                         "XDG_RUNTIME_DIR=" + (home / "rt").string(),
                                         (testsupport::binDir() / "pitchwright").string()};
        if (!c.xDisplay) {
            args.insert(args.begin() + 3, {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"});
            return testsupport::runProgramFor(std::chrono::seconds(60), "sh", args);
        }
        args.insert(args.begin(), {"-a", "sh"});
        return testsupport::runProgramFor(std::chrono::seconds(60), "xvfb-run", args);
    };
    std::vector<std::future<testsupport::RunResult>> runs;
    for (const auto& c : cases)
        runs.push_back(std::async(std::launch::async, run, c));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto result = runs[i].get();
        if (c.xDisplay && !testsupport::haveTool("xvfb-run"))
            continue;
        EXPECT_EQ(result.exitCode, c.status) << result.err;
        if (c.lastLine) {
            EXPECT_TRUE(result.err.ends_with(std::string("\n") + c.lastLine + "\n")) << result.err;
        }
    }
}

} // namespace
