// The pictures of the main window's toolbar and of the program, drawn rather than loaded.
#pragma once

#include <QIcon>
#include <QString>

namespace pitchwright {

/// The 16 x 16 toolbar picture for an image key of imlToolbarIcons ("New", "Open", "Save",
/// "Cut", "Copy", "Paste", "Delete", "Properties", "Help"); a blank picture for other keys.
QIcon toolbarIcon(const QString& key);
/// The program's icon: a floodlit pitch.
QIcon programIcon();

} // namespace pitchwright
