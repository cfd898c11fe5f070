// The part lists: refill, selection window, Delete, Show All / Hide All and Merge.
#include "pitchwright/app/vornoifform.h"
#include "pitchwright/app/vornselectobj.h"
#include "tests/pitchwright/app/shell_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <functional>

using namespace pitchwright;
using shelltest::ShellTest;

namespace {

class PartsTest : public ShellTest {
protected:
    // A project of n parts, refilled, with previews on.
    void projectWith(int n) {
        config("[Pitchwright]\nPreviews=1\n");
        window().createnew(0, "Project1");
        window().project().oif = shelltest::partsModel(n);
        window().refreshPartsInterface(window().project().oif);
    }
    QListWidget* objectbox() { return window().selectObj()->objectbox(); }
    std::vector<std::string> partNames() {
        std::vector<std::string> names;
        for (const auto& part : window().project().oif.parts)
            names.emplace_back(part.name.trimmed());
        return names;
    }
    std::vector<bool> selection() {
        std::vector<bool> selected;
        for (int i = 0; i < objectbox()->count(); ++i)
            selected.push_back(objectbox()->item(i)->isSelected());
        return selected;
    }
};

const platform::ScriptedPlatform::Message deleteQuestion(int n) {
    return {"Pitchwright",
            "Are you sure you want to delete the " + std::to_string(n) + " selected parts?",
            platform::Icon::Question, platform::Buttons::YesNo};
}

} // namespace

TEST_F(PartsTest, RefillListsFullNamesAllSelectedWithoutPreviewRefresh) {
    // Five parts, so the expected counts, texts and selection flags below each cover five rows.
    projectWith(5);
    // The counters are read after the first refill, so the checks that follow see only what the
    // second refill does to them.
    const int previewsBefore = previews->previews, partsBefore = previews->parts;
    window().refreshPartsInterface(window().project().oif);
    EXPECT_EQ(previews->previews, previewsBefore) << "the refill refreshes no preview";
    EXPECT_EQ(previews->parts, partsBefore) << "its selection changes refresh no preview";

    vornselectobj* list = window().selectObj();
    EXPECT_EQ(list->windowTitle(), QStringLiteral("OIF Objects"));
    EXPECT_TRUE(list->selectionReady);
    EXPECT_FALSE(list->isHidden());
    // The list's title, ready flag, visibility and geometry are all checked after a refill.
    EXPECT_EQ(list->geometry(), QRect(0, 0, 123, 633));
    ASSERT_EQ(objectbox()->count(), 5);
    // Entries keep the model's name padding: "Part 0" plus spaces, 28 characters in all, as the
    // next check shows for the last entry.
    EXPECT_EQ(objectbox()->item(0)->text(), QStringLiteral("Part 0                      "));
    EXPECT_EQ(objectbox()->item(4)->text().size(), 28);
    // A refill selects every entry and leaves the current row at the first one.
    EXPECT_EQ(selection(), std::vector<bool>(5, true));
    EXPECT_EQ(objectbox()->currentRow(), 0);

    auto* editor = window().oifEditor();
    // The editor's part combo box is filled from the same model and starts on its first entry.
    EXPECT_EQ(editor->oifpartbox()->count(), 5);
    EXPECT_EQ(editor->oifpartbox()->currentIndex(), 0);
    EXPECT_EQ(editor->oifpartbox()->itemText(2), QStringLiteral("Part 2                      "));
    EXPECT_TRUE(editor->findChild<QPushButton*>(QStringLiteral("oifpartdel"))->isEnabled());

    // The refill reports its progress; the last two entries of the log are the "Loading" message
    // and then "hide".
    EXPECT_EQ(ui.progressLog.back(), "hide");
    EXPECT_EQ(ui.progressLog[ui.progressLog.size() - 2], "show:Loading OIF parts interface...");
}

TEST_F(PartsTest, EmptyModelDisablesTheEditorsPartControls) {
    // With zero parts both lists stay empty.
    projectWith(0);
    EXPECT_EQ(objectbox()->count(), 0);
    auto* editor = window().oifEditor();
    EXPECT_EQ(editor->oifpartbox()->count(), 0);
    // Every control named here must exist and be disabled; ASSERT_NE stops the test at the first
    // missing name rather than dereferencing null.
    for (const char* name : {"oifpartdel", "oifpartexp", "oifpartname", "oifparttexture", "label_0",
                             "label_1", "Frame2", "Frame3"}) {
        auto* control = editor->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_FALSE(control->isEnabled()) << name;
    }
}

TEST_F(PartsTest, DeleteRemovesTheSelectedPartsInOrder) {
    projectWith(5);
    // A click while the list is ready refreshes the previews of the selected parts.
    const int partsBefore = previews->parts;
    // Unselecting rows 1 and 3 leaves rows 0, 2 and 4 selected, so Delete asks about 3 parts; each
    // click counts as one parts-preview refresh.
    objectbox()->item(1)->setSelected(false);
    objectbox()->item(3)->setSelected(false);
    EXPECT_EQ(previews->parts, partsBefore + 2);

    // The expected question carries the count of selected parts; answering No must leave all five
    // parts.
    ui.expectMessage(deleteQuestion(3), platform::Answer::No);
    trigger("mnuEditDelete");
    EXPECT_EQ(window().project().oif.header.partCount, 5) << "No changes nothing";

    const int previewsBefore = previews->previews;
    ui.expectMessage(deleteQuestion(3), platform::Answer::Yes);
    // The toolbar button runs the same Delete as the menu item; Yes removes rows 0, 2 and 4 and
    // keeps the others in order.
    trigger("Toolbar1_Delete");
    EXPECT_EQ(partNames(), (std::vector<std::string>{"Part 1", "Part 3"}));
    EXPECT_EQ(window().project().oif.header.partCount, 2);
    EXPECT_EQ(objectbox()->count(), 2);
    EXPECT_EQ(selection(), std::vector<bool>(2, true)) << "the refill selects every entry";
    // After the deletion the previews are refreshed exactly once.
    EXPECT_EQ(previews->previews, previewsBefore + 1);

    // Deleting everything leaves part count 0; with nothing selected Delete asks nothing.
    ui.expectMessage(deleteQuestion(2), platform::Answer::Yes);
    trigger("mnuEditDelete");
    EXPECT_EQ(window().project().oif.header.partCount, 0);
    EXPECT_TRUE(window().project().oif.parts.empty());
    // No message is queued for this call, because the list is now empty.
    trigger("mnuEditDelete");
}

TEST_F(PartsTest, ShowAllAndHideAll) {
    // Four parts, all selected by the refill.
    projectWith(4);
    const int partsBefore = previews->parts;
    // Hide All unselects every entry but refreshes the part previews once for the whole change.
    trigger("hideallmenu");
    EXPECT_EQ(selection(), std::vector<bool>(4, false));
    EXPECT_EQ(previews->parts, partsBefore + 1) << "one refresh, not one per entry";
    trigger("showallmenu");
    EXPECT_EQ(selection(), std::vector<bool>(4, true));
    EXPECT_EQ(previews->parts, partsBefore + 2);
    // Show All leaves the list ready, so later clicks refresh previews again.
    EXPECT_TRUE(window().selectObj()->selectionReady);
}

TEST_F(PartsTest, MergeRefreshesTheLists) {
    projectWith(3); // three parts with tag tp00 merge into one
    // A merge that changes the model refreshes the previews once and refills the part list.
    const int previewsBefore = previews->previews;
    trigger("mnuProjectMerge");
    EXPECT_EQ(window().project().oif.header.partCount, 1);
    EXPECT_EQ(objectbox()->count(), 1);
    EXPECT_EQ(previews->previews, previewsBefore + 1);
}

TEST_F(PartsTest, PreviewGate) {
    // Each case gives a config text, the in-memory previews switch, and whether one preview and
    // one parts refresh are expected.
    const struct {
        const char* ini;
        bool enabled;
        bool refreshed;
    } cases[] = {{"[Pitchwright]\nPreviews=1\n", true, true},
                 {"[Pitchwright]\nPreviews=1\n", false, false},
                 {"[Pitchwright]\nPreviews=\"1 \"\n", true, false},
                 {"", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        // Each case drops the window so the next one reads its config afresh; the expected counts
        // are absolute.
        m_window.reset();
        config(c.ini);
        window().state().previewsEnabled = c.enabled;
        window().refreshPreviews(window().project().oif, window().project().scene);
        window().refreshPreviewParts();
        EXPECT_EQ(previews->previews, c.refreshed ? 1 : 0);
        EXPECT_EQ(previews->parts, c.refreshed ? 1 : 0);
    }
}

TEST_F(PartsTest, ViewSetupAndRefresh) {
    projectWith(2);
    const int views = previews->views;
    // Changing one camera before loadviews shows that loadviews resets every camera, not just the
    // ones left at their defaults.
    window().state().previewViews[0].posZ = 5;
    window().loadviews();
    EXPECT_EQ(previews->views, views + 1);
    EXPECT_EQ(window().state().previewViews, loadviewsCameras()) << "the cameras are reset";
    EXPECT_EQ(window().state().previewViews[0].rotX, 1.57f);
    EXPECT_EQ(window().state().previewViews[3].name, "Perspective");

    // Refresh runs with Stadium Previews off and leaves it off.
    config("[Pitchwright]\nPreviews=1\nPreviewRefresh=1\n");
    m_window.reset();
    // Previews start on from the config, so one use of the menu item turns them off.
    trigger("mnuViewPreviews");
    EXPECT_FALSE(window().state().previewsEnabled);
    window().createnew(0, "Project1");
    EXPECT_EQ(previews->previews, 0);
    // Refresh draws once although previews are off, and afterwards both the setting and the item's
    // check mark are still off.
    trigger("mnuViewRefresh");
    EXPECT_EQ(previews->previews, 1);
    EXPECT_FALSE(window().state().previewsEnabled);
    EXPECT_FALSE(window().action(QStringLiteral("mnuViewPreviews"))->isChecked());
}

TEST_F(PartsTest, OifEditorItemIsCheckedExactlyWhileTheEditorShows) {
    window().show();
    QAction* item = window().action(QStringLiteral("mnuViewOifEditor"));
    EXPECT_FALSE(item->isChecked()) << "no editor shows at start";
    projectWith(2); // OIFEditor is not "1": the refill creates the editor hidden
    vornoifform* editor = window().oifEditor();
    // Each step, then whether the editor shows; the item's check mark must say the same.
    const struct {
        const char* step;
        std::function<void()> act;
        bool shows;
    } steps[] = {
        {"created hidden by the refill", [] {}, false},
        {"the first choice of the item shows it", [&] { trigger("mnuViewOifEditor"); }, true},
        {"the second hides it", [&] { trigger("mnuViewOifEditor"); }, false},
        {"shown again", [&] { trigger("mnuViewOifEditor"); }, true},
        {"its close box", [&] { editor->close(); }, false},
        {"a part-list refresh after the close", [&] { trigger("mnuProjectMerge"); }, false},
        {"reopened by the item", [&] { trigger("mnuViewOifEditor"); }, true},
        {"a refresh while it shows", [&] { trigger("mnuProjectMerge"); }, true},
        {"hidden by the program", [&] { editor->hide(); }, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_EQ(editor->isVisible(), s.shows);
        EXPECT_EQ(item->isChecked(), s.shows);
    }
    // Two merges ran in the steps, and the editor's part list shows the single merged part.
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("OIF Editor"));
    EXPECT_EQ(editor->oifpartbox()->count(), 1) << "the lists follow the merged parts";

    // A fresh window with OIFEditor=1 checks the other way round: a new project shows the editor
    // and checks the item.
    m_window.reset();
    config("[Pitchwright]\nOIFEditor=1\n");
    window().createnew(0, "Project1");
    EXPECT_FALSE(window().oifEditor()->isHidden()) << "a new project opens the editor";
    EXPECT_TRUE(window().action(QStringLiteral("mnuViewOifEditor"))->isChecked());
}

TEST_F(PartsTest, RightButtonOpensObjectsSelect) {
    projectWith(2);
    QListWidget* box = objectbox();
    // The signal is emitted directly, which is what a right click on the list asks for.
    emit box->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(window().objselect()->isVisible());
    EXPECT_EQ(selection(), std::vector<bool>(2, true)) << "the right button selects nothing";
    // The objects-select window is hidden again so it does not stay open after the test.
    window().objselect()->hide();
}
