// Every window of Pitchwright as the user meets it: captions whole, controls that take the
// pointer, windows on the screen and in front of their owner.
#include "pitchwright/app/StadiumImporter.h"
#include "pitchwright/app/VORNOptions.h"
#include "pitchwright/app/crowdwizard.h"
#include "pitchwright/app/lightingwizard.h"
#include "pitchwright/app/rhinoravconv.h"
#include "pitchwright/app/stadiumsplash.h"
#include "pitchwright/app/texturename.h"
#include "pitchwright/app/transformwiz.h"
#include "pitchwright/app/vornabout.h"
#include "pitchwright/app/vornnewproj.h"
#include "pitchwright/app/vornoifform.h"
#include "pitchwright/app/vornselectobj.h"
#include "pitchwright/app/vorntexture.h"
#include "pitchwright/model/skarpOps.h"
#include "platform/qt/QtPlatform.h"
#include "skarp/atlas/frmSettings.h"
#include "tests/common/window_checks.h"
#include "tests/pitchwright/app/shell_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <map>

using namespace pitchwright;
using shelltest::ShellTest;

namespace {

using Look = std::function<void(const std::string& view, QWidget* window)>;

class WindowLook : public ShellTest {
protected:
    WindowLook() {
        skarpOps::importerState() = {};
        shelltest::writeWallModel(home.path());
        window().createnew(0, "Project1");
        window().project().oif = shelltest::partsModel(3);
        window().refreshPartsInterface(window().project().oif);
        window().show();
    }

    void click(QWidget& w, const char* name) {
        auto* button = w.findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }

    /// Hands each page of a wizard to `look`, leaving by Next.
    void wizardPages(const std::string& name, QWidget* wizard, const Look& look) {
        ASSERT_NE(wizard, nullptr) << name;
        for (int page = 0; page < 3; ++page) {
            look(name + " page " + std::to_string(page), wizard);
            click(*wizard, "nextbut");
        }
    }

    /// Opens every window and dialog of the program in turn, each page of a wizard or of a
    /// tabbed dialog on its own, and hands each to `look` while it is shown.
    void everyWindow(const Look& look) {
        {
            stadiumsplash splash([this] { return &window(); }, [](int) {});
            splash.show();
            look("start-up window", &splash);
        }
        window().showselectobj();
        look("main window with OIF Objects", &window());
        window().oifEditor()->show();
        look("OIF Editor", window().oifEditor());
        window().showTextureManager();
        look("Texture Manager", window().textureManager());
        window().textureManager()->close();
        window().oifEditor()->hide();
        {
            vornnewproj dialog([](int, const std::string&) {}, &window());
            dialog.show();
            look("new project", &dialog);
        }
        trigger("mnuToolsLighting");
        wizardPages("lighting wizard", window().findChild<lightingwizard*>(), look);
        trigger("mnuToolsTransform");
        wizardPages("transformation wizard", window().findChild<transformwiz*>(), look);
        {
            crowdwizard w(window().project(), window().services(), window().state().model3ds);
            w.setAttribute(Qt::WA_DeleteOnClose, false);
            w.show();
            look("crowd wizard page 0", &w);
            click(w, "nextbut");
            look("crowd wizard page 1", &w);
            w.findChild<QRadioButton*>("polyfrom_1")->click();
            click(w, "nextbut");
            look("crowd wizard page 2", &w);
            click(w, "nextbut");
            look("crowd wizard page 3", &w);
            // The last page as the wizard shows it after making crowds.
            auto* pages = w.findChild<QStackedWidget*>("maintab");
            pages->setCurrentIndex(4);
            w.findChild<QPushButton*>("nextbut")->setText("&Finished");
            look("crowd wizard page 4", &w);
        }
        {
            ui.expectOpenFile([&](const platform::FileRequest&) {
                return platform::FileAnswer{home / "model.3ds"};
            });
            ui.expectFolder(home / "tex");
            trigger("mnuToolsImporter");
            auto* importer = window().findChild<StadiumImporter*>();
            ASSERT_NE(importer, nullptr);
            look("stadium importer", importer);
            skarp::frmSettings settings(skarp::kImporterVariant, skarpOps::importerState().settings,
                                        importer);
            settings.show();
            look("importer settings", &settings);
            settings.close();
            importer->hide();
            importer->deleteLater();
        }
        {
            rhinoravconv dialog(&window());
            dialog.show();
            look("RAV convertor", &dialog);
        }
        {
            VORNOptions dialog([] {}, &window());
            dialog.show();
            auto* tabs = dialog.findChild<QTabWidget*>();
            ASSERT_NE(tabs, nullptr);
            for (int tab = 0; tab < tabs->count(); ++tab) {
                tabs->setCurrentIndex(tab);
                look("options, tab " + tabs->tabText(tab).toStdString(), &dialog);
            }
        }
        {
            vornabout dialog(&window());
            dialog.show();
            look("about box", &dialog);
        }
        {
            texturename dialog(&window());
            dialog.show();
            look("texture name", &dialog);
        }
    }
};

} // namespace

TEST_F(WindowLook, EveryCaptionFitsItsControl) {
    everyWindow([](const std::string& view, QWidget* w) {
        const auto cut = windowcheck::captionsCut(w);
        EXPECT_TRUE(cut.empty()) << view << windowcheck::lines(cut);
    });
}

TEST_F(WindowLook, EveryControlTakesThePointer) {
    std::map<std::string, int> clicked; // by group box
    everyWindow([&](const std::string& view, QWidget* w) {
        const auto covered = windowcheck::controlsOutOfReach(w);
        EXPECT_TRUE(covered.empty()) << view << windowcheck::lines(covered);
        // Controls inside group boxes, clicked for real; what a click sets off (a list that
        // drops down, a file dialog) is answered and closed.
        ui.lenient = true;
        for (QWidget* control : windowcheck::pointerControls(w)) {
            const QWidget* frame = control->parentWidget();
            while (frame && frame != w && !qobject_cast<const QGroupBox*>(frame))
                frame = frame->parentWidget();
            if (frame == w || !frame || !control->isVisible() || !control->isEnabled())
                continue;
            const QString key = frame->objectName().isEmpty()
                                    ? static_cast<const QGroupBox*>(frame)->title()
                                    : frame->objectName();
            ++clicked[key.toStdString()];
            QWidget* reached = windowcheck::pointerClick(control);
            EXPECT_TRUE(windowcheck::within(reached, control))
                << view << ": " << control->objectName().toStdString() << " in "
                << frame->objectName().toStdString() << " gave the click to "
                << (reached ? reached->objectName().toStdString() : "nothing");
            if (auto* combo = qobject_cast<QComboBox*>(control))
                combo->hidePopup();
        }
        ui.lenient = false;
    });
    // The group boxes of the OIF Editor, the importer's settings, the crowd wizard's corners
    // and the options were all among them.
    for (const char* frame :
         {"Frame1", "Frame2", "Frame3", "fraUV", "fraOther", "Top Left", "Bottom Right", "Windows"})
        EXPECT_GT(clicked[frame], 0) << frame;
}

TEST_F(WindowLook, WizardsAndTheImporterOpenWhollyOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen, QRect(0, 0, 1280, 1024));
    const struct {
        const char* name;
        QPoint mainWindowAt;
        bool centred; // else moved just enough to lie on the screen
    } cases[] = {{"main window in the middle", {128, 152}, true},
                 {"main window low on the right", {700, 600}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window().move(c.mainWindowAt);
        ui.expectOpenFile(
            [&](const platform::FileRequest&) { return platform::FileAnswer{home / "model.3ds"}; });
        ui.expectFolder(home / "tex");
        const std::pair<const char*, std::function<QWidget*()>> opened[] = {
            {"mnuToolsLighting", [this] { return window().findChild<lightingwizard*>(); }},
            {"mnuToolsTransform", [this] { return window().findChild<transformwiz*>(); }},
            {"mnuToolsCrowdWizard", [this] { return window().findChild<crowdwizard*>(); }},
            {"mnuToolsImporter", [this] { return window().findChild<StadiumImporter*>(); }}};
        for (const auto& [item, find] : opened) {
            SCOPED_TRACE(item);
            trigger(item);
            QWidget* w = find();
            ASSERT_TRUE(w && w->isVisible());
            const QRect frame = w->frameGeometry();
            EXPECT_TRUE(screen.contains(frame)) << frame.x() << ", " << frame.y() << ", "
                                                << frame.width() << " x " << frame.height();
            if (std::string_view(item) == "mnuToolsImporter") {
                EXPECT_EQ(w->size(), w->sizeHint()) << "as large as its content on this screen";
            }
            if (c.centred) {
                EXPECT_LE((frame.center() - window().frameGeometry().center()).manhattanLength(),
                          2);
            } else {
                EXPECT_EQ(frame.right(), screen.right());
                EXPECT_EQ(frame.bottom(), screen.bottom());
            }
            delete w;
        }
    }
}

TEST_F(WindowLook, EveryWindowStaysInFrontOfTheWindowItBelongsTo) {
    // Each window that opens over another, opened as the user opens it. A window manager keeps
    // a window in front of its owner only when it is marked as belonging to it: a plain window
    // with a parent is not, and drops behind the main window whenever that is clicked.
    const auto menu = [this](const char* item) { return [this, item] { trigger(item); }; };
    const auto mainWindow = [this]() -> QWidget* { return &window(); };
    const auto importer = [this]() -> QWidget* { return window().findChild<StadiumImporter*>(); };
    const struct {
        const char* name;
        std::function<void()> open;
        std::function<QWidget*()> opened; // none: a modal dialog, looked at while it runs
        std::function<QWidget*()> owner;
    } cases[] = {
        {"OIF Editor", menu("mnuViewOifEditor"), [this] { return window().oifEditor(); },
         mainWindow},
        {"lighting wizard", menu("mnuToolsLighting"),
         [this] { return window().findChild<lightingwizard*>(); }, mainWindow},
        {"transformation wizard", menu("mnuToolsTransform"),
         [this] { return window().findChild<transformwiz*>(); }, mainWindow},
        {"crowd wizard", menu("mnuToolsCrowdWizard"),
         [this] { return window().findChild<crowdwizard*>(); }, mainWindow},
        {"stadium importer",
         [this] {
             ui.expectOpenFile([this](const platform::FileRequest&) {
                 return platform::FileAnswer{home / "model.3ds"};
             });
             ui.expectFolder(home / "tex");
             trigger("mnuToolsImporter");
         },
         importer, mainWindow},
        {"importer settings", [&] { click(*importer(), "cmdSettings"); }, nullptr, importer},
        {"new project", menu("mnuFileOpen"), nullptr, mainWindow},
        {"RAV convertor", menu("mnuToolsRavConvertor"), nullptr, mainWindow},
        {"options", menu("mnuToolsOptions"), nullptr, mainWindow},
        {"about box", menu("mnuHelpAbout"), nullptr, mainWindow},
        {"texture name",
         [this] {
             ui.expectOpenFile([this](const platform::FileRequest&) {
                 return platform::FileAnswer{home / "preview.png"};
             });
             trigger("mnuProjectTextures");
         },
         nullptr, mainWindow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> faults{"it did not open"};
        if (c.opened) {
            c.open();
            if (QWidget* w = c.opened())
                faults = windowcheck::ownerFaults(w, c.owner());
        } else {
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                faults = windowcheck::ownerFaults(dialog, c.owner());
                dialog->reject();
            });
            c.open();
        }
        EXPECT_TRUE(faults.empty()) << windowcheck::lines(faults);
    }
    // The importer keeps a plain window's title-bar buttons.
    ASSERT_NE(importer(), nullptr);
    EXPECT_TRUE(importer()->windowFlags().testFlags(Qt::WindowMinMaxButtonsHint));
    EXPECT_EQ(ui.pending(), 0u);
}

TEST_F(WindowLook, AMessageBoxBelongsToTheWindowThatAsked) {
    // Real message boxes, owned as the program owns them. A window manager keeps a window
    // above the window it belongs to and gives that window the focus back when it closes: the
    // box belongs to the asking window, and the asking window to the main window.
    platform::QtPlatform qt;
    qt.setOwner(&window());
    platform::ScopedPlatform scope(qt);
    trigger("mnuToolsLighting");
    trigger("mnuToolsTransform");
    trigger("mnuToolsCrowdWizard");
    QWidget* const askers[] = {window().findChild<lightingwizard*>(),
                               window().findChild<transformwiz*>(),
                               window().findChild<crowdwizard*>()};
    for (QWidget* asker : askers) {
        ASSERT_NE(asker, nullptr);
        SCOPED_TRACE(asker->objectName().toStdString());
        EXPECT_EQ(asker->windowHandle()->transientParent(), window().windowHandle());
        asker->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(asker));
        const QWindow* boxOwner = nullptr;
        shelltest::whenShown<QMessageBox>([&](QMessageBox* box) {
            boxOwner = box->windowHandle()->transientParent();
            box->button(QMessageBox::No)->click();
        });
        click(*asker, "cancelbut");
        EXPECT_EQ(boxOwner, asker->windowHandle());
        EXPECT_TRUE(asker->isVisible());
    }
}

TEST_F(WindowLook, EveryQuestionOfACommandBelongsToTheWindowThatAsked) {
    // A command that asks again after a question or a file dialog has closed. A window manager
    // gives the focus back to the asking window only a moment after the dialog has gone, so
    // meanwhile no window of the program is active: the next question must still be the
    // asking window's, not the main window's.
    ui.expectOpenFile(
        [&](const platform::FileRequest&) { return platform::FileAnswer{home / "model.3ds"}; });
    ui.expectFolder(home / "tex");
    trigger("mnuToolsImporter");
    QWidget* const importer = window().findChild<StadiumImporter*>();
    ASSERT_NE(importer, nullptr);
    vornoifform* const editor = window().oifEditor();
    editor->show();
    const auto target = home / "part.oif";
    testsupport::writeFile(target, "old");

    platform::QtPlatform qt;
    qt.setOwner(&window());
    platform::ScopedPlatform scope(qt);
    using shelltest::answer;
    const shelltest::DialogStep saveTarget = shelltest::saveAs(target);
    const shelltest::DialogStep cancel = [](QDialog* dialog) { dialog->reject(); };
    const struct {
        const char* name;
        QWidget* asker;
        const char* button;
        std::vector<shelltest::DialogStep> steps;
    } cases[] = {
        {"OIF Editor, Export onto a file that exists, No, then Cancel",
         editor,
         "oifpartexp",
         {saveTarget, answer(QMessageBox::No), cancel}},
        {"Stadium Importer, Import with textures not mapped",
         importer,
         "cmdExport",
         {answer(QMessageBox::Yes), answer(QMessageBox::Ok)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.asker->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.asker));
        // The moment between the dialog's closing and the window manager's activation.
        shelltest::DialogAnswers answers(c.steps, nullptr,
                                         [](QWindow*) { QApplication::setActiveWindow(nullptr); });
        click(*c.asker, c.button);
        EXPECT_EQ(answers.owners(),
                  std::vector<std::string>(c.steps.size(), c.asker->objectName().toStdString()));
    }
    EXPECT_EQ(testsupport::readFile(target), "old");
}

TEST_F(WindowLook, TextBoxesShowTheStartOfWhatTheProgramPutsInThem) {
    window().project().oif = shelltest::partsModel(5);
    window().refreshPartsInterface(window().project().oif);
    vornoifform* editor = window().oifEditor();
    editor->show();
    editor->findChild<QComboBox*>("oifpartbox")->setCurrentIndex(4);
    auto* name = editor->findChild<QLineEdit*>("oifpartname");
    // The 28-character field, wider than the box: its start shows.
    EXPECT_EQ(name->text(), QStringLiteral("Part 4") + QString(22, QLatin1Char(' ')));
    EXPECT_EQ(name->cursorPosition(), 0);
    EXPECT_GT(name->fontMetrics().horizontalAdvance(name->text()), name->width());

    // Typing keeps the cursor where the user types.
    name->setFocus();
    name->setCursorPosition(6);
    QTest::keyClicks(name, "b");
    EXPECT_EQ(name->cursorPosition(), 7);
    editor->findChild<QComboBox*>("oifpartbox")->setCurrentIndex(0);
    EXPECT_EQ(name->cursorPosition(), 0);

    // Every text box the program filled, in every window.
    everyWindow([](const std::string& view, QWidget* w) {
        for (auto* box : w->findChildren<QLineEdit*>()) {
            if (box->window() != w || !box->isVisibleTo(w) || box->completer())
                continue;
            EXPECT_EQ(box->cursorPosition(), 0) << view << ": " << box->objectName().toStdString()
                                                << " '" << box->text().toStdString() << "'";
        }
    });
}

TEST_F(WindowLook, ControlBytesShowAsBlanksAndStayStored) {
    // A part made from a 3DS model: its tag is four 0 bytes; another name holds a tab.
    stadium::OIFFile& model = window().project().oif;
    model = shelltest::partsModel(2);
    model.parts[0].name = "Part 0";
    model.parts[0].texture = std::string(4, '\0');
    model.parts[1].name = "Stand\tNorth\x01";
    const stadium::OIFFile stored = model;
    window().refreshPartsInterface(model);
    vornoifform* editor = window().oifEditor();
    editor->show();
    window().showTextureManager();

    EXPECT_EQ(editor->findChild<QComboBox*>("oifparttexture")->currentText(), "    ");
    EXPECT_EQ(window().textureManager()->windowTitle(),
              "Texture Manager - [Part 0] - " + QString(4, ' '));
    editor->findChild<QComboBox*>("oifpartbox")->setCurrentIndex(1);
    const QString shownName = QStringLiteral("Stand North ") + QString(16, QLatin1Char(' '));
    EXPECT_EQ(editor->findChild<QLineEdit*>("oifpartname")->text(), shownName);
    EXPECT_EQ(editor->findChild<QComboBox*>("oifpartbox")->itemText(1), "Stand North");
    EXPECT_EQ(window().selectObj()->objectbox()->item(1)->text(), shownName);
    trigger("mnuToolsTransform");
    EXPECT_EQ(window()
                  .findChild<transformwiz*>()
                  ->findChild<QListWidget*>("transformlist")
                  ->item(1)
                  ->text(),
              shownName);
    // Looking changed no byte.
    EXPECT_EQ(model.parts[0].texture, stored.parts[0].texture);
    EXPECT_EQ(model.parts[1].name, stored.parts[1].name);
}
