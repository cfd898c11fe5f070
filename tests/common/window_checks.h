// Checks of a window as the user meets it: every caption whole in its control, every control
// reached by a pointer click at its centre, and a window kept in front of the one it belongs to.
#pragma once

#include <QString>
#include <string>
#include <vector>

class QWidget;

namespace windowcheck {

/// Captions of `window` that the font does not fit in their control: the window's title
/// (in a window manager's title bar, beside its icon and buttons), and the text of every shown
/// button, check box, radio button, label, group box and tab, each against the width (and height)
/// the style leaves for it. One line per offender: "name 'caption' needs W x H, has W x H"; a first
/// line when the windows' font is not the dialog font.
std::vector<std::string> captionsCut(QWidget* window);

/// Enabled, shown controls of `window` (buttons, boxes, lists, tab bars, ...) that a pointer
/// at their centre does not reach, because another widget lies there on top of them or their
/// centre lies outside the window. One line per offender, naming the widget in the way.
std::vector<std::string> controlsOutOfReach(QWidget* window);

/// The controls of `window` that controlsOutOfReach looks at, in creation order.
std::vector<QWidget*> pointerControls(QWidget* window);

/// Clicks the left button at the centre of `control` as a pointer does: the press and release
/// go to whatever widget of the control's window lies at that point. Returns the widget that
/// received the press first (null when none did).
QWidget* pointerClick(QWidget* control);

/// True when `widget` is `control` or lies inside it.
bool within(const QWidget* widget, const QWidget* control);

/// What keeps the shown `window` from being a window of its own that window managers keep in
/// front of `owner`, one line per fault (none when it is): it must be a top-level window of
/// dialog or tool type (on X11 only those are marked as belonging to another window) whose
/// parent is `owner`, and its native window must name the owner's as the one it belongs to.
std::vector<std::string> ownerFaults(QWidget* window, const QWidget* owner);

/// A line per offender for a test's failure message.
std::string lines(const std::vector<std::string>& offenders);

} // namespace windowcheck
