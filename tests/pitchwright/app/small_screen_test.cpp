// Windows on a screen of 1024 x 768 pixels, smaller than the stadium importer asks for and too
// small for the Texture Manager with a large picture beside the OIF Editor.
#include "pitchwright/app/PictureBox.h"
#include "pitchwright/app/StadiumImporter.h"
#include "pitchwright/app/vornoifform.h"
#include "pitchwright/app/vorntexture.h"
#include "pitchwright/model/skarpOps.h"
#include "tests/common/window_checks.h"
#include "tests/pitchwright/app/shell_fixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>

using namespace pitchwright;

namespace {

class SmallScreen : public shelltest::ShellTest {};

TEST_F(SmallScreen, TheStadiumImporterIsFittedToTheScreenWithEveryControlInReach) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen, QRect(0, 0, 1024, 768));
    skarpOps::importerState() = {};
    shelltest::writeWallModel(home.path());
    window().createnew(0, "Project1");
    window().show();
    ui.expectOpenFile(
        [&](const platform::FileRequest&) { return platform::FileAnswer{home / "model.3ds"}; });
    ui.expectFolder(home / "tex");
    trigger("mnuToolsImporter");
    auto* importer = window().findChild<StadiumImporter*>();
    ASSERT_TRUE(importer && importer->isVisible());
    const QRect frame = importer->frameGeometry();
    EXPECT_TRUE(screen.contains(frame))
        << frame.x() << ", " << frame.y() << ", " << frame.width() << " x " << frame.height();
    const auto outOfReach = windowcheck::controlsOutOfReach(importer);
    EXPECT_TRUE(outOfReach.empty()) << windowcheck::lines(outOfReach);
}

TEST_F(SmallScreen, TheTextureManagerGrownByAPictureStaysOnTheScreenInFrontOfTheOifEditor) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen, QRect(0, 0, 1024, 768));
    window().createnew(0, "Project1");
    window().project().oif = shelltest::partsModel(1);
    window().refreshPartsInterface(window().project().oif);
    window().show();
    trigger("mnuViewOifEditor");
    vornoifform* editor = window().oifEditor();
    ASSERT_TRUE(editor->isVisible());
    editor->findChild<QPushButton*>(QStringLiteral("texturesmanagerbut"))->click();
    vorntexture* textures = window().textureManager();

    // A 512 x 512 picture makes it about 763 x 547 pixels inside its frame: no room beside
    // the editor is left, so it stands wholly on the screen in front of the editor.
    textures->picture()->setPicture(QPixmap::fromImage(QImage(512, 512, QImage::Format_RGB32)));
    const QRect frame = textures->frameGeometry();
    EXPECT_TRUE(screen.contains(frame))
        << frame.x() << ", " << frame.y() << ", " << frame.width() << " x " << frame.height();
    const auto faults = windowcheck::ownerFaults(textures, editor);
    EXPECT_TRUE(faults.empty()) << windowcheck::lines(faults);
}

} // namespace
