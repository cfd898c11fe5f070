// Pictures of windows as a user sees them: the window's content in a frame with its title bar,
// for the screenshot tools (shellshot, skarpshot).
#pragma once

#include <QImage>
#include <QList>
#include <QString>

class QWidget;

namespace windowpicture {

/// A picture of the top-level `window` in a raised frame under a title bar that carries its
/// icon, its title and the buttons its window flags ask for. Each widget of `above` that is
/// shown (a combo box's open list, a menu) is drawn over it where it lies on the screen; the
/// picture grows to hold them, white where no window is.
QImage framed(QWidget& window, const QList<QWidget*>& above = {});

/// Saves `picture` as PNG in as few colours as flat windows need; false when it cannot be
/// written.
bool save(const QImage& picture, const QString& path);

} // namespace windowpicture
