// The menu bar, toolbar and status bar as the user sees them, before and after a project.
#include "tests/pitchwright/app/shell_fixture.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

using namespace pitchwright;
using shelltest::ShellTest;

namespace {

// One line per item: "menu|caption|shortcut|check|state"; "menu|-" for a separator; items of a
// submenu are listed under "menu>submenu".
std::string dumpMenu(const QString& path, QMenu* menu) {
    // Submenu items follow their parent's own line at once, with the path extended by ">". For
    // example, "&View|Current VRML Source|||off" is followed by "&View>Current VRML
    // Source|Top|||on".
    std::string out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out += path.toStdString() + "|-\n";
            continue;
        }
        // The text keeps its '&' mnemonics. The shortcut is in Qt's portable form, such as Ctrl+N.
        // The check column is empty for items that cannot be checked.
        out += path.toStdString() + "|" + a->text().toStdString() + "|" +
               a->shortcut().toString().toStdString() + "|" +
               (a->isCheckable() ? (a->isChecked() ? "checked" : "unchecked") : "") + "|" +
               (a->isEnabled() ? "on" : "off") + "\n";
        if (a->menu())
            out += dumpMenu(path + ">" + a->text(), a->menu());
    }
    return out;
}

// Each top-level menu's title is the path for its items.
std::string dumpMenuBar(vorn& window) {
    std::string out;
    for (QAction* top : window.menuBar()->actions())
        out += dumpMenu(top->text(), top->menu());
    return out;
}

// The table before any project; the project state is this with the project items enabled.
const char* const kStartMenus = R"(&File|&New Project|Ctrl+N||on
&File|&Open Project...|Ctrl+O||on
&File|-
&File|&Import to OIF...|||off
&File|&Save OIF|Ctrl+S||off
&File|-
&File|E&xit|Ctrl+Q||on
&Edit|Cu&t|Ctrl+X||on
&Edit|&Copy|Ctrl+C||on
&Edit|&Paste|Ctrl+V||on
&Edit|Delete|||on
&Edit|-
&Edit|&Hide All|||off
&Edit|&Select All|Ctrl+A||off
&View|Stadium Previews||checked|off
&View|Object Browser||checked|off
&View|-
&View|OIF Editor||unchecked|off
&View|-
&View|Status &Bar||checked|on
&View|-
&View|Refresh|F5||off
&View|-
&View|Current VRML Source|||off
&View>Current VRML Source|Top|||on
&View>Current VRML Source|Perspective|||on
&View>Current VRML Source|Back|||on
&View>Current VRML Source|Right|||on
&Project|Import Crowds...|||off
&Project|Import Adboards...|||off
&Project|Import Banners...|||off
&Project|-
&Project|Merge parts with same texture...|||off
&Project|-
&Project|Import Textures for Previews...|||off
&Tools|Stadium Importer|||off
&Tools|Crowd Building Wizard|||off
&Tools|Stadium Lighting Wizard|||off
&Tools|Stadium Transformation Wizard|||off
&Tools|-
&Tools|Kolvo|||off
&Tools|Brindle|||off
&Tools|-
&Tools|ZModeler|||off
&Tools|Rhinoceros 3D|||off
&Tools|-
&Tools|Rhino3D Tools|||on
&Tools>Rhino3D Tools|RAV Convertor|||on
&Tools|Quorl|||on
&Tools|-
&Tools|&Options|||on
&Help|&Contents...|||on
&Help|View& Readme...|||on
&Help|-
&Help|&Technical Support|||on
&Help|&Online Help|||on
&Help|-
&Help|VAVU Ostrel Online|||on
&Help|VAVU Fan Forum|||on
&Help|Kolvo/Brindle Online|||on
&Help|-
&Help|&About|||on
)";

// Derives the table expected after a project exists by switching each listed line from off to on.
// An item that is not found fails with its text.
std::string projectMenus() {
    std::string table = kStartMenus;
    for (const char* item :
         {"&File|&Import to OIF...|||", "&File|&Save OIF|Ctrl+S||", "&View|Refresh|F5||",
          "&View|Current VRML Source|||", "&Project|Import Crowds...|||",
          "&Project|Import Adboards...|||", "&Project|Import Banners...|||",
          "&Project|Merge parts with same texture...|||",
          "&Project|Import Textures for Previews...|||", "&Tools|Stadium Importer|||",
          "&Tools|Crowd Building Wizard|||", "&Tools|Stadium Lighting Wizard|||",
          "&Tools|Stadium Transformation Wizard|||", "&View|OIF Editor||unchecked|"}) {
        // Matching up to "off\n" covers the whole end of the line, so an item is switched only
        // where it is currently off.
        const std::string off = std::string(item) + "off\n";
        const auto at = table.find(off);
        EXPECT_NE(at, std::string::npos) << item;
        if (at != std::string::npos)
            table.replace(at, off.size(), std::string(item) + "on\n");
    }
    // The OIF Editor item stays unchecked: the first refill creates the editor hidden.
    return table;
}

} // namespace

// Compares the whole table as text, so any change to a caption, shortcut, check or state fails
// here.
TEST_F(ShellTest, MenuTableBeforeAndAfterNewProject) {
    EXPECT_EQ(dumpMenuBar(window()), kStartMenus);
    EXPECT_EQ(window().windowTitle(), QStringLiteral("VORN Pitchwright"));

    // A new project enables the project items and puts the design mode and project name in the
    // title.
    trigger("mnuFileNew");
    EXPECT_EQ(dumpMenuBar(window()), projectMenus());
    EXPECT_EQ(window().windowTitle(), QStringLiteral("VORN Pitchwright - [design] - [Project1]"));
    EXPECT_TRUE(window().state().projectExists);

    // A second project keeps the items enabled; Hide All, Select All and Object Browser stay off.
    trigger("mnuFileNew");
    // A second New changes no item's state.
    EXPECT_EQ(dumpMenuBar(window()), projectMenus());
}

TEST_F(ShellTest, ContextMenuToolbarAndStatusBar) {
    EXPECT_EQ(window().objselect()->title(), QStringLiteral("Objects Select"));
    EXPECT_EQ(window().objselect()->objectName(), QStringLiteral("objselect"));
    QStringList context;
    for (QAction* a : window().objselect()->actions())
        context << a->objectName() + QLatin1Char('=') + a->text();
    // The object browser's context menu holds exactly these two actions, in this order.
    EXPECT_EQ(context, QStringList({QStringLiteral("showallmenu=Show All"),
                                    QStringLiteral("hideallmenu=Hide All")}));

    auto* toolbar = window().findChild<QToolBar*>(QStringLiteral("Toolbar1"));
    ASSERT_NE(toolbar, nullptr);
    QStringList keys;
    // Each toolbar button has an icon and a tooltip equal to its text.
    for (QAction* a : toolbar->actions()) {
        EXPECT_EQ(a->toolTip(), a->text());
        EXPECT_FALSE(a->icon().isNull());
        keys << a->text();
    }
    EXPECT_EQ(keys, QStringList({"New", "Open", "Save", "Cut", "Copy", "Paste", "Delete", "Options",
                                 "Help"}));

    EXPECT_EQ(window().statusBar()->objectName(), QStringLiteral("StatusBar1"));
    ASSERT_NE(window().statusPanel(1), nullptr);
    // Panel 1 shows the version text.
    EXPECT_EQ(window().statusPanel(1)->text(), QStringLiteral("VORN Pitchwright v1.0"));

    // Status Bar hides and shows the bar, its check mark in step.
    window().show();
    // The first trigger hides the status bar and unchecks its item. The second restores both.
    trigger("mnuViewStatusBar");
    EXPECT_FALSE(window().statusBar()->isVisible());
    EXPECT_FALSE(window().action(QStringLiteral("mnuViewStatusBar"))->isChecked());
    trigger("mnuViewStatusBar");
    EXPECT_TRUE(window().statusBar()->isVisible());
    EXPECT_TRUE(window().action(QStringLiteral("mnuViewStatusBar"))->isChecked());
}

// Only "1" enables Stadium Previews. "0" and "yes" leave it disabled.
TEST_F(ShellTest, PreviewRefreshSettingEnablesStadiumPreviews) {
    for (const char* value : {"1", "0", "yes"}) {
        SCOPED_TRACE(value);
        // The window reads the setting when it is built, so each value needs a fresh window
        // created after config.
        m_window.reset();
        config(std::string("[Pitchwright]\nPreviewRefresh=") + value + "\n");
        EXPECT_EQ(window().action(QStringLiteral("mnuViewPreviews"))->isEnabled(),
                  std::string(value) == "1");
    }
}
