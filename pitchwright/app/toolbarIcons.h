// The pictures of the main window's toolbar and of the program, drawn rather than loaded.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace pitchwright {

/// The 16 x 16 toolbar picture for an image key of imlToolbarIcons ("New", "Open", "Save",
/// "Cut", "Copy", "Paste", "Delete", "Properties", "Help"); a blank picture for other keys.
QIcon toolbarIcon(const QString& key);
/// The program's icon: a floodlit pitch.
QIcon programIcon();
/// The program's picture at `size` x `size` pixels, as programIcon() draws it; the installed
/// icon files are made from it.
QPixmap programPicture(int size);

} // namespace pitchwright
