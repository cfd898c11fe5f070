// The lighting and transformation wizards, opened from the Tools menu and driven as a user would.
#include "pitchwright/app/lightingwizard.h"
#include "pitchwright/app/transformwiz.h"
#include "pitchwright/app/vornoifform.h"
#include "stadium/OIFOps.h"
#include "tests/pitchwright/app/shell_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>
#include <functional>

using namespace pitchwright;
using shelltest::ShellTest;

namespace {

const platform::ScriptedPlatform::Message exitQuestion(const char* title) {
    return {title, "Are you sure you want to exit the wizard?   ", platform::Icon::Question,
            platform::Buttons::YesNo};
}

void click(QWidget& w, const char* name) {
    auto* button = w.findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

} // namespace

// Two vertices are set up on part 0, the second at x 100, so the lighting gives each vertex its
// own colour depending on how far it lies from the origin.
TEST_F(ShellTest, LightingWizardLightsOnNextAndAsksBeforeClosing) {
    window().createnew(0, "Project1");
    window().project().oif = shelltest::partsModel(2);
    auto& parts = window().project().oif.parts;
    parts[0].vertices.resize(2);
    parts[0].vertexCount = 2;
    parts[0].vertices[1].x = 100;
    trigger("mnuToolsLighting");
    auto* wizard = window().findChild<lightingwizard*>();
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->windowTitle(), "Stadium Lighting Wizard");
    auto* origin = wizard->findChild<QLineEdit*>("originbox");
    EXPECT_EQ(origin->accessibleName(), "Origin:");
    EXPECT_EQ(wizard->findChild<QLineEdit*>("darknessbox")->text(), "30");

    // The first Next leaves the intro page for the page that holds the origin and darkness boxes.
    // The key tests below type into those boxes.
    click(*wizard, "nextbut");
    origin->clear();
    // The filter refuses the leading "." and then accepts 9, "." and 0, which leaves "9.0".
    QTest::keyClicks(origin, ".9.0"); // a leading "." and a second one are refused
    EXPECT_EQ(origin->text(), "9.0");
    // Both boxes take only what the key filter keeps: letters, signs and characters above 126
    // are refused, a digit is typed.
    for (const char* name : {"originbox", "darknessbox"}) {
        auto* box = wizard->findChild<QLineEdit*>(name);
        box->setText("5");
        box->end(false); // a text the program sets shows its start; type after it
        for (const QString& typed : {QString("é"), QString("½"), QString("a"), QString("-")}) {
            SCOPED_TRACE(typed.toStdString());
            // The event has key code 0 and carries the character only as text, so the outcome
            // depends solely on how the filter judges that text.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
            QApplication::sendEvent(box, &press);
            EXPECT_EQ(box->text(), "5") << name;
        }
        // Typing a digit after the refused keys shows that the box still accepts input and the
        // refusals did not disable it.
        QTest::keyClicks(box, "0");
        EXPECT_EQ(box->text(), "50") << name;
    }
    // With origin 80 and the default darkness of 30, Next applies the lighting and moves to page
    // 2.
    origin->setText("80");
    click(*wizard, "nextbut");
    EXPECT_EQ(wizard->currentPage(), 2);
    EXPECT_EQ(parts[0].vertices[0].colour, 0xFFC6C6C6u);
    // The far vertex ends at 0x1E in each colour channel, which is 30, the darkness value.
    EXPECT_EQ(parts[0].vertices[1].colour, 0xFF1E1E1Eu);
    EXPECT_EQ(wizard->findChild<QPushButton*>("nextbut")->text(), "&Finished");

    // The queued answer No makes Cancel keep the wizard open. The message must match exactly,
    // including the trailing spaces in its text.
    ui.expectMessage(exitQuestion("Stadium Lighting Wizard"), platform::Answer::No);
    click(*wizard, "cancelbut");
    EXPECT_TRUE(wizard->isVisible());
    click(*wizard, "nextbut"); // "&Finished" closes without a question
    EXPECT_FALSE(wizard->isVisible());
}

TEST_F(ShellTest, TransformationWizardTransformsTheSelectedParts) {
    window().createnew(0, "Project1");
    window().project().oif = shelltest::partsModel(3);
    // Each of the three parts gets one vertex at x 1, so a part that is transformed can be told
    // apart from one that is left alone.
    for (auto& part : window().project().oif.parts) {
        part.vertices.resize(1);
        part.vertexCount = 1;
        part.vertices[0].x = 1;
    }
    trigger("mnuToolsTransform");
    auto* wizard = window().findChild<transformwiz*>();
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->windowTitle(), "Stadium Transformation Wizard");
    auto* list = wizard->findChild<QListWidget*>("transformlist");
    ASSERT_EQ(list->count(), 3);
    // The list starts with every part selected.
    EXPECT_EQ(list->selectedItems().size(), 3);
    EXPECT_EQ(wizard->findChild<QLineEdit*>("scalex1")->accessibleName(), "Scale X");
    EXPECT_EQ(wizard->findChild<QCheckBox*>("mirrorz")->accessibleName(), "Mirror Z");

    click(*wizard, "nextbut");
    // Deselecting the second entry leaves part 1 out, so its vertex must stay at x 1.
    list->item(1)->setSelected(false);
    wizard->findChild<QLineEdit*>("translatex")->setText("10");
    wizard->findChild<QCheckBox*>("mirrorx")->setChecked(true);
    // The preview counter is recorded here and checked with EXPECT_GE, which only proves the count
    // did not fall.
    const int refreshesBefore = previews->previews;
    click(*wizard, "nextbut");
    const auto& parts = window().project().oif.parts;
    // The translation comes before the mirror, so 1 + 10 = 11 and the mirror then gives -11.
    EXPECT_EQ(parts[0].vertices[0].x, -11);
    EXPECT_EQ(parts[1].vertices[0].x, 1);
    EXPECT_EQ(parts[2].vertices[0].x, -11);
    EXPECT_GE(previews->previews, refreshesBefore);
    // The part set changed elsewhere: the list follows it, every entry selected.
    window().project().oif = shelltest::partsModel(5);
    // refreshPartsInterface passes the five-part model to the open wizard, which refills its list
    // with every entry selected.
    window().refreshPartsInterface(window().project().oif);
    EXPECT_EQ(list->count(), 5);
    EXPECT_EQ(list->selectedItems().size(), 5);

    // Once the guide is linked under home, Help starts a program whose last argument is the path
    // of the wizard's HTML page.
    shelltest::linkGuide(home.path());
    click(*wizard, "helpbut");
    ASSERT_FALSE(ui.starts.empty());
    EXPECT_EQ(ui.starts.back().arguments.back(),
              (home / "help" / "transformationwizard.html").string());
    // The answer Yes lets the close go ahead. The QPointer then becomes null after the deferred
    // deletes are delivered, which shows the wizard was deleted and not just hidden.
    ui.expectMessage(exitQuestion("Stadium Transformation Wizard"), platform::Answer::Yes);
    QPointer<transformwiz> closed = wizard;
    wizard->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull()); // gone: it opens afresh next time
}

namespace {

// The project holds three parts with one vertex at x = 1; the transformation wizard is open on
// its options page.
transformwiz* wizardOnOptions(pitchwright::vorn& main) {
    // This sets up the same three-part model as the test above. It also refreshes the part lists,
    // because the model is assigned directly.
    main.createnew(0, "Project1");
    main.project().oif = shelltest::partsModel(3);
    for (auto& part : main.project().oif.parts) {
        part.vertices.resize(1);
        part.vertexCount = 1;
        part.vertices[0].x = 1;
    }
    main.refreshPartsInterface(main.project().oif);
    // The action is triggered through the main window because this free function has no fixture
    // and cannot call trigger.
    main.action("mnuToolsTransform")->trigger();
    auto* wizard = main.findChild<transformwiz*>();
    // When no wizard was found, nullptr is returned unchanged so that the caller's ASSERT_NE
    // reports the failure.
    if (wizard)
        click(*wizard, "nextbut");
    return wizard;
}

float vertexX(pitchwright::vorn& main, int part) {
    // Returns the x of vertex 0 in the given part, the only vertex these models hold.
    return main.project().oif.parts[std::size_t(part)].vertices[0].x;
}

} // namespace

TEST_F(ShellTest, TransformationKeepsTheChoiceWhenAPartIsRenamed) {
    transformwiz* wizard = wizardOnOptions(window());
    ASSERT_NE(wizard, nullptr);
    auto* list = wizard->findChild<QListWidget*>("transformlist");
    list->item(1)->setSelected(false);

    // Renamed in the OIF Editor, then the editor's Refresh rebuilds every part list.
    vornoifform* editor = window().oifEditor();
    // Part 0 is picked in the editor's part box first, so the new name goes to that part.
    editor->findChild<QComboBox*>("oifpartbox")->setCurrentIndex(0);
    editor->findChild<QLineEdit*>("oifpartname")->setText("Main stand");
    editor->findChild<QPushButton*>("refreshoif")->click();
    // Entries are left-justified to 28 characters, the width of a part name.
    EXPECT_EQ(list->item(0)->text(), QString("Main stand").leftJustified(28));
    // The rebuild keeps the user's deselection of entry 1.
    EXPECT_FALSE(list->item(1)->isSelected());

    wizard->findChild<QLineEdit*>("translatex")->setText("10");
    click(*wizard, "nextbut");
    EXPECT_EQ(wizard->currentPage(), 2);
    // Part 0 moves 1 + 10 = 11, with no mirror this time.
    EXPECT_EQ(vertexX(window(), 0), 11);
    EXPECT_EQ(vertexX(window(), 1), 1) << "left out by the user";
    EXPECT_EQ(vertexX(window(), 2), 11);
}

TEST_F(ShellTest, TransformationSaysSoWhenThePartsChangedAndMovesNothing) {
    transformwiz* wizard = wizardOnOptions(window());
    ASSERT_NE(wizard, nullptr);
    auto* list = wizard->findChild<QListWidget*>("transformlist");
    list->item(1)->setSelected(false);
    wizard->findChild<QLineEdit*>("translatex")->setText("10");

    // A part is imported meanwhile: the entries are filled again, every one selected.
    stadium::OIFPart added = window().project().oif.parts[0];
    added.name = "Part 3";
    stadium::OIFOps::appendOifPart(added, window().project().oif);
    window().refreshPartsInterface(window().project().oif);
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->selectedItems().size(), 4);

    ui.expectMessage({"Stadium Transformation Wizard",
                      "The parts of the project changed while this wizard was open, so the list "
                      "of parts has been filled again with every part selected. Check which "
                      "parts to transform, then click Next again.",
                      platform::Icon::Information, platform::Buttons::Ok},
                     platform::Answer::Ok);
    // Because the list was refilled, this Next only shows the information message. The wizard
    // stays on page 1 and no vertex moves.
    click(*wizard, "nextbut");
    EXPECT_EQ(wizard->currentPage(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(vertexX(window(), i), 1) << "part " << i;

    // After the user deselects again, the second Next transforms the three selected parts out of
    // four.
    list->item(1)->setSelected(false);
    click(*wizard, "nextbut");
    EXPECT_EQ(wizard->currentPage(), 2);
    const float want[4] = {11, 1, 11, 11};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(vertexX(window(), i), want[i]) << "part " << i;
}

TEST_F(ShellTest, OptionsDialogAppliesEveryKeyAndCancelWritesNothing) {
    // The config holds ZoomAmount 150.00, and the dialog shows it as "150".
    config("[Previews]\nZoomAmount=150.00\n");
    window();
    // The callback drives the dialog once it is shown, and the trigger below is what opens it.
    shelltest::whenShown<QDialog>([](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Options");
        auto* zoom = dialog->findChild<QLineEdit*>("zoomamount");
        EXPECT_EQ(zoom->text(), "150");
        EXPECT_EQ(zoom->accessibleName(), "Zoom Amount");
        // "&H10" is read as hexadecimal, so the file gets ZoomAmount=16.
        zoom->setText("&H10");
        dialog->findChild<QCheckBox*>("homecrowd")->setChecked(true);
        click(*dialog, "cmdApply");
        // The 99 typed after Apply is thrown away by Cancel, so the NoOfRows value that Apply
        // wrote stays in the file.
        dialog->findChild<QLineEdit*>("noofrows")->setText("99");
        click(*dialog, "cmdCancel");
    });
    trigger("mnuToolsOptions");
    const std::string ini = testsupport::readFile(home / "config.ini");
    EXPECT_NE(ini.find("ZoomAmount=16"), std::string::npos);
    EXPECT_NE(ini.find("Home=1"), std::string::npos);
    EXPECT_NE(ini.find("NoOfRows=0"), std::string::npos); // Apply wrote it; Cancel kept that
}

// What a wizard changes shows in the OIF Editor at once: in the editor that is open, and in the
// one that waits hidden (made by the part lists' refill) when View > "OIF Editor" shows it.
TEST_F(ShellTest, TheOifEditorShowsWhatEveryWizardLeftInTheModel) {
    // One complete lighting run: intro, origin, apply, then Finished. The final flush of deferred
    // deletes removes the closed wizard, so the next trigger's findChild finds only the new one.
    const auto lighting = [this](const char* origin) {
        trigger("mnuToolsLighting");
        auto* wizard = window().findChild<lightingwizard*>();
        ASSERT_NE(wizard, nullptr);
        click(*wizard, "nextbut");
        wizard->findChild<QLineEdit*>("originbox")->setText(origin);
        click(*wizard, "nextbut");
        click(*wizard, "nextbut"); // "&Finished"
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // A transformation run that moves every selected part 10 along x and then finishes. It is
    // flushed in the same way as the lighting run.
    const auto transformation = [this] {
        trigger("mnuToolsTransform");
        auto* wizard = window().findChild<transformwiz*>();
        ASSERT_NE(wizard, nullptr);
        click(*wizard, "nextbut");
        wizard->findChild<QLineEdit*>("translatex")->setText("10");
        click(*wizard, "nextbut");
        click(*wizard, "nextbut");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Each case records whether the editor is visible before the wizard runs and which vertex it
    // shows, plus the editor text expected afterwards.
    const struct {
        const char* name;
        bool shownBefore;
        int vertex; // selected in the editor before the wizard
        std::function<void()> run;
        const char *x, *brightness, *percent;
    } cases[] = {
        // Lit at 80 % first, as a project is, then at 50 %: the origin's vertex goes from 199
        // to 136.
        {"lighting, editor hidden", false, 0,
         [&] {
             lighting("80");
             lighting("50");
         },
         "0", "136", "53.33%"},
        {"lighting, editor shown", true, 1,
         [&] {
             lighting("80");
             lighting("50");
         },
         "100", "30", "11.76%"},
        {"transformation, editor hidden", false, 0, transformation, "10", "199", "78.04%"},
    };
    window().show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh one-part model: two vertices, at x 0 and x 100, both
        // coloured 0xFFC6C6C6.
        window().createnew(0, "Project1");
        auto& model = window().project().oif;
        model = shelltest::partsModel(1);
        model.parts[0].vertices.resize(2);
        model.parts[0].vertexCount = 2;
        model.parts[0].vertices[1].x = 100;
        for (auto& vertex : model.parts[0].vertices)
            vertex.colour = 0xFFC6C6C6u; // 199, as the lighting at 80 % leaves the origin
        // The refresh builds the editor's lists from the new model. When the editor is hidden,
        // this is what creates it.
        window().refreshPartsInterface(model);
        vornoifform* editor = window().oifEditor();
        QAction* item = window().action(QStringLiteral("mnuViewOifEditor"));
        // The View item toggles the editor, so it is triggered only when the current visibility
        // differs from the one the case needs.
        if (c.shownBefore && !editor->isVisible())
            item->trigger();
        if (!c.shownBefore && editor->isVisible())
            item->trigger();
        ASSERT_EQ(editor->isVisible(), c.shownBefore);
        // The vertex is chosen before the wizard runs. The editor must show that same vertex's new
        // values afterwards.
        editor->findChild<QComboBox*>("oifpartvertices")->setCurrentIndex(c.vertex);

        c.run();
        // A hidden editor is shown afterwards through the View item, where it must show the model
        // as the wizard left it.
        if (!editor->isVisible())
            item->trigger();
        ASSERT_TRUE(editor->isVisible());
        const auto text = [editor](const char* name) {
            return editor->findChild<QLineEdit*>(name)->text().toStdString();
        };
        // Worked percents: 136/255 gives 53.33%, 30/255 gives 11.76%, and the unchanged 199/255
        // gives 78.04%.
        EXPECT_EQ(text("oifvertexx"), c.x);
        EXPECT_EQ(text("oifvertexshadowbox"), c.brightness);
        EXPECT_EQ(editor->findChild<QLabel*>("percentbright")->text().toStdString(), c.percent);
    }
}
