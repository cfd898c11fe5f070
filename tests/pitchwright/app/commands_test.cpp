// Tools and Help commands, toolbar guards, Save OIF's question and the quit question.
#include "pitchwright/app/vornselectobj.h"
#include "platform/settings/ProgramFolder.h"
#include "stadium/OIFFile.h"
#include "stadium/OIFOps.h"
#include "tests/pitchwright/app/shell_fixture.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace pitchwright;
using shelltest::ShellTest;
using Start = platform::ScriptedPlatform::Start;

namespace {

const platform::ScriptedPlatform::Message kQuit{
    "VORN Pitchwright", "Are you sure you want to quit VORN Pitchwright?   ",
    platform::Icon::Exclamation, platform::Buttons::YesNo};

// The entries a user sees in the list: none while the list itself is hidden, else those
// shown in its viewport.
QStringList visibleEntries(QListWidget* box) {
    QStringList shown;
    if (!box->isVisible())
        return shown;
    for (int i = 0; i < box->count(); ++i) {
        QListWidgetItem* entry = box->item(i);
        if (!entry->isHidden() && box->viewport()->rect().intersects(box->visualItemRect(entry)))
            shown << entry->text();
    }
    return shown;
}

} // namespace

TEST_F(ShellTest, ToolsStartWithTheirArguments) {
    // Installed tools: Kolvo's value names its executable, Brindle's and ZModeler's a folder.
    const auto kolvo = home / "Kolvo" / "kolvo.exe";
    testsupport::writeFile(kolvo, "");
    testsupport::writeFile(home / "Brindle dir" / "brindle", ""); // X.exe is found as X
    testsupport::writeFile(home / "Tools" / "quorl", "");
    ui.registry["HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnholt\\Kolvo\\Install Path"] = kolvo.string();
    ui.registry["HKEY_CURRENT_USER\\Software\\Varnholt\\Brindle\\InstallPath"] =
        (home / "Brindle dir").string();
    ui.registry["HKEY_CURRENT_USER\\Software\\Zanoza Productions\\path"] =
        (home / "missing").string();

    EXPECT_TRUE(window().action(QStringLiteral("mnuToolsKolvo"))->isEnabled());
    EXPECT_TRUE(window().action(QStringLiteral("mnuToolsBrindle"))->isEnabled());
    EXPECT_FALSE(window().action(QStringLiteral("mnuToolsZModeler"))->isEnabled());
    EXPECT_FALSE(window().action(QStringLiteral("mnuToolsRhino"))->isEnabled());

    trigger("mnuToolsKolvo");
    trigger("mnuToolsBrindle");
    trigger("mnuToolsQuorl");
    const std::vector<Start> expected{
        {kolvo, {"/rgbemulation"}, platform::kNormalFocus},
        {home / "Brindle dir" / "brindle", {"/run"}, platform::kNormalFocus},
        {home / "Tools" / "quorl", {}, platform::kNormalFocus}};
    EXPECT_EQ(ui.starts, expected);

    // A tool that cannot start stays silent.
    ui.starts.clear();
    ui.startsFail = true;
    trigger("mnuToolsKolvo");
    EXPECT_EQ(ui.starts.size(), 1u);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ShellTest, QuorlBesideTheProgramWhenTheToolsFolderHasNone) {
    trigger("mnuToolsQuorl");
    ASSERT_EQ(ui.starts.size(), 1u);
    EXPECT_EQ(ui.starts[0].program.filename(), "quorl");
    EXPECT_NE(ui.starts[0].program.parent_path(), home.path() / "Tools");
}

TEST_F(ShellTest, HelpFilesAndPages) {
    config("[Programs]\nhh.exe=\"/usr/bin/help viewer\" --chm\nnotepad=gedit\n"
           "[Addresses]\nContact=https://contact.example.com/\n");
    shelltest::linkGuide(home.path());
    testsupport::writeFile(home / "readme.txt", "read me\r\n");
    trigger("mnuHelpContents");
    trigger("Toolbar1_Help");
    trigger("mnuHelpReadme");
    const Start contents{"/usr/bin/help viewer",
                         {"--chm", (home / "help" / "index.html").string()},
                         platform::kMaximisedFocus};
    const std::vector<Start> expected{
        contents, contents, {"gedit", {(home / "readme.txt").string()}, platform::kNormalFocus}};
    EXPECT_EQ(ui.starts, expected);

    for (const char* name :
         {"mnuHelpSupport", "mnuHelpOnline", "mnuHelpOstrel", "mnuHelpForum", "mnuHelpToolsOnline"})
        trigger(name);
    EXPECT_EQ(ui.urls, (std::vector<std::string>{"https://contact.example.com/Ostrel/contact.php",
                                                 "https://ostrel.example.org/stadiums/Pitchwright",
                                                 "https://ostrel.example.org",
                                                 "https://vavu-fans.example.org",
                                                 "https://varnholt.example.org"}));

    // A viewer that cannot start is reported, naming the file.
    ui.startsFail = true;
    ui.expectMessage({"VORN Pitchwright",
                      "The readme " + (home / "readme.txt").string() +
                          " cannot be shown: gedit could not be started. The program that shows "
                          "it is named in " +
                          (home / "config.ini").string() + ", section [Programs], key notepad.",
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    trigger("mnuHelpReadme");
}

// View Readme opens the readme that comes with the programs, beside the guide, when the program
// folder has none of its own, as a user's folder of an installed copy has not; the readme says
// which version it is and where the guide and the settings are.
TEST_F(ShellTest, ViewReadmeOpensTheReadmeShippedBesideTheProgram) {
    config("[Programs]\nnotepad=gedit\n");
    trigger("mnuHelpReadme");
    const auto shipped = platform::executableFolder() / "readme.txt";
    EXPECT_EQ(ui.starts,
              (std::vector<Start>{{"gedit", {shipped.string()}, platform::kNormalFocus}}));
    EXPECT_TRUE(ui.messages.empty());
    const std::string text = testsupport::readFile(shipped);
    EXPECT_TRUE(text.starts_with("Pitchwright toolset, version ")) << text;
    EXPECT_EQ(text.find('@'), text.find("@example.org")) << "a value left unconfigured";
    for (const char* named :
         {"Help > Contents...", "build/bin/help/index.html",
          "/usr/share/pitchwright/help/index.html", "~/.local/share/Pitchwright/config.ini",
          "build/bin/config.ini", "~/.config/Pitchwright/registry.ini", "Help > Technical Support"})
        EXPECT_NE(text.find(named), std::string::npos) << named;
}

// Every Help command of the main window and of the windows with a Help button starts the viewer
// on its own page of the guide.
TEST_F(ShellTest, EveryHelpCommandOpensItsOwnPage) {
    shelltest::linkGuide(home.path());
    window().createnew(0, "Project1");
    // Opens the window through its menu item and clicks its Help button.
    const auto helpButtonOf = [this](const char* item, const char* name) {
        return [this, item, name] {
            trigger(item);
            QWidget* shown = window().findChild<QWidget*>(QLatin1String(name));
            ASSERT_NE(shown, nullptr);
            shown->findChild<QPushButton*>(QStringLiteral("helpbut"))->click();
            shown->hide();
        };
    };
    const struct {
        const char* name;
        std::function<void()> ask;
        const char* page;
    } commands[] = {
        {"Help > Contents...", [this] { trigger("mnuHelpContents"); }, "index.html"},
        {"the toolbar's Help", [this] { trigger("Toolbar1_Help"); }, "index.html"},
        {"Crowd Building Wizard", helpButtonOf("mnuToolsCrowdWizard", "crowdwizard"),
         "crowdwizard.html"},
        {"Stadium Lighting Wizard", helpButtonOf("mnuToolsLighting", "lightingwizard"),
         "lightingwizard.html"},
        {"Stadium Transformation Wizard", helpButtonOf("mnuToolsTransform", "transformwiz"),
         "transformationwizard.html"},
        {"RAV Convertor",
         [this] {
             shelltest::whenShown<QDialog>([](QDialog* dialog) {
                 dialog->findChild<QPushButton*>(QStringLiteral("helpbut"))->click();
                 dialog->reject();
             });
             trigger("mnuToolsRavConvertor");
         },
         "ravconvertor.html"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        ui.starts.clear();
        c.ask();
        const std::vector<Start> expected{
            {"xdg-open", {(home / "help" / c.page).string()}, platform::kMaximisedFocus}};
        EXPECT_EQ(ui.starts, expected);
    }
    EXPECT_TRUE(ui.messages.empty());
}

// A page, readme or VRML source that cannot be shown is told in a message box naming the file:
// missing, or its viewer ending without showing it, at once or later.
TEST_F(ShellTest, ADocumentThatCannotBeShownIsTold) {
    const auto told = [](const std::string& text) {
        return platform::ScriptedPlatform::Message{
            "VORN Pitchwright", text, platform::Icon::Exclamation, platform::Buttons::Ok};
    };
    // A program folder whose guide has gone.
    std::filesystem::create_directory(home / "help");
    window().createnew(0, "Project1");
    ui.expectMessage(told("The help page " + (home / "help" / "index.html").string() +
                          " cannot be shown: the file is missing."),
                     platform::Answer::Ok);
    trigger("mnuHelpContents");
    ui.expectMessage(told("The help page " + (home / "help" / "crowdwizard.html").string() +
                          " cannot be shown: the file is missing."),
                     platform::Answer::Ok);
    trigger("mnuToolsCrowdWizard");
    window()
        .findChild<QWidget*>(QStringLiteral("crowdwizard"))
        ->findChild<QPushButton*>(QStringLiteral("helpbut"))
        ->click();
    EXPECT_TRUE(ui.starts.empty());

    // The viewer ends without showing the file (xdg-open finding nothing to open it with).
    testsupport::writeFile(home / "readme.txt", "read me\r\n");
    ui.startsExitStatus = 4;
    ui.expectMessage(told("The readme " + (home / "readme.txt").string() +
                          " cannot be shown: xdg-open ended with status 4. A program to show it "
                          "can be named in " +
                          (home / "config.ini").string() + ", section [Programs], key notepad."),
                     platform::Answer::Ok);
    trigger("mnuHelpReadme");
    EXPECT_EQ(ui.pending(), 0u);

    // A real viewer that fails after a while is watched without blocking the window.
    std::filesystem::remove(home / "help");
    shelltest::linkGuide(home.path());
    config("[Programs]\nhh.exe=sh -c \"sleep 0.2; exit 3\" viewer\n");
    ui.recordStarts = false;
    ui.expectMessage(told("The help page " + (home / "help" / "index.html").string() +
                          " cannot be shown: sh ended with status 3. The program that shows it "
                          "is named in " +
                          (home / "config.ini").string() + ", section [Programs], key hh.exe."),
                     platform::Answer::Ok);
    trigger("mnuHelpContents");
    EXPECT_EQ(ui.pending(), 1u) << "told before the viewer ended";
    for (int i = 0; i < 200 && ui.pending() > 0; ++i)
        QTest::qWait(25);
    EXPECT_EQ(ui.pending(), 0u);

    // xdg-open that looks for a browser longer than a failure is otherwise believed, and finds
    // none: its word is told, with what to install.
    const auto opener = home / "slow" / "xdg-open";
    testsupport::writeFile(opener, "#!/bin/sh\nsleep 5.5\nexit 3\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    config("[Programs]\nhh.exe=" + opener.string() + "\n");
    ui.expectMessage(told("The help page " + (home / "help" / "index.html").string() +
                          " cannot be shown: " + opener.string() +
                          " found no program to show it (status 3). A web browser is needed: "
                          "install one, or name the program that shows it in " +
                          (home / "config.ini").string() + ", section [Programs], key hh.exe."),
                     platform::Answer::Ok);
    trigger("Toolbar1_Help");
    for (int i = 0; i < 600 && ui.pending() > 0; ++i)
        QTest::qWait(25);
    EXPECT_EQ(ui.pending(), 0u);
}

// The web pages of the Help menu go to the desktop's opener. Where it finds no browser (its
// status 3, as xdg-open ends on a machine without one) each page is told as a help page is:
// what is needed, and the setting that names a browser.
TEST_F(ShellTest, AWebPageThatCannotBeShownIsTold) {
    const testsupport::StandInOpener opener(home / "bin", 3);
    ui.urlsRun = true;
    const struct {
        const char* item;
        const char* address;
    } pages[] = {
        {"mnuHelpSupport", "https://ostrel.example.org/Ostrel/contact.php"},
        {"mnuHelpOnline", "https://ostrel.example.org/stadiums/Pitchwright"},
        {"mnuHelpOstrel", "https://ostrel.example.org"},
        {"mnuHelpForum", "https://vavu-fans.example.org"},
        {"mnuHelpToolsOnline", "https://varnholt.example.org"},
    };
    std::string opened;
    for (const auto& p : pages) {
        SCOPED_TRACE(p.item);
        ui.expectMessage({"VORN Pitchwright",
                          std::string("The web page ") + p.address +
                              " cannot be shown: xdg-open found no program to show it (status "
                              "3). A web browser is needed: install one, or name the program "
                              "that shows it in " +
                              (home / "config.ini").string() + ", section [Programs], key browser.",
                          platform::Icon::Exclamation, platform::Buttons::Ok},
                         platform::Answer::Ok);
        trigger(p.item);
        for (int i = 0; i < 400 && ui.pending() > 0; ++i)
            QTest::qWait(25);
        EXPECT_EQ(ui.pending(), 0u);
        opened += std::string(p.address) + "\n";
    }
    EXPECT_EQ(opener.opened(), opened);
}

TEST_F(ShellTest, BrowserFromConfig) {
    config("[Programs]\nbrowser=firefox --new-window\n");
    trigger("mnuHelpOstrel");
    EXPECT_TRUE(ui.urls.empty());
    const std::vector<Start> expected{
        {"firefox", {"--new-window", "https://ostrel.example.org"}, platform::kNormalFocus}};
    EXPECT_EQ(ui.starts, expected);
}

TEST_F(ShellTest, VrmlSourcesOpenInNotepad) {
    config("[Programs]\nnotepad=gedit\n");
    window().createnew(0, "Project1");
    for (const char* view : {"Top", "Perspective", "Back", "Right"})
        testsupport::writeFile(home / "temp" / (std::string(view) + ".wrl"), "#VRML V2.0 utf8\n");
    for (const char* view : {"Top", "Perspective", "Back", "Right"})
        trigger((std::string("mnuViewSource") + view).c_str());
    ASSERT_EQ(ui.starts.size(), 4u);
    EXPECT_EQ(ui.starts[0].arguments,
              std::vector<std::string>{(home / "temp" / "Top.wrl").string()});
    EXPECT_EQ(ui.starts[3].arguments,
              std::vector<std::string>{(home / "temp" / "Right.wrl").string()});
    EXPECT_EQ(ui.starts[0].windowStyle, platform::kNormalFocus);

    // A source the previews have not written is told, not opened empty.
    std::filesystem::remove(home / "temp" / "Back.wrl");
    ui.expectMessage({"VORN Pitchwright",
                      "The VRML source " + (home / "temp" / "Back.wrl").string() +
                          " cannot be shown: the file is missing.",
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    trigger("mnuViewSourceBack");
    EXPECT_EQ(ui.starts.size(), 4u);
}

TEST_F(ShellTest, ToolbarGuardsAndOptionsButton) {
    // Save before any project writes nothing and asks nothing.
    trigger("Toolbar1_Save");
    EXPECT_TRUE(ui.fileRequests.empty());
    ui.expectMessage({"VORN Pitchwright", "Add 'Properties' button code.", platform::Icon::None,
                      platform::Buttons::Ok},
                     platform::Answer::Ok);
    trigger("Toolbar1_Options");
    trigger("Toolbar1_New");
    EXPECT_EQ(window().windowTitle(), QStringLiteral("VORN Pitchwright - [design] - [Project1]"));
}

TEST_F(ShellTest, SaveOifOntoAnExistingFileAsksOneQuestion) {
    window().createnew(0, "Project1");
    window().project().oif = shelltest::partsModel(2);
    const auto target = home / "stadium.oif";
    testsupport::writeFile(target, "old");
    ui.expectSaveFile([&](const platform::FileRequest& request) {
        EXPECT_EQ(request.title, "Export OIF file...");
        EXPECT_EQ(request.flags & platform::kOfnOverwritePrompt, 0u)
            << "the dialog asks no question of its own";
        return std::optional<platform::FileAnswer>(platform::FileAnswer{target});
    });
    ui.expectMessage({"Save As",
                      target.string() + " already exists.   \r\nDo you want to replace it?   ",
                      platform::Icon::Exclamation, platform::Buttons::YesNo},
                     platform::Answer::Yes);
    trigger("mnuFileSave");
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(stadium::readOifFile(target).header.partCount, 2);
}

// Save OIF with a name typed without its type: the type chosen in the dialog gives it, an OIF
// file or, through the converter, the game's ".o" file.
TEST_F(ShellTest, SaveOifGivesANameTypedWithoutItsTypeTheTypeChosen) {
    window().createnew(0, "Project1");
    window().project().oif = shelltest::partsModel(2);
    ui.recordStarts = false;
    ui.registry["HKEY_CURRENT_USER\\Software\\Varnholt\\Brindle\\InstallPath"] =
        testsupport::binDir().string();
    const struct {
        const char* typed;
        int type;
        const char* written;
    } cases[] = {{"noext", 1, "noext.oif"}, {"my", 2, "my.o"}, {"both.oif", 2, "both.oif"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ui.expectSaveFile([&](const platform::FileRequest&) {
            return std::optional<platform::FileAnswer>(
                platform::FileAnswer{home / c.typed, c.type});
        });
        trigger("mnuFileSave");
        EXPECT_TRUE(ui.messages.empty()) << ui.messages.back().text;
        EXPECT_TRUE(std::filesystem::is_regular_file(home / c.written));
        if (std::string(c.written) != c.typed) {
            EXPECT_FALSE(std::filesystem::exists(home / c.typed));
        }
    }
    // What the converter wrote is the model: read back through it.
    EXPECT_EQ(stadium::readOifFile(home / "noext.oif").header.partCount, 2);
    stadium::OIFOps::convertOToOif(home / "my.o", home / "back.oif");
    EXPECT_EQ(stadium::readOifFile(home / "back.oif"), stadium::readOifFile(home / "noext.oif"));
}

TEST_F(ShellTest, QuitQuestion) {
    window().show();
    // Without a project, No leaves the main window empty.
    ui.expectMessage(kQuit, platform::Answer::No);
    EXPECT_FALSE(window().close());
    EXPECT_TRUE(window().isVisible());
    EXPECT_FALSE(window().selectObj()->isVisible());

    // With a project, No brings the selection window back with every entry selected.
    window().createnew(0, "Project1");
    window().project().oif = shelltest::partsModel(3);
    window().refreshPartsInterface(window().project().oif);
    QListWidget* box = window().selectObj()->objectbox();
    const QStringList parts = {QStringLiteral("Part 0                      "),
                               QStringLiteral("Part 1                      "),
                               QStringLiteral("Part 2                      ")};
    EXPECT_EQ(visibleEntries(box), parts);
    box->item(1)->setSelected(false);
    ui.expectMessage(kQuit, platform::Answer::No);
    trigger("mnuFileExit");
    EXPECT_TRUE(ended.empty());
    EXPECT_TRUE(window().selectObj()->isVisible());
    EXPECT_EQ(visibleEntries(box), parts) << "the list shows the parts as before";
    ASSERT_EQ(box->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(box->item(i)->isSelected()) << i;

    // Its own close box, then the next showing: the list is empty until the next refill.
    window().selectObj()->close();
    EXPECT_FALSE(window().selectObj()->isVisible());
    EXPECT_EQ(box->count(), 0);
    window().showselectobj();
    window().refreshPartsInterface(window().project().oif);
    EXPECT_EQ(visibleEntries(box), parts);

    ui.expectMessage(kQuit, platform::Answer::Yes);
    EXPECT_TRUE(window().close());
    EXPECT_EQ(ended, std::vector<int>{0});
}

TEST_F(ShellTest, BatchToolShowsTheMenuCommands) {
    const auto kolvo = home / "kolvo";
    testsupport::writeFile(kolvo, "");
    const auto coretool = testsupport::binDir() / "coretool";
    const auto run = testsupport::runProgram(
        coretool, {"menu-command", home.path().string(), "kolvo", "--registry",
                   "HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnholt\\Kolvo\\Install Path=" +
                       (home / "kolvo.exe").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "installed|1\nstart|" + kolvo.string() + "|1|/rgbemulation\n");
    const auto page =
        testsupport::runProgram(coretool, {"menu-command", home.path().string(), "online"});
    EXPECT_EQ(page.out, "url|https://ostrel.example.org/stadiums/Pitchwright\n");
}

TEST_F(ShellTest, EveryItemAsANewUserWouldTryIt) {
    // Every enabled menu item and toolbar button, before and after a project; modal windows
    // are closed as soon as they are up, questions take their first button.
    ui.lenient = true;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(20);
    window().show();
    const auto tryEverything = [this] {
        QList<QAction*> actions = window().findChildren<QAction*>();
        for (QAction* a : actions) {
            const QString name = a->objectName();
            if (name.isEmpty() || name == QLatin1String("mnuFileExit") || !a->isEnabled() ||
                a->menu())
                continue;
            SCOPED_TRACE(name.toStdString());
            a->trigger();
            QApplication::processEvents();
        }
    };
    tryEverything();
    window().createnew(0, "Project1");
    window().project().oif = shelltest::partsModel(3);
    window().refreshPartsInterface(window().project().oif);
    tryEverything();
    EXPECT_TRUE(ended.empty());
    EXPECT_TRUE(window().isVisible());
}
