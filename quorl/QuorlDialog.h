// Quorl's main dialog: four tab pages of paths, values and command buttons over one log.
#pragma once

#include "quorl/AsciiTextFilter.h"
#include "quorl/DesignWorkshopFilter.h"
#include "quorl/FSHfile.h"
#include "quorl/LightwaveFilter.h"
#include "quorl/QuorlLog.h"
#include "quorl/RAVfile.h"
#include "quorl/RavTools.h"

#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <map>
#include <string>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTabBar;

namespace quorl {

/// The program's icon: a pitch with a white centre circle (16 to 128 pixels).
QIcon quorlIcon();
/// The program's picture at `size` x `size` pixels, as quorlIcon() draws it; the installed icon
/// files are made from it.
QPixmap quorlPicture(int size);

/// The program's one window. Every control carries its resource id as object name ("1020",
/// "1050", ...); the log is "1017" and the tab bar "1015".
class QuorlDialog : public QDialog {
    Q_OBJECT
public:
    explicit QuorlDialog(QWidget* parent = nullptr);
    ~QuorlDialog() override;

    /// The output callback of every component: appends the text to the log and shows it.
    void AppendLog(const char* text);
    /// The log as kept: lines joined by CR LF.
    const std::string& LogText() const { return m_log.Text(); }

    void OnSelchangeTab();
    void OnMoveScaleRadio(int id);
    void OnFilterOptions();
    void OnBrowse(int id);
    void OnCommandButton(int id);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* Control(int id) const;
    std::string Text(int id) const;

    QComboBox* m_filterCombo = nullptr;
    QPlainTextEdit* m_logEdit = nullptr;
    QTabBar* m_tab = nullptr;
    AsciiTextFilter m_asciiFilter;
    DesignWorkshopFilter m_designWorkshopFilter;
    LightwaveFilter m_lightwaveFilter;
    RAVfile m_rav;
    ConversionFilter* m_filters[4] = {};
    int m_filterCount = 0;
    FSHfile m_fsh;
    RavTools m_tools;
    QuorlLog m_log;
    std::map<int, QWidget*> m_controls;
};

} // namespace quorl
