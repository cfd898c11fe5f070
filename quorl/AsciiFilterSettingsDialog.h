// "ASCII Filter Settings": the export flags as five check boxes and the accuracy as digits.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QLineEdit;

namespace quorl {

/// The settings window of the ASCII text filter. Controls carry their resource ids as object
/// names: check boxes 1100 to 1103 and 1105, the accuracy box 1104, OK 1 and Cancel 2.
class AsciiFilterSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit AsciiFilterSettingsDialog(QWidget* parent = nullptr);

    /// Checks the boxes of the flag bits (1 to 1100, 4 to 1101, 2 to 1102, 8 to 1103, 16 to
    /// 1105) and fills the accuracy box.
    void SetValues(int flags, const std::string& accuracyText);
    /// The sum of the checked boxes' flag values.
    int CheckedFlags() const;
    std::string AccuracyText() const;

    /// Runs the dialog modally as a window of `owner` (the window that asked); on OK stores the
    /// user's values and returns true. Installed as the filter's settings dialog.
    static bool Run(int& flags, std::string& accuracyText, QWidget* owner);

private:
    QCheckBox* m_boxes[5] = {};
    QLineEdit* m_accuracy = nullptr;
};

} // namespace quorl
