// Windows on a screen of 1024 x 768 pixels, smaller than the stadium importer asks for.
#include "pitchwright/app/StadiumImporter.h"
#include "pitchwright/model/skarpOps.h"
#include "tests/common/window_checks.h"
#include "tests/pitchwright/app/shell_fixture.h"

#include <QGuiApplication>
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

} // namespace
