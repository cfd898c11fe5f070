// The five atlas settings: the distance box's normalisation, reading with defaults, storing.
#include "skarp/AtlasSettings.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

using namespace skarp;

// Negatives, a leading plus and text with no number all become 0, blanks vanish, ".5" gains its
// zero, and 1e999 clamps to the largest single-precision value. Each wanted text is a fixed point,
// which the second check relies on.
TEST(AtlasSettings, DistanceTextIsNormalisedOnLeavingTheBox) {
    const struct {
        const char* in;
        const char* want;
    } cases[] = {{"-3", "0"},
                 {"1e2", "100"},
                 {".5", "0.5"},
                 {"2 5", "25"},
                 {"1.25", "1.25"},
                 {"abc", "0"},
                 {"", "0"},
                 {"+4", "0"},
                 {"0.30000000000000004", "0.3"},
                 {"1e999", "3.40282346638529E+38"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(normaliseMergeDist(c.in), c.want);
        // Normalising twice changes nothing: OK may normalise again.
        EXPECT_EQ(normaliseMergeDist(normaliseMergeDist(c.in)), c.want);
    }
    // The value and text conversions agree with the normalised box text for simple fractions.
    EXPECT_EQ(mergeDistValue("0.5"), 0.5f);
    EXPECT_EQ(mergeDistText(0.5f), "0.5");
    EXPECT_EQ(mergeDistText(1.25f), "1.25");
}

// The scripted fixture provides ui.settings, the map from key path to stored text that reading
// fills from and storing writes into.
class AtlasSettingsStore : public testsupport::ScriptedTest {};

TEST_F(AtlasSettingsStore, ReadsEachKeyWithItsDefault) {
    // Keys take the form TITLE\Settings\NAME. FlipU is left out, so it takes the value from the
    // defaults.
    ui.settings = {{"Skarp\\Settings\\FlipV", "0"},
                   {"Skarp\\Settings\\Merge", "banana"},
                   {"Skarp\\Settings\\Shade", "70000"},
                   {"Skarp\\Settings\\MergeDist", "1.5"}};
    const AtlasSettings s = readAtlasSettings("Skarp", kSkarpSettingDefaults);
    EXPECT_EQ(s.FlipU, 0);
    EXPECT_EQ(s.FlipV, 0);
    EXPECT_EQ(s.Shade, 1) << "beyond 16 bits: the default";
    EXPECT_EQ(s.Merge, 1) << "no number: the default";
    EXPECT_EQ(s.MergeDist, 1.5f);

    // A title with no stored keys gets the defaults passed in. Merge and MergeDist take the last
    // two places, as the checks below show.
    const AtlasSettings none = readAtlasSettings("VORN Pitchwright", {0, 1, 1, 0, 0.5f});
    EXPECT_EQ(none.Merge, 0);
    EXPECT_EQ(none.MergeDist, 0.5f);
}

TEST_F(AtlasSettingsStore, StoresUnderTheProgramsTitleOnly) {
    // MergeDist is stored from the text argument. The exact map comparison shows that only the
    // five keys under this title are written.
    storeAtlasSettings("VORN Pitchwright", {0, 0, 0, 0, 0.5f}, "0.5");
    const std::map<std::string, std::string> want = {
        {"VORN Pitchwright\\Settings\\FlipU", "0"},
        {"VORN Pitchwright\\Settings\\FlipV", "0"},
        {"VORN Pitchwright\\Settings\\Shade", "0"},
        {"VORN Pitchwright\\Settings\\Merge", "0"},
        {"VORN Pitchwright\\Settings\\MergeDist", "0.5"}};
    EXPECT_EQ(ui.settings, want);
}
