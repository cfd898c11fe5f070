// lightingwizard: the Stadium Lighting Wizard, grey vertex colours by distance from the origin.
#pragma once

#include "pitchwright/app/wizardFrame.h"
#include "stadium/Project.h"

#include <functional>

class QLineEdit;

namespace pitchwright {

/// The wizard window; Next on its options page lights every vertex of the project.
class lightingwizard final : public WizardFrame {
    Q_OBJECT
public:
    /// afterLighting runs once the colours changed (the OIF Editor shows its vertex again).
    lightingwizard(stadium::Project& project, std::function<void()> afterLighting,
                   QWidget* parent = nullptr);
    /// Lights the project with the Origin box's brightness.
    void applylighting();

protected:
    bool applyOptions() override {
        applylighting();
        return true;
    }

private:
    stadium::Project& m_project;
    std::function<void()> m_afterLighting;
    QLineEdit *m_originbox = nullptr, *m_darknessbox = nullptr;
};

} // namespace pitchwright
