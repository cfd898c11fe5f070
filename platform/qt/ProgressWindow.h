// vornloading: the borderless one-line progress window of long operations.
#pragma once

#include <QWidget>

class QLabel;

namespace platform {

/// Centred on the screen, 245 x 30 pixels, no border; shows the hourglass over the
/// application while it exists and takes the focus back whenever it loses it.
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

} // namespace platform
