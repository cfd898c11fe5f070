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
#include <QScrollArea>
#include <QScrollBar>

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

// Whatever the size of the picture imported, the Texture Manager lies wholly on the screen, its
// close box in reach, and what does not fit of the picture scrolls inside it.
TEST_F(SmallScreen, TheTextureManagerStaysOnTheScreenWhateverThePictureImported) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen, QRect(0, 0, 1024, 768));
    ui.recordStarts = false;
    window().createnew(0, "Project1");
    window().project().oif = shelltest::partsModel(1);
    window().refreshPartsInterface(window().project().oif);
    window().show();
    trigger("mnuViewOifEditor");
    window().oifEditor()->findChild<QPushButton*>(QStringLiteral("texturesmanagerbut"))->click();
    vorntexture* textures = window().textureManager();
    ASSERT_TRUE(textures->isVisible());
    auto* area = textures->findChild<QScrollArea*>(QStringLiteral("picturearea"));
    ASSERT_NE(area, nullptr);
    // Scroll bars only where the picture does not fit: a bar takes room from the picture across
    // it, which the window gives where the screen has it.
    const struct {
        QSize picture;
        bool across, down;
    } cases[] = {{{800, 608}, true, false},
                 {{1600, 200}, true, false},
                 {{200, 1200}, false, true},
                 {{1400, 1100}, true, true}};
    for (const auto& c : cases) {
        const QSize picture = c.picture;
        SCOPED_TRACE(std::to_string(picture.width()) + " x " + std::to_string(picture.height()));
        const auto file = home / "picture.png";
        QImage image(picture, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
        ui.expectOpenFile([&file](const platform::FileRequest&) {
            return std::optional<platform::FileAnswer>(platform::FileAnswer{file});
        });
        textures->findChild<QPushButton*>(QStringLiteral("importtex"))->click();
        ASSERT_EQ(ui.pending(), 0u);
        ASSERT_EQ(textures->picture()->size(), picture);

        const QRect frame = textures->frameGeometry();
        EXPECT_TRUE(screen.contains(frame))
            << frame.x() << ", " << frame.y() << ", " << frame.width() << " x " << frame.height();
        EXPECT_EQ(area->horizontalScrollBar()->isVisible(), c.across);
        EXPECT_EQ(area->verticalScrollBar()->isVisible(), c.down);
        // The picture's every pixel can be scrolled into sight.
        const QSize seen = area->viewport()->size();
        EXPECT_EQ(seen.width() + area->horizontalScrollBar()->maximum(), picture.width());
        EXPECT_EQ(seen.height() + area->verticalScrollBar()->maximum(), picture.height());
        EXPECT_TRUE(textures->rect().contains(area->geometry()));
        const auto outOfReach = windowcheck::controlsOutOfReach(textures);
        EXPECT_TRUE(outOfReach.empty()) << windowcheck::lines(outOfReach);
    }
}

} // namespace
