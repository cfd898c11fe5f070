// The Edit menu's clipboard commands on the focused control of the active workspace child.
#pragma once

class QAction;
class QMdiArea;
class QWidget;

namespace pitchwright::editOps {

/// The kinds of control the commands tell apart, tested in this order.
enum class ControlKind { TextBox, ComboBox, ListBox, PictureBox, Other };

/// The kind of a control (null is Other). Line edits are text boxes, combo boxes combo boxes,
/// item views list boxes, widgets with the property "pictureBox" picture boxes.
ControlKind controlKind(const QWidget* control);
/// The focused control of the workspace's active child window, or null.
QWidget* activeControl(const QMdiArea* workspace);

/// Copy: the clipboard is emptied, then the control's selected text, text, selected entry or
/// picture is put on it.
void editCopy(QWidget* control);
/// Cut: Copy, then that text, entry or picture is removed; a list whose entries stand for parts
/// (the object list) loses nothing.
void editCut(QWidget* control);
/// Paste: the clipboard's text replaces the selected text or the box's text, or is appended to
/// a list; a picture box shows the clipboard's picture and keeps its size.
void editPaste(QWidget* control);
/// The enabled states of Cut, Copy and Paste for the control and the clipboard.
void updateEditMenu(QWidget* control, QAction* cut, QAction* copy, QAction* paste);

} // namespace pitchwright::editOps
