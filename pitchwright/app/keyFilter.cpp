// The number boxes' key filter at the window edge.
#include "pitchwright/app/keyFilter.h"

#include "pitchwright/app/ansiText.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace pitchwright {

namespace {

class NumericKeyFilter final : public QObject {
public:
    NumericKeyFilter(QObject* parent, KeyRule rule) : QObject(parent), m_rule(rule) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* box = qobject_cast<QLineEdit*>(watched);
        if (!box || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        switch (key->key()) {
        case Qt::Key_Backspace:
            return m_rule(8, toAnsi(box->text())) == 0;
        case Qt::Key_Tab:
            return m_rule(9, toAnsi(box->text())) == 0;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return m_rule(13, toAnsi(box->text())) == 0;
        default:
            break;
        }
        // Keys that type nothing (arrows, Delete, Home) never reach the rule.
        const QString typed = key->text();
        if (typed.isEmpty() || typed.at(0).unicode() < 32)
            return false;
        // Every character the key would type must pass, each after the ones before it.
        std::string text = toAnsi(box->text());
        for (const QChar c : typed) {
            const int code = c.unicode();
            if (m_rule(code, text) == 0)
                return true;
            text += static_cast<char>(code);
        }
        return false;
    }

private:
    KeyRule m_rule;
};

} // namespace

void installNumericKeyFilter(QLineEdit* box, KeyRule rule) {
    box->installEventFilter(new NumericKeyFilter(box, rule));
}

} // namespace pitchwright
