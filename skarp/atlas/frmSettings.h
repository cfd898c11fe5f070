// The atlas settings window: Skarp's frmSettings ("Skarp - Settings") and the stadium
// importer's skarpSettings ("Settings"), one window with the variant's caption and store title.
#pragma once

#include "skarp/AtlasSettings.h"
#include "skarp/AtlasVariant.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace skarp {

/// Shows the five settings; OK stores them under the variant's program title, section
/// "Settings", and sets the program's variables; Cancel, Esc and the close box store nothing.
class frmSettings final : public QDialog {
    Q_OBJECT
public:
    frmSettings(const AtlasVariant& variant, AtlasSettings& variables, QWidget* owner = nullptr);

    /// Shows the window modally over its owner; true when OK stored the settings.
    static bool showSettings(const AtlasVariant& variant, AtlasSettings& variables, QWidget* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void chkMerge_Click();
    void txtMergeDist_LostFocus();
    void cmdOK_Click();

    const AtlasVariant& m_variant;
    AtlasSettings& m_variables;
    QGroupBox *m_fraUV = nullptr, *m_fraOther = nullptr;
    QCheckBox *m_chkFlipU = nullptr, *m_chkFlipV = nullptr, *m_chkShade = nullptr,
              *m_chkMerge = nullptr;
    QLineEdit* m_txtMergeDist = nullptr;
    QPushButton *m_cmdOK = nullptr, *m_cmdCancel = nullptr;
};

} // namespace skarp
