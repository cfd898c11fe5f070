// vornwait: the small window of a wait for something outside the program, with its Cancel.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace platform {

/// A modal window in front of the window it belongs to, saying in one line what the work waits
/// for, with a Cancel button (also Esc, Enter and the close box) that gives the wait up. The
/// windows behind it take no input while it is up.
class WaitWindow final : public QDialog {
public:
    WaitWindow(const QString& title, const QString& text, QWidget* owner);
    /// True once the user has given the wait up.
    bool cancelled() const { return m_cancelled; }
    QString text() const;

private:
    QLabel* m_label;
    QPushButton* m_cancel;
    bool m_cancelled = false;
};

} // namespace platform
