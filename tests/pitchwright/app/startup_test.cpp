// Start-up: the timer tick's steps for the settings and answers a user meets.
#include "pitchwright/app/stadiumsplash.h"
#include "pitchwright/app/vornnewproj.h"
#include "stadium/fileOps.h"
#include "tests/pitchwright/app/shell_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace pitchwright;
using shelltest::ShellTest;

namespace {

// This is the title, text, icon and buttons that the tests script as the start-up question
// whenever Starter is on.
const platform::ScriptedPlatform::Message kPluginQuestion{
    "Cortona VRML plugin needed",
    "You MUST download and install Cortona VRML plugin before you can use this program.\r\n\r\n"
    "Do you want to download this now?",
    platform::Icon::Question, platform::Buttons::YesNo};

class StartupTest : public ShellTest {
protected:
    // The window getter is lazy, so the splash builds the main window only when it asks for it.
    // End codes land in ended instead of ending the process.
    std::unique_ptr<stadiumsplash> splash() {
        return std::make_unique<stadiumsplash>([this] { return &window(); },
                                               [this](int code) { ended.push_back(code); });
    }
};

} // namespace

TEST_F(StartupTest, SplashWindowAndTimer) {
    auto s = splash();
    EXPECT_EQ(s->size(), QSize(399, 314));
    EXPECT_TRUE(s->windowFlags() & Qt::FramelessWindowHint);
    const struct {
        const char* name;
        const char* text;
    } labels[] = {{"Label1", "Version 1.2"}, {"Label2", "02.10.03"}, {"Label3", "Build 1.2.4"}};
    for (const auto& l : labels) {
        auto* label = s->findChild<QLabel*>(QString::fromLatin1(l.name));
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->text(), QString::fromLatin1(l.text));
    }
    EXPECT_EQ(s->Timer1()->objectName(), QStringLiteral("Timer1"));
    EXPECT_EQ(s->Timer1()->interval(), 2000);
    EXPECT_TRUE(s->Timer1()->isActive());
    s->show();
    // The tick is called directly instead of waiting the 2000 ms interval.
    s->Timer1_Timer();
    EXPECT_FALSE(s->Timer1()->isActive()) << "the first tick disables the timer";
    EXPECT_FALSE(s->isVisible()) << "the first tick closes the start-up window";
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().windowTitle(), QStringLiteral("VORN Pitchwright"));
}

// Values are on only when they are exactly "1". A trailing blank or "yes" counts as off. For
// example, "only NewProj" has Maximise=0, Starter=0 and NewProj=1: the window is not maximised, no
// question is asked, and the new-project dialog comes up. A Yes ends the program before the
// dialog.
TEST_F(StartupTest, SettingsAndAnswers) {
    const struct {
        const char* name;
        const char* maximise;
        const char* starter;
        const char* newProj;
        platform::Answer answer; // to the plug-in question, when it is asked
        bool maximised;
        bool asked;
        bool ends;
        bool dialog;
    } cases[] = {
        {"all on, No", "1", "1", "1", platform::Answer::No, true, true, false, true},
        {"all on, Yes", "1", "1", "1", platform::Answer::Yes, true, true, true, false},
        {"blank after 1 is off", "1 ", "1 ", "1 ", platform::Answer::No, false, false, false,
         false},
        {"yes is off", "yes", "yes", "yes", platform::Answer::No, false, false, false, false},
        {"only NewProj", "0", "0", "1", platform::Answer::No, false, false, false, true},
        {"missing keys", nullptr, nullptr, nullptr, platform::Answer::No, false, false, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case drops the window, so the next tick builds a fresh one that reads the new
        // config.ini.
        m_window.reset();
        ended.clear();
        ui.urls.clear();
        // With maximise null the string stays empty, so config() writes an empty file and every
        // key is missing.
        std::string ini;
        // Quoted, so that a blank after the value is part of it.
        if (c.maximise)
            ini = std::string("[Startup]\r\nMaximise=\"") + c.maximise + "\"\r\nNewProj=\"" +
                  c.newProj + "\"\r\n[Pitchwright]\r\nStarter=\"" + c.starter + "\"\r\n";
        config(ini);
        bool visibleAtQuestion = false, maximisedAtQuestion = false;
        // This records the window's state at the moment the question is asked, proving it is
        // already shown and maximised by then.
        ui.onQuestion = [&](const std::string&) {
            visibleAtQuestion = window().isVisible();
            maximisedAtQuestion = window().isMaximized();
        };
        // Only cases that expect the question script an answer. An unscripted question fails
        // through onUnexpected, and an unused answer fails in TearDown.
        if (c.asked)
            ui.expectMessage(kPluginQuestion, c.answer);
        bool dialogShown = false;
        QString selected;
        // whenShown's zero-delay timer fires inside the dialog's own event loop, while
        // Timer1_Timer is still running. Rejecting the dialog lets the tick return, and the
        // captured locals are still alive at that point.
        if (c.dialog)
            shelltest::whenShown<vornnewproj>([&](vornnewproj* dialog) {
                dialogShown = true;
                selected = dialog->projectbox()->selectedText();
                EXPECT_TRUE(window().isVisible()) << "main window before the dialog";
                dialog->reject();
            });

        auto s = splash();
        s->Timer1_Timer();

        EXPECT_EQ(window().isVisible(), !c.ends) << "the download's Yes closes every window";
        EXPECT_EQ(window().isMaximized(), c.maximised);
        if (c.asked) {
            EXPECT_TRUE(visibleAtQuestion);
            EXPECT_EQ(maximisedAtQuestion, c.maximised);
            // Both the Yes and No cases expect Starter rewritten to 0 once the question has been
            // asked.
            EXPECT_EQ(stadium::fileOps::getConfig("Pitchwright", "Starter"), "0");
        }
        if (c.ends) {
            EXPECT_EQ(ended, std::vector<int>{0});
            EXPECT_EQ(ui.urls, std::vector<std::string>{
                                   "https://vrml-plugin.example.org/products/cortona/download/"
                                   "iexplore/"});
        } else {
            EXPECT_TRUE(ended.empty());
            EXPECT_TRUE(ui.urls.empty());
        }
        EXPECT_EQ(dialogShown, c.dialog);
        if (c.dialog) {
            EXPECT_EQ(selected, QStringLiteral("Project1"));
        }
        // This is cleared so the handler, which captures this iteration's locals, is not called
        // after they are gone.
        ui.onQuestion = nullptr;
    }
}

TEST_F(StartupTest, DownloadAddressIsASetting) {
    // Lines end in "\n" and values are unquoted here. The PluginDownload value replaces the start
    // of the page address, and the fixed path is appended after it.
    config("[Pitchwright]\nStarter=1\n[Addresses]\nPluginDownload=http://mirror.example.net/\n");
    ui.expectMessage(kPluginQuestion, platform::Answer::Yes);
    splash()->Timer1_Timer();
    EXPECT_EQ(ui.urls, std::vector<std::string>{
                           "http://mirror.example.net/products/cortona/download/iexplore/"});
}

// Yes to the plug-in question opens the download page and ends the program. An opener that
// finds no browser (status 3) is told before the program ends, with what is needed and the
// setting that names a browser; one that shows the page ends it without a word.
TEST_F(StartupTest, AYesWhosePageCannotBeShownIsToldBeforeTheProgramEnds) {
    const std::string page = "https://vrml-plugin.example.org/products/cortona/download/iexplore/";
    const struct {
        const char* name;
        int status;
        std::string told; // empty: nothing
    } cases[] = {
        {"no browser", 3,
         "The web page " + page +
             " cannot be shown: xdg-open found no program to show it (status 3). A web browser is "
             "needed: install one, or name the program that shows it in " +
             (home / "config.ini").string() + ", section [Programs], key browser."},
        {"shown", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own opener folder. With urlsRun set, the opened page reaches the
        // opener, which the last check reads back.
        const testsupport::StandInOpener opener(home / c.name, c.status);
        ui.urlsRun = true;
        // Messages are cleared so the count below holds only this case's messages.
        ui.messages.clear();
        config("[Pitchwright]\nStarter=1\n");
        ui.expectMessage(kPluginQuestion, platform::Answer::Yes);
        if (!c.told.empty())
            ui.expectMessage(
                {"VORN Pitchwright", c.told, platform::Icon::Exclamation, platform::Buttons::Ok},
                platform::Answer::Ok);
        std::size_t toldAtTheEnd = 0;
        bool endedOnce = false;
        // A second end fails here. The message count at the moment of ending shows whether the
        // notice came before the end.
        stadiumsplash s([this] { return &window(); },
                        [&](int code) {
                            EXPECT_FALSE(endedOnce);
                            endedOnce = true;
                            EXPECT_EQ(code, 0);
                            toldAtTheEnd = ui.messages.size();
                        });
        s.Timer1_Timer();
        EXPECT_FALSE(window().isVisible());
        EXPECT_EQ(stadium::fileOps::getConfig("Pitchwright", "Starter"), "0");
        // The end may arrive later from the event loop. This waits up to 400 × 25 ms = 10 s and
        // stops as soon as it has come.
        for (int i = 0; i < 400 && !endedOnce; ++i)
            QTest::qWait(25);
        EXPECT_TRUE(endedOnce);
        // Expected counts: 1 when the page is shown (the question only), 2 when no browser is
        // found (the question and the notice).
        EXPECT_EQ(toldAtTheEnd, c.told.empty() ? 1u : 2u) << "the question, and what was told";
        EXPECT_EQ(ui.pending(), 0u);
        // The opener was handed the page exactly once, followed by a newline.
        EXPECT_EQ(opener.opened(), page + "\n");
    }
}
