// vornwait: the small window of a wait for something outside the program, with its Cancel.
#pragma once

#include <QDialog>

class QFontMetrics;
class QLabel;
class QPushButton;

namespace platform {

/// A modal window in front of the window it belongs to, saying what the work waits for, with a
/// Cancel button (also Esc, Enter and the close box) that gives the wait up. The windows behind
/// it take no input while it is up. Its text shows in the lines given; a line too wide for the
/// screen is broken after a "/" or a blank, never inside a name.
class WaitWindow final : public QDialog {
public:
    WaitWindow(const QString& title, const QString& text, QWidget* owner);
    /// True once the user has given the wait up.
    bool cancelled() const { return m_cancelled; }
    /// The text as given (without the breaks the window made).
    QString text() const;

private:
    QString m_text;
    QLabel* m_label;
    QPushButton* m_cancel;
    bool m_cancelled = false;
};

/// `text` with each line wider than `width` pixels broken after a "/" or a blank where it no
/// longer fits; a name (a run without either) wider than `width` stays whole on its line.
QString fitLines(const QString& text, const QFontMetrics& metrics, int width);

} // namespace platform
