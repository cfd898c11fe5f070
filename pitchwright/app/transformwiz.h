// transformwiz: the Stadium Transformation Wizard, scale, rotate, translate, mirror and flip of
// chosen parts.
#pragma once

#include "pitchwright/app/wizardFrame.h"
#include "pitchwright/model/wizardOps.h"
#include "stadium/EditorServices.h"
#include "stadium/Project.h"

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace pitchwright {

/// The wizard window; Next on its options page transforms the selected parts.
class transformwiz final : public WizardFrame {
    Q_OBJECT
public:
    transformwiz(stadium::Project& project, stadium::EditorServices& services,
                 QWidget* parent = nullptr);
    /// Transforms the parts selected in the list, then refreshes the part lists and previews.
    /// When the list had to be filled again first (the part set changed), says so and moves
    /// nothing: false.
    bool dotransform();
    /// Follows the project's parts: refills the list, every entry selected, when parts were
    /// added or removed since it was filled; otherwise only the entries' names follow, and the
    /// selection stays. True when it refilled.
    bool followParts();
    /// The project's parts were replaced by others (a new project): the list is filled again.
    void partsReplaced();
    /// The page's boxes and ticks as the transformation reads them.
    wizardOps::TransformBoxes boxes() const;

protected:
    bool applyOptions() override { return dotransform(); }

private:
    void fillList();

    stadium::Project& m_project;
    stadium::EditorServices& m_services;
    QListWidget* m_transformlist = nullptr;
    /// The number of parts when the list was last filled.
    std::size_t m_filledParts = 0;
    /// The list was filled again after the user could have chosen entries; Next says so once.
    bool m_refilled = false;
    std::vector<std::pair<const char*, QLineEdit*>> m_boxes;
    std::vector<std::pair<const char*, QCheckBox*>> m_ticks;
};

} // namespace pitchwright
