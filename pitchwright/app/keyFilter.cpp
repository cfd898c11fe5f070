// The number boxes' key filter at the window edge.
#include "pitchwright/app/keyFilter.h"

#include "pitchwright/app/ansiText.h"
#include "pitchwright/model/myOps.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace pitchwright {

namespace {

class NumericKeyFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* box = qobject_cast<QLineEdit*>(watched);
        if (!box || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        int code = 0;
        switch (key->key()) {
        case Qt::Key_Backspace:
            code = 8;
            break;
        case Qt::Key_Tab:
            code = 9;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            code = 13;
            break;
        default:
            // Keys that type nothing (arrows, Delete, Home) never reach the filter.
            if (key->text().isEmpty() || key->text().at(0).unicode() < 32)
                return false;
            code = key->text().at(0).unicode();
            break;
        }
        return myOps::numericKeyFilter(code, toAnsi(box->text())) == 0;
    }
};

} // namespace

void installNumericKeyFilter(QLineEdit* box) {
    box->installEventFilter(new NumericKeyFilter(box));
}

} // namespace pitchwright
