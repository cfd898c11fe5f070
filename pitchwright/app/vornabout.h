// vornabout: the about box, with the button that starts the system information program.
#pragma once

#include <QDialog>

namespace pitchwright {

/// "About VORN Pitchwright": title, credits, OK and "&System Info...".
class vornabout final : public QDialog {
    Q_OBJECT
public:
    explicit vornabout(QWidget* parent = nullptr);
    /// Starts the system information program, or says "System Information Is Unavailable At
    /// This Time".
    static void StartSysInfo();
};

} // namespace pitchwright
