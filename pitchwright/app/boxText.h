// Putting text into a window's text boxes the way a user expects to read it.
#pragma once

class QLineEdit;
class QString;

namespace pitchwright {

/// Puts text into a box (its change reaction runs as for any new text) with the cursor before
/// the first character, so the box shows the text's start: a long name or number reads from
/// its beginning, not scrolled to its end.
void showInBox(QLineEdit* box, const QString& text);

} // namespace pitchwright
