// The config.ini that the build ships into the program folder: what the program reads from it,
// and that the options dialog shows it and writes it back unchanged.
#include "pitchwright/model/VRMLOps.h"
#include "pitchwright/model/optionsOps.h"
#include "stadium/CrowdWizardModel.h"
#include "stadium/fileOps.h"
#include "tests/common/test_support.h"

using namespace pitchwright;
namespace fs = std::filesystem;

namespace {

/// A program folder whose config.ini is a copy of the shipped one.
struct ShippedHome {
    testsupport::TempDir dir;
    testsupport::ProgramHome home{dir.path()};
    fs::path shipped = testsupport::sourceDir() / "platform" / "settings" / "default_config.ini";
    ShippedHome() { fs::copy_file(shipped, dir / "config.ini"); }
};

TEST(ShippedConfig, PreviewsAreOnAndAZoomStepMovesTheCamera) {
    ShippedHome t;
    EXPECT_EQ(stadium::fileOps::getConfig("Pitchwright", "Previews"), "1");
    EXPECT_EQ(stadium::fileOps::getConfig("Previews", "PerspectiveTex"), "1");
    EXPECT_NE(stadium::fileOps::getConfig("Pitchwright", "Starter"), "1") << "no start-up question";

    // The Back view's camera stands 20000 units out; one "+" brings it 2000 nearer.
    stadium::Viewpoint back;
    back.posZ = 20000;
    VRMLOps::CameraControl::zoom(back, 1, VRMLOps::zoomAmount());
    EXPECT_EQ(back.posZ, 18000.0f);

    const auto crowd = stadium::CrowdWizard::loadCrowdWizardSettings();
    EXPECT_EQ(crowd.rowheight, "300");
    EXPECT_EQ(crowd.noofrows, "10");
    EXPECT_EQ(crowd.crowdspacing, "150");
    EXPECT_TRUE(crowd.home);
}

TEST(ShippedConfig, TheOptionsDialogShowsEveryKeyAndWritesTheFileBackUnchanged) {
    ShippedHome t;
    const optionsOps::OptionValues want = {{"previews", "1"},
                                           {"refreshpreviewbox", "1"},
                                           {"viewtextures", "1"},
                                           {"oifeditor", "0"},
                                           {"closeskarp", "0"},
                                           {"optimisecrowdheight", "300"},
                                           {"crowdwizardheight", "300"},
                                           {"noofrows", "10"},
                                           {"crowdspacing", "150"},
                                           {"homecrowd", "1"},
                                           {"vrmlreminder", "0"},
                                           {"newproj", "0"},
                                           {"maxwindow", "0"},
                                           {"zoomamount", "2000"}};
    const auto values = optionsOps::loadOptions();
    EXPECT_EQ(values, want);
    optionsOps::applyOptions(values);
    EXPECT_EQ(testsupport::readFile(t.dir / "config.ini"), testsupport::readFile(t.shipped));
}

} // namespace
