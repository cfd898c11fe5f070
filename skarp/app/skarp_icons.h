// Skarp's own pictures, drawn with QPainter: the program icon and the six pictures of the
// preview's toolbar buttons.
#pragma once

#include <QIcon>

namespace skarp {

/// The program icon: an atlas sheet with textures laid out on it (16, 32 and 64 pixels).
QIcon skarpIcon();

/// The pictures of the 3D view's toolbar buttons, one for each button.
enum class ViewPicture { ObjectView, CameraView, RotateHorizontal, RotateVertical, Zoom, Pan };

/// The picture of a toolbar button, drawn for 20-pixel buttons and twice that.
QIcon viewToolIcon(ViewPicture picture);

} // namespace skarp
