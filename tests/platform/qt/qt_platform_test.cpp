// The Qt platform driven offscreen: real file dialogs, message boxes, the progress window.
#include "platform/SafeSave.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/WaitWindow.h"
#include "stadium/Project.h"
#include "stadium/RAVOps.h"
#include "stadium/mdl3DS.h"
#include "stadium/mdlCommonDialog.h"
#include "tests/common/test_support.h"
#include "tests/common/window_checks.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QWindow>
#include <fstream>
#include <functional>
#include <thread>

using namespace stadium;
using namespace std::string_literals;

namespace {

// Runs `drive` on the modal dialog once it is up.
template <class Dialog>
void whenShown(std::function<void(Dialog*)> drive) {
    QTimer::singleShot(0, [drive] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "no modal dialog is up";
        drive(dialog);
        // A dialog the script failed to close must not hang the test.
        QTimer::singleShot(5000, dialog, [dialog] {
            ADD_FAILURE() << "dialog still open";
            dialog->close();
        });
    });
}

class QtPlatformTest : public ::testing::Test {
protected:
    platform::QtPlatform qtPlatform;
    platform::ScopedPlatform scope{qtPlatform};
    testsupport::TempDir dir;
};

} // namespace

TEST_F(QtPlatformTest, OpenDialogReturnsTheChosenFilterPair) {
    testsupport::writeFile(dir / "stadium.3ds", "x");
    whenShown<QFileDialog>([this](QFileDialog* dialog) {
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_TRUE(types && name && buttons);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select Model"));
        ASSERT_EQ(types->count(), 3);
        EXPECT_EQ(types->itemText(1), QStringLiteral("Autodesk 3DS (*.3ds)"));
        types->setCurrentIndex(1);
        name->setText(QString::fromStdString((dir / "stadium.3ds").string()));
        auto* open = buttons->button(QDialogButtonBox::Open);
        EXPECT_TRUE(open->isEnabled());
        open->click();
    });
    mdlCommonDialog::OpenArgs args;
    args.filter = "All supported files|*.3ds;*.txt|Autodesk 3DS (*.3ds)|*.3ds|"
                  "RAV Exported Text (*.txt)|*.txt";
    args.title = "Select Model";
    args.fileMustExist = true;
    ASSERT_TRUE(mdlCommonDialog::ShowOpen(args));
    EXPECT_EQ(args.filterIndex, 2);
    EXPECT_EQ(args.filter, "Autodesk 3DS (*.3ds)\0*.3ds"s);
    EXPECT_EQ(args.fileName, (dir / "stadium.3ds").string());
    EXPECT_EQ(args.fileTitle, "stadium.3ds");
}

TEST_F(QtPlatformTest, CancelledDialogs) {
    whenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    mdlCommonDialog::OpenArgs open;
    open.filter = "3DS File (*.3ds)|*.3ds";
    EXPECT_FALSE(mdlCommonDialog::ShowOpen(open));
    EXPECT_EQ(open.filterIndex, -1);

    whenShown<QFileDialog>([](QFileDialog* dialog) {
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        dialog->reject();
    });
    mdlCommonDialog::SaveArgs save;
    save.filter = "O Intermediate Files (*.oif)|*.oif";
    EXPECT_FALSE(mdlCommonDialog::ShowSave(save));
    EXPECT_EQ(save.filterIndex, 0);

    whenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(mdlCommonDialog::BrowseForFolder(-1, "Select texture path..."), "");
}

TEST_F(QtPlatformTest, SaveDialogAddsTheDefaultExtension) {
    whenShown<QFileDialog>([this](QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString((dir / "out").string()));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    });
    mdlCommonDialog::SaveArgs save;
    save.filter = "O Intermediate Files (*.oif)|*.oif";
    save.defaultExtension = "oif";
    ASSERT_TRUE(mdlCommonDialog::ShowSave(save));
    EXPECT_EQ(save.fileName, (dir / "out.oif").string());
    EXPECT_EQ(save.filterIndex, 1);
}

// A name typed without an extension takes that of the type chosen in the dialog, before the
// dialog asks about replacing a file: the question names the file that is written.
TEST_F(QtPlatformTest, SaveDialogGivesANameTypedWithoutItsTypeTheTypeChosen) {
    testsupport::writeFile(dir / "taken.o", "old");
    const struct {
        const char* name;
        int type; // 0-based entry of the type list
        const char *typed, *want;
        bool replaceAsked;
    } cases[] = {
        {"first type", 0, "noext", "noext.oif", false},
        {"second type", 1, "my", "my.o", false},
        {"an extension of its own", 1, "keep.OIF", "keep.OIF", false},
        {"an existing file of the type", 1, "taken", "taken.o", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString question;
        whenShown<QFileDialog>([&](QFileDialog* dialog) {
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(types && name);
            types->setCurrentIndex(c.type);
            name->setText(QString::fromStdString((dir / c.typed).string()));
            // The dialog's own replace question comes up inside the click.
            QTimer::singleShot(0, [&question] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    question = box->text();
                    box->button(QMessageBox::Yes)->click();
                }
            });
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
        });
        mdlCommonDialog::SaveArgs save;
        save.filter = "O Intermediate Files (*.oif)|*.oif|Tarvic Sports O Files (*.o)|*.o";
        save.overwritePrompt = true;
        ASSERT_TRUE(mdlCommonDialog::ShowSave(save));
        EXPECT_EQ(save.fileName, (dir / c.want).string());
        EXPECT_EQ(save.filterIndex, c.type + 1);
        if (c.replaceAsked) {
            EXPECT_TRUE(question.startsWith(QString::fromLatin1(c.want))) << question.toStdString();
        } else {
            EXPECT_TRUE(question.isEmpty()) << question.toStdString();
        }
    }
}

TEST_F(QtPlatformTest, FileDialogColumnsFitTheirValues) {
    // A large file (sparse: it takes no room), one of a type nobody knows, and a folder: their
    // sizes, types and dates are the widest values the columns show.
    {
        std::ofstream big(dir / "big.bin", std::ios::binary);
        big.seekp(1500000000);
        big.put('x');
    }
    testsupport::writeFile(dir / "a file of a type nobody has heard of.qwertyuiop", "x");
    std::filesystem::create_directory(dir / "sub folder");
    const auto check = [this](QFileDialog* dialog) {
        dialog->setDirectory(QString::fromStdString(dir.path().string()));
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_TRUE(view && model);
        EXPECT_TRUE(view->isVisible());
        // The names come first, their sizes, types and dates a little later.
        const QModelIndex root = model->index(QString::fromStdString(dir.path().string()));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const int rows = model->rowCount(root);
            for (int row = 0; row < rows; ++row)
                if (model->index(row, 3, root).data().toString().isEmpty())
                    return false;
            return rows >= (dialog->fileMode() == QFileDialog::Directory ? 1 : 3);
        }));
        QApplication::processEvents();
        for (int column = 1; column <= 3; ++column) {
            SCOPED_TRACE(model->headerData(column, Qt::Horizontal).toString().toStdString());
            // The tree view keeps its override protected; the item view's is public.
            const QAbstractItemView* items = view;
            EXPECT_GE(view->columnWidth(column), items->sizeHintForColumn(column));
            EXPECT_GE(view->columnWidth(column), view->header()->sectionSizeHint(column));
        }
        dialog->reject();
    };
    whenShown<QFileDialog>(check);
    platform::FileRequest request;
    request.filters = {{"All files", "*.*"}};
    EXPECT_FALSE(qtPlatform.openFile(request));
    whenShown<QFileDialog>(check);
    EXPECT_FALSE(qtPlatform.saveFile(request));
    whenShown<QFileDialog>(check);
    EXPECT_FALSE(qtPlatform.browseFolder("Select Textures Path"));
}

TEST_F(QtPlatformTest, FileDialogGrowsForItsLongestValuesAndNeverCutsSizesOrDates) {
    // A long name and a long type (a material library) beside the sizes and dates.
    testsupport::writeFile(dir / "a very long texture name of the stand roof.jpg", "x");
    testsupport::writeFile(dir / "stadium.mtl", "# Blender MTL File: 'stadium.blend'\nnewmtl a\n");
    whenShown<QFileDialog>([this](QFileDialog* dialog) {
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_TRUE(view && model);
        const QModelIndex root = model->index(QString::fromStdString(dir.path().string()));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const int rows = model->rowCount(root);
            for (int row = 0; row < rows; ++row)
                if (model->index(row, 3, root).data().toString().isEmpty())
                    return false;
            return rows == 2;
        }));
        const QString mtl = QString::fromStdString((dir / "stadium.mtl").string());
        const QString type = model->index(mtl, 2).data().toString();
        // The tree view keeps its override protected; the item view's is public.
        const QAbstractItemView* items = view;
        const auto whole = [&](int column) {
            return view->columnWidth(column) >= std::max(items->sizeHintForColumn(column),
                                                         view->header()->sectionSizeHint(column));
        };
        const auto inView = [&] { return view->header()->length() <= view->viewport()->width(); };
        // The dialog grows, on the screen, until every column shows its longest value whole.
        EXPECT_TRUE(QTest::qWaitFor([&] { return whole(0) && whole(1) && whole(2) && whole(3); }));
        EXPECT_TRUE(inView());
        EXPECT_TRUE(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
        EXPECT_GT(type.size(), 20) << type.toStdString() << ": the type of a material library";

        // Made narrow by the user: the type gives way, with its whole text as a tooltip; sizes
        // and dates stay whole, and nothing runs past the edge.
        dialog->resize(480, dialog->height());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !whole(2); }));
        EXPECT_TRUE(whole(1));
        EXPECT_TRUE(whole(3));
        EXPECT_TRUE(inView());
        // The cell where the view shows it once its rows are laid out.
        QRect cell;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            cell = view->visualRect(model->index(mtl, 2));
            return cell.isValid();
        }));
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        view->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view->viewport(), &help);
        EXPECT_EQ(QToolTip::text(), type);
        QToolTip::hideText();
        dialog->reject();
    });
    platform::FileRequest request;
    request.title = "Select file for BERETTA_.JPG";
    request.initialFolder = dir.path();
    EXPECT_FALSE(qtPlatform.openFile(request));
}

TEST_F(QtPlatformTest, MessageBoxShowsTitleTextIconAndButtons) {
    whenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("VORN Pitchwright"));
        EXPECT_EQ(box->text(), QStringLiteral("Not a stadium OIF file.\n\nInvalid OIF file type!"));
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(qtPlatform.messageBox("VORN Pitchwright",
                                    "Not a stadium OIF file.\r\n\r\nInvalid OIF file type!",
                                    platform::Icon::Exclamation, platform::Buttons::YesNo),
              platform::Answer::No);
}

// A save that succeeded with a warning, on any thread, shows it in a warning box titled with the
// program's name once the program is back in its event loop.
TEST_F(QtPlatformTest, SaveWarningsShowInABoxOnceTheSaveIsDone) {
    const std::string warning = "model.oif: 1 other name of this file (a hard link) keeps the old "
                                "contents";
    std::thread([&] { platform::saveWarning(warning); }).join();
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, 5000));
    EXPECT_EQ(title, QCoreApplication::applicationName());
    EXPECT_EQ(text, QString::fromStdString(warning));
    EXPECT_EQ(icon, QMessageBox::Warning);
}

TEST_F(QtPlatformTest, MessageBoxBelongsToTheActiveWindowElseTheModalDialogElseTheMain) {
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    qtPlatform.setOwner(&main);
    main.show();
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    QDialog dialog(&main);
    dialog.setWindowTitle(QStringLiteral("dialog"));
    const struct {
        const char* name;
        QWidget* active;
        bool dialogUp;
        QWidget* owner;
    } cases[] = {{"the active window", &other, false, &other},
                 {"the active window, a dialog up", &dialog, true, &dialog},
                 {"no active window, a dialog up", nullptr, true, &dialog},
                 {"no active window, no dialog", nullptr, false, &main}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        other.setVisible(c.active == &other);
        if (c.dialogUp)
            dialog.open();
        QApplication::setActiveWindow(c.active);
        ASSERT_EQ(QApplication::activeWindow(), c.active);
        QWidget* owner = nullptr;
        whenShown<QMessageBox>([&owner](QMessageBox* box) {
            owner = box->parentWidget();
            box->button(QMessageBox::Ok)->click();
        });
        qtPlatform.messageBox("Skarp", "x", platform::Icon::Exclamation, platform::Buttons::Ok);
        EXPECT_EQ(owner, c.owner) << (owner ? owner->windowTitle().toStdString() : "none");
        dialog.hide();
    }
}

TEST_F(QtPlatformTest, TheNextQuestionBelongsToTheWindowThatAskedUntilAWindowIsActivated) {
    // Between a dialog's closing and the window manager's activation of the window below it,
    // no window of the program is active.
    QWidget main, other;
    qtPlatform.setOwner(&main);
    main.show();
    other.show();
    const auto ask = [this] {
        QWidget* owner = nullptr;
        whenShown<QMessageBox>([&owner](QMessageBox* box) {
            owner = box->parentWidget();
            box->button(QMessageBox::Ok)->click();
            QApplication::setActiveWindow(nullptr);
        });
        qtPlatform.messageBox("Skarp", "x", platform::Icon::Exclamation, platform::Buttons::Ok);
        return owner;
    };
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(ask(), &other);
    EXPECT_EQ(ask(), &other) << "the next question of the same command";
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(ask(), &main) << "once a window was activated, the question before is forgotten";
}

TEST_F(QtPlatformTest, AWindowThatAsksByNameOwnsItsQuestionsWhicheverWindowIsActive) {
    // A command's work activated another window (as a window manager may once a status window
    // has gone): the window the command named still owns its questions.
    QWidget main, asker, other;
    main.setWindowTitle(QStringLiteral("main"));
    asker.setWindowTitle(QStringLiteral("asker"));
    other.setWindowTitle(QStringLiteral("other"));
    qtPlatform.setOwner(&main);
    for (QWidget* w : {&main, &asker, &other})
        w->show();
    QDialog dialog(&asker);
    dialog.setWindowTitle(QStringLiteral("asker's dialog"));
    const auto ask = [&] {
        other.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }));
        QString owner;
        whenShown<QMessageBox>([&owner](QMessageBox* box) {
            owner = box->parentWidget() ? box->parentWidget()->windowTitle() : QString();
            box->button(QMessageBox::Ok)->click();
        });
        qtPlatform.messageBox("Skarp", "x", platform::Icon::Exclamation, platform::Buttons::Ok);
        return owner.toStdString();
    };
    {
        const platform::AskingWindow asking(&asker);
        EXPECT_EQ(ask(), "asker") << "another window active";
        dialog.open();
        EXPECT_EQ(ask(), "asker's dialog") << "a dialog of the asking window is up";
        dialog.hide();
        {
            const platform::AskingWindow inner(&main);
            EXPECT_EQ(ask(), "main") << "an inner scope";
        }
        EXPECT_EQ(ask(), "asker") << "the inner scope has ended";
        asker.hide();
        EXPECT_EQ(ask(), "other") << "a hidden window owns nothing";
        asker.show();
    }
    EXPECT_EQ(ask(), "other") << "the scope has ended";
}

TEST_F(QtPlatformTest, MessageBoxTitleShowsWhole) {
    // Short texts under titles of their own, as the bounds check and the programs ask.
    const std::pair<const char*, const char*> boxes[] = {{"Check Bounds", "OK!"},
                                                         {"Stadium Importer", "No?"},
                                                         {"Stadium Transformation Wizard", "Exit?"},
                                                         {"VORN Pitchwright", "x"}};
    for (const auto& [title, text] : boxes) {
        SCOPED_TRACE(title);
        whenShown<QMessageBox>([](QMessageBox* box) {
            const auto cut = windowcheck::captionsCut(box);
            EXPECT_TRUE(cut.empty()) << windowcheck::lines(cut);
            box->button(QMessageBox::Ok)->click();
        });
        qtPlatform.messageBox(title, text, platform::Icon::Information, platform::Buttons::Ok);
    }
}

TEST_F(QtPlatformTest, NamesFromFilesShowInTheirCodePage) {
    // A 3DS mesh named "Tr\xE9" (Windows-1252 e acute), read as the editor reads it.
    std::string bytes = testsupport::readFile(testsupport::testDataDir() / "stadium/quads.3ds");
    const std::size_t at = bytes.find(std::string("Tri\0", 4));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 4, std::string("Tr\xE9\0", 4));
    testsupport::writeFile(dir / "named.3ds", bytes);
    mdl3DS::Model3DS model;
    mdl3DS::read3DS(dir / "named.3ds", model);
    ASSERT_EQ(model.meshes.size(), 4u);
    ASSERT_EQ(model.meshes[3].name, "Tr\xE9");

    // In a message beside a path from the file system, which is UTF-8.
    whenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->text(), QString::fromUtf8("Mesh Tr\u00E9 in /tmp/Jos\u00E9/a.3ds"));
        box->button(QMessageBox::Ok)->click();
    });
    platform::current().messageBox("VORN Pitchwright",
                                   "Mesh " + model.meshes[3].name + " in /tmp/Jos\xC3\xA9/a.3ds",
                                   platform::Icon::None, platform::Buttons::Ok);

    // A builder's refusal names the object as the RAV text spells it.
    std::string text =
        testsupport::readFile(testsupport::testDataDir() / "stadium/quad_with_three_vertices.txt");
    const std::size_t name = text.find("triangle");
    ASSERT_NE(name, std::string::npos);
    text.replace(name, 8, "tri\xE9ngle");
    testsupport::writeFile(dir / "named.txt", text);
    RavDocument doc = RAVOps::readRavText(dir / "named.txt");
    whenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_TRUE(box->text().startsWith(QString::fromUtf8("Object 1 (\"tri\u00E9ngle\")")))
            << box->text().toStdString();
        box->button(QMessageBox::Ok)->click();
    });
    Project project;
    EXPECT_FALSE(RAVOps::importRavCrowds(project, doc, false));

    // The window edge's conversion gives every byte back; what the code page lacks is marked.
    EXPECT_EQ(platform::toQt("Tr\xE9 \x80"), QString::fromUtf8("Tr\u00E9 \u20AC"));
    EXPECT_EQ(platform::fromQt(platform::toQt("Tr\xE9 \x80\x81")), "Tr\xE9 \x80\x81");
    bool exact = true;
    EXPECT_EQ(platform::fromQt(QString::fromUtf8("\u0141\u00F3d\u017E"), &exact), "?\xF3"
                                                                                  "d\x9E");
    EXPECT_FALSE(exact);
}

TEST_F(QtPlatformTest, ProgressWindowShowsOneLineAndTheHourglass) {
    {
        platform::ProgressScope outer("Loading OIF file...");
        auto* window = qtPlatform.progressWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->objectName(), QStringLiteral("vornloading"));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->size(), QSize(245, 30));
        auto* label = window->findChild<QLabel*>(QStringLiteral("loadtext"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("Loading OIF file..."));
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            // An inner user sets its own text and takes the window down with its own close.
            platform::ProgressScope inner("Loading OIF parts interface...");
            EXPECT_EQ(qtPlatform.progressWindow()->findChild<QLabel*>()->text(),
                      QStringLiteral("Loading OIF parts interface..."));
            // The longest line the editor shows fits the window.
            EXPECT_TRUE(windowcheck::captionsCut(qtPlatform.progressWindow()).empty())
                << windowcheck::lines(windowcheck::captionsCut(qtPlatform.progressWindow()));
        }
        EXPECT_EQ(qtPlatform.progressWindow(), nullptr);
    }
    EXPECT_EQ(qtPlatform.progressWindow(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(QtPlatformTest, QuestionsAskedDuringLongWorkLieAboveTheProgressWindow) {
    QWidget main;
    qtPlatform.setOwner(&main);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // Whether a window manager keeps the progress window on top, above every other window.
    const auto progressOnTop = [this] {
        return qtPlatform.progressWindow()->windowHandle()->flags().testFlag(
            Qt::WindowStaysOnTopHint);
    };
    // While a question is up the progress window leaves the top, so the question, opened after
    // it, lies above it; and the question keeps the focus once the events of its opening have
    // run.
    const auto check = [&](QDialog* dialog) {
        EXPECT_FALSE(progressOnTop());
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), dialog);
        dialog->reject();
    };
    platform::FileRequest request;
    request.title = "Select file for BERETTA_.JPG";
    request.initialFolder = dir.path();
    platform::ProgressScope progress("Loading 3ds file...");
    ASSERT_TRUE(progressOnTop());
    whenShown<QMessageBox>(check);
    qtPlatform.messageBox("VORN Pitchwright", "not a valid 3ds file!", platform::Icon::None,
                          platform::Buttons::Ok);
    EXPECT_TRUE(progressOnTop());
    whenShown<QFileDialog>(check);
    EXPECT_FALSE(qtPlatform.openFile(request));
    EXPECT_TRUE(progressOnTop());
}

TEST_F(QtPlatformTest, SettingsAndRegistry) {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(dir.path().string()));
    EXPECT_EQ(qtPlatform.settingGet("VORN Pitchwright", "Settings", "FlipU", "0"), "0");
    qtPlatform.settingSet("VORN Pitchwright", "Settings", "FlipU", "1");
    EXPECT_EQ(qtPlatform.settingGet("VORN Pitchwright", "Settings", "FlipU", "0"), "1");

    // The configuration folder the test program runs with is put back for the tests after.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // A program folder without our brindle: Brindle's value defaults to the folder beside the
    // executable, where the build puts its brindle.
    testsupport::ProgramHome home(dir.path());
    testsupport::writeFile(dir / "Pitchwright" / "registry.ini",
                           "[HKEY_LOCAL_MACHINE]\r\n"
                           "SOFTWARE\\TARVIC SPORTS\\VAVU 2003\\Install Dir=/games/vavu\r\n");
    EXPECT_EQ(qtPlatform.registryRead(
                  "HKEY_LOCAL_MACHINE\\SOFTWARE\\TARVIC SPORTS\\VAVU 2003\\Install Dir"),
              "/games/vavu");
    EXPECT_EQ(
        qtPlatform.registryRead("HKEY_CURRENT_USER\\Software\\Varnholt\\Brindle\\InstallPath"),
        std::filesystem::exists(testsupport::binDir() / "brindle") ? testsupport::binDir().string()
                                                                   : std::string());
    if (config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config);
}

// Web pages (the plug-in's download page, Help's web sites, Skarp's page) are opened through the
// toolset's own program start, not the window library's opener look-up, which would take PATH's
// "." and relative entries as the current folder: a planted opener never runs, the system's
// one gets the address completed to a web page.
TEST_F(QtPlatformTest, AWebPageIsOpenedByTheSystemsOpenerOnly) {
    const auto here = dir / "downloaded";
    const auto system = dir / "system";
    for (const auto& [folder, said] :
         {std::pair{here, "planted"}, std::pair{here / "bin", "planted"},
          std::pair{system, "system"}}) {
        testsupport::writeFile(folder / "xdg-open", "#!/bin/sh\necho \""s + said + " $1\" >> \"" +
                                                        (dir / "ran").string() + "\"\n");
        std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
    }
    const testsupport::CurrentFolder current(here);
    for (const std::string& path :
         {".:" + system.string() + ":/usr/bin:/bin", "bin:" + system.string() + ":/usr/bin:/bin"}) {
        SCOPED_TRACE(path);
        std::filesystem::remove(dir / "ran");
        const testsupport::EnvValue searched("PATH", path);
        ASSERT_TRUE(qtPlatform.openUrl("example.org/stadiums"));
        for (int i = 0; i < 1000 && testsupport::readFile(dir / "ran").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(testsupport::readFile(dir / "ran"), "system http://example.org/stadiums\n");
    }
    EXPECT_FALSE(qtPlatform.openUrl(""));
}

// The wait window shows its text in the lines given, so that a path stays whole; only a line
// wider than the screen is broken, after a "/" or a blank, never inside a name.
TEST(WaitWindowText, ALineTooWideIsBrokenBetweenNamesOnly) {
    const QFontMetrics metrics(QApplication::font());
    const QString path = QStringLiteral("/home/a-user/stadium-work/wt-windows-build/VAVU 2003/pw");
    const QString text = QStringLiteral("Another one is making a project in the folder:\n") + path +
                         QStringLiteral("\nCancel gives this one up.");
    const int pathWidth = metrics.horizontalAdvance(path);
    const struct {
        const char* name;
        int width;
    } cases[] = {{"wide enough", pathWidth + 200}, {"half the path", pathWidth / 2}, {"tiny", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = platform::fitLines(text, metrics, c.width);
        EXPECT_EQ(QString(shown).remove(QLatin1Char('\n')),
                  QString(text).remove(QLatin1Char('\n')));
        if (c.width > pathWidth) {
            EXPECT_EQ(shown, text);
        } else {
            EXPECT_GT(shown.count(QLatin1Char('\n')), text.count(QLatin1Char('\n')));
        }
        // Every break the window made follows a "/" or a blank; a line wider than the width is
        // one name.
        qsizetype at = 0;
        for (const QString& line : shown.split(QLatin1Char('\n'))) {
            at += line.size();
            const bool given = at < text.size() ? text.at(at) == QLatin1Char('\n') : true;
            if (!given) {
                ASSERT_FALSE(line.isEmpty());
                EXPECT_TRUE(line.endsWith(QLatin1Char('/')) || line.endsWith(QLatin1Char(' ')))
                    << line.toStdString();
            } else {
                ++at;
            }
            if (metrics.horizontalAdvance(line) > c.width) {
                EXPECT_FALSE(line.chopped(1).contains(QLatin1Char('/')) ||
                             line.chopped(1).contains(QLatin1Char(' ')))
                    << line.toStdString();
            }
        }
    }
}
