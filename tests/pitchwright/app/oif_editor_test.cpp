// The OIF Editor window: showing parts and vertices, edits, predefined points, Delete, Export.
#include "pitchwright/app/PictureBox.h"
#include "pitchwright/app/vornoifform.h"
#include "pitchwright/app/vorntexture.h"
#include "stadium/OIFFile.h"
#include "stadium/OIFOps.h"
#include "tests/pitchwright/app/shell_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <functional>

using namespace pitchwright;
using shelltest::ShellTest;

namespace {

// Fixture for the OIF Editor tests. editorWithParts builds a known five-part model, and the
// helpers look up the editor's controls by object name so each test can drive them as a user
// would. part(i) reads back from the project, so a test can see what the editor stored.
class OifEditorTest : public ShellTest {
protected:
    // A project of five parts "Part 0" .. "Part 4"; part i has i vertices (part 0 none), at
    // x = 1234.5 + v, y -300, z 25.75, colour FFD0D0DA, u 0.25 v, v 0.5, strip 0 .. i - 1.
    vornoifform* editorWithParts() {
        // The project is created first because the model and texture slot set below replace parts
        // of it; creating it afterwards would wipe them.
        window().createnew(0, "Project1");
        stadium::OIFFile model = stadium::OIFOps::newEmptyOif();
        for (int i = 0; i < 5; ++i) {
            stadium::OIFPart part;
            part.name = "Part " + std::to_string(i);
            part.texture = "tp00";
            // For example, part 3 gets vertices at x 1234.5, 1235.5 and 1236.5 with u 0, 0.25 and
            // 0.5. The 0.25 of vertex 1 is the value PredefinedPointsByCaseAndCopy expects to stay
            // unchanged.
            for (int v = 0; v < i; ++v) {
                part.vertices.push_back({1234.5f + static_cast<float>(v), -300.0f, 25.75f,
                                         0xFFD0D0DAu, 0.25f * static_cast<float>(v), 0.5f});
                // Index v points at vertex v, so every index of these parts names an existing
                // vertex. No "(no vertex)" entries appear here, unlike the hand-built part in
                // ShowingAPartAndAVertexStoresNothing.
                part.indices.push_back(static_cast<std::int16_t>(v));
            }
            // The counts are set next to the vectors and kept equal to their sizes, as
            // appendOifPart receives both.
            part.vertexCount = i;
            part.indexCount = i;
            stadium::OIFOps::appendOifPart(part, model);
        }
        window().project().oif = model;
        // Texture slot 0 (tag tp00) gets one predefined UV point. uvPointCount is kept in step
        // with the list's size.
        window().project().textures[0].uvPoints = {{"corner", 0.125f, 0.75f}};
        window().project().textures[0].uvPointCount = 1;
        // The editor's lists and boxes are filled only from this call; without it they would still
        // show the model that existed before the assignment.
        window().refreshPartsInterface(window().project().oif);
        return window().oifEditor();
    }
    template <class T>
    T* get(const char* name) {
        // A missing control is reported as a test failure naming it, and nullptr is returned.
        auto* control = window().oifEditor()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QComboBox* combo(const char* name) { return get<QComboBox>(name); }
    QLineEdit* box(const char* name) { return get<QLineEdit>(name); }
    // This returns a reference into the project's model, not a copy, so checks see the editor's
    // edits at once.
    stadium::OIFPart& part(int i) {
        return window().project().oif.parts[static_cast<std::size_t>(i)];
    }
    // Collects every entry text so a whole list can be compared in one expectation.
    QStringList items(QComboBox* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        return texts;
    }
};

} // namespace

TEST_F(OifEditorTest, WindowControlsNamesAndLabels) {
    vornoifform* editor = editorWithParts();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("OIF Editor"));
    EXPECT_TRUE(editor->isWindow());
    // The editor keeps a fixed size of 559 by 247.
    EXPECT_EQ(editor->size(), QSize(559, 247));
    const struct {
        const char* name;
        const char* accessible;
    } captionless[] = {{"oifpartbox", "Part"},
                       {"oifpartvertices", "Vertices"},
                       {"indicesbox", "Indices"},
                       {"oifvertexshadowbox", "Brightness"}};
    // Controls without a caption label carry an accessible name instead.
    for (const auto& c : captionless)
        EXPECT_EQ(get<QWidget>(c.name)->accessibleName(), QString::fromLatin1(c.accessible));
    const struct {
        int label;
        const char* caption;
        const char* buddy;
    } labelled[] = {{0, "Name:", "oifpartname"}, {1, "Texture:", "oifparttexture"},
                    {2, "X:", "oifvertexx"},     {3, "Y:", "oifvertexy"},
                    {4, "Z:", "oifvertexz"},     {6, "Point:", "oifvertexpointsel"},
                    {7, "U:", "oifvertextexx"},  {8, "V:", "oifvertextexy"}};
    // Labels are found by the names label_0, label_1 and so on; each must show its caption and
    // have its control as buddy.
    for (const auto& l : labelled) {
        auto* label = get<QLabel>(("label_" + std::to_string(l.label)).c_str());
        EXPECT_EQ(label->text(), QString::fromLatin1(l.caption));
        EXPECT_EQ(label->buddy(), get<QWidget>(l.buddy));
    }
    for (const char* button : {"refreshoif", "oifpartdel", "oifpartexp", "texturesmanagerbut"})
        EXPECT_NE(get<QPushButton>(button), nullptr);
    QComboBox* tags = combo("oifparttexture");
    // The tag list has 39 entries, from tp00 at 0 to alga at 35. It is editable, so tags not
    // listed can be typed.
    ASSERT_EQ(tags->count(), 39);
    EXPECT_EQ(tags->itemText(0), QStringLiteral("tp00"));
    EXPECT_EQ(tags->itemText(35), QStringLiteral("alga"));
    EXPECT_TRUE(tags->isEditable());
}

TEST_F(OifEditorTest, ShowingAPartAndAVertexStoresNothing) {
    window().createnew(0, "Project1");
    stadium::OIFFile model = stadium::OIFOps::newEmptyOif();
    stadium::OIFPart lead;
    lead.name = "  Lead";
    lead.texture = "tp01";
    // 1234.5678 needs more than 7 digits; FFFFFFFF shows 0 and 0%.
    lead.vertices = {{1234.5678f, -300, 25.75f, 0xFFD0D0DAu, 0.1f, 0.2f},
                     {15000000.0f, 0, -0.0f, 0xFFFFFFFFu, 0, 1}};
    lead.vertexCount = 2;
    // Index 9 lies past the two vertices and is used to check the "(no vertex)" entry.
    lead.indices = {1, 0, 1, 9};
    lead.indexCount = 4;
    stadium::OIFOps::appendOifPart(lead, model);
    window().project().oif = model;
    // This copy is taken before the interface is filled, so the check further down can prove that
    // filling the boxes wrote nothing back.
    const stadium::OIFPart before = window().project().oif.parts[0];
    window().refreshPartsInterface(window().project().oif);

    EXPECT_EQ(combo("oifpartbox")->itemText(0), QStringLiteral("Lead")) << "the entry is trimmed";
    // The name box shows the stored 28-character field: 6 characters of "  Lead" plus 22 blanks.
    EXPECT_EQ(box("oifpartname")->text(), QStringLiteral("  Lead                      "));
    EXPECT_EQ(combo("oifparttexture")->currentText(), QStringLiteral("tp01"));
    // Vertices show with up to seven significant digits. 1234.5678 shows as 1234.568, 15000000 as
    // 1.5E+07, and -0.0 as 0.
    EXPECT_EQ(items(combo("oifpartvertices")),
              (QStringList{"1234.568, -300, 25.75", "1.5E+07, 0, 0"}));
    QListWidget* indices = get<QListWidget>("indicesbox");
    ASSERT_EQ(indices->count(), 4);
    // Each index entry reads "index: text of that vertex".
    EXPECT_EQ(indices->item(0)->text(), QStringLiteral("1: 1.5E+07, 0, 0"));
    EXPECT_EQ(indices->item(3)->text(), QStringLiteral("9: (no vertex)"));
    EXPECT_EQ(box("oifvertexx")->text(), QStringLiteral("1234.568"));
    EXPECT_EQ(box("oifvertextexx")->text(), QStringLiteral("0.1"));
    EXPECT_EQ(box("oifvertexshadowbox")->text(), QStringLiteral("209"));
    // The percentage is the brightness over 255: 209 / 255 gives 81.96%.
    EXPECT_EQ(get<QLabel>("percentbright")->text(), QStringLiteral("81.96%"));
    EXPECT_TRUE(box("oifvertexshadowbox")->isEnabled());

    combo("oifpartvertices")->setCurrentIndex(1);
    EXPECT_EQ(box("oifvertexshadowbox")->text(), QStringLiteral("0"));
    EXPECT_EQ(get<QLabel>("percentbright")->text(), QStringLiteral("0%"));
    // Putting texts into the boxes on a selection must not trigger their change reactions into the
    // part.
    EXPECT_EQ(window().project().oif.parts[0], before) << "looking changes nothing";
    // The Texture Manager's title follows the shown part's trimmed name and its tag.
    EXPECT_EQ(window().textureManager()->windowTitle(),
              QStringLiteral("Texture Manager - [Lead] - tp01"));
}

TEST_F(OifEditorTest, TypingStoresNameTagAndVertex) {
    editorWithParts();
    combo("oifpartbox")->setCurrentIndex(2);
    box("oifpartname")->setText(QStringLiteral("  Main stand "));
    // The stored name is trimmed and padded back to 28 characters: 10 for "Main stand" plus 18
    // blanks.
    EXPECT_EQ(part(2).name.view(), "Main stand" + std::string(18, ' '));
    EXPECT_EQ(combo("oifpartbox")->itemText(2), QStringLiteral("Main stand"));

    const struct {
        const char* typed;
        const char* stored;
    } tags[] = {{"ab", "ab  "}, {"tp0012", "tp00"}, {"rwh1", "rwh1"}};
    for (const auto& t : tags) {
        SCOPED_TRACE(t.typed);
        combo("oifparttexture")->setEditText(QString::fromLatin1(t.typed));
        EXPECT_EQ(part(2).texture.view(), t.stored);
    }

    // Only the leading number is read, so "7.5e2xyz" stores 750.
    box("oifvertexx")->setText(QStringLiteral("7.5e2xyz"));
    EXPECT_EQ(part(2).vertices[0].x, 750.0f);
    box("oifvertexz")->setText(QStringLiteral("1e39"));
    // 1e39 is beyond the float range, so the stored value is the largest float.
    EXPECT_EQ(part(2).vertices[0].z, 3.402823E+38f) << "clamped, never infinite";
    // Typing in the u box goes through the key filter; a pasted text is taken whole.
    QLineEdit* u = box("oifvertextexx");
    u->clear();
    QTest::keyClicks(u, "-.1.5x");
    // Of the keys typed, only "1.5" passes the filter; the minus, the leading point and the letter
    // are dropped.
    EXPECT_EQ(u->text(), QStringLiteral("1.5"));
    EXPECT_EQ(part(2).vertices[0].u, 1.5f);
    u->selectAll();
    // insert bypasses the key filter, so the minus sign is kept here.
    u->insert(QStringLiteral("-5"));
    EXPECT_EQ(part(2).vertices[0].u, -5.0f);
    // The brightness box has no change reaction.
    box("oifvertexshadowbox")->setText(QStringLiteral("12"));
    EXPECT_EQ(part(2).vertices[0].colour, 0xFFD0D0DAu);
}

TEST_F(OifEditorTest, NameBoxHoldsAtMostTheNamesTwentyEightCharacters) {
    editorWithParts();
    combo("oifpartbox")->setCurrentIndex(2);
    QLineEdit* name = box("oifpartname");
    const QString full = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ01");
    const struct {
        const char* name;
        std::function<void()> act;
        QString box;
    } cases[] = {
        {"typed into a name padded with blanks",
         [&] {
             // Position 6 is just after "Part 2"; the typed characters take the place of trailing
             // blanks, keeping 28 characters.
             name->setCursorPosition(6);
             QTest::keyClicks(name, "xy");
         },
         QStringLiteral("Part 2xy") + QString(20, QLatin1Char(' '))},
        {"typed into a full name",
         [&] {
             name->setText(full);
             name->setCursorPosition(5);
             // The box is already at 28 characters, so the typed key is refused and the text stays
             // as it was.
             QTest::keyClicks(name, "Q");
         },
         full},
        {"pasted into an empty box",
         [&] {
             name->clear();
             // A 30-character paste is cut to its first 28 characters.
             name->insert(full + QStringLiteral("23"));
         },
         full},
        {"pasted in front of blanks",
         [&] {
             name->setText(QStringLiteral("Stand") + QString(23, QLatin1Char(' ')));
             name->setCursorPosition(0);
             // "North " is 6 characters, so 6 of the 23 trailing blanks give way: 11 characters of
             // text plus 17 blanks.
             name->insert(QStringLiteral("North "));
         },
         QStringLiteral("North Stand") + QString(17, QLatin1Char(' '))},
        {"put in by the program", [&] { name->setText(full + QStringLiteral("234")); }, full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(name->text(), c.box);
        EXPECT_EQ(part(2).name.view(), c.box.toStdString());
        // The part list's entry is the trimmed name, updated with each change.
        EXPECT_EQ(combo("oifpartbox")->itemText(2), c.box.trimmed());
    }
}

TEST_F(OifEditorTest, PredefinedPointsByCaseAndCopy) {
    editorWithParts();
    combo("oifpartbox")->setCurrentIndex(3);
    combo("oifpartvertices")->setCurrentIndex(1);
    QComboBox* points = combo("oifvertexpointsel");
    // A tag in capitals still lists slot tp00's points, but picking one leaves vertex 1's u at the
    // fixture's 0.25.
    combo("oifparttexture")->setEditText(QStringLiteral("TP00"));
    EXPECT_EQ(items(points), (QStringList{"[Select predefined UV]", "corner"}));
    points->setCurrentIndex(1);
    EXPECT_EQ(part(3).vertices[1].u, 0.25f) << "capitals: listed, but copying changes nothing";

    combo("oifparttexture")->setEditText(QStringLiteral("tp00"));
    // Changing the tag rebuilds the point list, which returns to the placeholder entry.
    EXPECT_EQ(points->currentIndex(), 0);
    points->setCurrentIndex(1);
    // Picking a point copies its u and v into the vertex and shows them in the boxes.
    EXPECT_EQ(part(3).vertices[1].u, 0.125f);
    EXPECT_EQ(part(3).vertices[1].v, 0.75f);
    EXPECT_EQ(box("oifvertextexx")->text(), QStringLiteral("0.125"));

    combo("oifparttexture")->setEditText(QStringLiteral("hlga"));
    // "hlga" matches no texture slot, so only the placeholder entry remains.
    EXPECT_EQ(points->count(), 1) << "no slot, no points";
}

TEST_F(OifEditorTest, EveryCopyOfAPointStoresWhatTheBoxesShow) {
    editorWithParts();
    // Seven digits cannot show 1/3 and 2/3 exactly: the vertex takes the values read back.
    window().project().textures[0].uvPoints = {{"third", 1.0f / 3.0f, 2.0f / 3.0f}};
    combo("oifpartbox")->setCurrentIndex(3);
    combo("oifpartvertices")->setCurrentIndex(1);
    combo("oifparttexture")->setEditText(QStringLiteral("tp00"));
    QComboBox* points = combo("oifvertexpointsel");
    // Each round resets to the placeholder first, so every pick is a real change of selection and
    // copies again.
    for (int pick = 0; pick < 2; ++pick) {
        SCOPED_TRACE(pick);
        points->setCurrentIndex(0);
        points->setCurrentIndex(1);
        EXPECT_EQ(box("oifvertextexx")->text(), QStringLiteral("0.3333333"));
        EXPECT_EQ(box("oifvertextexy")->text(), QStringLiteral("0.6666667"));
        // The vertex holds the value read back from the seven-digit text, not the exact 1/3 held
        // by the point.
        EXPECT_EQ(part(3).vertices[1].u, 0.3333333f);
        EXPECT_EQ(part(3).vertices[1].v, 0.6666667f);
    }
}

TEST_F(OifEditorTest, PartWithoutVerticesDisablesVertexControls) {
    editorWithParts(); // part 0 has no vertices and no indices
    // Part 0 is shown first after the refresh and has no vertices, so every vertex control starts
    // disabled.
    for (const char* name :
         {"oifpartvertices", "oifvertexx", "oifvertexy", "oifvertexz", "oifvertextexx",
          "oifvertextexy", "oifvertexshadowbox", "oifvertexpointsel"})
        EXPECT_FALSE(get<QWidget>(name)->isEnabled()) << name;
    combo("oifpartbox")->setCurrentIndex(2);
    EXPECT_TRUE(box("oifvertexx")->isEnabled());
    // Part 2 has two indices, one per vertex.
    EXPECT_EQ(get<QListWidget>("indicesbox")->count(), 2);
}

TEST_F(OifEditorTest, DeleteLeavesTheOthersInOrder) {
    editorWithParts();
    combo("oifpartbox")->setCurrentIndex(2);
    get<QPushButton>("oifpartdel")->click();
    std::vector<std::string> names;
    for (const auto& p : window().project().oif.parts)
        names.emplace_back(p.name.trimmed());
    EXPECT_EQ(names, (std::vector<std::string>{"Part 0", "Part 1", "Part 3", "Part 4"}));
    // After a delete, the selection returns to the first part.
    EXPECT_EQ(combo("oifpartbox")->currentIndex(), 0);
    EXPECT_EQ(combo("oifpartbox")->count(), 4);

    // Deleting the remaining four parts empties the model, and the Delete button then turns itself
    // off.
    for (int left = 4; left > 0; --left)
        get<QPushButton>("oifpartdel")->click();
    EXPECT_EQ(window().project().oif.header.partCount, 0);
    EXPECT_EQ(combo("oifpartbox")->count(), 0);
    EXPECT_FALSE(get<QPushButton>("oifpartdel")->isEnabled());
    // The button is enabled by hand to check that Delete with no part selected does nothing.
    get<QPushButton>("oifpartdel")->setEnabled(true);
    get<QPushButton>("oifpartdel")->click(); // nothing selected: nothing happens
}

TEST_F(OifEditorTest, ExportAsksBeforeReplacingAndWritesOnePart) {
    editorWithParts();
    combo("oifpartbox")->setCurrentIndex(3);
    const auto target = home / "part3.oif";
    testsupport::writeFile(target, "old");
    // Typed whole, then without its type: either way the question names the file written.
    const auto answer = [&](const char* typed) {
        return [&, typed](const platform::FileRequest& request) {
            EXPECT_EQ(request.title, "Export OIF part...");
            EXPECT_EQ(request.filters.at(0).first, "O Intermediate Files (*.oif)");
            // Flags of 0 mean the file dialog asks nothing itself; the editor asks about replacing
            // through its own message.
            EXPECT_EQ(request.flags, 0u) << "the dialog itself asks nothing";
            return std::optional<platform::FileAnswer>(platform::FileAnswer{home / typed});
        };
    };
    const platform::ScriptedPlatform::Message replace{
        "Save As", target.string() + " already exists.   \r\nDo you want to replace it?   ",
        platform::Icon::Exclamation, platform::Buttons::YesNo};
    // First round: the full name is typed and the user answers No, so the file dialog is shown
    // again. Second round: the name without .oif is typed, gets the type added, names the same
    // file, and Yes lets the export write it.
    ui.expectSaveFile(answer("part3.oif"));
    ui.expectMessage(replace, platform::Answer::No);
    ui.expectSaveFile(answer("part3"));
    ui.expectMessage(replace, platform::Answer::Yes);
    get<QPushButton>("oifpartexp")->click();
    // The export holds just the selected part, identical to part 3 in the project.
    const stadium::OIFFile written = stadium::readOifFile(target);
    ASSERT_EQ(written.header.partCount, 1);
    EXPECT_EQ(written.parts[0], part(3));
    EXPECT_EQ(combo("oifpartbox")->currentIndex(), 0) << "the lists are rebuilt";

    // A file dialog answer of nullopt stands for Cancel; no message is expected after it.
    ui.expectSaveFile([](const platform::FileRequest&) { return std::nullopt; });
    get<QPushButton>("oifpartexp")->click(); // Cancel ends Export quietly
}

TEST_F(OifEditorTest, BelongsToTheMainWindowAndStaysShown) {
    window().show();
    vornoifform* editor = editorWithParts();
    // The View menu entry shows the editor, which editorWithParts only built.
    trigger("mnuViewOifEditor");
    ASSERT_TRUE(editor->isVisible());
    // A window of its own that belongs to the main window. Window managers keep a dialog or
    // tool window in front of the window it belongs to; a plain window with an owner is not
    // marked as belonging to it and drops behind the main window when that is activated.
    EXPECT_TRUE(editor->isWindow());
    EXPECT_EQ(editor->parentWidget(), &window());
    EXPECT_TRUE(editor->windowType() == Qt::Dialog || editor->windowType() == Qt::Tool);
    ASSERT_NE(editor->windowHandle(), nullptr);
    EXPECT_EQ(editor->windowHandle()->transientParent(), window().windowHandle());

    get<QPushButton>("texturesmanagerbut")->click();
    EXPECT_FALSE(window().textureManager()->isHidden());
    ui.expectOpenFile([](const platform::FileRequest&) { return std::nullopt; });
    // A cancelled import from the Texture Manager must not hide the editor or loosen its tie to
    // the main window.
    window().textureManager()->findChild<QPushButton*>(QStringLiteral("importtex"))->click();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowHandle()->transientParent(), window().windowHandle());
    // The menu entry stays checked while the editor is shown.
    EXPECT_TRUE(window().action(QStringLiteral("mnuViewOifEditor"))->isChecked());
}

TEST_F(OifEditorTest, BoxesShowTheStartOfTheirText) {
    editorWithParts();
    // Parts 1 and 2 under one name; vertex 0 of each with texts as long as numbers get.
    part(2).name = part(1).name;
    for (int i : {1, 2})
        part(i).vertices[0] = {-12345678.0f, -0.1234567f, -1234.567f,
                               0xFFD0D0DAu,  0.1234567f,  0.7654321f};
    window().project().textures[0].uvPoints[0] = {"corner", 0.1234567f, 0.7654321f};
    window().refreshPartsInterface(window().project().oif);
    trigger("mnuViewOifEditor");
    // The 28-character name field with its blanks is wider than its box.
    ASSERT_TRUE(shelltest::widerThan(box("oifpartname"), box("oifpartname")->text()));

    // Each path puts a text into the boxes, some the very text they show already.
    const struct {
        const char* path;
        std::function<void()> act;
    } paths[] = {
        {"Refresh shows part 0 again", [&] { get<QPushButton>("refreshoif")->click(); }},
        {"a part chosen", [&] { combo("oifpartbox")->setCurrentIndex(1); }},
        {"a part of the same name chosen", [&] { combo("oifpartbox")->setCurrentIndex(2); }},
        {"the vertex shown again", [&] { window().oifEditor()->oifpartvertices_Click(); }},
        {"a predefined point copied", [&] { combo("oifvertexpointsel")->setCurrentIndex(1); }},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.path);
        p.act();
        for (const char* name : {"oifpartname", "oifvertexx", "oifvertexy", "oifvertexz",
                                 "oifvertextexx", "oifvertextexy", "oifvertexshadowbox"})
            EXPECT_TRUE(shelltest::showsStart(box(name)))
                << name << " '" << box(name)->text().toStdString() << "'";
    }

    // The Texture Manager's point boxes, filled on showing a point and on a pick.
    window().project().textures[0].uvPoints[0].name = std::string(60, 'W') + " end";
    vorntexture* textures = window().textureManager();
    window().showTextureManager();
    textures->selectTag(0);
    auto* pointName = textures->findChild<QLineEdit*>(QStringLiteral("texturepartchange"));
    ASSERT_TRUE(shelltest::widerThan(pointName, pointName->text()));
    // Showing the same point again writes an identical text, which must still leave the box
    // showing its start.
    textures->selectTag(0); // the same name again
    EXPECT_TRUE(shelltest::showsStart(pointName));
    textures->picture()->setPicture(QPixmap::fromImage(QImage(256, 128, QImage::Format_RGB32)));
    // With a 256 by 128 picture, a click at its centre picks a UV position and fills the two uv
    // boxes.
    QTest::mouseClick(textures->picture(), Qt::LeftButton, {}, QPoint(128, 64));
    for (const char* uv : {"uvbox_0", "uvbox_1"})
        EXPECT_TRUE(shelltest::showsStart(textures->findChild<QLineEdit*>(QString::fromLatin1(uv))))
            << uv;
}
