// How the windows look and take the pointer: the 8-point sans-serif their designed layouts were
// measured in, controls that grow where a caption still does not fit, check boxes and radio
// buttons that take a click anywhere on them, and text boxes that show the start of a text
// the program puts in them.
#pragma once

#include <QFont>

class QWidget;

namespace platform {

/// Family of the windows' text: a bitmap face with the metrics of the 8-point system font the
/// layouts were designed for (Wine's copy, Debian package fonts-wine).
inline constexpr const char* kDialogFamily = "MS Sans Serif";
/// Outline face of the same design for bold and resized text, which the bitmap face lacks.
inline constexpr const char* kOutlineFamily = "Tahoma";

/// Makes the dialog font the application's font, lets check boxes and radio buttons take a
/// click anywhere on their rectangle, and makes every text box show the start of a text the
/// program sets (its cursor at 0; typed text keeps its cursor), as the controls of the system
/// the windows were designed for do. Call once after the application object is made and
/// before the first window.
/// Returns false when the dialog face is not installed (the windows then use a sans-serif of
/// 8 points, whose captions may not fit).
bool useDialogLook();

/// The font `base` made bold or not and, when `pointSize` is above 0, of that size: the
/// bitmap dialog face has neither a bold nor another size, so such text takes the outline face.
QFont derivedFont(const QFont& base, bool bold, double pointSize = 0);

/// Width a window needs for its whole title in a window manager's title bar: the title in a
/// bold 8-point sans-serif beside the window's icon and three buttons.
int titleBarWidth(const QString& title);

/// Widens every control of `window` placed by hand (not by a layout) whose caption the font
/// does not fit: buttons, check boxes, radio buttons, labels and group boxes grow to the right,
/// keeping their left edge and height; and the window itself, to its title bar's width. Call
/// once the controls are placed and captioned.
void growToCaptions(QWidget* window);

} // namespace platform
