// rhinoravconv: the "Rhino Tools | RAV Convertor" dialog that turns RAV exported text of crowd
// quads into a RhinoScript file.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace pitchwright {

/// The dialog: three paths chosen through their "..." buttons, then "&Ok" writes the script.
class rhinoravconv final : public QDialog {
    Q_OBJECT
public:
    explicit rhinoravconv(QWidget* parent = nullptr);

    /// Enables "&Ok" when all three paths are filled.
    void checkboxes();

private:
    void ravbutClicked();
    void texbutClicked();
    void rhinobutClicked();
    void okbutClicked();

    QLineEdit *m_ravbox = nullptr, *m_texbox = nullptr, *m_rhinobox = nullptr;
    QPushButton* m_okbut = nullptr;
};

} // namespace pitchwright
