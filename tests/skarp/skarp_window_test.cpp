// Skarp's windows, offscreen: the load dialog and the start-up, the command buttons' places,
// Export with its dialog and its refusal, the preview toolbar's pictures, Preview without
// OpenGL, the about window, the keyboard kept across the commands that disable the window.
#include "platform/qt/QtPlatform.h"
#include "skarp/app/XDXView.h"
#include "skarp/app/frmMain.h"
#include "skarp/app/skarp_dialogs.h"
#include "skarp/atlas/AtlasEditorWidget.h"
#include "skarp/atlas/frmSettings.h"
#include "tests/common/window_checks.h"
#include "tests/skarp/skarp_window_fixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace skarp;
using skarptest::whenModal;

namespace {

// Looks a child up by object name. A miss is recorded as a failure, but the test goes on and the
// caller gets null, which click checks before use.
template <class T>
T* child(QWidget* window, const char* name) {
    auto* found = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

/// True when the image has pixels that are not transparent.
bool drawn(const QImage& image) {
    // Scans every pixel for a non-zero alpha; an empty or fully transparent image counts as not
    // drawn.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

void click(QWidget* window, const char* name) {
    if (auto* b = child<QPushButton>(window, name))
        b->click();
}

// Messages and file requests are queued on the fixture's scripted platform ui before the action
// that raises them.
class SkarpWindow : public testsupport::ScriptedTest {
protected:
    // Each test gets a fresh scene folder holding the model and its two bitmaps.
    skarptest::SkarpScene scene;
    /// The editor with the scene loaded, then each of its dialogs and the status window in
    /// turn, handed to `look` while shown.
    void everyWindow(const std::function<void(const std::string&, QWidget*)>& look) {
        frmMain w;
        w.show();
        ASSERT_TRUE(w.loadModel(scene.model(), scene.textures() + "/"));
        look("editor", &w);
        // Both dialogs belong to w and are shown without their modal loop, handed to look, then
        // hidden, so nothing waits on them.
        for (QDialog* dialog :
             {static_cast<QDialog*>(w.loadDialog()), static_cast<QDialog*>(w.exportDialog())}) {
            dialog->show();
            look(dialog->windowTitle().toStdString(), dialog);
            dialog->hide();
        }
        // The status window is checked while it shows a line, and it is hidden before the next
        // window.
        w.statusWindow()->ShowStatus(QStringLiteral("Generating Optimized Model..."));
        look("status window", w.statusWindow());
        w.statusWindow()->HideStatus();
        // frmAbout and frmSettings are made here and live only until everyWindow returns. The
        // settings window starts from the editor's current settings.
        frmAbout about(&w);
        about.show();
        look("about", &about);
        frmSettings settings(kSkarpVariant, w.settings, &w);
        settings.show();
        look("settings", &settings);
    }
    // Queues the one warning the next action must raise: title Skarp, an exclamation icon, an OK
    // button, answered OK.
    void expectWarning(const std::string& text) {
        ui.expectMessage({"Skarp", text, platform::Icon::Exclamation, platform::Buttons::Ok},
                         platform::Answer::Ok);
    }
};

} // namespace

TEST_F(SkarpWindow, LoadDialogAsksForBothFieldsThenLoadsTheModel) {
    frmMain w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "Skarp");
    EXPECT_EQ(w.size(), QSize(696, 544));
    expectWarning("Please select the 3DS Model file and the Texture path!");
    // The warning and the handler are set before Main, because Main returns only when the load
    // dialog closes; the handler's timer fires inside that dialog's modal loop. The first Load,
    // with both boxes empty, raises the queued warning and must leave the dialog open. The second,
    // with both filled, loads the model.
    whenModal([this](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Skarp - Load");
        for (const char* name : {"txt3DSModel", "txtTextures"}) {
            auto* box = child<QLineEdit>(d, name);
            EXPECT_TRUE(box->text().isEmpty());
            EXPECT_FALSE(box->accessibleName().isEmpty());
        }
        click(d, "cmdLoad");
        EXPECT_TRUE(d->isVisible());
        child<QLineEdit>(d, "txt3DSModel")->setText(QString::fromStdString(scene.model()));
        child<QLineEdit>(d, "txtTextures")->setText(QString::fromStdString(scene.textures()));
        click(d, "cmdLoad");
    });
    ASSERT_TRUE(w.Main());
    // The texture folder was typed without a trailing slash and is stored with one.
    EXPECT_EQ(w.loadDialog()->TexPath, scene.textures() + "/");
    // Two textures, one per material, and one editor box for each.
    EXPECT_EQ(w.table.used(), 2u);
    EXPECT_EQ(w.editorWidget()->editor().count(), 2);
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.statusWindow()->isVisible());
}

TEST_F(SkarpWindow, CommandButtonsStandWhereTheLayoutPutsThem) {
    frmMain w;
    w.show();
    // Left, top, width and height in twips, 15 to a pixel.
    const struct {
        const char* name;
        int left, top, width, height;
    } buttons[] = {{"cmdMap", 60, 3900, 1215, 375},         {"cmdReset", 1320, 3900, 915, 375},
                   {"cmdCheckBounds", 60, 4380, 2175, 375}, {"cmdSettings", 60, 6360, 1035, 375},
                   {"cmdPreview", 1200, 6360, 1035, 375},   {"cmdExport", 60, 6840, 2175, 375},
                   {"cmdAbout", 60, 7320, 1035, 375},       {"cmdExit", 1200, 7320, 1035, 375}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        auto* button = child<QPushButton>(&w, b.name);
        ASSERT_NE(button, nullptr);
        // Twips are divided by 15 with integer division, so cmdMap's 60, 3900, 1215 and 375 become
        // an 81 by 25 rectangle at (4, 260). mapTo measures the position from the window's own
        // corner.
        EXPECT_EQ(QRect(button->mapTo(&w, QPoint(0, 0)), button->size()),
                  QRect(b.left / 15, b.top / 15, b.width / 15, b.height / 15));
    }
}

TEST_F(SkarpWindow, SettingsComeFromTheStoreWithDefaultsAndOpenTheirWindow) {
    // FlipU is read from the store. Merge and MergeDist hold text that is no number and come back
    // as their defaults, 1 and 0.5. FlipV and Shade are absent from the store and take their
    // defaults of 1.
    ui.settings["Skarp\\Settings\\FlipU"] = "1";
    ui.settings["Skarp\\Settings\\Merge"] = "many";
    ui.settings["Skarp\\Settings\\MergeDist"] = "x";
    frmMain w;
    EXPECT_EQ(w.settings.FlipU, 1);
    EXPECT_EQ(w.settings.FlipV, 1);
    EXPECT_EQ(w.settings.Shade, 1);
    EXPECT_EQ(w.settings.Merge, 1);
    EXPECT_EQ(w.settings.MergeDist, 0.5f);
    w.show();
    whenModal([](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Skarp - Settings");
        click(d, "cmdCancel");
    });
    // The button runs the settings window's modal loop, so this call returns only after the
    // handler cancels it.
    click(&w, "cmdSettings");
}

TEST_F(SkarpWindow, CancelledLoadDialogEndsTheStartUp) {
    frmMain w;
    w.show();
    // Cancel on the load dialog makes Main return false.
    whenModal([](QWidget* d) { click(d, "cmdCancel"); });
    EXPECT_FALSE(w.Main());
}

TEST_F(SkarpWindow, ExportRefusesOverlapsThenWritesAndKeepsThePaths) {
    frmMain w;
    w.show();
    ASSERT_TRUE(w.loadModel(scene.model(), scene.textures() + "/"));
    auto& editor = w.editorWidget()->editor();
    editor.placeBox(1, {0, 0, 960, 480, true});
    // Box 1 spans x 0 to 960, and box 2 now starts at 900, so they overlap by 60. Export must show
    // the bounds warning, write neither file and leave the editor enabled.
    editor.placeBox(2, {900, 0, 480, 480, true});
    const auto oif = (scene.dir / "out.oif").string(), bmp = (scene.dir / "out.bmp").string();
    expectWarning("Texture cannot be properly made. Please check bounds!");
    whenModal([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Skarp - Export");
        child<QLineEdit>(d, "txtOIF")->setText(QString::fromStdString(oif));
        child<QLineEdit>(d, "txtTex")->setText(QString::fromStdString(bmp));
        click(d, "cmdLoad");
    });
    click(&w, "cmdExport");
    EXPECT_FALSE(std::filesystem::exists(oif));
    EXPECT_FALSE(std::filesystem::exists(bmp));
    EXPECT_TRUE(w.isEnabled());

    // At 960 the boxes only touch. The export dialog reopens with the paths typed the first time,
    // and this Export writes both files and hides the status window.
    editor.placeBox(2, {960, 0, 480, 480, true});
    whenModal([&](QWidget* d) {
        EXPECT_EQ(child<QLineEdit>(d, "txtOIF")->text().toStdString(), oif);
        EXPECT_EQ(child<QLineEdit>(d, "txtTex")->text().toStdString(), bmp);
        click(d, "cmdLoad");
    });
    click(&w, "cmdExport");
    EXPECT_TRUE(std::filesystem::exists(oif));
    EXPECT_TRUE(std::filesystem::exists(bmp));
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.statusWindow()->isVisible());
}

TEST_F(SkarpWindow, PreviewToolbarButtonsShowDistinctPictures) {
    XDXView view;
    const struct {
        const char* name;
        const char* tip;
    } buttons[] = {{"optWorldView", "Object View"},
                   {"optCameraView", "Camera View"},
                   {"optRotate", "Rotate Horizontal"},
                   {"optRotateV", "Rotate Vertical"},
                   {"optZoom", "Zoom"},
                   {"optPan", "Pan"}};
    std::vector<QImage> pictures;
    // Each icon must have an opaque pixel, fit within its button's width and differ from every
    // icon checked before it, so all six are pairwise distinct.
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        auto* button = child<QToolButton>(&view, b.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), b.tip);
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        const QImage picture = button->icon().pixmap(button->iconSize()).toImage();
        EXPECT_TRUE(drawn(picture));
        EXPECT_LE(button->iconSize().width(), button->width());
        for (const QImage& other : pictures)
            EXPECT_NE(picture, other);
        pictures.push_back(picture);
    }
}

TEST_F(SkarpWindow, PreviewWithoutOpenGLSaysThereIsNoDeviceAndMakesNoView) {
    // Offscreen there are no OpenGL views: Preview fails as a view without a device does,
    // before any OpenGL view is made (drawing one here would end the program).
    frmMain w;
    ASSERT_TRUE(skarptest::loadSideBySide(w, scene));
    ui.expectMessage(
        {"Skarp", "Could not initalize Direct3D", platform::Icon::None, platform::Buttons::Ok},
        platform::Answer::Ok);
    // The expected message is queued before the click. After pending events are handled, no widget
    // in the application may be an OpenGL widget, and the editor must be enabled again.
    w.cmdPreview_Click();
    QApplication::processEvents();
    for (QWidget* widget : QApplication::allWidgets())
        EXPECT_EQ(qobject_cast<QOpenGLWidget*>(widget), nullptr)
            << widget->objectName().toStdString();
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(SkarpWindow, AboutShowsTheVersionTheIconAndOpensThePage) {
    frmMain w;
    w.show();
    // The window icon is rendered at 32 by 32 and must have opaque pixels.
    EXPECT_TRUE(drawn(w.windowIcon().pixmap(32, 32).toImage()));
    whenModal([](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "About");
        EXPECT_EQ(child<QLabel>(d, "lblVersion")->text(), "Version 0.2 rev 14");
        EXPECT_EQ(child<QLabel>(d, "lblHeading")->text(), "Skarp");
        EXPECT_TRUE(drawn(child<QLabel>(d, "imgIcon")->pixmap().toImage()));
        // Clicking the third info label asks the platform to open the web page; the scripted ui
        // records the URL in ui.urls, checked after the window closes.
        QTest::mouseClick(child<QLabel>(d, "lblInfo_3"), Qt::LeftButton);
        click(d, "cmdOK");
    });
    click(&w, "cmdAbout");
    EXPECT_EQ(ui.urls, (std::vector<std::string>{frmAbout::kWebPage}));
}

// The maker's page of the about window goes to the desktop's opener. Where it finds no browser
// (its status 3, as xdg-open ends on a machine without one) the page is told over the about
// window, with what to install: Skarp has no setting that names a browser.
TEST_F(SkarpWindow, AWebPageThatCannotBeShownIsTold) {
    testsupport::TempDir dir;
    // The opener placed in dir/bin ends with status 3. urlsRun makes the platform actually run it,
    // so the failure message must be raised.
    const testsupport::StandInOpener opener(dir / "bin", 3);
    ui.urlsRun = true;
    frmMain w;
    w.show();
    ui.expectMessage({"Skarp",
                      std::string("The web page ") + frmAbout::kWebPage +
                          " cannot be shown: xdg-open found no program to show it (status 3). A "
                          "web browser is needed: install one.",
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    whenModal([this](QWidget* d) {
        QTest::mouseClick(child<QLabel>(d, "lblInfo_1"), Qt::LeftButton);
        // Waits up to 400 polls of 25 ms, 10 seconds in all, for the queued message to be answered
        // before OK closes the about window.
        for (int i = 0; i < 400 && ui.pending() > 0; ++i)
            QTest::qWait(25);
        click(d, "cmdOK");
    });
    click(&w, "cmdAbout");
    EXPECT_EQ(ui.pending(), 0u);
    // The opener writes each URL it gets on its own line, so exactly one line means it ran once
    // with the page.
    EXPECT_EQ(opener.opened(), std::string(frmAbout::kWebPage) + "\n");
}

TEST_F(SkarpWindow, EveryWindowStaysInFrontOfTheEditor) {
    // Each window that opens over the editor, opened as the user opens it, belongs to it, so a
    // window manager keeps it in front of the editor.
    frmMain w;
    w.show();
    const struct {
        const char* name;
        std::function<void()> open;
    } dialogs[] = {{"load", [&] { w.Main(); }},
                   {"export", [&] { click(&w, "cmdExport"); }},
                   {"settings", [&] { click(&w, "cmdSettings"); }},
                   {"about", [&] { click(&w, "cmdAbout"); }}};
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        // faults starts with one entry, so a dialog that never opened fails the check. The handler
        // replaces it with the real dialog's ownerFaults and rejects the dialog, which ends that
        // command's modal loop.
        std::vector<std::string> faults{"it did not open"};
        whenModal([&](QWidget* dialog) {
            faults = windowcheck::ownerFaults(dialog, &w);
            static_cast<QDialog*>(dialog)->reject();
        });
        d.open();
        EXPECT_TRUE(faults.empty()) << windowcheck::lines(faults);
    }
    // The status window is not modal, so it is checked straight after ShowStatus.
    w.statusWindow()->ShowStatus(QStringLiteral("Loading 3DS Model..."));
    const auto faults = windowcheck::ownerFaults(w.statusWindow(), &w);
    EXPECT_TRUE(faults.empty()) << "status window" << windowcheck::lines(faults);
}

TEST_F(SkarpWindow, EveryCaptionFitsItsControl) {
    everyWindow([](const std::string& view, QWidget* w) {
        const auto cut = windowcheck::captionsCut(w);
        EXPECT_TRUE(cut.empty()) << view << windowcheck::lines(cut);
    });
}

TEST_F(SkarpWindow, EveryControlTakesThePointer) {
    // Merge starts off, so its click enables the distance box before that box's turn.
    ui.settings["Skarp\\Settings\\Merge"] = "0";
    int inFrames = 0;
    everyWindow([&](const std::string& view, QWidget* w) {
        const auto covered = windowcheck::controlsOutOfReach(w);
        EXPECT_TRUE(covered.empty()) << view << windowcheck::lines(covered);
        // The settings' check boxes and distance box lie in frames: clicked for real.
        for (QWidget* control : windowcheck::pointerControls(w)) {
            // Only enabled controls whose parent is a group box are clicked, and their count over
            // all windows must come to five.
            if (!qobject_cast<QGroupBox*>(control->parentWidget()) || !control->isEnabled())
                continue;
            ++inFrames;
            const bool wasChecked =
                qobject_cast<QCheckBox*>(control) && static_cast<QCheckBox*>(control)->isChecked();
            QWidget* reached = windowcheck::pointerClick(control);
            EXPECT_TRUE(windowcheck::within(reached, control))
                << view << ": " << control->objectName().toStdString();
            if (auto* box = qobject_cast<QCheckBox*>(control)) {
                // A real click on a check box must flip its state, which shows the pointer reached
                // the box itself.
                EXPECT_NE(box->isChecked(), wasChecked) << control->objectName().toStdString();
            }
        }
    });
    EXPECT_EQ(inFrames, 5);
}

TEST_F(SkarpWindow, LoadDialogOpensCentredOnTheEditorAndKeepsItsWarning) {
    // Real message boxes, owned as the program owns them.
    platform::QtPlatform qt;
    platform::ScopedPlatform scope(qt);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen, QRect(0, 0, 1280, 1024));
    frmMain w;
    qt.setOwner(&w);
    w.show();
    EXPECT_LE((w.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    QRect dialogFrame;
    const QWindow* boxOwner = nullptr;
    QWidget* dialog = nullptr;
    // The inner handler passes d as the window to skip, so it acts on the next modal other than
    // the load dialog: the warning raised by Load with empty boxes. It records the warning's
    // transient parent, answers OK and cancels the load dialog, so Main returns false.
    whenModal([&](QWidget* d) {
        dialog = d;
        dialogFrame = d->frameGeometry();
        // OK with empty boxes: the warning belongs to the dialog, which stays.
        whenModal(
            [&](QWidget* box) {
                boxOwner = box->windowHandle()->transientParent();
                static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
                click(d, "cmdCancel");
            },
            d);
        click(d, "cmdLoad");
    });
    EXPECT_FALSE(w.Main());
    ASSERT_NE(dialog, nullptr);
    // The frame recorded while the dialog was up must lie on the screen and be centred on the
    // editor.
    EXPECT_TRUE(screen.contains(dialogFrame));
    EXPECT_LE((dialogFrame.center() - w.frameGeometry().center()).manhattanLength(), 2);
    EXPECT_EQ(boxOwner, dialog->windowHandle());
}

TEST_F(SkarpWindow, ATextureAskedForLiesAboveTheStatusWindow) {
    // The status line stays on top of the editor, above every window; while the question for
    // a missing texture is up it leaves the top, so that the question lies above it and keeps
    // the focus.
    platform::QtPlatform qt;
    platform::ScopedPlatform scope(qt);
    // With wall.bmp removed, loading asks for the texture in a dialog titled with the material's
    // file name as written, "WALL.BMP".
    std::filesystem::remove(scene.dir / "tex" / "wall.bmp");
    frmMain w;
    qt.setOwner(&w);
    w.show();
    frmInfo* status = w.statusWindow();
    const auto statusOnTop = [status] {
        return status->windowHandle() &&
               status->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    };
    QString title, line;
    bool shown = false, onTop = true;
    QWidget* active = nullptr;
    QWidget* dialog = nullptr;
    // Everything is read while that question is up: the status line, whether the status window is
    // visible and whether it still stays on top, and, once pending events are handled, which
    // window is active. Rejecting the question makes loadModel return false.
    whenModal([&](QWidget* d) {
        dialog = d;
        title = d->windowTitle();
        line = child<QLabel>(status, "lblInfo")->text();
        shown = status->isVisible();
        onTop = statusOnTop();
        QApplication::processEvents();
        active = QApplication::activeWindow();
        static_cast<QDialog*>(d)->reject();
    });
    EXPECT_FALSE(w.loadModel(scene.model(), scene.textures() + "/"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(title, QStringLiteral("Select file for WALL.BMP"));
    EXPECT_EQ(line, QStringLiteral("Loading Textures..."));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(onTop);
    EXPECT_EQ(active, dialog);
    // Once the question closes, the status window has its stay-on-top flag back.
    EXPECT_TRUE(statusOnTop()) << "on top again for the next line";
}

TEST_F(SkarpWindow, LoadDialogOwnsItsWarningWhenNoWindowHoldsTheFocus) {
    // OK clicked as accessibility tools and some window managers deliver it: without the
    // focus. The warning still belongs to the load dialog, so it opens over it.
    platform::QtPlatform qt;
    platform::ScopedPlatform scope(qt);
    frmMain w;
    qt.setOwner(&w);
    w.show();
    QString title;
    const QWindow* boxOwner = nullptr;
    QWidget* dialog = nullptr;
    whenModal([&](QWidget* d) {
        dialog = d;
        whenModal(
            [&](QWidget* box) {
                title = box->windowTitle();
                boxOwner = box->windowHandle()->transientParent();
                static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
                click(d, "cmdCancel");
            },
            d);
        // Clearing the active window before Load leaves no window with the focus when the warning
        // is raised; the warning must still take the load dialog as its transient parent, with the
        // title Skarp.
        QApplication::setActiveWindow(nullptr);
        ASSERT_EQ(QApplication::activeWindow(), nullptr);
        click(d, "cmdLoad");
    });
    EXPECT_FALSE(w.Main());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(title, QStringLiteral("Skarp"));
    EXPECT_EQ(boxOwner, dialog->windowHandle());
}

TEST_F(SkarpWindow, ABrowsedPathShowsItsStart) {
    frmMain w;
    w.show();
    const std::string path = "/home/player/stadiums/models from the modeller/Millbrook Park.3ds";
    // The scripted open-file answer returns a path wider than the box.
    ui.expectOpenFile([&](const platform::FileRequest&) { return platform::FileAnswer{path}; });
    whenModal([&](QWidget* d) {
        click(d, "cmdSel3DS");
        auto* box = child<QLineEdit>(d, "txt3DSModel");
        EXPECT_EQ(box->text().toStdString(), path);
        // The cursor at 0 keeps the start of the path in view, and the width check shows the text
        // overflows the box.
        EXPECT_EQ(box->cursorPosition(), 0);
        EXPECT_GT(box->fontMetrics().horizontalAdvance(box->text()), box->width());
        click(d, "cmdCancel");
    });
    EXPECT_FALSE(w.Main());
}

TEST_F(SkarpWindow, TheKeyboardComesBackToItsControlAfterEveryCommandThatDisablesTheWindow) {
    // Export and Preview disable the editor while they work. However they end, the control that
    // had the keyboard has it again: the selected box goes on moving with the arrow keys, and a
    // clicked button keeps it, rather than the first control of the window.
    frmMain w;
    ASSERT_TRUE(skarptest::loadSideBySide(w, scene));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* box = child<QWidget>(&w, "picTex_1");
    auto& editor = w.editorWidget()->editor();
    const auto oif = (scene.dir / "out.oif").string(), bmp = (scene.dir / "out.bmp").string();
    // The handler takes oif and bmp by reference and the button name by value. fillExport must be
    // called before the command, so the handler is waiting when the command's modal dialog opens.
    const auto fillExport = [&](const char* button) {
        whenModal([&oif, &bmp, button](QWidget* d) {
            child<QLineEdit>(d, "txtOIF")->setText(QString::fromStdString(oif));
            child<QLineEdit>(d, "txtTex")->setText(QString::fromStdString(bmp));
            click(d, button);
        });
    };
    // Each preview here fails for lack of an OpenGL device, so its message is queued.
    const auto noDevice = [this] {
        ui.expectMessage(
            {"Skarp", "Could not initalize Direct3D", platform::Icon::None, platform::Buttons::Ok},
            platform::Answer::Ok);
    };
    // How the command starts: pressed as a screen reader presses a button (the focus stays),
    // by its Alt key, or clicked (the button takes the focus).
    enum class Start { Pressed, AltKey, Clicked };
    const struct {
        const char* name;
        const char* button;
        Start start;
        std::function<void()> answers;
    } commands[] = {
        {"export refused for the bounds", "cmdExport", Start::Pressed,
         [&] {
             editor.placeBox(2, {900, 0, 480, 480, true});
             expectWarning("Texture cannot be properly made. Please check bounds!");
             fillExport("cmdLoad");
         }},
        {"export written", "cmdExport", Start::Pressed,
         [&] {
             editor.placeBox(2, {960, 0, 480, 480, true});
             fillExport("cmdLoad");
         }},
        {"export cancelled", "cmdExport", Start::Pressed, [&] { fillExport("cmdCancel"); }},
        {"export clicked", "cmdExport", Start::Clicked, [&] { fillExport("cmdLoad"); }},
        {"preview by Alt+P", "cmdPreview", Start::AltKey, noDevice},
        {"preview clicked", "cmdPreview", Start::Clicked, noDevice},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        auto* button = child<QPushButton>(&w, c.button);
        // After a pressed or Alt-key start, the selected box must get the keyboard back; a clicked
        // button took the focus, so it must keep it.
        QWidget* const keeper = c.start == Start::Clicked ? static_cast<QWidget*>(button) : box;
        // Each run puts box 1 back and clicks it, so the box is selected and focused before the
        // command. The second case undoes the first case's overlap of box 2, so the cases depend
        // on their order.
        editor.placeBox(1, {0, 0, 960, 480, true});
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, 2));
        ASSERT_EQ(QApplication::focusWidget(), box);
        // Queues the run's expected messages and dialog handlers before the command starts.
        c.answers();
        switch (c.start) {
        case Start::Pressed:
            button->click();
            break;
        case Start::AltKey:
            QTest::keyClick(w.windowHandle(), Qt::Key_P, Qt::AltModifier);
            break;
        case Start::Clicked:
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        }
        // Waits up to 5 seconds until every queued message has been answered and the editor is
        // enabled again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ui.pending() == 0 && w.isEnabled(); }, 5000));
        // The window manager gives the focus back to the window a closed dialog belonged to.
        if (QApplication::activeWindow() != &w)
            w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        EXPECT_EQ(QApplication::focusWidget(), keeper)
            << (QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : std::string("no control"));
        if (keeper == box && QApplication::focusWidget() == box) {
            const double left = editor.box(1).left;
            // With no target widget, QTest sends the Right key to the focused control, and it must
            // move box 1's left edge.
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Right);
            EXPECT_NE(editor.box(1).left, left) << "Right moves the selected box";
        }
    }
}
