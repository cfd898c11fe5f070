// The stadium importer window, opened from Tools > "Stadium Importer" and driven as a user
// would: its dialogs, the bounds refusal, the import into the project and the closing question.
#include "pitchwright/app/StadiumImporter.h"
#include "pitchwright/app/vornselectobj.h"
#include "pitchwright/model/skarpOps.h"
#include "platform/qt/QtPlatform.h"
#include "platform/settings/ProgramFolder.h"
#include "skarp/atlas/AtlasEditorWidget.h"
#include "stadium/OIFOps.h"
#include "tests/pitchwright/app/shell_fixture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <optional>

using namespace pitchwright;
using platform::Answer;
using platform::Buttons;
using platform::Icon;
using shelltest::ShellTest;

namespace {

// Asked whenever "Import Model and Texture" is clicked. The trailing spaces and \r\n are part of
// the text the scripted platform compares.
const platform::ScriptedPlatform::Message kImportQuestion{
    "Stadium Importer",
    "Are you sure you want to import this file and export the resulting bitmap?   \r\n\r\n"
    "Note: It can take upto 3 minutes for this process depending on the size of the imported "
    "file.   ",
    Icon::Question, Buttons::YesNo};
// Asked by Close, and at the end of an import when AutoClose=1.
const platform::ScriptedPlatform::Message kCloseQuestion{
    "Stadium Importer", "Are you sure you want to exit Stadium Importer?   ", Icon::Question,
    Buttons::YesNo};
// The note shown after a successful import when AutoClose is off.
const platform::ScriptedPlatform::Message kDoneNote{
    "Pitchwright",
    "The model has now been updated.  Click Cancel to exit Pitchwright.   \r\n\r\n"
    "If you wish to change the model, you can simply delete the imported parts and reimport it "
    "afterwards.   \r\n\r\n"
    "If you exit Stadium Importer, you may not edit the model again, unless you rearrange all "
    "textures.   ",
    Icon::Information, Buttons::Ok};

// Each test starts with fresh importer state, the wall model files in home, an .obj file, and a
// new project whose OIF is empty, so partCount starts at 0.
class ImporterWindow : public ShellTest {
protected:
    ImporterWindow() {
        // importerState is reached by reference and kept between tests, so it is reset here to
        // stop one test's texture path or atlas table from leaking into the next.
        skarpOps::importerState() = {};
        // Writes the model the importer loads. FailedOpeningsUnloadTheWindow relies on tex/a.bmp
        // being among these files.
        shelltest::writeWallModel(home.path());
        // The .obj file exists, so its refusal can only come from its extension.
        testsupport::writeFile(home / "model.obj", "o x\n");
        window().createnew(0, "Project1");
        // Replaces the new project's OIF with an empty one, so part counts below start at 0.
        window().project().oif = stadium::OIFOps::newEmptyOif();
    }
    /// Tools > "Stadium Importer" with the source and folder answered; the window, if it opened.
    StadiumImporter* open(const std::string& source, const std::function<void()>& more = {}) {
        // The scripted platform answers requests in the order they were queued, so the file answer
        // comes first, then the texture folder. The optional more callback adds whatever a case
        // expects after that.
        ui.expectOpenFile([&](const platform::FileRequest& r) {
            EXPECT_EQ(r.title, "Select file to import...");
            EXPECT_EQ(r.filters, (std::vector<std::pair<std::string, std::string>>{
                                     {"All supported files", "*.3ds;*.txt"},
                                     {"Autodesk 3DS (*.3ds)", "*.3ds"},
                                     {"RAV Exported Text (*.txt)", "*.txt"}}));
            return platform::FileAnswer{home / source};
        });
        // The folder answer. texturePath becomes this folder with a trailing '/'.
        ui.expectFolder(home / "tex");
        if (more)
            more();
        trigger("mnuToolsImporter");
        // Null when the window failed to open or has already closed.
        return importer();
    }
    StadiumImporter* importer() {
        // Only a visible importer counts, so a window that has been closed but not yet deleted is
        // not returned.
        for (auto* w : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<StadiumImporter*>(w); found && found->isVisible())
                return found;
        }
        return nullptr;
    }
    // Places box 1 at 0,0 with size 64 by 32, so the bounds check passes and the atlas entry's
    // Right becomes 64. sync pushes the editor's boxes to the widget.
    void mapAll(StadiumImporter& w) {
        auto& editor = w.editorWidget()->editor();
        editor.placeBox(1, {0, 0, 64, 32, true});
        w.editorWidget()->sync();
    }
    // The atlas Save dialog proposes the selected slot, tp00, with the bmp extension, and is
    // answered with home/atlas.bmp.
    void expectBitmapSave() {
        ui.expectSaveFile([&](const platform::FileRequest& r) {
            EXPECT_EQ(r.title, "Save Bitmap As...");
            EXPECT_EQ(r.fileName, "tp00");
            EXPECT_EQ(r.defaultExtension, "bmp");
            return platform::FileAnswer{home / "atlas.bmp"};
        });
    }
};

// Sets an environment variable for a scope and puts back what it was.
class ScopedVariable {
public:
    // Keeps the previous value, if there was one, so the destructor can restore it or unset the
    // variable.
    ScopedVariable(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Restores the environment even when an assertion leaves the test early.
    ~ScopedVariable() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is stored, so the name must outlive the object. The tests pass string
    // literals.
    const char* m_name;
    // Empty when the variable was unset before this object set it.
    std::optional<std::string> m_old;
};

template <class T>
T* child(QWidget& window, const char* name) {
    // A missing child is reported by its name but still returned as null, so callers that
    // dereference it must check it first.
    auto* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

} // namespace

TEST_F(ImporterWindow, OpensWithItsControlsAndImportsIntoTheProject) {
    StadiumImporter* w = open("model.3ds");
    ASSERT_NE(w, nullptr);
    // "skarp" is the owner name that dialogs report in the focus test.
    EXPECT_EQ(w->objectName(), "skarp");
    EXPECT_TRUE(w->windowTitle().startsWith("Stadium Importer ("));
    auto* slot = child<QComboBox>(*w, "texturebox");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->count(), 39);
    // The last of the 39 texture slots.
    EXPECT_EQ(slot->itemText(38), "hlgb");
    EXPECT_EQ(slot->currentText(), "tp00");
    // Label1 is the buddy of the slot box, so its mnemonic moves the focus to that box.
    EXPECT_EQ(child<QLabel>(*w, "Label1")->buddy(), slot);
    EXPECT_EQ(child<QPushButton>(*w, "cmdExport")->text(), "&Import Model and Texture");
    EXPECT_EQ(child<QPushButton>(*w, "cmdSettings")->text(), "&Settings");
    EXPECT_EQ(child<QPushButton>(*w, "cmdExit")->text(), "Close");
    EXPECT_EQ(child<QPushButton>(*w, "Command1")->text(), "&Help");
    EXPECT_NE(child<QStatusBar>(*w, "StatusBar1"), nullptr);
    // The chosen texture folder, with a trailing '/'.
    EXPECT_EQ(skarpOps::importerState().texturePath, (home / "tex").string() + "/");
    // The model's single texture gives one box in the editor.
    EXPECT_EQ(w->editorWidget()->editor().count(), 1);

    // The texture is not mapped yet: the import stops at the bounds check.
    ui.expectMessage(kImportQuestion, Answer::Yes);
    ui.expectMessage({"VORN Pitchwright", "Texture cannot be properly made. Please check bounds!",
                      Icon::Exclamation, Buttons::Ok},
                     Answer::Ok);
    child<QPushButton>(*w, "cmdExport")->click();
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(window().project().oif.header.partCount, 0);

    // Once the box is placed, the sequence is the question, the bitmap Save dialog, then the done
    // note.
    mapAll(*w);
    ui.expectMessage(kImportQuestion, Answer::Yes);
    expectBitmapSave();
    ui.expectMessage(kDoneNote, Answer::Ok);
    child<QPushButton>(*w, "cmdExport")->click();
    EXPECT_TRUE(w->isEnabled());
    ASSERT_EQ(window().project().oif.header.partCount, 1);
    // The part name holds the slot name and is padded with spaces to a fixed width.
    EXPECT_EQ(window().project().oif.parts[0].name.str(), "Part 0 [tp00]               ");
    // The Object Browser list is refilled with the new part.
    EXPECT_EQ(window().selectObj()->objectbox()->count(), 1);
    EXPECT_TRUE(std::filesystem::exists(home / "atlas.bmp"));
    // The atlas table keeps the right edge of 64 set by mapAll.
    EXPECT_EQ(skarpOps::importerState().table.atlasTextures[0].Right, 64);

    // No to the import question changes nothing; Cancel in the save dialog re-enables.
    ui.expectMessage(kImportQuestion, Answer::No);
    child<QPushButton>(*w, "cmdExport")->click();
    ui.expectMessage(kImportQuestion, Answer::Yes);
    // nullopt cancels the save. The window is enabled again and the part count stays at 1.
    ui.expectSaveFile([](const platform::FileRequest&) { return std::nullopt; });
    child<QPushButton>(*w, "cmdExport")->click();
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(window().project().oif.header.partCount, 1);

    // Help starts the viewer on the importer's page of the guide.
    shelltest::linkGuide(home.path());
    ui.recordStarts = true;
    child<QPushButton>(*w, "Command1")->click();
    ASSERT_EQ(ui.starts.size(), 1u);
    ASSERT_FALSE(ui.starts[0].arguments.empty());
    // The last argument is the importer's page of the guide.
    EXPECT_EQ(ui.starts[0].arguments.back(), (home / "help" / "stadiumimporter.html").string());

    // Close asks first; No keeps the window.
    ui.expectMessage(kCloseQuestion, Answer::No);
    child<QPushButton>(*w, "cmdExit")->click();
    EXPECT_TRUE(w->isVisible());
    ui.expectMessage(kCloseQuestion, Answer::Yes);
    child<QPushButton>(*w, "cmdExit")->click();
    // Runs pending deferred deletions, so that a window scheduled for deletion on close is gone
    // before importer() looks for it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(importer(), nullptr);
}

// The atlas's Save dialog starts where the user's files are: in the program folder of a build
// tree (or the one PITCHWRIGHT_HOME names), in the user's home for the user of an installed
// copy, whose program folder is the hidden data folder ~/.local/share/Pitchwright.
TEST_F(ImporterWindow, AtlasSaveDialogStartsWhereTheUsersFilesAre) {
    // mapAll is done first so that the import gets past the bounds check to the Save dialog.
    StadiumImporter* w = open("model.3ds");
    ASSERT_NE(w, nullptr);
    mapAll(*w);
    const auto user = home / "user";
    const auto data = home / "data";
    std::filesystem::create_directories(user);
    std::filesystem::create_directories(data / "Pitchwright");
    // These variables are restored when the test ends, after the cases below have run.
    const ScopedVariable dataHome("XDG_DATA_HOME", data.string());
    const ScopedVariable userHome("HOME", user.string());
    const ScopedVariable programHome("PITCHWRIGHT_HOME", home.path().string());

    // The real Qt platform opens a real QFileDialog, so its starting folder can be read.
    // ScopedPlatform makes it the current platform for this scope.
    platform::QtPlatform qt;
    platform::ScopedPlatform scope(qt);
    const struct {
        const char* name;
        std::filesystem::path programFolder;
        std::filesystem::path want;
    } cases[] = {
        {"build tree", home.path(), home.path()},
        {"installed copy", data / "Pitchwright", user},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("PITCHWRIGHT_HOME", c.programFolder.c_str(), 1);
        QString folder;
        QString name;
        // The answers are Yes to the import question, then the file dialog. The test reads the
        // dialog's folder and proposed name, then rejects it.
        shelltest::DialogAnswers answers(
            {shelltest::answer(QMessageBox::Yes),
             [&](QDialog* dialog) {
                 auto* files = qobject_cast<QFileDialog*>(dialog);
                 ASSERT_NE(files, nullptr);
                 folder = files->directory().absolutePath();
                 name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                 // Rejecting cancels the save, so nothing is imported and the window is re-enabled
                 // for the next case.
                 files->reject();
             }},
            {}, {});
        child<QPushButton>(*w, "cmdExport")->click();
        // The dialogs are answered asynchronously, so the test waits up to five seconds for the
        // last answer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers.done(); }, 5000));
        EXPECT_EQ(folder.toStdString(), c.want.string());
        EXPECT_EQ(name, "tp00");
        EXPECT_TRUE(w->isEnabled());
        EXPECT_EQ(window().project().oif.header.partCount, 0);
    }
}

// With AutoClose=1, the closing question replaces the done note. No keeps the window open and
// enabled, with the part imported.
TEST_F(ImporterWindow, AutoCloseEndsTheImportWithTheClosingQuestion) {
    config("[Stadium Importer]\nAutoClose=1\n");
    StadiumImporter* w = open("model.3ds");
    ASSERT_NE(w, nullptr);
    mapAll(*w);
    ui.expectMessage(kImportQuestion, Answer::Yes);
    expectBitmapSave();
    ui.expectMessage(kCloseQuestion, Answer::No);
    child<QPushButton>(*w, "cmdExport")->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(window().project().oif.header.partCount, 1);
}

TEST_F(ImporterWindow, QuestionsAfterTheRefreshBelongToTheImporterAndItKeepsTheKeyboard) {
    // The import refreshes the main window's lists and previews before its last question, and
    // a window manager may activate the main window meanwhile (once the progress window has
    // gone). The questions from then on are still the importer's: they open centred on it, and
    // when the last one closes the window manager gives the focus back to it, where the
    // selected box has the keyboard again.
    StadiumImporter* w = open("model.3ds");
    ASSERT_NE(w, nullptr);
    mapAll(*w);
    // picTex_1 is the widget that shows box 1. A click on it gives it the keyboard focus.
    QWidget* const box = child<QWidget>(*w, "picTex_1");
    ASSERT_TRUE(box && box->isVisible());
    // Shown so that the main window can take activation during the refresh.
    window().show();

    platform::QtPlatform qt;
    // The main window is the platform's default owner, so the check that the questions report
    // "skarp" shows that the importer overrides that owner.
    qt.setOwner(&window());
    platform::ScopedPlatform scope(qt);
    using shelltest::answer;
    using Step = shelltest::DialogStep;
    // Answers the Save dialog with home/atlas.bmp.
    const Step saveBitmap = shelltest::saveAs(home / "atlas.bmp");
    const struct {
        const char* name;
        const char* importerConfig;
        bool refreshTellsAFailure;
        std::vector<Step> afterTheSave;
    } cases[] = {
        {"the closing note", "", false, {answer(QMessageBox::Ok)}},
        {"a failure the refresh tells, then the note",
         "",
         true,
         {answer(QMessageBox::Ok), answer(QMessageBox::Ok)}},
        {"AutoClose's closing question, No", "AutoClose=1\n", false, {answer(QMessageBox::No)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(home / "atlas.bmp"); // no overwrite question
        // Previews=1 makes the import's refresh reach the previews, where the onRefresh hook below
        // runs. Each case adds its own importer settings.
        config(std::string("[Pitchwright]\nPreviews=1\n[Stadium Importer]\n") + c.importerConfig);
        // Acts as a window manager that activates the main window during the refresh and, in one
        // case, shows a failure message through the current platform.
        previews->onRefresh = [&] {
            window().activateWindow();
            EXPECT_TRUE(QTest::qWaitFor(
                [this] { return QApplication::activeWindow() == &window(); }, 2000));
            if (c.refreshTellsAFailure)
                platform::current().messageBox("VORN Pitchwright",
                                               "Cannot write the preview file " +
                                                   (home / "temp" / "Top.wrl").string() + ".",
                                               platform::Icon::Exclamation, platform::Buttons::Ok);
        };
        // Each case starts with the importer active and the box focused by a click.
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, 2));
        ASSERT_EQ(QApplication::focusWidget(), box);
        // The box's left edge, kept so that the Right key can be shown to move it.
        const double left = w->editorWidget()->editor().box(1).left;

        // Yes, then the save, then the case's remaining answers, in the order the dialogs appear.
        std::vector<Step> steps{answer(QMessageBox::Yes), saveBitmap};
        steps.insert(steps.end(), c.afterTheSave.begin(), c.afterTheSave.end());
        QPoint offCentre;
        // The window manager gives the focus back to the window the dialog belonged to.
        shelltest::DialogAnswers answers(
            steps,
            [&](QDialog* dialog) {
                // Runs for every dialog, so the offset kept at the end is the last question's.
                offCentre = dialog->frameGeometry().center() - w->frameGeometry().center();
            },
            [](QWindow* owner) {
                if (owner)
                    owner->requestActivate();
            });
        // Alt+I, as a keyboard user starts it: the selected box keeps the focus. The button
        // shows itself pressed a moment before it clicks.
        QTest::keyClick(w->windowHandle(), Qt::Key_I, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers.done(); }, 5000));
        // Every dialog, including those shown after the refresh, reports the importer as its
        // owner.
        EXPECT_EQ(answers.owners(), std::vector<std::string>(steps.size(), "skarp"));
        // A distance of 2 pixels or less allows for rounding in the frame geometry.
        EXPECT_LE(offCentre.manhattanLength(), 2) << "the last question is centred on the importer";

        EXPECT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 2000));
        ASSERT_EQ(QApplication::focusWidget(), box);
        // With a null widget, QTest sends the key to the widget that has the focus.
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Right);
        EXPECT_GT(w->editorWidget()->editor().box(1).left, left) << "Right moves the selected box";
    }
    // One part is imported for each of the three cases.
    EXPECT_EQ(window().project().oif.header.partCount, 3);
}

TEST_F(ImporterWindow, FailedOpeningsUnloadTheWindow) {
    // Cancelling the source file ends the opening before the folder is asked for.
    ui.expectOpenFile([](const platform::FileRequest&) { return std::nullopt; });
    trigger("mnuToolsImporter");
    EXPECT_EQ(importer(), nullptr);

    // The .obj file is refused after the folder answer, with a message that has no icon.
    EXPECT_EQ(open("model.obj",
                   [&] {
                       ui.expectMessage({"VORN Pitchwright", "File extension is not supported!",
                                         Icon::None, Buttons::Ok},
                                        Answer::Ok);
                   }),
              nullptr);

    // A missing texture asked for and cancelled.
    std::filesystem::remove(home / "tex" / "a.bmp");
    // The removed texture is asked for by name, and cancelling that request leaves no window.
    EXPECT_EQ(open("model.3ds",
                   [&] {
                       ui.expectOpenFile([](const platform::FileRequest& r) {
                           EXPECT_EQ(r.title, "Select file for a.bmp");
                           return std::nullopt;
                       });
                   }),
              nullptr);
    // None of the failed openings imported anything.
    EXPECT_EQ(window().project().oif.header.partCount, 0);
}
