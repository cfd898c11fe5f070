// Tests of Quorl's windows: the main dialog, "ASCII Filter Settings" and "Select images",
// driven offscreen through their controls.
#include "quorl/AsciiFilterSettingsDialog.h"
#include "quorl/QuorlDialog.h"
#include "quorl/SelectImagesDialog.h"
#include "tests/common/window_checks.h"
#include "tests/quorl/quorl_test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using quorltest::copyFixture;
using quorltest::fixture;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

// This looks a child up by its object name, which here is a numeric control id. A missing child
// adds a non-fatal failure naming the id, and the function still returns what findChild gave.
template <class W = QWidget>
W* find(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

/// Runs `act` on the next modal window once it is up (polling, since exec() shows it later).
void whenModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

// The dialog is shown at construction so that visibility checks and simulated clicks behave as on
// screen.
struct QuorlWindow : testsupport::ScriptedTest {
    QuorlWindow() { dialog.show(); }
    void setText(const char* id, const std::string& text) {
        find<QLineEdit>(&dialog, id)->setText(QString::fromStdString(text));
    }
    void click(const char* id) { find<QPushButton>(&dialog, id)->click(); }
    /// The log's lines after the welcome line.
    std::vector<std::string> newLines() const {
        std::vector<std::string> lines;
        const std::string& text = dialog.LogText();
        std::size_t at = text.find("\r\n");
        while (at != std::string::npos) {
            const std::size_t next = text.find("\r\n", at + 2);
            lines.push_back(text.substr(at + 2, next == std::string::npos ? next : next - at - 2));
            at = next;
        }
        return lines;
    }
    TempDir dir;
    quorl::QuorlDialog dialog;
};

// This checks the first state: title, icon, the welcome line in both LogText and the read-only
// view, and the four tabs. It also checks the three filters with the ASCII one current, radio 1024
// checked with all three offsets at "0", and that label 1009 is the buddy of the shade box 1030.
TEST_F(QuorlWindow, StartsWithTheWelcomeLineAndItsPresets) {
    EXPECT_EQ(dialog.windowTitle(), "Quorl 0.4 (public beta 2)");
    EXPECT_FALSE(dialog.windowIcon().isNull());
    EXPECT_EQ(dialog.LogText(), "Welcome to Quorl 0.4 (second beta release)");
    auto* log = find<QPlainTextEdit>(&dialog, "1017");
    EXPECT_EQ(log->toPlainText(), "Welcome to Quorl 0.4 (second beta release)");
    EXPECT_TRUE(log->isReadOnly());
    auto* tabs = find<QTabBar>(&dialog, "1015");
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "Import/Export");
    EXPECT_EQ(tabs->tabText(3), "About");
    auto* combo = find<QComboBox>(&dialog, "1023");
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "ASCII Text filter");
    EXPECT_EQ(combo->itemText(1), "Q7 DesignWorkshop filter");
    EXPECT_EQ(combo->itemText(2), "Q7 Lightwave filter");
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_TRUE(find<QRadioButton>(&dialog, "1024")->isChecked());
    for (const char* box : {"1028", "1026", "1027"})
        EXPECT_EQ(find<QLineEdit>(&dialog, box)->text(), "0");
    // Every box is named after the text beside it, and the log and browse buttons too.
    const std::pair<const char*, const char*> names[] = {{"1020", "Ravfile"},
                                                         {"1021", "Textfile"},
                                                         {"1022", "Fshfile"},
                                                         {"1028", "X:"},
                                                         {"1026", "Y:"},
                                                         {"1027", "Z:"},
                                                         {"1030", "darkest Shade in %"},
                                                         {"1017", "Log"},
                                                         {"1035", "Browse Ravfile"},
                                                         {"1036", "Browse Textfile"},
                                                         {"1037", "Browse Fshfile"}};
    for (const auto& [id, name] : names)
        EXPECT_EQ(find(&dialog, id)->accessibleName(), name) << id;
    EXPECT_EQ(find<QLabel>(&dialog, "1009")->buddy(), find(&dialog, "1030"));
    EXPECT_FALSE(find<QLabel>(&dialog, "1011")->text().isEmpty());
    EXPECT_FALSE(find<QWidget>(&dialog, "1010")->property("title").toString().isEmpty());
}

// Each tab shows its own controls and hides those of the other tabs. The log 1017 stays visible on
// all four, and the Ravfile box 1020 is hidden only on About.
TEST_F(QuorlWindow, EachTabShowsItsControls) {
    const struct {
        int page;
        std::vector<const char*> shown, hidden;
    } cases[] = {
        {0, {"1020", "1035", "1021", "1023", "1050", "1051", "1016"}, {"1024", "1022", "1011"}},
        {1, {"1020", "1024", "1028", "1052", "1053", "1054", "1030"}, {"1021", "1055", "1011"}},
        {2, {"1020", "1022", "1037", "1055", "1056"}, {"1021", "1052", "1011"}},
        {3, {"1011"}, {"1020", "1035", "1021", "1024", "1022"}},
    };
    auto* tabs = find<QTabBar>(&dialog, "1015");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        tabs->setCurrentIndex(c.page);
        for (const char* id : c.shown)
            EXPECT_TRUE(find(&dialog, id)->isVisible()) << id;
        for (const char* id : c.hidden)
            EXPECT_FALSE(find(&dialog, id)->isVisible()) << id;
        EXPECT_TRUE(find(&dialog, "1017")->isVisible());
    }
}

// Radio 1025 overwrites all three boxes with "1", even when clicked while already checked (1026
// goes from 3 back to 1). Radio 1024 writes "0" back into all three.
TEST_F(QuorlWindow, RadioClicksPresetTheValues) {
    find<QTabBar>(&dialog, "1015")->setCurrentIndex(1);
    setText("1028", "7");
    find<QRadioButton>(&dialog, "1025")->click();
    for (const char* box : {"1028", "1026", "1027"})
        EXPECT_EQ(find<QLineEdit>(&dialog, box)->text(), "1");
    setText("1026", "3");
    find<QRadioButton>(&dialog, "1025")->click();
    EXPECT_EQ(find<QLineEdit>(&dialog, "1026")->text(), "1");
    find<QRadioButton>(&dialog, "1024")->click();
    for (const char* box : {"1028", "1026", "1027"})
        EXPECT_EQ(find<QLineEdit>(&dialog, box)->text(), "0");
}

// The first export uses the filter's defaults. In the settings window, OK stores the changed boxes
// and an accuracy of 2, and the second window's Cancel discards its edits (unchecking 1100,
// accuracy 9). The last export therefore matches the 29_2 fixture.
TEST_F(QuorlWindow, AsciiExportAndSettings) {
    const std::string rav = copyFixture(dir, "stadium.rav");
    const std::string text = (dir / "out.txt").string();
    setText("1020", rav);
    setText("1021", text);
    click("1051");
    EXPECT_EQ(readFile(text), readFile(fixture("stadium_3_6.txt")));
    EXPECT_EQ(newLines(), (std::vector<std::string>{"Successful exported data"}));

    // Settings 29 and 2 change the next export; Cancel changes nothing.
    whenModal([](QWidget* settings) {
        EXPECT_EQ(settings->windowTitle(), "ASCII Filter Settings");
        EXPECT_TRUE(find<QCheckBox>(settings, "1100")->isChecked());
        EXPECT_TRUE(find<QCheckBox>(settings, "1102")->isChecked());
        EXPECT_EQ(find<QLineEdit>(settings, "1104")->text(), "6");
        find<QCheckBox>(settings, "1101")->setChecked(true);
        find<QCheckBox>(settings, "1102")->setChecked(false);
        find<QCheckBox>(settings, "1103")->setChecked(true);
        find<QCheckBox>(settings, "1105")->setChecked(true);
        find<QLineEdit>(settings, "1104")->setText("2");
        find<QPushButton>(settings, "1")->click();
    });
    // Button 1016 opens the ASCII filter settings, whose modal window the lambda above handles.
    click("1016");
    whenModal([](QWidget* settings) {
        find<QCheckBox>(settings, "1100")->setChecked(false);
        find<QLineEdit>(settings, "1104")->setText("9");
        find<QPushButton>(settings, "2")->click();
    });
    click("1016");
    click("1051");
    EXPECT_EQ(readFile(text), readFile(fixture("stadium_29_2.txt")));
}

// The tools run whatever tab is showing. A shade of 150 gets only the range message, -1 restores
// the shades, and with radio 1025 the scale rewrites three objects.
TEST_F(QuorlWindow, ToolsRunOnTheFileOnDisk) {
    const std::string rav = copyFixture(dir, "shade.rav");
    setText("1020", rav);
    setText("1030", "150");
    click("1054");
    setText("1030", "-1");
    click("1054");
    find<QRadioButton>(&dialog, "1025")->click();
    click("1052");
    EXPECT_EQ(newLines(), (std::vector<std::string>{
                              "Valid Shade % is between 0 and 100, type -1 for reset the shades",
                              "Successfully restored 2 Q7 objects",
                              "Scaling all vertexes in " + rav, "Successfully written 3 objects"}));

    // A RAV path that cannot be opened: only the RAV file's own message.
    const std::string missing = (dir / "none.rav").string();
    // With an unopenable RAV path, import 1050 adds just one line, "Error opening …", after the
    // four earlier ones, making five.
    setText("1020", missing);
    setText("1021", (dir / "in.txt").string());
    click("1050");
    EXPECT_EQ(newLines().back(), "Error opening " + missing);
    EXPECT_EQ(newLines().size(), 5u);
}

// A box holding no number, whether text like "abc" or an empty string, stops the tool with a
// message naming the box by its accessible name. The file keeps its exact bytes.
TEST_F(QuorlWindow, ScaleOrShadeByABoxWithoutANumberLeavesTheFile) {
    const std::string rav = copyFixture(dir, "shade.rav");
    const std::string before = readFile(rav);
    setText("1020", rav);
    find<QTabBar>(&dialog, "1015")->setCurrentIndex(1);
    find<QRadioButton>(&dialog, "1025")->click();
    setText("1028", "abc");
    click("1052");
    setText("1030", "");
    click("1054");
    EXPECT_EQ(newLines(),
              (std::vector<std::string>{
                  "Scale: the box X holds no number; nothing was changed",
                  "Shade: the box darkest Shade in % holds no number; nothing was changed"}));
    EXPECT_EQ(readFile(rav), before);
}

/// The test's platform, with a hook in the event pump that a waiting command keeps running.
struct PumpingPlatform : platform::ScriptedPlatform {
    void pumpEvents() override {
        if (onPump)
            onPump();
    }
    std::function<void()> onPump;
};

// Another process holds an exclusive lock on the RAV file, so the move command 1052 waits and
// pumps events. The first pump records the log view, which must already end with the waiting line,
// then releases the lock so the command goes on. The guard makes later pumps do nothing. With the
// default radio 1024 the command logs "Moving" and writes five objects.
TEST_F(QuorlWindow, WaitForAnotherQuorlShowsInTheLogThenTheCommandRuns) {
    const std::string rav = copyFixture(dir, "stadium.rav");
    quorltest::OutsideLock other(rav, LOCK_EX, std::chrono::seconds(20));
    ASSERT_TRUE(other.held());
    PumpingPlatform pumping;
    // Any platform call the test did not script is reported as a failure.
    pumping.onUnexpected = [](const std::string& what) { ADD_FAILURE() << what; };
    platform::ScopedPlatform scope(pumping);
    QString shownWhileWaiting;
    pumping.onPump = [&] {
        if (!shownWhileWaiting.isEmpty())
            return;
        shownWhileWaiting = find<QPlainTextEdit>(&dialog, "1017")->toPlainText();
        other.release();
    };
    setText("1020", rav);
    click("1052");
    const std::string waiting = "waiting for another Quorl to finish with " + rav;
    // The view separates lines with "\n", while LogText uses CRLF.
    EXPECT_TRUE(shownWhileWaiting.endsWith(QString::fromStdString("\n" + waiting)))
        << shownWhileWaiting.toStdString();
    EXPECT_EQ(newLines(), (std::vector<std::string>{waiting, "Moving all vertexes in " + rav,
                                                    "Successfully written 5 objects"}));
}

// When the Ravfile and Textfile boxes name the same file, export 1051 and import 1050 each log the
// same refusal, and the file is left unchanged.
TEST_F(QuorlWindow, RavfileAndTextfileNamingOneFileAreRefused) {
    const std::string rav = copyFixture(dir, "stadium.rav");
    const std::string before = readFile(rav);
    setText("1020", rav);
    setText("1021", rav);
    click("1051");
    click("1050");
    const std::string refusal =
        "Error! The input and the output are the same file (" + rav + "). Nothing written";
    EXPECT_EQ(newLines(), (std::vector<std::string>{refusal, refusal}));
    EXPECT_EQ(readFile(rav), before);
}

// Create TPL needs only the Fsh box. The picker opens with all three images selected, and OK
// accepts that opening choice.
TEST_F(QuorlWindow, CreateTplWorksWithoutARavPath) {
    setText("1022", copyFixture(dir, "abc.fsh"));
    whenModal([](QWidget* select) {
        EXPECT_EQ(select->windowTitle(), "Select images");
        EXPECT_EQ(find<QLabel>(select, "1041")->text(), "3 images of 3 selected for tpl creation");
        find<QPushButton>(select, "1")->click();
    });
    click("1056");
    EXPECT_EQ(newLines(), (std::vector<std::string>{"Generating TPages...",
                                                    "1 TPages required...writing file"}));
    EXPECT_TRUE(std::filesystem::exists(dir / "abc.tpl"));
}

// Normalizing stadium.rav (1053) skips objects 0 and 2 and writes five objects. The import into
// names.rav then asks the warning question, scripted as Yes. The picker opens with the five
// alphabetically first names, Ab01, aB02, mm55, q100 and TX00, and OK accepts them.
TEST_F(QuorlWindow, NormalizeAndImportNamesThroughThePicker) {
    const std::string rav = copyFixture(dir, "names.rav");
    setText("1020", copyFixture(dir, "stadium.rav"));
    click("1053");
    setText("1020", rav);
    setText("1022", copyFixture(dir, "ten.fsh"));
    ui.expectMessage({"Quorl",
                      "Warning! This option creates a new FSH name order in the ravfile. All "
                      "texture associations may become invalid (wrong textures). Continue?",
                      platform::Icon::Question, platform::Buttons::YesNo},
                     platform::Answer::Yes);
    whenModal([](QWidget* select) {
        EXPECT_EQ(find<QLabel>(select, "1041")->text(), "5 images of 5 selected for import");
        find<QPushButton>(select, "1")->click();
    });
    click("1055");
    EXPECT_EQ(newLines(),
              (std::vector<std::string>{
                  "Normalizing Q7 ravfile", "Warning! Object 0 is not a Q7 Object. Skipping",
                  "Warning! Object 2 is not a Q7 Object. Skipping",
                  "Successfully written 5 objects", "Succefully written texture data"}));
    quorl::RAVfile after;
    // The read-back object's messages are discarded; only its texture names matter.
    after.SetOutput([](const char*, int) {});
    ASSERT_TRUE(after.Read(rav));
    // The opening choice, the five alphabetically first names, in directory order.
    const char* want[] = {"Ab01", "aB02", "q100", "mm55", "TX00"};
    // The chosen directory entries 1, 4, 6, 7 and 8 are written in that order: Ab01, aB02, q100,
    // mm55, TX00.
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(after.textures[t].name, want[t]);
}

// Combo index 1 selects the DesignWorkshop filter, so the Textfile browse asks for .dw files.
// Trailing filters with empty names are stripped before comparing. The long path is checked to be
// wider than its box, so the cursor at 0 really shows its start. A cancelled request (nullopt)
// leaves the box as it was.
TEST_F(QuorlWindow, BrowseFillsTheBoxOfItsButton) {
    const char* const kPath =
        "/home/player/stadiums/vavu 2001 conversions/Millbrook Park/new/file.x";
    find<QComboBox>(&dialog, "1023")->setCurrentIndex(1);
    const struct {
        const char* button;
        const char* box;
        std::string title;
        std::vector<std::pair<std::string, std::string>> filters;
    } cases[] = {
        {"1035",
         "1020",
         "Select a Vavu 2001 ravfile for input/output",
         {{"EA RAV files (*.rav)", "*.rav"}, {"All files", "*.*"}}},
        {"1036",
         "1021",
         "Select a Q7 DesignWorkshop filter file for input/output",
         {{"DesignWorkshop files (*.dw)", "*.dw"}, {"All files", "*.*"}}},
        {"1037",
         "1022",
         "Select a Vavu 2001 fshfile for input",
         {{"EA FSH files (*.fsh)", "*.fsh"}, {"All files", "*.*"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        ui.expectOpenFile([&](const platform::FileRequest& request) {
            EXPECT_EQ(request.title, c.title);
            auto filters = request.filters;
            while (!filters.empty() && filters.back().first.empty())
                filters.pop_back();
            EXPECT_EQ(filters, c.filters);
            return platform::FileAnswer{kPath};
        });
        click(c.button);
        // A path longer than the box shows its start.
        auto* box = find<QLineEdit>(&dialog, c.box);
        EXPECT_EQ(box->text(), kPath);
        EXPECT_EQ(box->cursorPosition(), 0);
        EXPECT_GT(box->fontMetrics().horizontalAdvance(box->text()), box->width());
        ui.expectOpenFile([](const platform::FileRequest&) { return std::nullopt; });
        click(c.button);
        EXPECT_EQ(box->text(), kPath);
    }
}

// After 2000 lines the log stays within 12288 bytes. It drops whole oldest lines, so it still
// begins with "line ". The lower bound of 12288 - 60 shows it drops little more than one line at a
// time; the longest line here is about 45 bytes plus CRLF. The view stays scrolled to the bottom,
// and a null line changes nothing.
TEST_F(QuorlWindow, LogKeepsWholeNewestLines) {
    for (int i = 0; i < 2000; ++i)
        dialog.AppendLog(("line " + std::to_string(i) + std::string(i % 37, '.')).c_str());
    const std::string& text = dialog.LogText();
    EXPECT_LE(text.size(), 12288u);
    EXPECT_GT(text.size(), 12288u - 60);
    EXPECT_TRUE(text.starts_with("line ")) << text.substr(0, 20);
    EXPECT_TRUE(text.ends_with("\r\nline 1999" + std::string(1999 % 37, '.')));
    auto* log = find<QPlainTextEdit>(&dialog, "1017");
    EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
    dialog.AppendLog(nullptr);
    EXPECT_EQ(dialog.LogText(), text);
}

TEST_F(QuorlWindow, LogShowsNamesInTheirCodePageBesidePaths) {
    // An object named "Trib\xE9ne" in the file (Windows-1252) and a UTF-8 path.
    dialog.AppendLog("Warning! Object 0 (Trib\xE9ne) in /home/Jos\xC3\xA9/a.rav");
    EXPECT_TRUE(find<QPlainTextEdit>(&dialog, "1017")
                    ->toPlainText()
                    .endsWith(QString::fromUtf8(
                        "\nWarning! Object 0 (Trib\u00E9ne) in /home/Jos\u00E9/a.rav")));
    EXPECT_TRUE(dialog.LogText().ends_with(
        "\r\nWarning! Object 0 (Trib\xE9ne) in /home/Jos\xC3\xA9/a.rav"));
}

// Return and Enter in a line edit do not trigger a default button that closes the dialog. Escape
// rejects it.
TEST_F(QuorlWindow, EnterNeverClosesEscapeDoes) {
    QTest::keyClick(find(&dialog, "1020"), Qt::Key_Return);
    QTest::keyClick(find(&dialog, "1028"), Qt::Key_Enter);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(find(&dialog, "1020"), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// SetValues(29, "2") checks 1100, 1101, 1103 and 1105 and leaves 1102 clear. CheckedFlags reads
// the boxes back, and checking 1102 adds 2 (29 to 31). The accuracy box accepts digits only, so
// typing "4a-0." leaves "40".
TEST(AsciiFilterSettingsDialog, ShowsAndReturnsTheFlags) {
    quorl::AsciiFilterSettingsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "ASCII Filter Settings");
    dialog.SetValues(29, "2");
    const std::pair<const char*, bool> boxes[] = {
        {"1100", true}, {"1101", true}, {"1102", false}, {"1103", true}, {"1105", true}};
    for (const auto& [id, checked] : boxes)
        EXPECT_EQ(find<QCheckBox>(&dialog, id)->isChecked(), checked) << id;
    EXPECT_EQ(dialog.CheckedFlags(), 29);
    find<QCheckBox>(&dialog, "1102")->setChecked(true);
    EXPECT_EQ(dialog.CheckedFlags(), 31);
    auto* accuracy = find<QLineEdit>(&dialog, "1104");
    accuracy->clear();
    QTest::keyClicks(accuracy, "4a-0.");
    EXPECT_EQ(dialog.AccuracyText(), "40");
    EXPECT_EQ(accuracy->accessibleName(), "Export accuracy:");

    // Through the filter: 40 becomes 32, an empty box 0, Cancel keeps the values.
    quorl::AsciiTextFilter filter;
    filter.SetSettingsDialog([](int& flags, std::string& accuracyText) {
        return quorl::AsciiFilterSettingsDialog::Run(flags, accuracyText, nullptr);
    });
    const struct {
        const char* text;
        const char* button;
        int accuracy;
    } cases[] = {{"40", "1", 32}, {"", "1", 0}, {"7", "2", 0}};
    for (const auto& c : cases) {
        whenModal([&](QWidget* settings) {
            find<QLineEdit>(settings, "1104")->setText(QString::fromLatin1(c.text));
            find<QPushButton>(settings, c.button)->click();
        });
        filter.Configure();
        EXPECT_EQ(filter.accuracy(), c.accuracy) << c.text;
    }
}

// The list shows names sorted case-insensitively, and the opening selection is its first four
// rows: Ab01, aB02, mm55, q100. Row 6 is tx05.
TEST(SelectImagesDialog, OpensWithTheFirstNamesAndKeepsTheLimit) {
    quorl::ImageSelection selection;
    selection.captionFormat = "%d images of %d selected for import";
    selection.entryNames = {"tx07", "Ab01", "tx03", "zz09", "aB02",
                            "tx05", "q100", "mm55", "TX00", "tx10"};
    selection.chosen.assign(10, 0);
    selection.entryCount = 10;
    selection.maximum = 4;
    quorl::SelectImagesDialog dialog(selection);
    dialog.show();
    auto* list = find<QListWidget>(&dialog, "1040");
    ASSERT_EQ(list->count(), 10);
    EXPECT_EQ(list->item(0)->text(), "Ab01");
    EXPECT_EQ(list->item(1)->text(), "aB02");
    EXPECT_EQ(list->item(9)->text(), "zz09");
    EXPECT_EQ(list->selectedItems().size(), 4);
    auto* caption = find<QLabel>(&dialog, "1041");
    EXPECT_EQ(caption->text(), "4 images of 4 selected for import");

    // Adding a fifth name (tx05) takes it out again.
    const QRect fifth = list->visualItemRect(list->item(6));
    // Ctrl-click adds tx05 as a fifth selection, and the limit takes it straight back out, so the
    // caption still reads 4 of 4.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, fifth.center());
    EXPECT_FALSE(list->item(6)->isSelected());
    EXPECT_EQ(list->selectedItems().size(), 4);
    EXPECT_EQ(caption->text(), "4 images of 4 selected for import");
    // Taking one out and another in.
    const QRect first = list->visualItemRect(list->item(0));
    // Freeing Ab01 first makes room, so tx05 is now kept.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, first.center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, fifth.center());
    EXPECT_EQ(caption->text(), "4 images of 4 selected for import");
    // OK writes the choice back into selection as directory flags and a count.
    find<QPushButton>(&dialog, "1")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(selection.entryCount, 4);
    // aB02 (entry 4), mm55 (7), q100 (6) and tx05 (5).
    EXPECT_EQ(selection.chosen, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 1, 1, 0, 0}));
}

// The loop waits until the main window is active, then opens each dialog through its button and
// checks that the main window owns it. faults starts as "it did not open", so a dialog that never
// appears fails the test. reject closes the dialog so the click can return.
TEST_F(QuorlWindow, ItsDialogsStayInFrontOfIt) {
    // "ASCII Filter Settings" and "Select images" belong to the window that asked, so a window
    // manager keeps them in front of it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    setText("1022", copyFixture(dir, "abc.fsh"));
    const struct {
        const char* name;
        const char* button;
    } cases[] = {{"ASCII Filter Settings", "1016"}, {"Select images", "1056"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> faults{"it did not open"};
        whenModal([&](QWidget* opened) {
            EXPECT_EQ(opened->windowTitle(), c.name);
            faults = windowcheck::ownerFaults(opened, &dialog);
            static_cast<QDialog*>(opened)->reject();
        });
        click(c.button);
        EXPECT_TRUE(faults.empty()) << windowcheck::lines(faults);
    }
}

// Clipped captions are checked on every tab of the main window, on the settings dialog and on a
// small image picker.
TEST_F(QuorlWindow, EveryCaptionFitsItsControl) {
    auto* tabs = find<QTabBar>(&dialog, "1015");
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        const auto cut = windowcheck::captionsCut(&dialog);
        EXPECT_TRUE(cut.empty()) << "page " << page << windowcheck::lines(cut);
    }
    quorl::AsciiFilterSettingsDialog settings;
    settings.show();
    EXPECT_TRUE(windowcheck::captionsCut(&settings).empty())
        << windowcheck::lines(windowcheck::captionsCut(&settings));
    quorl::ImageSelection selection;
    selection.captionFormat = "%d images of %d selected for import";
    selection.entryNames = {"tx00", "tx01"};
    selection.chosen.assign(2, 0);
    selection.entryCount = 2;
    selection.maximum = 2;
    quorl::SelectImagesDialog images(selection);
    images.show();
    EXPECT_TRUE(windowcheck::captionsCut(&images).empty())
        << windowcheck::lines(windowcheck::captionsCut(&images));
}

// Each visible, enabled control on each tab is clicked with the pointer, and the click must land
// inside that control. Browse buttons get a cancelled file request queued, 1016 gets its settings
// window rejected, and the combo's popup is closed. The tab is set again afterwards in case a
// click changed it.
TEST_F(QuorlWindow, EveryControlTakesThePointer) {
    auto* tabs = find<QTabBar>(&dialog, "1015");
    auto* combo = find<QComboBox>(&dialog, "1023");
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        for (QWidget* control : windowcheck::pointerControls(&dialog)) {
            if (!control->isVisible() || !control->isEnabled())
                continue;
            const QString id = control->objectName();
            SCOPED_TRACE("page " + std::to_string(page) + ", control " + id.toStdString());
            // What each click sets off: the browse buttons ask for a file, "Filter options"
            // opens the filter's settings, the combo its list.
            bool settingsShown = false;
            if (id == "1035" || id == "1036" || id == "1037")
                ui.expectOpenFile([](const platform::FileRequest&) { return std::nullopt; });
            if (id == "1016")
                whenModal([&](QWidget* settings) {
                    settingsShown = settings->objectName() == "AsciiFilterSettingsDialog";
                    static_cast<QDialog*>(settings)->reject();
                });
            QWidget* reached = windowcheck::pointerClick(control);
            EXPECT_TRUE(windowcheck::within(reached, control))
                << "the click went to " << (reached ? reached->objectName().toStdString() : "");
            if (id == "1016") {
                EXPECT_TRUE(settingsShown);
            }
            if (control == combo) {
                EXPECT_TRUE(combo->view()->isVisible());
                combo->hidePopup();
            }
            tabs->setCurrentIndex(page);
        }
    }
    // No scripted file request is left unused, so each browse click asked for exactly one file.
    EXPECT_EQ(ui.pending(), 0u);
}

} // namespace
