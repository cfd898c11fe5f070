// transformwiz: the Stadium Transformation Wizard, scale, rotate, translate, mirror and flip of
// chosen parts.
#pragma once

#include "pitchwright/app/wizardFrame.h"
#include "pitchwright/model/EditorServices.h"
#include "pitchwright/model/Project.h"
#include "pitchwright/model/wizardOps.h"

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace pitchwright {

/// The wizard window; Next on its options page transforms the selected parts.
class transformwiz final : public WizardFrame {
    Q_OBJECT
public:
    transformwiz(Project& project, EditorServices& services, QWidget* parent = nullptr);
    /// Transforms the parts selected in the list, then refreshes the part lists and previews.
    void dotransform();
    /// Refills the part list, every entry selected, when the project's parts are no longer the
    /// ones it lists.
    void followParts();
    /// The page's boxes and ticks as the transformation reads them.
    wizardOps::TransformBoxes boxes() const;

protected:
    void applyOptions() override { dotransform(); }

private:
    void fillList();

    Project& m_project;
    EditorServices& m_services;
    QListWidget* m_transformlist = nullptr;
    std::vector<std::pair<const char*, QLineEdit*>> m_boxes;
    std::vector<std::pair<const char*, QCheckBox*>> m_ticks;
};

} // namespace pitchwright
