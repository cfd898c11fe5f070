// The Edit menu's clipboard commands.
#include "pitchwright/app/editOps.h"

#include "pitchwright/app/PictureBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>

namespace pitchwright::editOps {

namespace {

QClipboard* clipboard() {
    return QApplication::clipboard();
}

// Lists whose entries stand for parts by position: removing or adding an entry would make
// them name the wrong parts, so Cut only copies and Paste adds nothing.
bool entriesStandForParts(const QWidget* control) {
    // Only the object name decides, so only a list named exactly "objectbox" is protected; any
    // other list, whatever it shows, is treated as free text entries.
    return control->objectName() == QStringLiteral("objectbox");
}

// PictureBox is tried before QLabel; any other widget gives a null pixmap, which editCopy skips.
QPixmap pictureOf(QWidget* control) {
    if (auto* box = qobject_cast<PictureBox*>(control))
        return box->picture();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->pixmap();
    return {};
}

void setPictureOf(QWidget* control, const QPixmap& picture) {
    if (auto* box = qobject_cast<PictureBox*>(control))
        box->showPicture(picture);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setPixmap(picture);
}

} // namespace

// The checks run in the enum's order, and a picture box is recognised by its "pictureBox" property
// being true, not by its type, so a widget without that property falls to Other even if it is a
// PictureBox.
ControlKind controlKind(const QWidget* control) {
    if (!control)
        return ControlKind::Other;
    if (qobject_cast<const QLineEdit*>(control))
        return ControlKind::TextBox;
    if (qobject_cast<const QComboBox*>(control))
        return ControlKind::ComboBox;
    if (qobject_cast<const QListWidget*>(control))
        return ControlKind::ListBox;
    if (control->property("pictureBox").toBool())
        return ControlKind::PictureBox;
    return ControlKind::Other;
}

// A null workspace or no active child gives null, which controlKind maps to Other, so every
// command then does nothing.
QWidget* activeControl(const QMdiArea* workspace) {
    const QMdiSubWindow* child = workspace ? workspace->activeSubWindow() : nullptr;
    return child ? child->focusWidget() : nullptr;
}

void editCopy(QWidget* control) {
    // The clipboard is emptied before the kind is looked at, so Copy on an Other control, a list
    // with no current entry or a box with no picture still leaves the clipboard empty rather than
    // holding older contents.
    clipboard()->clear();
    switch (controlKind(control)) {
    case ControlKind::TextBox:
        // With nothing selected this puts empty text on the clipboard.
        clipboard()->setText(static_cast<QLineEdit*>(control)->selectedText());
        break;
    case ControlKind::ComboBox:
        clipboard()->setText(static_cast<QComboBox*>(control)->currentText());
        break;
    case ControlKind::ListBox:
        if (const QListWidgetItem* entry = static_cast<QListWidget*>(control)->currentItem())
            clipboard()->setText(entry->text());
        break;
    case ControlKind::PictureBox:
        if (const QPixmap picture = pictureOf(control); !picture.isNull())
            clipboard()->setImage(picture.toImage());
        break;
    case ControlKind::Other:
        break;
    }
}

void editCut(QWidget* control) {
    // Copy runs first, so whatever is removed below is what was just placed on the clipboard.
    editCopy(control);
    switch (controlKind(control)) {
    case ControlKind::TextBox: {
        auto* box = static_cast<QLineEdit*>(control);
        // Inserting an empty string replaces only the selection; a read-only box keeps its text
        // even though Copy still ran.
        if (box->hasSelectedText() && !box->isReadOnly())
            box->insert(QString());
        break;
    }
    case ControlKind::ComboBox: {
        // A drop-down list takes only the text of one of its entries, so it keeps its text.
        auto* box = static_cast<QComboBox*>(control);
        if (box->isEditable())
            box->setEditText(QString());
        break;
    }
    case ControlKind::ListBox: {
        auto* list = static_cast<QListWidget*>(control);
        // takeItem detaches the entry and hands ownership back, so it is deleted here.
        if (!entriesStandForParts(control) && list->currentItem())
            delete list->takeItem(list->currentRow());
        break;
    }
    case ControlKind::PictureBox:
        // The picture is cleared even when Copy found none to put on the clipboard.
        setPictureOf(control, QPixmap());
        break;
    case ControlKind::Other:
        break;
    }
}

void editPaste(QWidget* control) {
    const QString text = clipboard()->text();
    switch (controlKind(control)) {
    case ControlKind::TextBox: {
        auto* box = static_cast<QLineEdit*>(control);
        if (!box->isReadOnly())
            box->insert(text);
        break;
    }
    case ControlKind::ComboBox: {
        auto* box = static_cast<QComboBox*>(control);
        if (box->isEditable()) {
            box->setEditText(text);
        } else {
            // A fixed list only switches to an entry spelled exactly the same, case included:
            // pasting "North" does not pick "north", and no match leaves the current entry as it
            // was.
            const int entry = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (entry >= 0)
                box->setCurrentIndex(entry);
        }
        break;
    }
    case ControlKind::ListBox:
        // The clipboard's text is appended as a new last entry, empty text included.
        if (!entriesStandForParts(control))
            static_cast<QListWidget*>(control)->addItem(text);
        break;
    case ControlKind::PictureBox: {
        const QImage image = clipboard()->image();
        if (!image.isNull())
            setPictureOf(control, QPixmap::fromImage(image));
        break;
    }
    case ControlKind::Other:
        break;
    }
}

void updateEditMenu(QWidget* control, QAction* cut, QAction* copy, QAction* paste) {
    // Cut and Copy start enabled and Paste disabled; the switch then narrows these per kind.
    cut->setEnabled(true);
    copy->setEnabled(true);
    paste->setEnabled(false);
    const QMimeData* data = clipboard()->mimeData();
    switch (controlKind(control)) {
    case ControlKind::TextBox:
    case ControlKind::ComboBox:
    case ControlKind::ListBox:
        // The mime data may be null, so Paste stays off unless text is actually offered.
        paste->setEnabled(data && data->hasText());
        break;
    case ControlKind::PictureBox:
        paste->setEnabled(data && data->hasImage());
        break;
    case ControlKind::Other:
        // Only unknown controls lose Cut and Copy as well.
        cut->setEnabled(false);
        copy->setEnabled(false);
        break;
    }
}

} // namespace pitchwright::editOps
