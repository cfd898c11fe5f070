// Skarp's own pictures, drawn with QPainter: the program icon and the six pictures of the
// preview's toolbar buttons.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace skarp {

/// The program icon: an atlas sheet with textures laid out on it (16 to 128 pixels).
QIcon skarpIcon();
/// The program's picture at `size` x `size` pixels, as skarpIcon() draws it; the installed icon
/// files are made from it.
QPixmap skarpPicture(int size);

/// The pictures of the 3D view's toolbar buttons, one for each button.
enum class ViewPicture { ObjectView, CameraView, RotateHorizontal, RotateVertical, Zoom, Pan };

/// The picture of a toolbar button, drawn for 20-pixel buttons and twice that.
QIcon viewToolIcon(ViewPicture picture);

} // namespace skarp
