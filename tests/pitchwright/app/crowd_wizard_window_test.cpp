// The Crowd Building Wizard and the RAV Convertor dialog, driven as a user would.
#include "pitchwright/app/crowdwizard.h"
#include "pitchwright/app/rhinoravconv.h"
#include "stadium/OIFOps.h"
#include "stadium/RhinoScript.h"
#include "stadium/fileOps.h"
#include "tests/pitchwright/app/shell_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

using namespace pitchwright;
using shelltest::ShellTest;

namespace {

// Counts the wizard's calls for a refresh of the parts interface and of the previews, and ignores
// the other two calls, so that a test can tell whether and when the wizard asked the editor to
// redraw.
class CountingServices final : public stadium::EditorServices {
public:
    int parts = 0, previews = 0;
    void refreshPartsInterface() override { ++parts; }
    void refreshPreviews(const stadium::OIFFile&, const stadium::SceneSettings&) override {
        ++previews;
    }
    void refreshPreviewParts() override {}
    void setObjectBoxDoIt(bool) override {}
};

// A widget that is not found is a failed expectation naming it; the pointer is returned as found,
// null included.
template <class T>
T* child(QWidget& window, const char* name) {
    auto* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The project starts with an empty OIF model, so any parts a test sees afterwards were made by the
// wizard.
class CrowdWizardWindow : public ShellTest {
protected:
    CrowdWizardWindow() { project.oif = stadium::OIFOps::newEmptyOif(); }
    // The wizard is built over the fixture's project, services and model, so a test reads its
    // results from those members.
    std::unique_ptr<crowdwizard> open() {
        auto wizard = std::make_unique<crowdwizard>(project, services, model);
        // With delete-on-close off, closing only hides the wizard; the unique_ptr stays its one
        // owner, and a test can still check isVisible() and finished() after a close.
        wizard->setAttribute(Qt::WA_DeleteOnClose, false);
        wizard->show();
        return wizard;
    }
    void click(QWidget& window, const char* name) { child<QAbstractButton>(window, name)->click(); }

    stadium::Project project;
    CountingServices services;
    stadium::mdl3DS::Model3DS model;
};

// The question asked when the wizard is closed before it has finished: No keeps it open, Yes lets
// it close.
const platform::ScriptedPlatform::Message kExitQuestion{
    "Crowd Building Wizard", "Are you sure you want to exit the wizard?   ",
    platform::Icon::Question, platform::Buttons::YesNo};

} // namespace

// Without settings the options page shows its defaults, and Back is off on the first page.
TEST_F(CrowdWizardWindow, SettingsFillTheOptionsPage) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "Crowd Building Wizard");
    EXPECT_EQ(child<QLineEdit>(*w, "rowheight")->text(), "0");
    EXPECT_TRUE(child<QRadioButton>(*w, "venuebutton_1")->isChecked());
    EXPECT_FALSE(child<QPushButton>(*w, "backbut")->isEnabled());

    // The settings are read when the wizard opens, so a fresh wizard is opened after writing them;
    // the new one replaces and destroys the first. Each number is shown in its shortest form:
    // "300.00" as "300", "12abc" as "12", "150.50" as "150.5".
    config("[Crowd Wizard]\nCrowdHeight=300.00\nNoOfRows=12abc\nCrowdSpacing=150.50\nHome=1\n");
    w = open();
    EXPECT_EQ(child<QLineEdit>(*w, "rowheight")->text(), "300");
    EXPECT_EQ(child<QLineEdit>(*w, "noofrows")->text(), "12");
    EXPECT_EQ(child<QLineEdit>(*w, "crowdspacing")->text(), "150.5");
    EXPECT_TRUE(child<QRadioButton>(*w, "venuebutton_0")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(*w, "rowoption_1")->isChecked());
    EXPECT_FALSE(child<QLineEdit>(*w, "noofrows")->isEnabled());
}

// Next on the file page is off until a file has been chosen.
TEST_F(CrowdWizardWindow, FromFileNeedsAnExistingFileAndSkipsTheCornerPage) {
    testsupport::writeFile(home / "stand.3ds", "x");
    auto w = open();
    auto* next = child<QPushButton>(*w, "nextbut");
    click(*w, "nextbut");
    EXPECT_EQ(w->currentPage(), 1);
    EXPECT_FALSE(next->isEnabled());

    ui.expectOpenFile([&](const platform::FileRequest& r) {
        EXPECT_EQ(r.title, "Import crowd 3ds file...");
        return platform::FileAnswer{home / "stand.3ds"};
    });
    click(*w, "getfile");
    EXPECT_EQ(child<QLineEdit>(*w, "file3dsname")->text().toStdString(),
              (home / "stand.3ds").string());
    EXPECT_TRUE(next->isEnabled());
    // A cancelled open dialog clears the chosen name and turns Next off again.
    ui.expectOpenFile([](const platform::FileRequest&) { return std::nullopt; });
    click(*w, "getfile");
    EXPECT_EQ(child<QLineEdit>(*w, "file3dsname")->text(), "");
    EXPECT_FALSE(next->isEnabled());

    // Typed corners need no file, so Next comes back on.
    child<QRadioButton>(*w, "polyfrom_1")->click();
    EXPECT_TRUE(next->isEnabled());
    click(*w, "nextbut");
    EXPECT_EQ(w->currentPage(), 2);
    // After switching to a file on the corner page, Next goes on to the options page (3), and Back
    // then skips the corner page and returns to page 1.
    child<QRadioButton>(*w, "polyfrom_0")->setChecked(true);
    click(*w, "nextbut");
    EXPECT_EQ(w->currentPage(), 3);
    click(*w, "backbut");
    EXPECT_EQ(w->currentPage(), 1);
}

// Goes from the first page to the corner page, with typed corners chosen on the way.
TEST_F(CrowdWizardWindow, TypedStandMakesCrowdsThenFinishedRefreshes) {
    auto w = open();
    child<QRadioButton>(*w, "polyfrom_1")->click();
    click(*w, "nextbut");
    click(*w, "nextbut");
    // A stand 2000 long, rising 300 over a depth of 900.
    const char* corners[4][3] = {
        {"0", "0", "0"}, {"2000", "0", "0"}, {"2000", "300", "900"}, {"0", "300", "900"}};
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        child<QLineEdit>(*w, ("xbox_" + n).c_str())->setText(corners[i][0]);
        child<QLineEdit>(*w, ("ybox_" + n).c_str())->setText(corners[i][1]);
        child<QLineEdit>(*w, ("zbox_" + n).c_str())->setText(corners[i][2]);
    }
    click(*w, "nextbut");
    child<QLineEdit>(*w, "rowheight")->setText("300.00");
    child<QLineEdit>(*w, "crowdspacing")->setText("150");
    child<QRadioButton>(*w, "venuebutton_0")->setChecked(true);
    click(*w, "nextbut");
    // Making the crowds takes the wizard to the last page, under one progress window. The parts
    // interface is not refreshed until Finished.
    EXPECT_EQ(w->currentPage(), 4);
    EXPECT_EQ(child<QPushButton>(*w, "nextbut")->text(), "&Finished");
    EXPECT_EQ(project.oif.parts.size(), 4u);
    EXPECT_EQ(project.oif.parts[0].name.trimmed(), "Part 0 [rwh0]");
    EXPECT_EQ(services.parts, 0);
    EXPECT_EQ(ui.progressLog, (std::vector<std::string>{"show:Creating crowds...", "hide"}));

    // Finished closes the wizard and refreshes the parts interface and the previews once each.
    click(*w, "nextbut"); // "&Finished": no question
    EXPECT_TRUE(w->finished());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(services.parts, 1);
    EXPECT_EQ(services.previews, 1);
}

// Three Next clicks go from page 0 through the file and corner pages to the options page (3).
TEST_F(CrowdWizardWindow, RefusedRowsStayOnTheOptionsPage) {
    auto w = open();
    child<QRadioButton>(*w, "polyfrom_1")->click();
    for (int i = 0; i < 3; ++i)
        click(*w, "nextbut");
    child<QRadioButton>(*w, "rowoption_0")->click();
    EXPECT_TRUE(child<QLineEdit>(*w, "noofrows")->isEnabled());
    // Zero rows with a fixed number of rows is refused with a message; the wizard stays on the
    // options page and makes no part.
    child<QLineEdit>(*w, "noofrows")->setText("0");
    ui.expectMessage({"Crowd Building Wizard",
                      "The crowd cannot be made: it would get no rows. Give a number of rows "
                      "from 1 to 32767, or a positive crowd spacing.",
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    click(*w, "nextbut");
    EXPECT_EQ(w->currentPage(), 3);
    EXPECT_TRUE(project.oif.parts.empty());
}

// Cancel asks the exit question first; No leaves the wizard open.
TEST_F(CrowdWizardWindow, ClosingUnfinishedAsksAndRefreshesMadeCrowds) {
    auto w = open();
    ui.expectMessage(kExitQuestion, platform::Answer::No);
    click(*w, "cancelbut");
    EXPECT_TRUE(w->isVisible());

    child<QRadioButton>(*w, "polyfrom_1")->click();
    for (int i = 0; i < 3; ++i)
        click(*w, "nextbut");
    child<QLineEdit>(*w, "crowdspacing")->setText("150"); // the corners stay 0: one flat row
    click(*w, "nextbut");
    ASSERT_EQ(w->currentPage(), 4);
    // Closing after crowds were made still asks, and on Yes refreshes what was made, as Finished
    // does.
    ui.expectMessage(kExitQuestion, platform::Answer::Yes);
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(services.parts, 1);
    EXPECT_EQ(services.previews, 1);
}

// The Help button starts the viewer, maximised, on the wizard's own page of the guide.
TEST_F(CrowdWizardWindow, HelpOpensItsTopic) {
    auto w = open();
    shelltest::linkGuide(home.path());
    click(*w, "helpbut");
    ASSERT_EQ(ui.starts.size(), 1u);
    EXPECT_EQ(ui.starts[0].arguments.back(), (home / "help" / "crowdwizard.html").string());
    EXPECT_EQ(ui.starts[0].windowStyle, platform::kMaximisedFocus);
}

TEST_F(ShellTest, ToolsMenuOpensTheCrowdWizardAndTheRavConvertor) {
    // Builds the main window before the handler is set. The handler is registered before the
    // command, so the RAV Convertor is checked and rejected as soon as it is shown.
    window();
    shelltest::whenShown<QDialog>([](QDialog* dialog) {
        EXPECT_EQ(dialog->objectName(), "rhinoravconv");
        EXPECT_EQ(dialog->windowTitle(), "Rhino Tools | RAV Convertor");
        dialog->reject();
    });
    trigger("mnuToolsRavConvertor");
    // The Crowd Building Wizard is opened only after a project has been created; the test then
    // expects it shown on its first page.
    window().createnew(0, "Project1");
    trigger("mnuToolsCrowdWizard");
    auto* wizard = window().findChild<crowdwizard*>();
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->currentPage(), 0);
}

// OK stays off until the RAV text, the texture folder and the script file have all been chosen.
TEST_F(ShellTest, RavConvertorWritesTheScript) {
    const auto quorlExport = testsupport::testDataDir() / "stadium/rhino_crowd_29.txt";
    rhinoravconv dialog;
    dialog.show();
    auto* ok = dialog.findChild<QPushButton*>("okbut");
    EXPECT_FALSE(ok->isEnabled());
    ui.expectOpenFile([&](const platform::FileRequest& r) {
        EXPECT_EQ(r.title, "Export RAV Text file...");
        EXPECT_EQ(r.defaultExtension, "txt");
        return platform::FileAnswer{quorlExport};
    });
    dialog.findChild<QPushButton*>("ravbut")->click();
    ui.expectFolder(home / "tex");
    dialog.findChild<QPushButton*>("texbut")->click();
    // The chosen folder is shown with a "/" added after it.
    EXPECT_EQ(dialog.findChild<QLineEdit*>("texbox")->text().toStdString(),
              (home / "tex").string() + "/");
    EXPECT_FALSE(ok->isEnabled());
    ui.expectSaveFile([&](const platform::FileRequest& r) {
        EXPECT_EQ(r.title, "Save RhinoScipt...");
        return platform::FileAnswer{home / "crowd script.txt"};
    });
    dialog.findChild<QPushButton*>("rhinobut")->click();
    ASSERT_TRUE(ok->isEnabled());
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The expected script is made by the script builder itself from the same lines and texture
    // folder, so the file written must equal it byte for byte.
    std::size_t bad = 0;
    const auto lines = stadium::fileOps::readTextLines(quorlExport);
    const auto expected =
        stadium::RhinoScript::scriptFromRavText(*lines, (home / "tex").string() + "/", bad);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(testsupport::readFile(home / "crowd script.txt"), *expected);
}

TEST_F(ShellTest, RavConvertorStaysOpenAfterARefusal) {
    // The text has only the two header lines, so its third line is the first that does not fit.
    testsupport::writeFile(home / "bad.txt", "EXMODE=29\r\nOBJECTS=3\r\n");
    rhinoravconv dialog;
    dialog.show();
    ui.expectOpenFile(
        [&](const platform::FileRequest&) { return platform::FileAnswer{home / "bad.txt"}; });
    dialog.findChild<QPushButton*>("ravbut")->click();
    // A folder chosen with its "/" already at the end is shown as chosen, with no second "/".
    ui.expectFolder(home / "tex/");
    dialog.findChild<QPushButton*>("texbut")->click();
    EXPECT_EQ(dialog.findChild<QLineEdit*>("texbox")->text().toStdString(),
              (home / "tex/").string());
    ui.expectSaveFile(
        [&](const platform::FileRequest&) { return platform::FileAnswer{home / "out.txt"}; });
    dialog.findChild<QPushButton*>("rhinobut")->click();
    ui.expectMessage({"VORN Pitchwright",
                      "The file " + (home / "bad.txt").string() +
                          " is not RAV exported text of crowd quads: line 3 is not as expected. "
                          "Nothing was written.",
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    // The refusal comes only when OK is pressed: the dialog is not accepted and no script file is
    // created.
    dialog.findChild<QPushButton*>("okbut")->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(std::filesystem::exists(home / "out.txt"));
}
