// The OIF Editor: what each control shows and what each edit stores in the project.
#include "pitchwright/app/vornoifform.h"

#include "pitchwright/app/ansiText.h"
#include "pitchwright/app/boxText.h"
#include "pitchwright/app/keyFilter.h"
#include "pitchwright/app/twips.h"
#include "pitchwright/app/vorn.h"
#include "pitchwright/app/vorntexture.h"
#include "pitchwright/model/OIFEditorOps.h"
#include "platform/Platform.h"
#include "platform/qt/DialogLook.h"
#include "platform/qt/WindowPlacement.h"
#include "stadium/NumberOps.h"
#include "stadium/OIFFile.h"
#include "stadium/fileOps.h"
#include "stadium/usedCount.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

namespace pitchwright {

namespace {

// Places a control at a position designed in twips; a height of 0 keeps the control's own.
void place(QWidget* control, int left, int top, int width = 0, int height = 0) {
    // The size hint is read before setGeometry, so a zero width keeps the preferred width just as
    // a zero height does. For example, place(box, 240, 360, 3615) takes the width from twips and
    // the height from the hint.
    const QSize own = control->sizeHint();
    control->setGeometry(twipsToPixels(left), twipsToPixels(top),
                         width ? twipsToPixels(width) : own.width(),
                         height ? twipsToPixels(height) : own.height());
}

// A part name's fixed number of characters, which the name box holds at most.
constexpr auto kNameLength = static_cast<qsizetype>(decltype(stadium::OIFPart::name)::size());

// Strips only space characters from both ends, unlike QString::trimmed, which also removes tabs
// and newlines. "  Roof  " gives "Roof", and an all-blank text gives an empty string.
QString trimmedBlanks(const QString& text) {
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

} // namespace

// Builds every control at fixed twips positions inside three group boxes, then wires the
// reactions. The closing finishPartList(0) leaves the part and vertex controls disabled until the
// main window fills the part list. The main window is held by reference, so it must outlive the
// editor.
vornoifform::vornoifform(vorn& main, QAction* viewItem)
    // A dialog-type window of the main window's: window managers keep it in front of its owner
    // (a plain window would drop behind the main window whenever that is activated).
    : QWidget(&main,
              platform::ownedWindowFlags(Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                                         Qt::WindowTitleHint | Qt::CustomizeWindowHint)),
      m_main(main), m_viewItem(viewItem) {
    setObjectName(QStringLiteral("vornoifform"));
    setWindowTitle(QStringLiteral("OIF Editor"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // The window has a fixed size, so the absolute twips positions below never need to reflow.
    setFixedSize(twipsToPixels(8385), twipsToPixels(3705));

    m_frame1 = new QGroupBox(QStringLiteral("Part"), this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    place(m_frame1, 120, 120, 3975, 1815);
    m_frame2 = new QGroupBox(QStringLiteral("Vertices"), this);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    place(m_frame2, 4200, 120, 4095, 3495);
    m_frame3 = new QGroupBox(QStringLiteral("Indices"), this);
    m_frame3->setObjectName(QStringLiteral("Frame3"));
    place(m_frame3, 120, 2040, 3975, 1575);

    const auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    m_oifpartbox = new QComboBox(m_frame1);
    named(m_oifpartbox, "oifpartbox")->setAccessibleName(QStringLiteral("Part"));
    place(m_oifpartbox, 240, 360, 3615);
    m_refreshoif = new QPushButton(QStringLiteral("Refresh"), m_frame1);
    place(named(m_refreshoif, "refreshoif"), 1680, 720, 735, 255);
    m_oifpartdel = new QPushButton(QStringLiteral("Delete"), m_frame1);
    place(named(m_oifpartdel, "oifpartdel"), 2400, 720, 735, 255);
    m_oifpartexp = new QPushButton(QStringLiteral("Export"), m_frame1);
    place(named(m_oifpartexp, "oifpartexp"), 3120, 720, 735, 255);
    m_oifpartname = new QLineEdit(m_frame1);
    place(named(m_oifpartname, "oifpartname"), 720, 1200, 1215, 285);
    m_oifparttexture = new QComboBox(m_frame1);
    m_oifparttexture->setEditable(true);
    // NoInsert makes a typed tag reach the part through the edit-text reaction without being added
    // to the list of tags.
    m_oifparttexture->setInsertPolicy(QComboBox::NoInsert);
    for (const auto& tag : OIFEditorOps::editorTags())
        m_oifparttexture->addItem(QString::fromStdString(tag));
    place(named(m_oifparttexture, "oifparttexture"), 2760, 1200, 1095);

    m_oifpartvertices = new QComboBox(m_frame2);
    named(m_oifpartvertices, "oifpartvertices")->setAccessibleName(QStringLiteral("Vertices"));
    place(m_oifpartvertices, 240, 360, 3615);
    const auto numberBox = [this](const char* name, int left, int top) {
        auto* box = new QLineEdit(m_frame2);
        box->setObjectName(QString::fromLatin1(name));
        place(box, left, top, 1215, 285);
        return box;
    };
    m_oifvertexx = numberBox("oifvertexx", 720, 840);
    m_oifvertexy = numberBox("oifvertexy", 2400, 840);
    m_oifvertexz = numberBox("oifvertexz", 720, 1200);
    m_oifvertexpointsel = new QComboBox(m_frame2);
    place(named(m_oifvertexpointsel, "oifvertexpointsel"), 720, 1920, 2895);
    m_oifvertextexx = numberBox("oifvertextexx", 720, 2280);
    m_oifvertextexy = numberBox("oifvertextexy", 2400, 2280);
    // Only the U and V boxes get the numeric key filter. The X, Y and Z boxes are left without it.
    installNumericKeyFilter(m_oifvertextexx);
    installNumericKeyFilter(m_oifvertextexy);
    m_oifvertexshadowbox = new QLineEdit(m_frame2);
    named(m_oifvertexshadowbox, "oifvertexshadowbox")
        ->setAccessibleName(QStringLiteral("Brightness"));
    place(m_oifvertexshadowbox, 720, 3000, 735, 285);
    // The brightness box has no change reaction, so nothing typed into it is stored. It only shows
    // the vertex's brightness byte.
    m_oifvertexshadowbox->setEnabled(false);
    m_percentbright = new QLabel(QStringLiteral("100%"), m_frame2);
    place(named(m_percentbright, "percentbright"), 1440, 3000, 800, 285);
    m_texturesmanagerbut = new QPushButton(QStringLiteral("Textures Manager"), m_frame2);
    place(named(m_texturesmanagerbut, "texturesmanagerbut"), 2280, 2760, 1335, 495);

    m_indicesbox = new QListWidget(m_frame3);
    named(m_indicesbox, "indicesbox")->setAccessibleName(QStringLiteral("Indices"));
    place(m_indicesbox, 120, 240, 3735, 1230);

    // The label array: captions beside the boxes are their buddies.
    const struct {
        QWidget* frame;
        const char* caption;
        int left, top;
        QWidget* buddy;
        bool bold;
    } labels[10] = {
        {m_frame1, "Name:", 120, 1200, m_oifpartname, false},
        {m_frame1, "Texture:", 1920, 1200, m_oifparttexture, false},
        {m_frame2, "X:", 240, 840, m_oifvertexx, false},
        {m_frame2, "Y:", 1920, 840, m_oifvertexy, false},
        {m_frame2, "Z:", 240, 1200, m_oifvertexz, false},
        {m_frame2, "Textures UV Mapping", 720, 1680, nullptr, true},
        {m_frame2, "Point:", 120, 1920, m_oifvertexpointsel, false},
        {m_frame2, "U:", 240, 2280, m_oifvertextexx, false},
        {m_frame2, "V:", 1920, 2280, m_oifvertextexy, false},
        {m_frame2, "Brightness", 720, 2760, nullptr, true},
    };
    // A label's index in the table becomes both its object-name suffix and its slot in m_labels.
    // That is why finishPartList's m_labels[0] and m_labels[1] are the Name and Texture captions.
    // Positions are relative to each label's frame.
    for (int i = 0; i < 10; ++i) {
        auto* label = new QLabel(QString::fromLatin1(labels[i].caption), labels[i].frame);
        label->setObjectName(QStringLiteral("label_") + QString::number(i));
        if (labels[i].bold) {
            label->setFont(platform::derivedFont(label->font(), true));
        }
        if (labels[i].buddy)
            label->setBuddy(labels[i].buddy);
        // adjustSize sizes each label to its text. Only the top-left corner comes from the table.
        label->adjustSize();
        label->move(twipsToPixels(labels[i].left), twipsToPixels(labels[i].top));
        m_labels[i] = label;
    }

    platform::growToCaptions(this);

    // Every reaction below checks m_filling, which the fill methods set while they change
    // controls. This keeps filling the editor from writing back into the project or re-entering
    // showPart.
    connect(m_oifpartbox, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_filling)
            showPart(i);
    });
    connect(m_oifpartname, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A box cut to size changes once more, and that change stores the name.
        if (cutNameBox(text) || m_filling)
            return;
        // The rename goes to the part selected in the list. The name that renamePart returns
        // becomes that list entry's text, so the list follows the typing.
        stadium::OIFPart* part = selectedPart();
        if (!part)
            return;
        const std::string shown = OIFEditorOps::renamePart(*part, toAnsi(text));
        m_oifpartbox->setItemText(m_oifpartbox->currentIndex(), fromAnsi(shown));
    });
    connect(m_oifparttexture, &QComboBox::editTextChanged, this, [this] {
        if (!m_filling)
            oifparttexture_Change();
    });
    // Both typing in the texture box and picking a tag from its list store the tag. activated also
    // fires when the picked entry equals the current text.
    connect(m_oifparttexture, &QComboBox::activated, this, [this] {
        if (!m_filling)
            oifparttexture_Change();
    });
    connect(m_oifpartvertices, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            oifpartvertices_Click();
    });
    // k is the point list index, and index 0 is the "[Select predefined UV]" prompt, which
    // copyPoint ignores.
    connect(m_oifvertexpointsel, &QComboBox::currentIndexChanged, this, [this](int k) {
        if (!m_filling)
            copyPoint(k);
    });
    for (QLineEdit* box :
         {m_oifvertexx, m_oifvertexy, m_oifvertexz, m_oifvertextexx, m_oifvertextexy}) {
        // Each lambda captures its own box pointer, and storeVertexBox uses that pointer to pick
        // which coordinate to write.
        connect(box, &QLineEdit::textChanged, this, [this, box] {
            if (!m_filling)
                storeVertexBox(box);
        });
    }
    connect(m_oifpartdel, &QPushButton::clicked, this, [this] { deletePart(); });
    connect(m_oifpartexp, &QPushButton::clicked, this, [this] { exportPart(); });
    // Refresh reloads from the project's model through the main window. That also clears and
    // refills this editor's lists and reselects the first part.
    connect(m_refreshoif, &QPushButton::clicked, this,
            [this] { m_main.refreshPartsInterface(m_main.project().oif); });
    connect(m_texturesmanagerbut, &QPushButton::clicked, this,
            [this] { m_main.showTextureManager(); });

    finishPartList(0);
}

// The part list index is the part index. The result is null when nothing is selected or the index
// is not below usedCount of the header's part count and the parts vector size. Every caller treats
// null as nothing to do.
stadium::OIFPart* vornoifform::selectedPart() {
    stadium::OIFFile& model = m_main.project().oif;
    const int i = m_oifpartbox->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >=
                     stadium::usedCount(model.header.partCount, model.parts.size()))
        return nullptr;
    return &model.parts[static_cast<std::size_t>(i)];
}

// Null when there is no selected part, no selected vertex, or the vertex index is not below the
// part's used vertex count.
stadium::OIFVertex* vornoifform::selectedVertex() {
    stadium::OIFPart* part = selectedPart();
    const int j = m_oifpartvertices->currentIndex();
    if (!part || j < 0 ||
        static_cast<std::size_t>(j) >= stadium::usedCount(part->vertexCount, part->vertices.size()))
        return nullptr;
    return &part->vertices[static_cast<std::size_t>(j)];
}

// All four lists are cleared under m_filling, so no showPart or copyPoint reaction runs on a
// half-emptied editor.
void vornoifform::clearPartLists() {
    m_filling = true;
    m_oifpartbox->clear();
    m_oifpartvertices->clear();
    m_indicesbox->clear();
    m_oifvertexpointsel->clear();
    m_filling = false;
}

void vornoifform::addPartEntry(const QString& name) {
    m_filling = true;
    m_oifpartbox->addItem(name);
    m_filling = false;
}

// Called by refreshPartsInterface after the names are added, and with 0 by the constructor. With
// parts, it selects the first one under m_filling and then calls showPart(0) directly, because an
// index change under m_filling does nothing. With 0 parts, the part controls and both frames, with
// their children, stay disabled.
void vornoifform::finishPartList(int partCount) {
    const bool on = partCount != 0;
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_oifpartdel, m_oifpartexp, m_oifpartname, m_oifparttexture, m_labels[0], m_labels[1],
             m_frame2, m_frame3})
        control->setEnabled(on);
    if (on) {
        m_filling = true;
        m_oifpartbox->setCurrentIndex(0);
        m_filling = false;
        showPart(0);
    }
}

// The part comes from the list's current index, not from i; i only picks the entry whose text is
// used. All controls are filled under m_filling. Only afterwards are the first vertex and the
// texture manager's title shown, so their reactions are not suppressed.
void vornoifform::showPart(int i) {
    stadium::OIFPart* part = selectedPart();
    if (!part || i < 0)
        return;
    m_filling = true;
    // The name box gets the entry's text as listed; the entry itself shows the trimmed name.
    const QString entry = m_oifpartbox->itemText(i);
    // For an entry "Roof    ", the name box gets "Roof    " with its blanks, and the list entry
    // becomes "Roof".
    const QString shown = trimmedBlanks(entry);
    showInBox(m_oifpartname, entry);
    m_oifpartbox->setItemText(i, shown);
    m_oifparttexture->setEditText(fromAnsi(part->texture.view()));
    // Runs after the tag is put into the texture box, so the point choices follow this part's tag.
    rebuildPointList();

    m_oifpartvertices->clear();
    const std::size_t vertexCount = stadium::usedCount(part->vertexCount, part->vertices.size());
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(vertexCount));
    for (std::size_t v = 0; v < vertexCount; ++v)
        lines << QString::fromStdString(OIFEditorOps::vertexLine(part->vertices[v]));
    m_oifpartvertices->addItems(lines);
    // Selecting vertex 0 here, under m_filling, does not show it. That happens below, once filling
    // has ended.
    if (vertexCount > 0)
        m_oifpartvertices->setCurrentIndex(0);

    m_indicesbox->clear();
    const std::size_t indexCount = stadium::usedCount(part->indexCount, part->indices.size());
    QStringList indexLines;
    indexLines.reserve(static_cast<qsizetype>(indexCount));
    for (std::size_t k = 0; k < indexCount; ++k)
        indexLines << QString::fromStdString(OIFEditorOps::indexLine(*part, part->indices[k]));
    m_indicesbox->addItems(indexLines);
    m_filling = false;

    // With no vertices, the vertex boxes keep the previous part's values but are disabled.
    if (vertexCount > 0) {
        oifpartvertices_Click();
        setVertexControlsEnabled(true);
    } else {
        setVertexControlsEnabled(false);
    }
    captionTextureManager();
}

// Titles the main window's texture manager with the trimmed part name and the part's tag, for
// example "Texture Manager - [Roof] - " followed by the tag. Nothing changes when no part is
// selected.
void vornoifform::captionTextureManager() {
    const stadium::OIFPart* part = selectedPart();
    if (!part)
        return;
    m_main.textureManager()->setWindowTitle(
        QStringLiteral("Texture Manager - [") + trimmedBlanks(m_oifpartbox->currentText()) +
        QStringLiteral("] - ") + fromAnsi(part->texture.view()));
}

// Returns true only when it shortened the text. That shortening fires textChanged again with text
// that fits, and that second call stores the name. With a name length of 8, a 9-character text has
// an excess of 1.
bool vornoifform::cutNameBox(const QString& text) {
    const qsizetype excess = text.size() - kNameLength;
    if (excess <= 0)
        return false;
    QLineEdit* box = m_oifpartname;
    // isModified tells apart text set by the program, which is false, from typed or pasted text.
    if (!box->isModified()) {
        // Put in by the program: the start of the text stays.
        box->setText(text.left(kNameLength));
        return true;
    }
    // Typed or pasted: the blanks that pad the name behind the cursor make room first, then the
    // end of what came in is cut, as a length limit cuts it. Cut by an edit of the box's own,
    // which keeps the text typed (setText would make it the program's and move the cursor).
    const int cursor = box->cursorPosition();
    // Counts up to excess trailing spaces that lie after the cursor. With length 8, name "Roof
    // " and "X" typed at position 4, the text is "RoofX    " with cursor 5; one trailing blank is
    // deleted, giving "RoofX   ".
    qsizetype blanks = 0;
    while (blanks < excess && text.size() - blanks > cursor &&
           text.at(text.size() - 1 - blanks) == QLatin1Char(' '))
        ++blanks;
    if (blanks > 0) {
        box->setSelection(static_cast<int>(text.size() - blanks), static_cast<int>(blanks));
        box->del();
        // Deleting the selection moves the cursor, so the typing position is put back.
        box->setCursorPosition(cursor);
    } else {
        // With no blanks to take, the excess characters just before the cursor go, which is the
        // end of what came in. "RoofWall" with "X" typed at the end gives from 8 and removes the
        // "X". If fewer than excess characters precede the cursor, the characters past the name
        // length are cut instead.
        const qsizetype from = cursor >= excess ? cursor - excess : kNameLength;
        box->setSelection(static_cast<int>(from), static_cast<int>(excess));
        box->del();
    }
    return true;
}

void vornoifform::setVertexControlsEnabled(bool on) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_oifpartvertices, m_oifvertexx, m_oifvertexy, m_oifvertexz, m_oifvertextexx,
             m_oifvertextexy, m_oifvertexshadowbox, m_oifvertexpointsel})
        control->setEnabled(on);
}

// Index 0 is always the prompt, so predefined point p sits at index p + 1, which copyPoint undoes
// with k - 1. m_filling is restored to its old value because showPart calls this while already
// filling.
void vornoifform::rebuildPointList() {
    const bool wasFilling = m_filling;
    m_filling = true;
    m_oifvertexpointsel->clear();
    m_oifvertexpointsel->addItem(QStringLiteral("[Select predefined UV]"));
    for (const auto& name : OIFEditorOps::predefinedPointNames(
             m_main.project(), toAnsi(m_oifparttexture->currentText())))
        m_oifvertexpointsel->addItem(fromAnsi(name));
    m_oifvertexpointsel->setCurrentIndex(0);
    m_filling = wasFilling;
}

// Both the point list and the stored tag come from the box's current text, which can be a tag
// typed but not listed.
void vornoifform::oifparttexture_Change() {
    rebuildPointList();
    if (stadium::OIFPart* part = selectedPart())
        OIFEditorOps::setPartTag(*part, toAnsi(m_oifparttexture->currentText()));
}

// Saves and restores m_filling so it works both inside a fill and from the vertex list's reaction.
// The percent label is computed from the brightness box's text just written, not from the vertex.
void vornoifform::oifpartvertices_Click() {
    const stadium::OIFVertex* vertex = selectedVertex();
    if (!vertex)
        return;
    const bool wasFilling = m_filling;
    m_filling = true;
    showInBox(m_oifvertexx, QString::fromStdString(stadium::NumberOps::floatText(vertex->x)));
    showInBox(m_oifvertexy, QString::fromStdString(stadium::NumberOps::floatText(vertex->y)));
    showInBox(m_oifvertexz, QString::fromStdString(stadium::NumberOps::floatText(vertex->z)));
    showInBox(m_oifvertextexx, QString::fromStdString(stadium::NumberOps::floatText(vertex->u)));
    showInBox(m_oifvertextexy, QString::fromStdString(stadium::NumberOps::floatText(vertex->v)));
    showInBox(m_oifvertexshadowbox, QString::number(OIFEditorOps::brightnessByte(vertex->colour)));
    m_percentbright->setText(
        QString::fromStdString(OIFEditorOps::percentText(toAnsi(m_oifvertexshadowbox->text()))));
    m_filling = wasFilling;
}

// k 1 maps to uvPoints[0], so picking k 3 copies uvPoints[2]. Nothing changes for the prompt, a
// tag without a copy slot, no selected vertex, or a point at or past the slot's used count.
void vornoifform::copyPoint(int k) {
    if (k <= 0)
        return;
    const stadium::Project& project = m_main.project();
    const auto slot =
        OIFEditorOps::copySlotForTag(project, toAnsi(m_oifparttexture->currentText()));
    if (!slot)
        return;
    const stadium::TextureSlot& from = project.textures[*slot];
    const auto p = static_cast<std::size_t>(k - 1);
    stadium::OIFVertex* vertex = selectedVertex();
    if (!vertex || p >= stadium::usedCount(from.uvPointCount, from.uvPoints.size()))
        return;
    vertex->u = from.uvPoints[p].u;
    vertex->v = from.uvPoints[p].v;
    showInBox(m_oifvertextexx, QString::fromStdString(stadium::NumberOps::floatText(vertex->u)));
    showInBox(m_oifvertextexy, QString::fromStdString(stadium::NumberOps::floatText(vertex->v)));
    // The vertex holds what the boxes show, read back, also when a box's text stayed the same
    // (then no change reaction runs): copying a point twice must not keep the unrounded value.
    storeVertexBox(m_oifvertextexx);
    storeVertexBox(m_oifvertextexy);
}

// Writes the parsed box text to the coordinate that box shows; any other box changes nothing.
void vornoifform::storeVertexBox(QLineEdit* box) {
    stadium::OIFVertex* vertex = selectedVertex();
    if (!vertex)
        return;
    const float value = OIFEditorOps::boxValue(toAnsi(box->text()));
    if (box == m_oifvertexx)
        vertex->x = value;
    else if (box == m_oifvertexy)
        vertex->y = value;
    else if (box == m_oifvertexz)
        vertex->z = value;
    else if (box == m_oifvertextexx)
        vertex->u = value;
    else if (box == m_oifvertextexy)
        vertex->v = value;
}

// Only a successful deletion reloads the list, and the reload reselects the first part.
void vornoifform::deletePart() {
    const int i = m_oifpartbox->currentIndex();
    if (i < 0)
        return;
    stadium::OIFFile& model = m_main.project().oif;
    if (OIFEditorOps::deletePart(model, static_cast<std::size_t>(i)))
        m_main.refreshPartsInterface(model);
}

// After a No to replacing an existing file the save dialog is asked again, and an empty or
// all-blank name ends without exporting. If exists reports an error it returns false, so the file
// is written without the question. A failed write is reported and still ends the loop.
void vornoifform::exportPart() {
    const int i = m_oifpartbox->currentIndex();
    if (i < 0)
        return;
    auto& ui = platform::current();
    for (;;) {
        const std::string name = stadium::fileOps::showSaveDialog(
            "O Intermediate Files (*.oif)|*.oif", "Export OIF part...");
        if (name.find_first_not_of(' ') == std::string::npos)
            return;
        std::error_code ec;
        if (std::filesystem::exists(name, ec) &&
            ui.messageBox("Save As", OIFEditorOps::replaceQuestion(name),
                          platform::Icon::Exclamation,
                          platform::Buttons::YesNo) != platform::Answer::Yes)
            continue;
        if (!OIFEditorOps::exportPart(m_main.project().oif, static_cast<std::size_t>(i), name))
            ui.messageBox("Pitchwright", "Cannot write the file " + name + ".",
                          platform::Icon::Exclamation, platform::Buttons::Ok);
        break;
    }
    // Every export attempt that got a name reloads the list, which reselects the first part.
    m_main.refreshPartsInterface(m_main.project().oif);
}

// Centring happens only on the first showing. Later showings keep the place the user moved the
// window to.
void vornoifform::showEvent(QShowEvent* event) {
    if (!m_placed) {
        m_placed = true;
        platform::centreOn(this, nullptr);
    }
    // The window system's own showings and hidings (the main window minimised and restored)
    // change nothing the user chose.
    if (!event->spontaneous() && m_viewItem)
        m_viewItem->setChecked(true);
    QWidget::showEvent(event);
}

// Only the user's or the program's hidings uncheck the menu item and close the Texture Manager. A
// spontaneous hiding, such as the main window being minimised, leaves both as they are.
void vornoifform::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) {
        if (m_viewItem)
            m_viewItem->setChecked(false);
        // The Texture Manager belongs to this window: left open, it would stand behind the
        // main window, owned by a window that is gone. The editor shown again opens a new one.
        m_main.closeTextureManager();
    }
    QWidget::hideEvent(event);
}

} // namespace pitchwright
