// The atlas settings window: the distance box, OK, Cancel, Esc and the close box, and the two
// programs' stores.
#include "skarp/atlas/frmSettings.h"
#include "tests/common/test_support.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace skarp;

namespace {

// Looks a child widget up by object name and type; a missing one is reported with its name but the
// null result is still returned, and callers use it directly.
template <class T>
T* child(QWidget& window, const char* name) {
    auto* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// `ui` comes from ScriptedTest and collects what a window stores under `settings`; `variables` is
// handed to every window, so the tests can check what OK, Cancel, Esc and the close box leave in
// it.
class SettingsWindow : public testsupport::ScriptedTest {
protected:
    // The window is shown, activated and awaited before any key is sent, because the focus checks
    // (OK first in the tab order, Tab leaving the box) need an active window; the caller owns what
    // is returned.
    std::unique_ptr<frmSettings> open(const AtlasVariant& variant) {
        auto window = std::make_unique<frmSettings>(variant, variables);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }
    /// Types a text into the distance box and leaves it with Tab.
    static QString typeAndLeave(frmSettings& window, const QString& text) {
        auto* box = child<QLineEdit>(window, "txtMergeDist");
        box->setFocus();
        // Selecting everything first makes the typed text replace the old value instead of being
        // added to it.
        box->selectAll();
        QTest::keyClicks(box, text);
        // Tab takes the focus away, and the returned text is what the box shows after that, so
        // each case sees the text as the window rewrites it on leaving.
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_FALSE(box->hasFocus());
        return box->text();
    }
    // Read back by the first test as FlipU off, FlipV on and a distance of "0.5"; Merge starts
    // checked, since the first click on it disables the box.
    AtlasSettings variables{0, 1, 1, 1, 0.5f};
};

} // namespace

TEST_F(SettingsWindow, ShowsTheVariablesAndNormalisesTheDistance) {
    auto w = open(kSkarpVariant);
    EXPECT_EQ(w->windowTitle(), "Skarp - Settings");
    EXPECT_EQ(w->objectName(), "frmSettings");
    EXPECT_FALSE(child<QCheckBox>(*w, "chkFlipU")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*w, "chkFlipV")->isChecked());
    EXPECT_EQ(child<QLineEdit>(*w, "txtMergeDist")->text(), "0.5");
    EXPECT_TRUE(child<QPushButton>(*w, "cmdOK")->hasFocus()) << "first in the tab order";
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"-3", "0"}, {"1e2", "100"}, {".5", "0.5"}, {"2 5", "25"}, {"1.25", "1.25"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(typeAndLeave(*w, QString::fromLatin1(c.typed)), c.shown);
    }
    // Unchecking Merge disables the box and keeps its text.
    auto* merge = child<QCheckBox>(*w, "chkMerge");
    // A pointer click, not setChecked, so the toggle comes from the mouse as a user makes it.
    QTest::mouseClick(merge, Qt::LeftButton, {}, QPoint(5, merge->height() / 2));
    EXPECT_FALSE(child<QLineEdit>(*w, "txtMergeDist")->isEnabled());
    QTest::mouseClick(merge, Qt::LeftButton, {}, QPoint(5, merge->height() / 2));
    EXPECT_TRUE(child<QLineEdit>(*w, "txtMergeDist")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(*w, "txtMergeDist")->text(), "1.25");
    // Typing and toggling store nothing until OK is pressed.
    EXPECT_TRUE(ui.settings.empty());
}

TEST_F(SettingsWindow, OkStoresAllFiveAndSetsTheVariables) {
    auto w = open(kSkarpVariant);
    child<QCheckBox>(*w, "chkFlipV")->setChecked(false);
    child<QCheckBox>(*w, "chkShade")->setChecked(false);
    child<QCheckBox>(*w, "chkMerge")->setChecked(false);
    QTest::mouseClick(child<QPushButton>(*w, "cmdOK"), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    // All five keys are written, the unchanged FlipU and MergeDist as well as the three cleared
    // boxes.
    const std::map<std::string, std::string> want = {{"Skarp\\Settings\\FlipU", "0"},
                                                     {"Skarp\\Settings\\FlipV", "0"},
                                                     {"Skarp\\Settings\\Shade", "0"},
                                                     {"Skarp\\Settings\\Merge", "0"},
                                                     {"Skarp\\Settings\\MergeDist", "0.5"}};
    EXPECT_EQ(ui.settings, want);
    EXPECT_EQ(variables.FlipV, 0);
    EXPECT_EQ(variables.Merge, 0);
    EXPECT_EQ(variables.MergeDist, 0.5f);

    // Enter presses no button.
    w = open(kSkarpVariant);
    child<QCheckBox>(*w, "chkFlipU")->setChecked(true);
    // The stored FlipU is still the "0" from the first OK: the checked box never reached the
    // store, because Return left the window open.
    QTest::keyClick(child<QPushButton>(*w, "cmdOK"), Qt::Key_Return);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(ui.settings["Skarp\\Settings\\FlipU"], "0");
}

TEST_F(SettingsWindow, CancelEscAndTheCloseBoxStoreNothing) {
    const AtlasSettings before = variables;
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        auto w = open(kSkarpVariant);
        child<QCheckBox>(*w, "chkFlipU")->setChecked(true);
        child<QCheckBox>(*w, "chkShade")->setChecked(false);
        // The "7" is shown in the box but must not reach MergeDist by any of the three ways out.
        typeAndLeave(*w, QStringLiteral("7"));
        if (way == 0)
            QTest::mouseClick(child<QPushButton>(*w, "cmdCancel"), Qt::LeftButton);
        else if (way == 1)
            QTest::keyClick(w.get(), Qt::Key_Escape);
        else
            w->close();
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(ui.settings.empty());
        EXPECT_EQ(variables.FlipU, before.FlipU);
        EXPECT_EQ(variables.Shade, before.Shade);
        EXPECT_EQ(variables.MergeDist, before.MergeDist);
    }
}

TEST_F(SettingsWindow, ImporterStoresUnderItsOwnTitle) {
    // This key under the Skarp prefix is there before the window opens, to show that the Importer
    // leaves it alone.
    ui.settings["Skarp\\Settings\\FlipU"] = std::string("1");
    auto w = open(kImporterVariant);
    EXPECT_EQ(w->windowTitle(), "Settings");
    EXPECT_EQ(w->objectName(), "skarpSettings");
    typeAndLeave(*w, QStringLiteral("2 5"));
    QTest::mouseClick(child<QPushButton>(*w, "cmdOK"), Qt::LeftButton);
    // Six keys: the Skarp one set beforehand plus the five the Importer writes under its own
    // prefix.
    EXPECT_EQ(ui.settings.size(), 6u);
    EXPECT_EQ(ui.settings["Skarp\\Settings\\FlipU"], "1");
    EXPECT_EQ(ui.settings["VORN Pitchwright\\Settings\\MergeDist"], "25");
    EXPECT_EQ(ui.settings["VORN Pitchwright\\Settings\\FlipV"], "1");
    EXPECT_EQ(variables.MergeDist, 25.0f);
}
