// VORNOptions: the "Options" dialog over config.ini, four pages of check boxes and number boxes.
#pragma once

#include "pitchwright/model/optionsOps.h"

#include <QDialog>
#include <functional>
#include <map>

class QCheckBox;
class QLineEdit;

namespace pitchwright {

/// The options dialog (modal). Every opening loads all controls from config.ini; Apply and OK
/// write every key; Cancel writes nothing.
class VORNOptions final : public QDialog {
    Q_OBJECT
public:
    /// perspectiveSwitch applies [Previews] PerspectiveTex to the open Perspective view.
    explicit VORNOptions(std::function<void()> perspectiveSwitch, QWidget* parent = nullptr);
    /// The controls' values by object name.
    optionsOps::OptionValues values() const;
    void cmdApply_Click();

private:
    std::function<void()> m_perspectiveSwitch;
    std::map<std::string, QCheckBox*> m_checks;
    std::map<std::string, QLineEdit*> m_texts;
};

} // namespace pitchwright
