// The Texture Manager window: tags, points, picking, layout and Import with the real pixvat;
// the Edit menu's clipboard commands on its controls and the object list.
#include "pitchwright/app/PictureBox.h"
#include "pitchwright/app/editOps.h"
#include "pitchwright/app/vornoifform.h"
#include "pitchwright/app/vornselectobj.h"
#include "pitchwright/app/vorntexture.h"
#include "tests/common/window_checks.h"
#include "tests/pitchwright/app/shell_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <functional>

using namespace pitchwright;
using shelltest::ShellTest;

namespace {

class TextureManagerTest : public ShellTest {
protected:
    vorntexture* manager() {
        if (!window().state().projectExists)
            window().createnew(0, "Project1");
        return window().textureManager();
    }
    template <class T>
    T* get(const char* name) {
        auto* control = manager()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QLineEdit* box(const char* name) { return get<QLineEdit>(name); }
    std::vector<stadium::UVPoint>& points(int slot) {
        return window().project().textures[static_cast<std::size_t>(slot)].uvPoints;
    }
    void click(const QPoint& at) {
        QTest::mouseClick(manager()->picture(), Qt::LeftButton, {}, at);
    }
    /// Shows the main window and the OIF Editor on a project holding `model` and presses the
    /// editor's "Textures Manager"; returns the editor.
    vornoifform* openFromTheEditor(const stadium::OIFFile& model) {
        manager();
        window().project().oif = model;
        window().refreshPartsInterface(window().project().oif);
        window().show();
        vornoifform* editor = window().oifEditor();
        if (!editor->isVisible())
            trigger("mnuViewOifEditor");
        editor->findChild<QPushButton*>(QStringLiteral("texturesmanagerbut"))->click();
        return editor;
    }
};

} // namespace

TEST_F(TextureManagerTest, ProjectCreationSelectsTheFirstTagHidden) {
    vorntexture* textures = manager();
    EXPECT_EQ(textures->windowTitle(), QStringLiteral("Texture Manager"));
    EXPECT_TRUE(textures->isHidden());
    EXPECT_EQ(textures->texturebox()->currentIndex(), 0);
    EXPECT_EQ(textures->texturebox()->count(), 39);
    EXPECT_EQ(textures->size(), QSize(251, 246))
        << "3855 x 4045 twips without a picture, less the frame of 90 x 360 twips";
    EXPECT_EQ(get<QWidget>("Picture1")->accessibleName(), QStringLiteral("Picture"));
    EXPECT_EQ(get<QWidget>("texturebox")->accessibleName(), QStringLiteral("Texture"));
    EXPECT_EQ(get<QWidget>("texturepartbox")->accessibleName(),
              QStringLiteral("Predefined UV Coordinates"));
    EXPECT_EQ(get<QLabel>("mylabel_2")->buddy(), box("texturepartchange"));
    EXPECT_FALSE(get<QPushButton>("deltexturepart")->isEnabled());
    for (const char* name : {"texturepartchange", "uvbox_0", "uvbox_1", "mylabel_2", "mylabel_3",
                             "mylabel_4", "texturepartbox"})
        EXPECT_FALSE(get<QWidget>(name)->isEnabled()) << name << ": a slot without points";
}

TEST_F(TextureManagerTest, AddRenameTypeAndPick) {
    vorntexture* textures = manager();
    QComboBox* list = get<QComboBox>("texturepartbox");
    get<QPushButton>("addtexturepart")->click();
    box("uvbox_0")->setText(QStringLiteral("0.5"));
    get<QPushButton>("addtexturepart")->click();
    get<QPushButton>("addtexturepart")->click();
    ASSERT_EQ(points(0).size(), 3u);
    EXPECT_EQ(points(0)[0].u, 0.5f);
    EXPECT_EQ(points(0)[2], (stadium::UVPoint{"[New Item]", 0, 0}));
    EXPECT_EQ(window().project().textures[0].uvPointCount, 3);
    EXPECT_EQ(list->currentIndex(), 2) << "the new point is selected";
    EXPECT_TRUE(box("texturepartchange")->isEnabled());

    box("texturepartchange")->setText(QStringLiteral("  left post"));
    EXPECT_EQ(points(0)[2].name, "  left post") << "blanks kept";
    EXPECT_EQ(list->itemText(2), QStringLiteral("  left post"));
    // Typed after the "0" the box shows, as a click behind the text puts the cursor there.
    box("uvbox_1")->end(false);
    QTest::keyClicks(box("uvbox_1"), "-x.25");
    EXPECT_EQ(box("uvbox_1")->text(), QStringLiteral("0.25")) << "the key filter";
    EXPECT_EQ(points(0)[2].v, 0.25f);

    // Showing a point fills its boxes and stores nothing.
    points(0)[0].u = 0.123456789f;
    list->setCurrentIndex(0);
    EXPECT_EQ(box("uvbox_0")->text(), QStringLiteral("0.1234568"));
    EXPECT_EQ(points(0)[0].u, 0.123456789f);

    // Picking on a 256 x 128 picture: u = X / W, then the box's X / (W - 1) read back.
    manager()->picture()->setPicture(QPixmap::fromImage(QImage(256, 128, QImage::Format_RGB32)));
    EXPECT_EQ(textures->size(), QSize(507, 246)) << "7695 x 4045 twips, less the frame";
    list->setCurrentIndex(2);
    click(QPoint(128, 64));
    EXPECT_EQ(box("uvbox_0")->text(), QStringLiteral("0.5019608"));
    EXPECT_EQ(points(0)[2].u, 0.5019608f);
    click(QPoint(255, 0));
    EXPECT_EQ(points(0)[2].u, 1.0f);
    EXPECT_EQ(points(0)[2].v, 0.0f);
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 37), QPointF(120, 37), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(manager()->picture(), &move);
    EXPECT_EQ(get<QLabel>("panel_3")->text(), QStringLiteral("(120, 37)"));

    // The OIF Editor's point list follows Add when its tag box names the slot.
    window().project().oif = shelltest::partsModel(1);
    window().refreshPartsInterface(window().project().oif);
    auto* pointsel =
        window().oifEditor()->findChild<QComboBox*>(QStringLiteral("oifvertexpointsel"));
    EXPECT_EQ(pointsel->count(), 4);
}

TEST_F(TextureManagerTest, EveryPickStoresWhatTheBoxesShow) {
    manager();
    get<QPushButton>("addtexturepart")->click();
    manager()->picture()->setPicture(QPixmap::fromImage(QImage(256, 128, QImage::Format_RGB32)));
    // The right-most column and the bottom row store 1 on every pick, also when the box
    // already shows "1" from the pick before.
    const struct {
        QPoint at;
        const char *u, *v;
        float wantU, wantV;
    } picks[] = {
        {{255, 0}, "1", "0", 1.0f, 0.0f},
        {{255, 127}, "1", "1", 1.0f, 1.0f},
        {{255, 127}, "1", "1", 1.0f, 1.0f},
        {{128, 127}, "0.5019608", "1", 128.0f / 255.0f, 1.0f},
        {{128, 64}, "0.5019608", "0.503937", 128.0f / 255.0f, 64.0f / 127.0f},
    };
    for (const auto& pick : picks) {
        SCOPED_TRACE(testing::Message() << pick.at.x() << ", " << pick.at.y());
        click(pick.at);
        EXPECT_EQ(box("uvbox_0")->text(), QString::fromLatin1(pick.u));
        EXPECT_EQ(box("uvbox_1")->text(), QString::fromLatin1(pick.v));
        EXPECT_FLOAT_EQ(points(0)[0].u, pick.wantU);
        EXPECT_FLOAT_EQ(points(0)[0].v, pick.wantV);
    }
}

TEST_F(TextureManagerTest, TagsWithoutASlotTakeNoPoints) {
    manager()->selectTag(36); // algb
    get<QPushButton>("addtexturepart")->click();
    EXPECT_EQ(get<QComboBox>("texturepartbox")->count(), 0);
    EXPECT_FALSE(box("uvbox_0")->isEnabled());
    manager()->picture()->setPicture(QPixmap::fromImage(QImage(8, 8, QImage::Format_RGB32)));
    click(QPoint(4, 4)); // nothing to store
    for (const auto& slot : window().project().textures)
        EXPECT_TRUE(slot.uvPoints.empty());
}

TEST_F(TextureManagerTest, ImportWithTheRealConverter) {
    ui.recordStarts = false;
    std::string ppm = "P6\n4 3\n255\n";
    for (int i = 0; i < 12; ++i)
        ppm += std::string{static_cast<char>(i * 20), static_cast<char>(200 - i * 10), 9};
    testsupport::writeFile(home / "in.ppm", ppm);
    const auto bmp = home / "in.bmp";
    ASSERT_EQ(testsupport::runProgram(testsupport::binDir() / "pixvat",
                                      {"-output", bmp.string(), "-bmp", (home / "in.ppm").string()})
                  .exitCode,
              0);
    manager()->selectTag(1);
    ui.expectOpenFile([&](const platform::FileRequest& request) {
        EXPECT_EQ(request.title, "Import texture...");
        EXPECT_EQ(request.filters.size(), 5u);
        return std::optional<platform::FileAnswer>(platform::FileAnswer{bmp});
    });
    get<QPushButton>("importtex")->click();
    EXPECT_TRUE(std::filesystem::exists(home / "temp" / "tp01.png"));
    EXPECT_EQ(manager()->picture()->size(), QSize(4, 3));

    // A picture pixvat cannot read: the message gives its reason, and the slot keeps its
    // picture, on disk and on show.
    const auto broken = (home / "broken.jpg").string();
    testsupport::writeFile(broken, "not a picture");
    const auto imported = testsupport::readFile(home / "temp" / "tp01.png");
    ui.expectOpenFile([&](const platform::FileRequest&) {
        return std::optional<platform::FileAnswer>(platform::FileAnswer{broken});
    });
    ui.expectMessage({"Pitchwright",
                      "Cannot import the picture " + broken + ": " + broken +
                          " -- libjpeg: Not a JPEG file: starts with 0x6e 0x6f",
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    get<QPushButton>("importtex")->click();
    EXPECT_EQ(ui.pending(), 0u);
    EXPECT_EQ(manager()->picture()->size(), QSize(4, 3));
    EXPECT_EQ(testsupport::readFile(home / "temp" / "tp01.png"), imported);

    // Showing another tag and coming back converts the slot picture for display again.
    manager()->selectTag(2);
    EXPECT_EQ(manager()->picture()->size(), QSize(0, 0));
    manager()->selectTag(1);
    EXPECT_EQ(manager()->picture()->size(), QSize(4, 3));
    EXPECT_FALSE(std::filesystem::exists(home / "temp.gif"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "temp.gif"));
}

TEST_F(TextureManagerTest, WorkspaceScrollsToAChildThatReachesPastIt) {
    window().show();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QMdiArea* workspace = window().workspace();
    window().resize(window().size() + QSize(1024, 649) - workspace->size());
    ASSERT_EQ(workspace->size(), QSize(1024, 649));
    manager();
    window().showselectobj();
    vornselectobj* objects = window().selectObj();
    QCoreApplication::processEvents(); // the scroll bars show or hide once the range is set
    EXPECT_FALSE(workspace->horizontalScrollBar()->isVisible());

    objects->move(950, 100);
    QCoreApplication::processEvents();
    EXPECT_TRUE(workspace->horizontalScrollBar()->isVisible());

    // Ctrl+F4 closes the active child window.
    workspace->setActiveSubWindow(objects);
    QTest::keyClick(&window(), Qt::Key_F4, Qt::ControlModifier);
    EXPECT_FALSE(objects->isVisible());
}

TEST_F(TextureManagerTest, OpensAndGrowsOnTheScreenBesideTheOifEditor) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen, QRect(0, 0, 1280, 1024));
    manager();
    window().project().oif = shelltest::partsModel(1);
    window().refreshPartsInterface(window().project().oif);
    window().show();
    trigger("mnuViewOifEditor");
    vornoifform* editor = window().oifEditor();
    editor->move(650, 300);
    editor->findChild<QPushButton*>(QStringLiteral("texturesmanagerbut"))->click();
    vorntexture* textures = window().textureManager();
    EXPECT_TRUE(screen.contains(textures->frameGeometry()));
    EXPECT_FALSE(textures->frameGeometry().intersects(editor->frameGeometry()));

    // Grown at the bottom right corner by a picture the screen can hold: moved onto it, and
    // off the editor.
    const QSize frame = textures->frameGeometry().size();
    textures->move(screen.bottomRight() + QPoint(1, 1) - QPoint(frame.width(), frame.height()));
    textures->picture()->setPicture(QPixmap::fromImage(QImage(400, 300, QImage::Format_RGB32)));
    ASSERT_EQ(textures->size(), QSize(651, 335)) << "9855 x 5385 twips, less the frame";
    EXPECT_TRUE(screen.contains(textures->frameGeometry()))
        << textures->x() << ", " << textures->y();
    EXPECT_FALSE(textures->frameGeometry().intersects(editor->frameGeometry()));
    // Larger than the screen: its title bar from the screen's top left corner on.
    textures->picture()->setPicture(QPixmap::fromImage(QImage(1400, 1100, QImage::Format_RGB32)));
    EXPECT_EQ(textures->frameGeometry().topLeft(), screen.topLeft());
}

TEST_F(TextureManagerTest, OpenedFromTheOifEditorItStandsInFrontOfItAndBesideIt) {
    vornoifform* editor = openFromTheEditor(shelltest::partsModel(2));
    QWidget* textures = window().textureManager();
    // A window of the editor's own, which window managers keep in front of the editor; a
    // workspace child stays behind the editor, itself a window of the main window's.
    const auto faults = windowcheck::ownerFaults(textures, editor);
    EXPECT_TRUE(faults.empty()) << windowcheck::lines(faults);
    EXPECT_TRUE(QTest::qWaitForWindowActive(textures));
    // The screen has room beside the editor: what the editor shows stays in sight.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = textures->frameGeometry();
    EXPECT_TRUE(screen.contains(frame));
    EXPECT_FALSE(frame.intersects(editor->frameGeometry()));
}

// The Texture Manager goes with the OIF Editor that shows it: hidden by the editor's close box
// or by View > "OIF Editor", the editor takes it along, and the editor shown again opens one that
// belongs to it, in front of it, on the tag the editor's part names.
TEST_F(TextureManagerTest, ClosesWithItsEditorAndBelongsToTheEditorThatOpensItAgain) {
    stadium::OIFFile model = shelltest::partsModel(2);
    model.parts[1].texture = "tp03";
    const struct {
        const char* name;
        std::function<void(vornoifform*)> hide;
    } cases[] = {
        {"close box", [](vornoifform* editor) { editor->close(); }},
        {"View menu", [this](vornoifform*) { trigger("mnuViewOifEditor"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vornoifform* editor = openFromTheEditor(model);
        QPointer<vorntexture> first = window().textureManager();
        ASSERT_TRUE(first->isVisible());
        c.hide(editor);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_TRUE(first.isNull() || !first->isVisible()) << "left open without its editor";
        EXPECT_FALSE(window().action(QStringLiteral("mnuViewOifEditor"))->isChecked());

        trigger("mnuViewOifEditor");
        ASSERT_TRUE(editor->isVisible());
        editor->oifpartbox()->setCurrentIndex(1);
        editor->findChild<QPushButton*>(QStringLiteral("texturesmanagerbut"))->click();
        vorntexture* again = window().textureManager();
        const auto faults = windowcheck::ownerFaults(again, editor);
        EXPECT_TRUE(faults.empty()) << windowcheck::lines(faults);
        EXPECT_TRUE(QTest::qWaitForWindowActive(again));
        EXPECT_EQ(again->windowTitle().toStdString(), "Texture Manager - [Part 1] - tp03");
        EXPECT_EQ(again->texturebox()->currentText().toStdString(), "tp03");
    }
}

TEST_F(TextureManagerTest, OpenedAgainItShowsTheTagItsTitleNames) {
    // Part 0 on tp02, which has a picture; part 1 on a tag the list does not hold.
    ui.recordStarts = false;
    manager();
    std::filesystem::create_directories(home / "temp");
    QImage red(8, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((home / "temp" / "tp02.png").string())));
    stadium::OIFFile model = shelltest::partsModel(2);
    model.parts[0].texture = "tp02";
    model.parts[1].texture = "zz";
    vornoifform* editor = openFromTheEditor(model);
    const auto reopen = [&] {
        QPointer<vorntexture> closed = window().textureManager();
        closed->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(closed.isNull()) << "closing it unloads it";
        editor->findChild<QPushButton*>(QStringLiteral("texturesmanagerbut"))->click();
        return window().textureManager();
    };

    vorntexture* textures = reopen();
    EXPECT_EQ(textures->windowTitle().toStdString(), "Texture Manager - [Part 0] - tp02");
    EXPECT_EQ(textures->texturebox()->currentText().toStdString(), "tp02");
    EXPECT_EQ(textures->picture()->size(), QSize(8, 4));

    editor->oifpartbox()->setCurrentIndex(1);
    textures = reopen();
    EXPECT_EQ(textures->windowTitle().toStdString(), "Texture Manager - [Part 1] - zz  ");
    EXPECT_EQ(textures->texturebox()->currentText().toStdString(), "tp00") << "the first tag";
    EXPECT_EQ(textures->picture()->size(), QSize(0, 0));
}

TEST_F(TextureManagerTest, EditMenuOnTheWindowWorkedInLast) {
    vorntexture* textures = manager();
    get<QPushButton>("addtexturepart")->click();
    window().showTextureManager();
    QClipboard* clipboard = QApplication::clipboard();
    const auto focus = [&](QWidget* control) {
        textures->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(textures));
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control);
    };
    const auto enabled = [&](const char* name) {
        QMenu* edit = window().findChild<QMenu*>(QStringLiteral("mnuEdit"));
        emit edit->aboutToShow();
        return window().action(QString::fromLatin1(name))->isEnabled();
    };

    // Copy with a button focused empties the clipboard; Cut and Copy are then disabled.
    clipboard->setText(QStringLiteral("kept?"));
    focus(get<QPushButton>("importtex"));
    trigger("mnuEditCopy");
    EXPECT_TRUE(clipboard->text().isEmpty());
    EXPECT_FALSE(enabled("mnuEditCopy"));

    // A text box: paste replaces the selection and its change reaction stores the value.
    focus(box("uvbox_0"));
    clipboard->setText(QStringLiteral("-5"));
    EXPECT_TRUE(enabled("mnuEditPaste"));
    box("uvbox_0")->selectAll();
    trigger("mnuEditPaste");
    EXPECT_EQ(points(0)[0].u, -5.0f);
    box("uvbox_0")->selectAll();
    trigger("mnuEditCut");
    EXPECT_EQ(clipboard->text(), QStringLiteral("-5"));
    EXPECT_EQ(points(0)[0].u, 0.0f);

    // A picture box: text on the clipboard leaves Paste disabled, a bitmap enables it. A
    // pasted or cut picture changes only what the box shows: box and window keep their size,
    // and picks keep measuring against the loaded 256 x 128 picture.
    textures->picture()->setPicture(QPixmap::fromImage(QImage(256, 128, QImage::Format_RGB32)));
    const QSize windowSize = textures->size();
    focus(textures->picture());
    clipboard->setText(QStringLiteral("abc"));
    EXPECT_FALSE(enabled("mnuEditPaste"));
    EXPECT_TRUE(enabled("mnuEditCopy"));
    QImage red(6, 5, QImage::Format_RGB32);
    red.fill(Qt::red);
    clipboard->setImage(red);
    EXPECT_TRUE(enabled("mnuEditPaste"));
    trigger("mnuEditPaste");
    EXPECT_EQ(textures->picture()->picture().size(), QSize(6, 5));
    EXPECT_EQ(textures->picture()->size(), QSize(256, 128));
    EXPECT_EQ(textures->size(), windowSize);
    click(QPoint(255, 127));
    EXPECT_EQ(points(0)[0].u, 1.0f);
    EXPECT_EQ(points(0)[0].v, 1.0f);
    clipboard->clear();
    trigger("mnuEditCut");
    EXPECT_EQ(clipboard->image().size(), QSize(6, 5));
    EXPECT_TRUE(textures->picture()->picture().isNull());
    EXPECT_EQ(textures->picture()->size(), QSize(256, 128));
    EXPECT_EQ(textures->size(), windowSize);
    click(QPoint(128, 0));
    EXPECT_EQ(box("uvbox_0")->text(), QStringLiteral("0.5019608"));

    // The drop-down tag list takes only one of its entries.
    focus(textures->texturebox());
    clipboard->setText(QStringLiteral("adbb"));
    trigger("mnuEditPaste");
    EXPECT_EQ(textures->texturebox()->currentText(), QStringLiteral("adbb"));
    clipboard->setText(QStringLiteral("nope"));
    trigger("mnuEditPaste");
    EXPECT_EQ(textures->texturebox()->currentText(), QStringLiteral("adbb"));
    // The items' keys work in the Texture Manager, a window of its own.
    clipboard->clear();
    QTest::keyClick(textures->texturebox(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text().toStdString(), "adbb");

    // Back in the main window (its menu bar clicked), the Edit menu still works on the Texture
    // Manager; once the focus moves on inside the main window, on the active workspace child.
    window().show();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    clipboard->clear();
    trigger("mnuEditCopy");
    EXPECT_EQ(clipboard->text().toStdString(), "adbb");
    window().project().oif = shelltest::partsModel(2);
    window().refreshPartsInterface(window().project().oif);
    window().showselectobj();
    vornselectobj* objects = window().selectObj();
    QListWidget* list = objects->objectbox();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(list->currentRow(), 1);
    trigger("mnuEditCopy");
    EXPECT_EQ(clipboard->text().toStdString(), "Part 1                      ");
}

TEST_F(TextureManagerTest, EditMenuOnTheObjectListKeepsItsEntries) {
    manager();
    window().project().oif = shelltest::partsModel(3);
    window().refreshPartsInterface(window().project().oif);
    window().showselectobj();
    vornselectobj* objects = window().selectObj();
    window().workspace()->setActiveSubWindow(objects);
    objects->objectbox()->setFocus();
    objects->objectbox()->setCurrentRow(1, QItemSelectionModel::NoUpdate);
    trigger("mnuEditCut");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Part 1                      "));
    EXPECT_EQ(objects->objectbox()->count(), 3) << "Cut acts as Copy";
    trigger("mnuEditPaste");
    EXPECT_EQ(objects->objectbox()->count(), 3) << "Paste adds nothing";
    EXPECT_EQ(window().project().oif.header.partCount, 3);
}

TEST(EditOps, CommandsByControlKind) {
    QClipboard* clipboard = QApplication::clipboard();
    QListWidget list;
    list.addItems({"one", "two", "three"});
    list.setCurrentRow(1);
    editOps::editCut(&list);
    EXPECT_EQ(clipboard->text(), QStringLiteral("two"));
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(1)->text(), QStringLiteral("three")) << "only that entry goes";
    clipboard->setText(QStringLiteral("abc"));
    editOps::editPaste(&list);
    EXPECT_EQ(list.item(list.count() - 1)->text(), QStringLiteral("abc"));

    // A text box with only a picture on the clipboard: Paste deletes the selected text.
    QLineEdit text(QStringLiteral("hello world"));
    QStringList changes;
    QObject::connect(&text, &QLineEdit::textChanged, [&](const QString& t) { changes << t; });
    text.setSelection(5, 6);
    QImage blue(2, 2, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    clipboard->setImage(blue);
    editOps::editPaste(&text);
    EXPECT_EQ(text.text(), QStringLiteral("hello"));
    EXPECT_EQ(changes, QStringList{"hello"}) << "the change reaction runs";

    // An editable combo box: Cut empties its text after copying it.
    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText(QStringLiteral("tp03"));
    editOps::editCut(&combo);
    EXPECT_EQ(clipboard->text(), QStringLiteral("tp03"));
    EXPECT_TRUE(combo.currentText().isEmpty());

    EXPECT_EQ(editOps::controlKind(nullptr), editOps::ControlKind::Other);
    QPushButton button;
    EXPECT_EQ(editOps::controlKind(&button), editOps::ControlKind::Other);
}
