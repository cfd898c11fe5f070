// The about box and the texture name dialog, reached from the main window's menus.
#include "pitchwright/app/texturename.h"
#include "pitchwright/app/vornabout.h"
#include "tests/pitchwright/app/shell_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace pitchwright;
using shelltest::ShellTest;
using shelltest::whenShown;

namespace {

// The message expected whenever no system-information program can be started. The scripted
// platform compares title, text, icon and buttons, so all four must match what the about box
// shows.
const platform::ScriptedPlatform::Message kUnavailable{
    "VORN Pitchwright", "System Information Is Unavailable At This Time", platform::Icon::None,
    platform::Buttons::Ok};

// Builds the exclamation-mark Ok message that the texture name dialog shows under the short
// "Pitchwright" title, so each validation case only supplies its wording.
platform::ScriptedPlatform::Message pitchwrightSays(const std::string& text) {
    return {"Pitchwright", text, platform::Icon::Exclamation, platform::Buttons::Ok};
}

} // namespace

// Help > About opens the about box modally. All checks on it run inside the whenShown callback,
// which ends by clicking OK so that trigger can return.
TEST_F(ShellTest, AboutBoxShowsItsTextsAndStartsSystemInformation) {
    // Builds the main window first, so that its Help menu exists to trigger below.
    window();
    // The first registry value the system-information lookup reads. Its path is never created
    // here, yet the test expects it to be started as it stands.
    ui.registry["HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO\\PATH"] =
        "/opt/sysinfo/msinfo";
    // Proves that the callback actually ran. Without this flag, the expectations inside it would
    // pass silently if the dialog never showed.
    bool shown = false;
    whenShown<vornabout>([&](vornabout* about) {
        shown = true;
        EXPECT_EQ(about->windowTitle(), QStringLiteral("About VORN Pitchwright"));
        const struct {
            const char* name;
            const char* text;
        } texts[] = {{"lblTitle", "VORN Pitchwright (1.2)"},
                     {"Label1", "This product is developed by:"},
                     {"Label5", "VAVU Ostrel"}};
        // Each of these labels must hold exactly its fixed text.
        for (const auto& t : texts)
            EXPECT_EQ(about->findChild<QLabel*>(QString::fromLatin1(t.name))->text(),
                      QString::fromLatin1(t.text));
        // The developer labels are only required to be non-empty, not to hold a given text.
        for (const char* developer : {"lblDescription", "Label2", "Label3"})
            EXPECT_FALSE(
                about->findChild<QLabel*>(QString::fromLatin1(developer))->text().isEmpty());
        auto* sysInfo = about->findChild<QPushButton*>(QStringLiteral("cmdSysInfo"));
        EXPECT_EQ(sysInfo->text(), QStringLiteral("&System Info..."));
        // Clicking System Info records one start in ui.starts. Clicking OK then closes the box.
        sysInfo->click();
        about->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    trigger("mnuHelpAbout");
    EXPECT_TRUE(shown);
    // Exactly one start, the one from the click above.
    ASSERT_EQ(ui.starts.size(), 1u);
    EXPECT_EQ(ui.starts[0].program, std::filesystem::path("/opt/sysinfo/msinfo"));
    // The program is launched as a normal window that takes the focus.
    EXPECT_EQ(ui.starts[0].windowStyle, platform::kNormalFocus);
}

// StartSysInfo tries, in order, the registry PATH value, the Shared Tools Location folder, and
// then the [Programs] msinfo32 command. When none of them works, it shows kUnavailable.
TEST_F(ShellTest, SystemInformationFallsBackAndSaysWhenUnavailable) {
    window();
    // Only the second value, naming a folder without MSINFO32.EXE.
    ui.registry["HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools Location\\MSINFO"] =
        home.path().string();
    // The message is queued before the call. The folder has no MSINFO32.EXE, so the lookup shows
    // it and starts nothing.
    ui.expectMessage(kUnavailable, platform::Answer::Ok);
    // Called directly, without opening the about box.
    vornabout::StartSysInfo();
    EXPECT_TRUE(ui.starts.empty());

    // An empty file is enough, because the lookup only checks that the file exists in that folder.
    testsupport::writeFile(home / "MSINFO32.EXE", "");
    vornabout::StartSysInfo();
    ASSERT_EQ(ui.starts.size(), 1u);
    EXPECT_EQ(ui.starts[0].program, home / "MSINFO32.EXE");

    // Without registry values: the [Programs] command, and a start that fails says so.
    ui.registry.clear();
    ui.starts.clear();
    // The command line is split: its first word is the program and the rest become arguments, so
    // "sysinfo-tool --all" gives the arguments {"--all"}.
    config("[Programs]\nmsinfo32=sysinfo-tool --all\n");
    vornabout::StartSysInfo();
    ASSERT_EQ(ui.starts.size(), 1u);
    EXPECT_EQ(ui.starts[0].arguments, std::vector<std::string>{"--all"});
    // With starts made to fail, the found command still ends in the unavailable message.
    ui.startsFail = true;
    ui.expectMessage(kUnavailable, platform::Answer::Ok);
    vornabout::StartSysInfo();
}

// Project > Import Textures for Previews asks for a picture, then asks for a texture name, and
// copies the picture into temp under that name.
TEST_F(ShellTest, PreviewTextureImportNamesTheCopy) {
    // Previews=1 lets the refresh that follows the import reach the preview counter checked at the
    // end.
    config("[Pitchwright]\nPreviews=1\n");
    // A project is needed, because this menu item is disabled until one exists.
    window().createnew(0, "Project1");
    const auto picture = home / "chosen.png";
    // The copy is later compared byte for byte with this content.
    testsupport::writeFile(picture, "\x89PNG picture");
    // The open-file request is checked for its title, first filter pattern and default extension,
    // then answered with the picture.
    ui.expectOpenFile([&](const platform::FileRequest& request) {
        EXPECT_EQ(request.title, "Import texture for preview...");
        EXPECT_EQ(request.filters.at(0).second, "*.png");
        EXPECT_EQ(request.defaultExtension, "png");
        return std::optional<platform::FileAnswer>(platform::FileAnswer{picture});
    });
    // Both messages are queued in the order the two bad names are entered below.
    ui.expectMessage(pitchwrightSays("Enter a texture name."), platform::Answer::Ok);
    ui.expectMessage(pitchwrightSays("A texture name cannot contain / or \\."),
                     platform::Answer::Ok);
    whenShown<texturename>([&](texturename* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select texture name..."));
        // fromfile carries the chosen picture's path into the dialog.
        EXPECT_EQ(dialog->fromfile, picture.string());
        QComboBox* name = dialog->texbox();
        // The name list starts on tp00 and holds 39 names, the same count as the importer's
        // texture box.
        EXPECT_EQ(name->currentText(), QStringLiteral("tp00"));
        EXPECT_EQ(name->count(), 39);
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("okbut"));
        EXPECT_EQ(ok->text(), QStringLiteral("&Ok"));
        // An empty name gives the first message, and the dialog stays open for another try.
        name->setEditText(QString());
        ok->click();
        EXPECT_TRUE(dialog->isVisible()) << "stays open";
        // "../x" contains '/', so the second message shows. The check below on home/x.png confirms
        // that nothing was written outside temp.
        name->setEditText(QStringLiteral("../x"));
        ok->click();
        EXPECT_TRUE(dialog->isVisible()) << "stays open";
        // A valid name closes the dialog. The copy is named adba with the picture's .png
        // extension.
        name->setEditText(QStringLiteral("adba"));
        ok->click();
    });
    // The count is taken before the import so that exactly one refresh can be checked.
    const int previewsBefore = previews->previews;
    trigger("mnuProjectTextures");
    EXPECT_EQ(testsupport::readFile(home / "temp" / "adba.png"), "\x89PNG picture");
    EXPECT_FALSE(std::filesystem::exists(home / "x.png"));
    EXPECT_EQ(previews->previews, previewsBefore + 1) << "then View > Refresh";
}
