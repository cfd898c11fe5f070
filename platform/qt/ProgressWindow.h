// vornloading: the borderless one-line progress window of long operations, and what keeps the
// questions asked during such an operation above it.
#pragma once

#include <QWidget>

class QLabel;

namespace platform {

/// Centred on the screen, 245 x 30 pixels, no border; shows the hourglass over the
/// application while it exists and takes the focus back whenever it loses it, except to a
/// modal dialog, which lies above it.
class ProgressWindow final : public QWidget {
public:
    ProgressWindow();
    ~ProgressWindow() override;
    void setText(const QString& text);
    QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_label;
};

/// Keeps every modal dialog that opens while `statusWindow` (a window that stays on top of the
/// program's windows) is shown above it under a window manager: while such a dialog is up, the
/// status window no longer stays on top, and it does again once the last one has closed. Lasts
/// as long as the status window.
void keepModalDialogsAbove(QWidget* statusWindow);

} // namespace platform
