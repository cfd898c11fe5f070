// Brindle's small window (brindle /run): both conversions, each with its source and target.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace brindle {

/// The "Brindle" window: a ".o" to OIF row and an OIF to ".o" row, and the last result.
class BrindleWindow final : public QWidget {
    Q_OBJECT
public:
    explicit BrindleWindow(QWidget* parent = nullptr);

    /// Runs one direction with the paths in its boxes and shows the result; true on success.
    bool convert(bool toOif);

private:
    QLineEdit* m_oSource;
    QLineEdit* m_oifTarget;
    QLineEdit* m_oifSource;
    QLineEdit* m_oTarget;
    QLabel* m_status;
};

} // namespace brindle
