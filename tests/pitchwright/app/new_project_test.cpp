// The new-project dialog through File > "&Open Project...".
#include "pitchwright/app/vornnewproj.h"
#include "pitchwright/app/vornselectobj.h"
#include "platform/qt/QtPlatform.h"
#include "platform/settings/ProgramFolder.h"
#include "platform/settings/RegistryStandIn.h"
#include "stadium/OIFFile.h"
#include "tests/pitchwright/app/shell_fixture.h"

#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace pitchwright;
using shelltest::ShellTest;
using shelltest::whenShown;

namespace {

const platform::ScriptedPlatform::Message kRefusal{
    "Pitchwright",
    "This stadium cannot be chosen as base, as it is not supported by Brindle.   \r\n\r\n"
    "Please choose another one.",
    platform::Icon::Exclamation, platform::Buttons::Ok};

template <class W>
W* child(QWidget* dialog, const char* name) {
    auto* w = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

/// A stand-in game install under `gameRoot` with the first stadium's archive, and Brindle from
/// the build; drovik is the one beside the test program.
std::filesystem::path standInInstall(platform::ScriptedPlatform& ui,
                                     const std::filesystem::path& gameRoot) {
    namespace fs = std::filesystem;
    const auto game = gameRoot / "VAVU 2003";
    fs::create_directories(game / "data");
    fs::copy_file(testsupport::testDataDir() / "standins" / "stad1.big",
                  game / "data" / "stad1.big");
    ui.registry["HKEY_LOCAL_MACHINE\\SOFTWARE\\TARVIC SPORTS\\VAVU 2003\\Install Dir"] =
        game.string() + "/";
    ui.registry["HKEY_CURRENT_USER\\Software\\Varnholt\\Brindle\\InstallPath"] =
        testsupport::binDir().string();
    ui.recordStarts = false;
    return game;
}

void chooseStadium(int entry) {
    whenShown<vornnewproj>([entry](vornnewproj* dialog) {
        dialog->stadiumbased()->setCurrentIndex(entry);
        child<QPushButton>(dialog, "okbut")->click();
    });
}

} // namespace

TEST_F(ShellTest, DialogControls) {
    whenShown<vornnewproj>([](vornnewproj* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open existing project..."));
        EXPECT_TRUE(dialog->isModal());
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
        auto* nameLabel = child<QLabel>(dialog, "mylabel_0");
        auto* baseLabel = child<QLabel>(dialog, "mylabel_1");
        auto* name = child<QLineEdit>(dialog, "projectbox");
        auto* base = child<QComboBox>(dialog, "stadiumbased");
        EXPECT_EQ(nameLabel->text(), QStringLiteral("Project name:"));
        EXPECT_EQ(nameLabel->buddy(), name);
        EXPECT_EQ(baseLabel->text(), QStringLiteral("Based on:"));
        EXPECT_EQ(baseLabel->buddy(), base);
        EXPECT_EQ(child<QPushButton>(dialog, "okbut")->text(), QStringLiteral("&Ok"));
        EXPECT_EQ(child<QPushButton>(dialog, "cancelbut")->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(name->text(), QStringLiteral("Project1"));
        EXPECT_EQ(name->selectedText(), QStringLiteral("Project1"));
        EXPECT_FALSE(base->isEditable());
        EXPECT_EQ(base->count(), 30);
        EXPECT_EQ(base->currentIndex(), 0);
        EXPECT_EQ(base->itemText(0), QStringLiteral("None [No template]"));
        for (int k = 1; k < base->count(); ++k)
            EXPECT_TRUE(base->itemText(k).endsWith(QStringLiteral(".big"))) << k;
        EXPECT_TRUE(base->itemText(1).endsWith(QStringLiteral(" - stad1.big")));
        EXPECT_TRUE(base->itemText(29).endsWith(QStringLiteral(" - stad58.big")));
        // A changed dialog that is cancelled leaves no trace on the next showing.
        name->setText(QStringLiteral("Other"));
        base->setCurrentIndex(7);
        child<QPushButton>(dialog, "cancelbut")->click();
    });
    trigger("mnuFileOpen");
    EXPECT_FALSE(window().state().projectExists);
    EXPECT_EQ(window().windowTitle(), QStringLiteral("VORN Pitchwright"));

    whenShown<vornnewproj>([](vornnewproj* dialog) {
        EXPECT_EQ(dialog->projectbox()->text(), QStringLiteral("Project1"));
        EXPECT_EQ(dialog->stadiumbased()->currentIndex(), 0);
        dialog->close(); // the close box acts as Cancel
    });
    trigger("Toolbar1_Open");
    EXPECT_FALSE(window().state().projectExists);
}

TEST_F(ShellTest, RefusedEntriesKeepTheDialogOpen) {
    for (const int entry : {4, 19, 24, 25, 26, 27}) {
        SCOPED_TRACE(entry);
        ui.expectMessage(kRefusal, platform::Answer::Ok);
        whenShown<vornnewproj>([entry](vornnewproj* dialog) {
            dialog->projectbox()->setText(QStringLiteral("Kept"));
            dialog->stadiumbased()->setCurrentIndex(entry);
            child<QPushButton>(dialog, "okbut")->click();
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->projectbox()->text(), QStringLiteral("Kept"));
            EXPECT_EQ(dialog->stadiumbased()->currentIndex(), entry);
            dialog->reject();
        });
        window().shownew();
        EXPECT_FALSE(window().state().projectExists);
    }
}

TEST_F(ShellTest, AcceptedEntriesCreateTheProject) {
    // The dialog hands its answers on and has gone when the project is created. Without a game
    // installed a base stadium makes no project: the window says why and keeps the open one.
    const struct {
        int entry;
        const char* name;
        const char* caption;
        bool made;
    } cases[] = {{0, "Project1", "VORN Pitchwright - [design] - [Project1]", true},
                 {3, "Three", "VORN Pitchwright - [design] - [Project1]", false},
                 {0, "", "VORN Pitchwright - [design] - []", true},
                 {29, "Last", "VORN Pitchwright - [design] - []", false}};
    std::string open;
    // The pointer is busy while the project is made, as the message that it was not made comes.
    bool busyWhenTold = false;
    ui.onQuestion = [&busyWhenTold](const std::string&) {
        const QCursor* pointer = QApplication::overrideCursor();
        busyWhenTold = pointer && pointer->shape() == Qt::WaitCursor;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        busyWhenTold = false;
        if (!c.made)
            ui.expectMessage({"VORN Pitchwright",
                              "The new project could not be made: the game's install folder is "
                              "not known. It is named in " +
                                  platform::registryFile().string() +
                                  ", section [HKEY_LOCAL_MACHINE], key SOFTWARE\\TARVIC "
                                  "SPORTS\\VAVU 2003\\Install Dir.",
                              platform::Icon::Exclamation, platform::Buttons::Ok},
                             platform::Answer::Ok);
        bool goneBeforeCreation = false;
        whenShown<vornnewproj>([&](vornnewproj* dialog) {
            dialog->projectbox()->setText(QString::fromLatin1(c.name));
            dialog->stadiumbased()->setCurrentIndex(c.entry);
            child<QPushButton>(dialog, "okbut")->click();
            goneBeforeCreation = !dialog->isVisible();
        });
        window().shownew();
        if (c.made)
            open = c.name;
        EXPECT_TRUE(goneBeforeCreation);
        EXPECT_EQ(ui.pending(), 0u);
        EXPECT_EQ(busyWhenTold, !c.made);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(window().state().projectExists);
        EXPECT_EQ(window().project().name, open);
        EXPECT_EQ(window().project().baseStadium, -1);
        EXPECT_EQ(window().windowTitle(), QString::fromLatin1(c.caption));
    }
}

TEST_F(ShellTest, OpenProjectBasedOnAStadiumListsItsParts) {
    testsupport::TempDir gameRoot;
    standInInstall(ui, gameRoot.path());
    chooseStadium(1);
    trigger("mnuFileOpen");

    const auto stadium =
        stadium::readOifFile(testsupport::testDataDir() / "stadium" / "merge_tags.oif");
    ASSERT_GT(stadium.header.partCount, 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(window().project().oif, stadium);
    EXPECT_EQ(window().windowTitle(), QStringLiteral("VORN Pitchwright - [design] - [Project1]"));
    QListWidget* box = window().selectObj()->objectbox();
    ASSERT_EQ(box->count(), stadium.header.partCount);
    for (int i = 0; i < box->count(); ++i) {
        EXPECT_EQ(box->item(i)->text().toStdString(), stadium.parts[i].name.str());
        EXPECT_TRUE(box->item(i)->isSelected());
    }
    EXPECT_FALSE(window().selectObj()->isHidden());
}

TEST_F(ShellTest, FailedProjectLeavesTheOpenOneAndItsWorkingFiles) {
    // The open project is made from the stadium, and the user imports a slot picture.
    namespace fs = std::filesystem;
    testsupport::TempDir gameRoot;
    const auto game = standInInstall(ui, gameRoot.path());
    chooseStadium(1);
    trigger("mnuFileOpen");
    ASSERT_TRUE(ui.messages.empty());
    const auto temp = home / "temp";
    testsupport::writeFile(temp / "adba.png", "the imported picture");
    const auto files = testsupport::folderContents(temp);
    ASSERT_EQ(files.count("tp00.png"), 1u);
    const auto open = window().project();
    const int previewsBefore = previews->previews;

    // A disk too full for the next stadium's files: drovik (a stand-in of the test's own)
    // cannot unpack.
    testsupport::TempDir tools;
    testsupport::writeFile(tools / "drovik",
                           "#!/bin/sh\necho 'drovik: No space left on device' >&2\nexit 1\n");
    fs::permissions(tools / "drovik", fs::perms::owner_all);
    platform::standInShippedProgram("drovik", tools / "drovik");
    ui.expectMessage({"VORN Pitchwright",
                      "The new project could not be made: drovik could not unpack " +
                          (game / "data" / "stad1.big").string() +
                          " (it ended with exit status 1).\r\n\r\ndrovik: No space left on "
                          "device",
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    chooseStadium(1);
    trigger("mnuFileOpen");

    EXPECT_EQ(ui.pending(), 0u);
    EXPECT_EQ(window().project(), open);
    EXPECT_EQ(window().windowTitle(), QStringLiteral("VORN Pitchwright - [design] - [Project1]"));
    EXPECT_EQ(window().selectObj()->objectbox()->count(), open.oif.header.partCount);
    EXPECT_EQ(previews->previews, previewsBefore) << "nothing was reloaded";
    platform::standInShippedProgram("drovik", {});
    EXPECT_EQ(testsupport::folderContents(temp), files);
    EXPECT_EQ(testsupport::folderNamesShowingEmpty(home.path()), std::vector<std::string>{"temp"});
}

// A new project that must wait for another one being made in the program folder says so in a
// window of its own in front of the main window, which meanwhile takes no input. Its Cancel (the
// button, Esc, Enter or the close box) gives the new project up, leaving the open one and its
// working files as they were and saying nothing more; once the other one is done, the new
// project is made.
TEST_F(ShellTest, ANewProjectThatMustWaitSaysSoInFrontAndCanBeGivenUp) {
    window().createnew(0, "Open");
    window().show();
    const auto temp = home / "temp";
    testsupport::writeFile(temp / "tp00.png", "the open project's picture");
    testsupport::writeFile(temp / "keep" / "inner.txt", "kept");
    const auto files = testsupport::folderContents(temp);
    platform::QtPlatform qt;
    qt.setOwner(&window());
    platform::ScopedPlatform scope(qt);
    // The turn is a lock on the program folder, which holds temp/: held here, as another
    // creation would hold it.
    int turn = ::open(home.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(turn, LOCK_EX), 0);
    // The holder is named from a lock table that says what the system's would: the system's own
    // may be too long to read in the time the wait gives the lookup.
    const testsupport::HolderNamedFromOwnTable holderNamed(home.path(), ::getpid());
    const auto waitText = [&](const std::string& who) {
        return "Another Pitchwright (or the batch tool)" + who +
               " is making a new project in the same program folder:\n" + home.path().string() +
               "\nThis new project is made as soon as that one is done. Cancel gives this one up.";
    };
    const std::string said = waitText(", process " + std::to_string(::getpid()) + ",");
    const auto release = [&turn] {
        ::close(turn);
        turn = -1;
    };
    using End = std::function<void(QDialog*)>;
    const struct {
        const char* name;
        End end;
        bool made;
    } cases[] = {
        {"Cancel clicked", [](QDialog* w) { child<QPushButton>(w, "cancelbut")->click(); }, false},
        {"Esc", [](QDialog* w) { QTest::keyClick(w, Qt::Key_Escape); }, false},
        {"Enter", [](QDialog* w) { QTest::keyClick(w, Qt::Key_Return); }, false},
        {"close box", [](QDialog* w) { w->close(); }, false},
        {"the other one done", [&release](QDialog*) { release(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int rounds = 0;
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* wait = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!wait || wait->objectName() != QStringLiteral("vornwait")) {
                // A creation that waits without its window would wait for ever.
                if (++rounds == 3000)
                    release();
                return;
            }
            if (seen)
                return;
            // Said at once, then again naming the process once the lock table tells it.
            if (child<QLabel>(wait, "waittext")->text().toStdString() != said) {
                EXPECT_EQ(child<QLabel>(wait, "waittext")->text().toStdString(), waitText(""));
                if (++rounds == 3000)
                    release();
                return;
            }
            seen = true;
            EXPECT_EQ(wait->windowTitle(), QStringLiteral("New project - waiting"));
            auto* text = child<QLabel>(wait, "waittext");
            EXPECT_EQ(text->text().toStdString(), said);
            // The folder on a line of its own, whole.
            EXPECT_GE(text->contentsRect().width(),
                      text->fontMetrics().horizontalAdvance(
                          QString::fromStdString(home.path().string())));
            EXPECT_EQ(wait->accessibleDescription().toStdString(), said);
            EXPECT_EQ(child<QPushButton>(wait, "cancelbut")->text(), QStringLiteral("Cancel"));
            EXPECT_TRUE(wait->isVisible());
            EXPECT_EQ(wait->windowModality(), Qt::ApplicationModal);
            EXPECT_EQ(wait->windowHandle()->transientParent(), window().windowHandle());
            const QCursor* pointer = QApplication::overrideCursor();
            EXPECT_TRUE(pointer && pointer->shape() == Qt::ArrowCursor);
            c.end(wait);
        });
        poll.start(10);
        whenShown<vornnewproj>([](vornnewproj* dialog) {
            dialog->projectbox()->setText(QStringLiteral("Second"));
            dialog->stadiumbased()->setCurrentIndex(0);
            child<QPushButton>(dialog, "okbut")->click();
        });
        trigger("mnuFileOpen");
        poll.stop();
        EXPECT_TRUE(seen) << "no window said what the new project waits for";
        EXPECT_EQ(window().findChild<QDialog*>(QStringLiteral("vornwait")), nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(window().project().name, c.made ? "Second" : "Open");
        EXPECT_EQ(window().windowTitle(),
                  c.made ? QStringLiteral("VORN Pitchwright - [design] - [Second]")
                         : QStringLiteral("VORN Pitchwright - [design] - [Open]"));
        EXPECT_EQ(testsupport::folderContents(temp),
                  c.made ? (std::map<std::string, std::string>{{"keep", "<folder>"},
                                                               {"keep/inner.txt", "kept"}})
                         : files);
        // The record of the creations' folders stays, emptied, once the last one is gone.
        EXPECT_EQ(testsupport::folderNamesShowingEmpty(home.path()),
                  (std::vector<std::string>{"temp"}));
    }
    if (turn >= 0)
        ::close(turn);
}
