// Text put into boxes.
#include "pitchwright/app/boxText.h"

#include <QLineEdit>

namespace pitchwright {

void showInBox(QLineEdit* box, const QString& text) {
    box->setText(text);
    box->setCursorPosition(0);
}

} // namespace pitchwright
